#include <QTest>

#include "core/console.h"
#include "support/console_capture.h"

class TestConsole final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void redactsSecretKeysAtAnyDepth_data();
    void redactsSecretKeysAtAnyDepth();
    void leavesTheBodyItselfUnchanged();
    void captureRestoresThePreviousSink();
};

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
}

void TestConsole::redactsSecretKeysAtAnyDepth() {
    QFETCH(QString, body);
    QFETCH(QString, printed);
    QCOMPARE(Console::redactedBody(Json::parse(body.toStdString())), printed);
}

void TestConsole::leavesTheBodyItselfUnchanged() {
    const Json body = Json::parse(R"({"a":{"gatewayToken":"S"}})");
    const Json before = body;
    (void)Console::redactedBody(body);
    QCOMPARE(JsonUtil::dump(body), JsonUtil::dump(before));
}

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
