/*
 * Builds the chat's entry row: a multi-line field that sizes itself, a frame that paints the
 * field's pill-shaped ground and border, and a round send/stop button, all placed by ChatInputBar.
 * The field fixes its own height from its document's line count, refitting whenever the document's
 * size changes or the field is resized. It grows up to maxHeight and then scrolls. Ctrl+Enter (Cmd
 * on macOS) emits submitted instead of inserting a newline. When the button's active state
 * changes, it fades between idle and accent colors over 200 ms on the shared animation clock while
 * it is seen, and jumps straight to the end look when it is not.
 */
#include "screens/chat/chat_input_bar.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/animation_clock.h"
#include "core/ui/icons.h"
#include "core/ui/seen_gate.h"

namespace {

constexpr int glyphSize = 20;
constexpr int frameBorder = 1;
constexpr int pillInset = 6;
constexpr int lookChangeMs = 200;

// Blends each channel linearly, alpha included. t 0 gives from and t 1 gives to; halfway between
// black and white is mid grey.
QColor blend(const QColor& from, const QColor& to, qreal t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

} // namespace

ChatInput::ChatInput(QWidget* parent)
    : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("chatInput"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFont(AppTheme::textFont(TextStyle::bodyLarge));
    document()->setDocumentMargin(2);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Refits the height whenever the text layout grows or shrinks, for example when a line wraps.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { setFixedHeight(sizeHint().height()); });
    setFixedHeight(sizeHint().height());
}

// Before the style is applied, the viewport may fill the whole widget. 24 is then the fallback.
int ChatInput::chromeHeight() const {
    // The theme's border and padding around the text, as the style applied them.
    const int chrome = height() - viewport()->height();
    return chrome > 0 ? chrome : 24;
}

// Example: 3 lines with lineSpacing 20 and margin 2 give 60 + 4 + chrome.
int ChatInput::contentHeight() const {
    // The plain-text layout counts lines; each line has the font's height.
    const int lines = std::max(1, int(std::ceil(document()->documentLayout()->documentSize().height())));
    return lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + chromeHeight();
}

// Never shorter than one line and never taller than maxHeight.
QSize ChatInput::sizeHint() const {
    return {200, std::clamp(contentHeight(), minimumSizeHint().height(), maxHeight)};
}

QSize ChatInput::minimumSizeHint() const {
    return {40, fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + chromeHeight()};
}

void ChatInput::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // The chrome is known once the style is applied: fit the height to it.
    if (height() != sizeHint().height())
        setFixedHeight(sizeHint().height());
    // A scroll bar only once the field stopped growing.
    setVerticalScrollBarPolicy(contentHeight() > maxHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Enter without the modifier goes to the base class and inserts a newline.
void ChatInput::keyPressEvent(QKeyEvent* event) {
    // Qt reports Cmd as the control modifier on macOS.
    const bool submit =
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier);
    if (submit) {
        Q_EMIT submitted();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

SendButton::SendButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_fade(new ClockedAnimation(this, [this] { _fadeFrame(); })) {
    setObjectName(QStringLiteral("sendButton"));
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setLook(false, false);
}

// A change of generating alone swaps the name and glyph at once. Only a change of active fades.
void SendButton::setLook(bool active, bool generating) {
    // Every chat change passes here: the same look is not painted again.
    if (m_hasLook && active == m_active && generating == m_generating)
        return;
    m_hasLook = true;
    const bool lookChanged = active != m_active;
    m_active = active;
    m_generating = generating;
    setProperty("active", active);
    const QString name = generating ? QStringLiteral("Stop") : QStringLiteral("Send");
    setAccessibleName(name);
    setToolTip(name);
    if (lookChanged) {
        // The fade starts from the current blend, so a reversal mid-fade continues from where it
        // stood.
        if (SeenGate::isSeen(this)) {
            m_fadeFrom = m_blend;
            m_fadeStart = AnimationClock::shared().time();
            m_fade->setWanted(true);
        } else {
            _finishFade();
        }
    }
    update();
}

bool SendButton::isFading() const {
    return m_fade->isWanted();
}

// OutCubic eases out. At 100 ms, progress 0.5 maps to 0.875, so a fade from 0 to 1 stands at
// 0.875.
void SendButton::_fadeFrame() {
    const qint64 elapsed = AnimationClock::shared().time() - m_fadeStart;
    if (elapsed >= lookChangeMs) {
        _finishFade();
        return;
    }
    static const QEasingCurve outCubic(QEasingCurve::OutCubic);
    const qreal target = m_active ? 1.0 : 0.0;
    m_blend = m_fadeFrom + (target - m_fadeFrom) * outCubic.valueForProgress(qreal(elapsed) / lookChangeMs);
    update();
}

// Stops the clock and snaps to the end look.
void SendButton::_finishFade() {
    m_fade->setWanted(false);
    m_blend = m_active ? 1.0 : 0.0;
    update();
}

void SendButton::hideEvent(QHideEvent* event) {
    // Seen again, it shows where the fade was going, not where it stood.
    if (isFading())
        _finishFade();
    QAbstractButton::hideEvent(event);
}

void SendButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // m_blend 0 gives the idle surface, border and secondary glyph. 1 gives accent fill and border
    // with the primary glyph.
    const QColor fill = blend(AppColors::surface(), AppColors::primary(), m_blend);
    const QColor border = blend(AppColors::border(), AppColors::primary(), m_blend);
    const QColor glyph = blend(AppColors::textSecondary(), AppColors::textPrimary(), m_blend);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // The focus ring sits just inside the outer border.
    if (hasFocus()) {
        painter.setPen(QPen(AppColors::textTertiary(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
    const QString icon = m_generating ? QStringLiteral("stop") : QStringLiteral("paper-plane-right");
    const QPixmap pixmap =
        Icons::pixmap(icon, m_generating ? IconStyle::fill : IconStyle::fill, glyph, glyphSize, devicePixelRatioF());
    painter.drawPixmap(QRect((width() - glyphSize) / 2, (height() - glyphSize) / 2, glyphSize, glyphSize), pixmap);
}

ChatInputFrame::ChatInputFrame(ChatInput* input, QWidget* parent)
    : QWidget(parent)
    , m_input(input) {
    setObjectName(QStringLiteral("chatInputFrame"));
    // The frame draws the field's ground and border; the field itself is bare.
    m_input->setProperty("role", "bare");
    auto* layout = new QVBoxLayout(this);
    // Room for the border, and for the rounded ends beside the text.
    layout->setContentsMargins(frameBorder + pillInset, frameBorder, frameBorder + pillInset, frameBorder);
    layout->addWidget(m_input);
    m_input->installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Repaints on focus changes so the border switches between accent and border color.
bool ChatInputFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void ChatInputFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the one-line height: a pill at one line, the same ends as it grows.
    const qreal radius = std::min(r.height(), qreal(m_input->minimumSizeHint().height() + 2 * frameBorder)) / 2;
    painter.setPen(QPen(m_input->hasFocus() ? AppColors::primary() : AppColors::border(), frameBorder));
    painter.setBrush(AppColors::surface());
    painter.drawRoundedRect(r, radius, radius);
}

ChatInputBar::ChatInputBar(QWidget* parent)
    : QWidget(parent)
    , m_input(new ChatInput)
    , m_frame(new ChatInputFrame(m_input))
    , m_send(new SendButton) {
    setObjectName(QStringLiteral("chatInputBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 12);
    row->setSpacing(8);
    // Bottom alignment keeps the button level with the last line as the field grows.
    row->addWidget(m_frame, 1, Qt::AlignBottom);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    // Tab moves from the field to the button.
    setTabOrder(m_input, m_send);
}

void ChatInputBar::setHint(const QString& hint) {
    if (m_input->placeholderText() == hint)
        return;
    m_input->setPlaceholderText(hint);
    // A placeholder is not a name: screen readers get the hint without its trailing dots.
    QString name = hint.trimmed();
    // Chops trailing periods and ellipses repeatedly: "Ask anything..." becomes "Ask anything".
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QChar(0x2026)))
        name.chop(1);
    m_input->setAccessibleName(name.trimmed());
}
