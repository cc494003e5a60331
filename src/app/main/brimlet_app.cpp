#include "main/brimlet_app.h"

#include <QApplication>
#include <QLocale>
#include <QVBoxLayout>

#include "core/l10n/app_localizations.h"
#include "core/l10n/text_direction.h"
#include "core/state/root_scope.h"
#include "core/theme/app_theme.h"
#include "core/ui/page_stack.h"
#include "main/locale_resolution.h"
#include "navigation/main_navigation.h"
#include "providers/locale_provider.h"
#include "screens/account/account_screen.h"
#include "screens/claws/claws_screen.h"
#include "screens/config/config_screen.h"

BrimletApp::BrimletApp(std::unique_ptr<RootScope> scope, Options options, QWidget* parent)
    : QWidget(parent)
    , m_scope(std::move(scope)) {
    setObjectName(QStringLiteral("brimletApp"));
    setWindowTitle(QStringLiteral("Brimlet"));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::apply(*app);

    // Before the screens are built, so they start in the language's direction.
    m_scope->watch(localeProvider, this, [this](const AppLocale& wanted) { applyLocale(wanted); });
    applyLocale(m_scope->read(localeProvider).state());

    // Built from the outside in: every screen is made in its final place, never moved under a new
    // parent once built (a move restyles and measures the whole screen again).
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_navigation = new MainNavigation(*m_scope, {});
    m_home = new PageStack(m_navigation, this);
    layout->addWidget(m_home);
    QWidget* tabs = m_navigation->tabParent();
    m_navigation->addTab(new ClawsScreen(
        *m_scope, options.clawsRoutes ? options.clawsRoutes(*m_scope) : defaultClawsRoutes(*m_scope), tabs));
    // The other two wait until they are first shown: the first frame needs neither of them, and the
    // credentials tab alone reads every provider's entries from the keychain.
    m_navigation->addTab([this, config = std::move(options.config)](QWidget* parent) mutable -> QWidget* {
        return new ConfigScreen(*m_scope, std::move(config), parent);
    });
    m_navigation->addTab([this, link = std::move(options.link)](QWidget* parent) mutable -> QWidget* {
        return new AccountScreen(*m_scope, std::move(link), parent);
    });
}

// The screens hold the scope by reference: they go first.
BrimletApp::~BrimletApp() {
    delete m_home;
}

void BrimletApp::showEvent(QShowEvent* event) {
    if (window() != this)
        window()->setWindowTitle(windowTitle());
    QWidget::showEvent(event);
}

void BrimletApp::applyLocale(const AppLocale& wanted) {
    m_locale = resolveLocale(wanted, AppLocalizations::locales());
    QLocale::setDefault(QLocale(m_locale.tag()));
    QGuiApplication::setLayoutDirection(layoutDirectionFor(m_locale));
}
