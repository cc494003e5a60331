#pragma once

#include <QWidget>

class QLabel;

// One item of the shell's tab bar: an icon above its label; the whole area is the tap target.
class TabBarItem final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TabBarItem)
public:
    TabBarItem(QString icon, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    QString m_iconName;
    QLabel* m_icon;
    QLabel* m_label;
    bool m_selected = false;
};
