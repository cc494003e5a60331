#pragma once

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QWidget>

class ClockedAnimation;

// The message field: Return inserts a line break; Ctrl+Return (Cmd+Return on macOS) submits. It
// grows with its text up to 120 pixels, then scrolls.
class ChatInput final : public QPlainTextEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatInput)
public:
    explicit ChatInput(QWidget* parent = nullptr);
    ~ChatInput() override = default;

    static constexpr int maxHeight = 120;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int chromeHeight() const;
    int contentHeight() const;
};

// The 40-pixel round Send/Stop button: red while a reply is produced or there is text to send,
// dim otherwise. The change of look fades on the shared animation clock while the button is seen; a
// button not seen takes its new look at once.
class SendButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendButton)
public:
    explicit SendButton(QWidget* parent = nullptr);
    ~SendButton() override = default;

    static constexpr int diameter = 40;

    void setLook(bool active, bool generating);
    bool isActive() const { return m_active; }
    bool isGenerating() const { return m_generating; }
    // Between two looks: a change is still fading in.
    bool isFading() const;

    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _fadeFrame();
    void _finishFade();

    bool m_active = false;
    bool m_generating = false;
    bool m_hasLook = false;
    qreal m_blend = 0; // 0 dim, 1 active
    // Where the running fade started: its blend and the clock's time.
    qreal m_fadeFrom = 0;
    qint64 m_fadeStart = 0;
    ClockedAnimation* m_fade;
};

// The pill around the message field: its ends are half circles while the field is one line high
// and keep that radius as it grows; the border turns red while the field has focus.
class ChatInputFrame final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatInputFrame)
public:
    explicit ChatInputFrame(ChatInput* input, QWidget* parent = nullptr);
    ~ChatInputFrame() override = default;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ChatInput* m_input;
};

// The bar under the conversation: the pill-shaped field and the button, both at its bottom.
class ChatInputBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatInputBar)
public:
    explicit ChatInputBar(QWidget* parent = nullptr);
    ~ChatInputBar() override = default;

    ChatInput* input() const { return m_input; }
    SendButton* sendButton() const { return m_send; }
    void setHint(const QString& hint);

private:
    ChatInput* m_input;
    ChatInputFrame* m_frame;
    SendButton* m_send;
};
