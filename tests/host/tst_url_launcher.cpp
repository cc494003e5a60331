/*
 * Checks that UrlLauncher passes a URL to its injected opener only for http or https addresses
 * with a host, whatever the scheme's case, and for mailto addresses with a recipient. It also
 * checks that the opener's own refusal is reported as false.
 */
#include <QTest>

#include "platform/url_launcher.h"

class TestUrlLauncher final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyWebAndMailAddressesLeave_data();
    void onlyWebAndMailAddressesLeave();
    void desktopRefusalIsReported();
};

void TestUrlLauncher::onlyWebAndMailAddressesLeave_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << QStringLiteral("https://brimlet.app/support") << true;
    QTest::newRow("http") << QStringLiteral("http://203.0.113.7:18789/") << true;
    QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://brimlet.app/terms") << true;
    QTest::newRow("mailto") << QStringLiteral("mailto:support@brimlet.app") << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("custom scheme") << QStringLiteral("ssh://root@203.0.113.7") << false;
    QTest::newRow("no host") << QStringLiteral("https:///path") << false;
    QTest::newRow("empty mailto") << QStringLiteral("mailto:") << false;
    QTest::newRow("relative") << QStringLiteral("/support") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestUrlLauncher::onlyWebAndMailAddressesLeave() {
    QFETCH(QString, address);
    QFETCH(bool, opened);
    QList<QUrl> handed;
    // The opener records what reaches it, so rejected addresses can be shown never to leave the
    // launcher.
    const UrlLauncher launcher([&handed](const QUrl& url) {
        handed.append(url);
        return true;
    });
    QCOMPARE(launcher.launchUrl(QUrl(address)), opened);
    QCOMPARE(handed.size(), opened ? 1 : 0);
}

void TestUrlLauncher::desktopRefusalIsReported() {
    // This address passes the checks, so the false result can only come from the opener itself.
    const UrlLauncher launcher([](const QUrl&) { return false; });
    QVERIFY(!launcher.launchUrl(QUrl(QStringLiteral("https://brimlet.app"))));
}

QTEST_GUILESS_MAIN(TestUrlLauncher)
#include "tst_url_launcher.moc"
