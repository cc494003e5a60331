/*
 * Restyles Qt's Fusion style with the AppColors palette by wrapping it in a QProxyStyle and
 * handling only the elements the application draws itself; every other case falls through to
 * Fusion. polish() prepares widgets once: it sets fonts, fixed heights, hover tracking and styled
 * backgrounds, which the paint methods below depend on. The draw methods paint rounded fills and
 * borders for buttons, fields, combo boxes, framed panels, menus, tooltips, progress bars and
 * scroll bars. The geometry methods (subElementRect, subControlRect, sizeFromContents,
 * pixelMetric) give matching insets and sizes, so that layout and painting agree. Button and frame
 * appearance comes from the looks that buttonLook and frameLook return for each widget.
 */
#include "core/theme/app_style.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

#include "core/theme/app_colors.h"
#include "core/theme/button_looks.h"
#include "core/theme/frame_looks.h"
#include "core/theme/style_shapes.h"

namespace {

using namespace AppColors;
using namespace StyleLooks;

// Returned as PM_ScrollBarExtent, so every scroll bar is this many pixels thick, including the
// margin on both sides.
constexpr int scrollBarExtent = 10;
// Inset on each side between the bar's rect and its groove; with an extent of 10 this leaves a 6
// px wide handle.
constexpr int scrollBarMargin = 2;
// Returned as PM_ScrollBarSliderMin and also enforced by subControlRect, so a long document still
// gets a handle that can be grabbed.
constexpr int scrollHandleMin = 32;
// Fixed height polish() gives every progress bar; the groove and chunk fill the whole rect, so the
// bar is a thin strip.
constexpr int progressHeight = 3;

} // namespace

AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Runs unpolish and then polish through the widget's current style, so a widget whose look has
// changed gets new fonts, heights and attributes. updateGeometry is needed because those can
// change its size hint, and update repaints it.
void AppStyle::repolish(QWidget* widget) {
    QStyle* style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
    widget->updateGeometry();
    widget->update();
}

void AppStyle::polish(QWidget* widget) {
    // Fusion polishes first; the branches below only add to what it set and return early, so each
    // widget gets at most one of the first three treatments.
    QProxyStyle::polish(widget);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        const ButtonLook& look = buttonLook(button);
        // Hover tracking makes Qt repaint on enter and leave, so the bevel can show a hover state.
        button->setAttribute(Qt::WA_Hover);
        QFont font = button->font();
        font.setPixelSize(look.fontPx);
        font.setWeight(look.weight);
        button->setFont(font);
        // A look height of 0 keeps the natural height. Otherwise the fixed height is the look
        // height plus the border on top and bottom; for example, 40 with a 1 px border gives 42.
        if (look.height)
            button->setFixedHeight(look.height + 2 * borderWidth(look));
        return;
    }
    if (const FrameLook* look = frameLook(widget); look || takesWindowBackground(widget)) {
        // Styled background makes Qt ask the style for PE_Widget when painting the background, and
        // drawPrimitive paints the look or window background there.
        widget->setAttribute(Qt::WA_StyledBackground);
        // A divider is one pixel whatever its frame shape asks (a line frame's hint is three).
        if (look && isRole(*look, "divider"))
            widget->setFixedHeight(1);
        return;
    }
    if (auto* area = qobject_cast<QScrollArea*>(widget)) {
        // Turning off auto-fill on the viewport and on the page lets whatever is behind the area
        // show through.
        if (roleOf(area) == "transparent") {
            area->viewport()->setAutoFillBackground(false);
            if (area->widget())
                area->widget()->setAutoFillBackground(false);
        }
        return;
    }
    // Checks whether this widget is the page of a scroll area: its parent is the area's viewport
    // and it is the area's widget. This covers a page polished on its own, which the branch above
    // does not see when the area was polished before its page was set.
    if (const QWidget* viewport = widget->parentWidget()) {
        // The page of a see-through scroll area (the area fills its page by default).
        const auto* area = qobject_cast<const QScrollArea*>(viewport->parentWidget());
        if (area && area->viewport() == viewport && area->widget() == widget && roleOf(area) == "transparent")
            widget->setAutoFillBackground(false);
    }
    if (qobject_cast<QProgressBar*>(widget)) {
        widget->setFixedHeight(progressHeight);
        return;
    }
    // Needed so State_MouseOver reaches drawComplexControl, which picks the hover colour for the
    // handle.
    if (qobject_cast<QScrollBar*>(widget)) {
        widget->setAttribute(Qt::WA_Hover);
        return;
    }
    if (isField(widget)) {
        widget->setAttribute(Qt::WA_Hover);
        QFont font = widget->font();
        // The font is only set when its pixel size differs, so a field that is already 14 px keeps
        // its font as it is.
        if (font.pixelSize() != 14) {
            font.setPixelSize(14);
            widget->setFont(font);
        }
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            // The editor's page shows the field's fill; a bare editor shows what is behind it.
            QPalette palette = area->viewport()->palette();
            // Fills the text editor's viewport with the field colour, because CE_ShapedFrame
            // paints only a transparent rounded border around it.
            palette.setColor(QPalette::Base, isBare(widget) ? QColor(Qt::transparent) : surface());
            area->viewport()->setPalette(palette);
        }
    }
}

void AppStyle::unpolish(QWidget* widget) {
    // Clears the styled-background attribute for the same kinds of widget that polish handles,
    // before Fusion undoes its own changes.
    if (qobject_cast<QPushButton*>(widget) || frameLook(widget) || takesWindowBackground(widget))
        widget->setAttribute(Qt::WA_StyledBackground, false);
    QProxyStyle::unpolish(widget);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    switch (element) {
    case PE_Widget:
        if (const FrameLook* look = frameLook(widget)) {
            const QRectF rect = option->rect;
            // A tab bar gets a flat surface fill with a one-pixel border line along its top edge
            // instead of a rounded panel.
            if (isRole(*look, "tabBar")) {
                painter->fillRect(option->rect, surface());
                painter->fillRect(QRect(option->rect.left(), option->rect.top(), option->rect.width(), 1), border());
            } else {
                // Other frame looks are drawn as one rounded rect with the look's radius, fill and
                // border; CE_ShapedFrame then draws nothing on top of it.
                fillRounded(painter, rect, look->radius, rgba(look->fill), rgba(look->border));
            }
            return;
        }
        if (widget && takesWindowBackground(widget)) {
            painter->fillRect(option->rect, background());
            return;
        }
        break;
    case PE_PanelLineEdit:
        if (isBare(widget))
            return;
        // A spin box's inner line edit is skipped here, so no second field is drawn inside the
        // spin box.
        if (widget && qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()))
            return; // the spin box paints the field
        // Every standalone line edit is a rounded field with radius 12; its border turns the
        // accent colour while it has focus.
        fillRounded(painter, QRectF(option->rect), 12, surface(),
                    (option->state & State_HasFocus) ? primary() : border());
        return;
    // The field's border is already drawn by PE_PanelLineEdit above, so the separate frame is left
    // empty.
    case PE_FrameLineEdit:
        return;
    case PE_FrameFocusRect:
        // Push buttons never get a dotted focus rect; subElementRect gives their focus rect the
        // whole button.
        if (pushButton(widget))
            return;
        break;
    case PE_PanelTipLabel:
        fillRounded(painter, QRectF(option->rect), 6, surface(), border());
        return;
    case PE_PanelMenu:
        painter->fillRect(option->rect, surface());
        return;
    case PE_FrameMenu:
        painter->save();
        painter->setPen(border());
        painter->setBrush(Qt::NoBrush);
        // Drawn one pixel in from the right and bottom edges so the outline stays inside the rect;
        // this matches PM_MenuPanelWidth of 1.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    case PE_PanelItemViewItem:
        // Matches the rows of a combo box's popup list, where the widget's grandparent is the
        // combo box. Selected or hovered rows get the selection fill; other rows get no background
        // at all.
        if (widget && qobject_cast<const QComboBox*>(widget->parentWidget() ? widget->parentWidget()->parentWidget()
                                                                            : nullptr)) {
            if (option->state & (State_Selected | State_MouseOver))
                painter->fillRect(option->rect, selection());
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    switch (element) {
    case CE_PushButton:
    case CE_PushButtonBevel:
    case CE_PushButtonLabel:
        // The full CE_PushButton paints both the bevel and the label; Qt's separate bevel or label
        // requests paint only their own part.
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option); button && pushButton(widget)) {
            const ButtonLook& look = buttonLook(widget);
            if (element != CE_PushButtonLabel)
                drawButtonBevel(*button, look, painter);
            if (element != CE_PushButtonBevel)
                drawButtonLabel(*button, look, painter);
            return;
        }
        break;
    case CE_ShapedFrame:
        if (isBare(widget))
            return;
        if (widget && (qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget))) {
            // Text editors get only a rounded outline with a transparent fill, because their
            // viewport carries the fill (see polish).
            fillRounded(painter, QRectF(option->rect), 12, QColor(Qt::transparent),
                        widget->hasFocus() ? primary() : border());
            return;
        }
        // Framed widgets with a look are painted by PE_Widget, so their frame is left empty here.
        if (frameLook(widget))
            return;
        break;
    case CE_ComboBoxLabel:
        // Only a non-editable combo box draws its text here, clipped to the edit field; no icon is
        // drawn. An editable one falls through to Fusion.
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option); combo && !combo->editable) {
            // The text fills the edit field, aligned as the combo box asks.
            const QRect field = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
            painter->save();
            painter->setClipRect(field);
            drawItemText(painter, field, int(combo->textAlignment), combo->palette, combo->state & State_Enabled,
                         combo->currentText, QPalette::Text);
            painter->restore();
            return;
        }
        break;
    case CE_ProgressBarGroove:
        painter->fillRect(option->rect, border());
        return;
    case CE_ProgressBarContents:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option)) {
            // The span is computed in 64 bits, so a range like INT_MIN..INT_MAX does not overflow.
            // Progress is clamped into the span. For example, a range of 0..200 at 50 on a 300 px
            // bar gives a 75 px chunk. With a span of zero or less, the whole bar is filled.
            const qint64 range = qint64(bar->maximum) - bar->minimum;
            QRect chunk = bar->rect;
            if (range > 0) {
                const qint64 done = qint64(bar->progress) - bar->minimum;
                chunk.setWidth(int(chunk.width() * qBound<qint64>(0, done, range) / range));
            }
            // visualRect mirrors the chunk for right-to-left layouts, so it grows from the right.
            painter->fillRect(visualRect(bar->direction, bar->rect, chunk), primary());
            return;
        }
        break;
    case CE_ProgressBarLabel:
        // Progress bars never show text; SE_ProgressBarLabel is also empty.
        return;
    case CE_MenuItem:
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            // A selected item gets the selection fill first, and is then drawn by Fusion with the
            // selected flag cleared, so Fusion's own highlight does not cover it.
            if ((item->state & State_Selected) && item->menuItemType != QStyleOptionMenuItem::Separator) {
                painter->fillRect(item->rect, selection());
                QStyleOptionMenuItem plain(*item);
                plain.state &= ~State_Selected;
                QProxyStyle::drawControl(element, &plain, painter, widget);
                return;
            }
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
    switch (control) {
    case CC_ScrollBar:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            // A bar kept in its place with nothing to scroll shows nothing.
            if (bar->maximum == bar->minimum)
                return;
            const QRect handle = subControlRect(control, bar, SC_ScrollBarSlider, widget);
            // The hover colour is used only when the pointer is over the handle itself, and only
            // on vertical bars.
            const bool hovered = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_MouseOver);
            const bool vertical = bar->orientation == Qt::Vertical;
            fillRounded(painter, QRectF(handle), 3,
                        hovered && vertical ? scrollHandleHover() : scrollHandle(), QColor(Qt::transparent));
            return;
        }
        break;
    case CC_ComboBox:
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            // The whole combo box is one rounded field, the same as a line edit; the text comes
            // from CE_ComboBoxLabel and no arrow is drawn.
            fillRounded(painter, QRectF(combo->rect), 12, surface(),
                        (combo->state & State_HasFocus) ? primary() : border());
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect AppStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
    switch (element) {
    case SE_PushButtonContents:
        // The label area is the button minus its look's insets; sizeFromContents adds the same
        // insets, so content fits exactly.
        if (pushButton(widget))
            return option->rect.marginsRemoved(buttonInsets(buttonLook(widget)));
        break;
    case SE_PushButtonFocusRect:
        if (pushButton(widget))
            return option->rect;
        break;
    case SE_LineEditContents:
        // Fields inset their text by fieldInsets, matching the growth applied to CT_LineEdit.
        return option->rect.marginsRemoved(fieldInsets(widget));
    case SE_FrameContents:
    case SE_ShapedFrameContents:
        if (frameLook(widget))
            return option->rect.marginsRemoved(frameInsets(widget));
        if (widget && (qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)))
            return option->rect.marginsRemoved(fieldInsets(widget));
        break;
    case SE_ProgressBarGroove:
    case SE_ProgressBarContents:
        // Groove and chunk both use the whole bar, whose height polish fixes at 3 px.
        return option->rect;
    case SE_ProgressBarLabel:
        return {};
    default:
        break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                               const QWidget* widget) const {
    if (control == CC_ScrollBar) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            const QRect groove = bar->rect.adjusted(scrollBarMargin, scrollBarMargin, -scrollBarMargin,
                                                    -scrollBarMargin);
            const bool horizontal = bar->orientation == Qt::Horizontal;
            const int length = horizontal ? groove.width() : groove.height();
            // With an empty range, the handle fills the whole groove.
            int handle = length;
            if (bar->maximum != bar->minimum) {
                const qint64 range = qint64(bar->maximum) - bar->minimum;
                // The handle is sized so that its share of the groove equals the page's share of
                // the content. For example, a 100 px groove, range 0..300 and page step 100 give
                // 100*100/400 = 25, which is raised to 32. Very large ranges also take the
                // minimum, and the handle is never longer than the groove.
                handle = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
                if (handle < scrollHandleMin || range > INT_MAX / 2)
                    handle = scrollHandleMin;
                handle = qMin(handle, length);
            }
            // The handle's offset is the slider position scaled into the space the handle can
            // travel, length minus handle.
            const int start = (horizontal ? groove.left() : groove.top()) +
                              sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                      length - handle, bar->upsideDown);
            const QRect slider = horizontal ? QRect(start, groove.top(), handle, groove.height())
                                            : QRect(groove.left(), start, groove.width(), handle);
            switch (sub) {
            case SC_ScrollBarGroove:
                return visualRect(bar->direction, bar->rect, groove);
            case SC_ScrollBarSlider:
                return visualRect(bar->direction, bar->rect, slider);
            case SC_ScrollBarAddPage: {
                // The add page runs from just past the handle to the groove's end; QRect's right()
                // is left+width-1, hence the +1.
                const QRect page = horizontal ? QRect(slider.right() + 1, groove.top(), groove.right() - slider.right(),
                                                      groove.height())
                                              : QRect(groove.left(), slider.bottom() + 1, groove.width(),
                                                      groove.bottom() - slider.bottom());
                return visualRect(bar->direction, bar->rect, page);
            }
            case SC_ScrollBarSubPage: {
                const QRect page = horizontal
                                       ? QRect(groove.left(), groove.top(), slider.left() - groove.left(), groove.height())
                                       : QRect(groove.left(), groove.top(), groove.width(), slider.top() - groove.top());
                return visualRect(bar->direction, bar->rect, page);
            }
            case SC_ScrollBarAddLine:
            case SC_ScrollBarSubLine:
            case SC_ScrollBarFirst:
            case SC_ScrollBarLast:
                // Arrow buttons and first/last controls get empty rects, so scroll bars have no
                // step buttons.
                return {};
            default:
                break;
            }
        }
    }
    if (control == CC_ComboBox) {
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            constexpr int dropDown = 28;
            // Inner is one pixel in from the border. For a 200x44 combo box, the arrow zone is the
            // rightmost 28 px, and the edit field is at (13,11), 146x22 in size: 12 px of padding
            // beside it, 10 above and below, plus the arrow zone.
            const QRect inner = combo->rect.adjusted(1, 1, -1, -1);
            switch (sub) {
            case SC_ComboBoxArrow:
                return visualRect(combo->direction, combo->rect,
                                  QRect(inner.right() - dropDown + 1, inner.top(), dropDown, inner.height()));
            case SC_ComboBoxEditField:
                return visualRect(combo->direction, combo->rect,
                                  QRect(inner.left() + 12, inner.top() + 10, inner.width() - 24 - dropDown,
                                        inner.height() - 20));
            case SC_ComboBoxFrame:
                return combo->rect;
            // The popup is given the combo box's own rect to place itself against.
            case SC_ComboBoxListBoxPopup:
                return combo->rect;
            default:
                break;
            }
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
    switch (type) {
    case CT_PushButton:
        if (pushButton(widget)) {
            const ButtonLook& look = buttonLook(widget);
            QSize contents = size;
            if (look.height)
                contents.setHeight(look.height);
            // The content height becomes the look's height when one is set, and the button grows
            // by its insets. This matches SE_PushButtonContents.
            return contents.grownBy(buttonInsets(look));
        }
        break;
    case CT_LineEdit:
        // A spin box's inner line edit keeps Fusion's size, since the spin box sizes the field
        // itself.
        if (widget && !qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()))
            return size.grownBy(fieldInsets(widget));
        break;
    case CT_ComboBox:
        // Adds 54 px of width and 22 px of height, the same amounts SC_ComboBoxEditField takes out
        // (2 border + 24 padding + 28 arrow zone, and 2 + 20), so the text gets the size it asked
        // for.
        return size.grownBy(QMargins(13 + 28, 11, 13, 11));
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_ScrollBarExtent:
        return scrollBarExtent;
    case PM_ScrollBarSliderMin:
        return scrollHandleMin;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        // Pressed buttons do not shift their label.
        if (pushButton(widget))
            return 0;
        break;
    case PM_DefaultFrameWidth:
        if (isBare(widget))
            return 0;
        // A framed widget reports its top frame inset as its frame width.
        if (frameLook(widget))
            return frameInsets(widget).top();
        break;
    case PM_MenuPanelWidth:
        return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return 4;
    case PM_ToolTipLabelFrameWidth:
        return 1;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
    switch (hint) {
    case SH_ScrollBar_Transient:
        // Scroll bars stay laid out and visible instead of appearing only while scrolling; an
        // empty one still takes its space but paints nothing.
        return 0;
    case SH_ComboBox_Popup:
        // Zero asks for a list-style popup rather than a menu placed over the current item.
        return 0;
    default:
        break;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
