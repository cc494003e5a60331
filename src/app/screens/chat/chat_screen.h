#pragma once

#include <chrono>
#include <map>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "core/ticker.h"
#include "models/claw.h"

class ChatBubble;
class ChatImageBudget;
class ChatInputBar;
class ChatNotifier;
class MarkdownImageLoader;
class QLabel;
class QMenu;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class RootScope;
struct ChatSession;

// How long the screen waits before it scrolls; tests make both immediate. Replies render on
// frame ticks (timers by default; tests tick by hand).
struct ChatScreenTiming {
    std::chrono::milliseconds sendScrollDelay{100};
    std::chrono::milliseconds scrollDuration{300};
    TickerFactory frameTickers{};
};

// The native chat with one instance: the conversation of its chat state, the input bar with
// Send/Stop, and a menu that starts a new conversation. The conversation, a reply still arriving
// and the gateway connection belong to the chat state and outlive the screen.
class ChatScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatScreen)
public:
    ChatScreen(RootScope& scope, Claw claw, ChatScreenTiming timing = {}, QWidget* parent = nullptr);
    ~ChatScreen() override;

    bool showScrollDown() const { return m_showScrollDown; }
    QScrollArea* messageList() const { return m_scroll; }
    ChatInputBar* inputBar() const { return m_inputBar; }
    // The bubbles in conversation order.
    QList<ChatBubble*> bubbles() const;
    QMenu* menu() const { return m_menu; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _buildAppBar();
    QWidget* _buildEmptyState();
    QWidget* _buildMessageList();
    QWidget* _buildInputBar();

    void _onChat(const ChatSession& session);
    void _applyChat(const ChatSession& session);
    void _onFrame();
    void _applyTitle();
    void _applyTexts();
    void _applySendLook();
    void _onSendPressed();
    void _sendMessage();
    void _scrollToBottom();
    void _followReply();
    void _scrollAhead(int growth);
    // Keeps the list at its end while it follows the reply, or a scroll down going to it.
    void _keepToEnd();
    void _onScroll();
    void _openLink(const QUrl& url);
    void _close();
    ChatNotifier& _chat() const;

    RootScope& m_scope;
    Claw m_claw;
    ChatScreenTiming m_timing;
    MarkdownImageLoader* m_imageLoader;
    ChatImageBudget* m_pictures = nullptr;

    QLabel* m_modelTitle = nullptr;
    QLabel* m_nameTitle = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_newSession = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_greeting = nullptr;
    QLabel* m_greetingSubtitle = nullptr;
    QWidget* m_listPage = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QPushButton* m_scrollDown = nullptr;
    ChatInputBar* m_inputBar = nullptr;
    QPropertyAnimation* m_scrollAnimation = nullptr;

    std::map<QString, QPointer<ChatBubble>> m_bubbles;
    QList<ChatBubble*> m_order;
    bool m_showScrollDown = false;
    // While a reply is produced the list follows it, up to the render of its last text.
    enum class Follow { off, on, lastRender };
    Follow m_follow = Follow::off;
    std::optional<QString> m_shownModel;
    bool m_scrollQueued = false;
    // A streamed reply's new text waits for the next frame; everything else applies at once.
    Ticker* m_frame = nullptr;
    bool m_replyWaiting = false;
    bool m_shownGenerating = false;
};

// Pushes the chat with the instance as a full page onto the page stack around context; its back
// button returns to the page it was opened from.
ChatScreen* openChatScreen(QWidget* context, RootScope& scope, const Claw& claw);
