#include "core/ui/keyed_list.h"

#include <algorithm>

#include <QBoxLayout>
#include <QSet>
#include <QWidget>

#include "core/ui/flow_layout.h"

namespace {

// Indices into `values` of one longest strictly increasing subsequence.
QSet<int> longestIncreasing(const QList<int>& values) {
    QList<int> tails; // index into values of the smallest tail of each length
    QList<int> parent(values.size(), -1);
    for (int i = 0; i < values.size(); ++i) {
        const auto pos = std::lower_bound(tails.begin(), tails.end(), values.at(i),
                                          [&values](int index, int value) { return values.at(index) < value; });
        const int length = int(pos - tails.begin());
        if (length > 0)
            parent[i] = tails.at(length - 1);
        if (pos == tails.end())
            tails.append(i);
        else
            *pos = i;
    }
    QSet<int> result;
    for (int i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = parent.at(i))
        result.insert(i);
    return result;
}

} // namespace

KeyedList::KeyedList(QLayout* layout, int offset)
    : m_layout(layout)
    , m_offset(offset) {}

KeyedList::~KeyedList() = default;

QWidget* KeyedList::row(const QString& key) const {
    return m_rows.value(key);
}

void KeyedList::insertAt(int index, QWidget* widget) {
    if (auto* box = qobject_cast<QBoxLayout*>(m_layout))
        box->insertWidget(m_offset + index, widget);
    else if (auto* flow = qobject_cast<Kit::FlowLayout*>(m_layout))
        flow->insertWidget(m_offset + index, widget);
    else
        m_layout->addWidget(widget);
}

void KeyedList::setItems(const QStringList& keys, const Make& make, const Update& update) {
    m_lastMoves = 0;
    const QSet<QString> wanted(keys.begin(), keys.end());

    // Rows of keys that are gone: out of the layout now, deleted once any event in them is done.
    QStringList kept;
    for (const QString& key : std::as_const(m_keys)) {
        QPointer<QWidget> widget = m_rows.value(key);
        if (wanted.contains(key) && widget) {
            kept.append(key);
            continue;
        }
        m_rows.remove(key);
        if (widget) {
            m_layout->removeWidget(widget);
            widget->hide();
            widget->deleteLater();
        }
    }

    // Kept rows whose relative order stays (the longest run in increasing old order) stay put;
    // only the others are taken out and put back where they belong.
    QHash<QString, int> oldIndex;
    for (int i = 0; i < kept.size(); ++i)
        oldIndex.insert(kept.at(i), i);
    QList<int> order;
    QStringList keptInNewOrder;
    for (const QString& key : keys) {
        if (oldIndex.contains(key)) {
            order.append(oldIndex.value(key));
            keptInNewOrder.append(key);
        }
    }
    const QSet<int> staying = longestIncreasing(order);
    QSet<QString> stayingKeys;
    for (int i = 0; i < keptInNewOrder.size(); ++i) {
        if (staying.contains(i))
            stayingKeys.insert(keptInNewOrder.at(i));
        else
            m_layout->removeWidget(m_rows.value(keptInNewOrder.at(i)));
    }

    for (int i = 0; i < keys.size(); ++i) {
        const QString& key = keys.at(i);
        QWidget* widget = m_rows.value(key);
        if (!widget) {
            widget = make(key);
            m_rows.insert(key, widget);
            insertAt(i, widget);
        } else if (!stayingKeys.contains(key)) {
            insertAt(i, widget);
            ++m_lastMoves;
        }
        update(widget, key);
    }
    m_keys = keys;
}
