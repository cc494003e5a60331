/*
 * Maps the "role" property of frames to the panels the style paints, gives their border insets,
 * and tells fields, frameless "bare" editors and the pages that take the window's background
 * apart. Each test works from the widget's class and its role, not from state of its own.
 */
#include "core/theme/frame_looks.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>

#include "core/theme/app_colors.h"
#include "core/theme/style_shapes.h"

namespace StyleLooks {

namespace {

using namespace AppColors;

// Roles with a border get one-pixel insets in frameInsets(); divider, appBar, tabBar and
// dragHandle have none.
constexpr FrameLook frameLooks[] = {
    {"card", surfaceRgb, borderRgb, 16}, {"divider", dividerRgb, none, 0},      {"appBar", backgroundRgb, none, 0},
    {"tabBar", surfaceRgb, none, 0},     {"dialog", surfaceRgb, borderRgb, 20}, {"dragHandle", handleRgb, none, 2},
};

} // namespace

QByteArray roleOf(const QWidget* widget) {
    return widget ? widget->property("role").toByteArray() : QByteArray();
}

// Only QFrame subclasses qualify; a role not in the table, such as "transparent", yields null too.
const FrameLook* frameLook(const QWidget* widget) {
    if (!qobject_cast<const QFrame*>(widget))
        return nullptr;
    const QByteArray role = roleOf(widget);
    if (role.isEmpty())
        return nullptr;
    for (const FrameLook& look : frameLooks) {
        if (role == look.role)
            return &look;
    }
    return nullptr;
}

bool isRole(const FrameLook& look, const char* role) {
    return qstrcmp(look.role, role) == 0;
}

// A tab bar keeps one pixel clear at the top only; other looks keep one pixel on each side when
// bordered, so "card" gives 1,1,1,1 and "divider" nothing.
QMargins frameInsets(const QWidget* widget) {
    const FrameLook* look = frameLook(widget);
    if (!look)
        return {};
    if (isRole(*look, "tabBar"))
        return {0, 1, 0, 0};
    return qAlpha(look->border) ? QMargins(1, 1, 1, 1) : QMargins();
}

bool isField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget);
}

// Only line and plain text edits can be bare; a QTextEdit with role "bare" is not.
bool isBare(const QWidget* widget) {
    return roleOf(widget) == "bare" &&
           (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget));
}

// The framed insets are one pixel larger on each side than the bare ones.
QMargins fieldInsets(const QWidget* widget) {
    return isBare(widget) ? QMargins(12, 10, 12, 10) : QMargins(13, 11, 13, 11);
}

// A stacked widget always qualifies; a scroll area's page only when its area is not marked
// "transparent".
bool takesWindowBackground(const QWidget* widget) {
    if (qobject_cast<const QStackedWidget*>(widget))
        return true;
    // A scroll area's page: the child of its viewport.
    const QWidget* viewport = widget->parentWidget();
    const auto* area = viewport ? qobject_cast<const QScrollArea*>(viewport->parentWidget()) : nullptr;
    // Checks that the parent really is the area's viewport and the widget the area's page, not
    // some other child of it.
    return area && area->viewport() == viewport && area->widget() == widget && roleOf(area) != "transparent";
}

} // namespace StyleLooks
