/*
 * Checks Console::redactedBody on parsed JSON. Keys that name secrets are dropped at any depth
 * while other members keep their order, long bodies are cut to Console::maxPrintedBody plus a
 * length note, and the caller's Json is left as it was. A last test checks that ConsoleCapture
 * sinks nest and hand output back to the outer capture when the inner one ends. Every redaction
 * row is compared with its exact printed text and also searched for the text "MARKER".
 */
#include <string>

#include <QTest>

#include "core/console.h"
#include "support/console_capture.h"

class TestConsole final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void redactsSecretKeysAtAnyDepth_data();
    void redactsSecretKeysAtAnyDepth();
    void longBodiesAreCut();
    void leavesTheBodyItselfUnchanged();
    void captureRestoresThePreviousSink();
};

// The rows pin the key rule: names are matched without regard to case and on keys only, never on
// values. A dropped key takes its whole value with it, including nested objects. Names that merely
// contain a word such as token, password or secrets are dropped, while "key" only counts at the
// end of a name, so "monkey" goes but "keyId" and "keys" stay. An object whose members are all
// dropped prints as {}.
void TestConsole::redactsSecretKeysAtAnyDepth_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("printed");
    QTest::newRow("top level") << R"({"name":"a","providerToken":{"K":"SECRET1"},"rootPassword":"SECRET2"})"
                               << R"({"name":"a"})";
    QTest::newRow("nested in objects") << R"({"data":{"claw":{"id":"x","gatewayToken":"SECRET3"}}})"
                                       << R"({"data":{"claw":{"id":"x"}}})";
    QTest::newRow("inside arrays") << R"({"data":[{"id":"1","gatewayToken":"S"},{"id":"2"}]})"
                                   << R"({"data":[{"id":"1"},{"id":"2"}]})";
    QTest::newRow("top-level array") << R"([{"rootPassword":"S","ip":"1.2.3.4"}])"
                                     << R"([{"ip":"1.2.3.4"}])";
    QTest::newRow("no secrets, order kept") << R"({"z":1,"a":2.0,"m":[true,null]})"
                                            << R"({"z":1,"a":2.0,"m":[true,null]})";
    QTest::newRow("secret-looking values stay") << R"({"note":"gatewayToken"})"
                                                << R"({"note":"gatewayToken"})";
    // Instance metadata as a backend may hold it: every marker must go, the neighbours stay.
    QTest::newRow("metadata api key") << R"({"metadata":{"apiKey":"MARKER1","region":"fsn1"}})"
                                      << R"({"metadata":{"region":"fsn1"}})";
    QTest::newRow("environment variables")
        << R"({"metadata":{"envVars":{"ANTHROPIC_API_KEY":"MARKER2","OPENAI_APIKEY":"MARKER3","MODEL":"m"}}})"
        << R"({"metadata":{"envVars":{"MODEL":"m"}}})";
    QTest::newRow("any case") << R"({"GatewayToken":"MARKER4","ROOT_PASSWORD":"MARKER5","ClientSecret":"MARKER6"})"
                              << R"({})";
    QTest::newRow("names that contain the words")
        << R"([{"refresh_token_v2":"MARKER7","passwordHash":"MARKER8","secrets":{"a":"MARKER9"},"ssh_key":"M10"}])"
        << R"([{}])";
    QTest::newRow("deep in arrays") << R"({"a":[[{"b":[{"accessKey":"MARKER11","n":1}]}]]})"
                                    << R"({"a":[[{"b":[{"n":1}]}]]})";
    QTest::newRow("key only at the end counts") << R"({"keyId":"k1","keys":"k2","monkey":"MARKER12"})"
                                                << R"({"keyId":"k1","keys":"k2"})";
}

void TestConsole::redactsSecretKeysAtAnyDepth() {
    QFETCH(QString, body);
    QFETCH(QString, printed);
    // The text is parsed with Json::parse before redaction, so member order in the output is the
    // order the parser keeps, as the "order kept" row shows.
    const QString out = Console::redactedBody(Json::parse(body.toStdString()));
    QCOMPARE(out, printed);
    // Checked apart from the exact comparison, so a marker left behind fails the row even where
    // its expected text is itself wrong.
    QVERIFY(!out.contains(QStringLiteral("MARKER")));
}

// Ten thousand items of the form {"id":"claw-N","gatewayToken":...} redact to well over 100000
// characters. The printed text must be exactly maxPrintedBody characters of the redacted dump plus
// " … (N characters)". N is the length of the redacted whole, not of the raw body.
void TestConsole::longBodiesAreCut() {
    Json body = Json::array();
    for (int i = 0; i < 10000; ++i)
        body.push_back({{"id", "claw-" + std::to_string(i)}, {"gatewayToken", "MARKER"}});
    const QString printed = Console::redactedBody(body);
    // Measured on the redacted dump, which is also the length the suffix must report.
    const qsizetype whole = JsonUtil::dump(Console::redacted(body)).size();
    QVERIFY(whole > 100000);
    QCOMPARE(printed.size(), Console::maxPrintedBody + QStringLiteral(" … (%1 characters)").arg(whole).size());
    QVERIFY(printed.endsWith(QStringLiteral(" … (%1 characters)").arg(whole)));
    // The start shows redaction happens before the cut: the first items already lack their token.
    QVERIFY(printed.startsWith(QStringLiteral(R"([{"id":"claw-0"},{"id":"claw-1"})")));
    QVERIFY(!printed.contains(QStringLiteral("MARKER")));

    // A body that fits is printed whole.
    const Json small = Json::array({std::string(size_t(Console::maxPrintedBody - 4), 'x')});
    QCOMPARE(Console::redactedBody(small).size(), Console::maxPrintedBody);
}

void TestConsole::leavesTheBodyItselfUnchanged() {
    const Json body = Json::parse(R"({"a":{"gatewayToken":"S"}})");
    // The copy taken before the call is the reference; comparing dumps shows the token is still in
    // the body after redaction.
    const Json before = body;
    (void)Console::redactedBody(body);
    QCOMPARE(JsonUtil::dump(body), JsonUtil::dump(before));
}

// While inner exists it takes every line; once it ends, outer receives lines again but never saw
// the inner one, so its list holds only the outer line.
void TestConsole::captureRestoresThePreviousSink() {
    ConsoleCapture outer;
    {
        ConsoleCapture inner;
        Console::print(QStringLiteral("inner line"));
        QVERIFY(inner.contains(QStringLiteral("inner line")));
    }
    Console::print(QStringLiteral("outer line"));
    QCOMPARE(outer.lines(), QStringList{QStringLiteral("outer line")});
}

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
