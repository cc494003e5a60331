/*
 * Turns overscroll at the top of a scroll area into a refresh request. Wheel events and
 * left-button drags on the viewport feed pull(), which adds up m_pulled until it reaches
 * threshold; then setRefreshing(true) shows the spinner and refreshRequested() is emitted. The
 * owner ends it with setRefreshing(false). Resizes of the area re-centre the spinner, and the
 * filter never consumes an event, so ordinary scrolling still happens.
 */
#include "core/ui/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "core/ui/spinner.h"

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, const QColor& color)
    : QObject(area)
    , m_area(area)
    , m_spinner(new Spinner(color, 28, area)) {
    m_spinner->setObjectName(QStringLiteral("refreshIndicator"));
    m_spinner->hide();
    // Wheel and mouse events arrive on the viewport but resizes arrive on the area itself, so both
    // are filtered.
    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
}

void PullToRefresh::setEnabled(bool enabled) {
    m_enabled = enabled;
    m_pulled = 0;
    m_dragging = false;
}

void PullToRefresh::setRefreshing(bool refreshing) {
    m_refreshing = refreshing;
    m_pulled = 0;
    if (refreshing) {
        place();
        m_spinner->show();
        m_spinner->raise();
    } else {
        m_spinner->hide();
    }
}

bool PullToRefresh::atTop() const {
    return m_area && m_area->verticalScrollBar()->value() == m_area->verticalScrollBar()->minimum();
}

void PullToRefresh::pull(int distance) {
    if (!m_enabled || m_refreshing)
        return;
    m_pulled += distance;
    // With threshold 120, two wheel notches give 60 + 60 = 120 and trigger; setRefreshing resets
    // m_pulled, and further pulls return early until the refresh ends.
    if (m_pulled >= threshold) {
        setRefreshing(true);
        Q_EMIT refreshRequested();
    }
}

void PullToRefresh::place() {
    if (!m_area)
        return;
    m_spinner->move((m_area->width() - m_spinner->width()) / 2, 12);
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    if (!m_area)
        return false;
    if (watched == m_area && event->type() == QEvent::Resize) {
        place();
        return false;
    }
    if (watched != m_area->viewport())
        return false;
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Pixel deltas are preferred; otherwise a standard notch's angle delta of 120 counts as
        // 60. Scrolling down, or scrolling anywhere but the top, drops the pull gathered so far.
        const int dy = wheel->pixelDelta().y() != 0 ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 2;
        if (dy > 0 && atTop())
            pull(dy);
        else
            m_pulled = 0;
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_dragging = mouse->button() == Qt::LeftButton && atTop();
        m_dragStartY = int(mouse->position().y());
        m_pulled = 0;
        break;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int distance = int(mouse->position().y()) - m_dragStartY;
        // distance runs from the press point, so only its growth past what was counted is added:
        // moving to 50 then 130 adds 50 then 80.
        if (distance > m_pulled)
            pull(distance - m_pulled);
        break;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        m_pulled = 0;
        break;
    default:
        break;
    }
    return false;
}
