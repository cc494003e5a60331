/*
 * A small pill-shaped button with a glyph and a label, drawn entirely in paintEvent(). Its clicked
 * signal becomes triggered() only when acts() allows it. m_active and m_busy drive the cursor, the
 * opacity and the glyph. While busy, the glyph is replaced by a spinning arrows glyph, and callers
 * set its angle through setAngle().
 */
#include "screens/config/card_action_chip.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_theme.h"
#include "core/ui/icons.h"

namespace {
constexpr int kGlyphSize = 14;
constexpr int kGap = 6;
constexpr int kPadding = 10;
constexpr int kHeight = 30;
const QString kBusyGlyph = QStringLiteral("arrows-clockwise");
} // namespace

CardActionChip::CardActionChip(const QString& glyph, const QString& label, const QColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_color(color) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QFont f = AppTheme::textFont(TextStyle::bodySmall);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // A click emits nothing when acts() is false, although the button still receives it.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (acts())
            Q_EMIT triggered();
    });
    refreshAccess();
}

void CardActionChip::setLabel(const QString& label) {
    if (label == text())
        return;
    setText(label);
    updateGeometry();
    refreshAccess();
}

void CardActionChip::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    setCursor(acts() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void CardActionChip::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    // Leaving the busy state resets the angle, so the next spin starts upright.
    if (!busy)
        m_angle = 0;
    setCursor(acts() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void CardActionChip::setAngle(qreal degrees) {
    // Angles are ignored unless the chip is busy, and an unchanged angle skips the repaint.
    if (!m_busy || degrees == m_angle)
        return;
    m_angle = degrees;
    update();
}

void CardActionChip::refreshAccess() {
    setAccessibleName(text());
}

QSize CardActionChip::sizeHint() const {
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // The width is padding on both sides plus glyph, gap and text. For example, a 40 px label
    // gives 20 + 14 + 6 + 40 = 80 by 30 pixels.
    return {kPadding * 2 + kGlyphSize + kGap + textWidth, kHeight};
}

void CardActionChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole chip is dimmed to 40% when it is neither active nor busy.
    if (!m_active && !m_busy)
        painter.setOpacity(0.4);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QColor fill = m_color;
    // The hover and press highlight appears only when acts() is true, so a dead chip gives no
    // pressed feedback.
    fill.setAlphaF(acts() && (underMouse() || isDown()) ? 0.2 : 0.1);
    painter.fillPath(path, fill);
    QColor line = m_color;
    line.setAlphaF(hasFocus() ? 0.8 : 0.3);
    painter.setPen(QPen(line, 1));
    painter.drawPath(path);

    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    const int contentWidth = kGlyphSize + kGap + textWidth;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Glyph and text are centred as one block. For example, a width of 100 and content of 60 give
    // x = 20.
    const int x = (width() - contentWidth) / 2;
    // In right-to-left layouts the glyph moves to the block's right end. With the numbers above,
    // glyphX = 20 + 60 - 14 = 66 and the text starts at x = 20.
    const int glyphX = rtl ? x + contentWidth - kGlyphSize : x;
    const QPixmap glyph =
        Icons::pixmap(m_busy ? kBusyGlyph : m_glyph, IconStyle::bold, m_color, kGlyphSize, devicePixelRatioF());
    const QPointF centre(glyphX + kGlyphSize / 2.0, height() / 2.0);
    painter.save();
    painter.translate(centre);
    // The painter is moved to the glyph centre before rotating, so the busy glyph spins in place.
    painter.rotate(m_busy ? m_angle : 0);
    painter.drawPixmap(QPointF(-kGlyphSize / 2.0, -kGlyphSize / 2.0), glyph);
    painter.restore();
    painter.setPen(m_color);
    painter.setFont(font());
    const int textX = rtl ? x : x + kGlyphSize + kGap;
    painter.drawText(QRect(textX, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
