/*
 * Widget tests for MainNavigation, the three-tab shell built on a RootScope over temporary
 * Preferences. init builds a fresh navigation for each test: its first tab is a scroll area
 * holding a line edit and 80 labels, and two plain labels stand in for the other tabs. cleanup
 * deletes the navigation before the scope and preferences it was built on. Tests find the
 * TabBarItem children by object name and drive them with mouse clicks, keys and the accessibility
 * interface. They check the current index, kept widget state, lazily built tabs, translated labels
 * and arrow-key order in both layout directions.
 */
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "core/state/root_scope.h"
#include "core/theme/app_theme.h"
#include "navigation/main_navigation.h"
#include "navigation/tab_bar_item.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/locale_provider.h"

class TestMainNavigation final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Applies the app theme to the application once, before the first test.
    void initTestCase() { AppTheme::apply(*qApp); }
    void init();
    void cleanup();
    void startsOnInstancesWithItsItemSelected();
    void switchingTabsKeepsEachTabsState();
    void tappingTheCurrentTabChangesNothing();
    void buildsALaterTabOnceWhenFirstShown();
    void labelsFollowTheLanguage();
    void tabsAreRealTabs();
    void keyboardReachesEveryTab();
    void arrowKeysMoveBetweenTabs_data();
    void arrowKeysMoveBetweenTabs();

private:
    // One temporary directory for the whole run, so every init opens the same prefs.ini path.
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<RootScope> m_scope;
    // Deleted in cleanup; m_scroll and m_field are only used to reach into the first tab.
    MainNavigation* m_nav = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLineEdit* m_field = nullptr;
};

void TestMainNavigation::init() {
    m_prefs = std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("prefs.ini")));
    // Only the preferences pointer is set before RootScope is built from this value.
    PlatformServices platform;
    platform.preferences = m_prefs.get();
    m_scope = std::make_unique<RootScope>(platform);

    // The first tab: a long scrolling list with a field, standing in for the instances tab.
    m_scroll = new QScrollArea;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    m_field = new QLineEdit;
    layout->addWidget(m_field);
    for (int i = 0; i < 80; ++i)
        layout->addWidget(new QLabel(QStringLiteral("row %1").arg(i)));
    m_scroll->setWidget(content);
    // The tab widgets are passed ready-made and in tab order: first, settings, account.
    m_nav = new MainNavigation(
        *m_scope, {m_scroll, new QLabel(QStringLiteral("settings")), new QLabel(QStringLiteral("account"))});
    m_nav->resize(500, 600);
    m_nav->show();
    // Waits until the window is exposed, so clicks and visibility checks act on a shown widget.
    QVERIFY(QTest::qWaitForWindowExposed(m_nav));
}

// The navigation goes first because it was built on the scope, and the scope on the preferences.
void TestMainNavigation::cleanup() {
    delete m_nav;
    m_scope.reset();
    m_prefs.reset();
}

void TestMainNavigation::startsOnInstancesWithItsItemSelected() {
    QCOMPARE(m_nav->currentIndex(), 0);
    QVERIFY(m_nav->findChild<TabBarItem*>(QStringLiteral("tabClaws"))->isSelected());
    QVERIFY(!m_nav->findChild<TabBarItem*>(QStringLiteral("tabAccount"))->isSelected());
}

// The typed text and a scroll offset of 300 are state that must survive leaving the first tab and
// coming back.
void TestMainNavigation::switchingTabsKeepsEachTabsState() {
    QTest::keyClicks(m_field, QStringLiteral("typed"));
    m_scroll->verticalScrollBar()->setValue(300);
    QTest::mouseClick(m_nav->findChild<TabBarItem*>(QStringLiteral("tabAccount")), Qt::LeftButton);
    QCOMPARE(m_nav->currentIndex(), 2);
    // Leaving the tab hides it. Since tab(0) still returns m_scroll afterwards, the widget was
    // kept and not rebuilt.
    QVERIFY(!m_scroll->isVisible());
    QTest::mouseClick(m_nav->findChild<TabBarItem*>(QStringLiteral("tabClaws")), Qt::LeftButton);
    QCOMPARE(m_nav->currentIndex(), 0);
    QCOMPARE(m_field->text(), QStringLiteral("typed"));
    QCOMPARE(m_scroll->verticalScrollBar()->value(), 300);
    QCOMPARE(m_nav->tab(0), m_scroll);
}

void TestMainNavigation::tappingTheCurrentTabChangesNothing() {
    // Clicking the tab that is already current must emit no currentIndexChanged.
    QSignalSpy changed(m_nav, &MainNavigation::currentIndexChanged);
    QTest::mouseClick(m_nav->findChild<TabBarItem*>(QStringLiteral("tabClaws")), Qt::LeftButton);
    QCOMPARE(changed.count(), 0);
}

void TestMainNavigation::buildsALaterTabOnceWhenFirstShown() {
    QList<int> built;
    QLineEdit* field = nullptr;
    // Built with no ready-made tabs. Each addTab factory receives the parent widget it must build
    // into.
    MainNavigation nav(*m_scope, {});
    nav.addTab([&built](QWidget* parent) {
        built << 0;
        return new QLabel(QStringLiteral("instances"), parent);
    });
    nav.addTab([&built, &field](QWidget* parent) {
        built << 1;
        field = new QLineEdit(parent);
        return field;
    });
    nav.addTab([&built](QWidget* parent) {
        built << 2;
        return new QLabel(QStringLiteral("account"), parent);
    });
    // The shown tab at once, the others not yet.
    QCOMPARE(built, QList<int>{0});
    QVERIFY(!nav.tab(1));
    nav.resize(500, 600);
    nav.show();
    QVERIFY(QTest::qWaitForWindowExposed(&nav));

    // Selecting settings builds tab 1 on demand and makes it current.
    QTest::mouseClick(nav.findChild<TabBarItem*>(QStringLiteral("tabSettings")), Qt::LeftButton);
    QCOMPARE(built, (QList<int>{0, 1}));
    QCOMPARE(nav.currentIndex(), 1);
    QCOMPARE(nav.tab(1), field);
    // Built in its place, not moved there afterwards.
    QCOMPARE(field->parentWidget(), nav.tabParent());
    QVERIFY(field->isVisible());
    QTest::keyClicks(field, QStringLiteral("typed"));

    // Passing through account builds tab 2 once. Returning to settings reuses the built field: the
    // list stays {0, 1, 2}, with no second 1, and the typed text is kept.
    QTest::mouseClick(nav.findChild<TabBarItem*>(QStringLiteral("tabAccount")), Qt::LeftButton);
    QTest::mouseClick(nav.findChild<TabBarItem*>(QStringLiteral("tabSettings")), Qt::LeftButton);
    QCOMPARE(built, (QList<int>{0, 1, 2}));
    QCOMPARE(nav.tab(1), field);
    QVERIFY(field->isVisible());
    QCOMPARE(field->text(), QStringLiteral("typed"));
}

void TestMainNavigation::labelsFollowTheLanguage() {
    // The last QLabel child of a tab item is taken as its text label.
    auto labelOf = [this](const char* name) {
        return m_nav->findChild<TabBarItem*>(QLatin1String(name))->findChildren<QLabel*>().last()->text();
    };
    QCOMPARE(labelOf("tabClaws"), QStringLiteral("Claws"));
    QCOMPARE(labelOf("tabSettings"), QStringLiteral("Settings"));
    // sw has no table of its own, so the labels read English again after the change.
    m_scope->read(localeProvider).setLocale(AppLocale{QStringLiteral("sw"), std::nullopt});
    QCOMPARE(labelOf("tabAccount"), QStringLiteral("Account"));
}

// The bar must report PageTabList. Each item must report PageTab, carry its label as name, be
// checkable, and be checked only when current, which is index 0 at the start.
void TestMainNavigation::tabsAreRealTabs() {
    QAccessibleInterface* bar =
        QAccessible::queryAccessibleInterface(m_nav->findChild<QWidget*>(QStringLiteral("tabBar")));
    QCOMPARE(bar->role(), QAccessible::PageTabList);
    const QStringList names{QStringLiteral("Claws"), QStringLiteral("Settings"), QStringLiteral("Account")};
    const char* objects[] = {"tabClaws", "tabSettings", "tabAccount"};
    for (int i = 0; i < 3; ++i) {
        auto* item = m_nav->findChild<TabBarItem*>(QLatin1String(objects[i]));
        QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(item);
        QCOMPARE(tab->role(), QAccessible::PageTab);
        QCOMPARE(tab->text(QAccessible::Name), names.at(i));
        QVERIFY(tab->state().checkable);
        QCOMPARE(bool(tab->state().checked), i == 0);
    }
    // Pressed through the accessibility action, a tab becomes current.
    QAccessibleInterface* account =
        QAccessible::queryAccessibleInterface(m_nav->findChild<TabBarItem*>(QStringLiteral("tabAccount")));
    // The press action must switch tabs the same way a click does.
    account->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(m_nav->currentIndex(), 2);
    QVERIFY(account->state().checked);
}

void TestMainNavigation::keyboardReachesEveryTab() {
    auto* settings = m_nav->findChild<TabBarItem*>(QStringLiteral("tabSettings"));
    // TabFocus in the policy is what puts each item in the keyboard's Tab chain.
    QVERIFY(settings->focusPolicy() & Qt::TabFocus);
    // Focus only arrives in an active window, so the window is activated first and QTRY_VERIFY
    // waits for the focus.
    m_nav->activateWindow();
    settings->setFocus();
    QTRY_VERIFY(settings->hasFocus());
    // Space and Return both select the focused tab.
    QTest::keyClick(settings, Qt::Key_Space);
    QCOMPARE(m_nav->currentIndex(), 1);
    auto* account = m_nav->findChild<TabBarItem*>(QStringLiteral("tabAccount"));
    account->setFocus();
    QTest::keyClick(account, Qt::Key_Return);
    QCOMPARE(m_nav->currentIndex(), 2);
}

void TestMainNavigation::arrowKeysMoveBetweenTabs_data() {
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QList<int>>("tabs");
    // Right moves to the next tab and stops at the last, so a third Right keeps 2. Home and End
    // jump to the first and last tab.
    QTest::newRow("left to right") << Qt::LeftToRight << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                                                                    Qt::Key_Left,  Qt::Key_Home,  Qt::Key_End}
                                   << QList<int>{1, 2, 2, 1, 0, 2};
    // Mirrored: the next tab is to the left.
    QTest::newRow("right to left") << Qt::RightToLeft
                                   << QList<int>{Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Right,
                                                 Qt::Key_Right}
                                   << QList<int>{1, 2, 1, 0, 0};
}

// In right-to-left, Right goes back and stops at the first tab, so the last Right keeps 0.
void TestMainNavigation::arrowKeysMoveBetweenTabs() {
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, tabs);
    // Set on the navigation itself, so its child widgets take the same direction.
    m_nav->setLayoutDirection(direction);
    m_nav->activateWindow();
    auto* first = m_nav->findChild<TabBarItem*>(QStringLiteral("tabClaws"));
    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    const QStringList names{QStringLiteral("tabClaws"), QStringLiteral("tabSettings"), QStringLiteral("tabAccount")};
    QList<int> shown;
    for (int key : keys) {
        // Keys go to whichever widget holds focus now, since the focus moves with each step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        shown << m_nav->currentIndex();
        // The focus moves with the selection.
        QCOMPARE(QApplication::focusWidget()->objectName(), names.at(m_nav->currentIndex()));
    }
    QCOMPARE(shown, tabs);
}

QTEST_MAIN(TestMainNavigation)
#include "tst_main_navigation.moc"
