// The Azure and Google Cloud look-ups of the credentials tab: they fill the cards' fields from the
// user's own cloud account and leave the saving to the autosave.
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/detached.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_shades.h"
#include "platform/platform_services.h"
#include "screens/config/azure_box.h"
#include "screens/config/config_screen.h"
#include "screens/config/gcp_login_button.h"
#include "screens/config/provider_card.h"
#include "widgets/account_picker_sheet.h"
#include "widgets/azure_login_dialog.h"

namespace {

const QString kAzureSubscriptionKey = QStringLiteral("config_azure_subscription_id");
const QString kAzureTenantKey = QStringLiteral("config_azure_tenant_id");
const QString kGcpProjectKey = QStringLiteral("config_gcp_project_id");

// The storage keys that the look-ups fill. fillFields hands each one to setFieldText, which drops
// any key that has neither a field nor an unshown entry.
void placeInSlot(ProviderCard* card, QWidget* widget) {
    // Does nothing when the card has no sign-in slot. Otherwise the slot gets a margin-free layout
    // holding the widget.
    QWidget* slot = card->signInSlot();
    if (!slot)
        return;
    // This clears any fixed height on the slot, so the placed widget decides how tall it is.
    slot->setMinimumHeight(0);
    slot->setMaximumHeight(QWIDGETSIZE_MAX);
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
}

// Shows one row per subscription, with the display name above its ID. The chosen row index is
// mapped back into the same list, so the rows must keep the list's order. The result is nullopt
// when the anchor is already gone or the sheet returns no index.
QCoro::Task<std::optional<AzureSubscription>> showSubscriptionPicker(QPointer<QWidget> anchor,
                                                                     QList<AzureSubscription> subscriptions) {
    if (!anchor)
        co_return std::nullopt;
    AccountPickerSheet::Spec spec;
    spec.objectName = QStringLiteral("subscriptionSheet");
    spec.title = QStringLiteral("Select Subscription");
    spec.icon = QStringLiteral("cloud");
    spec.iconColor = AppColors::azureBlue();
    spec.monospaceSubtitle = true;
    spec.maxHeightFraction = 0.4;
    for (const AzureSubscription& subscription : subscriptions)
        spec.rows.append({subscription.displayName, subscription.subscriptionId});
    auto pick = AccountPickerSheet::show(anchor, std::move(spec));
    const std::optional<int> index = co_await pick;
    if (!index)
        co_return std::nullopt;
    // The index comes from the rows built above, one per subscription, so it points into this
    // list.
    co_return subscriptions.at(*index);
}

} // namespace

// This must run after m_cards is filled. Only cards with the ids "azure" and "gcp" get a widget,
// and other cards are left as they are. Each login runs detached, so the click handler returns at
// once and the coroutine guards itself against the screen going away.
void ConfigScreen::_buildAccountLookups() {
    for (ProviderCard* card : m_cards) {
        if (card->providerId() == QLatin1String("azure")) {
            m_azureBox = new AzureBox(m_options.azurePortalOrigin);
            connect(m_azureBox, &AzureBox::loginRequested, this, [this] { detached(_handleAzureLogin()); });
            connect(m_azureBox, &AzureBox::portalRequested, this, &ConfigScreen::_launchUrl);
            placeInSlot(card, m_azureBox);
        } else if (card->providerId() == QLatin1String("gcp")) {
            m_gcpLoginButton = new GcpLoginButton;
            connect(m_gcpLoginButton, &GcpLoginButton::loginRequested, this, [this] { detached(_handleGcpLogin()); });
            placeInSlot(card, m_gcpLoginButton);
        }
    }
}

// Called from applyState on every state change. Either widget is null when its card does not
// exist.
void ConfigScreen::_applyAccountLookups() {
    if (m_azureBox)
        m_azureBox->setBusy(m_state.isAzureLoggingIn);
    if (m_gcpLoginButton)
        m_gcpLoginButton->setBusy(m_state.isGcpLoggingIn);
}

// Fills fields as if the user had typed them: the cards follow, and the autosave stores them.
void ConfigScreen::fillFields(const StringMap& values) {
    for (const auto& [key, value] : values)
        setFieldText(key, value);
    // The cards re-check their configured look only after every value is set. _onChanged then
    // marks the tab dirty and restarts the autosave timer.
    for (ProviderCard* card : m_cards)
        card->refreshConfigured();
    _onChanged();
}

// Sets isAzureLoggingIn and hands the sign-in service two UI callbacks: a login web view and the
// subscription picker. A result fills the subscription and tenant fields. Any exception becomes
// one generic message. The busy flag is cleared at the end unless the screen was destroyed during
// the wait.
QCoro::Task<void> ConfigScreen::_handleAzureLogin() {
    QPointer<ConfigScreen> self(this);
    State busy = m_state;
    busy.isAzureLoggingIn = true;
    setState(std::move(busy));

    AzureSignInUi ui;
    // Both callbacks hold the screen through a QPointer, so a screen destroyed mid-sign-in shows
    // up as a null pointer. The picker then yields nullopt.
    ui.showLoginWebView = [self, webViews = m_options.webViews](QUrl authUrl, QString redirectUri) {
        return AzureLoginDialog::show(self.data(), std::move(authUrl), std::move(redirectUri), webViews);
    };
    ui.showSubscriptionPicker = [self](QList<AzureSubscription> subscriptions) {
        return showSubscriptionPicker(QPointer<QWidget>(self.data()), std::move(subscriptions));
    };
    try {
        auto signIn = AzureAuthService::signIn(QPointer<QObject>(this), std::move(ui), m_options.azure);
        const std::optional<AzureCredentials> credentials = co_await signIn;
        // An empty result fills nothing and shows no message. The busy flag is still cleared
        // below.
        if (self && credentials) {
            fillFields(
                {{kAzureSubscriptionKey, credentials->subscriptionId}, {kAzureTenantKey, credentials->tenantId}});
            showMessage(QStringLiteral("Subscription & Tenant ID filled"), MaterialShades::green700(), 4000,
                        QStringLiteral("check-circle"));
        }
    } catch (...) {
        // The failure's own text is not shown: the manual way is.
        if (self)
            showMessage(QStringLiteral("Login failed. Try manual entry with the buttons above."),
                        MaterialShades::red700(), 4000);
    }
    if (!self)
        co_return;
    State done = m_state;
    done.isAzureLoggingIn = false;
    setState(std::move(done));
}

// Uses the sign-in object from the options when one is given, otherwise the platform's. The
// project picker is awaited inside the try, so its exceptions land in the same handlers. Each
// handler only records text, and a single message is shown after the screen check.
QCoro::Task<void> ConfigScreen::_handleGcpLogin() {
    QPointer<ConfigScreen> self(this);
    State busy = m_state;
    busy.isGcpLoggingIn = true;
    setState(std::move(busy));

    GoogleSignIn* googleSignIn = m_options.googleSignIn ? m_options.googleSignIn : m_scope.platform().googleSignIn;
    QString failure;
    try {
        auto signIn = GcpAuthService::signInAndGetProjects(googleSignIn, m_options.gcp);
        const QList<GcpProject> projects = co_await signIn;
        // The screen is gone, so there is no busy flag left to clear.
        if (!self)
            co_return;
        // An empty project list is not a failure. It shows an orange notice, and the busy flag is
        // cleared below as usual.
        if (projects.isEmpty()) {
            showMessage(QStringLiteral("No GCP projects found in your account"), MaterialShades::orange700(), 4000);
        } else {
            auto picker = _showGcpProjectPicker(projects);
            co_await picker;
        }
    } catch (const GcpAuthError& error) {
        failure = QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    if (!self)
        co_return;
    // failure stays a null string unless one of the handlers above assigned it.
    if (!failure.isNull())
        showMessage(QStringLiteral("Failed to login: ") + failure, MaterialShades::red700());
    State done = m_state;
    done.isGcpLoggingIn = false;
    setState(std::move(done));
}

// Lists each project's name with its ID and maps the chosen index back into the same list. A
// dismissed sheet, or a screen destroyed during the wait, fills nothing.
QCoro::Task<void> ConfigScreen::_showGcpProjectPicker(QList<GcpProject> projects) {
    QPointer<ConfigScreen> self(this);
    AccountPickerSheet::Spec spec;
    spec.objectName = QStringLiteral("projectSheet");
    spec.title = QStringLiteral("Select GCP Project");
    spec.icon = QStringLiteral("cloud");
    spec.iconColor = AppColors::primary();
    for (const GcpProject& project : projects)
        spec.rows.append({project.name, project.projectId});
    auto pick = AccountPickerSheet::show(this, std::move(spec));
    const std::optional<int> index = co_await pick;
    if (!index || !self)
        co_return;
    const GcpProject& project = projects.at(*index);
    // Only the project ID is stored. The name appears just in the confirmation message.
    fillFields({{kGcpProjectKey, project.projectId}});
    showMessage(QStringLiteral("Selected: ") + project.name, MaterialShades::green700(), 4000, QStringLiteral("check-circle"));
}
