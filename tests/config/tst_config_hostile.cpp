/*
 * Gives the config tab hostile input: pasted values that are huge or full of odd characters, and
 * geolocation replies that are huge or never finish. EndlessReplyServer answers each request with
 * headers that promise a large body, then writes a space to each socket every 20 ms without ever
 * completing the body. The tests expect the stored value to be the trimmed field text after
 * autosave, the tab to keep taking input, and geolocation to fall back to ovh-eu.
 */
#include <QClipboard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "config_fixture.h"

using namespace std::chrono_literals;

namespace {

// Answers every connection with the headers of a huge body, then a few bytes now and then, and
// never finishes it.
class EndlessReplyServer final : public QObject {
public:
    EndlessReplyServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Parenting the socket to this object lets the trickle timer find it with
                // findChildren, and deletes it together with the server.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    // The request is discarded unread; the reply declares a Content-Length far
                    // beyond the partial JSON that follows it.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Content-Length: 100000000\r\n\r\n{\"countryCode\":\"CA\"");
                });
            }
        });
        // The steady trickle keeps bytes arriving, so an idle-read timeout never fires; only an
        // overall time limit can end the look-up.
        connect(&m_trickle, &QTimer::timeout, this, [this] {
            for (QTcpSocket* socket : findChildren<QTcpSocket*>())
                socket->write(" ");
        });
        m_trickle.start(20);
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    // The origin is built from the port the server actually bound, since listen picks any free
    // one.
    QString origin() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QTimer m_trickle;
};

void paste(QLineEdit* edit, const QString& text) {
    // Goes through the clipboard and Ctrl+V, so the text takes the paste path rather than arriving
    // as typed keys.
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

// Input the tab must take without stalling, crashing or changing what it stores.
class TestConfigHostile final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pastedValuesAreStoredTrimmedAndExact_data();
    void pastedValuesAreStoredTrimmedAndExact();
    void hugeGeolocationReply();
    void geolocationReplyThatNeverEnds();
};

void TestConfigHostile::pastedValuesAreStoredTrimmedAndExact_data() {
    QTest::addColumn<QString>("text");
    QString big;
    big.reserve(100 * 1024);
    // Appends base-36 numbers until the string reaches 100 * 1024 UTF-16 units.
    for (int i = 0; big.size() < 100 * 1024; ++i)
        big += QString::number(i, 36);
    QTest::newRow("100 KB token") << big;
    QTest::newRow("control characters") << QStringLiteral("  tok\u0001en\u0007\u001b[31m  ");
    QTest::newRow("right-to-left and emoji") << QStringLiteral(" \u202Eمفتاح-سري 🔑🚀 טוקן ");
    QTest::newRow("zero-width and combining") << QStringLiteral("a\u200Bb\u0301c\uFEFF");
}

void TestConfigHostile::pastedValuesAreStoredTrimmedAndExact() {
    QFETCH(QString, text);
    ConfigHarness h;
    h.show();
    QLineEdit* token = h.field(QStringLiteral("digitalocean"));
    paste(token, text);
    QVERIFY(!token->text().isEmpty());
    QVERIFY(h.saveAction()->isVisible());
    h.clock.advance(ConfigScreen::autosaveDelay);
    QTRY_VERIFY(!h.saveAction()->isVisible());
    // The store holds the trimmed text, with the characters inside kept exactly.
    QCOMPARE(h.secure.value(QStringLiteral("config_digitalocean_token")),
             std::optional<QString>(token->text().trimmed()));
    // Only the 100 KB row passes this size check; the field must hold the whole paste,
    // untruncated.
    if (text.size() > 50000)
        QCOMPARE(token->text(), text);
    // The tab takes further typing at once.
    h.type(h.field(QStringLiteral("hetzner")), QStringLiteral("z"));
    QCOMPARE(h.field(QStringLiteral("hetzner"))->text(), QStringLiteral("z"));
}

void TestConfigHostile::hugeGeolocationReply() {
    ConfigHarness h;
    QByteArray body = R"({"countryCode":"CA","pad":")";
    body += QByteArray(10 * 1024 * 1024, 'x');
    body += "\"}";
    h.geolocation.on("GET", QStringLiteral("/json/"), FakeReply::json(body));
    h.show();
    // The endpoint picked here is expected to be replaced by the look-up's result.
    h.chooseIn(h.list("ovhEndpointList"), QStringLiteral("ovh-us"));
    // The look-up ends with Europe, replacing the pick, and not with Canada from the reply's head.
    QTRY_COMPARE(h.list("ovhEndpointList")->currentData().toString(), QStringLiteral("ovh-eu"));
    QTRY_VERIFY(!h.geolocation.requests().isEmpty());
}

void TestConfigHostile::geolocationReplyThatNeverEnds() {
    EndlessReplyServer server;
    QVERIFY(server.listen());
    IpGeolocation::Options options;
    options.url = IpGeolocation::urlAt(server.origin());
    // The timeout is short, so the stalled reply must end the look-up within the poll's ten-second
    // limit.
    options.timeout = 300ms;
    std::optional<QString> result;
    // The coroutine captures result by reference and writes it only when the look-up finishes.
    auto run = [&]() -> QCoro::Task<void> {
        auto detect = IpGeolocation::detectOvhEndpoint(options);
        result = co_await detect;
    };
    // Started, not waited for: the event loop stays free meanwhile.
    auto task = run();
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    // A timed-out look-up falls back to the ovh-eu endpoint.
    QCOMPARE(*result, QStringLiteral("ovh-eu"));
}

QTEST_MAIN(TestConfigHostile)
#include "tst_config_hostile.moc"
