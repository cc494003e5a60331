#pragma once

#include <QList>
#include <QWidget>

class QStackedWidget;
class RootScope;
class TabBarItem;

// The three-tab shell: instances, settings, account. The tab screens are built once and stay
// alive, so each keeps its state and scroll position while another is shown.
class MainNavigation final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainNavigation)
public:
    // The screens in tab order; taken over.
    MainNavigation(RootScope& scope, QList<QWidget*> tabs, QWidget* parent = nullptr);

    // The next tab's screen, taken over. A screen built with tabParent() as its parent is not
    // moved: moving a built screen under another parent restyles and measures all of it again.
    void addTab(QWidget* screen);
    QWidget* tabParent() const;

    int currentIndex() const { return m_index; }
    void setCurrentIndex(int index);
    QWidget* tab(int index) const;

Q_SIGNALS:
    void currentIndexChanged(int index);

protected:
    // The arrow keys, Home and End move between the tabs, as in any tab bar.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();

    RootScope& m_scope;
    QStackedWidget* m_body;
    QList<TabBarItem*> m_items;
    int m_index = 0;
};
