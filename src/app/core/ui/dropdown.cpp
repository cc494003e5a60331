#include "core/ui/dropdown.h"

#include <QAbstractItemView>
#include <QListView>
#include <QSignalBlocker>
#include <QWheelEvent>

Dropdown::Dropdown(QWidget* parent)
    : QComboBox(parent) {
    setObjectName(QStringLiteral("dropdown"));
    setCursor(Qt::PointingHandCursor);
    // Not focused by the wheel: a page scrolled past the drop-down must not change it.
    setFocusPolicy(Qt::StrongFocus);
    // A list view's items take the application style's colours; the default delegate draws native ones.
    setView(new QListView(this));
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_items.size())
            Q_EMIT idChosen(m_items.at(index).first);
    });
}

void Dropdown::setItems(const QList<Item>& items) {
    if (items == m_items)
        return;
    const QString current = currentId();
    const QSignalBlocker block(this);
    m_items = items;
    clear();
    for (const Item& item : items)
        addItem(item.second, item.first);
    setCurrentId(current);
}

QString Dropdown::currentId() const {
    const int index = currentIndex();
    return index >= 0 && index < m_items.size() ? m_items.at(index).first : QString();
}

void Dropdown::setCurrentId(const QString& id) {
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).first == id) {
            if (currentIndex() != i)
                setCurrentIndex(i);
            return;
        }
    }
}

void Dropdown::wheelEvent(QWheelEvent* event) {
    if (hasFocus())
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}
