#pragma once

#include <QAccessible>

class QWidget;

namespace Kit {

// Gives a widget a role of its own for assistive tools (a page tab, a radio-like tile). Call it
// in the constructor, before anything asks for the widget's accessible interface. The widget is
// named by its accessible name, else its button text; a button is checked while checked and
// pressed through the press action.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

} // namespace Kit
