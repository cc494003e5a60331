#include "core/ui/seen_gate.h"

#include <QEvent>
#include <QWidget>

SeenGate::SeenGate(QWidget* host, Run run)
    : QObject(host)
    , m_host(host)
    , m_run(std::move(run)) {
    host->installEventFilter(this);
}

bool SeenGate::isSeen(const QWidget* widget) {
    return widget->isVisible() && !widget->window()->isMinimized() && !widget->visibleRegion().isEmpty();
}

void SeenGate::setWanted(bool wanted) {
    m_wanted = wanted;
    _set(wanted && isSeen(m_host));
}

bool SeenGate::frame() {
    if (m_running && !isSeen(m_host))
        _set(false);
    return m_running;
}

bool SeenGate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host) {
        // A minimised window sends its widgets a hide event but leaves them visible.
        if (event->type() == QEvent::Hide)
            _set(false);
        // Shown again (a window restored, a page brought back): seen if it is in view.
        else if (event->type() == QEvent::Show && m_wanted && !m_running)
            _set(isSeen(m_host));
        else if (event->type() == QEvent::Paint && m_wanted && !m_running)
            _set(true);
    }
    return QObject::eventFilter(watched, event);
}

void SeenGate::_set(bool run) {
    if (run == m_running)
        return;
    m_running = run;
    m_run(run);
}
