/*
 * Gives widgets an assistive role of their own through a factory installed on first use of
 * setAccessibleRole(). The role and the chosen flag are kept as dynamic properties; the factory
 * makes a RoleAccessible for any widget carrying the role property, which then reads the name,
 * checked state and press action from the widget on each query.
 */
#include "core/ui/accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace Kit {
namespace {

// Dynamic property names; the role is stored as an int and the chosen flag as a bool.
constexpr const char* roleProperty = "kitAccessibleRole";
constexpr const char* chosenProperty = "kitChosen";

class RoleAccessible final : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    // The accessible name wins; a button without one is named by its text.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            if (const QAbstractButton* b = button())
                return b->text();
        }
        return QAccessibleWidget::text(t);
    }
    // A chosen flag, once set, decides the checked state even on a checkable button.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (const QVariant chosen = widget()->property(chosenProperty); chosen.isValid()) {
            s.checkable = true;
            s.checked = chosen.toBool();
        } else if (const QAbstractButton* b = button(); b && b->isCheckable()) {
            s.checkable = true;
            s.checked = b->isChecked();
        }
        return s;
    }
    // The press action is offered first, and only for enabled buttons not shown as a picture or
    // static text.
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (button() && widget()->isEnabled() && isPressable())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && isPressable()) {
            if (QAbstractButton* b = button())
                b->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return qobject_cast<QAbstractButton*>(widget()); }
    // A button shown as a picture is only that.
    bool isPressable() const { return role() != QAccessible::Graphic && role() != QAccessible::StaticText; }
};

// Returning null for other objects lets Qt make its usual interface for them.
QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new RoleAccessible(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    // The static initializer runs once, so the factory is installed a single time however many
    // widgets are given roles.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, int(role));
    // An interface made before (a widget's own setters announce changes while it is built) has the
    // old role: drop it, so the next query makes one with this role.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget); existing && existing->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

// The chosen flag starts false, so the widget reports checkable and unchecked from the start
// instead of its button state.
void setChoiceRole(QWidget* widget) {
    setAccessibleRole(widget, QAccessible::RadioButton);
    widget->setProperty(chosenProperty, false);
}

void setChosen(QWidget* widget, bool chosen) {
    // No change means no event; a widget without the property reads as false, so setChosen(false)
    // on it does nothing.
    if (widget->property(chosenProperty).toBool() == chosen)
        return;
    widget->setProperty(chosenProperty, chosen);
    // Assistive tools are told only when accessibility is active; the state mask marks checked as
    // the changed part.
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace Kit
