#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include "config_fixture.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"

// Renders the credentials tab in the states worth looking at, for a person to inspect; the images
// are not compared. They land in $BRIMLET_TEST_ARTIFACTS/screenshots/<language>-config-<state>.png.
class TestConfigScreenshots final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
    void rendersEveryState_data();
    void rendersEveryState();

private:
    void shoot(QWidget& window, const QString& language, const QString& state);

    QString m_folder;
};

void TestConfigScreenshots::initTestCase() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::apply(*app);
    const QString artifacts = qEnvironmentVariable("BRIMLET_TEST_ARTIFACTS", QDir::tempPath());
    m_folder = artifacts + QStringLiteral("/screenshots");
    QVERIFY(QDir().mkpath(m_folder));
}

void TestConfigScreenshots::shoot(QWidget& window, const QString& language, const QString& state) {
    QCoreApplication::sendPostedEvents();
    const QImage image = window.grab().toImage();
    QVERIFY(!image.isNull());
    QVERIFY(image.pixelColor(2, 2).lightness() <= AppColors::background().lightness());
    const QString path = QStringLiteral("%1/%2-config-%3.png").arg(m_folder, language, state);
    QVERIFY2(image.save(path), qPrintable(path));
}

void TestConfigScreenshots::rendersEveryState_data() {
    QTest::addColumn<QString>("language");
    for (const char* tag : {"en", "de", "ja", "ar"})
        QTest::newRow(tag) << QString::fromLatin1(tag);
}

void TestConfigScreenshots::rendersEveryState() {
    QFETCH(QString, language);
    QGuiApplication::setLayoutDirection(language == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
    {
        ConfigHarness h;
        h.preferences.setString(QStringLiteral("app_locale"), language);
        h.show();
        h.stack->resize(600, 1400);
        shoot(*h.stack, language, QStringLiteral("1-empty"));
    }
    ConfigHarness h;
    h.preferences.setString(QStringLiteral("app_locale"), language);
    h.backend.on("PUT", QStringLiteral("/provider-configs"), FakeReply{200, "application/json", "{}", 60000});
    h.secure.setValue(QStringLiteral("config_linode_token"), QStringLiteral("linode-token-0123456789abcdef"));
    h.secure.setValue(QStringLiteral("config_flyio_token"), QStringLiteral("FlyV1 fm2_lJPECAAAAAAAA"));
    h.secure.setValue(QStringLiteral("config_flyio_org_slug"), QStringLiteral("acme"));
    h.secure.setValue(QStringLiteral("config_digitalocean_token"), QStringLiteral("dop_v1_0123456789"));
    h.secure.setValue(QStringLiteral("config_ovh_endpoint"), QStringLiteral("ovh-ca"));
    h.show();
    h.stack->resize(600, 1400);
    h.type(h.field(QStringLiteral("vultr")), QStringLiteral("VULTR-KEY"));
    QTest::mouseClick(
        ConfigHarness::actionButton(h.field(QStringLiteral("flyio")), QStringLiteral("flyioVisibilityToggle")),
        Qt::LeftButton);
    shoot(*h.stack, language, QStringLiteral("2-configured"));

    h.click(h.chip(QStringLiteral("linode"), "SyncChip"));
    QTRY_COMPARE(h.chip(QStringLiteral("linode"), "SyncChip")->text(), QStringLiteral("Syncing..."));
    shoot(*h.stack, language, QStringLiteral("3-sync-running"));

    h.click(h.find<QPushButton>(QStringLiteral("deleteAllCloudTokensButton")));
    QTRY_VERIFY(h.stack->window()->findChild<QPushButton*>(QStringLiteral("deleteAllConfirm")));
    shoot(*h.stack, language, QStringLiteral("4-delete-all-dialog"));
}

QTEST_MAIN(TestConfigScreenshots)
#include "tst_config_screenshots.moc"
