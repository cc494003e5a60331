#pragma once

#include <QAccessible>

class QWidget;

namespace Kit {

// Gives a widget a role of its own for assistive tools (a page tab, a radio-like tile); an
// interface made for the widget before is replaced. The widget is named by its accessible name,
// else its button text; a button is checked while checked and pressed through the press action.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// One of several tiles or rows to pick from, whose owner keeps the choice: a radio button to
// assistive tools, checked while setChosen(true). A click does not change it; only setChosen does.
void setChoiceRole(QWidget* widget);
void setChosen(QWidget* widget, bool chosen);

} // namespace Kit
