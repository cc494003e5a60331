#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLayout;
class QWidget;

// Keeps one row widget per key in a layout of the caller's (a QBoxLayout or a Kit::FlowLayout),
// from position `offset` on. setItems() reuses the row of every key it already has and updates it
// in place, makes rows only for new keys, deletes only the rows of keys that are gone, and moves
// only the rows whose order changed: a kept row is never recreated, so focus, cursor and scroll
// inside it survive an update.
class KeyedList final {
public:
    using Make = std::function<QWidget*(const QString& key)>;
    using Update = std::function<void(QWidget* row, const QString& key)>;

    explicit KeyedList(QLayout* layout, int offset = 0);
    ~KeyedList();
    KeyedList(const KeyedList&) = delete;
    KeyedList& operator=(const KeyedList&) = delete;

    // keys: unique, in the order to show. update also runs on rows just made.
    void setItems(const QStringList& keys, const Make& make, const Update& update);

    QWidget* row(const QString& key) const;
    QStringList keys() const { return m_keys; }
    int count() const { return int(m_keys.size()); }
    // Rows moved by the last setItems (made and deleted rows not counted).
    int lastMoveCount() const { return m_lastMoves; }

private:
    void insertAt(int index, QWidget* widget);

    QLayout* m_layout;
    int m_offset;
    QStringList m_keys;
    QHash<QString, QPointer<QWidget>> m_rows;
    int m_lastMoves = 0;
};
