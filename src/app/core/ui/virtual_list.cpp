#include "core/ui/virtual_list.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayoutItem>
#include <QScrollBar>
#include <QSet>

namespace {

// What a row not yet measured is taken to need while nothing has been measured.
constexpr int firstGuess = 200;
constexpr int wheelStep = 40;

} // namespace

VirtualList::VirtualList(Make make, Update update, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_make(std::move(make))
    , m_update(std::move(update)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(wheelStep);
    // The view shows the window behind it, as a scroll area's content would.
    viewport()->setAutoFillBackground(false);
}

void VirtualList::setHeader(QWidget* header) {
    delete m_header;
    m_header = header;
    _take(header);
    _place();
}

void VirtualList::setFooter(QWidget* footer) {
    delete m_footer;
    m_footer = footer;
    _take(footer);
    _place();
}

void VirtualList::_take(QWidget* part) {
    if (!part)
        return;
    part->setParent(viewport());
    part->show();
    m_lastChain.clear();
}

void VirtualList::setContentMargins(const QMargins& margins) {
    m_contentMargins = margins;
    _place();
}

void VirtualList::setMaxContentWidth(int width) {
    m_maxWidth = width;
    _place();
}

void VirtualList::setSpacing(int spacing) {
    m_spacing = spacing;
    m_offsetsDirty = true;
    _place();
}

void VirtualList::setSectionSpacing(int spacing) {
    m_sectionSpacing = spacing;
    _place();
}

void VirtualList::setMargin(int pixels) {
    m_margin = pixels;
    _place();
}

void VirtualList::setKeys(const QStringList& keys) {
    // The same list again (a change in what the rows show): only the rows built are touched.
    if (keys == m_keys) {
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
            m_update(it.value(), it.key());
        _place();
        return;
    }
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
    QStringList gone;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (!index.contains(it.key()))
            gone.append(it.key());
    }
    for (const QString& key : std::as_const(gone))
        _drop(key);
    for (auto it = m_heights.begin(); it != m_heights.end();) {
        if (index.contains(it.key())) {
            ++it;
            continue;
        }
        m_measuredTotal -= it.value();
        it = m_heights.erase(it);
    }
    m_keys = std::move(unique);
    m_index = std::move(index);
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        m_update(it.value(), it.key());
    m_offsetsDirty = true;
    _place();
}

void VirtualList::refresh(const QString& key) {
    if (QWidget* built = m_rows.value(key)) {
        m_update(built, key);
        _place();
    }
}

QList<QWidget*> VirtualList::builtRows() const {
    QList<QWidget*> rows;
    for (const QString& key : m_keys) {
        if (QWidget* built = m_rows.value(key))
            rows.append(built);
    }
    return rows;
}

QWidget* VirtualList::ensureVisible(const QString& key) {
    const int index = m_index.value(key, -1);
    if (index < 0)
        return nullptr;
    if (m_offsetsDirty)
        _computeOffsets();
    const int top = _rowsTop() + m_offsets.at(index);
    _scrollTo(top, top + _heightAt(index), 0);
    // Built now, and measured: where it really is may differ from the guess.
    if (QWidget* built = m_rows.value(key))
        ensureWidgetVisible(built, 0);
    return m_rows.value(key);
}

void VirtualList::ensureWidgetVisible(const QWidget* child, int margin) {
    if (!child || !viewport()->isAncestorOf(child))
        return;
    const int top = child->mapTo(viewport(), QPoint(0, 0)).y() + verticalScrollBar()->value();
    _scrollTo(top, top + child->height(), margin);
}

void VirtualList::_scrollTo(int top, int bottom, int margin) {
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    int value = bar->value();
    if (bottom - top + 2 * margin > height || top - margin < value)
        value = top - margin;
    else if (bottom + margin > value + height)
        value = bottom + margin - height;
    bar->setValue(value);
    _place();
}

bool VirtualList::viewportEvent(QEvent* event) {
    switch (event->type()) {
    // A row, the header or the footer changed its size hint; the view's size changes what is in view.
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::Show:
        _place();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void VirtualList::scrollContentsBy(int, int) {
    _place();
}

void VirtualList::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    if (event->key() == Qt::Key_Home) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->key() == Qt::Key_End) {
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        // The last rows' real heights may have grown the range: still the end.
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool VirtualList::focusNextPrevChild(bool next) {
    if (!QAbstractScrollArea::focusNextPrevChild(next))
        return false;
    if (QWidget* focus = focusWidget(); focus && viewport()->isAncestorOf(focus))
        ensureWidgetVisible(focus);
    return true;
}

int VirtualList::_width() const {
    const int room = viewport()->width() - m_contentMargins.left() - m_contentMargins.right();
    return qMax(0, qMin(room, m_maxWidth));
}

int VirtualList::_left() const {
    const int room = viewport()->width() - m_contentMargins.left() - m_contentMargins.right();
    return m_contentMargins.left() + qMax(0, (room - _width()) / 2);
}

int VirtualList::_heightOf(QWidget* widget, int width) {
    // As a box layout would size it: its hints within its minimum and maximum. (Not its minimum size
    // hint as well: for wrapped text that is a second, uncached layout of every label.)
    const QWidgetItem item(widget);
    if (width > 0 && item.hasHeightForWidth())
        return item.heightForWidth(width);
    return item.sizeHint().height();
}

int VirtualList::_heightAt(int index) const {
    const int measured = m_heights.value(m_keys.at(index), -1);
    if (measured >= 0)
        return measured;
    return m_heights.isEmpty() ? firstGuess : int(m_measuredTotal / m_heights.size());
}

void VirtualList::_computeOffsets() {
    const int n = int(m_keys.size());
    m_offsets.resize(n + 1);
    int y = 0;
    for (int i = 0; i < n; ++i) {
        m_offsets[i] = y;
        y += _heightAt(i) + (i + 1 < n ? m_spacing : 0);
    }
    m_offsets[n] = y;
    m_offsetsDirty = false;
}

int VirtualList::_rowsTop() const {
    const bool gap = m_headerHeight > 0 && !m_keys.isEmpty();
    return m_contentMargins.top() + m_headerHeight + (gap ? m_sectionSpacing : 0);
}

int VirtualList::_footerTop() const {
    const bool gap = m_footerHeight > 0 && (!m_keys.isEmpty() || m_headerHeight > 0);
    return _rowsTop() + m_offsets.last() + (gap ? m_sectionSpacing : 0);
}

int VirtualList::_total() const {
    return _footerTop() + m_footerHeight + m_contentMargins.bottom();
}

// Builds, measures and places what is within the margin of the view, and drops the other rows.
void VirtualList::_place() {
    if (m_placing)
        return;
    m_placing = true;
    // A row measured for the first time moves what follows it: again, until nothing moved.
    bool heightsChanged = true;
    for (int pass = 0; pass < 4 && heightsChanged; ++pass)
        _placeOnce(heightsChanged);
    m_placing = false;
}

void VirtualList::_placeOnce(bool& heightsChanged) {
    heightsChanged = false;
    const int width = _width();
    const int left = _left();
    if (width != m_measuredWidth) {
        m_heights.clear();
        m_measuredTotal = 0;
        m_measuredWidth = width;
        m_offsetsDirty = true;
    }
    m_headerHeight = m_header && !m_header->isHidden() ? _heightOf(m_header, width) : 0;
    m_footerHeight = m_footer && !m_footer->isHidden() ? _heightOf(m_footer, width) : 0;
    if (m_offsetsDirty)
        _computeOffsets();

    QScrollBar* bar = verticalScrollBar();
    const int viewHeight = viewport()->height();
    const QSignalBlocker quiet(bar);
    bar->setRange(0, qMax(0, _total() - viewHeight));
    bar->setPageStep(viewHeight);
    const int scrolled = bar->value();

    if (m_header)
        m_header->setGeometry(left, m_contentMargins.top() - scrolled, width, m_headerHeight);

    const int rowsTop = _rowsTop();
    const int top = scrolled - m_margin - rowsTop;
    const int bottom = scrolled + viewHeight + m_margin - rowsTop;
    const int n = int(m_keys.size());
    // One row beyond each edge, so that Tab always finds the next row built.
    int first = int(std::upper_bound(m_offsets.cbegin() + 1, m_offsets.cend(), top) - (m_offsets.cbegin() + 1));
    first = qMax(0, first - 1);
    QSet<QString> wanted;
    QList<QWidget*> shown;
    int y = first < n ? m_offsets.at(first) : 0;
    bool pastBottom = false;
    for (int i = first; i < n && !pastBottom && width > 0; ++i) {
        pastBottom = y >= bottom;
        const QString& key = m_keys.at(i);
        QWidget* built = m_rows.value(key);
        if (!built) {
            built = m_make(key);
            built->setParent(viewport());
            m_rows.insert(key, built);
            m_update(built, key);
            // Shown before it is measured: a hidden widget has no size to a layout item.
            built->show();
        }
        const int height = _heightOf(built, width);
        const int old = m_heights.value(key, -1);
        if (old != height) {
            m_measuredTotal += height - qMax(0, old);
            m_heights.insert(key, height);
            heightsChanged = true;
        }
        built->setGeometry(left, rowsTop + y - scrolled, width, height);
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
    for (const QString& key : std::as_const(leaving)) {
        QWidget* kept = m_rows.value(key);
        if (focus && (kept == focus || kept->isAncestorOf(focus))) {
            const int index = m_index.value(key);
            kept->setGeometry(left, rowsTop + m_offsets.at(index) - scrolled, width, _heightAt(index));
            continue;
        }
        _drop(key);
    }

    if (m_footer)
        m_footer->setGeometry(left, _footerTop() - scrolled, width, m_footerHeight);
    bar->setRange(0, qMax(0, _total() - viewHeight));
    if (bar->value() != scrolled)
        heightsChanged = true;
    if (shown != m_lastChain)
        _chainFocus(shown);
}

// Tab goes through the header, the rows in list order and the footer, whatever order they were
// made in: Qt puts a new widget's Tab stops at the end of the window's chain.
void VirtualList::_chainFocus(const QList<QWidget*>& rows) {
    m_lastChain = rows;
    QList<QWidget*> parts;
    if (m_header)
        parts.append(m_header);
    parts += rows;
    if (m_footer)
        parts.append(m_footer);
    QWidget* previous = this;
    for (QWidget* part : std::as_const(parts)) {
        QList<QWidget*> stops{part};
        stops += part->findChildren<QWidget*>();
        for (QWidget* stop : std::as_const(stops)) {
            if (!(stop->focusPolicy() & Qt::TabFocus))
                continue;
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

void VirtualList::_drop(const QString& key) {
    QWidget* gone = m_rows.take(key);
    if (!gone)
        return;
    m_lastChain.removeAll(gone);
    gone->hide();
    // Later: the row may be inside one of its own events.
    gone->deleteLater();
}
