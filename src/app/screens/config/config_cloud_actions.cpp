// The cloud actions of the credentials tab: the Cloud Sync card's three and each card's two.
#include "screens/config/config_screen.h"

#include <algorithm>

#include <QPointer>

#include "core/detached.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_shades.h"
#include "core/ui/app_dialog.h"
#include "providers/auth_provider.h"
#include "providers/claw_provider.h"
#include "providers/provider_config_provider.h"
#include "screens/config/rotation_animation.h"

namespace {

// These keys take their values from State rather than from a line edit.
const QString kOvhEndpointKey = QStringLiteral("config_ovh_endpoint");
const QString kAwsRegionKey = QStringLiteral("config_aws_region");

} // namespace

// Builds a list of (environment variable name, value) pairs, one per storage key of the provider,
// in ProviderConfigKeys order. An unknown provider gives an empty list. The endpoint and region
// come from the state, and every other key comes from fieldText.
StringMap ConfigScreen::_getProviderTokenMap(const QString& providerId) const {
    StringMap map;
    const QStringList* keys = ProviderConfigKeys::of(providerId);
    if (!keys)
        return map;
    for (const QString& key : *keys) {
        QString value = key == kOvhEndpointKey ? m_state.ovhEndpoint
                        : key == kAwsRegionKey ? m_state.awsRegion
                                               : fieldText(key);
        map.emplace_back(ConfigKeyEnvVars::of(key), std::move(value));
    }
    return map;
}

// A client of this action's own, carrying a freshly fetched ID token; nullptr without a token.
QCoro::Task<std::unique_ptr<ApiClient>> ConfigScreen::_authorisedClient() {
    // Read before the wait: the tab may be gone when the token arrives.
    const ApiClient::Options backend =
        m_options.backend ? *m_options.backend : m_scope.read(sharedApiClientProvider).client->options();
    // Any exception while fetching the token counts as no token. Callers then only ever see a null
    // client and show their sign-in message.
    std::optional<QString> token;
    try {
        if (m_options.idToken) {
            auto fetch = m_options.idToken();
            token = co_await fetch;
        } else {
            auto fetch = m_scope.read(authServiceProvider).getIdToken();
            token = co_await fetch;
        }
    } catch (...) {
        token.reset();
    }
    if (!token)
        co_return std::unique_ptr<ApiClient>();
    // Each call builds a new client from the copied options and attaches the token. The caller
    // owns it until its action finishes.
    auto client = std::make_unique<ApiClient>(backend);
    client->authToken = token;
    co_return client;
}

// The member pointer picks which per-provider map to change, syncingProviders or
// deletingProviders. Going through setState means applyState runs only when the flag actually
// changes.
void ConfigScreen::setProviderFlag(QHash<QString, bool> State::*map, const QString& providerId, bool value) {
    State next = m_state;
    (next.*map)[providerId] = value;
    setState(std::move(next));
}

// The order matters. Unsaved edits are saved first, then the store reloads its local copy, so the
// push sends what was just written. Only after that are the token fetched and the push made. The
// rotation starts at once and stops at the end. Each early return for a destroyed screen skips the
// stop.
QCoro::Task<void> ConfigScreen::_syncToCloud() {
    QPointer<ConfigScreen> self(this);
    m_syncRotation->start();
    if (m_state.hasUnsavedChanges) {
        auto save = _saveConfig();
        co_await save;
        if (!self)
            co_return;
    }
    // The store is held through a QPointer because it may be destroyed during the waits that
    // follow. The push checks it before use.
    QPointer<ProviderConfigNotifier> store(&m_scope.read(providerConfigProvider));
    auto load = store->loadLocal();
    co_await load;
    if (!self)
        co_return;
    auto authorise = _authorisedClient();
    std::unique_ptr<ApiClient> client = co_await authorise;
    if (!self)
        co_return;
    if (!client) {
        showMessage(QStringLiteral("Please sign in to sync to cloud"), MaterialShades::orange700(), 4000);
    } else if (store) {
        try {
            auto sync = store->syncToCloud(client.get());
            // The count comes from the store. For example, 3 gives "Synced 3 provider(s) to
            // cloud".
            const int pushed = co_await sync;
            if (!self)
                co_return;
            showMessage(QStringLiteral("Synced ") + QString::number(pushed) + QStringLiteral(" provider(s) to cloud"),
                        MaterialShades::green700(), 4000, QStringLiteral("cloud-check"));
        } catch (const ProviderConfigSyncError& error) {
            if (!self)
                co_return;
            showMessage(QStringLiteral("Cloud sync failed: Exception: ") + error.message(), MaterialShades::red700());
        }
    }
    m_syncRotation->stop();
}

// Needs a token first, and without one it stops the rotation and returns. The store then pulls
// from the backend, and _loadConfig reads the secure store back into the fields, so the tab shows
// the stored entries after the pull.
QCoro::Task<void> ConfigScreen::_loadFromCloud() {
    QPointer<ConfigScreen> self(this);
    m_loadRotation->start();
    auto authorise = _authorisedClient();
    std::unique_ptr<ApiClient> client = co_await authorise;
    if (!self)
        co_return;
    if (!client) {
        showMessage(QStringLiteral("Please sign in to load from cloud"), MaterialShades::orange700(), 4000);
        m_loadRotation->stop();
        co_return;
    }
    QPointer<ProviderConfigNotifier> store(&m_scope.read(providerConfigProvider));
    auto load = store->loadFromCloud(client.get());
    co_await load;
    if (!self)
        co_return;
    auto refill = _loadConfig();
    co_await refill;
    if (!self)
        co_return;
    showMessage(QStringLiteral("Loaded from cloud"), MaterialShades::blue700(), 4000, QStringLiteral("cloud-arrow-down"));
    m_loadRotation->stop();
}

// The confirm button holds the screen through a QPointer and starts the deletion only if the
// screen still exists when it is pressed. Cancel does nothing.
void ConfigScreen::_confirmDeleteAll() {
    QPointer<ConfigScreen> self(this);
    DialogButton cancel{QStringLiteral("Cancel"), QStringLiteral("deleteAllCancel"), QColor(), false, {}};
    DialogButton confirm{QStringLiteral("Delete All"), QStringLiteral("deleteAllConfirm"), AppColors::primary(), false,
                         [self] {
                             if (self)
                                 detached(self->_deleteAllCloudTokens());
                         }};
    confirm.isDestructive = true;
    AppDialog::show(this, QStringLiteral("Delete All Cloud Tokens"),
                    QStringLiteral("This will permanently delete all your tokens stored in the cloud. Local tokens "
                                   "will not be affected.\n\nAre you sure you want to continue?"),
                    {cancel, confirm});
}

// Sends one delete request per provider in ProviderConfigKeys::all(), one after another, and
// counts the requests that resolve true. For example, with 5 providers of which 2 resolve true,
// the message reads "Deleted 2 cloud token(s)". When none do, a grey "No cloud tokens to delete"
// is shown.
QCoro::Task<void> ConfigScreen::_deleteAllCloudTokens() {
    QPointer<ConfigScreen> self(this);
    auto authorise = _authorisedClient();
    std::unique_ptr<ApiClient> client = co_await authorise;
    if (!self)
        co_return;
    if (!client) {
        showMessage(QStringLiteral("Please sign in to delete cloud tokens"), MaterialShades::orange700());
        co_return;
    }
    int deleted = 0;
    for (const auto& [provider, keys] : ProviderConfigKeys::all()) {
        auto remove = client->deleteProviderConfig(provider);
        if (co_await remove)
            ++deleted;
        // The check after each request stops the loop as soon as the tab is gone.
        if (!self)
            co_return;
    }
    if (deleted == 0)
        showMessage(QStringLiteral("No cloud tokens to delete"), MaterialShades::grey700(), 4000, QStringLiteral("trash"));
    else
        showMessage(QStringLiteral("Deleted ") + QString::number(deleted) + QStringLiteral(" cloud token(s)"),
                    MaterialShades::red700(), 4000, QStringLiteral("trash"));
}

// Refuses when every value in the map is empty. Values taken from the state count too, so a set
// endpoint or region passes this check. The map is captured by value now, so edits made while the
// token is fetched do not change what is sent.
QCoro::Task<void> ConfigScreen::_syncSingleProviderToCloud(QString providerId) {
    const StringMap map = _getProviderTokenMap(providerId);
    const bool anyValue =
        std::any_of(map.cbegin(), map.cend(), [](const auto& entry) { return !entry.second.isEmpty(); });
    if (!anyValue) {
        showMessage(QStringLiteral("No token to sync"), MaterialShades::orange700());
        co_return;
    }
    auto run = _runCardCloudAction(
        providerId, {&State::syncingProviders, QStringLiteral("Please sign in to sync"),
                     [providerId, map](ApiClient& client) { return client.upsertProviderConfig(providerId, map); },
                     providerId + QStringLiteral(" synced to cloud"), MaterialShades::green700(),
                     QStringLiteral("cloud-check"), QStringLiteral("Failed to sync ") + providerId});
    co_await run;
}

// The dialog's title names the provider. Only the confirm button starts the deletion, and only if
// the screen still exists.
void ConfigScreen::_confirmDeleteSingle(const QString& providerId) {
    QPointer<ConfigScreen> self(this);
    DialogButton cancel{QStringLiteral("Cancel"), QStringLiteral("deleteCloudCancel"), QColor(), false, {}};
    DialogButton confirm{QStringLiteral("Delete"), QStringLiteral("deleteCloudConfirm"), MaterialShades::orange400(),
                         false, [self, providerId] {
                             if (self)
                                 detached(self->_deleteSingleProviderFromCloud(providerId));
                         }};
    confirm.isDestructive = true;
    AppDialog::show(this, QStringLiteral("Delete ") + providerId + QStringLiteral(" from cloud?"),
                    QStringLiteral("This will remove the token from cloud storage. Your local token will not be "
                                   "affected."),
                    {cancel, confirm});
}

QCoro::Task<void> ConfigScreen::_deleteSingleProviderFromCloud(QString providerId) {
    auto run = _runCardCloudAction(providerId,
                                   {&State::deletingProviders, QStringLiteral("Please sign in to delete"),
                                    [providerId](ApiClient& client) { return client.deleteProviderConfig(providerId); },
                                    providerId + QStringLiteral(" deleted from cloud"), MaterialShades::orange700(),
                                    QStringLiteral("trash"), QStringLiteral("Failed to delete ") + providerId});
    co_await run;
}

// This is the shared path of both per-card actions. It sets the provider's busy flag, starts the
// one rotation wired to every card's busy angle, fetches a client, runs the request and reports
// the result. The message comes from the action's texts, for success or for a false result.
// Finally it clears the flag and stops the rotation.
QCoro::Task<void> ConfigScreen::_runCardCloudAction(QString providerId, CardCloudAction action) {
    QPointer<ConfigScreen> self(this);
    setProviderFlag(action.busy, providerId, true);
    m_cardActionRotation->start();
    auto authorise = _authorisedClient();
    std::unique_ptr<ApiClient> client = co_await authorise;
    if (!self)
        co_return;
    if (!client) {
        showMessage(action.signInMessage, MaterialShades::orange700(), 4000);
    } else {
        // The request gets the client by reference. The client stays alive here until the awaited
        // request finishes.
        auto request = action.request(*client);
        const bool done = co_await request;
        if (!self)
            co_return;
        if (done)
            showMessage(action.doneMessage, action.doneColor, 4000, action.doneIcon);
        else
            showMessage(action.failedMessage, MaterialShades::red700(), 4000, QStringLiteral("warning-circle"));
    }
    setProviderFlag(action.busy, providerId, false);
    m_cardActionRotation->stop();
}
