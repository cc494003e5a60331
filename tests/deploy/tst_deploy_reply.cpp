/*
 * Tests the pure helpers that turn a deploy reply into values the screen shows or logs. They cover
 * the monthly price looked up in a provider's plan table, the log entries seeded from the reply's
 * data object and their JSON form, the claw id, the check that "data" is an object, the cut of
 * long shown text and the naming of variable keys. Each test parses a JSON literal with
 * JsonUtil::parse and compares the helper's result with a fixed expectation. The data-driven tests
 * pair a _data slot that builds rows with a slot that reads them through QFETCH.
 */
#include <QTest>

#include "screens/claws/deploy_reply.h"

class TestDeployReply final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void priceFromThePlan_data();
    void priceFromThePlan();
    void seededEntries_data();
    void seededEntries();
    void seededEntriesRefuseATokenSourceThatIsNotText();
    void entriesAsJsonKeepTheirKeyOrder();
    void clawId_data();
    void clawId();
    void dataMustBeAnObject_data();
    void dataMustBeAnObject();
    void shownTextIsCut();
    void variableNamesOnly();
};

// A plan missing from the provider's table still yields a fixed price, and an unknown provider is
// priced from the table that plansFor gives for it. Both rows pin those outcomes.
void TestDeployReply::priceFromThePlan_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("plan");
    QTest::addColumn<double>("price");
    QTest::newRow("dollars") << "linode"
                             << "g6-standard-2" << 24.0;
    QTest::newRow("euros with cents") << "hetzner"
                                      << "cx23" << 2.99;
    QTest::newRow("per vm") << "exedev"
                            << "individual" << 0.8;
    QTest::newRow("cents below one") << "railway"
                                     << "starter" << 0.34;
    QTest::newRow("plan not in the list") << "linode"
                                          << "cx23" << 20.0;
    QTest::newRow("unknown provider, vultr's list") << "nowhere"
                                                    << "vc2-4c-8gb" << 40.0;
}

void TestDeployReply::priceFromThePlan() {
    QFETCH(QString, provider);
    QFETCH(QString, plan);
    QFETCH(double, price);
    // QCOMPARE on doubles is a fuzzy compare, so prices such as 2.99 and 0.34 match even though
    // they have no exact binary form.
    QCOMPARE(DeployReply::priceMonthly(DeployTables::plansFor(provider), plan), price);
}

// The first message is always the creation line, followed by exactly one token line. A missing or
// unrecognised tokenSource gives the official-token line, "user" gives the local line and "cloud"
// gives the cloud line. IP and URL lines follow only for fields that are present and not null, and
// a numeric url is shown as its text, as in "URL: 7". A rootPassword field never produces an
// entry.
void TestDeployReply::seededEntries_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("messages");
    const QString created = QStringLiteral("Server Created Successfully!");
    QTest::newRow("nothing but an id") << QByteArray(R"({"id":42})")
                                       << QStringList{created, QStringLiteral("🏢 Using: Official Token")};
    QTest::newRow("user token") << QByteArray(R"({"id":"a","tokenSource":"user"})")
                                << QStringList{created, QStringLiteral("🔑 Using: Local Token")};
    QTest::newRow("cloud token, ip and url")
        << QByteArray(R"({"id":"a","tokenSource":"cloud","ip":"203.0.113.7","url":"https://a.example"})")
        << QStringList{created, QStringLiteral("\u2601\uFE0F Using: Cloud Token"), QStringLiteral("IP: 203.0.113.7"),
                       QStringLiteral("URL: https://a.example")};
    QTest::newRow("other source, null ip, numeric url")
        << QByteArray(R"({"id":"a","tokenSource":"shared","ip":null,"url":7})")
        << QStringList{created, QStringLiteral("🏢 Using: Official Token"), QStringLiteral("URL: 7")};
    QTest::newRow("root password is not an entry")
        << QByteArray(R"({"id":"a","tokenSource":"user","rootPassword":"pw-MARKER"})")
        << QStringList{created, QStringLiteral("🔑 Using: Local Token")};
}

void TestDeployReply::seededEntries() {
    QFETCH(QByteArray, data);
    QFETCH(QStringList, messages);
    // A fixed timestamp string is passed in, and every entry must carry exactly that string, so
    // the entries take their time from the argument.
    const QString at = QStringLiteral("2026-01-02T03:04:05.006");
    const QList<LogEntry> entries = DeployReply::seededLogEntries(*JsonUtil::parse(data), at);
    QStringList got;
    for (const LogEntry& entry : entries) {
        got << entry.message();
        QCOMPARE(entry.timestamp(), at);
    }
    QCOMPARE(got, messages);
    // Only the first entry, the creation line, has level "success"; each later entry has level
    // "info".
    QCOMPARE(entries.first().level(), QStringLiteral("success"));
    for (qsizetype i = 1; i < entries.size(); ++i)
        QCOMPARE(entries.at(i).level(), QStringLiteral("info"));
}

void TestDeployReply::seededEntriesRefuseATokenSourceThatIsNotText() {
    // A tokenSource that is a number makes the helper throw instead of falling back to the
    // official-token line.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             DeployReply::seededLogEntries(*JsonUtil::parse(R"({"tokenSource":1})"), QString()));
}

// The dumped key order must be timestamp, level, message. A JSON type that sorted its keys
// alphabetically would put level first and fail this test.
void TestDeployReply::entriesAsJsonKeepTheirKeyOrder() {
    const QList<LogEntry> entries{LogEntry(QStringLiteral("t"), QStringLiteral("info"), QStringLiteral("m"))};
    const std::vector<Json> json = DeployReply::logEntriesJson(entries);
    QCOMPARE(json.size(), size_t(1));
    QCOMPARE(JsonUtil::dump(json.front()), QStringLiteral(R"({"timestamp":"t","level":"info","message":"m"})"));
}

// A numeric id becomes its decimal text. Absent, null and empty ids all count as no id.
void TestDeployReply::clawId_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("id");
    QTest::newRow("number") << QByteArray(R"({"id":42})") << "42";
    QTest::newRow("text") << QByteArray(R"({"id":"c-7"})") << "c-7";
    QTest::newRow("absent") << QByteArray(R"({})") << QString();
    QTest::newRow("null") << QByteArray(R"({"id":null})") << QString();
    QTest::newRow("empty") << QByteArray(R"({"id":""})") << QString();
}

void TestDeployReply::clawId() {
    QFETCH(QByteArray, data);
    QFETCH(QString, id);
    // value_or(QString()) folds "no id" into an empty string so that every row compares against a
    // plain QString.
    QCOMPARE(DeployReply::clawIdOf(*JsonUtil::parse(data)).value_or(QString()), id);
}

// A "data" object is returned. An absent or null "data" gives nullopt without throwing, and an
// array or a string throws runtime_error.
void TestDeployReply::dataMustBeAnObject_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<bool>("present");
    QTest::newRow("object") << QByteArray(R"({"data":{}})") << false << true;
    QTest::newRow("absent") << QByteArray(R"({})") << false << false;
    QTest::newRow("null") << QByteArray(R"({"data":null})") << false << false;
    QTest::newRow("array") << QByteArray(R"({"data":[1]})") << true << false;
    QTest::newRow("text") << QByteArray(R"({"data":"42"})") << true << false;
}

void TestDeployReply::dataMustBeAnObject() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, throws);
    QFETCH(bool, present);
    const Json json = *JsonUtil::parse(reply);
    // Rows that expect a throw stop here, since dataOf has no value to compare.
    if (throws) {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, DeployReply::dataOf(json));
        return;
    }
    QCOMPARE(DeployReply::dataOf(json).has_value(), present);
}

void TestDeployReply::shownTextIsCut() {
    // A JSON string is shown without its quotes and other JSON is dumped compactly. A
    // 20000-character string is cut to maxShownLength characters followed by one ellipsis
    // (U+2026), which gives a length of maxShownLength + 1.
    QCOMPARE(DeployReply::shownTextOf(Json("short")), QStringLiteral("short"));
    QCOMPARE(DeployReply::shownTextOf(Json::array({1, "a"})), QStringLiteral(R"([1,"a"])"));
    const QString cut = DeployReply::shownTextOf(Json(std::string(20000, 'x')));
    QCOMPARE(cut.size(), DeployReply::maxShownLength + 1);
    QVERIFY(cut.endsWith(QChar(0x2026)));
}

void TestDeployReply::variableNamesOnly() {
    // Only the keys appear in the result, never the values. nullopt is rendered as "null".
    const StringMap tokens{{QStringLiteral("FLY_API_TOKEN"), QStringLiteral("fly-SECRET")},
                           {QStringLiteral("FLY_ORG_SLUG"), QStringLiteral("personal")}};
    QCOMPARE(DeployReply::describeVariableNames(tokens), QStringLiteral("[FLY_API_TOKEN, FLY_ORG_SLUG]"));
    QCOMPARE(DeployReply::describeVariableNames(std::nullopt), QStringLiteral("null"));
}

// QTEST_GUILESS_MAIN runs the tests under a core application, which is enough because these
// helpers draw no widgets.
QTEST_GUILESS_MAIN(TestDeployReply)
#include "tst_deploy_reply.moc"
