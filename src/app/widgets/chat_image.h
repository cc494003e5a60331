#pragma once

#include <atomic>
#include <memory>

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSize>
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

// The decoded pixels one chat screen may hold at once. Shared with the decoding thread, which
// takes a picture's share before it allocates a pixel; safe from any thread.
class PixelBudget final {
public:
    explicit PixelBudget(qint64 pixels)
        : m_limit(pixels) {}
    Q_DISABLE_COPY_MOVE(PixelBudget)

    bool tryTake(qint64 pixels);
    void give(qint64 pixels);
    qint64 taken() const { return m_taken.load(); }

private:
    const qint64 m_limit;
    std::atomic<qint64> m_taken{0};
};

// A picture's share of a budget, given back when the last holder lets go.
class PixelShare final {
public:
    PixelShare(std::shared_ptr<PixelBudget> budget, qint64 pixels)
        : m_budget(std::move(budget))
        , m_pixels(pixels) {}
    ~PixelShare() { m_budget->give(m_pixels); }
    Q_DISABLE_COPY_MOVE(PixelShare)

private:
    std::shared_ptr<PixelBudget> m_budget;
    qint64 m_pixels;
};

struct Decoded {
    enum class Status { shown, broken, overBudget, cancelled };
    Status status = Status::broken;
    QImage image;   // full size, for the full-size view
    QImage preview; // fitted to the width asked for, for the list
    QSize size;     // the picture's size when its header gave it, also over the budget
    std::shared_ptr<PixelShare> share;
};

// Decodes base64 data on the pictures' own thread, one picture at a time so that at most one
// full-size decode is in memory beyond the budget. A picture whose size would overrun the budget
// is not decoded (overBudget, with its size); a set cancel flag skips work not yet started.
QFuture<Decoded> decodeBase64Async(QString base64, int previewWidth, std::shared_ptr<PixelBudget> budget,
                                   std::shared_ptr<std::atomic_bool> cancelled);

} // namespace ChatImage
