#pragma once

#include <QAbstractButton>

class QLabel;

// One item of the shell's tab bar: an icon above its label; the whole area is the tap target. A
// real tab for the keyboard (Tab, Space, Return) and for assistive tools (role PageTab, checked
// while current).
class TabBarItem final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TabBarItem)
public:
    TabBarItem(QString icon, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const;
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override;

private:
    void refresh();

    QString m_iconName;
    QLabel* m_icon;
    QLabel* m_label;
    bool m_selected = false;
};
