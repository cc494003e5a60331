/*
 * Builds and keeps up to date one row of the conversation. setMessage lays out a horizontal row on
 * its first call, with a stretch that pushes the column right for a user message and left for a
 * reply, then passes to applyUser or applyAssistant. Each part is created the first time it is
 * needed; after that it is only refilled, shown or hidden, except the typing dots and surplus
 * picture views, which are deleted. applyWidths then caps each part at a share of the window
 * width, and setWindowWidth runs it again whenever the width changes. A message equal to the
 * current one changes only the row's spacing.
 */
#include "screens/chat/chat_bubble.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/icons.h"
#include "core/ui/panel.h"
#include "screens/chat/chat_image_view.h"
#include "screens/chat/chat_markdown.h"
#include "screens/chat/typing_dots.h"
#include "widgets/markdown/markdown_view.h"
#include "widgets/wrapping_label.h"

namespace {

// Shares of the window width. At the default 800 px the user bubble gets 624 px, the reply text
// and error row 680 px, and each picture 600 px.
constexpr qreal userShare = 0.78;
constexpr qreal assistantShare = 0.85;
constexpr qreal imageShare = 0.75;
// Corner radius of the user bubble. tailRadius is the sharper corner under the end of the text.
constexpr int radius = 18;
constexpr int tailRadius = 4;

// Returns a copy of the color with only its alpha replaced, for example primary at 0.1 for the
// error row's fill.
QColor tint(const QColor& color, qreal alpha) {
    QColor c = color;
    c.setAlphaF(alpha);
    return c;
}

// The user's bubble: accent red with curved corners, the corner under the text's end sharper.
class UserBubbleFrame final : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // The outline runs clockwise from the top-left: top edge, top-right arc, right edge,
    // bottom-right arc, bottom edge, bottom-left arc, left edge, top-left arc. Each arc's box is
    // twice its radius on a side. A negative span turns clockwise in Qt's counterclockwise angle
    // system.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // In right-to-left layouts the sharp corner moves to the bottom left.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const qreal bottomLeft = rtl ? tailRadius : radius;
        const qreal bottomRight = rtl ? radius : tailRadius;
        QPainterPath path;
        path.moveTo(r.left() + radius, r.top());
        path.lineTo(r.right() - radius, r.top());
        path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
        path.lineTo(r.right(), r.bottom() - bottomRight);
        path.arcTo(QRectF(r.right() - 2 * bottomRight, r.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight),
                   0, -90);
        path.lineTo(r.left() + bottomLeft, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
        path.lineTo(r.left(), r.top() + radius);
        path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
        painter.fillPath(path, AppColors::primary());
    }
};

} // namespace

ChatBubble::ChatBubble(MarkdownImageLoader* images, ChatImageBudget* pictures, QWidget* parent)
    : QWidget(parent)
    , m_imageLoader(images)
    , m_pictures(pictures) {
    setObjectName(QStringLiteral("chatBubble"));
    // A reply grows at its end: a taller bubble repaints only its new part.
    setAttribute(Qt::WA_StaticContents);
}

void ChatBubble::setMessage(const ChatMessage& message, bool isLast) {
    const bool first = !m_hasMessage;
    const bool same = m_hasMessage && message == m_message;
    m_message = message;
    m_hasMessage = true;
    // The last message gets 6 px above and below and the others 2 px, so neighbouring bubbles sit
    // 4 px apart.
    const int space = isLast ? 6 : 2;
    // The row and its side are fixed on the first call, from the role of that first message.
    if (first) {
        auto* row = new QHBoxLayout(this);
        row->setSpacing(0);
        m_column = new QVBoxLayout;
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
        if (message.role == ChatRole::user) {
            row->addStretch(1);
            row->addLayout(m_column);
        } else {
            row->addLayout(m_column);
            row->addStretch(1);
        }
    }
    // Reapplied even for an unchanged message, because isLast may have changed when a new message
    // was added below.
    static_cast<QHBoxLayout*>(layout())->setContentsMargins(16, space, 16, space);
    if (same)
        return;
    setProperty("role", message.role == ChatRole::user ? "user" : "assistant");
    if (message.role == ChatRole::user)
        applyUser();
    else
        applyAssistant();
    applyWidths();
}

void ChatBubble::applyUser() {
    // Built once. Later calls only replace the text.
    if (!m_userBubble) {
        m_userBubble = new UserBubbleFrame;
        m_userBubble->setObjectName(QStringLiteral("userBubble"));
        auto* inner = new QVBoxLayout(m_userBubble);
        inner->setContentsMargins(16, 10, 16, 10);
        m_userText = new WrappingLabel;
        m_userText->setObjectName(QStringLiteral("userText"));
        AppTheme::applyTextStyle(m_userText, TextStyle::bodyLarge);
        inner->addWidget(m_userText);
        m_column->addWidget(m_userBubble, 0, Qt::AlignRight);
    }
    m_userText->setText(m_message.content);
}

// Exactly one case holds. An error shows only the error row. Content shows once text has arrived
// or streaming has ended. The dots show only while streaming with empty content. For example,
// streaming with "" shows the dots, and with "Hi" it shows the Markdown. A finished, empty reply
// shows neither: showContent is true, but the Markdown is hidden because its text is empty.
void ChatBubble::applyAssistant() {
    const bool showError = m_message.isError;
    const bool showContent = !showError && (!m_message.content.isEmpty() || !m_message.isStreaming);
    const bool showDots = !showError && !showContent;

    if (showError && !m_errorRow) {
        m_errorRow = new Panel;
        m_errorRow->setObjectName(QStringLiteral("errorRow"));
        m_errorRow->setFill(tint(AppColors::primary(), 0.1));
        m_errorRow->setBorder(tint(AppColors::primary(), 0.3));
        m_errorRow->setRadius(12);
        auto* row = new QHBoxLayout(m_errorRow);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(8);
        auto* glyph = new QLabel;
        glyph->setPixmap(Icons::pixmap(QStringLiteral("warning-circle"), IconStyle::regular, AppColors::primary(), 18));
        row->addWidget(glyph, 0, Qt::AlignTop);
        m_errorText = new WrappingLabel;
        m_errorText->setObjectName(QStringLiteral("errorText"));
        AppTheme::applyTextStyle(m_errorText, TextStyle::bodyMedium);
        QPalette palette = m_errorText->palette();
        palette.setColor(QPalette::WindowText, AppColors::primary());
        m_errorText->setPalette(palette);
        row->addWidget(m_errorText, 1);
        // Inserted at index 0 so the error row stays above any pictures or text that already
        // exist.
        m_column->insertWidget(0, m_errorRow);
    }
    if (m_errorRow) {
        m_errorRow->setVisible(showError);
        if (showError)
            m_errorText->setText(m_message.content);
    }

    // Pictures first, then the text.
    const QList<ImageBlock>& images = showContent ? m_message.images : QList<ImageBlock>{};
    // The picture box goes directly below the error row if there is one, otherwise at the top.
    if (!images.isEmpty() && !m_imageBox) {
        m_imageBox = new QWidget;
        m_imageLayout = new QVBoxLayout(m_imageBox);
        m_imageLayout->setContentsMargins(0, 0, 0, 0);
        m_imageLayout->setSpacing(8);
        m_column->insertWidget(m_errorRow ? 1 : 0, m_imageBox);
    }
    // Surplus views are deleted from the end. The views that remain are reused by index and
    // refilled through setData.
    while (m_images.size() > images.size())
        delete m_images.takeLast();
    for (qsizetype i = 0; i < images.size(); ++i) {
        if (i >= m_images.size()) {
            // m_pictures may be null. The view then decodes at once instead of waiting for the
            // budget.
            auto* view = new ChatImageView(m_pictures);
            connect(view, &ChatImageView::clicked, this, &ChatBubble::imageClicked);
            m_imageLayout->addWidget(view, 0, Qt::AlignLeft);
            m_images.append(view);
        }
        m_images[i]->setData(images[i].data);
    }
    if (m_imageBox) {
        m_imageBox->setVisible(!images.isEmpty());
        m_imageLayout->setContentsMargins(0, 0, 0, 8);
    }

    // cleanChatMarkdown output, or empty when content is not shown.
    const QString text = showContent ? cleanChatMarkdown(m_message.content) : QString();
    if (!text.isEmpty() && !m_markdown) {
        m_markdown = new MarkdownView(m_imageLoader);
        m_markdown->setObjectName(QStringLiteral("markdown"));
        // The tickers are handed over only here, so setFrameTickers must come before the first
        // reply text. Later calls do not reach an existing view.
        m_markdown->setFrameTickers(m_frameTickers);
        // A reply sits on the page itself: an opaque view lets the list scroll by copying
        // while its growing end repaints.
        m_markdown->setGround(AppColors::background());
        connect(m_markdown, &MarkdownView::linkActivated, this, &ChatBubble::linkActivated);
        connect(m_markdown, &MarkdownView::rendered, this, &ChatBubble::replyRendered);
        m_column->addWidget(m_markdown);
    }
    // The view is kept even when it has no text. It is hidden and fed the empty string.
    if (m_markdown) {
        m_markdown->setVisible(!text.isEmpty());
        m_markdown->setMarkdown(text);
        // A screen reader tells the user when the reply is complete.
        m_markdown->setStreaming(m_message.isStreaming);
    }
    // A reply still arriving keeps a little room below its text.
    m_column->setContentsMargins(0, 0, 0, showContent && m_message.isStreaming ? 4 : 0);

    // The dots are deleted rather than hidden, so typingDots() returns null once text arrives.
    if (showDots && !m_dots) {
        m_dots = new TypingDots;
        m_column->addWidget(m_dots, 0, Qt::AlignLeft);
    } else if (!showDots && m_dots) {
        delete m_dots;
        m_dots = nullptr;
    }
}

void ChatBubble::setWindowWidth(int width) {
    if (width == m_windowWidth)
        return;
    m_windowWidth = width;
    applyWidths();
}

// The casts truncate: 801 × 0.78 gives 624.
void ChatBubble::applyWidths() {
    if (m_userBubble)
        m_userBubble->setMaximumWidth(int(m_windowWidth * userShare));
    const int assistantWidth = int(m_windowWidth * assistantShare);
    if (m_markdown) {
        m_markdown->setMaximumWidth(assistantWidth);
        m_markdown->setMaximumTextWidth(assistantWidth);
    }
    if (m_errorRow)
        m_errorRow->setMaximumWidth(assistantWidth);
    for (ChatImageView* view : m_images)
        view->setDisplayWidth(int(m_windowWidth * imageShare));
}

// Hidden parts read as null, so a test sees only what is on screen.
MarkdownView* ChatBubble::markdown() const {
    return m_markdown && !m_markdown->isHidden() ? m_markdown : nullptr;
}

QWidget* ChatBubble::errorRow() const {
    return m_errorRow && !m_errorRow->isHidden() ? m_errorRow : nullptr;
}
