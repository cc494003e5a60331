#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "widgets/chat_image.h"

class ChatImageView;
class QScrollArea;

// The decoded pictures of one chat screen. Pictures near the visible part of the list (within a
// screen's height) are decoded, those far from it (beyond two) are let go and decoded again when
// they come near; what would overrun the screen's budget of decoded pixels shows a placeholder
// until pictures are let go.
class ChatImageBudget final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatImageBudget)
public:
    // About one picture at the largest size taken, or several ordinary ones.
    static constexpr qint64 defaultPixels = 48'000'000;

    explicit ChatImageBudget(QScrollArea* list, qint64 pixels = defaultPixels, QObject* parent = nullptr);
    ~ChatImageBudget() override = default;

    void add(ChatImageView* view);
    // Looks at the pictures again once the current event is handled: after a scroll, a resize, a
    // change of the list, or when a picture was let go.
    void schedule();
    void noteReleased();

    const std::shared_ptr<ChatImage::PixelBudget>& pixels() const { return m_pixels; }

private:
    void refresh();

    QPointer<QScrollArea> m_list;
    std::shared_ptr<ChatImage::PixelBudget> m_pixels;
    std::vector<QPointer<ChatImageView>> m_views;
    bool m_scheduled = false;
    bool m_released = false;
};

// One picture of a reply, scaled to fit its width with curved corners; a click asks for the
// full-size view. Decoded off the main thread; data that is no picture shows a 120-pixel dark
// box with a broken-picture glyph, a picture waiting for its turn or over the budget a dark box
// of its size with a picture glyph.
class ChatImageView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatImageView)
public:
    enum class State { empty, decoding, shown, broken, overBudget, released };

    // Without a budget the picture is decoded at once, within no limit but its own.
    explicit ChatImageView(ChatImageBudget* budget = nullptr, QWidget* parent = nullptr);
    ~ChatImageView() override;

    // Decodes the base64 data; the same data again changes nothing.
    void setData(const QString& base64);
    void setDisplayWidth(int width);

    State state() const { return m_state; }
    // Decoded, or known not to be a picture.
    bool isSettled() const { return m_state == State::shown || m_state == State::broken; }
    bool isBroken() const { return m_state == State::broken; }
    bool isPlaceholder() const { return m_state == State::overBudget || m_state == State::released; }
    const QImage& image() const { return m_image; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked(const QImage& image);
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class ChatImageBudget;
    // Asked by the budget: the picture is near (decode it, retrying one over the budget when
    // pictures were let go) or far (let it go).
    void wantPicture(bool retryOverBudget);
    void releasePicture();
    void request();
    void apply(ChatImage::Decoded decoded);
    void setState(State state);
    void cancel();

    QPointer<ChatImageBudget> m_budget;
    std::shared_ptr<ChatImage::PixelBudget> m_ownPixels; // without a budget
    QString m_data;
    QImage m_image;
    QImage m_preview;
    QSize m_size; // the picture's, once known
    std::shared_ptr<ChatImage::PixelShare> m_share;
    std::shared_ptr<std::atomic_bool> m_cancelled;
    quint64 m_generation = 0;
    State m_state = State::empty;
    int m_displayWidth = 300;
};
