/*
 * Places items in rows from the leading edge, starting a new row when the next item would pass the
 * available width. doLayout is the single pass that both measures for heightForWidth and places
 * the items for setGeometry. The layout owns its QLayoutItems: insertWidget wraps a widget in a
 * QWidgetItem, and the destructor deletes any items still held.
 */
#include "core/ui/flow_layout.h"

#include <QWidget>

namespace Kit {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // takeAt(0) returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

void FlowLayout::insertWidget(int index, QWidget* widget) {
    addChildWidget(widget);
    // The index is clamped, so a too-large index appends and a negative one prepends.
    m_items.insert(qBound(0, index, int(m_items.size())), new QWidgetItem(widget));
    invalidate();
}

int FlowLayout::count() const {
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    return doLayout(QRect(0, 0, width, 0), false);
}

// This is the largest single item rather than the whole flow, because the layout can shrink down
// to one item per row.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::doLayout(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // An item wider than the area is cut to the area's width, so it still fits on a row of its
        // own.
        const QSize size = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        // The x > 0 test keeps an oversized first item from opening an empty row. Example: with a
        // width of 100, items of 60 and 50 and a spacing of 8, the second item would start at x
        // 68, and 68+50 is more than 100, so it wraps.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y += rowHeight + m_vSpacing;
            rowHeight = 0;
        }
        if (apply) {
            // In right-to-left, x counts from the right edge. Example: with area.right() at 99 and
            // x at 0, a 30-wide item gets a left of 70.
            const int left = rtl ? area.right() + 1 - x - size.width() : area.x() + x;
            item->setGeometry(QRect(QPoint(left, y), size));
        }
        x += size.width() + m_hSpacing;
        rowHeight = qMax(rowHeight, size.height());
    }
    const QMargins m = contentsMargins();
    // This is the height measured from the rect's top. area.y() already includes the top margin,
    // so only the bottom margin is added here.
    return y + rowHeight - rect.y() + m.bottom();
}

} // namespace Kit
