/*
 * Builds the small widgets and helpers the instance card is assembled from. Free functions make
 * fonts, plain-text labels, icon glyphs and snack bars, and recolour labels through their
 * palettes. ElidingLabel keeps its full text and re-elides it on every resize. BoxButton paints a
 * rounded fill, border and focus ring around a layout its owner installs. ProvisionBar, StepBars
 * and SpecsRow paint their whole content themselves and mirror their slots on right-to-left
 * layouts. Most setters return early when nothing changed, so a caller can reapply the same state
 * on each refresh without extra palette changes or repaints.
 */
#include "widgets/claw_card_parts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/animation_clock.h"
#include "core/ui/label.h"
#include "core/ui/icons.h"
#include "core/ui/snack_bar.h"

namespace ClawCardParts {

// Both text roles are compared first, so an unchanged colour skips setPalette entirely.
void setTextColor(QLabel* target, const QColor& color) {
    QPalette p = target->palette();
    if (p.color(QPalette::WindowText) == color && p.color(QPalette::ButtonText) == color)
        return;
    // Inside a button a label is drawn in the button's text role.
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::Text, color);
    target->setPalette(p);
}

// The text colour is set first and the palette read again afterwards, so the fill lands on the
// already updated palette. The Window fill only shows on a label with autoFillBackground turned
// on.
void setTagColors(QLabel* target, const QColor& text, const QColor& fill) {
    setTextColor(target, text);
    QPalette p = target->palette();
    if (p.color(QPalette::Window) == fill)
        return;
    p.setColor(QPalette::Window, fill);
    target->setPalette(p);
}

// The options go to SnackBar::show anchored on the given widget; the duration defaults to 4000 ms
// in the declaration.
void snack(QWidget* anchor, const QString& text, const QColor& background, int ms) {
    SnackBarOptions options;
    options.text = text;
    options.background = background;
    options.durationMs = ms;
    SnackBar::show(anchor, std::move(options));
}

// A monospace request replaces the theme font wholesale with the system fixed font; size and
// weight are then applied in both cases. For example, font(13, QFont::Normal, true) gives the
// system fixed font at 13 px and normal weight.
QFont font(int pixelSize, QFont::Weight weight, bool monospace) {
    QFont result = AppTheme::textFont(TextStyle::bodyMedium);
    if (monospace) {
        result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        result.setStyleHint(QFont::Monospace);
    }
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

// The label is created without a parent; adding it to a layout reparents it.
QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color, bool monospace) {
    auto* result = new QLabel(text);
    result->setTextFormat(Qt::PlainText);
    result->setFont(font(pixelSize, weight, monospace));
    Kit::followLayoutDirection(result);
    setTextColor(result, color);
    return result;
}

// The pixmap uses the widget's device pixel ratio when it is above 1 and 2.0 otherwise, so a label
// on a ratio-1 screen still gets a double-density image. A ratio of 1.5 renders at 1.5; a ratio of
// 1.0 renders at 2.0.
void setGlyph(QLabel* target, const QString& name, const QColor& color, int size, bool filled) {
    target->setPixmap(Icons::pixmap(name, filled ? IconStyle::fill : IconStyle::regular, color, size,
                                    target->devicePixelRatioF() > 1.0 ? target->devicePixelRatioF() : 2.0));
}

// The fixed size equals the glyph size, so layouts reserve exactly the icon's square.
QLabel* glyph(const QString& name, const QColor& color, int size, bool filled) {
    auto* result = new QLabel;
    result->setFixedSize(size, size);
    setGlyph(result, name, color, size, filled);
    return result;
}

} // namespace ClawCardParts

// The Ignored horizontal policy lets layouts squeeze the label below its text width; refresh()
// then elides to whatever width it is given.
ElidingLabel::ElidingLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Kit::followLayoutDirection(this);
}

// The tooltip always carries the full text, while the shown text is re-elided for the current
// width.
void ElidingLabel::setFullText(const QString& text) {
    if (text == m_full)
        return;
    m_full = text;
    setToolTip(text);
    refresh();
}

// Zero minimum width lets the label shrink to nothing; the height stays one line.
QSize ElidingLabel::minimumSizeHint() const {
    return QSize(0, fontMetrics().height());
}

// The preferred width is the full, unelided text.
QSize ElidingLabel::sizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(m_full), fontMetrics().height());
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refresh();
}

// Emits only for a left-button release inside the label, so a press dragged out before release
// does not count; the base handler still runs.
void ElidingLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}

// Elides at the right end to the current width and calls setText only when the result differs,
// which avoids needless relayouts on resizes that do not change the shown text.
void ElidingLabel::refresh() {
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, qMax(0, width()));
    if (shown != text())
        setText(shown);
}

BoxButton::BoxButton(QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // StrongFocus allows tab and click focus; paintEvent draws the dotted ring while focused.
    setFocusPolicy(Qt::StrongFocus);
}

void BoxButton::setColors(const QColor& fill, const QColor& border, qreal borderWidth) {
    if (fill == m_fill && border == m_border && qFuzzyCompare(borderWidth, m_borderWidth))
        return;
    m_fill = fill;
    m_border = border;
    m_borderWidth = borderWidth;
    update();
}

void BoxButton::setRadius(int radius) {
    m_radius = radius;
    update();
}

// Both hints come from the layout the owner installs; without one the fixed fallbacks 40×32 and
// 20×20 apply.
QSize BoxButton::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize(40, 32);
}

QSize BoxButton::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize(20, 20);
}

// The path is inset by half the border width so the centred stroke stays inside the widget: a 1 px
// border insets 0.5 px on each side.
void BoxButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_borderWidth / 2.0;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
    QColor fill = m_fill;
    // Hover strengthens the fill's alpha to alpha × 1.6 + 0.02, capped at 1: a fill with alpha
    // 0.08 becomes 0.148. Invalid fill colours draw nothing.
    if (underMouse() && isEnabled() && fill.isValid())
        fill.setAlphaF(qMin(1.0, fill.alphaF() * 1.6 + 0.02));
    if (fill.isValid())
        painter.fillPath(path, fill);
    if (m_border.isValid() && m_border.alpha() > 0 && m_borderWidth > 0) {
        painter.setPen(QPen(m_border, m_borderWidth));
        painter.drawPath(path);
    }
    if (hasFocus()) {
        painter.setPen(QPen(AppColors::tint(AppColors::textPrimary(), 0.5), 1, Qt::DotLine));
        painter.drawPath(path);
    }
}

namespace {
// Length of one sweep pass in milliseconds.
constexpr int sweepMs = 1400;
} // namespace

ProvisionBar::ProvisionBar(QWidget* parent)
    : QWidget(parent)
    , m_sweep(new ClockedAnimation(this, [this] {
        // Each tick widens the chunk by 1 px per side, as paintEvent does, and repaints only the
        // union of the old and new areas, and only if the chunk moved.
        const QRect next = _chunk().toAlignedRect().adjusted(-1, 0, 1, 0);
        if (next != m_painted)
            update(m_painted.united(next));
    })) {
    setFixedHeight(8);
}

void ProvisionBar::setValue(qreal value) {
    value = qBound(0.0, value, 1.0);
    // Comparing value + 1 avoids qFuzzyCompare's failure when one operand is zero, so a change
    // from or to 0 is still detected.
    if (qFuzzyCompare(value + 1, m_value + 1))
        return;
    m_value = value;
    update();
}

void ProvisionBar::setIndeterminate(bool indeterminate) {
    if (indeterminate == m_indeterminate)
        return;
    m_indeterminate = indeterminate;
    // The animation is only asked for; isSweeping reports whether ClockedAnimation actually runs
    // it.
    m_sweep->setWanted(indeterminate);
    update();
}

bool ProvisionBar::isSweeping() const {
    return m_sweep->isRunning();
}

// Indeterminate: t is the position within the current 1400 ms pass, the chunk is 35% of the track,
// and it slides from fully before the track to fully past it. For a 200 px track, w = 70 and at t
// = 0.5, x = −70 + 270 × 0.5 = 65. Determinate: the chunk is width × value, anchored at the
// leading edge; right-to-left mirrors x in both cases.
QRectF ProvisionBar::_chunk() const {
    const QRectF track = rect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (m_indeterminate) {
        const qreal t = AnimationClock::shared().time() % sweepMs / qreal(sweepMs);
        const qreal w = track.width() * 0.35;
        const qreal x = -w + (track.width() + w) * t;
        return QRectF(rtl ? track.width() - x - w : x, 0, w, track.height());
    }
    const qreal w = track.width() * m_value;
    return QRectF(rtl ? track.width() - w : 0, 0, w, track.height());
}

void ProvisionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    QPainterPath clip;
    clip.addRoundedRect(track, 4, 4);
    // Clipping to the rounded track keeps the chunk's ends inside the corners, also while the
    // sweep is partly outside the track.
    painter.setClipPath(clip);
    painter.fillRect(track, AppColors::background());
    const QRectF chunk = _chunk();
    // Stored here for the next tick's partial update, matching the rectangle the tick callback
    // computes.
    m_painted = chunk.toAlignedRect().adjusted(-1, 0, 1, 0);
    painter.setBrush(AppColors::primary());
    painter.drawRoundedRect(chunk, 4, 4);
}

StepBars::StepBars(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(4);
}

void StepBars::setColors(QList<QColor> colors) {
    if (colors == m_colors)
        return;
    m_colors = std::move(colors);
    update();
}

void StepBars::paintEvent(QPaintEvent*) {
    if (m_colors.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Each colour gets an equal share, drawn 1 px narrower on each side to leave gaps. For 300 px
    // and three colours the share is 100, so the first bar spans x = 1 to 99. Right-to-left
    // reverses the slot order, putting the first step on the right.
    const qreal share = qreal(width()) / m_colors.size();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_colors.size(); ++i) {
        const int slot = rtl ? int(m_colors.size()) - 1 - i : i;
        painter.setBrush(m_colors.at(i));
        painter.drawRoundedRect(QRectF(slot * share + 1, 0, share - 2, height()), 2, 2);
    }
}

SpecsRow::SpecsRow(QWidget* parent)
    : QWidget(parent) {
    // This font serves both the painting and fontMetrics().
    setFont(ClawCardParts::font(13, QFont::Normal));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SpecsRow::setItems(QList<Item> items) {
    if (items == m_items)
        return;
    m_items = std::move(items);
    QStringList texts;
    for (const Item& item : std::as_const(m_items))
        texts.append(item.text);
    // The items are painted rather than child widgets, so their texts, joined with ", ", become
    // the accessible name.
    setAccessibleName(texts.join(QStringLiteral(", ")));
    update();
}

QStringList SpecsRow::texts() const {
    QStringList texts;
    for (const Item& item : m_items)
        texts.append(item.text);
    return texts;
}

QSize SpecsRow::sizeHint() const {
    // Preferred width 240, height one line plus 20 px of padding.
    return QSize(240, fontMetrics().height() + 20);
}

void SpecsRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, AppColors::background());
    // The panel background is drawn even when there are no items.
    if (m_items.isEmpty())
        return;
    constexpr int iconSize = 14;
    constexpr int gap = 6;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal share = qreal(width()) / m_items.size();
    painter.setFont(font());
    painter.setPen(AppColors::textTertiary());
    for (int i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items.at(i);
        const int slot = rtl ? int(m_items.size()) - 1 - i : i;
        const int textWidth = fontMetrics().horizontalAdvance(item.text);
        // Icon, 6 px gap and text are centred together in each share: with share 100 and a 40 px
        // text, the group starts (100 − 14 − 6 − 40) / 2 = 20 px into its slot. On right-to-left
        // the icon goes after the text.
        const qreal x = slot * share + (share - iconSize - gap - textWidth) / 2.0;
        const QPixmap icon =
            Icons::pixmap(item.icon, IconStyle::regular, AppColors::textSecondary(), iconSize, devicePixelRatioF());
        const qreal iconX = rtl ? x + textWidth + gap : x;
        const qreal textX = rtl ? x : x + iconSize + gap;
        painter.drawPixmap(QPointF(iconX, (height() - iconSize) / 2.0), icon);
        // A figure and its unit read in the text's own direction: "2 vCPUs", not "vCPUs 2", on a
        // right-to-left page.
        const int direction = item.text.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
        painter.drawText(QRectF(textX, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | direction,
                         item.text);
    }
}
