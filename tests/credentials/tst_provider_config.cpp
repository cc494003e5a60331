/*
 * Tests ProviderConfigNotifier and the tables behind it. The tables map each provider to its
 * storage keys and each storage key to an env var. The tests cover loading the secure store into
 * per-provider sets, moving old entries out of Preferences into the secure store, merging the list
 * from GET /provider-configs, and pushing each set with PUT. One FakeBackend is started in
 * initTestCase and shared by all tests, while init() clears its recorded requests so each test
 * counts only its own. The notifier starts loading when it is constructed, so every test waits for
 * isLoading to turn false before acting on it.
 */
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include "core/state/root_scope.h"
#include "credentials_fixture.h"
#include "platform/platform_services.h"
#include "services/api_client.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"
#include "support/task_wait.h"

using namespace CredentialsTest;

namespace {

// Entries to put into the secure store before loading; a null value writes nothing.
using Entries = QList<std::pair<QString, QString>>;

// Entries are written in list order.
void fill(MemorySecureStore& secure, const Entries& entries) {
    for (const auto& [key, value] : entries)
        secure.setValue(key, value);
}

// Wraps a JSON array of items in the {"data": ...} shape the cloud reply tests hand to the
// notifier.
QByteArray cloudList(const char* items) {
    return QByteArray(R"({"data":)") + items + "}";
}

// The request body as text, so pushed bodies can be compared exactly, member order included.
QString bodyOf(const RecordedRequest& request) {
    return QString::fromUtf8(request.body);
}

// Every isLoading / isSyncing value the notifier published, in order.
struct FlagLog {
    QList<bool> loading;
    QList<bool> syncing;
    // Attached after the notifier's first load, so the lists hold only what later calls publish.
    // Each published state appends one value to both lists. The test object is passed as context,
    // so the watch ends with it.
    void attach(ProviderConfigNotifier& notifier, QObject* context) {
        notifier.watch(context, [this](const ProviderConfigState& state) {
            loading << state.isLoading;
            syncing << state.isSyncing;
        });
    }
};

// Answers from memory as of each call, but holds the reads it is told to until released: another
// caller's whole move can run while one read is still out.
class HoldingStore final : public SecureStore {
    Q_OBJECT
public:
    // Answers every read, write and remove; tests fill and inspect it directly.
    MemorySecureStore memory;
    // How many of the next reads are held; each held read takes one off.
    int readsToHold = 0;
    // Held reads so far, so a test can see that a read really reached its wait.
    int held = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        // The value is read before the wait, so a held read returns what the store held when it
        // was called, even if another move changes the store meanwhile.
        const std::optional<QString> value = memory.value(key);
        if (readsToHold > 0) {
            --readsToHold;
            ++held;
            auto release = qCoro(this, &HoldingStore::released);
            // Suspends until the next released() emission; any held read waiting at that moment
            // resumes with the value it took earlier.
            co_await release;
        }
        co_return value;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        // Writes and removes take effect at once; only reads can be held.
        memory.setValue(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        memory.removeValue(key);
        co_return;
    }

Q_SIGNALS:
    void released();
};

} // namespace

// Registers the column types used by addColumn<Entries> and addColumn<std::optional<QString>>.
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestProviderConfig final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void tables_data();
    void tables();
    void providersInFixedOrder();

    void loadLocal_data();
    void loadLocal();
    void loadLocalFailureKeepsConfigs();
    void getTokensForProvider();

    void movesFromPreferences_data();
    void movesFromPreferences();
    void failedMoveKeepsPreferencesEntry();
    void overlappingMovesKeepThePreferencesValue();

    void loadFromCloudMerges();
    void loadFromCloudFailures_data();
    void loadFromCloudFailures();

    void syncToCloudPushesOneEntrySets();
    void syncToCloudStopsAtRefusal();
    void syncToCloudSkipsSetsWithoutValues();

    void scopeCreatesAndLoads();

private:
    std::unique_ptr<FakeBackend> m_backend;
};

void TestProviderConfig::initTestCase() {
    // One listening backend serves every test; a failed listen() stops the whole case here.
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->listen());
}

void TestProviderConfig::init() {
    // Routes and queued replies stay in place; only the recorded requests are cleared, so
    // requestsTo() and requests().first() see this test's calls alone.
    m_backend->clearRequests();
}

// Rows follow table order, and i counts up per row, so row n checks position n of both
// ConfigKeyEnvVars::all() and ProviderConfigKeys::storageKeys(). Each row is tagged with its
// storage key, which is unique.
void TestProviderConfig::tables_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("storageKey");
    QTest::addColumn<QString>("envVar");
    int i = 0;
    const auto row = [&i](const char* provider, const char* key, const char* envVar) {
        QTest::newRow(key) << i++ << QString::fromLatin1(provider) << QString::fromLatin1(key)
                           << QString::fromLatin1(envVar);
    };
    row("hetzner", "config_hetzner_token", "HETZNER_API_TOKEN");
    row("digitalocean", "config_digitalocean_token", "DIGITALOCEAN_API_TOKEN");
    row("vultr", "config_vultr_token", "VULTR_API_TOKEN");
    row("linode", "config_linode_token", "LINODE_API_TOKEN");
    row("flyio", "config_flyio_token", "FLY_API_TOKEN");
    row("flyio", "config_flyio_org_slug", "FLY_ORG_SLUG");
    row("contabo", "config_contabo_client_id", "CONTABO_CLIENT_ID");
    row("contabo", "config_contabo_client_secret", "CONTABO_CLIENT_SECRET");
    row("contabo", "config_contabo_api_user", "CONTABO_API_USER");
    row("contabo", "config_contabo_api_password", "CONTABO_API_PASSWORD");
    row("ovhcloud", "config_ovh_app_key", "OVH_APPLICATION_KEY");
    row("ovhcloud", "config_ovh_app_secret", "OVH_APPLICATION_SECRET");
    row("ovhcloud", "config_ovh_consumer_key", "OVH_CONSUMER_KEY");
    row("ovhcloud", "config_ovh_project_id", "OVH_PROJECT_ID");
    row("ovhcloud", "config_ovh_endpoint", "OVH_ENDPOINT");
    row("railway", "config_railway_token", "RAILWAY_API_TOKEN");
    row("exedev", "config_exedev_token", "EXEDEV_API_TOKEN");
    row("render", "config_render_token", "RENDER_API_TOKEN");
    row("northflank", "config_northflank_token", "NORTHFLANK_API_TOKEN");
    row("vercel-sandbox", "config_vercel_token", "VERCEL_TOKEN");
    row("gcp", "config_gcp_project_id", "GCP_PROJECT_ID");
    row("aws", "config_aws_access_key", "AWS_ACCESS_KEY_ID");
    row("aws", "config_aws_secret_key", "AWS_SECRET_ACCESS_KEY");
    row("aws", "config_aws_region", "AWS_REGION");
    row("azure", "config_azure_subscription_id", "AZURE_SUBSCRIPTION_ID");
    row("azure", "config_azure_tenant_id", "AZURE_TENANT_ID");
}

void TestProviderConfig::tables() {
    QFETCH(int, index);
    QFETCH(QString, provider);
    QFETCH(QString, storageKey);
    QFETCH(QString, envVar);
    // Checked in every row: the env-var table holds exactly 26 pairs, one per row below.
    QCOMPARE(ConfigKeyEnvVars::all().size(), size_t(26));
    QCOMPARE(ConfigKeyEnvVars::all().at(index).first, storageKey);
    QCOMPARE(ConfigKeyEnvVars::all().at(index).second, envVar);
    QCOMPARE(ConfigKeyEnvVars::of(storageKey), envVar);
    QCOMPARE(ProviderConfigKeys::storageKeys().at(index), storageKey);
    // ProviderConfigKeys::of returns a pointer that is null for an unknown provider, so it is
    // checked before use.
    const QStringList* keys = ProviderConfigKeys::of(provider);
    QVERIFY(keys);
    QVERIFY(keys->contains(storageKey));
}

void TestProviderConfig::providersInFixedOrder() {
    QStringList providers;
    qsizetype keyCount = 0;
    // Iterates ProviderConfigKeys::all() in its own order, collecting each provider id and summing
    // its key count.
    for (const auto& [provider, keys] : ProviderConfigKeys::all()) {
        providers << provider;
        keyCount += keys.size();
    }
    QCOMPARE(providers,
             (QStringList{"hetzner", "digitalocean", "vultr", "linode", "flyio", "contabo", "ovhcloud", "railway",
                          "exedev", "render", "northflank", "vercel-sandbox", "gcp", "aws", "azure"}));
    // The 15 providers hold 26 keys between them, the same count as the env-var table, so no
    // storage key is left without a provider.
    QCOMPARE(keyCount, 26);
    QCOMPARE(*ProviderConfigKeys::of(QStringLiteral("aws")),
             (QStringList{"config_aws_access_key", "config_aws_secret_key", "config_aws_region"}));
    // Unknown ids give a null list pointer, and unknown storage keys give an empty env-var name.
    QVERIFY(!ProviderConfigKeys::of(QStringLiteral("cloudflare-containers")));
    QCOMPARE(ConfigKeyEnvVars::of(QStringLiteral("config_unknown")), QString());
}

// entries are what the secure store holds before loading; configs is the describe() text expected
// afterwards. The rows show the load rules. Empty values make no set, and a provider with only its
// slug, endpoint or region still gets one. Sets follow table order and names within a set follow
// key order, not the order entries were written. Storage keys outside the table are never read.
void TestProviderConfig::loadLocal_data() {
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QStringList>("configs");
    QTest::newRow("no entries") << Entries{} << QStringList{};
    QTest::newRow("only empty entries") << Entries{{"config_hetzner_token", ""}, {"config_aws_region", ""}}
                                        << QStringList{};
    QTest::newRow("only the fly slug") << Entries{{"config_flyio_org_slug", "personal"}, {"config_flyio_token", ""}}
                                       << QStringList{"flyio: FLY_ORG_SLUG=personal"};
    QTest::newRow("only the ovh endpoint")
        << Entries{{"config_ovh_endpoint", "ovh-ca"}} << QStringList{"ovhcloud: OVH_ENDPOINT=ovh-ca"};
    QTest::newRow("only the aws region") << Entries{{"config_aws_region", "eu-west-3"}}
                                         << QStringList{"aws: AWS_REGION=eu-west-3"};
    QTest::newRow("table order, key order, empties left out")
        << Entries{{"config_azure_tenant_id", "tenant-1"},  {"config_aws_region", "us-east-1"},
                   {"config_aws_access_key", "AKIA-1"},     {"config_aws_secret_key", ""},
                   {"config_contabo_api_password", "pw-1"}, {"config_contabo_client_id", "cid-1"},
                   {"config_hetzner_token", "het-1"}}
        << QStringList{"hetzner: HETZNER_API_TOKEN=het-1",
                       "contabo: CONTABO_CLIENT_ID=cid-1, CONTABO_API_PASSWORD=pw-1",
                       "aws: AWS_ACCESS_KEY_ID=AKIA-1, AWS_REGION=us-east-1", "azure: AZURE_TENANT_ID=tenant-1"};
    QTest::newRow("keys outside the table are not read") << Entries{{"config_scaleway_token", "sw-1"}} << QStringList{};
}

// After the load, getTokensForProvider must return a value exactly when find() gives a set, and
// that value must equal the set's tokens, for every provider in the table.
void TestProviderConfig::loadLocal() {
    QFETCH(Entries, entries);
    QFETCH(QStringList, configs);
    CredentialStores stores;
    fill(stores.secure, entries);
    ProviderConfigNotifier notifier(&stores.prefs, &stores.secure);
    QTRY_VERIFY(!notifier.state().isLoading);
    QCOMPARE(describe(notifier.state()), configs);

    for (const auto& [provider, keys] : ProviderConfigKeys::all()) {
        const std::optional<StringMap> tokens = notifier.state().getTokensForProvider(provider);
        const ProviderConfig* config = notifier.state().find(provider);
        QCOMPARE(tokens.has_value(), config != nullptr);
        if (tokens)
            QVERIFY(*tokens == config->tokens);
    }
}

// The first load reads hetzner. The vultr entry is added only after, then reads are made to fail.
// The failing reload must still publish loading true then false and keep the earlier sets. Once
// reads work again, the next reload picks up vultr, placed after hetzner in table order.
void TestProviderConfig::loadLocalFailureKeepsConfigs() {
    CredentialStores stores;
    fill(stores.secure, {{"config_hetzner_token", "het-1"}});
    ProviderConfigNotifier notifier(&stores.prefs, &stores.secure);
    QTRY_VERIFY(!notifier.state().isLoading);

    stores.secure.setValue(QStringLiteral("config_vultr_token"), QStringLiteral("vul-1"));
    stores.secure.setFailing(true);
    FlagLog flags;
    flags.attach(notifier, this);
    TaskWait::waitFor(notifier.loadLocal());
    QCOMPARE(flags.loading, (QList<bool>{true, false}));
    QCOMPARE(describe(notifier.state()), QStringList{"hetzner: HETZNER_API_TOKEN=het-1"});

    stores.secure.setFailing(false);
    TaskWait::waitFor(notifier.loadLocal());
    QCOMPARE(describe(notifier.state()),
             (QStringList{"hetzner: HETZNER_API_TOKEN=het-1", "vultr: VULTR_API_TOKEN=vul-1"}));
}

// The state is built by hand, so getTokensForProvider is checked apart from any loading.
void TestProviderConfig::getTokensForProvider() {
    ProviderConfigState state;
    state.configs = {ProviderConfig{"hetzner", {{"HETZNER_API_TOKEN", "het-1"}}},
                     ProviderConfig{"aws", {{"AWS_ACCESS_KEY_ID", ""}, {"AWS_REGION", "eu-north-1"}}},
                     ProviderConfig{"vultr", {{"VULTR_API_TOKEN", ""}}}};
    QCOMPARE(envLines(*state.getTokensForProvider(QStringLiteral("hetzner"))), QStringList{"HETZNER_API_TOKEN=het-1"});
    // A set with a value hands out its empty values too.
    QCOMPARE(envLines(*state.getTokensForProvider(QStringLiteral("aws"))),
             (QStringList{"AWS_ACCESS_KEY_ID=", "AWS_REGION=eu-north-1"}));
    // A set whose values are all empty counts as absent, the same as a provider with no set at all
    // or an empty state.
    QVERIFY(!state.getTokensForProvider(QStringLiteral("vultr")));
    QVERIFY(!state.getTokensForProvider(QStringLiteral("linode")));
    QVERIFY(!ProviderConfigState{}.getTokensForProvider(QStringLiteral("hetzner")));
}

// The rows show which value wins. A preferences value is moved when the secure store has none, but
// a secure value wins when both exist, even an empty one. An empty preferences value is still
// moved, as an empty entry.
void TestProviderConfig::movesFromPreferences_data() {
    QTest::addColumn<QString>("inPreferences");
    QTest::addColumn<std::optional<QString>>("inSecure");
    QTest::addColumn<QString>("expected");
    QTest::newRow("secure store has none") << "het-from-prefs-77" << std::optional<QString>() << "het-from-prefs-77";
    QTest::newRow("both hold it: secure wins")
        << "het-from-prefs-77" << std::optional<QString>(QStringLiteral("het-secure-88")) << "het-secure-88";
    QTest::newRow("secure holds an empty entry") << "het-from-prefs-77" << std::optional<QString>(QString()) << "";
    QTest::newRow("empty preferences value") << "" << std::optional<QString>() << "";
}

// The screen and the notifier both move the entries when they load: the move whose read comes back
// last must still write what the preferences held, not what is left once the other removed it.
void TestProviderConfig::overlappingMovesKeepThePreferencesValue() {
    // The key is set in preferences only; HoldingStore starts empty, so both moves see no secure
    // value and must write the preferences one.
    CredentialStores stores;
    const QString key = QStringLiteral("config_hetzner_token");
    stores.prefs.setString(key, QStringLiteral("hz-legacy"));
    HoldingStore store;
    store.readsToHold = 1;

    // The coroutine runs up to its first wait, so right after the call the late move is parked
    // inside its held read, as held == 1 confirms.
    auto late = moveCredentialEntriesToSecureStore(&stores.prefs, &store);
    QCOMPARE(store.held, 1);
    // This second move's read is not held, so it finishes whole: it writes the value and removes
    // the preferences entry before the late move resumes.
    TaskWait::waitFor(moveCredentialEntriesToSecureStore(&stores.prefs, &store));
    QVERIFY(!stores.prefs.containsKey(key));
    // Releases the held read. The late move resumes with "no secure value" and must write the
    // preferences value it took before waiting, not the preferences entry that is now gone.
    Q_EMIT store.released();
    TaskWait::waitFor(std::move(late));

    QCOMPARE(store.memory.value(key), std::optional<QString>(QStringLiteral("hz-legacy")));
}

// Besides the hetzner token, preferences hold an ovh endpoint that must also move, and an
// app_locale that must stay. They are synced first, so the file on disk really contains the key
// before the move.
void TestProviderConfig::movesFromPreferences() {
    QFETCH(QString, inPreferences);
    QFETCH(std::optional<QString>, inSecure);
    QFETCH(QString, expected);
    CredentialStores stores;
    const QString key = QStringLiteral("config_hetzner_token");
    stores.prefs.setString(key, inPreferences);
    stores.prefs.setString(QStringLiteral("config_ovh_endpoint"), QStringLiteral("ovh-us"));
    stores.prefs.setString(QStringLiteral("app_locale"), QStringLiteral("de"));
    stores.prefs.sync();
    if (inSecure)
        stores.secure.setValue(key, *inSecure);
    // Proves the later check of the file is meaningful: the key was on disk before loading.
    QVERIFY(stores.fileOnDisk().contains("config_hetzner_token"));

    ProviderConfigNotifier notifier(&stores.prefs, &stores.secure);
    QTRY_VERIFY(!notifier.state().isLoading);

    // Only the hetzner key varies by row; the ovh endpoint moves in every row and the locale is
    // left alone.
    QCOMPARE(stores.secure.value(key), std::optional<QString>(expected));
    QCOMPARE(stores.secure.value(QStringLiteral("config_ovh_endpoint")), std::optional<QString>("ovh-us"));
    QVERIFY(!stores.prefs.containsKey(key));
    QVERIFY(!stores.prefs.containsKey(QStringLiteral("config_ovh_endpoint")));
    QCOMPARE(stores.prefs.getString(QStringLiteral("app_locale")), std::optional<QString>("de"));
    // The removal must reach the file on disk as well, not only the in-memory preferences.
    const QByteArray onDisk = stores.fileOnDisk();
    QVERIFY2(!onDisk.contains("config_hetzner_token"), onDisk.constData());
    QVERIFY(!onDisk.contains("ovh-us"));
    // An empty value is skipped, as every byte array contains the empty string.
    if (!inPreferences.isEmpty())
        QVERIFY(!onDisk.contains(inPreferences.toUtf8()));
    // A row that ends with an empty secure value leaves hetzner with no tokens, following the
    // all-empty rule.
    QCOMPARE(notifier.state().getTokensForProvider(QStringLiteral("hetzner")).has_value(), !expected.isEmpty());

    // Once moved, a second load finds nothing left to move.
    stores.secure.resetCounters();
    // Runs only after the counters were reset, so writeCount() counts the second load's writes
    // alone.
    TaskWait::waitFor(notifier.loadLocal());
    QCOMPARE(stores.secure.writeCount(), 0);
}

// A failed secure write keeps the preferences entry, and no set is built from it. Once writes
// work, the next load moves it and then removes it from preferences, so removal follows only a
// successful write.
void TestProviderConfig::failedMoveKeepsPreferencesEntry() {
    CredentialStores stores;
    const QString key = QStringLiteral("config_render_token");
    stores.prefs.setString(key, QStringLiteral("rnd-kept-1"));
    stores.secure.setFailingWrites({key});
    ProviderConfigNotifier notifier(&stores.prefs, &stores.secure);
    QTRY_VERIFY(!notifier.state().isLoading);
    QCOMPARE(stores.prefs.getString(key), std::optional<QString>("rnd-kept-1"));
    QVERIFY(notifier.state().configs.isEmpty());

    stores.secure.setFailingWrites({});
    TaskWait::waitFor(notifier.loadLocal());
    QVERIFY(!stores.prefs.containsKey(key));
    QCOMPARE(envLines(*notifier.state().getTokensForProvider(QStringLiteral("render"))),
             QStringList{"RENDER_API_TOKEN=rnd-kept-1"});
}

// The local store holds hetzner, both flyio fields and an aws access key. The cloud list mixes a
// table provider, an id outside the table, a numeric value, an aws map with an empty value and an
// extra boolean, an item without tokens, one without provider and one with a null provider.
void TestProviderConfig::loadFromCloudMerges() {
    CredentialStores stores;
    fill(stores.secure, {{"config_hetzner_token", "het-local"},
                         {"config_flyio_token", "fly-local"},
                         {"config_flyio_org_slug", "personal"},
                         {"config_aws_access_key", "AKIA-local"}});
    ProviderConfigNotifier notifier(&stores.prefs, &stores.secure);
    QTRY_VERIFY(!notifier.state().isLoading);
    // Counters are reset after the first load, so writtenKeys() later lists only what the cloud
    // load wrote.
    stores.secure.resetCounters();

    m_backend->enqueue("GET", "/provider-configs", FakeReply::json(cloudList(R"([
        {"provider": "flyio", "tokens": {"FLY_API_TOKEN": "fly-cloud"}},
        {"provider": "cloudflare-containers", "tokens": {"CF_TOKEN": "cf-cloud"}},
        {"provider": "vultr", "tokens": {"VULTR_API_TOKEN": 12345}},
        {"provider": "aws", "tokens": {"AWS_ACCESS_KEY_ID": "", "AWS_REGION": "eu-central-1", "EXTRA": true}},
        {"provider": "linode"},
        {"tokens": {"LINODE_API_TOKEN": "lin-cloud"}},
        {"provider": null, "tokens": {"X": "y"}}
    ])")));
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});
    // The client's authToken must reach the backend as a Bearer Authorization header, as checked
    // below.
    client.authToken = QStringLiteral("caller-token");
    FlagLog flags;
    flags.attach(notifier, this);
    TaskWait::waitFor(notifier.loadFromCloud(&client));

    QCOMPARE(flags.loading, (QList<bool>{true, false}));
    // Exactly one GET is sent; since init() cleared the log, requests().first() is that GET.
    QCOMPARE(m_backend->requestsTo("GET", "/provider-configs").size(), 1);
    QCOMPARE(m_backend->requests().first().header("Authorization"), QByteArray("Bearer caller-token"));
    // Known ids keep their place, new ones are appended; each set is the backend's map as text.
    QCOMPARE(describe(notifier.state()),
             (QStringList{"hetzner: HETZNER_API_TOKEN=het-local", "flyio: FLY_API_TOKEN=fly-cloud",
                          "aws: AWS_ACCESS_KEY_ID=, AWS_REGION=eu-central-1, EXTRA=true",
                          "cloudflare-containers: CF_TOKEN=cf-cloud", "vultr: VULTR_API_TOKEN=12345"}));
    // Entries of table ids are written in key order, empty values too; the slug the backend
    // lacks keeps its local value; ids outside the table write nothing.
    QCOMPARE(stores.secure.writtenKeys(),
             (QStringList{"config_flyio_token", "config_vultr_token", "config_aws_access_key", "config_aws_region"}));
    // Written values are the backend's as text, and an empty backend value is written as an empty
    // entry rather than skipped.
    QCOMPARE(stores.secure.value("config_flyio_org_slug"), std::optional<QString>("personal"));
    QCOMPARE(stores.secure.value("config_vultr_token"), std::optional<QString>("12345"));
    QCOMPARE(stores.secure.value("config_aws_access_key"), std::optional<QString>(""));
    QVERIFY(!stores.secure.contains("config_linode_token"));

    // Reloading from the secure store rebuilds the sets in table order from what was actually
    // stored. The cloudflare set and the EXTRA value were never written, the slug comes back
    // beside the cloud token, and the empty aws access key is dropped.
    TaskWait::waitFor(notifier.loadLocal());
    QCOMPARE(describe(notifier.state()),
             (QStringList{"hetzner: HETZNER_API_TOKEN=het-local", "vultr: VULTR_API_TOKEN=12345",
                          "flyio: FLY_API_TOKEN=fly-cloud, FLY_ORG_SLUG=personal", "aws: AWS_REGION=eu-central-1"}));
}

// Each row is a reply the cloud load must not apply: a refusal, data that is not a list, an item
// whose tokens are an array, or a numeric provider id. written lists the secure keys the load
// still writes before it stops.
void TestProviderConfig::loadFromCloudFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("backend refuses") << 500 << QByteArray(R"({"error":"boom"})") << QStringList{};
    QTest::newRow("data is no list") << 200 << QByteArray(R"({"data":{}})") << QStringList{};
    QTest::newRow("tokens of another shape, after a good item")
        << 200 << cloudList(R"([{"provider":"render","tokens":{"RENDER_API_TOKEN":"rnd-cloud"}},
                         {"provider":"vultr","tokens":["VULTR_API_TOKEN"]}])")
        << QStringList{"config_render_token"};
    QTest::newRow("numeric provider id") << 200 << cloudList(R"([{"provider":7,"tokens":{}}])") << QStringList{};
}

// Each test starts from a state holding only hetzner, and every row must leave it that way.
void TestProviderConfig::loadFromCloudFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, written);
    CredentialStores stores;
    fill(stores.secure, {{"config_hetzner_token", "het-local"}});
    ProviderConfigNotifier notifier(&stores.prefs, &stores.secure);
    QTRY_VERIFY(!notifier.state().isLoading);
    stores.secure.resetCounters();

    m_backend->enqueue("GET", "/provider-configs", FakeReply::json(body, status));
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});
    // waitFor is not wrapped in try, so none of these replies may end the load with an exception.
    TaskWait::waitFor(notifier.loadFromCloud(&client));
    QVERIFY(!notifier.state().isLoading);
    // The state is unchanged even in the row where render was already written to the secure store.
    QCOMPARE(describe(notifier.state()), QStringList{"hetzner: HETZNER_API_TOKEN=het-local"});
    // Entries written before the bad item stay written.
    QCOMPARE(stores.secure.writtenKeys(), written);
}

// Each provider holds a single non-secret value. syncToCloud returns how many sets it pushed and
// sends one PUT per set in state order, which is table order. Each body carries only the provider
// id and its token map, in that member order.
void TestProviderConfig::syncToCloudPushesOneEntrySets() {
    CredentialStores stores;
    fill(stores.secure, {{"config_flyio_org_slug", "personal"},
                         {"config_ovh_endpoint", "ovh-eu"},
                         {"config_aws_region", "ap-south-1"}});
    ProviderConfigNotifier notifier(&stores.prefs, &stores.secure);
    QTRY_VERIFY(!notifier.state().isLoading);

    m_backend->on("PUT", "/provider-configs", FakeReply::json(R"({"success":true})"));
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});
    client.authToken = QStringLiteral("sync-token");
    FlagLog flags;
    flags.attach(notifier, this);
    // The sync publishes syncing true then false, and its result is the count of pushed sets.
    QCOMPARE(TaskWait::waitFor(notifier.syncToCloud(&client)), 3);
    QCOMPARE(flags.syncing, (QList<bool>{true, false}));

    const QList<RecordedRequest> puts = m_backend->requestsTo("PUT", "/provider-configs");
    QCOMPARE(puts.size(), 3);
    QCOMPARE(bodyOf(puts.at(0)), QStringLiteral(R"({"provider":"flyio","tokens":{"FLY_ORG_SLUG":"personal"}})"));
    QCOMPARE(bodyOf(puts.at(1)), QStringLiteral(R"({"provider":"ovhcloud","tokens":{"OVH_ENDPOINT":"ovh-eu"}})"));
    QCOMPARE(bodyOf(puts.at(2)), QStringLiteral(R"({"provider":"aws","tokens":{"AWS_REGION":"ap-south-1"}})"));
    for (const RecordedRequest& put : puts)
        QCOMPARE(put.header("Authorization"), QByteArray("Bearer sync-token"));
    // Pushing leaves the local sets as they were.
    QCOMPARE(describe(notifier.state()).size(), 3);
}

// Three local sets are pushed against three queued replies, the second a 403. The sync must stop
// at the refusal, so the third reply is never used. It then throws ProviderConfigSyncError naming
// the refused provider, clears isSyncing and leaves the sets unchanged.
void TestProviderConfig::syncToCloudStopsAtRefusal() {
    const QStringList values{"het-secret-1", "do-secret-2", "vul-secret-3"};
    CredentialStores stores;
    fill(stores.secure, {{"config_hetzner_token", values.at(0)},
                         {"config_digitalocean_token", values.at(1)},
                         {"config_vultr_token", values.at(2)}});
    // The capture starts before the notifier exists, so output from its first load is searched for
    // credential values too.
    ConsoleCapture console;
    ProviderConfigNotifier notifier(&stores.prefs, &stores.secure);
    QTRY_VERIFY(!notifier.state().isLoading);
    // Copied before the sync, so the later check compares against the sets as they were.
    const ProviderConfigState before = notifier.state();

    m_backend->enqueue("PUT", "/provider-configs", FakeReply::json(R"({"success":true})"));
    m_backend->enqueue("PUT", "/provider-configs", FakeReply::json(R"({"error":"quota"})", 403));
    m_backend->enqueue("PUT", "/provider-configs", FakeReply::json(R"({"success":true})"));
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});

    QString message;
    try {
        TaskWait::waitFor(notifier.syncToCloud(&client));
    } catch (const ProviderConfigSyncError& e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("Failed to sync digitalocean to cloud"));
    QVERIFY(!notifier.state().isSyncing);
    QVERIFY(notifier.state().configs == before.configs);

    const QList<RecordedRequest> puts = m_backend->requestsTo("PUT", "/provider-configs");
    // Only two PUTs go out, even though a third reply is queued.
    QCOMPARE(puts.size(), 2);
    QVERIFY(bodyOf(puts.at(0)).contains(QStringLiteral("\"hetzner\"")));
    QVERIFY(bodyOf(puts.at(1)).contains(QStringLiteral("\"digitalocean\"")));
    // The refusal is on the console; no credential value is.
    QVERIFY(console.countStartingWith(QStringLiteral("Error saving provider config: ")) == 1);
    for (const QString& value : values)
        QVERIFY2(!console.contains(value), qPrintable(console.text()));
}

// The cloud load keeps linode in the state even though its only value is empty, giving two sets.
// The sync then skips linode and pushes gcp alone, so it returns 1.
void TestProviderConfig::syncToCloudSkipsSetsWithoutValues() {
    CredentialStores stores;
    ProviderConfigNotifier notifier(&stores.prefs, &stores.secure);
    QTRY_VERIFY(!notifier.state().isLoading);
    m_backend->enqueue("GET", "/provider-configs",
                       FakeReply::json(cloudList(R"([{"provider":"linode","tokens":{"LINODE_API_TOKEN":""}},
                                                     {"provider":"gcp","tokens":{"GCP_PROJECT_ID":"proj-1"}}])")));
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});
    TaskWait::waitFor(notifier.loadFromCloud(&client));
    QCOMPARE(notifier.state().configs.size(), 2);

    m_backend->on("PUT", "/provider-configs", FakeReply::json(R"({"success":true})"));
    QCOMPARE(TaskWait::waitFor(notifier.syncToCloud(&client)), 1);
    const QList<RecordedRequest> puts = m_backend->requestsTo("PUT", "/provider-configs");
    QCOMPARE(puts.size(), 1);
    QCOMPARE(bodyOf(puts.first()), QStringLiteral(R"({"provider":"gcp","tokens":{"GCP_PROJECT_ID":"proj-1"}})"));
}

// The scope builds the notifier from the platform's preferences and secure store, and reading the
// provider again returns the same object. Its first load also moves the railway entry out of
// preferences.
void TestProviderConfig::scopeCreatesAndLoads() {
    CredentialStores stores;
    stores.prefs.setString(QStringLiteral("config_railway_token"), QStringLiteral("rw-1"));
    PlatformServices platform;
    platform.preferences = &stores.prefs;
    platform.secureStore = &stores.secure;
    RootScope scope(platform);
    ProviderConfigNotifier& notifier = scope.read(providerConfigProvider);
    QTRY_VERIFY(!notifier.state().isLoading);
    QCOMPARE(&scope.read(providerConfigProvider), &notifier);
    QCOMPARE(describe(notifier.state()), QStringList{"railway: RAILWAY_API_TOKEN=rw-1"});
    QVERIFY(!stores.prefs.containsKey(QStringLiteral("config_railway_token")));
}

QTEST_GUILESS_MAIN(TestProviderConfig)
#include "tst_provider_config.moc"
