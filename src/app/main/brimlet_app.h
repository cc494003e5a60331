#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "core/l10n/app_locale.h"
#include "screens/account/link_account_screen.h"
#include "screens/claws/claws_routes.h"
#include "screens/config/config_screen.h"

class MainNavigation;
class PageStack;
class RootScope;

// What the shell's tabs reach beyond the root scope: the link page's logo, the credentials tab's
// outside services, and where the instances tab leads. Tests point them at local servers.
struct BrimletAppOptions {
    LinkAccountScreen::Options link = LinkAccountScreen::Options::defaults();
    ConfigScreenOptions config;
    // Empty: the application's routes.
    std::function<ClawsRoutes(RootScope&)> clawsRoutes;
};

// The root of the user interface: the dark theme, the language of localeProvider, and the page
// stack whose root page is the three-tab shell. It owns the root scope, which outlives every
// screen built over it.
class BrimletApp final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrimletApp)
public:
    using Options = BrimletAppOptions;

    explicit BrimletApp(std::unique_ptr<RootScope> scope, Options options = {}, QWidget* parent = nullptr);
    ~BrimletApp() override;

    RootScope& scope() const { return *m_scope; }
    PageStack* home() const { return m_home; }
    MainNavigation* navigation() const { return m_navigation; }
    // The supported locale the interface shows now.
    const AppLocale& locale() const { return m_locale; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyLocale(const AppLocale& wanted);

    std::unique_ptr<RootScope> m_scope;
    AppLocale m_locale;
    PageStack* m_home = nullptr;
    MainNavigation* m_navigation = nullptr;
};
