/*
 * Keeps the user's backup remotes in state and in two local stores, mirrors each edited remote to
 * the backend, and follows backups and mounts through the notifier's own client. Remotes load at
 * construction from a preferences list plus one secure-store entry of secret fields. Every edit
 * then updates state, saves both stores and upserts or deletes the remote on the backend. A backup
 * start is polled with the token that started it until it completes, fails or runs out of polls,
 * and completion reloads the history. Mounts and unmounts share one path that bumps a counter, so
 * a mount status reply overtaken by one is dropped, and every coroutine checks through a QPointer
 * that the notifier still exists after each await.
 */
#include "providers/cloud_storage_provider.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotimer.h>

#include "core/console.h"
#include "core/errors.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "providers/auth_provider.h"
#include "providers/claw_provider.h"
#include "providers/cloud_storage_stored_form.h"

namespace {

// Keys of the remote list and the active remote id in the preferences store; the secrets live
// under kSecretsKey in the secure store as one entry for all remotes.
const QString kRemotesKey = QStringLiteral("cloud_storage_remotes");
const QString kActiveRemoteKey = QStringLiteral("cloud_storage_active_remote");
const QString kSecretsKey = QStringLiteral("cloud_storage_remote_secrets");

// The sign-in service's fresh token, read through the scope at each call.
QCoro::Task<std::optional<QString>> freshIdToken(QPointer<RootScope> scope) {
    // A scope that is already gone yields no token instead of a read through a dangling pointer.
    if (!scope)
        co_return std::nullopt;
    // The auth service is looked up at each call, so the token comes from whatever service the
    // scope holds at that moment.
    auto token = scope->read(authServiceProvider).getIdToken();
    co_return co_await token;
}

// The backend took the mount when it answers {"mounted": true}.
QCoro::Task<bool> mountTaken(ApiClient* api, QString clawId, QString remoteId) {
    // A missing reply, a non-object, a missing key, a non-boolean or false all count as not taken;
    // for example {"mounted": "yes"} gives false.
    auto mount = api->mountClawStorage(clawId, remoteId);
    const std::optional<Json> reply = co_await mount;
    if (!reply || !reply->is_object())
        co_return false;
    const auto it = reply->find("mounted");
    co_return it != reply->end() && it->is_boolean() && it->get<bool>();
}

} // namespace

CloudStorageNotifier::CloudStorageNotifier(Preferences* preferences, SecureStore* secureStore, IdTokenSource idToken,
                                           ApiClient::Options backend, std::chrono::milliseconds pollInterval,
                                           QObject* parent)
    : StateNotifier<CloudStorageState>(CloudStorageState{}, parent)
    , m_preferences(preferences)
    , m_secureStore(secureStore)
    , m_idToken(std::move(idToken))
    , m_apiClient(new ApiClient(std::move(backend), this))
    , m_pollInterval(pollInterval) {
    // Not awaited; the load runs up to its first await before the constructor returns, so the
    // state already shows isLoading.
    _loadConfig();
}

void CloudStorageNotifier::setChanges(const CloudStorageState::Changes& changes) {
    // Every state change here goes through copyWith on the current state, so each Changes value
    // only needs to name the fields it sets.
    setState(state().copyWith(changes));
}

QCoro::Task<std::optional<QString>> CloudStorageNotifier::_useFreshToken() {
    QPointer<CloudStorageNotifier> self(this);
    std::optional<QString> token;
    try {
        // With no token source the token stays empty and the client's token is cleared below.
        if (m_idToken) {
            auto fresh = m_idToken();
            token = co_await fresh;
        }
    } catch (...) {
        // A failing token source is treated like no token; the request then goes out without one.
        token.reset();
    }
    // The only throw: it reaches the caller's catch, which then sees its own QPointer null and
    // stops without touching state.
    if (!self)
        throw std::runtime_error("cloud storage closed");
    // An empty token replaces any older one, so the client never keeps a token that the source no
    // longer gives.
    m_apiClient->authToken = token;
    co_return token;
}

// ---- Stores ----

QCoro::Task<void> CloudStorageNotifier::_loadConfig() {
    QPointer<CloudStorageNotifier> self(this);
    const CloudStorageState::Changes loading{.isLoading = true};
    setChanges(loading);
    try {
        if (!m_preferences)
            throw std::runtime_error("no preferences store");
        // Decoded before the secure-store read; if the list cannot be decoded, the outer catch
        // only clears isLoading and the state keeps whatever remotes it had.
        QList<CloudStorageRemote> remotes =
            CloudStorageStoredForm::decodeRemotes(m_preferences->getString(kRemotesKey));

        std::optional<QString> secretsText;
        try {
            // A missing secure store takes the same path as a failed read: the inner catch leaves
            // secretsText empty.
            if (!m_secureStore)
                throw SecureStoreError("no secure store");
            auto read = m_secureStore->read(kSecretsKey);
            secretsText = co_await read;
        } catch (...) {
            // Secret fields stay empty; the remotes show as not configured until edited.
        }
        if (!self)
            co_return;
        const Json secrets = CloudStorageStoredForm::decodeSecrets(secretsText);

        bool carriesSecrets = false;
        // joinSecrets puts each remote's secret fields back into its config and sets
        // carriesSecrets when the stored list itself still held secrets, which triggers the
        // re-save below.
        for (CloudStorageRemote& remote : remotes)
            remote.config = CloudStorageStoredForm::joinSecrets(remote, secrets, carriesSecrets);

        CloudStorageState::Changes loaded{.remotes = remotes, .isLoading = false};
        // Without a stored active id the state's current active remote is kept.
        if (const std::optional<QString> active = m_preferences->getString(kActiveRemoteKey))
            loaded.activeRemoteId = active;
        setChanges(loaded);

        // Secrets of an older list move to the secure store now, once.
        if (carriesSecrets) {
            auto save = _saveConfig();
            co_await save;
        }
    } catch (...) {
        if (!self)
            co_return;
        const CloudStorageState::Changes failed{.isLoading = false};
        setChanges(failed);
    }
}

QCoro::Task<void> CloudStorageNotifier::_saveConfig() {
    QPointer<CloudStorageNotifier> self(this);
    // A snapshot taken before any await; a change made while these writes are pending is saved by
    // its own call.
    const CloudStorageState current = state();
    try {
        if (!m_preferences || !m_secureStore)
            throw std::runtime_error("no storage for the remotes");
        if (!m_stored || m_stored->remotes != current.remotes) {
            // The split separates secret fields from the rest; an empty secrets object becomes an
            // empty text, which below removes the secure-store entry instead of writing it.
            const CloudStorageStoredForm::Split split = CloudStorageStoredForm::split(current.remotes);
            m_stored = StoredTexts{current.remotes, split.secrets.empty() ? QString() : JsonUtil::dump(split.secrets),
                                   JsonUtil::dump(split.list)};
        }
        // Copied so that another save replacing m_stored during the awaits below does not change
        // what this save writes.
        const StoredTexts stored = *m_stored;

        // Secrets first: the preferences list is never written without them being kept.
        if (stored.secrets.isEmpty()) {
            auto removal = m_secureStore->remove(kSecretsKey);
            co_await removal;
        } else {
            auto write = m_secureStore->write(kSecretsKey, stored.secrets);
            co_await write;
        }
        if (!self)
            co_return;

        // Reached only after the secret write or removal finished without throwing; a failed
        // secure-store call skips every preferences write.
        m_preferences->setString(kRemotesKey, stored.list);
        if (current.activeRemoteId)
            m_preferences->setString(kActiveRemoteKey, *current.activeRemoteId);
        else
            m_preferences->remove(kActiveRemoteKey);
        // Flushes the preferences so the list and active id are kept even if the app ends right
        // after.
        m_preferences->sync();
    } catch (...) {
        // Save failures are only logged, and the message carries the error description, never a
        // remote's fields; the state is not rolled back.
        Console::print(QStringLiteral("Error saving cloud storage remotes: ") +
                       describeError(std::current_exception()));
    }
}

// ---- Remotes ----

QCoro::Task<void> CloudStorageNotifier::addRemote(StringMap config, QString name, CloudStorageType type) {
    QPointer<CloudStorageNotifier> self(this);
    // The id is a fresh UUID without braces; the two flags and the creation time are fixed here
    // for every new remote.
    const CloudStorageRemote remote{QUuid::createUuid().toString(QUuid::WithoutBraces),
                                    std::move(name),
                                    type,
                                    std::move(config),
                                    true,
                                    false,
                                    QDateTime::currentDateTime()};
    QList<CloudStorageRemote> remotes = state().remotes;
    remotes.append(remote);
    CloudStorageState::Changes added{.remotes = remotes};
    // The first remote added becomes the active one when none is active yet.
    if (!state().activeRemoteId)
        added.activeRemoteId = remote.id;
    setChanges(added);

    // Saved locally before the backend sync, so a failing backend call still leaves the remote
    // stored.
    auto save = _saveConfig();
    co_await save;
    if (!self)
        co_return;
    auto sync = _syncToBackend(remote);
    co_await sync;
}

QCoro::Task<void> CloudStorageNotifier::updateRemote(QString remoteId, CloudStorageRemote::Changes changes) {
    QPointer<CloudStorageNotifier> self(this);
    std::optional<CloudStorageRemote> updated;
    QList<CloudStorageRemote> remotes = state().remotes;
    for (CloudStorageRemote& remote : remotes) {
        // An unknown id leaves the list unchanged; it is still set and saved, but updated stays
        // empty and no backend sync follows.
        if (remote.id == remoteId) {
            remote = remote.copyWith(changes);
            updated = remote;
        }
    }
    const CloudStorageState::Changes replaced{.remotes = remotes};
    setChanges(replaced);

    auto save = _saveConfig();
    co_await save;
    if (!self || !updated)
        co_return;
    auto sync = _syncToBackend(*updated);
    co_await sync;
}

QCoro::Task<void> CloudStorageNotifier::toggleAutoSync(QString remoteId) {
    const CloudStorageRemote* remote = state().remote(remoteId);
    // An unknown id does nothing; the pointer into the state is used only before the await below.
    if (!remote)
        co_return;
    const CloudStorageRemote::Changes flipped{.autoSync = !remote->autoSync};
    auto update = updateRemote(remoteId, flipped);
    co_await update;
}

QCoro::Task<void> CloudStorageNotifier::deleteRemote(QString remoteId) {
    QPointer<CloudStorageNotifier> self(this);
    QList<CloudStorageRemote> remotes = state().remotes;
    remotes.removeIf([&remoteId](const CloudStorageRemote& remote) { return remote.id == remoteId; });
    std::optional<QString> active = state().activeRemoteId;
    // The active remote falls back to the first one left, or none when the list is empty; for
    // example deleting B from A, B, C while B is active makes A active.
    if (active == remoteId)
        active = remotes.isEmpty() ? std::nullopt : std::optional<QString>(remotes.first().id);
    const CloudStorageState::Changes removed{.remotes = remotes, .activeRemoteId = active};
    setChanges(removed);

    auto save = _saveConfig();
    co_await save;
    if (!self)
        co_return;
    try {
        auto token = _useFreshToken();
        co_await token;
        // The backend removal follows the local save; its failure is only logged and the remote
        // stays removed locally.
        auto removal = m_apiClient->deleteCloudStorageConfig(remoteId);
        co_await removal;
    } catch (...) {
        if (self)
            Console::print(QStringLiteral("Error deleting cloud storage config from backend: ") +
                           describeError(std::current_exception()));
    }
}

QCoro::Task<void> CloudStorageNotifier::setActiveRemote(QString remoteId) {
    // The id is not checked against the list; it is set and saved as given.
    const CloudStorageState::Changes changes{.activeRemoteId = std::optional<QString>(remoteId)};
    setChanges(changes);
    auto save = _saveConfig();
    co_await save;
}

QCoro::Task<void> CloudStorageNotifier::_syncToBackend(CloudStorageRemote remote) {
    QPointer<CloudStorageNotifier> self(this);
    try {
        auto token = _useFreshToken();
        co_await token;
        // The backend needs the secrets to reach the storage.
        const Json config = JsonUtil::fromStringMap(remote.config);
        auto upsert = m_apiClient->upsertCloudStorageConfig(remote.name, remote.type.id(), config, remote.isEnabled,
                                                            remote.autoSync, remote.id);
        co_await upsert;
    } catch (...) {
        if (self)
            Console::print(QStringLiteral("Error syncing cloud storage config to backend: ") +
                           describeError(std::current_exception()));
    }
}

// ---- Backups ----

QCoro::Task<bool> CloudStorageNotifier::triggerSync(QString clawId, QString remoteId) {
    QPointer<CloudStorageNotifier> self(this);
    // Set before the token is fetched, so the state shows the backup as running at once.
    const CloudStorageState::Changes starting{.isSyncing = true, .syncingRemoteId = remoteId};
    setChanges(starting);
    try {
        auto fresh = _useFreshToken();
        // Kept for every status poll of this backup.
        const std::optional<QString> token = co_await fresh;
        auto trigger = m_apiClient->triggerCloudSync(clawId, remoteId);
        const std::optional<Json> reply = co_await trigger;
        if (!self)
            co_return false;
        std::optional<QString> backupId;
        if (reply && reply->is_object()) {
            const auto id = reply->find("backupId");
            // A missing or null backupId reads as a refusal; a backupId that is not text throws
            // and its description becomes lastSyncError.
            if (id != reply->end() && !id->is_null()) {
                if (!id->is_string())
                    throw std::runtime_error("backupId is not text");
                backupId = JsonUtil::qstr(id->get<std::string>());
            }
        }
        if (!backupId) {
            const CloudStorageState::Changes refused{.isSyncing = false,
                                                     .lastSyncError = QStringLiteral("Failed to start backup")};
            setChanges(refused);
            co_return false;
        }
        auto poll = _pollBackupStatus(*backupId, token);
        co_await poll;
        if (!self)
            co_return false;
        // The outcome is read back from the state that the poll left.
        co_return !state().isSyncing && !state().lastSyncError;
    } catch (...) {
        if (!self)
            co_return false;
        const CloudStorageState::Changes failed{.isSyncing = false,
                                                .lastSyncError = describeError(std::current_exception())};
        setChanges(failed);
    }
    co_return false;
}

QCoro::Task<void> CloudStorageNotifier::_pollBackupStatus(QString backupId, std::optional<QString> token) {
    QPointer<CloudStorageNotifier> self(this);
    // Each poll first waits one interval, so with the defaults a backup times out after 60 × 5 s =
    // 300 s.
    for (int poll = 0; poll < maxStatusPolls; ++poll) {
        auto pause = QCoro::sleepFor(m_pollInterval);
        co_await pause;
        if (!self)
            co_return;
        try {
            // Other operations may have put a newer token on the client meanwhile.
            m_apiClient->authToken = token;
            auto progress = m_apiClient->getCloudSyncStatus(backupId);
            const std::vector<Json> items = co_await progress;
            if (!self)
                co_return;
            // An empty reply counts as not finished and uses up one poll.
            if (items.empty())
                continue;
            // Only the first item is read; a missing or null status leaves status empty, which
            // matches neither outcome, so polling goes on.
            const Json& item = items.front();
            QString status;
            if (const auto it = item.find("status"); it != item.end() && !it->is_null()) {
                if (!it->is_string())
                    throw std::runtime_error("status is not text");
                status = JsonUtil::qstr(it->get<std::string>());
            }
            if (status == QLatin1String("completed")) {
                const CloudStorageState::Changes done{.isSyncing = false};
                setChanges(done);
                // The history is reloaded only on completion, and its own failures are logged
                // rather than turned into a sync error.
                auto history = loadBackupHistory();
                co_await history;
                co_return;
            }
            if (status == QLatin1String("failed")) {
                QString message = QStringLiteral("Backup failed");
                if (const auto it = item.find("errorMessage"); it != item.end() && it->is_string())
                    message = JsonUtil::qstr(it->get<std::string>());
                const CloudStorageState::Changes failed{.isSyncing = false, .lastSyncError = message};
                setChanges(failed);
                co_return;
            }
        } catch (...) {
            // A status that cannot be read counts as not finished yet.
        }
    }
    if (!self)
        co_return;
    const CloudStorageState::Changes timedOut{.isSyncing = false, .lastSyncError = QStringLiteral("Backup timed out")};
    setChanges(timedOut);
}

QCoro::Task<void> CloudStorageNotifier::loadBackupHistory() {
    QPointer<CloudStorageNotifier> self(this);
    try {
        auto token = _useFreshToken();
        co_await token;
        // Without a backup id the call returns every backup, which becomes the whole history.
        auto status = m_apiClient->getCloudSyncStatus();
        const std::vector<Json> items = co_await status;
        if (!self)
            co_return;
        QList<BackupRecord> history;
        // One item that BackupRecord::fromJson rejects aborts the whole load and keeps the
        // previous history.
        for (const Json& item : items)
            history.append(BackupRecord::fromJson(item));
        const CloudStorageState::Changes loaded{.backupHistory = history};
        setChanges(loaded);
    } catch (...) {
        if (self)
            Console::print(QStringLiteral("Error loading backup history: ") + describeError(std::current_exception()));
    }
}

// ---- Mounts ----

QCoro::Task<bool> CloudStorageNotifier::mountStorage(QString clawId, QString remoteId) {
    const CloudStorageState::Changes done{.isMounting = false,
                                          .mountedClawId = std::optional<QString>(clawId),
                                          .mountedRemoteId = std::optional<QString>(remoteId)};
    // The ids are copied into the lambda, so the request does not depend on this frame.
    auto change = _changeMount([clawId, remoteId](ApiClient& api) { return mountTaken(&api, clawId, remoteId); }, done,
                               QStringLiteral("Mount failed"));
    co_return co_await change;
}

QCoro::Task<bool> CloudStorageNotifier::unmountStorage(QString clawId) {
    // The known mount is cleared whichever instance it named.
    const CloudStorageState::Changes done{
        .isMounting = false, .mountedClawId = std::optional<QString>(), .mountedRemoteId = std::optional<QString>()};
    auto change = _changeMount([clawId](ApiClient& api) { return api.unmountClawStorage(clawId); }, done,
                               QStringLiteral("Unmount failed"));
    co_return co_await change;
}

QCoro::Task<bool> CloudStorageNotifier::_changeMount(std::function<QCoro::Task<bool>(ApiClient&)> request,
                                                     CloudStorageState::Changes done, QString refusal) {
    QPointer<CloudStorageNotifier> self(this);
    // Counted before any await, so a status check already waiting on its reply sees the change and
    // drops that reply.
    ++m_mountChanges;
    const CloudStorageState::Changes starting{.isMounting = true};
    setChanges(starting);
    try {
        auto token = _useFreshToken();
        co_await token;
        auto call = request(*m_apiClient);
        const bool changed = co_await call;
        if (!self)
            co_return false;
        if (changed) {
            setChanges(done);
            co_return true;
        }
        // A false answer leaves the known mount as it was and stores the given refusal text as the
        // mount error.
        const CloudStorageState::Changes refused{.isMounting = false, .mountError = refusal};
        setChanges(refused);
    } catch (...) {
        if (!self)
            co_return false;
        const CloudStorageState::Changes failed{.isMounting = false,
                                                .mountError = describeError(std::current_exception())};
        setChanges(failed);
    }
    co_return false;
}

QCoro::Task<void> CloudStorageNotifier::checkMountStatus(QString clawId) {
    QPointer<CloudStorageNotifier> self(this);
    const quint64 changesBefore = m_mountChanges;
    try {
        auto token = _useFreshToken();
        co_await token;
        auto mountStatus = m_apiClient->getClawMountStatus(clawId);
        const std::optional<Json> reply = co_await mountStatus;
        // A mount or unmount started meanwhile knows better than a reply from before it.
        if (!self || !reply || m_mountChanges != changesBefore)
            co_return;
        // Type errors below throw, are only logged, and leave the known mount untouched.
        if (!reply->is_object())
            throw std::runtime_error("mount status is not an object");
        bool mounted = false;
        if (const auto it = reply->find("mounted"); it != reply->end() && !it->is_null()) {
            if (!it->is_boolean())
                throw std::runtime_error("mounted is not a boolean");
            mounted = it->get<bool>();
        }
        std::optional<QString> remoteId;
        if (const auto it = reply->find("storageConfigId"); it != reply->end() && !it->is_null()) {
            if (!it->is_string())
                throw std::runtime_error("storageConfigId is not text");
            remoteId = JsonUtil::qstr(it->get<std::string>());
        }
        // Not mounted clears both ids; for example {"mounted": true, "storageConfigId": null} sets
        // mountedClawId to clawId and leaves mountedRemoteId empty.
        CloudStorageState::Changes status{.mountedClawId = std::optional<QString>(),
                                          .mountedRemoteId = std::optional<QString>()};
        if (mounted) {
            status.mountedClawId = std::optional<QString>(clawId);
            status.mountedRemoteId = remoteId;
        }
        setChanges(status);
    } catch (...) {
        if (self)
            Console::print(QStringLiteral("Error checking mount status: ") + describeError(std::current_exception()));
    }
}

const Provider<CloudStorageNotifier> cloudStorageProvider{
    "cloudStorageProvider", [](RootScope& scope) {
        // Held weakly, so the token source gives no token once the scope is gone.
        QPointer<RootScope> root(&scope);
        // Its own client, at the shared one's backend.
        const ApiClient::Options backend = scope.read(sharedApiClientProvider).client->options();
        // The poll interval is the default; the stores are the platform's, and either may be null,
        // which the load and save paths handle.
        return makeContainer<CloudStorageNotifier>(
            scope.platform().preferences, scope.platform().secureStore, [root] { return freshIdToken(root); }, backend);
    }};
