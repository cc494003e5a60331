/*
 * Builds the chat page from a fixed-height app bar, a two-page stack (greeting at index 0, message
 * list at index 1) and the input bar, then keeps them in step with this instance's chat state, the
 * AI config and the locale. Each chat change comes through _onChat. A streamed text delta of the
 * last reply is only flagged and applied on the next frame tick in _onFrame. Any other change goes
 * to _applyChat, which matches bubbles to messages by id, reorders them, deletes the leftovers and
 * sets the follow state that the scrolling helpers in the list file read.
 */
#include "screens/chat/chat_screen.h"

#include <utility>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/detached.h"
#include "core/l10n/app_localizations.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/page_stack.h"
#include "core/ui/panel.h"
#include "platform/platform_services.h"
#include "platform/url_launcher.h"
#include "providers/ai_config_provider.h"
#include "providers/chat_provider.h"
#include "providers/locale_provider.h"
#include "screens/chat/chat_bubble.h"
#include "screens/chat/chat_image_view.h"
#include "screens/chat/chat_input_bar.h"
#include "screens/chat/full_image_dialog.h"
#include "widgets/markdown/markdown_image_loader.h"
#include "widgets/markdown/markdown_view.h"

namespace {

// Diameter of the greeting badge; its radius is half of it (72 → 36), which makes it a circle.
constexpr int badgeSize = 72;
// Frame tick period for streamed text: 16 ms gives about 62 ticks a second.
constexpr std::chrono::milliseconds frameInterval{16};

// Lowercased so that "HTTPS:" or "Mailto:" still match the allow-list in _openLink.
QString plainScheme(const QUrl& url) {
    return url.scheme().toLower();
}

} // namespace

// The image loader is created in the initializer list because the bubbles that _applyChat makes
// share it; the screen is its parent.
ChatScreen::ChatScreen(RootScope& scope, Claw claw, ChatScreenTiming timing, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_claw(std::move(claw))
    , m_timing(timing)
    , m_imageLoader(new MarkdownImageLoader(nullptr, {}, this)) {
    setObjectName(QStringLiteral("chatScreen"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_buildAppBar());
    // The order of these two pages fixes the indices 0 (empty) and 1 (list) that _applyChat sets
    // and _scrollToBottom checks.
    m_body = new QStackedWidget;
    m_body->addWidget(_buildEmptyState());
    m_body->addWidget(_buildMessageList());
    layout->addWidget(m_body, 1);
    layout->addWidget(_buildInputBar());

    ChatNotifier& chat = _chat();
    // Tests can supply a ticker factory to tick by hand; otherwise a timer-driven ticker is used.
    m_frame = m_timing.frameTickers ? m_timing.frameTickers(this) : new TimerTicker(this);
    connect(m_frame, &Ticker::tick, this, &ChatScreen::_onFrame);
    // Only the chat of this instance's id is watched, so other instances' streams never reach
    // _onChat.
    m_scope.watch(chatProvider, m_claw.id(), this, [this](const ChatSession& session) { _onChat(session); });
    m_scope.watch(aiConfigProvider, this, [this](const AIConfigState&) { _applyTitle(); });
    m_scope.watch(localeProvider, this, [this](const AppLocale&) { _applyTexts(); });
    // The current texts and chat are shown now instead of waiting for the first change to arrive.
    _applyTexts();
    _applyChat(chat.state());
    // After the first frame, as the instance's name and model are recorded once.
    QPointer<ChatNotifier> notifier(&chat);
    QTimer::singleShot(0, this, [this, notifier] {
        if (notifier)
            notifier->initWithClaw(m_claw);
    });
}

ChatScreen::~ChatScreen() = default;

// The notifier is looked up on every use by instance id, not kept as a member pointer.
ChatNotifier& ChatScreen::_chat() const {
    return m_scope.read(chatProvider, m_claw.id());
}

QWidget* ChatScreen::_buildAppBar() {
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("chatAppBar"));
    bar->setProperty("role", "appBar");
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);

    // In right-to-left layouts the back arrow points right.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_back = Kit::iconButton(rtl ? QStringLiteral("arrow-right") : QStringLiteral("arrow-left"),
                             AppColors::textPrimary(), 22);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    connect(m_back, &QPushButton::clicked, this, &ChatScreen::_close);
    row->addWidget(m_back);

    auto* titles = new QWidget;
    auto* column = new QVBoxLayout(titles);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_modelTitle = new QLabel;
    m_modelTitle->setObjectName(QStringLiteral("modelTitle"));
    m_modelTitle->setTextFormat(Qt::PlainText);
    m_modelTitle->setAlignment(Qt::AlignCenter);
    AppTheme::applyTextStyle(m_modelTitle, TextStyle::titleMedium);
    m_nameTitle = new QLabel;
    m_nameTitle->setObjectName(QStringLiteral("nameTitle"));
    m_nameTitle->setTextFormat(Qt::PlainText);
    m_nameTitle->setAlignment(Qt::AlignCenter);
    column->addStretch(1);
    column->addWidget(m_modelTitle);
    column->addWidget(m_nameTitle);
    column->addStretch(1);
    row->addWidget(titles, 1);

    m_menuButton = Kit::iconButton(QStringLiteral("dots-three-vertical"), AppColors::textPrimary(), 22);
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    m_menuButton->setToolTip(QStringLiteral("More"));
    m_menuButton->setAccessibleName(QStringLiteral("More"));
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("chatMenu"));
    // The action's text starts empty; _applyTexts fills it so that a locale change renames it too.
    m_newSession = m_menu->addAction(
        Icons::icon(QStringLiteral("plus"), IconStyle::regular, AppColors::textPrimary(), 18), QString());
    m_newSession->setObjectName(QStringLiteral("newSessionAction"));
    connect(m_newSession, &QAction::triggered, this, [this] { _chat().newSession(); });
    // popup(), not exec(): no event loop of its own.
    connect(m_menuButton, &QPushButton::clicked, this, [this] {
        // The menu's right edge is aligned with the button's bottom-right corner: with a
        // 160-pixel-wide menu, its left edge sits 160 pixels left of that corner.
        const QPoint below = m_menuButton->mapToGlobal(QPoint(m_menuButton->width(), m_menuButton->height()));
        m_menu->popup(below - QPoint(m_menu->sizeHint().width(), 0));
    });
    row->addWidget(m_menuButton);
    return bar;
}

QWidget* ChatScreen::_buildEmptyState() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("chatGreeting"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    auto* badge = new Panel;
    badge->setObjectName(QStringLiteral("greetingBadge"));
    // The badge fill is the primary colour at 15% opacity behind a full-strength icon.
    QColor tint = AppColors::primary();
    tint.setAlphaF(0.15);
    badge->setFill(tint);
    badge->setBorder(Qt::transparent, 0);
    badge->setRadius(badgeSize / 2);
    badge->setFixedSize(badgeSize, badgeSize);
    auto* badgeLayout = new QVBoxLayout(badge);
    auto* glyph = new QLabel;
    glyph->setPixmap(Icons::pixmap(QStringLiteral("chat-circle-dots"), IconStyle::fill, AppColors::primary(), 36));
    glyph->setAlignment(Qt::AlignCenter);
    badgeLayout->addWidget(glyph);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    m_greeting = new QLabel;
    m_greeting->setObjectName(QStringLiteral("greeting"));
    m_greeting->setTextFormat(Qt::PlainText);
    m_greeting->setAlignment(Qt::AlignCenter);
    m_greeting->setWordWrap(true);
    AppTheme::applyTextStyle(m_greeting, TextStyle::displaySmall);
    column->addWidget(m_greeting);
    m_greetingSubtitle = new QLabel;
    m_greetingSubtitle->setObjectName(QStringLiteral("greetingSubtitle"));
    m_greetingSubtitle->setTextFormat(Qt::PlainText);
    m_greetingSubtitle->setAlignment(Qt::AlignCenter);
    m_greetingSubtitle->setWordWrap(true);
    AppTheme::applyTextStyle(m_greetingSubtitle, TextStyle::bodyMedium);
    QPalette grey = m_greetingSubtitle->palette();
    grey.setColor(QPalette::WindowText, AppColors::textSecondary());
    m_greetingSubtitle->setPalette(grey);
    column->addWidget(m_greetingSubtitle);
    column->addStretch(1);
    return page;
}

QWidget* ChatScreen::_buildInputBar() {
    m_inputBar = new ChatInputBar;
    // Any edit re-evaluates the button, so typing the first non-space character lights it up.
    connect(m_inputBar->input(), &QPlainTextEdit::textChanged, this, &ChatScreen::_applySendLook);
    connect(m_inputBar->input(), &ChatInput::submitted, this, &ChatScreen::_sendMessage);
    // A click may stop a running reply; Ctrl+Return goes straight to _sendMessage, which ignores
    // it during a reply.
    connect(m_inputBar->sendButton(), &QAbstractButton::clicked, this, &ChatScreen::_onSendPressed);
    return m_inputBar;
}

void ChatScreen::_applyTexts() {
    const AppLocalizations l10n(m_scope.read(localeProvider).state());
    m_greeting->setText(l10n.translate(QStringLiteral("chat.greeting")));
    m_greetingSubtitle->setText(l10n.translate(QStringLiteral("chat.greetingSubtitle")));
    m_inputBar->setHint(l10n.translate(QStringLiteral("chat.inputHint")));
    m_newSession->setText(l10n.translate(QStringLiteral("chat.newSession")));
}

void ChatScreen::_applyTitle() {
    // m_shownModel starts empty as an optional, so the first call always styles the title, even
    // when the model name is an empty string.
    const QString model = m_scope.read(aiConfigProvider).state().getEffectiveModelName(m_claw.id());
    // Every chat change passes here: a title that stays is not styled again (and not repainted).
    if (m_shownModel == model)
        return;
    m_shownModel = model;
    m_modelTitle->setVisible(!model.isEmpty());
    m_modelTitle->setText(model);
    // Alone, the name is the title; under a model it is the small grey line.
    AppTheme::applyTextStyle(m_nameTitle, model.isEmpty() ? TextStyle::titleLarge : TextStyle::bodySmall);
    if (model.isEmpty()) {
        QPalette white = m_nameTitle->palette();
        white.setColor(QPalette::WindowText, AppColors::textPrimary());
        m_nameTitle->setPalette(white);
    }
    m_nameTitle->setText(m_claw.name());
}

void ChatScreen::_onChat(const ChatSession& session) {
    // A delta of the reply being streamed changes only that reply's text (or pictures): it is
    // shown on the next frame, however many arrive until then.
    const QList<ChatMessage>& messages = session.messages;
    ChatBubble* last = m_order.isEmpty() ? nullptr : m_order.last();
    // Only a pure text growth counts as a delta: same message count, a reply still running before
    // and now, the same last id, both versions streaming with non-empty text, and no error. The
    // first chunk after an empty placeholder therefore goes through a full _applyChat.
    const bool delta = last && messages.size() == m_order.size() && session.isGenerating && m_shownGenerating &&
                       messages.last().isStreaming && messages.last().id == last->message().id &&
                       last->message().isStreaming && !last->message().content.isEmpty() &&
                       !messages.last().content.isEmpty() && !messages.last().isError;
    if (!delta) {
        _applyChat(session);
        return;
    }
    // Several deltas before one tick only set this flag again; the tick reads the newest state
    // once.
    m_replyWaiting = true;
    if (!m_frame->isActive())
        m_frame->start(frameInterval, false);
}

void ChatScreen::_onFrame() {
    // A tick with nothing waiting, or with no bubbles, does nothing; the flag is cleared on every
    // tick.
    if (!std::exchange(m_replyWaiting, false) || m_order.isEmpty())
        return;
    const ChatSession& session = _chat().state();
    ChatBubble* last = m_order.last();
    // If the last message was removed or replaced in the meantime, a full apply handles it.
    if (session.messages.isEmpty() || session.messages.last().id != last->message().id) {
        _applyChat(session);
        return;
    }
    // Compared before setMessage overwrites the bubble's copy of the message.
    const bool newPictures = session.messages.last().images != last->message().images;
    last->setMessage(session.messages.last(), true);
    if (newPictures)
        m_pictures->schedule();
    // This tick is the reply's frame: its text renders now, not a frame later.
    // Its growth is read at the width it is laid out at: a reply that widens as it renders would
    // be laid out again at its old width only to answer.
    if (MarkdownView* view = last->markdown()) {
        // Height before and after rendering gives the growth; for example, 200 → 224 lets
        // _scrollAhead move the list by 24 pixels.
        const int before = view->sizeHint().height();
        view->render();
        if (m_follow == Follow::on)
            _scrollAhead(view->sizeHint().height() - before);
    }
}

void ChatScreen::_applyChat(const ChatSession& session) {
    // A pending delta is dropped because this full apply already shows the newest state.
    m_replyWaiting = false;
    m_shownGenerating = session.isGenerating;
    _applyTitle();
    const QList<ChatMessage>& messages = session.messages;
    m_body->setCurrentIndex(messages.isEmpty() ? 0 : 1);

    // Bubbles are kept by message id and updated in place.
    std::map<QString, QPointer<ChatBubble>> kept;
    QList<ChatBubble*> order;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage& message = messages.at(i);
        ChatBubble* bubble = nullptr;
        if (auto it = m_bubbles.find(message.id); it != m_bubbles.end() && it->second)
            bubble = it->second;
        if (!bubble) {
            // New bubbles share the screen's image loader and picture budget and take the current
            // width and tickers.
            bubble = new ChatBubble(m_imageLoader, m_pictures);
            bubble->setWindowWidth(width());
            bubble->setFrameTickers(m_timing.frameTickers);
            // After the reply ends (lastRender), one more render scrolls to the reply once and
            // then stops following; while streaming, each render keeps the list at its end.
            connect(bubble, &ChatBubble::replyRendered, this, [this] {
                if (m_follow == Follow::off)
                    return;
                if (m_follow == Follow::lastRender) {
                    m_follow = Follow::off;
                    _followReply();
                    return;
                }
                // Streaming: the end of the list, at once (its growth follows through the range).
                _keepToEnd();
            });
            connect(bubble, &ChatBubble::linkActivated, this, &ChatScreen::_openLink);
            connect(bubble, &ChatBubble::imageClicked, this,
                    [this](const QImage& image) { FullImageDialog::show(this, image); });
        }
        // Only the last message is passed as last, so only that bubble is treated as the live
        // reply.
        bubble->setMessage(message, i == messages.size() - 1);
        // A bubble is moved only when its layout index differs, so an unchanged conversation
        // causes no relayout; the trailing stretch stays after the bubbles.
        if (m_listLayout->indexOf(bubble) != int(i)) {
            m_listLayout->removeWidget(bubble);
            m_listLayout->insertWidget(int(i), bubble);
        }
        kept[message.id] = bubble;
        order.append(bubble);
    }
    // Bubbles whose ids are gone are hidden and taken out of the layout now, and deleted later
    // through the event loop.
    for (auto& [id, bubble] : m_bubbles) {
        if (bubble && kept.count(id) == 0) {
            bubble->hide();
            m_listLayout->removeWidget(bubble);
            bubble->deleteLater();
        }
    }
    m_bubbles = std::move(kept);
    m_order = std::move(order);

    // The generating state may have changed, so the Send/Stop look is computed again.
    _applySendLook();
    m_pictures->schedule();
    // While the reply is produced the list follows it, once this change is laid out, and once
    // its text has rendered on the next frame.
    if (session.isGenerating) {
        m_follow = Follow::on;
        _followReply();
    } else if (m_follow == Follow::on) {
        m_follow = Follow::lastRender;
    }
}

void ChatScreen::_applySendLook() {
    const bool generating = _chat().state().isGenerating;
    // Whitespace-only text counts as empty, so it neither lights the button nor sends.
    const bool hasText = !m_inputBar->input()->toPlainText().trimmed().isEmpty();
    // Active when there is a reply to stop or text to send; generating selects the Stop look.
    m_inputBar->sendButton()->setLook(generating || hasText, generating);
}

QList<ChatBubble*> ChatScreen::bubbles() const {
    return m_order;
}

void ChatScreen::_onSendPressed() {
    // During a reply the button stops it and sends nothing.
    if (_chat().state().isGenerating) {
        _chat().stopGenerating();
        return;
    }
    _sendMessage();
}

void ChatScreen::_sendMessage() {
    ChatInput* input = m_inputBar->input();
    const QString text = input->toPlainText();
    // While a reply is produced the chat takes no message: the text waits in the field.
    if (text.trimmed().isEmpty() || _chat().state().isGenerating)
        return;
    // Clearing also emits textChanged, which dims the button again before the send starts.
    input->clear();
    detached(_chat().sendMessage(text, m_claw));
    // The scroll waits for sendScrollDelay (100 ms by default) so the new message can reach the
    // list first.
    QTimer::singleShot(m_timing.sendScrollDelay, this, &ChatScreen::_scrollToBottom);
}

void ChatScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each bubble gets the new width, and picture decoding is rescheduled because the visible area
    // changed.
    for (ChatBubble* bubble : m_order)
        bubble->setWindowWidth(width());
    m_pictures->schedule();
    // Same placement as in _onScroll: centred and 8 pixels above the bottom; a 400-pixel page and
    // a 44-pixel pill give x = 178.
    if (m_scrollDown->isVisible())
        m_scrollDown->move((m_listPage->width() - m_scrollDown->width()) / 2,
                           m_listPage->height() - m_scrollDown->height() - 8);
}

void ChatScreen::_openLink(const QUrl& url) {
    // Web and mail addresses only; a script or file address does nothing.
    const QString scheme = plainScheme(url);
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return;
    // With no URL launcher on this platform the link does nothing.
    if (UrlLauncher* launcher = m_scope.platform().urlLauncher)
        launcher->launchUrl(url);
}

void ChatScreen::_close() {
    // Outside a page stack the back button does nothing.
    if (PageStack* stack = PageStack::of(this))
        stack->pop();
}

ChatScreen* openChatScreen(QWidget* context, RootScope& scope, const Claw& claw) {
    PageStack* stack = PageStack::of(context);
    // Without a page stack around the context no screen is created and null is returned.
    if (!stack)
        return nullptr;
    auto* screen = new ChatScreen(scope, claw);
    stack->push(screen);
    return screen;
}
