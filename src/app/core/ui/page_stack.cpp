/*
 * Keeps pages in a QStackedWidget with the root at index 0 and the newest page on top. push adds a
 * page and shows it; pop removes the top page, shows the one beneath and schedules the removed
 * page for deletion.
 */
#include "core/ui/page_stack.h"

PageStack::PageStack(QWidget* root, QWidget* parent)
    : QStackedWidget(parent) {
    setObjectName(QStringLiteral("pageStack"));
    addWidget(root);
}

void PageStack::push(QWidget* page) {
    addWidget(page);
    setCurrentWidget(page);
}

void PageStack::pop() {
    // With only the root left, pop does nothing and pagePopped is not emitted.
    if (count() <= 1)
        return;
    QWidget* page = widget(count() - 1);
    removeWidget(page);
    setCurrentIndex(count() - 1);
    // Deleted later rather than at once, since pop may be running from a handler inside the page
    // being removed.
    page->deleteLater();
    Q_EMIT pagePopped();
}

PageStack* PageStack::of(QWidget* widget) {
    // The walk starts at the widget itself, so a PageStack passed in returns itself.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* stack = qobject_cast<PageStack*>(w))
            return stack;
    }
    return nullptr;
}
