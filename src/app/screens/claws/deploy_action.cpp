// The deploy action of TestDeployScreen: sign-in, token, price, credentials, the request, then the
// new instance's first log entries, its provisioning poll, the upload of those entries and the list
// reload. The run holds the form's state and the screen only weakly, so a deployment that has
// started goes on after the screen closes; only what shows on the screen is left out then.

#include <exception>
#include <memory>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/console.h"
#include "core/errors.h"
#include "core/one_shot.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/ui/app_dialog.h"
#include "core/ui/icons.h"
#include "core/ui/label.h"
#include "core/ui/snack_bar.h"
#include "providers/auth_provider.h"
#include "providers/claw_provider.h"
#include "providers/provider_config_provider.h"
#include "providers/provision_progress_provider.h"
#include "screens/claws/deploy_reply.h"
#include "screens/claws/deploy_screen.h"
#include "services/api_client.h"

namespace {

constexpr int successSnackMs = 3000;

// The run cannot go on without the scope its containers live in (the process is ending).
struct ScopeGone final : std::exception {
    const char* what() const noexcept override { return "The application is closing"; }
};

RootScope& need(const QPointer<RootScope>& scope) {
    if (!scope)
        throw ScopeGone();
    return *scope;
}

void print(const QString& line) {
    Console::print(line);
}

// Started without waiting; the client prints its own failure line.
QCoro::Task<void> uploadLogs(std::shared_ptr<ApiClient> client, QString clawId, std::vector<Json> entries) {
    auto upload = client->appendProvisionLogs(std::move(clawId), std::move(entries));
    co_await upload;
}

// What the failure path shows for a failure of the steps.
struct FailureText {
    QString text;
    bool needsProviderToken = false;
};

FailureText failureTextOf(const std::exception_ptr& failure) {
    FailureText result{describeError(failure)};
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& e) {
        const std::optional<Json>& body = e.body();
        if (body && body->is_object()) {
            const auto message = body->find("message");
            if (message != body->end() && !message->is_null())
                result.text = DeployReply::shownTextOf(*message);
            else if (!e.message().isEmpty())
                result.text = e.message();
        } else if (!e.message().isEmpty()) {
            result.text = e.message();
        }
        if (e.statusCode() == 401)
            result.text = QStringLiteral("Authentication failed (") + result.text +
                          QStringLiteral("). Please restart the app and try again.");
        result.needsProviderToken = result.text.contains(QStringLiteral("No API token configured")) ||
                                    result.text.contains(QStringLiteral("provider token"));
    } catch (...) {
    }
    return result;
}

} // namespace

void TestDeployScreen::_handleDeploy() {
    // 1. The name is read now; everything else when the steps reach it.
    if (m_state->isDeploying)
        return;
    if (m_nameController->text().trimmed().isEmpty()) {
        m_state->errorMessage = QStringLiteral("Please enter a name for your OpenClaw");
        _applyState();
        return;
    }
    _deploy(QPointer<TestDeployScreen>(this), m_state, QPointer<RootScope>(&m_scope),
            m_nameController->text().trimmed());
}

QCoro::Task<void> TestDeployScreen::_deploy(QPointer<TestDeployScreen> screen, std::shared_ptr<TestDeployState> state,
                                            QPointer<RootScope> scope, QString name) {
    const auto change = [screen, state](auto&& edit) {
        edit(*state);
        if (screen)
            screen->_applyState();
    };

    // 2.
    change([](TestDeployState& s) {
        s.isDeploying = true;
        s.errorMessage.reset();
        s.deployStatus = QStringLiteral("Initializing...");
    });

    std::exception_ptr failure;
    try {
        auto steps = _deploySteps(screen, state, scope, name);
        co_await steps;
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        const FailureText shown = failureTextOf(failure);
        if (shown.needsProviderToken && screen && screen->_isMounted()) {
            auto dialog = screen->_showTokenRequiredDialog(state->selectedProvider);
            co_await dialog;
        } else {
            change([&shown](TestDeployState& s) { s.errorMessage = shown.text; });
        }
    }
    // Every end, regular, stopped or failed.
    change([](TestDeployState& s) { s.isDeploying = false; });
}

QCoro::Task<void> TestDeployScreen::_deploySteps(QPointer<TestDeployScreen> screen,
                                                 std::shared_ptr<TestDeployState> state, QPointer<RootScope> scope,
                                                 QString name) {
    const auto change = [screen, state](auto&& edit) {
        edit(*state);
        if (screen)
            screen->_applyState();
    };
    const auto stop = [&change](const QString& message) {
        change([&message](TestDeployState& s) {
            s.isDeploying = false;
            s.errorMessage = message;
            s.deployStatus.clear();
        });
    };

    // 3. The shared client, held for the whole run; the containers are the scope's.
    std::shared_ptr<ApiClient> client = need(scope).read(sharedApiClientProvider).client;
    need(scope).read(apiClientProvider);
    QPointer<AuthService> auth(&need(scope).read(authServiceProvider));

    // 4.
    change([](TestDeployState& s) { s.deployStatus = QStringLiteral("Signing in..."); });
    auto signIn = auth->ensureSignedIn();
    const std::optional<AppUser> signedIn = co_await signIn;
    print(QStringLiteral("DEBUG: ensureSignedIn result: ") + DeployReply::describeUser(signedIn));
    const std::optional<AppUser> current = auth ? auth->currentUser() : std::nullopt;
    print(QStringLiteral("DEBUG: currentUser: ") + DeployReply::describeUser(current));
    if (!current) {
        stop(QStringLiteral("Failed to sign in. Please check your internet connection and try again."));
        co_return;
    }

    // 5.
    change([](TestDeployState& s) { s.deployStatus = QStringLiteral("Getting auth token..."); });
    std::optional<QString> token;
    try {
        if (!auth)
            throw ScopeGone();
        auto fetch = auth->getIdToken();
        token = co_await fetch;
    } catch (...) {
        print(QStringLiteral("DEBUG: getIdToken error: ") + describeError(std::current_exception()));
    }

    // 6. One retry, through a fresh sign-in.
    if (!token || token->isEmpty()) {
        print(QStringLiteral("DEBUG: token null, re-authenticating..."));
        try {
            if (!auth)
                throw ScopeGone();
            auto signOut = auth->signOut();
            co_await signOut;
            if (!auth)
                throw ScopeGone();
            auto again = auth->ensureSignedIn();
            co_await again;
            if (!auth)
                throw ScopeGone();
            auto retry = auth->getIdToken();
            token = co_await retry;
        } catch (...) {
            print(QStringLiteral("DEBUG: re-auth getIdToken error: ") + describeError(std::current_exception()));
        }
    }

    // 7. Only the length: the token itself never reaches the console.
    print(QStringLiteral("DEBUG: token length: %1").arg(token ? token->size() : 0));

    // 8.
    if (!token || token->isEmpty()) {
        stop(QStringLiteral("Failed to get auth token. Please try signing out and back in."));
        co_return;
    }

    // 9.
    client->authToken = *token;

    // 10.
    change([](TestDeployState& s) {
        s.deployStatus = QStringLiteral("Creating server on ") + s.selectedProvider + QStringLiteral("...");
    });

    // 11. The form's choices are taken once, here, with the price of the plan taken: a tap while the
    // credentials load cannot send one plan with another's price, or one provider's plan with
    // another's region.
    const TestDeployState chosen = *state;
    const QString provider = chosen.selectedProvider;
    const QString planId = chosen.selectedPlan;
    const double price = DeployReply::priceMonthly(DeployTables::plansFor(provider), planId);

    // 12. The credentials just saved on the credentials tab count.
    QPointer<ProviderConfigNotifier> credentials(&need(scope).read(providerConfigProvider));
    auto load = credentials->loadLocal();
    co_await load;
    if (!credentials)
        throw ScopeGone();
    const std::optional<StringMap> userTokens = credentials->state().getTokensForProvider(provider);
    print(QStringLiteral("DEBUG: userTokens for ") + provider + QStringLiteral(": ") +
          DeployReply::describeVariableNames(userTokens));

    // 13. The choices of step 11; the name as it was at the start.
    DeployTestClawArgs args;
    args.name = name;
    args.provider = provider;
    args.planId = planId;
    args.location = chosen.selectedRegion;
    args.priceMonthly = price;
    args.appTypes = chosen.selectedAppTypes;
    args.deploymentMethod = chosen.deploymentMethod;
    args.providerToken = userTokens;
    args.storageConfigId = chosen.selectedStorageId;
    auto deploy = client->deployTestClaw(std::move(args));
    const Json reply = co_await deploy;

    // 14.
    print(QStringLiteral("DEBUG: deployTestClaw result: ") + Console::redactedBody(reply));

    // 15. Only the boolean true is success.
    const auto success = reply.find("success");
    if (success == reply.end() || !success->is_boolean() || !success->get<bool>()) {
        const auto message = reply.find("message");
        const QString text = message != reply.end() && !message->is_null() ? DeployReply::shownTextOf(*message)
                                                                           : QStringLiteral("Failed to deploy");
        change([&text](TestDeployState& s) { s.errorMessage = QStringLiteral("Failed to deploy: ") + text; });
        co_return;
    }

    // 16.
    const std::optional<Json> data = DeployReply::dataOf(reply);
    print(QStringLiteral("DEBUG: data: ") + (data ? Console::redactedBody(*data) : QStringLiteral("null")));
    const std::optional<QString> clawId = data ? DeployReply::clawIdOf(*data) : std::nullopt;
    print(QStringLiteral("DEBUG: extracted clawId: ") + clawId.value_or(QStringLiteral("null")));

    // 17.
    if (!clawId) {
        print(QStringLiteral("DEBUG: clawIdStr is null or empty, not navigating"));
        change([](TestDeployState& s) {
            s.errorMessage = QStringLiteral("Deployment succeeded but no claw ID returned");
        });
        co_return;
    }

    // 18. From here on the instance exists: these steps run whether or not the screen is still shown.
    print(QStringLiteral("DEBUG: Starting progress tracking..."));
    const QList<LogEntry> entries = DeployReply::seededLogEntries(*data, LogEntry::currentTimestamp());

    // 19.
    MultiProvisionProgressNotifier& progress = need(scope).read(multiProvisionProgressProvider);
    progress.setInitialLogs(*clawId, entries);
    progress.startTracking(*clawId);

    // 20. Not awaited; its result does not matter here.
    uploadLogs(client, *clawId, DeployReply::logEntriesJson(entries));

    // 21.
    print(QStringLiteral("DEBUG: Force refreshing claws list..."));
    QPointer<ClawNotifier> claws(&need(scope).read(clawNotifierProvider));
    auto reload = claws->loadClaws();
    co_await reload;

    // 22.
    const bool mounted = screen && screen->_isMounted();
    print(QStringLiteral("DEBUG: mounted=%1, about to navigate...")
              .arg(mounted ? QStringLiteral("true") : QStringLiteral("false")));
    if (!mounted) {
        print(QStringLiteral("DEBUG: NOT mounted, skipping navigation"));
        co_return;
    }
    print(QStringLiteral("DEBUG: Showing snackbar and popping..."));
    SnackBar::success(screen->window(), QStringLiteral("Deployment started! Check progress in the list."),
                      successSnackMs, QStringLiteral("check-circle"));
    print(QStringLiteral("DEBUG: Popping deploy screen..."));
    screen->_close();
    print(QStringLiteral("DEBUG: Deploy screen popped"));
}

QCoro::Task<void> TestDeployScreen::_showTokenRequiredDialog(QString providerId) {
    QPointer<TestDeployScreen> self(this);
    const QString text = QStringLiteral("No API token configured for ") + providerId +
                         QStringLiteral(". You need to configure your provider token to deploy.");
    QList<DialogButton> buttons{
        DialogButton{QStringLiteral("Cancel"), QStringLiteral("tokenDialogCancel"), AppColors::textSecondary(), false,
                     nullptr, false},
        DialogButton{QStringLiteral("Go to Settings"), QStringLiteral("tokenDialogSettings"), AppColors::primary(),
                     true,
                     [self] {
                         if (self)
                             self->_openConfigScreen();
                     },
                     true},
    };
    // The title carries an amber icon, so the dialog gets it as part of its body.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(QStringLiteral("warning"), IconStyle::fill, AppColors::amber(), 24));
    titleRow->addWidget(icon);
    QLabel* title = Kit::label(QStringLiteral("API Token Required"), TextStyle::titleLarge);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setWordWrap(true);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    QLabel* message = Kit::label(text, TextStyle::bodyMedium);
    message->setObjectName(QStringLiteral("dialogText"));
    message->setWordWrap(true);
    Kit::setTextColor(message, AppColors::textTertiary());
    column->addWidget(message);
    AppDialog* dialog = AppDialog::showWidget(this, QString(), body, std::move(buttons), true);
    if (!dialog)
        co_return;
    // Closed by a button, beside it or with Esc; or gone with the window.
    auto closed = std::make_shared<OneShot<bool>>();
    connect(dialog, &AppDialog::finished, dialog, [closed](int) { closed->set(true); });
    connect(dialog, &QObject::destroyed, [closed] { closed->set(true); });
    auto wait = OneShot<bool>::wait(closed, std::chrono::milliseconds(-1));
    co_await wait;
}
