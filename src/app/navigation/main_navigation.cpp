/*
 * Stacks the tab screens in a QStackedWidget above a row of TabBarItems, and keeps the shown
 * screen, the selected item and m_index in step. Screens passed in are added at once. A builder
 * tab stays empty until ensureBuilt runs it: either when setCurrentIndex first reaches that tab,
 * or right away if the tab is added at the current index. Item labels are set by retranslate, now
 * and again on every locale change. Each item's key presses pass through this widget's event
 * filter, which moves between the tabs.
 */
#include "navigation/main_navigation.h"

#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/l10n/app_localizations.h"
#include "core/ui/accessibility.h"
#include "navigation/tab_bar_item.h"
#include "providers/locale_provider.h"

namespace {
struct TabSpec {
    const char* icon;
    const char* labelKey;
    const char* objectName;
};
// The bar always has exactly these three items, and item i selects tab i. An item has no effect
// until a tab exists at its index.
constexpr TabSpec kTabs[] = {
    {"hard-drives", "nav.claws", "tabClaws"},
    {"gear-six", "nav.settings", "tabSettings"},
    {"user", "nav.account", "tabAccount"},
};
} // namespace

MainNavigation::MainNavigation(RootScope& scope, QList<QWidget*> tabs, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_body(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("mainNavigation"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_body, 1);
    // The given screens fill the first tab slots in order. Builder tabs added later come after
    // them.
    for (QWidget* tab : tabs)
        addTab(tab);

    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("tabBar"));
    bar->setProperty("role", "tabBar");
    Kit::setAccessibleRole(bar, QAccessible::PageTabList);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    for (int i = 0; i < int(std::size(kTabs)); ++i) {
        auto* item = new TabBarItem(QString::fromLatin1(kTabs[i].icon));
        item->setObjectName(QString::fromLatin1(kTabs[i].objectName));
        // Each item captures its own index. setCurrentIndex ignores the tap while no tab exists at
        // that index, or while that tab is already current.
        connect(item, &TabBarItem::tapped, this, [this, i] { setCurrentIndex(i); });
        // Routes each item's key presses to eventFilter, so arrow keys, Home and End are handled
        // here instead of by the item.
        item->installEventFilter(this);
        barLayout->addWidget(item, 1);
        m_items.append(item);
    }
    layout->addWidget(bar);

    // m_index starts at 0, so the first item is marked as selected to match. m_items is never
    // empty here because kTabs has three entries.
    m_items.first()->setSelected(true);
    // watch covers later locale changes only, so retranslate is also called once now to set the
    // first labels.
    m_scope.watch(localeProvider, this, [this](const AppLocale&) { retranslate(); });
    retranslate();
}

void MainNavigation::setCurrentIndex(int index) {
    // An index that is already current or out of range changes nothing and emits no signal.
    if (index == m_index || index < 0 || index >= m_tabs.size())
        return;
    QWidget* screen = ensureBuilt(index);
    // If a builder returned nullptr, the current tab and the selection stay as they were.
    if (!screen)
        return;
    m_index = index;
    m_body->setCurrentWidget(screen);
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setSelected(i == index);
    Q_EMIT currentIndexChanged(index);
}

bool MainNavigation::eventFilter(QObject* watched, QEvent* event) {
    const int from = int(m_items.indexOf(qobject_cast<TabBarItem*>(watched)));
    if (from < 0 || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // A key with any modifier other than the keypad flag, such as Shift+Right, is not consumed, so
    // it reaches the item as usual.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    // Left and right as they look: mirrored in a right-to-left layout.
    const int forward = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    const int last = int(m_items.size()) - 1;
    int to = from;
    switch (key->key()) {
    case Qt::Key_Right:
        // qBound clamps instead of wrapping. In a left-to-right layout, Right on the last item
        // (from = 2) gives qBound(0, 3, 2) = 2, so nothing moves.
        to = qBound(0, from + forward, last);
        break;
    case Qt::Key_Left:
        to = qBound(0, from - forward, last);
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = last;
        break;
    default:
        return false;
    }
    // Focus moves before the selection, with TabFocusReason, so the focus frame follows the
    // keyboard to the new item.
    m_items.at(to)->setFocus(Qt::TabFocusReason);
    setCurrentIndex(to);
    return true;
}

void MainNavigation::addTab(QWidget* screen) {
    m_tabs.append(Tab{screen, {}});
    m_body->addWidget(screen);
}

void MainNavigation::addTab(TabBuilder build) {
    m_tabs.append(Tab{nullptr, std::move(build)});
    // setCurrentIndex returns early for the index that is already current. So a builder added at
    // m_index (for example, the first tab when no screens were passed) must be built here, or its
    // screen would never appear.
    if (m_tabs.size() - 1 == m_index)
        ensureBuilt(m_index);
}

QWidget* MainNavigation::tabParent() const {
    return m_body;
}

QWidget* MainNavigation::tab(int index) const {
    // screen is a QPointer, so this returns nullptr once the screen has been deleted, as well as
    // before a builder tab is built.
    return index >= 0 && index < m_tabs.size() ? m_tabs.at(index).screen.data() : nullptr;
}

QWidget* MainNavigation::ensureBuilt(int index) {
    // The tab is built only when there is no screen yet and the builder is still set. After a
    // builder returns nullptr, neither is set, so this returns nullptr every time.
    if (!m_tabs.at(index).screen && m_tabs.at(index).build) {
        // Once: the builder goes with its first screen, so a tab is never built twice.
        const TabBuilder build = std::exchange(m_tabs[index].build, {});
        QWidget* screen = build(m_body);
        m_tabs[index].screen = screen;
        if (screen)
            m_body->addWidget(screen);
    }
    return m_tabs.at(index).screen;
}

void MainNavigation::retranslate() {
    const AppLocalizations l10n(m_scope.read(localeProvider).state());
    // Item i takes the label key from kTabs[i], the same entry that chose its icon.
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setLabel(l10n.translate(QString::fromLatin1(kTabs[i].labelKey)));
}
