#include "support/resting_pointer.h"

#include <algorithm>

#include <QCoreApplication>
#include <QCursor>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

bool anyUnderPointer(const QWidget* window) {
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    return window->underMouse() ||
           std::any_of(widgets.cbegin(), widgets.cend(), [](const QWidget* w) { return w->underMouse(); });
}

} // namespace

// A widget shown under a resting pointer takes the hover without the pointer ever moving, and a leave
// clears only what lies under the last place the pointer moved to: move it where it is, then away,
// then leave.
bool RestingPointer::moveAway(QWidget* window) {
    if (!anyUnderPointer(window))
        return true;
    QWindow* handle = window->windowHandle();
    if (!handle)
        return false;
    const QPoint at = QCursor::pos();
    if (handle->geometry().contains(at))
        QTest::mouseMove(handle, handle->mapFromGlobal(at));
    // Away, so that widgets shown later do not take the hover again.
    QCursor::setPos(handle->geometry().bottomRight() + QPoint(100, 100));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(handle, &leave);
    return QTest::qWaitFor([window] { return !anyUnderPointer(window); });
}
