/*
 * Checks MethodChannel over a bare BinaryMessenger. With no handler, a removed handler or a
 * destroyed messenger, any call yields missingPlugin. An installed handler receives the method
 * name and arguments, and its success, error or notImplemented answer comes back intact with a
 * matching description.
 */
#include <QTest>

#include <qcoro/qcorotask.h>

#include "platform/method_channel.h"

class TestMethodChannel final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutHandlerItIsAMissingPlugin();
    void handlerGetsTheCallAndItsAnswerComesBack_data();
    void handlerGetsTheCallAndItsAnswerComesBack();
    void removedHandlerMakesTheChannelMissingAgain();
    void channelOutlivingItsMessengerIsMissing();
};

void TestMethodChannel::withoutHandlerItIsAMissingPlugin() {
    BinaryMessenger messenger;
    const MethodChannel channel(QStringLiteral("com.example/none"), &messenger);
    const MethodResult result = QCoro::waitFor(channel.invokeMethod(QStringLiteral("ping")));
    QCOMPARE(result.kind(), MethodResult::Kind::missingPlugin);
    QVERIFY(!result.isSuccess());
    // The missingPlugin description names both the method and the channel.
    QVERIFY(result.description().contains(QStringLiteral("ping")));
    QVERIFY(result.description().contains(QStringLiteral("com.example/none")));
}

void TestMethodChannel::handlerGetsTheCallAndItsAnswerComesBack_data() {
    // The answer column picks the handler's reply: 0 for success, 1 for error, anything else for
    // notImplemented. Kinds are stored as int for the data table.
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("expectedKind");
    QTest::addColumn<QString>("expectedDescription");
    QTest::newRow("success") << 0 << int(MethodResult::Kind::success) << QStringLiteral("success");
    // Error descriptions take the form code: message (details as compact JSON).
    QTest::newRow("error") << 1 << int(MethodResult::Kind::error) << QStringLiteral("E_CODE: went wrong ({\"n\":1})");
    QTest::newRow("not implemented") << 2 << int(MethodResult::Kind::notImplemented)
                                     << QStringLiteral("Method not implemented");
}

void TestMethodChannel::handlerGetsTheCallAndItsAnswerComesBack() {
    QFETCH(int, answer);
    QFETCH(int, expectedKind);
    QFETCH(QString, expectedDescription);

    BinaryMessenger messenger;
    const MethodChannel channel(QStringLiteral("com.example/echo"), &messenger);
    QList<MethodCall> calls;
    channel.setMethodCallHandler([&calls, answer](const MethodCall& call) {
        // Every call is recorded so the test can check that exactly one reached the handler.
        calls.append(call);
        switch (answer) {
        case 0:
            // Echoing the arguments lets the success row check that they arrive and return
            // unchanged.
            return MethodResult::success(call.arguments);
        case 1:
            return MethodResult::error(QStringLiteral("E_CODE"), QStringLiteral("went wrong"), Json{{"n", 1}});
        default:
            return MethodResult::notImplemented();
        }
    });

    const Json arguments = {{"key", "value"}, {"n", 2}};
    const MethodResult result = QCoro::waitFor(channel.invokeMethod(QStringLiteral("echo"), arguments));

    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().method, QStringLiteral("echo"));
    QCOMPARE(JsonUtil::dump(calls.first().arguments), JsonUtil::dump(arguments));
    QCOMPARE(int(result.kind()), expectedKind);
    QCOMPARE(result.description(), expectedDescription);
    if (result.isSuccess())
        QCOMPARE(JsonUtil::dump(result.value()), JsonUtil::dump(arguments));
    if (result.kind() == MethodResult::Kind::error) {
        QCOMPARE(result.errorCode(), QStringLiteral("E_CODE"));
        QCOMPARE(result.errorMessage(), QStringLiteral("went wrong"));
        QVERIFY(result.errorDetails().has_value());
    }
}

void TestMethodChannel::removedHandlerMakesTheChannelMissingAgain() {
    BinaryMessenger messenger;
    const MethodChannel channel(QStringLiteral("com.example/echo"), &messenger);
    channel.setMethodCallHandler([](const MethodCall&) { return MethodResult::success(true); });
    QVERIFY(messenger.hasHandler(channel.name()));
    // An empty handler unregisters the channel from the messenger rather than installing a handler
    // that does nothing.
    channel.setMethodCallHandler({});
    QVERIFY(!messenger.hasHandler(channel.name()));
    // After removal, a call behaves as if no handler had ever been installed.
    QCOMPARE(QCoro::waitFor(channel.invokeMethod(QStringLiteral("x"))).kind(), MethodResult::Kind::missingPlugin);
}

void TestMethodChannel::channelOutlivingItsMessengerIsMissing() {
    auto messenger = std::make_unique<BinaryMessenger>();
    const MethodChannel channel(QStringLiteral("com.example/echo"), messenger.get());
    channel.setMethodCallHandler([](const MethodCall&) { return MethodResult::success(true); });
    // Once the messenger is destroyed, the channel must not use it; a call reports missingPlugin
    // instead.
    messenger.reset();
    QCOMPARE(QCoro::waitFor(channel.invokeMethod(QStringLiteral("x"))).kind(), MethodResult::Kind::missingPlugin);
}

QTEST_GUILESS_MAIN(TestMethodChannel)
#include "tst_method_channel.moc"
