#pragma once

#include <QComboBox>
#include <QList>
#include <QPair>
#include <QString>

// A themed drop-down of (id, label) items; labels are plain text. idChosen fires only when the
// user picks an item, never for programmatic changes. The wheel changes the choice only once the
// drop-down has focus; before that it scrolls the page around it.
class Dropdown final : public QComboBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Dropdown)
public:
    using Item = QPair<QString, QString>;

    explicit Dropdown(QWidget* parent = nullptr);

    // Keeps the current id when it is still among the items; equal items change nothing.
    void setItems(const QList<Item>& items);
    QList<Item> items() const { return m_items; }
    QString currentId() const;
    void setCurrentId(const QString& id);

Q_SIGNALS:
    void idChosen(const QString& id);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QList<Item> m_items;
};
