/*
 * Draws a checkable button as a rounded tile in one of three layouts: an icon stacked above
 * centred text, a chip with an optional small icon beside the text, or a tinted icon box beside
 * the text. Each setter returns early when nothing changes, then repaints and, where the content's
 * size may change, calls updateGeometry. The checked state changes only through setSelected,
 * because nextCheckState does nothing. While busy, presses and activation keys are swallowed and
 * the icon is replaced by a turning glyph that m_turn repaints on each tick.
 */
#include "core/ui/selectable_tile.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/accessibility.h"
#include "core/ui/animation_clock.h"
#include "core/ui/busy_glyph.h"
#include "core/ui/icons.h"
#include "core/ui/provider_logo.h"

namespace {
// Metrics in pixels: pad is the horizontal inset, and also the vertical one in the stacked and
// boxed layouts; chipPadV is the chip's vertical padding; boxSize is the boxed layout's icon box;
// radius is the corner radius except on the chip, which uses 10.
constexpr int pad = 12;
constexpr int chipPadV = 8;
constexpr int lineGap = 2;
constexpr int dotSize = 6;
constexpr int checkSize = 16;
constexpr int boxSize = 40;
constexpr int radius = 12;
} // namespace

SelectableTile::SelectableTile(Layout layout, QWidget* parent)
    : QAbstractButton(parent)
    , m_layout(layout)
    , m_accent(AppColors::primary()) {
    setObjectName(QStringLiteral("selectableTile"));
    setCheckable(true);
    // One tile of several to pick from: a radio button to assistive tools, checked while selected.
    Kit::setAccessibleRole(this, QAccessible::RadioButton);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // The chip keeps its measured width; the other layouts stretch across their row. All keep a
    // fixed height.
    setSizePolicy(layout == Layout::twoLines ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_turn = new ClockedAnimation(this, [this] { update(); });
}

void SelectableTile::setIconSource(IconKind kind, const QString& source) {
    if (kind == m_iconKind && source == m_iconSource)
        return;
    // An empty source clears the icon whatever kind was asked for, so iconExtent reports 0 and no
    // room is kept for it.
    m_iconKind = source.isEmpty() ? IconKind::none : kind;
    m_iconSource = source;
    updateGeometry();
    update();
}

void SelectableTile::setIcon(const QString& glyph) {
    setIconSource(IconKind::glyph, glyph);
}

void SelectableTile::setLogo(const QString& providerId) {
    setIconSource(IconKind::logo, providerId);
}

void SelectableTile::setEmoji(const QString& emoji) {
    setIconSource(IconKind::emoji, emoji);
}

void SelectableTile::setTitle(const QString& title) {
    if (title == m_title)
        return;
    m_title = title;
    refreshAccessibleText();
    updateGeometry();
    update();
}

void SelectableTile::setSubtitle(const QString& subtitle) {
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    refreshAccessibleText();
    updateGeometry();
    update();
}

void SelectableTile::refreshAccessibleText() {
    // The button's own text is what assistive tools read; the tile paints it itself.
    const QString text = m_subtitle.isEmpty() ? m_title : m_title + QStringLiteral(", ") + m_subtitle;
    if (QAbstractButton::text() != text)
        QAbstractButton::setText(text);
}

void SelectableTile::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    setChecked(selected);
    update();
}

void SelectableTile::setAccent(const QColor& accent) {
    if (accent == m_accent)
        return;
    m_accent = accent;
    update();
}

void SelectableTile::setIconColor(const QColor& color) {
    if (color == m_iconColor)
        return;
    m_iconColor = color;
    update();
}

void SelectableTile::setShowCheck(bool show) {
    if (show == m_showCheck)
        return;
    m_showCheck = show;
    updateGeometry();
    update();
}

void SelectableTile::setSelectedBorderWidth(qreal width) {
    if (qFuzzyCompare(width, m_selectedBorderWidth))
        return;
    m_selectedBorderWidth = width;
    update();
}

void SelectableTile::setBadgeDot(bool shown, const QColor& color) {
    // An invalid colour means the palette's success colour. The stacked layout's size hint grows
    // by the dot and its gap while it is shown.
    const QColor dotColor = color.isValid() ? color : AppColors::success();
    if (shown == m_dot && dotColor == m_dotColor)
        return;
    m_dot = shown;
    m_dotColor = dotColor;
    updateGeometry();
    update();
}

void SelectableTile::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_turn->setWanted(busy);
    update();
}

// The empty override stops QAbstractButton from toggling a checkable button on click.
void SelectableTile::nextCheckState() {
    // The owner's state decides the selection (setSelected); a click only reports itself.
}

void SelectableTile::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

void SelectableTile::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

void SelectableTile::mousePressEvent(QMouseEvent* event) {
    // The press is accepted and dropped, so the button never goes down and the release below
    // cannot produce clicked().
    if (m_busy) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void SelectableTile::mouseReleaseEvent(QMouseEvent* event) {
    if (m_busy) {
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void SelectableTile::keyPressEvent(QKeyEvent* event) {
    if (m_busy && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    // Return and Enter click at once on press; every other key, Space included, is left to
    // QAbstractButton.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QFont SelectableTile::titleFont() const {
    QFont font = AppTheme::textFont(TextStyle::bodyMedium);
    // The chip uses a fixed 13-pixel title and a 10-pixel subtitle; the other layouts keep the
    // theme's sizes.
    if (m_layout == Layout::twoLines)
        font.setPixelSize(13);
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    return font;
}

QFont SelectableTile::subtitleFont() const {
    QFont font = AppTheme::textFont(TextStyle::bodySmall);
    if (m_layout == Layout::twoLines)
        font.setPixelSize(10);
    return font;
}

int SelectableTile::iconExtent() const {
    // Room is kept for the busy glyph even without an icon: the 40-pixel box in the boxed layout,
    // 16 in the chip and 24 when stacked.
    if (m_iconKind == IconKind::none && !m_busy)
        return 0;
    return m_layout == Layout::iconAndTwoLines ? boxSize : (m_layout == Layout::twoLines ? 16 : 24);
}

QSize SelectableTile::sizeHint() const {
    // Measured with the semi-bold face so selecting a chip does not change its size.
    QFont title = AppTheme::textFont(TextStyle::bodyMedium);
    if (m_layout == Layout::twoLines)
        title.setPixelSize(13);
    title.setWeight(QFont::DemiBold);
    const QFontMetrics tm(title);
    const QFontMetrics sm(subtitleFont());
    // Rounded up from the exact advance: a text a fraction wider than its room is elided.
    const int titleW = qCeil(QFontMetricsF(title).horizontalAdvance(m_title));
    const int subW = m_subtitle.isEmpty() ? 0 : qCeil(QFontMetricsF(subtitleFont()).horizontalAdvance(m_subtitle));
    const int textH = tm.height() + (m_subtitle.isEmpty() ? 0 : lineGap + sm.height());
    // The check mark takes 16 pixels plus an 8-pixel gap in the two side-by-side layouts.
    const int check = m_showCheck ? checkSize + 8 : 0;
    switch (m_layout) {
    case Layout::iconOverLabel: {
        const int icon = iconExtent();
        // Stacked height is padding, icon with a 6-pixel gap, text, dot with its gap, padding: a
        // 24-pixel icon, text 17 high and no dot give 12 + 30 + 17 + 12 = 71. The width is at
        // least 64.
        const int h = pad + (icon ? icon + 6 : 0) + textH + (m_dot ? dotSize + 6 : 0) + pad;
        return QSize(qMax(64, qMax(titleW, subW) + 2 * pad), h);
    }
    case Layout::twoLines: {
        const int icon = iconExtent();
        const int w = (icon ? icon + 8 : 0) + qMax(titleW, subW) + check + 2 * pad;
        // A 16-pixel icon, a 40-pixel title, no subtitle and no check give a width of 24 + 40 + 24
        // = 88; the height is the text plus 8 above and below.
        return QSize(w, textH + 2 * chipPadV);
    }
    case Layout::iconAndTwoLines: {
        const int w = pad + boxSize + pad + qMax(titleW, subW) + check + pad;
        return QSize(w, qMax(boxSize, textH) + 2 * pad);
    }
    }
    return QSize(64, 48);
}

QSize SelectableTile::minimumSizeHint() const {
    const QSize hint = sizeHint();
    // Except for the chip, a tile may shrink to 64 pixels wide (or its hint if narrower), with its
    // text elided when painted.
    return m_layout == Layout::twoLines ? hint : QSize(qMin(hint.width(), 64), hint.height());
}

void SelectableTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setLayoutDirection(layoutDirection());
    // A busy tile stays fully opaque even while disabled.
    if (!isEnabled() && !m_busy)
        painter.setOpacity(0.4);

    const qreal borderWidth = m_selected ? m_selectedBorderWidth : 1.0;
    // The stroke is centred on the path, so the frame is inset by half the pen width to keep it
    // inside the widget: a 1.5 border on a 100-wide tile spans 0.75 to 99.25.
    const QRectF frame = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QColor fill = m_selected ? AppColors::tint(m_accent, 0.15) : AppColors::panel();
    // Only an unselected, enabled tile shows hover or pressed fills, and pressed wins over hover.
    if (!m_selected && isEnabled() && (isDown() || underMouse()))
        fill = isDown() ? AppColors::pressed() : AppColors::hover();
    painter.setPen(
        QPen(m_selected ? m_accent : (hasFocus() ? AppColors::textSecondary() : AppColors::border()), borderWidth));
    painter.setBrush(fill);
    const int r = m_layout == Layout::twoLines ? 10 : radius;
    painter.drawRoundedRect(frame, r, r);

    const QColor textColor = m_selected ? m_accent : AppColors::textPrimary();
    const QColor greyColor = m_selected ? m_accent : AppColors::textSecondary();
    const QColor subColor = m_selected ? AppColors::tint(m_accent, 0.7) : AppColors::textSecondary();
    const QColor iconColor = m_iconColor.isValid() ? m_iconColor : greyColor;
    const bool rtl = layoutDirection() == Qt::RightToLeft;

    auto drawIcon = [&](const QRectF& box, int size) {
        // target is a size-by-size square centred in box; emoji are drawn as text centred in the
        // whole box instead.
        const QRectF target(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size);
        if (m_busy) {
            BusyGlyph::paint(painter, target, QStringLiteral("arrows-clockwise"), iconColor);
            return;
        }
        switch (m_iconKind) {
        case IconKind::glyph:
            // Glyphs switch to their filled style when selected, and are rendered at the device
            // pixel ratio.
            painter.drawPixmap(target.toRect(),
                               Icons::pixmap(m_iconSource, m_selected ? IconStyle::fill : IconStyle::regular, iconColor,
                                             size, devicePixelRatioF()));
            break;
        case IconKind::logo:
            painter.drawPixmap(target.toRect(), Icons::logo(m_iconSource, iconColor, size, devicePixelRatioF()));
            break;
        case IconKind::emoji: {
            QFont font = AppTheme::textFont(TextStyle::bodyLarge);
            font.setPixelSize(size);
            painter.setFont(font);
            painter.setPen(textColor);
            painter.drawText(box, Qt::AlignCenter, m_iconSource);
            break;
        }
        case IconKind::none:
            break;
        }
    };

    const QFont tf = titleFont();
    const QFont sf = subtitleFont();
    const QFontMetrics tm(tf);
    const QFontMetrics sm(sf);
    const int textH = tm.height() + (m_subtitle.isEmpty() ? 0 : lineGap + sm.height());
    // AlignAbsolute makes left and right literal, so the start side is picked here from the layout
    // direction.
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);

    auto drawLines = [&](const QRect& area, Qt::Alignment align) {
        // The text block is centred vertically in area, and each line is elided to area's width.
        int y = area.top() + (area.height() - textH) / 2;
        painter.setFont(tf);
        painter.setPen(textColor);
        painter.drawText(QRect(area.left(), y, area.width(), tm.height()), align | Qt::AlignVCenter,
                         tm.elidedText(m_title, Qt::ElideRight, area.width()));
        y += tm.height() + lineGap;
        if (!m_subtitle.isEmpty()) {
            painter.setFont(sf);
            painter.setPen(subColor);
            painter.drawText(QRect(area.left(), y, area.width(), sm.height()), align | Qt::AlignVCenter,
                             sm.elidedText(m_subtitle, Qt::ElideRight, area.width()));
        }
    };

    // content is the row inside the horizontal padding; the check mark and then the icon or box
    // are cut off its start or end, mirrored for right-to-left.
    QRect content = rect().adjusted(pad, 0, -pad, 0);
    if (m_showCheck) {
        const QRect check(rtl ? content.left() : content.right() - checkSize + 1, (height() - checkSize) / 2, checkSize,
                          checkSize);
        // Room for the check is kept whenever it is enabled but the mark shows only while
        // selected, so selecting does not shift the text.
        if (m_selected)
            painter.drawPixmap(check, Icons::pixmap(QStringLiteral("check-circle"), IconStyle::fill, m_accent,
                                                    checkSize, devicePixelRatioF()));
        content = rtl ? content.adjusted(checkSize + 8, 0, 0, 0) : content.adjusted(0, 0, -(checkSize + 8), 0);
    }

    switch (m_layout) {
    case Layout::iconOverLabel: {
        const int icon = iconExtent();
        const int total = (icon ? icon + 6 : 0) + textH + (m_dot ? dotSize + 6 : 0);
        int y = (height() - total) / 2;
        if (icon) {
            // The stacked icon is centred across the whole width rather than content; the dot is
            // centred the same way below the text.
            drawIcon(QRectF(0, y, width(), icon), icon);
            y += icon + 6;
        }
        drawLines(QRect(content.left(), y, content.width(), textH), Qt::AlignHCenter);
        y += textH + 6;
        if (m_dot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_dotColor);
            painter.drawEllipse(QRectF((width() - dotSize) / 2.0, y, dotSize, dotSize));
        }
        break;
    }
    case Layout::twoLines: {
        const int icon = iconExtent();
        if (icon) {
            // In right-to-left the chip's icon sits at the end of content, and the text takes the
            // space left beside it.
            const QRectF box(rtl ? content.right() - icon + 1 : content.left(), (height() - icon) / 2.0, icon, icon);
            drawIcon(box, icon);
            content = rtl ? content.adjusted(0, 0, -(icon + 8), 0) : content.adjusted(icon + 8, 0, 0, 0);
        }
        drawLines(content, start);
        break;
    }
    case Layout::iconAndTwoLines: {
        const QRectF box(rtl ? content.right() - boxSize + 1 : content.left(), (height() - boxSize) / 2.0, boxSize,
                         boxSize);
        // The box is the icon colour, or the state colour when none is set, tinted at 0.15.
        const QColor boxColor = m_iconColor.isValid() ? m_iconColor : greyColor;
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::tint(boxColor, 0.15));
        painter.drawRoundedRect(box, 10, 10);
        if (m_iconKind != IconKind::none || m_busy)
            drawIcon(box, m_iconKind == IconKind::emoji ? 20 : 22);
        content = rtl ? content.adjusted(0, 0, -(boxSize + pad), 0) : content.adjusted(boxSize + pad, 0, 0, 0);
        drawLines(content, start);
        break;
    }
    }
}
