/*
 * Checks how Claw::fromJson reads a backend record and how toJson writes it back. Covered are
 * defaults for absent or null keys, plan ids turned into sizes, status words, fallback keys, date
 * normalisation, and provider and gateway addresses that drop values able to point elsewhere.
 * Failures must name the bad key but not its value, and output keys come in a fixed order. The
 * helpers build records from text or from a plan id alone. readBack reduces a record, or its parse
 * error, to one string so two ways of constructing it can be compared.
 */
#include <QTest>

#include "core/json.h"
#include "models/claw.h"
#include "models/hosting_suffixes.h"

namespace {

// Every caller passes well-formed JSON, so only Claw's own failures can arise.
Claw parse(const QString& text) {
    return Claw::fromJson(Json::parse(text.toStdString()));
}

// The record holds only an id and a plan, so any sizes must come from the plan id.
Claw withPlan(const QString& planId) {
    Json json = Json::object();
    json["id"] = "a";
    json["planId"] = planId.toStdString();
    return Claw::fromJson(json);
}

// An address on the hosting platform of providerId, as the build configures its suffix.
QString hostOn(const QString& providerId) {
    // Building the host from the configured suffix keeps these rows in step with whatever suffix
    // the build uses.
    return QStringLiteral("app-1.") + HostingSuffixes::suffixOf(providerId);
}

// An absent value and an empty one both compare equal to QString() here, so rows that must tell
// them apart also check has_value.
QString orAbsent(const std::optional<QString>& text) {
    return text.value_or(QString());
}

// A record as it reads back: its JSON form and its logs, or the failure's message.
template <typename Make> QString readBack(Make make) {
    try {
        const Claw claw = make();
        // The logs are written separately because toJson leaves provisionLogs out, as
        // toJsonWritesFixedKeysInOrder shows.
        const Json logs = claw.provisionLogs() ? Json(*claw.provisionLogs()) : Json(nullptr);
        return JsonUtil::dump(claw.toJson()) + u' ' + JsonUtil::dump(logs);
    } catch (const ClawParseError& error) {
        // Failing records become comparable as "error: " plus the message.
        return QStringLiteral("error: ") + error.message();
    }
}

} // namespace

class TestClaw final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void minimalRecordTakesDefaults();
    void nullCountsAsAbsent();
    void planIdGivesSizes_data();
    void planIdGivesSizes();
    void backendSizesWinOverPlan_data();
    void backendSizesWinOverPlan();
    void statusWords_data();
    void statusWords();
    void statusRoundTrip_data();
    void statusRoundTrip();
    void fallbackKeys_data();
    void fallbackKeys();
    void dates_data();
    void dates();
    void urls_data();
    void urls();
    void malformedRecordFails_data();
    void malformedRecordFails();
    void failureNamesKeyButNotValue();
    void provisionLogsOnlyFromArrays_data();
    void provisionLogsOnlyFromArrays();
    void movedItemReadsAsCopiedItem_data();
    void movedItemReadsAsCopiedItem();
    void toJsonWritesFixedKeysInOrder();
    void toJsonWritesAbsentAsNull();
    void displayPlanIsUpperCase();
};

void TestClaw::minimalRecordTakesDefaults() {
    // A record with only an id takes the default name and provider, the unknown status, an empty
    // plan, zero sizes, false flags and no optional values.
    const Claw claw = parse(R"({"id": "a"})");
    QCOMPARE(claw.id(), QStringLiteral("a"));
    QCOMPARE(claw.name(), QStringLiteral("OpenClaw Instance"));
    QCOMPARE(claw.provider(), QStringLiteral("hetzner"));
    QCOMPARE(claw.status(), ClawStatus::unknown);
    QCOMPARE(claw.planId(), QString());
    QCOMPARE(claw.cpu(), 0);
    QCOMPARE(claw.memory(), 0);
    QCOMPARE(claw.storage(), 0);
    QVERIFY(!claw.gatewayReady());
    QVERIFY(!claw.sslReady());
    QVERIFY(!claw.storageMountEnabled());
    QVERIFY(!claw.ipAddress());
    QVERIFY(!claw.createdAt());
    QVERIFY(!claw.expiresAt());
    QVERIFY(!claw.region());
    QVERIFY(!claw.subdomain());
    QVERIFY(!claw.gatewayToken());
    QVERIFY(!claw.metadata());
    QVERIFY(!claw.provisionLogs());
    QVERIFY(!claw.gatewayUrl());
    QVERIFY(!claw.providerUrl());
    QVERIFY(!claw.hasDualUrls());
}

void TestClaw::nullCountsAsAbsent() {
    // Each null is read as absent, so defaults apply and the fallback keys win: ipAddress stands
    // in for the null ip, and location for the null region.
    const Claw claw = parse(R"({"id": "a", "name": null, "provider": null, "status": null, "planId": null,
        "ip": null, "ipAddress": "10.0.0.1", "createdAt": null, "cpu": null, "memory": null, "storage": null,
        "region": null, "location": "fsn1", "subdomain": null, "gatewayToken": null, "metadata": null,
        "provisionLogs": null, "gatewayReady": null, "sslReady": null, "storageMountEnabled": null})");
    QCOMPARE(claw.name(), QStringLiteral("OpenClaw Instance"));
    QCOMPARE(claw.provider(), QStringLiteral("hetzner"));
    QCOMPARE(claw.status(), ClawStatus::unknown);
    QCOMPARE(claw.cpu(), 0);
    QCOMPARE(orAbsent(claw.ipAddress()), QStringLiteral("10.0.0.1"));
    QCOMPARE(orAbsent(claw.region()), QStringLiteral("fsn1"));
    QVERIFY(!claw.metadata());
    QVERIFY(!claw.provisionLogs());
    QVERIFY(!claw.gatewayReady());
}

// Each row gives the sizes a bare plan id must produce; unrecognised ids and near misses give all
// zeros.
void TestClaw::planIdGivesSizes_data() {
    QTest::addColumn<QString>("planId");
    QTest::addColumn<int>("cpu");
    QTest::addColumn<int>("memory");
    QTest::addColumn<int>("storage");
    const auto row = [](const char* planId, int cpu, int memory, int storage) {
        QTest::newRow(planId) << QString::fromUtf8(planId) << cpu << memory << storage;
    };
    // The simple tier names match regardless of case: "Starter" reads like "starter".
    row("starter", 1, 1, 10);
    row("basic", 1, 1, 10);
    row("Starter", 1, 1, 10);
    row("standard", 2, 2, 10);
    row("performance", 4, 4, 10);
    row("professional", 8, 8, 10);
    row("e2-micro", 1, 1, 10);
    row("e2-small", 1, 2, 10);
    row("e2-medium", 1, 4, 10);
    // In the machine-type family the trailing number N gives cpu N, memory 4N and storage 20N:
    // e2-standard-4 gives 4, 16 and 80. A count too large for int falls back to N=2's sizes, 2, 8
    // and 40.
    row("e2-standard-4", 4, 16, 80);
    row("n2-standard-8", 8, 32, 160);
    row("n1-standard-2", 2, 8, 40);
    row("n1-standard-99999999999", 2, 8, 40);
    // These names come from a fixed table and match regardless of case, so T3.2XLARGE still gives
    // 8, 32 and 8.
    row("t3.micro", 2, 1, 8);
    row("t3.small", 2, 2, 8);
    row("t3.medium", 2, 4, 8);
    row("t3.large", 2, 8, 8);
    row("t3.xlarge", 4, 16, 8);
    row("T3.2XLARGE", 8, 32, 8);
    row("m5.large", 2, 8, 8);
    row("m5.xlarge", 4, 16, 8);
    row("m5.2xlarge", 8, 32, 8);
    row("Standard_D2s_v3", 2, 8, 16);
    row("Standard_D2ds_v4", 2, 8, 16);
    // This family is case-sensitive: the lower-case form of a known name gives zeros.
    row("standard_d2s_v3", 0, 0, 0);
    row("Standard_E2s_v3", 2, 16, 32);
    row("Standard_D4s_v3", 4, 16, 32);
    row("Standard_D4ds_v4", 4, 16, 32);
    row("Standard_E4s_v3", 4, 32, 64);
    row("Standard_D8s_v3", 8, 32, 64);
    // cpu comes from the "Nc" part and memory from the "Ngb" part, with storage looked up by size.
    // An overflowing cpu count gives 0 cpu while the memory still reads 4, with storage 25.
    row("vc2-1c-1gb", 1, 1, 25);
    row("vc2-2c-4gb", 2, 4, 55);
    row("vc2-4c-8gb", 4, 8, 80);
    row("vc2-6c-16gb", 6, 16, 160);
    row("VC2-2C-4GB", 2, 4, 55);
    row("vc2-99999999999c-4gb", 0, 4, 25);
    row("g6-standard-2", 2, 4, 80);
    row("g7-standard-4", 4, 8, 160);
    row("s-2vcpu-4gb", 2, 4, 80);
    row("c-4", 4, 8, 100);
    // "c-4" must match exactly; a suffix or a trailing line break gives zeros.
    row("c-4-intel", 0, 0, 0);
    QTest::newRow("c-4 and a line break") << QStringLiteral("c-4\n") << 0 << 0 << 0;
    row("cx23", 2, 4, 40);
    row("ccx13", 1, 2, 20);
    row("cx22", 0, 0, 0);
    row("performance-2x", 2, 4, 40);
    // Flex plans read cpu and memory from "-C-M" or ":C:M", and a bare Flex gives 1 and 6. An
    // overflowing cpu becomes 1. The rest of the name ignores case, but a lower-case "vm.standard"
    // prefix gives zeros.
    row("VM.Standard.E2.1.Micro", 1, 1, 50);
    row("VM.Standard.e2.1.micro", 1, 1, 50);
    row("VM.Standard.A1.Flex-2-12", 2, 12, 50);
    row("VM.Standard.A1.Flex:4:24", 4, 24, 50);
    row("VM.Standard.a1.flex-3-18", 3, 18, 50);
    row("VM.Standard.A1.Flex-99999999999-12", 1, 12, 50);
    row("VM.Standard.A1.Flex", 1, 6, 50);
    row("VM.Standard.B2-4", 2, 4, 40);
    row("vm.standard.a1.flex", 0, 0, 0);
    row("V93", 4, 12, 200);
    row("V94", 6, 16, 300);
    row("v94", 6, 16, 300);
    row("V95", 8, 30, 400);
    row("V91", 4, 8, 150);
    row("V945", 0, 0, 0);
    // The trailing number is the memory and storage is ten times it: b2-7 gives 7 and 70. An
    // overflowing number falls back to 1, 2 and 20.
    row("d2-8", 4, 8, 80);
    row("b2-7", 4, 7, 70);
    row("D2-4", 2, 4, 40);
    row("b2-99999999999", 1, 2, 20);
    // nf-compute-N gives N/100 cpus, twice that in memory, and storage five times the memory. An
    // explicit trailing number replaces the memory: nf-compute-200-8 gives 2, 8 and 40.
    row("nf-compute-200", 2, 4, 20);
    row("nf-compute-200-8", 2, 8, 40);
    row("nf-compute-x", 1, 1, 5);
    row("nf-compute-400", 4, 8, 40);
    row("nf-compute-100", 1, 1, 5);
    row("nf-compute-800", 8, 16, 80);
    row("nf-compute-300-x", 3, 6, 30);
    // Sandboxes always get one cpu and storage 10. Memory comes from the trailing number, with 2
    // when there is none.
    row("sandbox-4gb", 1, 4, 10);
    row("sandbox-8", 1, 8, 10);
    row("sandbox-large", 1, 2, 10);
    row("unknown-plan", 0, 0, 0);
    row("", 0, 0, 0);
}

void TestClaw::planIdGivesSizes() {
    QFETCH(QString, planId);
    QFETCH(int, cpu);
    QFETCH(int, memory);
    QFETCH(int, storage);
    const Claw claw = withPlan(planId);
    QCOMPARE(claw.cpu(), cpu);
    QCOMPARE(claw.memory(), memory);
    QCOMPARE(claw.storage(), storage);
}

void TestClaw::backendSizesWinOverPlan_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("cpu");
    QTest::addColumn<int>("memory");
    QTest::addColumn<int>("storage");
    // Only positive backend sizes replace the plan's, field by field. Here cpu 0 keeps the plan's
    // 2, memory 8 replaces 4, and storage keeps the plan's 55.
    QTest::newRow("zero counts as absent")
        << R"({"id": "a", "planId": "vc2-2c-4gb", "cpu": 0, "memory": 8})" << 2 << 8 << 55;
    QTest::newRow("all given") << R"({"id": "a", "planId": "starter", "cpu": 16, "memory": 64, "storage": 500})" << 16
                               << 64 << 500;
    QTest::newRow("negative counts as absent") << R"({"id": "a", "planId": "standard", "cpu": -3})" << 2 << 2 << 10;
    // Without a plan, only the sizes the backend gave are non-zero.
    QTest::newRow("no plan") << R"({"id": "a", "cpu": 4})" << 4 << 0 << 0;
}

void TestClaw::backendSizesWinOverPlan() {
    QFETCH(QString, json);
    QFETCH(int, cpu);
    QFETCH(int, memory);
    QFETCH(int, storage);
    const Claw claw = parse(json);
    QCOMPARE(claw.cpu(), cpu);
    QCOMPARE(claw.memory(), memory);
    QCOMPARE(claw.storage(), storage);
}

// Status words match regardless of case. Several words share a state, such as STARTING and
// initializing for configuring, and unrecognised or empty words read as unknown.
void TestClaw::statusWords_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<ClawStatus>("status");
    QTest::newRow("Running") << R"({"id": "a", "status": "Running"})" << ClawStatus::running;
    QTest::newRow("configuring") << R"({"id": "a", "status": "configuring"})" << ClawStatus::configuring;
    QTest::newRow("STARTING") << R"({"id": "a", "status": "STARTING"})" << ClawStatus::configuring;
    QTest::newRow("initializing") << R"({"id": "a", "status": "initializing"})" << ClawStatus::configuring;
    QTest::newRow("stopped") << R"({"id": "a", "status": "stopped"})" << ClawStatus::stopped;
    QTest::newRow("off") << R"({"id": "a", "status": "off"})" << ClawStatus::stopped;
    QTest::newRow("Error") << R"({"id": "a", "status": "Error"})" << ClawStatus::error;
    QTest::newRow("Deleted") << R"({"id": "a", "status": "Deleted"})" << ClawStatus::unknown;
    QTest::newRow("empty") << R"({"id": "a", "status": ""})" << ClawStatus::unknown;
    QTest::newRow("absent") << R"({"id": "a"})" << ClawStatus::unknown;
}

void TestClaw::statusWords() {
    QFETCH(QString, json);
    QFETCH(ClawStatus, status);
    QCOMPARE(parse(json).status(), status);
}

void TestClaw::statusRoundTrip_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<ClawStatus>("status");
    QTest::newRow("running") << "running" << ClawStatus::running;
    QTest::newRow("configuring") << "configuring" << ClawStatus::configuring;
    QTest::newRow("stopped") << "stopped" << ClawStatus::stopped;
    QTest::newRow("error") << "error" << ClawStatus::error;
    QTest::newRow("unknown") << "unknown" << ClawStatus::unknown;
}

// toJson writes each state's own word, and that word reads back as the same state.
void TestClaw::statusRoundTrip() {
    QFETCH(QString, word);
    QFETCH(ClawStatus, status);
    // The lower-case word is spliced into the record text as the status value.
    const Claw claw = parse(QStringLiteral(R"({"id": "a", "status": "%1"})").arg(word));
    QCOMPARE(claw.status(), status);
    const Json written = claw.toJson();
    QCOMPARE(JsonUtil::qstr(written["status"].get<std::string>()), word);
    QCOMPARE(Claw::fromJson(written).status(), status);
}

// ip is preferred over ipAddress and region over location. An ip that is not a plain address is
// skipped in favour of the fallback, and when both are unusable the address is absent.
void TestClaw::fallbackKeys_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("ipAddress");
    QTest::addColumn<QString>("region");
    QTest::newRow("primary keys")
        << R"({"id": "a", "ip": "1.1.1.1", "ipAddress": "2.2.2.2", "region": "r", "location": "l"})"
        << "1.1.1.1"
        << "r";
    QTest::newRow("fallback keys") << R"({"id": "a", "ipAddress": "2.2.2.2", "location": "l"})"
                                   << "2.2.2.2"
                                   << "l";
    QTest::newRow("neither") << R"({"id": "a"})" << QString() << QString();
    QTest::newRow("unsafe ip, then the fallback key")
        << R"({"id": "a", "ip": "evil.example/?x", "ipAddress": "2.2.2.2"})"
        << "2.2.2.2" << QString();
    QTest::newRow("both unsafe") << R"({"id": "a", "ip": "a@b", "ipAddress": "c d"})" << QString() << QString();
}

void TestClaw::fallbackKeys() {
    QFETCH(QString, json);
    QFETCH(QString, ipAddress);
    QFETCH(QString, region);
    const Claw claw = parse(json);
    QCOMPARE(orAbsent(claw.ipAddress()), ipAddress);
    QCOMPARE(orAbsent(claw.region()), region);
}

// Dates are written in UTC with exactly three fraction digits: an offset of +02:00 moves 10:30 to
// 08:30Z, and microseconds are cut to milliseconds. Text that is not a valid date reads as absent
// and is written as null.
void TestClaw::dates_data() {
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QString>("written");
    QTest::newRow("seconds, Z") << "2024-01-15T10:30:00Z"
                                << "2024-01-15T10:30:00.000Z";
    QTest::newRow("milliseconds, Z") << "2024-01-15T10:30:00.123Z"
                                     << "2024-01-15T10:30:00.123Z";
    QTest::newRow("microseconds, Z") << "2024-01-15T10:30:00.123456Z"
                                     << "2024-01-15T10:30:00.123Z";
    QTest::newRow("offset") << "2024-01-15T10:30:00.250+02:00"
                            << "2024-01-15T08:30:00.250Z";
    QTest::newRow("not a date") << "yesterday" << QString();
    QTest::newRow("month 13") << "2024-13-01T00:00:00Z" << QString();
    QTest::newRow("empty") << "" << QString();
}

void TestClaw::dates() {
    QFETCH(QString, createdAt);
    QFETCH(QString, written);
    Json json = Json::object();
    json["id"] = "a";
    json["createdAt"] = createdAt.toStdString();
    const Claw claw = Claw::fromJson(json);
    QCOMPARE(claw.createdAt().has_value(), !written.isNull());
    const Json out = claw.toJson();
    // The expected output is either the JSON literal null or the quoted date.
    QCOMPARE(JsonUtil::dump(out["createdAt"]), written.isNull() ? QStringLiteral("null") : '"' + written + '"');
}

// For a dotted four-group address the provider URL is https plus the address and a fixed port; the
// groups are not range-checked. A valid subdomain moves the gateway URL to the instance domain.
void TestClaw::urls_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("subdomain");
    QTest::addColumn<QString>("providerUrl");
    QTest::addColumn<QString>("gatewayUrl");
    QTest::addColumn<bool>("hasDualUrls");
    const QString sub = QStringLiteral("https://my.") + instanceDomain();

    QTest::newRow("IPv4") << "203.0.113.7" << QString() << "https://203.0.113.7:18789"
                          << "https://203.0.113.7:18789" << false;
    QTest::newRow("IPv4 groups above 255") << "999.1.2.300" << QString() << "https://999.1.2.300:18789"
                                           << "https://999.1.2.300:18789" << false;
    QTest::newRow("IPv4 with subdomain") << "203.0.113.7"
                                         << "my"
                                         << "https://203.0.113.7:18789" << sub << false;
    QTest::newRow("three groups") << "1.2.3" << QString() << QString() << QString() << false;
    QTest::newRow("five groups") << "1.2.3.4.5" << QString() << QString() << QString() << false;
    QTest::newRow("trailing line break") << "1.2.3.4\n" << QString() << QString() << QString() << false;
    QTest::newRow("plain host name") << "example.com" << QString() << QString() << QString() << false;
    QTest::newRow("plain host name, subdomain") << "example.com"
                                                << "my" << QString() << sub << false;
    QTest::newRow("subdomain only") << QString() << "my" << QString() << sub << false;
    // On these platforms the platform's own address serves as both URLs, even when a subdomain is
    // given.
    for (const char* platform : {"render", "northflank", "vercel-sandbox", "cloudflare-containers"}) {
        const QString host = hostOn(QString::fromUtf8(platform));
        QTest::addRow("%s prefers its own address", platform) << host << "my"
                                                              << "https://" + host << "https://" + host << false;
    }
    // On these platforms a valid subdomain gives the gateway its own URL while the provider keeps
    // the platform address, and only then is hasDualUrls true.
    for (const char* platform : {"railway", "flyio", "exedev"}) {
        const QString host = hostOn(QString::fromUtf8(platform));
        QTest::addRow("%s with subdomain", platform) << host << "my"
                                                     << "https://" + host << sub << true;
        QTest::addRow("%s without subdomain", platform)
            << host << QString() << "https://" + host << "https://" + host << false;
    }
    const QString railway = hostOn(QStringLiteral("railway"));
    QTest::newRow("empty subdomain") << railway << ""
                                     << "https://" + railway << "https://" + railway << false;
    // A platform suffix in the middle of a host name still gives that host as both URLs.
    const QString inside = QStringLiteral("x.") + HostingSuffixes::suffixOf(QStringLiteral("render")) + ".proxy.net";
    QTest::newRow("suffix inside the name") << inside << "my"
                                            << "https://" + inside << "https://" + inside << false;

    // Values that would move the address, and with it the gateway token, to another host count as absent.
    const QString railwaySuffix = HostingSuffixes::suffixOf(QStringLiteral("railway"));
    QTest::newRow("subdomain with a slash") << railway << "evil.example/"
                                            << "https://" + railway << "https://" + railway << false;
    QTest::newRow("subdomain with a dot") << railway << "evil.example"
                                          << "https://" + railway << "https://" + railway << false;
    QTest::newRow("subdomain with an at sign") << QString() << "me@evil" << QString() << QString() << false;
    QTest::newRow("subdomain starting with a hyphen") << QString() << "-my" << QString() << QString() << false;
    QTest::newRow("subdomain of 64 characters") << QString() << QString(64, u'a') << QString() << QString() << false;
    // 63 characters with an inner hyphen is the longest label accepted; 64 characters or a leading
    // hyphen is refused.
    QTest::newRow("subdomain of 63 characters, inner hyphen")
        << QString() << QString(31, u'a') + u'-' + QString(31, u'b') << QString()
        << "https://" + QString(31, u'a') + u'-' + QString(31, u'b') + u'.' + instanceDomain() << false;
    // An ip holding any of these separators before a platform suffix is refused, leaving only the
    // subdomain-based gateway URL.
    for (const char* separator : {"/", "?", "#", "@", " ", "\t", "\\"}) {
        const QString ip = QStringLiteral("evil.example") + QString::fromUtf8(separator) + railwaySuffix;
        QTest::addRow("ip with \"%s\"", separator) << ip << "my" << QString() << sub << false;
    }
    QTest::newRow("IPv4 with a path") << "203.0.113.7/x" << QString() << QString() << QString() << false;
}

void TestClaw::urls() {
    QFETCH(QString, ip);
    QFETCH(QString, subdomain);
    QFETCH(QString, providerUrl);
    QFETCH(QString, gatewayUrl);
    QFETCH(bool, hasDualUrls);
    Json json = Json::object();
    json["id"] = "a";
    // A null row value leaves the key out entirely, while an empty string writes the key with an
    // empty value.
    if (!ip.isNull())
        json["ip"] = ip.toStdString();
    if (!subdomain.isNull())
        json["subdomain"] = subdomain.toStdString();
    const Claw claw = Claw::fromJson(json);
    // has_value is compared first, because orAbsent alone cannot tell an absent URL from an empty
    // one.
    QCOMPARE(claw.providerUrl().has_value(), !providerUrl.isNull());
    QCOMPARE(orAbsent(claw.providerUrl()), providerUrl);
    QCOMPARE(claw.gatewayUrl().has_value(), !gatewayUrl.isNull());
    QCOMPARE(orAbsent(claw.gatewayUrl()), gatewayUrl);
    QCOMPARE(claw.hasDualUrls(), hasDualUrls);
}

// A value of the wrong JSON type fails the whole record, and the message must quote the offending
// key. 2.0 is not taken as an integer, and a number beyond int also fails.
void TestClaw::malformedRecordFails_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("key");
    QTest::newRow("no id") << R"({"name": "x"})"
                           << "id";
    QTest::newRow("null id") << R"({"id": null})"
                             << "id";
    QTest::newRow("numeric id") << R"({"id": 5})"
                                << "id";
    QTest::newRow("cpu 2.0") << R"({"id": "a", "cpu": 2.0})"
                             << "cpu";
    QTest::newRow("memory as text") << R"({"id": "a", "memory": "4"})"
                                    << "memory";
    QTest::newRow("storage fraction") << R"({"id": "a", "storage": 4.5})"
                                      << "storage";
    QTest::newRow("cpu beyond int") << R"({"id": "a", "cpu": 99999999999})"
                                    << "cpu";
    QTest::newRow("numeric name") << R"({"id": "a", "name": 3})"
                                  << "name";
    QTest::newRow("numeric status") << R"({"id": "a", "status": 1})"
                                    << "status";
    QTest::newRow("numeric plan") << R"({"id": "a", "planId": 7})"
                                  << "planId";
    QTest::newRow("numeric ip") << R"({"id": "a", "ip": 42})"
                                << "ip";
    QTest::newRow("numeric fallback ip") << R"({"id": "a", "ipAddress": 42})"
                                         << "ipAddress";
    QTest::newRow("list region") << R"({"id": "a", "region": []})"
                                 << "region";
    QTest::newRow("boolean subdomain") << R"({"id": "a", "subdomain": true})"
                                       << "subdomain";
    QTest::newRow("timestamp date") << R"({"id": "a", "createdAt": 1700000000})"
                                    << "createdAt";
    QTest::newRow("text flag") << R"({"id": "a", "gatewayReady": "true"})"
                               << "gatewayReady";
    QTest::newRow("numeric flag") << R"({"id": "a", "sslReady": 1})"
                                  << "sslReady";
    QTest::newRow("list metadata") << R"({"id": "a", "metadata": [1]})"
                                   << "metadata";
    QTest::newRow("text metadata") << R"({"id": "a", "metadata": "x"})"
                                   << "metadata";
    QTest::newRow("log entry not an object") << R"({"id": "a", "provisionLogs": [{"step": 1}, "line"]})"
                                             << "provisionLogs";
    // A top-level value that is not an object fails with no key to name.
    QTest::newRow("not an object") << R"(["a"])" << QString();
}

void TestClaw::malformedRecordFails() {
    QFETCH(QString, json);
    QFETCH(QString, key);
    try {
        (void)parse(json);
        QFAIL("parse succeeded");
    } catch (const ClawParseError& error) {
        // An empty key means the row only checks that parsing throws.
        if (!key.isEmpty())
            QVERIFY2(error.message().contains('"' + key + '"'), qPrintable(error.message()));
    }
}

// The failure text must name the key without echoing its value, so a secret such as a gateway
// token stays out of error messages.
void TestClaw::failureNamesKeyButNotValue() {
    try {
        (void)parse(R"({"id": "a", "gatewayToken": 987654321})");
        QFAIL("parse succeeded");
    } catch (const std::exception& error) {
        const QString what = QString::fromUtf8(error.what());
        QVERIFY2(what.contains(QLatin1String("gatewayToken")), qPrintable(what));
        QVERIFY2(!what.contains(QLatin1String("987654321")), qPrintable(what));
    }
}

// A log value that is not an array is silently dropped rather than failing. An array with an entry
// that is not an object fails instead, as malformedRecordFails shows.
void TestClaw::provisionLogsOnlyFromArrays_data() {
    QTest::addColumn<QString>("logs");
    QTest::addColumn<QString>("kept");
    QTest::newRow("array of objects") << R"([{"step": "a", "n": 1}, {"step": "b"}])"
                                      << R"([{"step":"a","n":1},{"step":"b"}])";
    QTest::newRow("empty array") << "[]"
                                 << "[]";
    QTest::newRow("object") << R"({"step": "a"})" << QString();
    QTest::newRow("text") << R"("log")" << QString();
    QTest::newRow("number") << "3" << QString();
}

void TestClaw::provisionLogsOnlyFromArrays() {
    QFETCH(QString, logs);
    QFETCH(QString, kept);
    const Claw claw = parse(R"({"id": "a", "provisionLogs": )" + logs + "}");
    QCOMPARE(claw.provisionLogs().has_value(), !kept.isNull());
    if (claw.provisionLogs()) {
        Json array = Json::array();
        for (const Json& entry : *claw.provisionLogs())
            array.push_back(entry);
        QCOMPARE(JsonUtil::dump(array), kept);
    }
}

void TestClaw::movedItemReadsAsCopiedItem_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("full record") << R"({"id": "c1", "planId": "cx23", "ip": "1.2.3.4", "gatewayToken": "gw",
        "metadata": {"z": 1, "a": [true, {"b": null}]}, "provisionLogs": [{"level": "info"}, {"message": "m"}],
        "sslReady": true})";
    QTest::newRow("logs not a list") << R"({"id": "c1", "metadata": {}, "provisionLogs": {"level": "info"}})";
    QTest::newRow("metadata not an object") << R"({"id": "c1", "metadata": [1], "provisionLogs": []})";
    QTest::newRow("log entry not an object") << R"({"id": "c1", "metadata": {"a": 1}, "provisionLogs": [{}, 2]})";
    QTest::newRow("bad flag after metadata and logs")
        << R"({"id": "c1", "metadata": {"a": 1}, "provisionLogs": [{}], "sslReady": 1})";
}

void TestClaw::movedItemReadsAsCopiedItem() {
    QFETCH(QString, json);
    const Json item = Json::parse(json.toStdString());
    // The same item is parsed once as an lvalue and once as a temporary copy, which binds to an
    // rvalue overload of fromJson if one exists. Results and failure messages must be identical,
    // including when a later key fails after metadata and logs were read.
    const QString copied = readBack([&item] { return Claw::fromJson(item); });
    QCOMPARE(readBack([&item] { return Claw::fromJson(Json(item)); }), copied);
}

void TestClaw::toJsonWritesFixedKeysInOrder() {
    // The input keys are shuffled on purpose.
    const Claw claw = parse(R"({"provisionLogs": [{"step": "x"}], "metadata": {"z": 1, "a": [true]},
        "sslReady": true, "gatewayToken": "gw", "subdomain": "my", "location": "nbg1", "storage": 40, "memory": 4,
        "cpu": 2, "expiresAt": "2025-02-01T00:00:00Z", "createdAt": "2024-01-15T10:30:00.5Z", "ipAddress": "1.2.3.4",
        "planId": "cx23", "status": "STARTING", "provider": "hetzner", "name": "Box", "id": "c1",
        "gatewayReady": true, "storageMountEnabled": true})");
    // Output keys follow a fixed order. STARTING is written as configuring, and ipAddress and
    // location come out as ipAddress and region. The flags and provisionLogs are left out, and
    // metadata keeps its own key order, z before a.
    QCOMPARE(JsonUtil::dump(claw.toJson()),
             QStringLiteral(R"({"id":"c1","name":"Box","provider":"hetzner","status":"configuring","planId":"cx23",)"
                            R"("ipAddress":"1.2.3.4","createdAt":"2024-01-15T10:30:00.500Z",)"
                            R"("expiresAt":"2025-02-01T00:00:00.000Z","cpu":2,"memory":4,"storage":40,)"
                            R"("region":"nbg1","subdomain":"my","gatewayToken":"gw","metadata":{"z":1,"a":[true]}})"));
}

void TestClaw::toJsonWritesAbsentAsNull() {
    // Absent optional values are written as null, while planId is written as an empty string.
    QCOMPARE(JsonUtil::dump(parse(R"({"id": "a"})").toJson()),
             QStringLiteral(R"({"id":"a","name":"OpenClaw Instance","provider":"hetzner","status":"unknown",)"
                            R"("planId":"","ipAddress":null,"createdAt":null,"expiresAt":null,"cpu":0,"memory":0,)"
                            R"("storage":0,"region":null,"subdomain":null,"gatewayToken":null,"metadata":null})"));
}

void TestClaw::displayPlanIsUpperCase() {
    // displayPlan upper-cases the whole plan id, digits and separators kept.
    QCOMPARE(withPlan(QStringLiteral("vc2-2c-4gb")).displayPlan(), QStringLiteral("VC2-2C-4GB"));
}

// Only the model is exercised, so a GUI-less application object is enough.
QTEST_GUILESS_MAIN(TestClaw)
#include "tst_claw.moc"
