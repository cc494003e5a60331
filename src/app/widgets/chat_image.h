#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures from outside (a reply's base64 data, a fetched Markdown image) decoded with limits, so
// that a huge or lying file costs a refusal instead of the process's memory.
namespace ChatImage {

inline constexpr qsizetype maxEncodedBytes = 32 * 1024 * 1024;
inline constexpr int maxSide = 8192;
inline constexpr int maxPixels = 40 * 1000 * 1000;
// QImageReader's own ceiling, in megabytes, for what the header does not give away.
inline constexpr int allocationLimitMb = 256;

// A null image when the bytes are no picture or break a limit.
QImage decode(const QByteArray& bytes);
// The same for base64 text, as the gateway sends images.
QImage decodeBase64(const QString& base64);

} // namespace ChatImage
