/*
 * Drives the generated registrant against a registry that records each plugin name and gives out
 * registrars over one engine. It then checks the order of registration, the services the plugins
 * publish, and that Firebase Authentication appears only after the Firebase app is initialized.
 * Test mode for standard paths is switched on first, so any paths used during registration point
 * at Qt's test locations.
 */
#include <memory>
#include <vector>

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "generated_plugin_registrant.h"
#include "platform/firebase_core.h"
#include "platform/platform_services.h"
#include "platform/plugin_registry.h"
#include "support/memory_secure_store.h"

namespace {

// Records the names it is asked for and hands out registrars over its own engine.
class RecordingRegistry final : public PluginRegistry {
public:
    // Each call appends the name and keeps a new registrar alive in the vector, so the returned
    // reference stays valid while the registry lives. Asking twice for one name yields two
    // registrars.
    PluginRegistrar& registrarForPlugin(const QString& pluginName) override {
        names.append(pluginName);
        registrars.push_back(std::make_unique<PluginRegistrar>(pluginName, engine));
        return *registrars.back();
    }

    // Declared before the registrars so it is destroyed after them, since each registrar is built
    // over it.
    Engine engine;
    QStringList names;
    std::vector<std::unique_ptr<PluginRegistrar>> registrars;
};

} // namespace

class TestGeneratedPluginRegistrant final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void registersTheSevenPluginsInOrder();
    void pluginsPublishTheirServices();
    void firebaseAuthArrivesWhenTheAppStarts();
};

void TestGeneratedPluginRegistrant::registersTheSevenPluginsInOrder() {
    RecordingRegistry registry;
    RegisterGeneratedPlugins(registry);
    const QStringList expected = {
        QStringLiteral("FirebaseAuthPlugin"),  QStringLiteral("FirebaseCorePlugin"),
        QStringLiteral("SecureStoragePlugin"), QStringLiteral("GoogleSignInPlugin"),
        QStringLiteral("PreferencesPlugin"),   QStringLiteral("UrlLauncherPlugin"),
        QStringLiteral("WebViewPlugin"),
    };
    QCOMPARE(registry.names, expected);
}

void TestGeneratedPluginRegistrant::pluginsPublishTheirServices() {
    RecordingRegistry registry;
    RegisterGeneratedPlugins(registry);
    const PlatformServices& services = registry.engine.services();
    QVERIFY(services.firebaseCore);
    QVERIFY(services.secureStore);
    QVERIFY(services.googleSignIn);
    QVERIFY(services.preferences);
    QVERIFY(services.urlLauncher);
    QVERIFY(services.webView);
}

// Firebase core registers before the secure store and makes Authentication only when the app
// starts: both are found through the engine at that moment.
void TestGeneratedPluginRegistrant::firebaseAuthArrivesWhenTheAppStarts() {
    RecordingRegistry registry;
    RegisterGeneratedPlugins(registry);
    // The registrant alone leaves the auth slot empty. Publishing a memory store here makes it the
    // secure store the engine reports when initializeApp looks it up.
    QCOMPARE(registry.engine.services().firebaseAuth, nullptr);
    registry.engine.publish(&PlatformServices::secureStore, std::make_unique<MemorySecureStore>());

    FirebaseCore* core = registry.engine.services().firebaseCore;
    FirebaseAppOptions options;
    options.apiKey = QStringLiteral("test-api-key");
    options.projectId = QStringLiteral("demo-brimlet");
    QCoro::waitFor(core->initializeApp(options));

    QVERIFY(registry.engine.services().firebaseAuth);
    QCOMPARE(registry.engine.services().firebaseAuth, core->auth());
}

QTEST_MAIN(TestGeneratedPluginRegistrant)
#include "tst_generated_plugin_registrant.moc"
