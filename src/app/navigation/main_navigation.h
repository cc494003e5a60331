#pragma once

#include <functional>

#include <QList>
#include <QPointer>
#include <QWidget>

class QStackedWidget;
class RootScope;
class TabBarItem;

// The three-tab shell: instances, settings, account. The tab screens are built once and stay
// alive, so each keeps its state and scroll position while another is shown. A tab may be built
// only when it is first shown, so start-up pays for the shown tab alone.
class MainNavigation final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainNavigation)
public:
    // Builds a tab's screen under the given parent; called once.
    using TabBuilder = std::function<QWidget*(QWidget* parent)>;

    // The screens in tab order; taken over.
    MainNavigation(RootScope& scope, QList<QWidget*> tabs, QWidget* parent = nullptr);

    // The next tab's screen, taken over. A screen built with tabParent() as its parent is not
    // moved: moving a built screen under another parent restyles and measures all of it again.
    void addTab(QWidget* screen);
    // The next tab, built under tabParent() when it is first shown (at once for the shown tab).
    void addTab(TabBuilder build);
    QWidget* tabParent() const;

    int currentIndex() const { return m_index; }
    void setCurrentIndex(int index);
    // The tab's screen; nullptr while a tab added with a builder has not been shown yet.
    QWidget* tab(int index) const;

Q_SIGNALS:
    void currentIndexChanged(int index);

protected:
    // The arrow keys, Home and End move between the tabs, as in any tab bar.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tab {
        QPointer<QWidget> screen;
        TabBuilder build;
    };

    QWidget* ensureBuilt(int index);
    void retranslate();

    RootScope& m_scope;
    QStackedWidget* m_body;
    QList<Tab> m_tabs;
    QList<TabBarItem*> m_items;
    int m_index = 0;
};
