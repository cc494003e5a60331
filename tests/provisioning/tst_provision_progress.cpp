/*
 * Checks the provisioning progress model without any network: the step tables and their text
 * forms, JSON parsing with defaults and type errors, log entry timestamps, the per-step status
 * list, and the merge of server and local log entries. The helpers in the anonymous namespace turn
 * compact "level|message" rows into LogEntry lists and back, and turn a step status list into one
 * letter per step, so table rows can be compared as plain strings. Each slot ending in _data fills
 * a row table, and QtTest runs the slot of the same name once per row.
 */
#include <QDateTime>
#include <QTest>

#include "core/json.h"
#include "models/provision_progress.h"

namespace {

// Parses a literal that is already known to be valid JSON; JsonUtil::parse, used elsewhere,
// returns an optional instead.
Json parseJson(const char* text) {
    return Json::parse(text);
}

// "level|message" rows, as the tables below write log entries.
QList<LogEntry> entriesFrom(const QStringList& rows, const QString& timestamp) {
    QList<LogEntry> entries;
    for (const QString& row : rows) {
        // Splits at the first bar only, so the level never holds a bar and any later bar stays
        // part of the message; every table row here has a bar.
        const qsizetype bar = row.indexOf(QLatin1Char('|'));
        // All entries get the same timestamp, so the tests depend on level and message alone.
        entries.append(LogEntry(timestamp, row.left(bar), row.mid(bar + 1)));
    }
    return entries;
}

// Inverse of entriesFrom without the timestamp, so merge results compare as plain string lists
// whichever side's timestamp an entry kept.
QStringList rowsOf(const QList<LogEntry>& entries) {
    QStringList rows;
    for (const LogEntry& entry : entries)
        rows.append(entry.level() + QLatin1Char('|') + entry.message());
    return rows;
}

// One letter per listed step: Pending, In progress, Completed, Failed.
QString statusLetters(const QList<ProvisionStepStatus>& steps) {
    // Letters follow list order, so "CCCIPPPP" reads as steps one to three completed, the fourth
    // in progress and the rest pending.
    QString letters;
    for (const ProvisionStepStatus& entry : steps) {
        switch (entry.status) {
        case StepStatus::pending:
            letters += QLatin1Char('P');
            break;
        case StepStatus::inProgress:
            letters += QLatin1Char('I');
            break;
        case StepStatus::completed:
            letters += QLatin1Char('C');
            break;
        case StepStatus::failed:
            letters += QLatin1Char('F');
            break;
        }
    }
    return letters;
}

} // namespace

class TestProvisionProgress final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each slot ending in _data fills the rows that the slot of the same name is run against.
    void stepTable_data();
    void stepTable();
    void fromStringFallsBackToServerCreating_data();
    void fromStringFallsBackToServerCreating();
    void emptyObjectGivesDefaults();
    void nullCountsAsAbsent();
    void readsEveryField();
    void rejectsWrongTypes_data();
    void rejectsWrongTypes();
    void logEntryDefaults();
    void uploadedEntryReadsBack();
    void allSteps_data();
    void allSteps();
    void textForms();
    void mergeLogEntries_data();
    void mergeLogEntries();
    void seededAndCompletedReports();
};

// Each row holds the wire key, the name used in the text and localisation forms, the 1-based
// order, and the index in provisionStepValues(). failed sits last, at index 8, but has order 0,
// which puts it outside the eight ordered steps.
void TestProvisionProgress::stepTable_data() {
    QTest::addColumn<QString>("wireKey");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("position");
    QTest::newRow("1") << "server_creating"
                       << "serverCreating" << 1 << 0;
    QTest::newRow("2") << "server_booting"
                       << "serverBooting" << 2 << 1;
    QTest::newRow("3") << "installing_nodejs"
                       << "installingNodejs" << 3 << 2;
    QTest::newRow("4") << "installing_openclaw"
                       << "installingOpenclaw" << 4 << 3;
    QTest::newRow("5") << "configuring_nginx"
                       << "configuringNginx" << 5 << 4;
    QTest::newRow("6") << "configuring_firewall"
                       << "configuringFirewall" << 6 << 5;
    QTest::newRow("7") << "starting_gateway"
                       << "startingGateway" << 7 << 6;
    QTest::newRow("8") << "ready"
                       << "ready" << 8 << 7;
    QTest::newRow("failed") << "failed"
                            << "failed" << 0 << 8;
}

void TestProvisionProgress::stepTable() {
    QFETCH(QString, wireKey);
    QFETCH(QString, name);
    QFETCH(int, order);
    QFETCH(int, position);
    // Parsing the wire key first means every later check also proves the round trip; a key that
    // fell back to serverCreating would break the wire key comparison on every row but the first.
    const ProvisionStep step = provisionStepFromString(wireKey);
    QCOMPARE(provisionStepWireKey(step), wireKey);
    QCOMPARE(provisionStepText(step), "ProvisionStep." + name);
    QCOMPARE(provisionStepL10nKey(step), "provision.step." + name);
    QCOMPARE(provisionStepOrder(step), order);
    // The value list holds the eight ordered steps in order, followed by failed.
    QCOMPARE(provisionStepValues().at(position), step);
}

// Each of these inputs must fail the lookup: matching is exact and case-sensitive, blanks are not
// trimmed, and the camel-case value name is not accepted in place of the wire key.
void TestProvisionProgress::fromStringFallsBackToServerCreating_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("other case") << "Installing_Openclaw";
    QTest::newRow("unknown") << "unknown";
    QTest::newRow("empty") << "";
    QTest::newRow("surrounding blank") << " ready";
    QTest::newRow("value name, not wire key") << "installingOpenclaw";
}

void TestProvisionProgress::fromStringFallsBackToServerCreating() {
    QFETCH(QString, text);
    // Unknown text maps to the first step, not to failed and not to an error.
    QCOMPARE(provisionStepFromString(text), ProvisionStep::serverCreating);
}

void TestProvisionProgress::emptyObjectGivesDefaults() {
    // An empty object must parse without error, and each missing field takes its default: step one
    // of eight at 0 percent, neither complete nor failed, no error message and empty logs.
    const ProvisionProgress progress = ProvisionProgress::fromJson(Json::object());
    QCOMPARE(progress.currentStep(), ProvisionStep::serverCreating);
    QCOMPARE(progress.currentStepOrder(), 1);
    QCOMPARE(progress.totalSteps(), 8);
    QCOMPARE(progress.percentComplete(), 0);
    QCOMPARE(progress.logs(), QString());
    QVERIFY(!progress.isComplete());
    QVERIFY(!progress.isFailed());
    // errorMessage is an optional; it tests false when no message is set.
    QVERIFY(!progress.errorMessage());
    QVERIFY(progress.logEntries().isEmpty());
    QCOMPARE(progress.rawLogs(), QString());
}

void TestProvisionProgress::nullCountsAsAbsent() {
    const Json reply = parseJson(R"({"currentStep":null,"currentStepOrder":null,"totalSteps":null,
        "percentComplete":null,"logs":null,"isComplete":null,"isFailed":null,"errorMessage":null,
        "logEntries":null,"rawLogs":null})");
    // Comparing against the parse of an empty object checks all ten fields at once, so a null
    // anywhere must give the same default as a missing key rather than a type error.
    QVERIFY(ProvisionProgress::fromJson(reply) == ProvisionProgress::fromJson(Json::object()));
    const LogEntry entry = LogEntry::fromJson(parseJson(R"({"level":null,"message":null,"step":null})"));
    // A null level falls back to info, just as a missing one does.
    QCOMPARE(entry.level(), "info");
    QCOMPARE(entry.message(), QString());
}

void TestProvisionProgress::readsEveryField() {
    // The extra key must be ignored. The first entry's step key must not stop it from matching a
    // LogEntry built from timestamp, level and message alone.
    const Json reply = parseJson(R"({
        "currentStep": "installing_openclaw", "currentStepOrder": 4, "totalSteps": 8, "percentComplete": 50,
        "logs": "line one\nline two", "isComplete": false, "isFailed": true, "errorMessage": "npm failed",
        "logEntries": [
            {"timestamp": "2024-05-01T10:00:00", "level": "step", "message": "Installing", "step": "installing_openclaw"},
            {"timestamp": "2024-05-01T10:00:05", "level": "error", "message": "npm ERR!"}
        ],
        "rawLogs": "raw output", "extra": {"ignored": true}})");
    const ProvisionProgress progress = ProvisionProgress::fromJson(reply);
    QCOMPARE(progress.currentStep(), ProvisionStep::installingOpenclaw);
    QCOMPARE(progress.currentStepOrder(), 4);
    QCOMPARE(progress.totalSteps(), 8);
    QCOMPARE(progress.percentComplete(), 50);
    QCOMPARE(progress.logs(), "line one\nline two");
    QVERIFY(!progress.isComplete());
    QVERIFY(progress.isFailed());
    // value_or turns a missing message into empty text instead of dereferencing an empty optional.
    QCOMPARE(progress.errorMessage().value_or(QString()), "npm failed");
    QCOMPARE(progress.rawLogs(), "raw output");
    QCOMPARE(progress.logEntries().size(), 2);
    QVERIFY(progress.logEntries().at(0) == LogEntry("2024-05-01T10:00:00", "step", "Installing"));
    QVERIFY(progress.logEntries().at(1) == LogEntry("2024-05-01T10:00:05", "error", "npm ERR!"));
}

// Each row pairs a reply with the name that the parse error text must contain, so the error points
// at the bad key. Errors inside an entry name that entry's key, or LogEntry when the entry itself
// has the wrong type; a reply that is not an object names ProvisionProgress.
void TestProvisionProgress::rejectsWrongTypes_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("namedKey");
    QTest::newRow("percent as a fraction") << QByteArray(R"({"percentComplete": 12.5})") << "percentComplete";
    // 2.0 is rejected just like 12.5, so the check is on the JSON number kind and not on whether
    // the value is whole.
    QTest::newRow("percent as 2.0") << QByteArray(R"({"percentComplete": 2.0})") << "percentComplete";
    QTest::newRow("complete as text") << QByteArray(R"({"isComplete": "true"})") << "isComplete";
    QTest::newRow("failed as a number") << QByteArray(R"({"isFailed": 1})") << "isFailed";
    QTest::newRow("step as a number") << QByteArray(R"({"currentStep": 4})") << "currentStep";
    QTest::newRow("order as text") << QByteArray(R"({"currentStepOrder": "4"})") << "currentStepOrder";
    // 99999999999 is far above the int limit of 2147483647, so the parse must reject it instead of
    // wrapping.
    QTest::newRow("order too large") << QByteArray(R"({"currentStepOrder": 99999999999})") << "currentStepOrder";
    QTest::newRow("logs as a list") << QByteArray(R"({"logs": ["a"]})") << "logs";
    QTest::newRow("error as an object") << QByteArray(R"({"errorMessage": {}})") << "errorMessage";
    QTest::newRow("entries not a list") << QByteArray(R"({"logEntries": {"message": "x"}})") << "logEntries";
    QTest::newRow("entry not an object") << QByteArray(R"({"logEntries": ["x"]})") << "LogEntry";
    QTest::newRow("entry step not text") << QByteArray(R"({"logEntries": [{"step": 3}]})") << "step";
    QTest::newRow("entry message a number") << QByteArray(R"({"logEntries": [{"message": 5}]})") << "message";
    QTest::newRow("entry level a boolean") << QByteArray(R"({"logEntries": [{"level": true}]})") << "level";
    QTest::newRow("reply not an object") << QByteArray(R"([1, 2])") << "ProvisionProgress";
}

void TestProvisionProgress::rejectsWrongTypes() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, namedKey);
    // Every row is valid JSON, so the optional is always set here; only the model parse is
    // expected to fail.
    const Json json = *JsonUtil::parse(reply);
    try {
        ProvisionProgress::fromJson(json);
        // Reached only if fromJson returns normally.
        QFAIL("a malformed reply was accepted");
    } catch (const ProvisionProgressParseError& e) {
        // On failure the actual error text is printed, so a wrong key name shows up in the test
        // log.
        QVERIFY2(e.message().contains(namedKey), qPrintable(e.message()));
    }
}

void TestProvisionProgress::logEntryDefaults() {
    // The one-second margin on each side keeps the window valid across a second boundary and
    // absorbs any precision lost in the text form.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const LogEntry entry = LogEntry::fromJson(Json::object());
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QCOMPARE(entry.level(), "info");
    QCOMPARE(entry.message(), QString());

    // Local time without a zone offset.
    QVERIFY2(!entry.timestamp().endsWith(QLatin1Char('Z')) && !entry.timestamp().contains(QLatin1Char('+')) &&
                 entry.timestamp().count(QLatin1Char('-')) == 2,
             qPrintable(entry.timestamp()));
    // Exactly two hyphens means only the date's own two; a negative zone offset would add a third.
    // Parsing with ISODateWithMs must also succeed and yield local time.
    const QDateTime stamped = QDateTime::fromString(entry.timestamp(), Qt::ISODateWithMs);
    QVERIFY(stamped.isValid());
    QCOMPARE(stamped.timeSpec(), Qt::LocalTime);
    QVERIFY(stamped >= before && stamped <= after);
}

// The deploy action uploads entries as {"timestamp", "level", "message"}; the stored log comes back in that form.
void TestProvisionProgress::uploadedEntryReadsBack() {
    // Equality after the dump and parse round trip shows that timestamp, level and message all
    // survive unchanged, including the non-ASCII message through toUtf8.
    const LogEntry original(LogEntry::currentTimestamp(), QStringLiteral("info"),
                            QStringLiteral("☁️ Using: Cloud Token"));
    Json uploaded = Json::object();
    uploaded["timestamp"] = JsonUtil::str(original.timestamp());
    uploaded["level"] = JsonUtil::str(original.level());
    uploaded["message"] = JsonUtil::str(original.message());
    const std::optional<Json> stored = JsonUtil::parse(JsonUtil::dump(uploaded).toUtf8());
    QVERIFY(stored);
    QVERIFY(LogEntry::fromJson(*stored) == original);
}

// Each row holds a reply and the expected letters for the listed steps. Steps before the current
// order are completed, the current one is in progress (or failed when isFailed is set), and later
// ones are pending; order 0 therefore leaves every step pending, and order 9 leaves every step
// completed.
void TestProvisionProgress::allSteps_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("letters");
    QTest::newRow("order 4") << QByteArray(R"({"currentStepOrder": 4})") << "CCCIPPPP";
    QTest::newRow("order 4, failed") << QByteArray(R"({"currentStepOrder": 4, "isFailed": true})") << "CCCFPPPP";
    QTest::newRow("order 0") << QByteArray(R"({"currentStepOrder": 0})") << "PPPPPPPP";
    QTest::newRow("order 9") << QByteArray(R"({"currentStepOrder": 9})") << "CCCCCCCC";
    // isComplete does not turn the last step to completed: at order 8 it still reads as in
    // progress.
    QTest::newRow("order 8, complete") << QByteArray(R"({"currentStepOrder": 8, "isComplete": true})") << "CCCCCCCI";
    // The order decides, not the step name.
    QTest::newRow("step ready, order 2") << QByteArray(
                                                R"({"currentStep": "ready", "currentStepOrder": 2, "totalSteps": 3})")
                                         << "CIPPPPPP";
}

void TestProvisionProgress::allSteps() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, letters);
    const QList<ProvisionStepStatus> steps = ProvisionProgress::fromJson(*JsonUtil::parse(reply)).allSteps();
    QCOMPARE(statusLetters(steps), letters);
    // There are always eight entries, whatever totalSteps says (3 in the last row), and they
    // follow the value list, so failed is never listed.
    QCOMPARE(steps.size(), 8);
    for (int i = 0; i < steps.size(); ++i)
        QCOMPARE(steps.at(i).step, provisionStepValues().at(i));
}

// toString shows the localisation key rather than the wire key, then the percent, the complete
// flag and the number of log entries, which is 3 here.
void TestProvisionProgress::textForms() {
    const ProvisionProgress progress = ProvisionProgress::fromJson(parseJson(
        R"({"currentStep": "installing_openclaw", "percentComplete": 40,
            "logEntries": [{"message": "a"}, {"message": "b"}, {"message": "c"}]})"));
    QCOMPARE(progress.toString(),
             "ProvisionProgress(step: provision.step.installingOpenclaw, 40%, complete: false, logs: 3)");
    // completed with no entries still reports the ready step at 100 percent.
    QCOMPARE(ProvisionProgress::completed({}).toString(),
             "ProvisionProgress(step: provision.step.ready, 100%, complete: true, logs: 0)");
    QCOMPARE(stepStatusText(StepStatus::pending), "StepStatus.pending");
    QCOMPARE(stepStatusText(StepStatus::inProgress), "StepStatus.inProgress");
    QCOMPARE(stepStatusText(StepStatus::completed), "StepStatus.completed");
    QCOMPARE(stepStatusText(StepStatus::failed), "StepStatus.failed");
}

// Each row holds the server entries, the locally kept entries and the expected merge. Server
// entries come first in their own order, followed by each local entry whose message no server
// entry has, in local order. Level plays no part in the match, so in the first row the server's
// info line replaces the local success line.
void TestProvisionProgress::mergeLogEntries_data() {
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("merged");
    QTest::newRow("server has the created line")
        << QStringList{"info|Server Created Successfully!", "step|Booting"}
        << QStringList{"success|Server Created Successfully!", "info|🔑 Using: Local Token"}
        << QStringList{"info|Server Created Successfully!", "step|Booting", "info|🔑 Using: Local Token"};
    QTest::newRow("no server entries") << QStringList{} << QStringList{"success|A", "info|B"}
                                       << QStringList{"success|A", "info|B"};
    QTest::newRow("no local entries") << QStringList{"info|A", "step|B"} << QStringList{}
                                      << QStringList{"info|A", "step|B"};
    // Local entries are checked only against server entries, never against one another, so two
    // local entries with the same message both stay.
    QTest::newRow("local twins both stay")
        << QStringList{"info|X"} << QStringList{"info|A", "warning|A"} << QStringList{"info|X", "info|A", "warning|A"};
    // Matching is exact: a change of case or a trailing blank makes a different message.
    QTest::newRow("exact text only") << QStringList{"info|Booting"}
                                     << QStringList{"info|booting", "info|Booting ", "info|Booting"}
                                     << QStringList{"info|Booting", "info|booting", "info|Booting "};
    QTest::newRow("server order kept, local order kept")
        << QStringList{"info|C", "info|A"} << QStringList{"info|Z", "info|A", "info|Y"}
        << QStringList{"info|C", "info|A", "info|Z", "info|Y"};
    // An empty message matches like any other, so the server's empty entry drops the local empty
    // one while the local E entry stays.
    QTest::newRow("empty message matches empty")
        << QStringList{"info|"} << QStringList{"error|", "error|E"} << QStringList{"info|", "error|E"};
}

void TestProvisionProgress::mergeLogEntries() {
    QFETCH(QStringList, server);
    QFETCH(QStringList, local);
    QFETCH(QStringList, merged);
    // Timestamps differ between the two sides: they play no part.
    const QList<LogEntry> result = ::mergeLogEntries(entriesFrom(server, QStringLiteral("2024-05-01T10:00:00")),
                                                     entriesFrom(local, QStringLiteral("2024-05-01T09:59:00")));
    // The scope qualifier above selects the free mergeLogEntries; unqualified lookup inside the
    // class would find this slot of the same name first.
    QCOMPARE(rowsOf(result), merged);
}

// Both factories keep the given entries as they are. seeded reports step one of eight at 13
// percent; completed reports ready, eight of eight, at 100 percent.
void TestProvisionProgress::seededAndCompletedReports() {
    const QList<LogEntry> entries = {LogEntry("t", "success", "Server Created Successfully!"),
                                     LogEntry("t", "info", "🏢 Using: Official Token")};
    const ProvisionProgress seeded = ProvisionProgress::seeded(entries);
    QCOMPARE(seeded.currentStep(), ProvisionStep::serverCreating);
    QCOMPARE(seeded.currentStepOrder(), 1);
    QCOMPARE(seeded.totalSteps(), 8);
    QCOMPARE(seeded.percentComplete(), 13);
    QVERIFY(!seeded.isComplete() && !seeded.isFailed() && !seeded.errorMessage());
    QVERIFY(seeded.logEntries() == entries);

    const ProvisionProgress completed = ProvisionProgress::completed(entries);
    QCOMPARE(completed.currentStep(), ProvisionStep::ready);
    QCOMPARE(completed.currentStepOrder(), 8);
    QCOMPARE(completed.totalSteps(), 8);
    QCOMPARE(completed.percentComplete(), 100);
    QVERIFY(completed.isComplete() && !completed.isFailed() && !completed.errorMessage());
    QVERIFY(completed.logEntries() == entries);

    // withLogEntries swaps only the entry list: putting the entries back gives a report equal to
    // completed, so every other field was carried over.
    const ProvisionProgress copy = completed.withLogEntries({});
    QVERIFY(copy.logEntries().isEmpty());
    QVERIFY(copy.withLogEntries(entries) == completed);
}

// Uses a core application without a GUI, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestProvisionProgress)
#include "tst_provision_progress.moc"
