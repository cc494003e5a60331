/*
 * Decodes pictures given as raw bytes or base64 text under fixed limits. read rejects oversized
 * input, asks the image header for its dimensions and lets a gate refuse before any pixel is
 * allocated, then checks the decoded sides again. The async path runs decodeWithBudget on a
 * single-thread pool, where the gate reserves the picture's pixels from a shared PixelBudget. That
 * reservation lives in a PixelShare, which hands the pixels back when its last holder drops it.
 * The result travels through a QPromise-backed future carrying a status, the full image, a
 * width-fitted preview and the size.
 */
#include "widgets/chat_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QPromise>
#include <QThreadPool>

namespace ChatImage {

namespace {

bool withinLimits(const QSize& size) {
    // Widening to qint64 before multiplying keeps the product from overflowing int. For example,
    // 8192×8192 = 67,108,864 passes both side checks but fails maxPixels (40,000,000).
    return size.width() <= maxSide && size.height() <= maxSide && qint64(size.width()) * size.height() <= maxPixels;
}

// Reads the picture; before a single pixel is allocated, gate is asked with the header's size
// (when the header gives one) and may refuse.
template <typename Gate> QImage read(const QByteArray& bytes, Gate&& gate) {
    if (bytes.isEmpty() || bytes.size() > maxEncodedBytes)
        return {};
    // QBuffer needs a non-const QByteArray, hence the local copy.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimitMb);
    const QSize size = reader.size();
    // An invalid size means the header gave none; the checks are then skipped, and only the
    // reader's allocation limit and the side check after reading apply.
    if (size.isValid() && (!withinLimits(size) || !gate(size)))
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    // The sides are checked again because the header may have given no size at all.
    if (image.width() > maxSide || image.height() > maxSide)
        return {};
    return image;
}

bool encodedSizeOk(const QString& base64) {
    // Base64 spends 4 characters per 3 bytes. The ceiling is therefore 33,554,432 / 3 =
    // 11,184,810, times 4 is 44,739,240, plus 4 of slack.
    return !base64.isEmpty() && base64.size() <= maxEncodedBytes / 3 * 4 + 4;
}

QThreadPool& picturePool() {
    // Created once, never deleted, and limited to one thread, so decodes run strictly one after
    // another.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("chatPictures"));
        return p;
    }();
    return *pool;
}

Decoded decodeWithBudget(const QString& base64, int previewWidth, const std::shared_ptr<PixelBudget>& budget) {
    Decoded result;
    if (!encodedSizeOk(base64))
        return result;
    // Characters outside the alphabet are skipped: bytes that are no picture fail to decode anyway.
    const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    qint64 takenPixels = 0;
    QImage image = read(bytes, [&](const QSize& size) {
        result.size = size;
        const qint64 pixels = qint64(size.width()) * size.height();
        // The reservation happens inside the gate, before the reader allocates. An over-budget
        // picture is therefore refused after only its header was read, and it keeps its size for
        // the caller.
        if (!budget->tryTake(pixels)) {
            result.status = Decoded::Status::overBudget;
            return false;
        }
        takenPixels = pixels;
        return true;
    });
    // A share is made as soon as pixels were taken, so every later return releases them by
    // dropping it. On a broken picture, reset() gives them back at once.
    if (takenPixels > 0)
        result.share = std::make_shared<PixelShare>(budget, takenPixels);
    if (result.status == Decoded::Status::overBudget)
        return result;
    if (image.isNull()) {
        result.status = Decoded::Status::broken;
        result.share.reset();
        return result;
    }
    // A header that gave no size: the picture counts once it is read.
    if (takenPixels == 0) {
        const qint64 pixels = qint64(image.width()) * image.height();
        if (!budget->tryTake(pixels)) {
            result.status = Decoded::Status::overBudget;
            result.size = image.size();
            return result;
        }
        result.share = std::make_shared<PixelShare>(budget, pixels);
    }
    result.status = Decoded::Status::shown;
    result.size = image.size();
    // The image is scaled only when it is wider than asked. For example, 2000×1000 with
    // previewWidth 600 becomes 600×300; a width of 0 or less keeps the full image.
    result.preview = previewWidth > 0 && image.width() > previewWidth
                         ? image.scaledToWidth(previewWidth, Qt::SmoothTransformation)
                         : image;
    // Leaves the preview in one of the two 32-bit formats, premultiplied only when it has alpha.
    if (result.preview.format() != QImage::Format_ARGB32_Premultiplied &&
        result.preview.format() != QImage::Format_RGB32)
        result.preview.convertTo(result.preview.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
    result.image = std::move(image);
    return result;
}

} // namespace

QImage decode(const QByteArray& bytes) {
    // This gate accepts every size, so only the fixed limits apply and no budget is charged.
    return read(bytes, [](const QSize&) { return true; });
}

QImage decodeBase64(const QString& base64) {
    if (!encodedSizeOk(base64))
        return {};
    return decode(QByteArray::fromBase64(base64.toLatin1()));
}

bool PixelBudget::tryTake(qint64 pixels) {
    qint64 taken = m_taken.load();
    // On failure compare_exchange_weak reloads taken, so the limit is rechecked against the
    // current total before each retry. For example, with limit 100 and 70 taken, a take of 40
    // fails and a take of 30 succeeds.
    do {
        if (taken + pixels > m_limit)
            return false;
    } while (!m_taken.compare_exchange_weak(taken, taken + pixels));
    return true;
}

void PixelBudget::give(qint64 pixels) {
    // The subtraction is unconditional: callers must give back exactly what they took, as
    // PixelShare does.
    m_taken -= pixels;
}

QFuture<Decoded> decodeBase64Async(QString base64, int previewWidth, std::shared_ptr<PixelBudget> budget,
                                   std::shared_ptr<std::atomic_bool> cancelled) {
    auto promise = std::make_shared<QPromise<Decoded>>();
    QFuture<Decoded> future = promise->future();
    // The future is started before the task is queued, so callers see it running until the worker
    // finishes it.
    promise->start();
    picturePool().start([promise, base64 = std::move(base64), previewWidth, budget = std::move(budget),
                         cancelled = std::move(cancelled)] {
        Decoded result;
        result.status = Decoded::Status::cancelled;
        // The flag is read only once, before decoding begins. A set flag yields a cancelled result
        // with no image, and the future still finishes.
        if (!cancelled->load())
            result = decodeWithBudget(base64, previewWidth, budget);
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}

} // namespace ChatImage
