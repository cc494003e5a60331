/*
 * Paints a pill-shaped label: the text in m_color, centred over a fully rounded fill of the same
 * colour tinted to m_fillOpacity. The pill's fixed size comes from a cached hint: text width plus
 * 8px on each side, and font height plus 3px above and below. The cache is rebuilt when the text
 * differs from the cached key or when a font change clears it.
 */
#include "core/ui/tag.h"

#include <QEvent>
#include <QPainter>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"

namespace {
constexpr int padH = 8;
constexpr int padV = 3;
} // namespace

Tag::Tag(const QString& text, const QColor& color, QWidget* parent)
    : QLabel(parent)
    , m_color(color) {
    setObjectName(QStringLiteral("tag"));
    setTextFormat(Qt::PlainText);
    QFont font = AppTheme::textFont(TextStyle::bodySmall);
    // Fixed at 11px semi-bold, whatever size the bodySmall style gives.
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QLabel::setText(text);
}

void Tag::setText(const QString& text) {
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    updateGeometry();
}

void Tag::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void Tag::setFillOpacity(qreal opacity) {
    if (qFuzzyCompare(opacity, m_fillOpacity))
        return;
    m_fillOpacity = opacity;
    update();
}

QSize Tag::sizeHint() const {
    // Keyed by the text itself, so a change through QLabel::setText is seen too.
    if (!m_hint.isValid() || m_hintText != text()) {
        const QFontMetrics fm(font());
        m_hintText = text();
        m_hint = QSize(fm.horizontalAdvance(m_hintText) + 2 * padH, fm.height() + 2 * padV);
    }
    return m_hint;
}

QSize Tag::minimumSizeHint() const {
    return sizeHint();
}

void Tag::changeEvent(QEvent* event) {
    // A font change alters the metrics while the text stays the same. The text key alone would
    // keep a stale size, so the hint is cleared here.
    if (event->type() == QEvent::FontChange)
        m_hint = QSize();
    QLabel::changeEvent(event);
}

void Tag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setLayoutDirection(layoutDirection());
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::tint(m_color, m_fillOpacity));
    const QRectF r = QRectF(rect());
    // A radius of half the height makes both ends full semicircles.
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    painter.setPen(m_color);
    painter.setFont(font());
    // The text is drawn here rather than by QLabel, so it takes m_color instead of the palette's
    // text colour.
    painter.drawText(rect(), Qt::AlignCenter, text());
}
