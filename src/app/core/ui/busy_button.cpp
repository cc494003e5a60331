/*
 * Paints a QAbstractButton with an optional glyph and a label, in a filled, outlined or plain
 * Look, that can be set busy. When busy, a spinner created on first use takes the glyph's place
 * and hitButton refuses clicks. contentWidth feeds both size hints and iconRect. iconRect places
 * the glyph in paintEvent and the spinner in placeSpinner, which is why resize, direction and font
 * changes all re-place the spinner. Setters return early when nothing changes and call
 * updateGeometry only when the size can change.
 */
#include "core/ui/busy_button.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/spinner.h"

namespace {
constexpr int glyphSize = 18;
constexpr int gap = 8;
constexpr int hPadding = 12;
constexpr int compactHeight = 36;
constexpr int radius = 12;
} // namespace

BusyButton::BusyButton(const QString& glyph, const QString& text, const QColor& color, Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_color(color)
    , m_look(look) {
    QAbstractButton::setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QFont f = AppTheme::textFont(TextStyle::bodyMedium);
    f.setWeight(QFont::Medium);
    setFont(f);
    // Maximum keeps a compact button no wider than its hint; setFullWidth switches it to
    // Expanding.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void BusyButton::setLabel(const QString& text) {
    if (text == QAbstractButton::text())
        return;
    QAbstractButton::setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void BusyButton::setGlyph(const QString& glyph, IconStyle style) {
    if (glyph == m_glyph && style == m_style)
        return;
    m_glyph = glyph;
    m_style = style;
    updateGeometry();
    update();
}

void BusyButton::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    // The spinner may not exist yet; when it is created later, it takes m_color then.
    if (m_spinner)
        m_spinner->setColor(color);
    update();
}

void BusyButton::setTextColor(const QColor& color) {
    if (color == m_textColor)
        return;
    m_textColor = color;
    update();
}

void BusyButton::setFrameColor(const QColor& color) {
    if (color == m_frame)
        return;
    m_frame = color;
    update();
}

void BusyButton::setFullWidth(bool fullWidth) {
    if (fullWidth == m_fullWidth)
        return;
    m_fullWidth = fullWidth;
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void BusyButton::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    // The spinner is created only on the first busy call and reused afterwards. It is 2 px smaller
    // than the glyph.
    if (busy && !m_spinner) {
        m_spinner = new Spinner(m_color, glyphSize - 2, this);
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (m_spinner) {
        // The spinner is placed before it is shown, so it never appears at an old position.
        placeSpinner();
        m_spinner->setVisible(busy);
    }
    // The state change flags busy, so accessibility clients query the button's state again.
    QAccessible::State state;
    state.busy = true;
    QAccessibleStateChangeEvent event(this, state);
    QAccessible::updateAccessibility(&event);
    update();
}

void BusyButton::setStrong(bool strong) {
    QFont f = font();
    const QFont::Weight weight = strong ? QFont::DemiBold : QFont::Medium;
    if (f.weight() == weight)
        return;
    f.setWeight(weight);
    setFont(f);
    updateGeometry();
    update();
}

int BusyButton::contentWidth() const {
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // Busy counts as an icon even without a glyph, so the spinner has room. For example, a glyph
    // with a 60 px label gives 18 + 8 + 60 + 2 = 88, and the size hint is 112 wide.
    const bool hasIcon = !m_glyph.isEmpty() || m_busy;
    // A pixel or two beyond the advance, so a label given its full width never elides.
    return (hasIcon ? glyphSize + (text().isEmpty() ? 0 : gap) : 0) + textWidth + 2;
}

QSize BusyButton::sizeHint() const {
    const int height = m_fullWidth ? AppTheme::buttonHeight : compactHeight;
    return {hPadding * 2 + contentWidth(), height};
}

QSize BusyButton::minimumSizeHint() const {
    // Squeezed, the label elides: long translations never widen a row past its window.
    const int height = m_fullWidth ? AppTheme::buttonHeight : compactHeight;
    // The minimum is 24 + 18 + 8 + 24 = 74 px, or the size hint if that is smaller.
    return {qMin(sizeHint().width(), hPadding * 2 + glyphSize + gap + 24), height};
}

QRect BusyButton::iconRect() const {
    // The content block is clamped to the inner width and centred. In right-to-left layouts the
    // icon sits at the block's right end.
    const int content = qMin(contentWidth(), width() - 2 * hPadding);
    const int x = (width() - content) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int iconX = rtl ? x + content - glyphSize : x;
    return {iconX, (height() - glyphSize) / 2, glyphSize, glyphSize};
}

void BusyButton::placeSpinner() {
    if (!m_spinner)
        return;
    const QRect icon = iconRect();
    // The spinner is centred on the icon rect, at its own size hint when that is valid, otherwise
    // at the icon's size.
    const QSize size = m_spinner->sizeHint().isValid() ? m_spinner->sizeHint() : icon.size();
    m_spinner->setGeometry(QRect(QPoint(0, 0), size).translated(icon.center() - QRect(QPoint(0, 0), size).center()));
}

void BusyButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    placeSpinner();
}

void BusyButton::changeEvent(QEvent* event) {
    // A font change alters the text width and so the icon's x, just as a direction change flips
    // its side.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange)
        placeSpinner();
    QAbstractButton::changeEvent(event);
}

void BusyButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BusyButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool BusyButton::hitButton(const QPoint& pos) const {
    // A busy button refuses clicks even if its owner left it enabled.
    return !m_busy && QAbstractButton::hitButton(pos);
}

void BusyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A busy button is disabled by its owner but keeps its colours: the spinner says why.
    if (!isEnabled() && !m_busy)
        painter.setOpacity(0.4);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    if (m_look == Look::filled) {
        // For the filled look, a set frame colour replaces the fill, and hover or press lightens
        // it.
        QColor fill = m_frame.isValid() ? m_frame : m_color;
        if ((m_hovered || isDown()) && isEnabled())
            fill = fill.lighter(112);
        painter.fillPath(path, fill);
    } else if ((m_hovered || isDown()) && isEnabled()) {
        painter.fillPath(path, AppColors::tint(m_color, 0.08));
    }
    if (m_look == Look::outlined) {
        painter.setPen(QPen(m_frame.isValid() ? m_frame : AppColors::border(), 1));
        painter.drawPath(path);
    }
    if (hasFocus()) {
        painter.setPen(QPen(AppColors::tint(m_color, 0.8), 1));
        painter.drawPath(path);
    }

    const QRect icon = iconRect();
    if (!m_busy && !m_glyph.isEmpty())
        painter.drawPixmap(icon, Icons::pixmap(m_glyph, m_style, m_color, glyphSize, devicePixelRatioF()));
    const bool hasIcon = !m_glyph.isEmpty() || m_busy;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The label is elided to the width left after the padding and the icon slot.
    const int available = width() - 2 * hPadding - (hasIcon ? glyphSize + gap : 0);
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, available);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(shown);
    // With an icon, the text sits a gap past the icon: to its right in left-to-right layouts, to
    // its left in right-to-left ones. Without an icon, the text is centred. The extra pixel in the
    // rect keeps the last glyph from being clipped.
    const int textX =
        hasIcon ? (rtl ? icon.left() - gap - textWidth : icon.right() + 1 + gap) : (width() - textWidth) / 2;
    painter.setPen(textColor());
    painter.setFont(font());
    painter.drawText(QRect(textX, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}
