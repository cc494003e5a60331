/*
 * Implements the storage-kind catalogue and the backup models declared in the header. Two private
 * tables describe every kind: one row of id, name, brand, emoji and visibility, and one list of
 * form fields. Both are indexed by the numeric value of CloudStorageType::Value, so their rows
 * must stay in enum order. Strict JSON readers throw CloudStorageParseError naming the offending
 * key. Remotes, backup records and the feature state are parsed or copied through those readers
 * and queried through the kind's field list.
 */
#include "models/cloud_storage_config.h"

#include <algorithm>

#include "models/ai_model_config.h"

namespace {

// One row of the kind table: the id stored as a remote's type, the shown name, a lower-case brand
// word, the picker emoji, and whether a new remote may pick the kind.
struct TypeInfo {
    const char* id;
    const char* displayName;
    const char* brand;
    const char* emoji;
    bool visible;
};

// Uses the enum's numeric value as the index, so a row added, removed or moved shifts every later
// kind onto another kind's data. Example: r2 has value 11 and reads the twelfth row.
const TypeInfo& info(CloudStorageType type) {
    static constexpr TypeInfo table[] = {
        {"s3", "Amazon S3", "aws", "\u2601\uFE0F", true},
        {"gcs", "Google Cloud Storage", "google", "\U0001F310", true},
        {"azure_blob", "Azure Blob", "microsoft", "\U0001F537", true},
        {"google_drive", "Google Drive", "google", "\U0001F4C1", true},
        {"dropbox", "Dropbox", "dropbox", "\U0001F4E6", true},
        {"onedrive", "OneDrive", "microsoft", "\u2601\uFE0F", true},
        {"webdav", "WebDAV", "webdav", "\U0001F310", false},
        {"sftp", "SFTP", "sftp", "\U0001F512", false},
        {"ftp", "FTP", "ftp", "\U0001F4C1", false},
        {"minio", "MinIO", "minio", "\U0001F5C4\uFE0F", false},
        {"b2", "Backblaze B2", "backblaze", "\U0001F171\uFE0F", true},
        {"r2", "Cloudflare R2", "cloudflare", "\U0001F7E0", true},
    };
    return table[static_cast<int>(type.value())];
}

// Bit flags combined with | and tested with &; kPlain sets none.
enum Mark { kPlain = 0, kSecret = 1, kOptional = 2, kMultiline = 4 };

// Example: field("credentials", "Service Account JSON", kSecret | kMultiline) gets marks 5, so
// isSecret and isMultiline are true and isOptional false. A null hint becomes nullopt, not an
// empty text.
StorageFieldDef field(const char* key, const char* label, int marks = kPlain, const char* hint = nullptr) {
    return StorageFieldDef{
        QString::fromUtf8(key),    QString::fromUtf8(label),
        (marks & kSecret) != 0,    (marks & kOptional) != 0,
        (marks & kMultiline) != 0, hint ? std::optional<QString>(QString::fromUtf8(hint)) : std::nullopt};
}

// One inner list per kind, in enum order; StorageFieldsByType::of indexes it by enum value as info
// does, so the per-kind blocks below must not be reordered. The same key may appear in several
// kinds.
QList<QList<StorageFieldDef>> buildFields() {
    // The example text shared by every path prefix field below.
    const char* prefixHint = "chat-history/";
    return {
        // s3
        {field("accessKey", "Access Key"), field("secretKey", "Secret Key", kSecret),
         field("region", "Region", kPlain, "us-east-1"), field("bucket", "Bucket"),
         field("endpoint", "Endpoint (Optional)", kOptional), field("path", "Path Prefix", kOptional, prefixHint)},
        // gcs
        {field("credentials", "Service Account JSON", kSecret | kMultiline), field("bucket", "Bucket"),
         field("path", "Path Prefix", kOptional, prefixHint)},
        // azureBlob
        {field("account", "Storage Account"), field("key", "Access Key", kSecret), field("container", "Container"),
         field("path", "Path Prefix", kOptional, prefixHint)},
        // googleDrive
        {field("clientId", "Client ID"), field("clientSecret", "Client Secret", kSecret),
         field("token", "OAuth Token (JSON)", kSecret | kMultiline),
         field("rootFolderId", "Root Folder ID (Optional)", kOptional, "folder ID or \"root\"")},
        // dropbox
        {field("token", "Access Token", kSecret), field("path", "Path", kOptional, "/Apps/Brimlet/")},
        // onedrive
        {field("token", "Access Token", kSecret), field("driveId", "Drive ID (Optional)", kOptional),
         field("path", "Path", kOptional, "/Brimlet/")},
        // webdav
        {field("url", "Server URL", kPlain, "https://dav.example.com/remote.php/webdav"), field("user", "Username"),
         field("pass", "Password", kSecret), field("path", "Path", kOptional, "/chat-history/")},
        // sftp
        {field("host", "Host", kPlain, "sftp.example.com"), field("port", "Port", kPlain, "22"),
         field("user", "Username"), field("pass", "Password", kSecret),
         field("path", "Remote Path", kOptional, "/home/user/backup/")},
        // ftp
        {field("host", "Host", kPlain, "ftp.example.com"), field("port", "Port", kPlain, "21"),
         field("user", "Username"), field("pass", "Password", kSecret),
         field("path", "Remote Path", kOptional, "/backup/")},
        // minio
        {field("endpoint", "Endpoint", kPlain, "https://minio.example.com"), field("accessKey", "Access Key"),
         field("secretKey", "Secret Key", kSecret), field("bucket", "Bucket"),
         field("path", "Path Prefix", kOptional, prefixHint)},
        // b2
        {field("keyId", "Application Key ID"), field("applicationKey", "Application Key", kSecret),
         field("bucket", "Bucket"), field("path", "Path Prefix", kOptional, prefixHint)},
        // r2
        {field("accessKey", "R2 Access Key ID", kPlain, "From R2 \u2192 Manage R2 API Tokens"),
         field("secretKey", "R2 Secret Access Key", kSecret), field("accountId", "Account ID", kPlain, "e1a7f03c52..."),
         field("bucket", "Bucket"), field("path", "Path Prefix", kOptional, prefixHint)},
    };
}

// ---- JSON reading ----

[[noreturn]] void fail(const char* key, const char* what) {
    // The message is the quoted key followed by the problem, as in "createdAt" is missing; the
    // value read is not included.
    throw CloudStorageParseError(QStringLiteral("\"%1\" %2").arg(QLatin1String(key), QLatin1String(what)));
}

// The message uses the record word, as in Remote is not a JSON object, so later find calls only
// ever run on an object.
const Json& requireObject(const Json& json, const char* record) {
    if (!json.is_object())
        throw CloudStorageParseError(QStringLiteral("%1 is not a JSON object").arg(QLatin1String(record)));
    return json;
}

// nullptr when the key is absent or null.
const Json* member(const Json& json, const char* key) {
    // A null value counts as absent, so optional keys may be sent as null, while a required key
    // sent as null fails as missing.
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString requiredString(const Json& json, const char* key) {
    // An absent or null key fails as missing; any other non-string, such as a number, fails as not
    // a string.
    const Json* value = member(json, key);
    if (!value)
        fail(key, "is missing");
    if (!value->is_string())
        fail(key, "is not a string");
    return JsonUtil::qstr(value->get<std::string>());
}

std::optional<QString> optionalString(const Json& json, const char* key) {
    // Absence gives nullopt, but a present value of another type still throws.
    const Json* value = member(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(key, "is not a string");
    return JsonUtil::qstr(value->get<std::string>());
}

std::optional<bool> optionalBool(const Json& json, const char* key) {
    // Absent or null gives nullopt so the caller picks the default; a number or the text "true"
    // throws.
    const Json* value = member(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        fail(key, "is not a boolean");
    return value->get<bool>();
}

QDateTime parseTime(const QString& text, const char* key) {
    // Only the first member of parseApiKeyTime's result is kept; a failed parse throws naming the
    // key.
    const auto time = parseApiKeyTime(text);
    if (!time)
        fail(key, "is not an ISO-8601 date");
    return time->first;
}

QString formatOneDecimal(double value) {
    // Fixed notation with one digit after the point: 1.5 gives 1.5 and 3.0 gives 3.0.
    return QString::number(value, 'f', 1);
}

} // namespace

// ---- CloudStorageType ----

QString CloudStorageType::id() const {
    // Ids and brands are ASCII and read as Latin-1; the name and emoji below hold characters
    // outside it and are decoded as UTF-8.
    return QString::fromLatin1(info(*this).id);
}
QString CloudStorageType::displayName() const {
    return QString::fromUtf8(info(*this).displayName);
}
QString CloudStorageType::brand() const {
    return QString::fromLatin1(info(*this).brand);
}
QString CloudStorageType::emoji() const {
    return QString::fromUtf8(info(*this).emoji);
}
bool CloudStorageType::visible() const {
    return info(*this).visible;
}
const QList<StorageFieldDef>& CloudStorageType::fields() const {
    return StorageFieldsByType::of(*this);
}

const StorageFieldDef* CloudStorageType::field(const QString& key) const {
    // Linear search; the returned pointer points into the static field table and stays valid for
    // the program's lifetime.
    for (const StorageFieldDef& def : fields()) {
        if (def.key == key)
            return &def;
    }
    return nullptr;
}

CloudStorageType CloudStorageType::fromId(const QString& id) {
    // Compares each kind's id exactly and case-sensitively, so "GCS" does not match gcs and yields
    // s3.
    for (CloudStorageType type : values()) {
        if (type.id() == id)
            return type;
    }
    return s3;
}

const std::array<CloudStorageType, 12>& CloudStorageType::values() {
    // Must list every kind in enum order; fromId and visibleValues walk this array.
    static constexpr std::array<CloudStorageType, 12> all{s3,     gcs,  azureBlob, googleDrive, dropbox, onedrive,
                                                          webdav, sftp, ftp,       minio,       b2,      r2};
    return all;
}

const QList<CloudStorageType>& CloudStorageType::visibleValues() {
    // Built once on first call from the visible flags; eight of the twelve rows have the flag set.
    static const QList<CloudStorageType> visible = [] {
        QList<CloudStorageType> list;
        for (CloudStorageType type : values()) {
            if (type.visible())
                list.append(type);
        }
        return list;
    }();
    return visible;
}

const QList<StorageFieldDef>& StorageFieldsByType::of(CloudStorageType type) {
    // Built once on first use and indexed by enum value, matching buildFields' order.
    static const QList<QList<StorageFieldDef>> fields = buildFields();
    return fields.at(static_cast<int>(type.value()));
}

// ---- CloudStorageRemote ----

CloudStorageRemote CloudStorageRemote::fromJson(const Json& input) {
    // Keys are read in a fixed order, so when several are bad the error names the first one in
    // this order.
    const Json& json = requireObject(input, "Remote");
    CloudStorageRemote remote;
    remote.id = requiredString(json, "id");
    remote.name = requiredString(json, "name");
    // An unknown type id does not throw; it becomes s3, and the config keeps keys s3 does not
    // define.
    remote.type = CloudStorageType::fromId(requiredString(json, "type"));

    const Json* config = member(json, "config");
    if (!config)
        fail("config", "is missing");
    if (!config->is_object())
        fail("config", "is not an object");
    // Every config value must be a string; one number or nested object rejects the whole remote.
    // Keys the kind does not define are kept.
    for (const auto& [key, value] : config->items()) {
        if (!value.is_string())
            fail("config", "holds a value that is not a string");
        remote.config.emplace_back(JsonUtil::qstr(key), JsonUtil::qstr(value.get<std::string>()));
    }

    // The defaults apply to an absent or null key; a present non-boolean throws.
    remote.isEnabled = optionalBool(json, "isEnabled").value_or(true);
    remote.autoSync = optionalBool(json, "autoSync").value_or(false);
    remote.createdAt = parseTime(requiredString(json, "createdAt"), "createdAt");
    return remote;
}

Json CloudStorageRemote::toJson() const {
    Json json = Json::object();
    json["id"] = JsonUtil::str(id);
    json["name"] = JsonUtil::str(name);
    json["type"] = JsonUtil::str(type.id());
    json["config"] = JsonUtil::fromStringMap(config);
    // Both flags are always written, so a round trip through fromJson restores them instead of
    // applying the defaults.
    json["isEnabled"] = isEnabled;
    json["autoSync"] = autoSync;
    json["createdAt"] = JsonUtil::str(formatApiKeyTime(createdAt.toLocalTime(), 0));
    return json;
}

CloudStorageRemote CloudStorageRemote::copyWith(const Changes& changes) const {
    // Each given field replaces the whole value; a new config replaces the old one entirely rather
    // than being merged key by key.
    CloudStorageRemote copy = *this;
    if (changes.name)
        copy.name = *changes.name;
    if (changes.config)
        copy.config = *changes.config;
    if (changes.autoSync)
        copy.autoSync = *changes.autoSync;
    return copy;
}

QString CloudStorageRemote::value(const QString& key) const {
    // If a key appears twice the first pair wins; an absent key and an empty value both give an
    // empty text.
    for (const auto& [k, v] : config) {
        if (k == key)
            return v;
    }
    return {};
}

bool CloudStorageRemote::isConfigured() const {
    const QList<StorageFieldDef>& defs = type.fields();
    // An empty value counts as missing for a required field, and optional fields are skipped.
    // Example: an s3 remote with accessKey, secretKey, region and bucket filled, but no endpoint
    // or path, is configured.
    return std::all_of(defs.cbegin(), defs.cend(),
                       [this](const StorageFieldDef& def) { return def.isOptional || !value(def.key).isEmpty(); });
}

QString CloudStorageRemote::getMaskedValue(const QString& key) const {
    const QString text = value(key);
    // An empty value stays empty, even for a secret field.
    if (text.isEmpty())
        return {};
    const StorageFieldDef* def = type.field(key);
    // A key the kind does not define is shown unmasked, as is any non-secret field.
    if (!def || !def->isSecret)
        return text;
    // Short secrets become eight mask characters whatever their length, so a 3-character and an
    // 8-character secret look the same.
    if (text.size() <= 8)
        return QString(8, QChar(0x2022));
    // Longer secrets keep four characters at each end around four mask characters, so the result
    // is 12 characters for a secret of 9 or 200.
    return text.left(4) + QString(4, QChar(0x2022)) + text.right(4);
}

// ---- BackupRecord ----

BackupRecord BackupRecord::fromJson(const Json& input) {
    const Json& json = requireObject(input, "Backup");
    // These keys, and filePath, errorMessage and startedAt below, are read only so that a missing
    // or mistyped value rejects the record; their values are not kept.
    requiredString(json, "id");
    requiredString(json, "clawId");
    BackupRecord record;
    record.storageConfigId = requiredString(json, "storageConfigId");
    // An absent or null status reads as pending.
    record.status = optionalString(json, "status").value_or(QStringLiteral("pending"));
    if (const Json* size = member(json, "fileSize")) {
        // Only a JSON integer is accepted; 1024.0 or "1024" throws.
        if (!size->is_number_integer())
            fail("fileSize", "is not an integer");
        record.fileSize = size->get<qint64>();
    }
    optionalString(json, "filePath");
    optionalString(json, "errorMessage");
    if (const auto started = optionalString(json, "startedAt"))
        parseTime(*started, "startedAt");
    if (const auto completed = optionalString(json, "completedAt"))
        record.completedAt = parseTime(*completed, "completedAt");
    record.createdAt = parseTime(requiredString(json, "createdAt"), "createdAt");
    return record;
}

QString BackupRecord::fileSizeFormatted() const {
    // Units step by 1024: 1023 gives 1023B, 1536 gives 1.5KB and 1048576 gives 1.0MB. MB is the
    // largest unit, so 5 GiB gives 5120.0MB.
    if (!fileSize)
        return {};
    const qint64 size = *fileSize;
    if (size < 1024)
        return QString::number(size) + QStringLiteral("B");
    if (size < 1024 * 1024)
        return formatOneDecimal(static_cast<double>(size) / 1024.0) + QStringLiteral("KB");
    return formatOneDecimal(static_cast<double>(size) / (1024.0 * 1024.0)) + QStringLiteral("MB");
}

// ---- CloudStorageState ----

CloudStorageState CloudStorageState::copyWith(const Changes& changes) const {
    CloudStorageState copy = *this;
    if (changes.remotes)
        copy.remotes = *changes.remotes;
    if (changes.activeRemoteId)
        copy.activeRemoteId = *changes.activeRemoteId;
    if (changes.isLoading)
        copy.isLoading = *changes.isLoading;
    if (changes.isSyncing)
        copy.isSyncing = *changes.isSyncing;
    // A nullopt change keeps the old id, so this field can be set here but not cleared.
    if (changes.syncingRemoteId)
        copy.syncingRemoteId = changes.syncingRemoteId;
    // Assigned even when not given, so a change of isLoading alone also clears lastSyncError;
    // mountError below behaves the same.
    copy.lastSyncError = changes.lastSyncError;
    if (changes.backupHistory)
        copy.backupHistory = *changes.backupHistory;
    if (changes.isMounting)
        copy.isMounting = *changes.isMounting;
    if (changes.mountedClawId)
        copy.mountedClawId = *changes.mountedClawId;
    if (changes.mountedRemoteId)
        copy.mountedRemoteId = *changes.mountedRemoteId;
    copy.mountError = changes.mountError;
    return copy;
}

const CloudStorageRemote* CloudStorageState::remote(const QString& id) const {
    // The pointer points into remotes and is invalid once remotes is reassigned or the state is
    // destroyed.
    for (const CloudStorageRemote& r : remotes) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

std::optional<BackupRecord> CloudStorageState::lastBackupFor(const QString& remoteId) const {
    std::optional<BackupRecord> newest;
    // A completed record without completedAt is ranked by its createdAt.
    const auto finishedAt = [](const BackupRecord& record) { return record.completedAt.value_or(record.createdAt); };
    for (const BackupRecord& record : backupHistory) {
        if (record.storageConfigId != remoteId || !record.isCompleted())
            continue;
        // The strict comparison keeps the earlier record in history order when two finish at the
        // same time.
        if (!newest || finishedAt(record) > finishedAt(*newest))
            newest = record;
    }
    return newest;
}

int CloudStorageState::configuredCount() const {
    // Counts through isConfigured only, so disabled remotes are counted too.
    return static_cast<int>(
        std::count_if(remotes.cbegin(), remotes.cend(), [](const CloudStorageRemote& r) { return r.isConfigured(); }));
}
