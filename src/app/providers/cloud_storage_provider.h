#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "core/state/notifier.h"
#include "core/state/root_scope.h"
#include "models/cloud_storage_config.h"
#include "services/api_client.h"

class Preferences;
class SecureStore;

// The backup storage feature: the user's remotes (settings in the preferences store, secret
// fields in one secure-store entry), mirrored to the backend on every change; backups followed
// to their end; the backup history; mounts on instances. Loads the stored remotes when made
// (not awaited). No operation throws, and no console line carries a field value.
//
// The notifier owns its backend client. Each operation that reaches the backend first puts a
// fresh ID token on it; the status polls of one backup reuse the token its start used.
class CloudStorageNotifier final : public StateNotifier<CloudStorageState> {
    Q_DISABLE_COPY_MOVE(CloudStorageNotifier)
public:
    // A fresh ID token of the signed-in user, or none.
    using IdTokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

    static constexpr int maxStatusPolls = 60;
    static constexpr std::chrono::milliseconds defaultPollInterval{std::chrono::seconds(5)};

    // The stores are the platform's and outlive the notifier.
    CloudStorageNotifier(Preferences* preferences, SecureStore* secureStore, IdTokenSource idToken,
                         ApiClient::Options backend, std::chrono::milliseconds pollInterval = defaultPollInterval,
                         QObject* parent = nullptr);

    QCoro::Task<void> addRemote(StringMap config, QString name, CloudStorageType type);
    QCoro::Task<void> updateRemote(QString remoteId, CloudStorageRemote::Changes changes);
    QCoro::Task<void> toggleAutoSync(QString remoteId);
    QCoro::Task<void> deleteRemote(QString remoteId);
    QCoro::Task<void> setActiveRemote(QString remoteId);

    // True when the backup completed; the outcome is also left in lastSyncError.
    QCoro::Task<bool> triggerSync(QString clawId, QString remoteId);
    QCoro::Task<void> loadBackupHistory();

    QCoro::Task<bool> mountStorage(QString clawId, QString remoteId);
    QCoro::Task<bool> unmountStorage(QString clawId);
    QCoro::Task<void> checkMountStatus(QString clawId);

private:
    QCoro::Task<void> _loadConfig();
    QCoro::Task<void> _saveConfig();
    QCoro::Task<void> _syncToBackend(CloudStorageRemote remote);
    QCoro::Task<void> _pollBackupStatus(QString backupId, std::optional<QString> token);
    // A mount or unmount: isMounting while the request runs, then `done` when the backend took it,
    // else the refusal or the failure as the mount error. True when taken.
    QCoro::Task<bool> _changeMount(std::function<QCoro::Task<bool>(ApiClient&)> request,
                                   CloudStorageState::Changes done, QString refusal);

    // Asks for a fresh token and puts it on the client; gives the token put there.
    QCoro::Task<std::optional<QString>> _useFreshToken();
    void setChanges(const CloudStorageState::Changes& changes);

    Preferences* m_preferences;
    SecureStore* m_secureStore;
    IdTokenSource m_idToken;
    ApiClient* m_apiClient; // child of the notifier
    std::chrono::milliseconds m_pollInterval;
    // Mounts and unmounts started so far: a status check overtaken by one is not applied.
    quint64 m_mountChanges = 0;
    // The stored texts of the remotes last saved: a save that changes only the active remote
    // writes them without making them anew.
    struct StoredTexts {
        QList<CloudStorageRemote> remotes;
        QString secrets; // empty when no remote has a secret
        QString list;
    };
    std::optional<StoredTexts> m_stored;
};

extern const Provider<CloudStorageNotifier> cloudStorageProvider;
