#pragma once

#include <array>
#include <compare>
#include <exception>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "core/json.h"
#include "core/record_parse_error.h"

// One input of a storage kind's form.
struct StorageFieldDef {
    QString key;   // key in the remote's config map and in the backend's "config" object
    QString label; // English, never translated
    bool isSecret = false;
    bool isOptional = false;
    bool isMultiline = false; // a pasted JSON document
    std::optional<QString> hint;

    friend bool operator==(const StorageFieldDef&, const StorageFieldDef&) = default;
};

// The twelve kinds of storage a remote can be, in the order of every list of kinds.
class CloudStorageType final {
public:
    enum class Value { s3, gcs, azureBlob, googleDrive, dropbox, onedrive, webdav, sftp, ftp, minio, b2, r2 };

    static const CloudStorageType s3;
    static const CloudStorageType gcs;
    static const CloudStorageType azureBlob;
    static const CloudStorageType googleDrive;
    static const CloudStorageType dropbox;
    static const CloudStorageType onedrive;
    static const CloudStorageType webdav;
    static const CloudStorageType sftp;
    static const CloudStorageType ftp;
    static const CloudStorageType minio;
    static const CloudStorageType b2;
    static const CloudStorageType r2;

    constexpr CloudStorageType() = default;
    constexpr explicit CloudStorageType(Value value)
        : m_value(value) {}

    constexpr Value value() const { return m_value; }

    // Stored as the remote's "type" and sent to the backend as "type".
    QString id() const;
    QString displayName() const;
    // A lower-case brand word.
    QString brand() const;
    // Shown before a remote's name in remote pickers.
    QString emoji() const;
    // Offered when a remote is added; hidden kinds stay fully supported for stored remotes.
    bool visible() const;
    // The kind's form fields, in form order.
    const QList<StorageFieldDef>& fields() const;
    // The first field with that key, or nullptr.
    const StorageFieldDef* field(const QString& key) const;

    // The first kind whose id equals the text; s3 when none does.
    static CloudStorageType fromId(const QString& id);
    static const std::array<CloudStorageType, 12>& values();
    // The kinds offered for new remotes, in enumeration order.
    static const QList<CloudStorageType>& visibleValues();

    friend constexpr bool operator==(CloudStorageType, CloudStorageType) = default;
    friend constexpr auto operator<=>(CloudStorageType, CloudStorageType) = default;

private:
    Value m_value = Value::s3;
};

inline constexpr CloudStorageType CloudStorageType::s3{CloudStorageType::Value::s3};
inline constexpr CloudStorageType CloudStorageType::gcs{CloudStorageType::Value::gcs};
inline constexpr CloudStorageType CloudStorageType::azureBlob{CloudStorageType::Value::azureBlob};
inline constexpr CloudStorageType CloudStorageType::googleDrive{CloudStorageType::Value::googleDrive};
inline constexpr CloudStorageType CloudStorageType::dropbox{CloudStorageType::Value::dropbox};
inline constexpr CloudStorageType CloudStorageType::onedrive{CloudStorageType::Value::onedrive};
inline constexpr CloudStorageType CloudStorageType::webdav{CloudStorageType::Value::webdav};
inline constexpr CloudStorageType CloudStorageType::sftp{CloudStorageType::Value::sftp};
inline constexpr CloudStorageType CloudStorageType::ftp{CloudStorageType::Value::ftp};
inline constexpr CloudStorageType CloudStorageType::minio{CloudStorageType::Value::minio};
inline constexpr CloudStorageType CloudStorageType::b2{CloudStorageType::Value::b2};
inline constexpr CloudStorageType CloudStorageType::r2{CloudStorageType::Value::r2};

// The fields of every kind.
class StorageFieldsByType final {
public:
    StorageFieldsByType() = delete;

    static const QList<StorageFieldDef>& of(CloudStorageType type);
};

// A stored remote or backup item that cannot be read. The message names the key, never its value.
class CloudStorageParseError final : public RecordParseError {
public:
    using RecordParseError::RecordParseError;
};

// One configured backup remote. In memory its config holds every value, secrets included.
struct CloudStorageRemote {
    QString id; // version-4 UUID
    QString name;
    CloudStorageType type;
    StringMap config; // field key to value, in form order; an absent key is an empty value
    bool isEnabled = true;
    bool autoSync = false;
    QDateTime createdAt; // local time

    struct Changes {
        std::optional<QString> name{};
        std::optional<StringMap> config{};
        std::optional<bool> autoSync{};
    };

    // Throws CloudStorageParseError for a missing required key, a value of another JSON type or a
    // "createdAt" that does not parse. "isEnabled" and "autoSync" may be absent or null.
    static CloudStorageRemote fromJson(const Json& json);
    // "id", "name", "type", "config", "isEnabled", "autoSync", "createdAt", in this order.
    Json toJson() const;

    // id, type, isEnabled and createdAt are always kept.
    CloudStorageRemote copyWith(const Changes& changes) const;

    // The value of key; "" when absent.
    QString value(const QString& key) const;
    // Every required field of the kind has a value.
    bool isConfigured() const;
    // The display text of one value: secrets of the kind are masked, anything else is shown as it is.
    QString getMaskedValue(const QString& key) const;

    friend bool operator==(const CloudStorageRemote&, const CloudStorageRemote&) = default;
};

// One backup run as the backend reports it.
struct BackupRecord {
    QString storageConfigId;
    QString status; // "completed", "failed"; "pending" and anything else mean still running
    std::optional<qint64> fileSize;
    std::optional<QDateTime> completedAt;
    QDateTime createdAt;

    // Throws CloudStorageParseError for a missing required key, a value of another JSON type or a
    // date that does not parse. Optional keys may be absent or null.
    static BackupRecord fromJson(const Json& json);

    bool isCompleted() const { return status == QLatin1String("completed"); }
    bool isFailed() const { return status == QLatin1String("failed"); }
    // "", "512B", "1.5KB" or "3.0MB".
    QString fileSizeFormatted() const;

    friend bool operator==(const BackupRecord&, const BackupRecord&) = default;
};

// A change of a field that can be cleared: nullopt keeps the field, std::optional<QString>() clears it.
using ClearableChange = std::optional<std::optional<QString>>;

// The state of the backup storage feature.
struct CloudStorageState {
    QList<CloudStorageRemote> remotes; // in the order they were added
    std::optional<QString> activeRemoteId;
    bool isLoading = false;
    bool isSyncing = false;
    std::optional<QString> syncingRemoteId; // read only while isSyncing
    std::optional<QString> lastSyncError;
    QList<BackupRecord> backupHistory;
    bool isMounting = false; // one flag for every instance
    std::optional<QString> mountedClawId;
    std::optional<QString> mountedRemoteId;
    std::optional<QString> mountError;

    // Fields not given keep their value, except the two error texts: a copy that does not give
    // them clears them.
    struct Changes {
        std::optional<QList<CloudStorageRemote>> remotes{};
        ClearableChange activeRemoteId{};
        std::optional<bool> isLoading{};
        std::optional<bool> isSyncing{};
        std::optional<QString> syncingRemoteId{};
        std::optional<QString> lastSyncError{};
        std::optional<QList<BackupRecord>> backupHistory{};
        std::optional<bool> isMounting{};
        ClearableChange mountedClawId{};
        ClearableChange mountedRemoteId{};
        std::optional<QString> mountError{};
    };

    CloudStorageState copyWith(const Changes& changes) const;

    // The remote with that id, or nullptr.
    const CloudStorageRemote* remote(const QString& id) const;
    // The newest completed backup of the remote, or none.
    std::optional<BackupRecord> lastBackupFor(const QString& remoteId) const;
    // The number of configured remotes.
    int configuredCount() const;

    friend bool operator==(const CloudStorageState&, const CloudStorageState&) = default;
};
