/*
 * Shows a column of keyed rows, building widgets only for rows near the view of the closest
 * enclosing QAbstractScrollArea, found again on each parent change. relayout walks every key in
 * order and adds up heights. It builds rows that overlap the reach span, drops far ones unless
 * they hold the focus, and keeps each built row's last height for later estimates. The sum becomes
 * m_total, which the size hints report. Scroll bar changes, viewport resizes, layout requests,
 * showing and resizing all run relayout, and after any row is made the Tab chain is put back in
 * list order.
 */
#include "core/ui/windowed_column.h"

#include <limits>
#include <utility>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLayoutItem>
#include <QScreen>
#include <QScrollBar>
#include <QSet>

namespace {

// A row's height before it was ever measured, when no other row was either.
constexpr int firstGuess = 120;

} // namespace

WindowedColumn::WindowedColumn(Make make, Update update, QWidget* parent)
    : QWidget(parent)
    , m_make(std::move(make))
    , m_update(std::move(update)) {
    // A fixed vertical policy makes the layout give the column its m_total height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

WindowedColumn::~WindowedColumn() = default;

void WindowedColumn::setSpacing(int spacing) {
    m_spacing = spacing;
    relayout();
}

QWidget* WindowedColumn::row(const QString& key) const {
    return m_rows.value(key);
}

// Rows and heights are discarded only for keys that left the list; an identical list skips this.
void WindowedColumn::setItems(const QStringList& keys) {
    if (keys != m_keys) {
        const QSet<QString> wanted(keys.begin(), keys.end());
        for (const QString& key : std::as_const(m_keys)) {
            if (!wanted.contains(key)) {
                dropRow(key);
                m_heights.remove(key);
            }
        }
        m_keys = keys;
    }
    // Update runs on every held row on each call, even when the list is unchanged.
    for (const QString& key : std::as_const(m_keys)) {
        if (QWidget* held = m_rows.value(key))
            m_update(held, key);
    }
    // An empty list takes no room, not even the column's spacing around it.
    setVisible(!m_keys.isEmpty());
    relayout();
}

QSize WindowedColumn::sizeHint() const {
    int width = 0;
    // The width is the widest built row's hint; entries are QPointers, so rows deleted elsewhere
    // read as null.
    for (const QPointer<QWidget>& held : m_rows) {
        if (held)
            width = std::max(width, held->sizeHint().width());
    }
    return {width, m_total};
}

QSize WindowedColumn::minimumSizeHint() const {
    int width = 0;
    for (const QPointer<QWidget>& held : m_rows) {
        if (held)
            width = std::max(width, held->minimumSizeHint().width());
    }
    return {width, m_total};
}

bool WindowedColumn::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest: // a held row's size hint changed
        relayout();
        // Consumed here after relayout instead of being passed to QWidget::event.
        return true;
    case QEvent::ParentChange:
        attachToScrollArea();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool WindowedColumn::eventFilter(QObject* watched, QEvent* event) {
    if (m_scrollArea && watched == m_scrollArea->viewport() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void WindowedColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void WindowedColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    relayout();
}

void WindowedColumn::attachToScrollArea() {
    QAbstractScrollArea* found = nullptr;
    // The nearest QAbstractScrollArea ancestor, or null when there is none.
    for (QWidget* p = parentWidget(); p && !found; p = p->parentWidget())
        found = qobject_cast<QAbstractScrollArea*>(p);
    if (found == m_scrollArea)
        return;
    // Detaches from the old area's viewport filter and scroll bar before attaching to the new one.
    if (m_scrollArea) {
        m_scrollArea->viewport()->removeEventFilter(this);
        disconnect(m_scrollArea->verticalScrollBar(), nullptr, this, nullptr);
    }
    m_scrollArea = found;
    if (found) {
        found->viewport()->installEventFilter(this);
        connect(found->verticalScrollBar(), &QScrollBar::valueChanged, this, &WindowedColumn::relayout);
    }
}

WindowedColumn::Span WindowedColumn::reach() const {
    // A quarter of the int range, so y plus a height stays in range against these bounds.
    constexpr int far = std::numeric_limits<int>::max() / 4;
    QWidget* viewport = m_scrollArea ? m_scrollArea->viewport() : nullptr;
    if (!viewport || !viewport->isAncestorOf(this))
        return {-far, far};
    int height = viewport->height();
    if (height <= 0 || !viewport->testAttribute(Qt::WA_Resized)) {
        // Not laid out yet: what a first screenful would hold, so the first paint is complete.
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Falls back to 1000 pixels when there is no screen.
        height = screen ? screen->availableGeometry().height() : 1000;
        return {0, 2 * height};
    }
    const int top = mapFrom(viewport, QPoint(0, 0)).y();
    // A screenful either way: the wheel and Tab find the next rows made.
    return {top - height, top + 2 * height};
}

int WindowedColumn::heightAt(QWidget* row, int width) {
    // As a box layout would size it: its hints within its minimum and maximum.
    const QWidgetItem item(row);
    // A width of 0 or less falls back to the preferred height.
    if (width > 0 && item.hasHeightForWidth())
        return item.heightForWidth(width);
    return item.sizeHint().height();
}

int WindowedColumn::heightForWidth(int width) const {
    if (m_keys.isEmpty())
        return 0;
    const int guess = estimate();
    int total = 0;
    for (const QString& key : m_keys) {
        QWidget* held = m_rows.value(key);
        // Built rows are measured at the given width, the others use their stored height or the
        // estimate. For example, heights 100 and 120 with spacing 10 give 230 after the final
        // subtraction.
        total += (held ? heightAt(held, width) : m_heights.value(key, guess)) + m_spacing;
    }
    return total - m_spacing;
}

int WindowedColumn::estimate() const {
    if (m_heights.isEmpty())
        return firstGuess;
    // Summed in 64 bits so many tall rows cannot overflow before dividing.
    qint64 sum = 0;
    for (int height : m_heights)
        sum += height;
    return int(sum / m_heights.size());
}

void WindowedColumn::dropRow(const QString& key) {
    QPointer<QWidget> held = m_rows.take(key);
    // Null when the key had no row or the row was already deleted.
    if (!held)
        return;
    held->hide();
    // Later: the row may be inside one of its own events.
    held->deleteLater();
}

void WindowedColumn::relayout() {
    if (m_inRelayout)
        return;
    m_inRelayout = true;
    attachToScrollArea();
    const Span span = reach();
    const int guess = estimate();
    const QWidget* focus = QApplication::focusWidget();
    bool made = false;
    int y = 0;
    for (const QString& key : std::as_const(m_keys)) {
        QWidget* held = m_rows.value(key);
        int height = held ? heightOf(held) : m_heights.value(key, guess);
        // The row overlaps the span when its top is above span.bottom and its bottom below
        // span.top.
        const bool inReach = y < span.bottom && y + height > span.top;
        if (!held && inReach) {
            held = m_make(key);
            held->setParent(this);
            m_update(held, key);
            m_rows.insert(key, held);
            held->show();
            // Measured again once it exists, since its size was only a guess before.
            height = heightOf(held);
            made = true;
        } else if (held && !inReach && !(focus && held->isAncestorOf(focus))) {
            // The height stays in m_heights, so the row keeps its measured height while unbuilt.
            dropRow(key);
            held = nullptr;
        }
        if (held) {
            m_heights.insert(key, height);
            held->setGeometry(0, y, width(), height);
        }
        y += height + m_spacing;
    }
    // The trailing spacing after the last row is removed.
    const int total = m_keys.isEmpty() ? 0 : y - m_spacing;
    if (total != m_total) {
        m_total = total;
        // updateGeometry runs only on a real change, so the parent layout relays out only when the
        // total moves.
        updateGeometry();
    }
    if (made)
        orderTabChain();
    m_inRelayout = false;
}

void WindowedColumn::orderTabChain() {
    // Rows are made in scroll order, and Qt appends a new widget's Tab stops at the end of the
    // window's chain: put them back in list order, after the last Tab stop before this column.
    QWidget* previous = nullptr;
    // Walks back through the focus chain to the last Tab stop outside this column, stopping at the
    // column or the window.
    for (QWidget* w = previousInFocusChain(); w && w != this && w != window(); w = w->previousInFocusChain()) {
        if (!isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) {
            previous = w;
            break;
        }
    }
    // Without such a stop, the order is left as it is.
    if (!previous)
        return;
    for (const QString& key : std::as_const(m_keys)) {
        QWidget* held = m_rows.value(key);
        if (!held)
            continue;
        QList<QWidget*> stops{held};
        // The row itself and all its descendants, linked one after another to give list order.
        stops += held->findChildren<QWidget*>();
        for (QWidget* stop : std::as_const(stops)) {
            if (!(stop->focusPolicy() & Qt::TabFocus))
                continue;
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}
