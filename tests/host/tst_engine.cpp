/*
 * Checks that the engine starts with no services and returns each published object through
 * services(). When the engine goes out of scope, it destroys those objects in the reverse of their
 * publishing order.
 */
#include <QTest>

#include "platform/engine.h"
#include "platform/url_launcher.h"
#include "platform/web_view_factory.h"

class TestEngine final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void publishedServicesAreReachableAndReleasedLastFirst();
};

// A later service may use an earlier one while it goes, so the engine releases them in reverse.
void TestEngine::publishedServicesAreReachableAndReleasedLastFirst() {
    QStringList released;
    {
        Engine engine;
        QCOMPARE(engine.services().urlLauncher, nullptr);
        UrlLauncher* launcher = engine.publish(&PlatformServices::urlLauncher, std::make_unique<UrlLauncher>());
        WebViewFactory* factory = engine.publish(&PlatformServices::webView, std::make_unique<WebViewFactory>());
        QCOMPARE(engine.services().urlLauncher, launcher);
        QCOMPARE(engine.services().webView, factory);
        connect(launcher, &QObject::destroyed, this, [&released] { released.append(QStringLiteral("urlLauncher")); });
        connect(factory, &QObject::destroyed, this, [&released] { released.append(QStringLiteral("webView")); });
    }
    // The destroyed signals fire in the engine's destructor at the end of the block, so the list
    // records release order: webView, published second, comes first.
    QCOMPARE(released, (QStringList{QStringLiteral("webView"), QStringLiteral("urlLauncher")}));
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
