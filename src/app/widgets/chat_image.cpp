#include "widgets/chat_image.h"

#include <QBuffer>
#include <QImageReader>

namespace ChatImage {

QImage decode(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > maxEncodedBytes)
        return {};
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimitMb);
    // The header's size is checked before a single pixel is allocated.
    const QSize size = reader.size();
    if (size.isValid() &&
        (size.width() > maxSide || size.height() > maxSide || qint64(size.width()) * size.height() > maxPixels))
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    if (image.width() > maxSide || image.height() > maxSide)
        return {};
    return image;
}

QImage decodeBase64(const QString& base64) {
    if (base64.isEmpty() || base64.size() > maxEncodedBytes / 3 * 4 + 4)
        return {};
    // Characters outside the alphabet are skipped: bytes that are no picture fail to decode anyway.
    return decode(QByteArray::fromBase64(base64.toLatin1()));
}

} // namespace ChatImage
