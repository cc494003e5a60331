#pragma once

#include <QImage>
#include <QList>
#include <QUrl>
#include <QWidget>

#include "core/ticker.h"
#include "models/chat_message.h"

class ChatImageBudget;
class ChatImageView;
class MarkdownImageLoader;
class MarkdownView;
class QFrame;
class Panel;
class QLabel;
class QVBoxLayout;
class TypingDots;
class WrappingLabel;

// One message of the conversation. The user's text sits right in a red bubble; a reply sits left
// and shows its error row, its pictures and Markdown, or the typing dots while nothing arrived.
// Updated in place as the message changes.
class ChatBubble final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatBubble)
public:
    // The pictures' budget is the screen's; without one they are decoded within no limit of it.
    ChatBubble(MarkdownImageLoader* images, ChatImageBudget* pictures = nullptr, QWidget* parent = nullptr);
    ~ChatBubble() override = default;

    void setMessage(const ChatMessage& message, bool isLast);
    // The bubble's widths follow the window's.
    void setWindowWidth(int width);
    // The frame ticks the reply's text renders on (a timer by default).
    void setFrameTickers(const TickerFactory& tickers) { m_frameTickers = tickers; }

    const ChatMessage& message() const { return m_message; }
    // The parts a test looks at; nullptr while not shown.
    MarkdownView* markdown() const;
    QWidget* errorRow() const;
    TypingDots* typingDots() const { return m_dots; }
    QList<ChatImageView*> images() const { return m_images; }

Q_SIGNALS:
    void linkActivated(const QUrl& url);
    void imageClicked(const QImage& image);
    // The reply's text was rendered anew.
    void replyRendered();

private:
    void applyUser();
    void applyAssistant();
    void applyWidths();

    MarkdownImageLoader* m_imageLoader;
    ChatImageBudget* m_pictures;
    ChatMessage m_message;
    bool m_hasMessage = false;
    int m_windowWidth = 800;
    QVBoxLayout* m_column = nullptr;
    // User
    QFrame* m_userBubble = nullptr;
    WrappingLabel* m_userText = nullptr;
    // Assistant
    Panel* m_errorRow = nullptr;
    WrappingLabel* m_errorText = nullptr;
    QWidget* m_imageBox = nullptr;
    QVBoxLayout* m_imageLayout = nullptr;
    QList<ChatImageView*> m_images;
    MarkdownView* m_markdown = nullptr;
    TickerFactory m_frameTickers;
    TypingDots* m_dots = nullptr;
};
