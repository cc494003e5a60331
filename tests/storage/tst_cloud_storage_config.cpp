/*
 * Checks the cloud storage model layer with no network: the table of storage kinds with its ids,
 * labels, visibility and field definitions; JSON parsing of saved remotes and backup records;
 * secret masking; file size formatting; and the copyWith and lookup helpers of the state. Most
 * tests are table-driven, with QTest data functions feeding rows to one checking function.
 * Malformed input must raise CloudStorageParseError rather than produce a partly filled object.
 * The helpers in the anonymous namespace build remotes and records with fixed ids and times, so
 * each test varies only the field it is about.
 */
#include <QTest>

#include "core/json.h"
#include "models/cloud_storage_config.h"

namespace {

// Shortens parsing of literal JSON text.
Json parse(const char* text) {
    return Json::parse(text);
}

// "secret", "optional", "multiline" joined by commas, in this order.
QString marks(const StorageFieldDef& def) {
    QStringList list;
    if (def.isSecret)
        list << QStringLiteral("secret");
    if (def.isOptional)
        list << QStringLiteral("optional");
    if (def.isMultiline)
        list << QStringLiteral("multiline");
    // A plain field gives an empty string, which matches the row helper's default mark in
    // fields_data.
    return list.join(u',');
}

// The id, name, two flags and createdAt are fixed; only the kind and config vary between callers.
CloudStorageRemote remoteOf(CloudStorageType type, StringMap config) {
    return CloudStorageRemote{QStringLiteral("r1"),
                              QStringLiteral("Remote"),
                              type,
                              std::move(config),
                              true,
                              false,
                              QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 89))};
}

// completedAt is set only when given, so records without it exercise the creation-time fallback of
// lastBackupFor.
BackupRecord backup(const char* remote, const char* status, const char* createdAt, const char* completedAt = nullptr) {
    Json json{{"id", "b"}, {"clawId", "c"}, {"storageConfigId", remote}, {"status", status}, {"createdAt", createdAt}};
    if (completedAt)
        json["completedAt"] = completedAt;
    return BackupRecord::fromJson(json);
}

// Key order and the millisecond createdAt must match toJson output exactly, because
// remoteRoundTrip compares the dumped text to this string.
const char* kRemoteJson =
    R"({"id":"r1","name":"Backups","type":"b2","config":{"keyId":"k","bucket":"b"},"isEnabled":false,"autoSync":true,"createdAt":"2025-03-04T05:06:07.089"})";

} // namespace

// Lets the config map be used as a QTest data column.
Q_DECLARE_METATYPE(StringMap)

class TestCloudStorageConfig final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kinds_data();
    void kinds();
    void visibleKindsInOrder();
    void fromId_data();
    void fromId();
    void fields_data();
    void fields();

    void remoteRoundTrip();
    void remoteDefaults_data();
    void remoteDefaults();
    void malformedRemoteFails_data();
    void malformedRemoteFails();
    void remoteCopyKeepsIdentity();
    void isConfigured_data();
    void isConfigured();
    void masking_data();
    void masking();

    void backupRecord();
    void malformedBackupFails_data();
    void malformedBackupFails();
    void fileSize_data();
    void fileSize();
    void lastBackupFor();

    void stateCopyClearsErrors();
    void stateCopyTellsAbsentFromEmpty();
    void configuredCount();
};

void TestCloudStorageConfig::kinds_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("emoji");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("fieldCount");
    // Running position of each row in CloudStorageType::values().
    int i = 0;
    // Rows must be added in the same order as values(), since the index column ties each row to
    // its position.
    const auto row = [&i](const char* id, const char* name, const char* brand, const char* emoji, bool visible,
                          int fieldCount) {
        QTest::newRow(id) << i++ << QString::fromUtf8(id) << QString::fromUtf8(name) << QString::fromUtf8(brand)
                          << QString::fromUtf8(emoji) << visible << fieldCount;
    };
    row("s3", "Amazon S3", "aws", "☁️", true, 6);
    row("gcs", "Google Cloud Storage", "google", "🌐", true, 3);
    row("azure_blob", "Azure Blob", "microsoft", "🔷", true, 4);
    row("google_drive", "Google Drive", "google", "📁", true, 4);
    row("dropbox", "Dropbox", "dropbox", "📦", true, 2);
    row("onedrive", "OneDrive", "microsoft", "☁️", true, 3);
    // The four rows with visible false are exactly the kinds left out of visibleKindsInOrder.
    row("webdav", "WebDAV", "webdav", "🌐", false, 4);
    row("sftp", "SFTP", "sftp", "🔒", false, 5);
    row("ftp", "FTP", "ftp", "📁", false, 5);
    row("minio", "MinIO", "minio", "🗄️", false, 5);
    row("b2", "Backblaze B2", "backblaze", "🅱️", true, 4);
    row("r2", "Cloudflare R2", "cloudflare", "🟠", true, 5);
}

void TestCloudStorageConfig::kinds() {
    QFETCH(int, index);
    QFETCH(QString, id);
    // There are twelve kinds; the fieldCount column sums to 6+3+4+4+2+3+4+5+5+5+4+5 = 50, the
    // total that fields() checks.
    QCOMPARE(CloudStorageType::values().size(), size_t(12));
    const CloudStorageType type = CloudStorageType::values().at(index);
    QCOMPARE(type.id(), id);
    QTEST(type.displayName(), "displayName");
    QTEST(type.brand(), "brand");
    QTEST(type.emoji(), "emoji");
    QTEST(type.visible(), "visible");
    QTEST(int(type.fields().size()), "fieldCount");
    // The field list of a kind must equal the list that StorageFieldsByType returns for it.
    QVERIFY(type.fields() == StorageFieldsByType::of(type));
    // fromId on a kind's own id gives that kind back.
    QCOMPARE(CloudStorageType::fromId(id), type);
}

void TestCloudStorageConfig::visibleKindsInOrder() {
    const QList<CloudStorageType> expected{CloudStorageType::s3,        CloudStorageType::gcs,
                                           CloudStorageType::azureBlob, CloudStorageType::googleDrive,
                                           CloudStorageType::dropbox,   CloudStorageType::onedrive,
                                           CloudStorageType::b2,        CloudStorageType::r2};
    // The visible kinds keep their declaration order, with the hidden ones removed.
    QVERIFY(CloudStorageType::visibleValues() == expected);
}

void TestCloudStorageConfig::fromId_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("azure_blob") << "azure_blob"
                                << "azure_blob";
    QTest::newRow("google_drive") << "google_drive"
                                  << "google_drive";
    // Matching is on the exact id text: the C++ value name, a different case, an empty string and
    // an unknown id all fall back to s3.
    QTest::newRow("value name is no id") << "azureBlob"
                                         << "s3";
    QTest::newRow("upper case") << "S3"
                                << "s3";
    QTest::newRow("empty") << ""
                           << "s3";
    QTest::newRow("unknown") << "glacier"
                             << "s3";
}

void TestCloudStorageConfig::fromId() {
    QFETCH(QString, text);
    QTEST(CloudStorageType::fromId(text).id(), "expected");
}

void TestCloudStorageConfig::fields_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("marks");
    // Otherwise the hint must equal the given text exactly.
    QTest::addColumn<QString>("hint"); // "-" for none, "*" for an example address of the kind's server

    QString kind;
    int index = 0;
    // Switches to the next kind and restarts the field index at 0.
    const auto of = [&](const char* k) {
        kind = QString::fromLatin1(k);
        index = 0;
    };
    // By default a field has no marks and no hint.
    const auto row = [&](const char* key, const char* label, const char* mark = "", const char* hint = "-") {
        // Tags rows as kind.key so a failing field is easy to find.
        QTest::addRow("%s.%s", qPrintable(kind), key)
            << kind << index++ << QString::fromUtf8(key) << QString::fromUtf8(label) << QString::fromUtf8(mark)
            << QString::fromUtf8(hint);
    };
    of("s3");
    row("accessKey", "Access Key");
    row("secretKey", "Secret Key", "secret");
    row("region", "Region", "", "us-east-1");
    row("bucket", "Bucket");
    row("endpoint", "Endpoint (Optional)", "optional");
    row("path", "Path Prefix", "optional", "chat-history/");
    of("gcs");
    row("credentials", "Service Account JSON", "secret,multiline");
    row("bucket", "Bucket");
    row("path", "Path Prefix", "optional", "chat-history/");
    of("azure_blob");
    row("account", "Storage Account");
    row("key", "Access Key", "secret");
    row("container", "Container");
    row("path", "Path Prefix", "optional", "chat-history/");
    of("google_drive");
    row("clientId", "Client ID");
    row("clientSecret", "Client Secret", "secret");
    row("token", "OAuth Token (JSON)", "secret,multiline");
    row("rootFolderId", "Root Folder ID (Optional)", "optional", "folder ID or \"root\"");
    of("dropbox");
    row("token", "Access Token", "secret");
    row("path", "Path", "optional", "/Apps/Brimlet/");
    of("onedrive");
    row("token", "Access Token", "secret");
    row("driveId", "Drive ID (Optional)", "optional");
    row("path", "Path", "optional", "/Brimlet/");
    of("webdav");
    // For server address fields the test only requires the hint to contain the word example.
    row("url", "Server URL", "", "*");
    row("user", "Username");
    row("pass", "Password", "secret");
    row("path", "Path", "optional", "/chat-history/");
    of("sftp");
    row("host", "Host", "", "*");
    // Port hints are the plain default port as text.
    row("port", "Port", "", "22");
    row("user", "Username");
    row("pass", "Password", "secret");
    row("path", "Remote Path", "optional", "/home/user/backup/");
    of("ftp");
    row("host", "Host", "", "*");
    row("port", "Port", "", "21");
    row("user", "Username");
    row("pass", "Password", "secret");
    row("path", "Remote Path", "optional", "/backup/");
    of("minio");
    row("endpoint", "Endpoint", "", "*");
    row("accessKey", "Access Key");
    row("secretKey", "Secret Key", "secret");
    row("bucket", "Bucket");
    row("path", "Path Prefix", "optional", "chat-history/");
    of("b2");
    row("keyId", "Application Key ID");
    row("applicationKey", "Application Key", "secret");
    row("bucket", "Bucket");
    row("path", "Path Prefix", "optional", "chat-history/");
    of("r2");
    row("accessKey", "R2 Access Key ID", "", "From R2 → Manage R2 API Tokens");
    row("secretKey", "R2 Secret Access Key", "secret");
    row("accountId", "Account ID", "", "e1a7f03c52...");
    row("bucket", "Bucket");
    row("path", "Path Prefix", "optional", "chat-history/");
}

void TestCloudStorageConfig::fields() {
    QFETCH(QString, kind);
    QFETCH(int, index);
    QFETCH(QString, hint);

    int total = 0;
    for (CloudStorageType type : CloudStorageType::values())
        total += int(type.fields().size());
    // Fields across all twelve kinds must add up to 50.
    QCOMPARE(total, 50);

    // fromId must give back the same id, so a misspelled kind in a row fails instead of quietly
    // falling back to s3.
    const CloudStorageType type = CloudStorageType::fromId(kind);
    QCOMPARE(type.id(), kind);
    // Checks the index is in range before at() is called.
    QVERIFY(index < type.fields().size());
    const StorageFieldDef& def = type.fields().at(index);
    QTEST(def.key, "key");
    QTEST(def.label, "label");
    QTEST(marks(def), "marks");
    if (hint == u"-")
        QVERIFY(!def.hint);
    else if (hint == u"*")
        QVERIFY(def.hint && def.hint->contains(QStringLiteral("example")));
    else
        QCOMPARE(def.hint.value_or(QStringLiteral("<none>")), hint);
}

void TestCloudStorageConfig::remoteRoundTrip() {
    // Parses the full remote, which has both flags set away from their defaults.
    const CloudStorageRemote remote = CloudStorageRemote::fromJson(parse(kRemoteJson));
    QCOMPARE(remote.id, QStringLiteral("r1"));
    QCOMPARE(remote.name, QStringLiteral("Backups"));
    QCOMPARE(remote.type, CloudStorageType::b2);
    QVERIFY(!remote.isEnabled);
    QVERIFY(remote.autoSync);
    // A createdAt without zone is read with its milliseconds kept.
    QCOMPARE(remote.createdAt, QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 89)));
    // value reads a single config entry by key.
    QCOMPARE(remote.value(QStringLiteral("keyId")), QStringLiteral("k"));
    // Serializing the parsed remote must reproduce the source text byte for byte.
    QCOMPARE(JsonUtil::dump(remote.toJson()), QString::fromLatin1(kRemoteJson));
}

void TestCloudStorageConfig::remoteDefaults_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("isEnabled");
    QTest::addColumn<bool>("autoSync");
    QTest::addColumn<QString>("type");
    // Absent flags default to isEnabled true and autoSync false.
    QTest::newRow("flags absent")
        << R"({"id":"r","name":"n","type":"s3","config":{},"createdAt":"2025-01-01T00:00:00"})" << true << false
        << "s3";
    // Null flags get the same defaults as absent ones.
    QTest::newRow("flags null")
        << R"({"id":"r","name":"n","type":"gcs","config":{},"isEnabled":null,"autoSync":null,"createdAt":"2025-01-01T00:00:00"})"
        << true << false << "gcs";
    // An unknown type is read as s3 rather than failing the parse.
    QTest::newRow("unknown type reads as s3")
        << R"({"id":"r","name":"n","type":"glacier","config":{},"createdAt":"2025-01-01T00:00:00"})" << true << false
        << "s3";
    // A createdAt with a Z suffix is accepted as well as one without zone.
    QTest::newRow("zoned time") << R"({"id":"r","name":"n","type":"r2","config":{},"createdAt":"2025-01-01T00:00:00Z"})"
                                << true << false << "r2";
}

void TestCloudStorageConfig::remoteDefaults() {
    QFETCH(QString, json);
    const CloudStorageRemote remote = CloudStorageRemote::fromJson(Json::parse(json.toStdString()));
    QTEST(remote.isEnabled, "isEnabled");
    QTEST(remote.autoSync, "autoSync");
    QTEST(remote.type.id(), "type");
    // Every accepted row must give a valid createdAt.
    QVERIFY(remote.createdAt.isValid());
}

void TestCloudStorageConfig::malformedRemoteFails_data() {
    QTest::addColumn<QString>("json");
    const auto row = [](const char* tag, const char* text) { QTest::newRow(tag) << QString::fromUtf8(text); };
    // Each row breaks one rule: a top-level object is required; id, name, type, config and
    // createdAt are required; name must be text; config must be an object of strings; flags must
    // be boolean or null; createdAt must parse.
    row("not an object", R"(["r"])");
    row("no id", R"({"name":"n","type":"s3","config":{},"createdAt":"2025-01-01T00:00:00"})");
    row("null name", R"({"id":"r","name":null,"type":"s3","config":{},"createdAt":"2025-01-01T00:00:00"})");
    row("no type", R"({"id":"r","name":"n","config":{},"createdAt":"2025-01-01T00:00:00"})");
    row("no config", R"({"id":"r","name":"n","type":"s3","createdAt":"2025-01-01T00:00:00"})");
    // Config values must be strings, so even a numeric port fails.
    row("number in config",
        R"({"id":"r","name":"n","type":"s3","config":{"port":22},"createdAt":"2025-01-01T00:00:00"})");
    row("config is a list", R"({"id":"r","name":"n","type":"s3","config":[],"createdAt":"2025-01-01T00:00:00"})");
    row("numeric name", R"({"id":"r","name":3,"type":"s3","config":{},"createdAt":"2025-01-01T00:00:00"})");
    // A text flag fails, although a null flag is accepted.
    row("text flag",
        R"({"id":"r","name":"n","type":"s3","config":{},"isEnabled":"yes","createdAt":"2025-01-01T00:00:00"})");
    row("no createdAt", R"({"id":"r","name":"n","type":"s3","config":{}})");
    row("bad createdAt", R"({"id":"r","name":"n","type":"s3","config":{},"createdAt":"yesterday"})");
}

void TestCloudStorageConfig::malformedRemoteFails() {
    QFETCH(QString, json);
    // The whole parse must throw, not return a partial remote.
    QVERIFY_THROWS_EXCEPTION(CloudStorageParseError, CloudStorageRemote::fromJson(Json::parse(json.toStdString())));
}

void TestCloudStorageConfig::remoteCopyKeepsIdentity() {
    const CloudStorageRemote remote = CloudStorageRemote::fromJson(parse(kRemoteJson));
    // Only name is given; every field not set in Changes keeps its old value.
    const CloudStorageRemote::Changes rename{.name = QStringLiteral("Renamed")};
    const CloudStorageRemote renamed = remote.copyWith(rename);
    QCOMPARE(renamed.name, QStringLiteral("Renamed"));
    QVERIFY(renamed.config == remote.config);
    QCOMPARE(renamed.autoSync, remote.autoSync);

    // A given config replaces the old map as a whole, so keyId is dropped rather than merged.
    const CloudStorageRemote::Changes all{.config = StringMap{{"bucket", "other"}}, .autoSync = false};
    const CloudStorageRemote changed = remote.copyWith(all);
    QCOMPARE(changed.id, remote.id);
    QCOMPARE(changed.type, remote.type);
    QCOMPARE(changed.isEnabled, remote.isEnabled);
    QCOMPARE(changed.createdAt, remote.createdAt);
    QCOMPARE(changed.name, remote.name);
    QVERIFY(!changed.autoSync);
    // A missing key reads as an empty string.
    QCOMPARE(changed.value(QStringLiteral("keyId")), QString());
}

void TestCloudStorageConfig::isConfigured_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<StringMap>("config");
    QTest::addColumn<bool>("configured");
    const StringMap s3Full{{"accessKey", "AK"}, {"secretKey", "SK"}, {"region", "eu-west-1"}, {"bucket", "b"}};
    StringMap s3NoRegion = s3Full;
    // StringMap is an ordered list of key and value pairs, so index 2 is the region entry.
    s3NoRegion.erase(s3NoRegion.begin() + 2);
    StringMap s3EmptyRegion = s3Full;
    // A region that is present but empty counts as missing.
    s3EmptyRegion[2].second.clear();
    QTest::newRow("s3 required fields") << "s3" << s3Full << true;
    QTest::newRow("s3 without region") << "s3" << s3NoRegion << false;
    QTest::newRow("s3 empty region") << "s3" << s3EmptyRegion << false;
    // Only the required fields of the kind matter; optional ones can be absent.
    QTest::newRow("dropbox token only") << "dropbox" << StringMap{{"token", "t"}} << true;
    // An optional field alone never makes a remote configured.
    QTest::newRow("dropbox path only") << "dropbox" << StringMap{{"path", "/x"}} << false;
    // Hidden kinds follow their own field list, where port is required.
    QTest::newRow("hidden kind follows its fields")
        << "sftp" << StringMap{{"host", "h"}, {"port", "22"}, {"user", "u"}, {"pass", "p"}} << true;
    // An unknown kind is judged by the s3 fields.
    QTest::newRow("unknown kind follows s3") << "glacier" << s3Full << true;
}

void TestCloudStorageConfig::isConfigured() {
    QFETCH(QString, type);
    QFETCH(StringMap, config);
    // Adds the optional path field, which must never change the result.
    StringMap withOptional = config;
    withOptional.emplace_back(QStringLiteral("path"), QStringLiteral("p/"));
    QTEST(remoteOf(CloudStorageType::fromId(type), config).isConfigured(), "configured");
    QTEST(remoteOf(CloudStorageType::fromId(type), withOptional).isConfigured(), "configured");
}

void TestCloudStorageConfig::masking_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    // Eight bullet characters (U+2022), the mask for short secrets.
    const QString eight(8, QChar(0x2022));
    const QString four(4, QChar(0x2022));
    // Values of eight characters or fewer become eight bullets, which hides their length.
    QTest::newRow("1 char secret") << "s3"
                                   << "secretKey"
                                   << "x" << eight;
    QTest::newRow("8 char secret") << "s3"
                                   << "secretKey"
                                   << "12345678" << eight;
    // Longer values keep the first four and last four characters with four bullets between, so
    // "123456789" shows as "1234", four bullets, "6789".
    QTest::newRow("9 char secret") << "s3"
                                   << "secretKey"
                                   << "123456789"
                                   << "1234" + four + "6789";
    QTest::newRow("long secret") << "b2"
                                 << "applicationKey"
                                 << "K005abcdefghijklmnop"
                                 << "K005" + four + "mnop";
    // Fields not marked secret are shown as stored.
    QTest::newRow("non-secret field") << "s3"
                                      << "accessKey"
                                      << "AKIAEXAMPLE123"
                                      << "AKIAEXAMPLE123";
    // A key that is no field of the kind is shown as stored.
    QTest::newRow("key of no field") << "s3"
                                     << "extra"
                                     << "visible-value"
                                     << "visible-value";
    // A key counts as secret only if the remote's own kind marks it; pass is secret only for other
    // kinds.
    QTest::newRow("secret of another kind only") << "s3"
                                                 << "pass"
                                                 << "hunter2hunter2"
                                                 << "hunter2hunter2";
    // An empty value stays empty instead of being masked.
    QTest::newRow("empty value") << "s3"
                                 << "secretKey"
                                 << ""
                                 << "";
    // Masking applies to hidden kinds as well.
    QTest::newRow("hidden kind") << "webdav"
                                 << "pass"
                                 << "passw0rd!"
                                 << "pass" + four + "0rd!";
}

void TestCloudStorageConfig::masking() {
    QFETCH(QString, type);
    QFETCH(QString, key);
    QFETCH(QString, value);
    StringMap config;
    // An empty value is left out of the config, so that row checks a key that is absent.
    if (!value.isEmpty())
        config.emplace_back(key, value);
    QTEST(remoteOf(CloudStorageType::fromId(type), config).getMaskedValue(key), "shown");
    // A key missing from the config always gives an empty string, whatever its kind.
    QCOMPARE(remoteOf(CloudStorageType::fromId(type), {}).getMaskedValue(key), QString());
}

void TestCloudStorageConfig::backupRecord() {
    const BackupRecord full = BackupRecord::fromJson(parse(
        R"({"id":"b1","clawId":"c1","storageConfigId":"r1","status":"completed","fileSize":2048,"filePath":"x.tar",
            "errorMessage":null,"startedAt":"2025-01-01T10:00:00Z","completedAt":"2025-01-01T10:05:00Z",
            "createdAt":"2025-01-01T09:59:00Z"})"));
    QCOMPARE(full.storageConfigId, QStringLiteral("r1"));
    QVERIFY(full.isCompleted());
    QVERIFY(!full.isFailed());
    QCOMPARE(full.fileSize, std::optional<qint64>(2048));
    // completedAt keeps its instant, so converting to UTC gives the stored time.
    QCOMPARE(full.completedAt->toUTC(), QDateTime(QDate(2025, 1, 1), QTime(10, 5), Qt::UTC));

    const BackupRecord minimal =
        BackupRecord::fromJson(parse(R"({"id":"b","clawId":"c","storageConfigId":"r","createdAt":"2025-01-01"})"));
    // A missing status defaults to pending.
    QCOMPARE(minimal.status, QStringLiteral("pending"));
    QVERIFY(!minimal.isCompleted() && !minimal.isFailed());
    QVERIFY(!minimal.fileSize);
    QVERIFY(!minimal.completedAt);
    // A null status also defaults to pending.
    QCOMPARE(BackupRecord::fromJson(parse(R"({"id":"b","clawId":"c","storageConfigId":"r","status":null,
                                             "createdAt":"2025-01-01"})"))
                 .status,
             QStringLiteral("pending"));
    // isFailed is true for a status of failed.
    QVERIFY(BackupRecord::fromJson(parse(R"({"id":"b","clawId":"c","storageConfigId":"r","status":"failed",
                                            "createdAt":"2025-01-01"})"))
                .isFailed());
}

void TestCloudStorageConfig::malformedBackupFails_data() {
    QTest::addColumn<QString>("json");
    const auto row = [](const char* tag, const char* text) { QTest::newRow(tag) << QString::fromUtf8(text); };
    // Each row breaks one rule: the four required fields must be present, the text fields must be
    // text, fileSize must be an integer, and each time must parse.
    row("no id", R"({"clawId":"c","storageConfigId":"r","createdAt":"2025-01-01"})");
    row("no clawId", R"({"id":"b","storageConfigId":"r","createdAt":"2025-01-01"})");
    row("no storageConfigId", R"({"id":"b","clawId":"c","createdAt":"2025-01-01"})");
    row("no createdAt", R"({"id":"b","clawId":"c","storageConfigId":"r"})");
    row("numeric id", R"({"id":7,"clawId":"c","storageConfigId":"r","createdAt":"2025-01-01"})");
    // A fractional size fails; fileSize must be a whole number.
    row("fractional size", R"({"id":"b","clawId":"c","storageConfigId":"r","fileSize":1.5,"createdAt":"2025-01-01"})");
    // A size given as text fails too.
    row("text size", R"({"id":"b","clawId":"c","storageConfigId":"r","fileSize":"1","createdAt":"2025-01-01"})");
    row("numeric path", R"({"id":"b","clawId":"c","storageConfigId":"r","filePath":1,"createdAt":"2025-01-01"})");
    row("numeric message",
        R"({"id":"b","clawId":"c","storageConfigId":"r","errorMessage":1,"createdAt":"2025-01-01"})");
    row("bad startedAt",
        R"({"id":"b","clawId":"c","storageConfigId":"r","startedAt":"soon","createdAt":"2025-01-01"})");
    row("bad completedAt",
        R"({"id":"b","clawId":"c","storageConfigId":"r","completedAt":"x","createdAt":"2025-01-01"})");
    row("bad createdAt", R"({"id":"b","clawId":"c","storageConfigId":"r","createdAt":"01/01/2025"})");
}

void TestCloudStorageConfig::malformedBackupFails() {
    QFETCH(QString, json);
    QVERIFY_THROWS_EXCEPTION(CloudStorageParseError, BackupRecord::fromJson(Json::parse(json.toStdString())));
}

void TestCloudStorageConfig::fileSize_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0B";
    // Sizes below 1024 are shown as whole bytes with B.
    QTest::newRow("1023") << qint64(1023) << "1023B";
    // From 1024 up the size is divided by 1024 and shown with one decimal, so 1536 gives 1.5KB.
    QTest::newRow("1024") << qint64(1024) << "1.0KB";
    QTest::newRow("1536") << qint64(1536) << "1.5KB";
    // 1048575 / 1024 = 1023.999, which rounds to 1024.0KB, since MB begins only at exactly
    // 1048576.
    QTest::newRow("1048575") << qint64(1048575) << "1024.0KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.0MB";
    // There is no larger unit than MB: 5 × 1024³ bytes gives 5120.0MB.
    QTest::newRow("5 GiB") << qint64(5) * 1024 * 1024 * 1024 << "5120.0MB";
}

void TestCloudStorageConfig::fileSize() {
    QFETCH(qint64, size);
    BackupRecord record;
    // A record without a size formats as an empty string.
    QCOMPARE(record.fileSizeFormatted(), QString());
    record.fileSize = size;
    QTEST(record.fileSizeFormatted(), "text");
}

void TestCloudStorageConfig::lastBackupFor() {
    CloudStorageState state;
    // An empty history has no last backup.
    QVERIFY(!state.lastBackupFor(QStringLiteral("r1")));
    state.backupHistory = {
        backup("r1", "completed", "2025-01-01T10:00:00Z", "2025-01-01T11:00:00Z"),
        backup("r1", "failed", "2025-01-03T10:00:00Z", "2025-01-03T10:01:00Z"),
        backup("r1", "pending", "2025-01-04T10:00:00Z"),
        backup("r2", "completed", "2025-01-05T10:00:00Z", "2025-01-05T10:30:00Z"),
        // No completion time: ordered by its creation, which is the newest of r1.
        backup("r1", "completed", "2025-01-02T10:00:00Z"),
    };
    // Only completed records of r1 count, so the newer failed and pending ones and the r2 record
    // are skipped. A record is ordered by completedAt, or by createdAt when completedAt is
    // missing, so the last entry's creation time beats the first entry's completion time.
    const std::optional<BackupRecord> last = state.lastBackupFor(QStringLiteral("r1"));
    QVERIFY(last);
    QVERIFY(!last->completedAt);
    QCOMPARE(last->createdAt.toUTC(), QDateTime(QDate(2025, 1, 2), QTime(10, 0), Qt::UTC));

    // Without that record, the completed record with a completion time is the last one.
    state.backupHistory.removeLast();
    QCOMPARE(state.lastBackupFor(QStringLiteral("r1"))->completedAt->toUTC(),
             QDateTime(QDate(2025, 1, 1), QTime(11, 0), Qt::UTC));
    // A remote with no records gives no result.
    QVERIFY(!state.lastBackupFor(QStringLiteral("r3")));
}

void TestCloudStorageConfig::stateCopyClearsErrors() {
    CloudStorageState state;
    const CloudStorageState::Changes setAll{.activeRemoteId = std::optional<QString>(QStringLiteral("r1")),
                                            .isSyncing = true,
                                            .syncingRemoteId = QStringLiteral("r1"),
                                            .lastSyncError = QStringLiteral("Backup failed"),
                                            .isMounting = true,
                                            .mountedClawId = std::optional<QString>(QStringLiteral("c1")),
                                            .mountedRemoteId = std::optional<QString>(QStringLiteral("r1")),
                                            .mountError = QStringLiteral("Mount failed")};
    // Setting both errors through Changes stores them.
    state = state.copyWith(setAll);
    QCOMPARE(state.lastSyncError, std::optional<QString>(QStringLiteral("Backup failed")));
    QCOMPARE(state.mountError, std::optional<QString>(QStringLiteral("Mount failed")));

    // copyWith drops both error fields unless they are given again, while every other field left
    // out of Changes keeps its value.
    const CloudStorageState::Changes unrelated{.isLoading = true};
    const CloudStorageState next = state.copyWith(unrelated);
    QVERIFY(!next.lastSyncError);
    QVERIFY(!next.mountError);
    QVERIFY(next.isLoading);
    QCOMPARE(next.activeRemoteId, state.activeRemoteId);
    QCOMPARE(next.mountedClawId, std::optional<QString>(QStringLiteral("c1")));
    QCOMPARE(next.mountedRemoteId, std::optional<QString>(QStringLiteral("r1")));
    QCOMPARE(next.syncingRemoteId, std::optional<QString>(QStringLiteral("r1")));
    QVERIFY(next.isSyncing && next.isMounting);
}

void TestCloudStorageConfig::stateCopyTellsAbsentFromEmpty() {
    CloudStorageState state;
    const CloudStorageState::Changes set{.activeRemoteId = std::optional<QString>(QStringLiteral("r1")),
                                         .mountedClawId = std::optional<QString>(QStringLiteral("c1")),
                                         .mountedRemoteId = std::optional<QString>(QStringLiteral("r1"))};
    state = state.copyWith(set);
    // Empty Changes keeps activeRemoteId.
    const CloudStorageState::Changes notGiven{};
    QCOMPARE(state.copyWith(notGiven).activeRemoteId, std::optional<QString>(QStringLiteral("r1")));

    // An explicitly empty optional clears the field, which is not the same as leaving it out.
    const CloudStorageState::Changes cleared{.activeRemoteId = std::optional<QString>(),
                                             .mountedClawId = std::optional<QString>(),
                                             .mountedRemoteId = std::optional<QString>()};
    const CloudStorageState empty = state.copyWith(cleared);
    QVERIFY(!empty.activeRemoteId);
    QVERIFY(!empty.mountedClawId);
    QVERIFY(!empty.mountedRemoteId);
}

void TestCloudStorageConfig::configuredCount() {
    CloudStorageState state;
    // The first dropbox remote has its required token and the gcs remote has both required fields;
    // the path-only dropbox remote is not configured, so the count is 2.
    state.remotes = {remoteOf(CloudStorageType::dropbox, {{"token", "t"}}),
                     remoteOf(CloudStorageType::dropbox, {{"path", "/p"}}),
                     remoteOf(CloudStorageType::gcs, {{"credentials", "{}"}, {"bucket", "b"}})};
    QCOMPARE(state.configuredCount(), 2);
}

// Runs the test class without a GUI application.
QTEST_GUILESS_MAIN(TestCloudStorageConfig)
#include "tst_cloud_storage_config.moc"
