#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "platform/keychain_secure_store.h"
#include "support/task_wait.h"

namespace {

SecureStoreOptions testOptions(const QString& service = QStringLiteral("tst_keychain_secure_store")) {
    SecureStoreOptions options;
    options.service = service;
    return options;
}

QString uniqueKey(const char* name) {
    return QStringLiteral("%1-%2").arg(QLatin1String(name), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Regular files under dir whose bytes contain needle.
QStringList filesContaining(const QString& dir, const QByteArray& needle) {
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QFileInfo(path).isFile())
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found.append(path);
    }
    return found;
}

QStringList allFiles(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

} // namespace

class TestKeychainSecureStore final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void absentIsNotEmpty();
    void overwriteKeepsLastValue();
    void removeDeletesAndToleratesAbsent();
    void servicesAreSeparate();
    void defaultServiceName();
    void overlappingCallsAllComplete();
    void valueReachesNoPlainFile();
    void unreachableServiceFails();
};

void TestKeychainSecureStore::roundTrip_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("ascii") << QStringLiteral("sk-ant-api03-abc_DEF-123");
    QTest::newRow("empty") << QStringLiteral("");
    QTest::newRow("unicode") << QStringLiteral("clé 密钥 🔑 Ωμέγα e\u0301");
    QTest::newRow("json") << QStringLiteral(R"({"keys":[{"id":"1","key":"a\"b"}],"n":2.0})");
    QTest::newRow("multiline") << QStringLiteral("line one\nline two\r\n\tend");
    QTest::newRow("long") << QString(8192, QLatin1Char('x'));
}

void TestKeychainSecureStore::roundTrip() {
    QFETCH(QString, value);
    KeychainSecureStore store(testOptions());
    const QString key = uniqueKey("round-trip");

    TaskWait::waitFor(store.write(key, value));
    const std::optional<QString> read = TaskWait::waitFor(store.read(key));

    QVERIFY(read.has_value());
    QCOMPARE(*read, value);
    TaskWait::waitFor(store.remove(key));
}

void TestKeychainSecureStore::absentIsNotEmpty() {
    KeychainSecureStore store(testOptions());
    const QString key = uniqueKey("absent");

    QVERIFY(!TaskWait::waitFor(store.read(key)).has_value());
    TaskWait::waitFor(store.write(key, QString()));
    const std::optional<QString> empty = TaskWait::waitFor(store.read(key));
    QVERIFY(empty.has_value());
    QVERIFY(!empty->isNull());
    QCOMPARE(*empty, QStringLiteral(""));
    TaskWait::waitFor(store.remove(key));
}

void TestKeychainSecureStore::overwriteKeepsLastValue() {
    KeychainSecureStore store(testOptions());
    const QString key = uniqueKey("overwrite");

    TaskWait::waitFor(store.write(key, QStringLiteral("first")));
    TaskWait::waitFor(store.write(key, QStringLiteral("second, longer than the first")));
    TaskWait::waitFor(store.write(key, QStringLiteral("3")));

    QCOMPARE(TaskWait::waitFor(store.read(key)).value_or(QString()), QStringLiteral("3"));
    TaskWait::waitFor(store.remove(key));
}

void TestKeychainSecureStore::removeDeletesAndToleratesAbsent() {
    KeychainSecureStore store(testOptions());
    const QString key = uniqueKey("remove");
    const QString other = uniqueKey("remove-other");
    TaskWait::waitFor(store.write(key, QStringLiteral("gone soon")));
    TaskWait::waitFor(store.write(other, QStringLiteral("stays")));

    TaskWait::waitFor(store.remove(key));

    QVERIFY(!TaskWait::waitFor(store.read(key)).has_value());
    QCOMPARE(TaskWait::waitFor(store.read(other)).value_or(QString()), QStringLiteral("stays"));
    TaskWait::waitFor(store.remove(key));
    TaskWait::waitFor(store.remove(uniqueKey("never-written")));
    TaskWait::waitFor(store.remove(other));
}

void TestKeychainSecureStore::servicesAreSeparate() {
    KeychainSecureStore first(testOptions(QStringLiteral("tst_keychain_secure_store.a")));
    KeychainSecureStore second(testOptions(QStringLiteral("tst_keychain_secure_store.b")));
    const QString key = uniqueKey("shared-key");

    TaskWait::waitFor(first.write(key, QStringLiteral("in a")));
    QVERIFY(!TaskWait::waitFor(second.read(key)).has_value());
    TaskWait::waitFor(second.write(key, QStringLiteral("in b")));
    TaskWait::waitFor(second.remove(key));

    QCOMPARE(TaskWait::waitFor(first.read(key)).value_or(QString()), QStringLiteral("in a"));
    TaskWait::waitFor(first.remove(key));
}

void TestKeychainSecureStore::defaultServiceName() {
    QCOMPARE(KeychainSecureStore().serviceName(), QStringLiteral("app.brimlet.desktop"));
    QCOMPARE(KeychainSecureStore(testOptions(QStringLiteral("other"))).serviceName(), QStringLiteral("other"));
}

void TestKeychainSecureStore::overlappingCallsAllComplete() {
    KeychainSecureStore store(testOptions());
    QStringList keys;
    std::vector<QCoro::Task<void>> writes;
    for (int i = 0; i < 8; ++i) {
        keys.append(uniqueKey("overlap"));
        writes.push_back(store.write(keys.last(), QString::number(i)));
    }
    for (auto& write : writes)
        TaskWait::waitFor(std::move(write));

    std::vector<QCoro::Task<std::optional<QString>>> reads;
    for (const QString& key : keys)
        reads.push_back(store.read(key));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(TaskWait::waitFor(std::move(reads[i])).value_or(QString()), QString::number(i));
    for (const QString& key : keys)
        TaskWait::waitFor(store.remove(key));
}

// HOME is the keyring peer's throwaway home; only the encrypted keyring may hold the item.
void TestKeychainSecureStore::valueReachesNoPlainFile() {
    const QString home = qEnvironmentVariable("HOME");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    KeychainSecureStore store(testOptions());
    const QString key = uniqueKey("marker");
    const QString marker = QStringLiteral("marker-") + QUuid::createUuid().toString(QUuid::Id128);

    TaskWait::waitFor(store.write(key, marker));
    QCOMPARE(TaskWait::waitFor(store.read(key)).value_or(QString()), marker);

    QVERIFY(QFileInfo(home + QStringLiteral("/.local/share/keyrings/login.keyring")).size() > 0);
    QCOMPARE(filesContaining(home, marker.toUtf8()), QStringList());
    QCOMPARE(filesContaining(runtime, marker.toUtf8()), QStringList());
    TaskWait::waitFor(store.remove(key));
}

// Run on its own as tst_keychain_secure_store_unreachable, whose bus address leads nowhere.
void TestKeychainSecureStore::unreachableServiceFails() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    const QString socket = address.section(QStringLiteral("unix:path="), 1).section(QLatin1Char(','), 0, 0);
    if (socket.isEmpty() || QFileInfo::exists(socket))
        QSKIP("needs a session bus address that leads nowhere (tst_keychain_secure_store_unreachable)");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toUtf8());
    KeychainSecureStore store(testOptions());
    const QString marker = QStringLiteral("unreachable-") + QUuid::createUuid().toString(QUuid::Id128);

    QVERIFY_THROWS_EXCEPTION(SecureStoreError, TaskWait::waitFor(store.write(QStringLiteral("k"), marker)));
    QVERIFY_THROWS_EXCEPTION(SecureStoreError, TaskWait::waitFor(store.read(QStringLiteral("k"))));
    QVERIFY_THROWS_EXCEPTION(SecureStoreError, TaskWait::waitFor(store.remove(QStringLiteral("k"))));

    try {
        TaskWait::waitFor(store.write(QStringLiteral("k"), marker));
    } catch (const SecureStoreError& error) {
        const QString message = QString::fromStdString(error.what());
        QVERIFY2(!message.contains(marker), qPrintable(message));
        QVERIFY(message.startsWith(QStringLiteral("Could not write k: ")));
    }
    QCOMPARE(allFiles(home.path()), QStringList());
    QCOMPARE(filesContaining(QDir::currentPath(), marker.toUtf8()), QStringList());
}

QTEST_GUILESS_MAIN(TestKeychainSecureStore)
#include "tst_keychain_secure_store.moc"
