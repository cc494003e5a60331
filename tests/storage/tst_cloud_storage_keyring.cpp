/*
 * Runs the cloud storage provider against a real keychain store and a real preferences file to
 * check that remote secrets are kept only in the keychain. The test seeds a remote list in the old
 * form, with a secret inside its config, and lets the provider load and move it. It then adds a
 * remote with a new secret and finally reopens both stores. Secrets must come back from the
 * keychain, reach the backend, and never appear on disk or on the console. Each run uses its own
 * keychain service name, and that entry is removed again afterwards.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "platform/keychain_secure_store.h"
#include "platform/preferences.h"
#include "providers/cloud_storage_provider.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"
#include "support/task_wait.h"

namespace {

QByteArray fileOnDisk(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Token source handed to the provider; it completes at once with a fixed value, so requests to the
// fake backend need no login.
QCoro::Task<std::optional<QString>> fixedToken() {
    co_return QStringLiteral("keyring-test-token");
}

const QString kOldSecret = QStringLiteral("b2-application-key-from-older-list");
const QString kNewSecret = QStringLiteral("webdav-password-added-now");
// Key of the one keychain entry that holds the secrets of all remotes; the test reads it back, and
// cleanup removes it.
const QString kSecretsKey = QStringLiteral("cloud_storage_remote_secrets");

} // namespace

// The split of the remotes between the real Secret Service and a real settings file.
class TestCloudStorageKeyring final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void secretsLiveInTheKeychainOnly();

private:
    QString m_service;
};

void TestCloudStorageKeyring::init() {
    // A random service name per run keeps entries left by other runs out of this one.
    m_service = QStringLiteral("brimlet-test-storage-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void TestCloudStorageKeyring::cleanup() {
    KeychainSecureStore store(SecureStoreOptions{.service = m_service});
    // A failing remove is caught and ignored, so cleanup never turns into a failure of its own.
    try {
        TaskWait::waitFor(store.remove(kSecretsKey));
    } catch (const SecureStoreError&) {
    }
}

void TestCloudStorageKeyring::secretsLiveInTheKeychainOnly() {
    FakeBackend backend;
    QVERIFY(backend.listen());
    // Adding a remote sends the list to the backend with PUT, and an empty data object is enough
    // of a reply.
    backend.on("PUT", "/cloud-storage", FakeReply::json(R"({"data":{}})"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    {
        // A list written by an earlier version, with the secret inside the config.
        Preferences old(file);
        old.setString(
            QStringLiteral("cloud_storage_remotes"),
            QStringLiteral(R"([{"id":"r-old","name":"B2","type":"b2","config":{"keyId":"0051","applicationKey":")") +
                kOldSecret +
                QStringLiteral(R"(","bucket":"bk"},"isEnabled":true,"autoSync":false,)"
                               R"("createdAt":"2025-01-02T03:04:05.006"}])"));
    }
    // The old secret is confirmed on disk before the provider runs, so its later absence proves
    // that it was moved.
    QVERIFY(fileOnDisk(file).contains(kOldSecret.toUtf8()));

    ConsoleCapture console;
    {
        Preferences prefs(file);
        KeychainSecureStore secure(SecureStoreOptions{.service = m_service});
        CloudStorageNotifier storage(&prefs, &secure, fixedToken, ApiClient::Options{backend.baseUrl()});
        // Loading finishes asynchronously, so the test polls for up to 20 s until isLoading
        // clears.
        QTRY_VERIFY_WITH_TIMEOUT(!storage.state().isLoading, 20000);
        QCOMPARE(storage.state().remotes.size(), 1);
        QCOMPARE(storage.state().remotes.first().value(QStringLiteral("applicationKey")), kOldSecret);
        // The move runs right after the load.
        QTRY_VERIFY_WITH_TIMEOUT(!fileOnDisk(file).contains(kOldSecret.toUtf8()), 20000);
        // Values that are not secret, such as the key id, stay in the file.
        QVERIFY(fileOnDisk(file).contains("0051"));

        TaskWait::waitFor(storage.addRemote({{"url", "https://dav.example.org"}, {"user", "me"}, {"pass", kNewSecret}},
                                            QStringLiteral("DAV"), CloudStorageType::webdav));
        const QByteArray onDisk = fileOnDisk(file);
        QVERIFY2(!onDisk.contains(kNewSecret.toUtf8()), onDisk.constData());
        QVERIFY(onDisk.contains("dav.example.org"));
        // The backend got the secret it needs.
        QVERIFY(backend.requests().last().body.contains(kNewSecret.toUtf8()));
    }

    // A fresh store reads the secrets back from the keychain.
    KeychainSecureStore secure(SecureStoreOptions{.service = m_service});
    const std::optional<QString> entry = TaskWait::waitFor(secure.read(kSecretsKey));
    // The single entry holds both the moved and the newly added secret.
    QVERIFY(entry && entry->contains(kOldSecret) && entry->contains(kNewSecret));
    Preferences prefs(file);
    CloudStorageNotifier reloaded(&prefs, &secure, fixedToken, ApiClient::Options{backend.baseUrl()});
    QTRY_VERIFY_WITH_TIMEOUT(!reloaded.state().isLoading, 20000);
    QCOMPARE(reloaded.state().remotes.size(), 2);
    // The file no longer has the moved secret, so the remote being configured after reload means
    // its secret was merged back from the keychain.
    QVERIFY(reloaded.state().remotes.at(0).isConfigured());
    QCOMPARE(reloaded.state().remotes.at(1).value(QStringLiteral("pass")), kNewSecret);

    // The capture spans both provider lifetimes, so a log of either secret at any point fails
    // here.
    for (const QString& secret : {kOldSecret, kNewSecret})
        QVERIFY(!console.contains(secret));
}

QTEST_GUILESS_MAIN(TestCloudStorageKeyring)
#include "tst_cloud_storage_keyring.moc"
