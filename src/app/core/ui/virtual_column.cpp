/*
 * Keeps child widgets only for the keyed rows that fall inside a scroll area's viewport plus a
 * margin, and stands in for every other row with a height: measured when its row was built, else
 * the mean of measured heights. _computeOffsets turns those heights into running tops, and
 * sizeHint reports the last one, so the column keeps its full height in the scroll area. _place is
 * the one routine that builds, measures, positions and drops rows. Scrolling, column moves and
 * resizes, viewport resizes, show and layout requests all lead to it. m_heights, m_measuredTotal
 * and m_measuredCount must change together, or the mean used for unmeasured rows drifts.
 */
#include "core/ui/virtual_column.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

namespace {

// What a row not yet measured is taken to need while nothing has been measured.
constexpr int firstGuess = 200;

} // namespace

VirtualColumn::VirtualColumn(QScrollArea* scroll, Make make, Update update, QWidget* parent)
    : QWidget(parent)
    , m_scroll(scroll)
    , m_make(std::move(make))
    , m_update(std::move(update)) {
    // A fixed vertical policy makes the layout give the column exactly its sizeHint height, the
    // sum of all row heights.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The filter catches viewport resizes, which change what is in view without resizing the
    // column.
    scroll->viewport()->installEventFilter(this);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _place(); });
}

VirtualColumn::~VirtualColumn() {
    // m_scroll is a QPointer, so it is null when the scroll area was destroyed first.
    if (m_scroll)
        m_scroll->viewport()->removeEventFilter(this);
}

void VirtualColumn::setSpacing(int spacing) {
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    // Spacing is part of every offset, so all tops shift.
    m_offsetsDirty = true;
    updateGeometry();
    _place();
}

void VirtualColumn::setMargin(int pixels) {
    // The margin only widens the band that is built, so offsets stay valid.
    m_margin = pixels;
    _place();
}

void VirtualColumn::setKeys(const QStringList& keys) {
    // Deduplicates and keeps the first occurrence, e.g. a, b, a becomes a, b with indexes 0 and 1.
    QStringList unique;
    unique.reserve(keys.size());
    QHash<QString, int> index;
    index.reserve(keys.size());
    for (const QString& key : keys) {
        if (index.contains(key))
            continue;
        index.insert(key, int(unique.size()));
        unique.append(key);
    }
    const QStringList gone = [&] {
        QStringList out;
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            if (!index.contains(it.key()))
                out.append(it.key());
        }
        return out;
    }();
    for (const QString& key : gone)
        _drop(key);
    // Heights of vanished keys leave the running sum and count as well, so the mean covers only
    // current keys.
    for (auto it = m_heights.begin(); it != m_heights.end();) {
        if (index.contains(it.key())) {
            ++it;
            continue;
        }
        m_measuredTotal -= it.value();
        --m_measuredCount;
        it = m_heights.erase(it);
    }
    m_keys = std::move(unique);
    m_index = std::move(index);
    // Surviving rows keep their widget and only get update; new rows get it in _place.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        m_update(it.value(), it.key());
    m_offsetsDirty = true;
    updateGeometry();
    _place();
}

void VirtualColumn::refresh(const QString& key) {
    // Only runs update; the row is measured again on the next _place, such as one a LayoutRequest
    // triggers.
    if (QWidget* built = m_rows.value(key))
        m_update(built, key);
}

QList<QWidget*> VirtualColumn::builtRows() const {
    QList<QWidget*> rows;
    // Walks m_keys rather than the hash, so the result is in list order.
    for (const QString& key : m_keys) {
        if (QWidget* built = m_rows.value(key))
            rows.append(built);
    }
    return rows;
}

QWidget* VirtualColumn::ensureVisible(const QString& key) {
    const int index = m_index.value(key, -1);
    if (index < 0 || !m_scroll)
        return nullptr;
    if (m_offsetsDirty)
        _computeOffsets();
    // The row's top, possibly an estimate, mapped into the scroll area's content widget. _place
    // then builds the row.
    const QPoint top = mapTo(m_scroll->widget(), QPoint(0, m_offsets.at(index)));
    // The point sits at the row's middle, with half its height as margin, so the whole span is
    // asked for. For example, top 500 and height 120 give point 560, margin 60, that is 500 to
    // 620.
    m_scroll->ensureVisible(0, top.y() + _heightAt(index) / 2, 0, _heightAt(index) / 2);
    _place();
    return m_rows.value(key);
}

QSize VirtualColumn::sizeHint() const {
    if (m_offsetsDirty)
        const_cast<VirtualColumn*>(this)->_computeOffsets();
    return QSize(0, m_offsets.isEmpty() ? 0 : m_offsets.last());
}

QSize VirtualColumn::minimumSizeHint() const {
    // Equal to sizeHint, so a layout cannot squeeze the column and shift every row's position.
    return sizeHint();
}

bool VirtualColumn::event(QEvent* event) {
    switch (event->type()) {
    // A row's content changed its height; the move of the column shifts what is in view.
    case QEvent::LayoutRequest:
    case QEvent::Move:
    case QEvent::Show:
        _place();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void VirtualColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _place();
}

bool VirtualColumn::eventFilter(QObject* watched, QEvent* event) {
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        _place();
    return QWidget::eventFilter(watched, event);
}

int VirtualColumn::_measure(QWidget* row) const {
    // Height for the column's width when the row supports it, else its preferred height; never
    // below its minimum size hint height.
    const int height = row->hasHeightForWidth() ? row->heightForWidth(width()) : row->sizeHint().height();
    return qMax(height, row->minimumSizeHint().height());
}

int VirtualColumn::_heightAt(int index) const {
    const int measured = m_heights.value(m_keys.at(index), -1);
    if (measured >= 0)
        return measured;
    // The mean of measured heights, e.g. rows measured at 100 and 140 make every unmeasured row
    // 120.
    return m_measuredCount > 0 ? m_measuredTotal / m_measuredCount : firstGuess;
}

void VirtualColumn::_computeOffsets() {
    const int n = int(m_keys.size());
    m_offsets.resize(n + 1);
    int y = 0;
    for (int i = 0; i < n; ++i) {
        m_offsets[i] = y;
        // Spacing goes only between rows. For heights 100, 120 and 80 with spacing 10, the offsets
        // are 0, 110, 240 and a total of 320.
        y += _heightAt(i) + (i + 1 < n ? m_spacing : 0);
    }
    m_offsets[n] = y;
    m_offsetsDirty = false;
}

// Builds, measures and places the rows within the margin of the viewport, and drops the others.
void VirtualColumn::_place() {
    // The guard stops nested calls from the geometry changes, shows and row creation made inside
    // this routine.
    if (m_placing || !m_scroll || width() <= 0)
        return;
    m_placing = true;
    // Heights depend on the width, so every measurement is discarded when it changes.
    if (width() != m_measuredWidth) {
        m_heights.clear();
        m_measuredTotal = 0;
        m_measuredCount = 0;
        m_measuredWidth = width();
        m_offsetsDirty = true;
    }
    if (m_offsetsDirty)
        _computeOffsets();
    const int n = int(m_keys.size());
    QWidget* viewport = m_scroll->viewport();
    // The viewport's top in this column's coordinates, which is the first visible y of the column.
    const int viewTop = viewport->isAncestorOf(this) ? mapFrom(viewport, QPoint(0, 0)).y() : 0;
    const int viewBottom = viewTop + viewport->height();
    const int top = viewTop - m_margin;
    const int bottom = viewBottom + m_margin;

    // One row beyond each edge, so that Tab always finds the next row built.
    int first = int(std::upper_bound(m_offsets.cbegin() + 1, m_offsets.cend(), top) - (m_offsets.cbegin() + 1));
    // upper_bound on the row bottoms finds the row holding top. With offsets 0, 110, 240, 320 and
    // top 150, it finds row 1, and the minus one adds row 0 above it.
    first = qMax(0, first - 1);
    QSet<QString> wanted;
    QList<QWidget*> shown;
    bool heightsChanged = false;
    int y = first < n ? m_offsets.at(first) : 0;
    bool pastBottom = false;
    for (int i = first; i < n && !pastBottom; ++i) {
        // Set before the row is handled, so the first row starting at or below bottom is still
        // built, and then the loop ends.
        pastBottom = y >= bottom;
        const QString& key = m_keys.at(i);
        QWidget* built = m_rows.value(key);
        if (!built) {
            built = m_make(key);
            built->setParent(this);
            m_rows.insert(key, built);
            m_update(built, key);
            built->ensurePolished();
        }
        const int height = _measure(built);
        const int old = m_heights.value(key, -1);
        if (old != height) {
            // A remeasure swaps the old value in the sum; a first measure also raises the count.
            if (old >= 0)
                m_measuredTotal -= old;
            else
                ++m_measuredCount;
            m_measuredTotal += height;
            m_heights.insert(key, height);
            heightsChanged = true;
        }
        built->setGeometry(0, y, width(), height);
        if (built->isHidden())
            built->show();
        wanted.insert(key);
        shown.append(built);
        y += height + m_spacing;
    }
    if (heightsChanged)
        _computeOffsets();

    QStringList leaving;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (!wanted.contains(it.key()))
            leaving.append(it.key());
    }
    const QWidget* focus = QApplication::focusWidget();
    for (const QString& key : leaving) {
        QWidget* kept = m_rows.value(key);
        // A row holding the focus stays built and sits at its computed offset, even out of range.
        if (focus && (kept == focus || kept->isAncestorOf(focus))) {
            const int index = m_index.value(key);
            kept->setGeometry(0, m_offsets.at(index), width(), _heightAt(index));
            continue;
        }
        _drop(key);
    }
    // The Tab chain is only rebuilt when the set or order of shown rows changed.
    if (shown != m_lastChain)
        _chainFocus(shown);
    m_placing = false;
    // Called after the guard is cleared, so the resize that may follow can place rows again.
    if (heightsChanged)
        updateGeometry();
}

// Tab goes through the rows in list order, whatever order they were built in.
void VirtualColumn::_chainFocus(const QList<QWidget*>& rows) {
    m_lastChain = rows;
    QWidget* previous = nullptr;
    for (QWidget* built : rows) {
        // Only descendants become Tab stops, not the row widget itself, and the first stop is not
        // linked to anything before it.
        const QList<QWidget*> children = built->findChildren<QWidget*>();
        for (QWidget* child : children) {
            if (!(child->focusPolicy() & Qt::TabFocus))
                continue;
            if (previous)
                QWidget::setTabOrder(previous, child);
            previous = child;
        }
    }
}

void VirtualColumn::_drop(const QString& key) {
    QWidget* gone = m_rows.take(key);
    if (!gone)
        return;
    // Removed from the last chain so the comparison in _place never holds a deleted widget.
    m_lastChain.removeAll(gone);
    gone->hide();
    gone->deleteLater();
}
