/*
 * Runs the app's start-up entry point against a host view controller and checks what comes of it:
 * the log lines start-up prints, whether Firebase is marked ready, which widget the controller
 * shows, and who is signed in. Each test builds a Host that registers the Firebase core plug-in,
 * publishes an in-memory secure store and a temporary preferences file, and can also answer the
 * keychain channel. It then calls AppStartup::main with Firebase options, a ticker factory and a
 * scope callback that points the shared API client at a loopback backend. cleanup flushes deferred
 * deletes and clears the ready flag, so each test starts from Firebase not ready. Two tests need
 * an auth emulator host and stop at once without one.
 */
#include <functional>
#include <memory>
#include <optional>

#include <QApplication>
#include <QPointer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "../auth/auth_test_support.h"
#include "core/ui/page_stack.h"
#include "main/app_startup.h"
#include "main/brimlet_app.h"
#include "navigation/main_navigation.h"
#include "platform/firebase_auth.h"
#include "platform/firebase_ready.h"
#include "platform/host_view_controller.h"
#include "platform/keychain_channel.h"
#include "platform/method_channel.h"
#include "platform/platform_services.h"
#include "platform/plugin_registry.h"
#include "platform/plugins/firebase_core_plugin.h"
#include "platform/preferences.h"
#include "providers/ai_config_provider.h"
#include "providers/claw_provider.h"
#include "providers/cloud_storage_provider.h"
#include "screens/account/account_screen.h"
#include "services/auth_service.h"
#include "services/api_client.h"
#include "support/fake_backend.h"
#include "support/manual_ticker.h"

namespace {

// The host's view controller with what start-up reaches: the real Firebase plug-in over an
// in-memory secure store, a throwaway preferences store, and the host's keychain channel.
struct Host {
    // Members are destroyed in reverse order, so the controller goes before the backend and the
    // temporary directory that holds its preferences file.
    QTemporaryDir dir;
    FakeBackend backend;
    // Makes the backend listen and register its /claws reply at most once, however often
    // loopbackBackend is called; it stays false if listen fails.
    bool listening = false;
    HostViewController controller;

    // With keychainChannel false no handler is set on the channel, and the "no keychain channel"
    // row expects the missing-plug-in error that follows.
    explicit Host(bool keychainChannel) {
        Engine& engine = controller.engine();
        FirebaseCorePlugin::registerWith(controller.registrarForPlugin(QStringLiteral("FirebaseCorePlugin")));
        engine.publish(&PlatformServices::secureStore, std::make_unique<MemorySecureStore>());
        engine.publish(&PlatformServices::preferences,
                       std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
        if (keychainChannel)
            MethodChannel(QString::fromLatin1(KeychainChannel::name), &engine.messenger())
                .setMethodCallHandler(KeychainChannel::handlerFor(engine));
        controller.resize(900, 700);
        controller.show();
    }

    // The instances tab loads its list as soon as the shell is up: from this loopback backend.
    std::function<void(RootScope&)> loopbackBackend() {
        // A second call reuses the running backend, so every callback handed out points at the
        // same base URL.
        if (!listening) {
            listening = backend.listen();
            backend.on("GET", QStringLiteral("/claws"), FakeReply::json(R"({"data":[]})"));
        }
        // Copied by value into the callback, so the callback does not refer back to the Host.
        const QString baseUrl = backend.baseUrl();
        return [baseUrl](RootScope& scope) {
            // Replaces the shared API client factory in the root scope, so every client start-up
            // builds talks to the loopback base URL.
            scope.overrideProvider<SharedApiClient>(sharedApiClientProvider, [baseUrl](RootScope&) {
                return std::make_shared<SharedApiClient>(
                    SharedApiClient{makeContainer<ApiClient>(ApiClient::Options{baseUrl})});
            });
        };
    }

    // Null while the controller shows anything other than a BrimletApp, such as the start-up wait
    // widget, or nothing at all; the tests poll on this.
    BrimletApp* app() const { return qobject_cast<BrimletApp*>(controller.content()); }
    QString profileName() const {
        const auto* label = controller.findChild<QLabel*>(QStringLiteral("profileName"));
        // Empty until the account screen's label exists, so QTRY_COMPARE keeps polling rather than
        // failing at once.
        return label ? label->text() : QString();
    }
};

// The list load's lines. An earlier test's window may still have a load on its way when its backend
// closes; its "Connection refused" lands in the next test, so these lines say nothing about start-up.
bool isListLoadLine(const QString& line) {
    // A line is dropped if it starts with any of these three prefixes.
    return line.startsWith(QLatin1String("DEBUG")) || line.startsWith(QLatin1String("API Error: ")) ||
           line.startsWith(QLatin1String("Error fetching claws: "));
}

FirebaseAppOptions optionsFor(const QString& kind) {
    // "rejected" means a closed host with the API key cleared, which Firebase refuses at init.
    // "unreachable" keeps the key, so init succeeds and only sign-in fails. Any other kind, such
    // as "emulator", uses the default options.
    if (kind == QLatin1String("rejected")) {
        FirebaseAppOptions options = AuthTest::appOptions(AuthTest::closedHost());
        options.apiKey.clear();
        return options;
    }
    if (kind == QLatin1String("unreachable"))
        return AuthTest::appOptions(AuthTest::closedHost());
    return AuthTest::appOptions();
}

} // namespace

class TestAppStartup final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Deleting objects in the first pass can post more deferred deletes; the second pass delivers
    // those too.
    void cleanup() {
        // The containers of the closed window go now, with their requests, not during the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The ready flag outlives each test, so a test that set it would otherwise leave it set
        // for the next one.
        setFirebaseReady(false);
    }
    void opensOnTheInstancesTabWithoutFirebase_data();
    void opensOnTheInstancesTabWithoutFirebase();
    void signsInBeforeTheFirstFrame();
    void showsASpinnerWhileStartUpWaits();
};

void TestAppStartup::opensOnTheInstancesTabWithoutFirebase_data() {
    QTest::addColumn<QString>("firebase");
    QTest::addColumn<bool>("keychainChannel");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QStringList>("lines");
    // Each row gives the Firebase options kind, whether the host answers the keychain channel, the
    // expected ready flag, and the start-up lines in order.
    QTest::newRow("Firebase refuses the options")
        << QStringLiteral("rejected") << true << false
        << QStringList{
               QStringLiteral("Firebase init failed: [core/invalid-options] The API key must not be empty."),
               QStringLiteral("Error setting user access group: Firebase Authentication is not available"),
               QStringLiteral("Failed to set keychain access group: KEYCHAIN_ERROR: Firebase Authentication is not "
                              "available"),
           };
    // With no handler, the keychain line carries the missing-plug-in description for the
    // useDefaultAccessGroup call, and the access-group line of the first row is not expected.
    QTest::newRow("no keychain channel in the host")
        << QStringLiteral("rejected") << false << false
        << QStringList{
               QStringLiteral("Firebase init failed: [core/invalid-options] The API key must not be empty."),
               QStringLiteral("Failed to set keychain access group: ") +
                   MethodResult::missingPlugin(QString::fromLatin1(KeychainChannel::name),
                                               QStringLiteral("useDefaultAccessGroup"))
                       .description(),
           };
    // The only row where Firebase ends up ready: init succeeds and only the anonymous sign-in
    // fails.
    QTest::newRow("Authentication unreachable")
        << QStringLiteral("unreachable") << true << true
        << QStringList{QStringLiteral("Error signing in anonymously: [firebase_auth/network-request-failed] A network "
                                      "error (such as timeout, interrupted connection or unreachable host) has "
                                      "occurred.")};
}

void TestAppStartup::opensOnTheInstancesTabWithoutFirebase() {
    QFETCH(QString, firebase);
    QFETCH(bool, keychainChannel);
    QFETCH(bool, ready);
    QFETCH(QStringList, lines);
    ConsoleCapture console;
    Host host(keychainChannel);

    // Blocks until the whole start-up task has finished, so all its lines are printed before they
    // are compared.
    TaskWait::waitFor(
        AppStartup::main(&host.controller, optionsFor(firebase), TimerTicker::factory(), host.loopbackBackend()));

    // Start-up's own lines; the instances tab's list load prints its own, which its tests check.
    QStringList startupLines;
    for (const QString& line : console.lines()) {
        if (!isListLoadLine(line))
            startupLines.append(line);
    }
    // Compared as a list, so the order of the lines counts as well as their text.
    QCOMPARE(startupLines, lines);
    QCOMPARE(firebaseReady(), ready);
    BrimletApp* app = host.app();
    QVERIFY(app);
    QTRY_VERIFY(app->isVisible());
    // Index 0 is the instances tab, index 2 the account tab.
    QCOMPARE(app->navigation()->currentIndex(), 0);
    QVERIFY(app->navigation()->tab(0)->isVisible());
    QCOMPARE(host.controller.window()->windowTitle(), QStringLiteral("Brimlet"));
    // Nobody is signed in, as the account tab shows once opened.
    app->navigation()->setCurrentIndex(2);
    QTRY_COMPARE(host.profileName(), QStringLiteral("Guest"));
}

void TestAppStartup::signsInBeforeTheFirstFrame() {
    QVERIFY2(!AuthTest::emulatorHost().isEmpty(), "FIREBASE_AUTH_EMULATOR_HOST is not set");
    ConsoleCapture console;
    // Whether someone was signed in when the instances tab's keychain-backed containers were made.
    std::optional<bool> userAtSettings;
    std::optional<bool> userAtStorage;
    Host host(true);
    std::function<void(RootScope&)> loopback = host.loopbackBackend();
    // The optionals tell "provider never created" (nullopt) apart from "created with no user"
    // (false).
    const auto prepare = [&userAtSettings, &userAtStorage, loopback](RootScope& scope) {
        loopback(scope);
        scope.overrideProvider(aiConfigProvider, [&userAtSettings](RootScope& root) {
            userAtSettings = root.platform().firebaseAuth->currentUser().has_value();
            return aiConfigProvider.create(root);
        });
        scope.overrideProvider(cloudStorageProvider, [&userAtStorage](RootScope& root) {
            userAtStorage = root.platform().firebaseAuth->currentUser().has_value();
            return cloudStorageProvider.create(root);
        });
    };

    // Not awaited, so the checks below run while the anonymous sign-in is still pending.
    auto startup =
        AppStartup::main(&host.controller, optionsFor(QStringLiteral("emulator")), TimerTicker::factory(), prepare);
    // The anonymous sign-in is on its way: no user interface yet.
    QVERIFY(!host.app());
    QTRY_VERIFY(host.app());

    FirebaseAuth* auth = host.controller.engine().services().firebaseAuth;
    QVERIFY(auth);
    const std::optional<FirebaseUser> user = auth->currentUser();
    QVERIFY(user && user->isAnonymous);
    QVERIFY(firebaseReady());
    // Every captured line must come from the list load; any start-up line fails the test and is
    // printed as the message.
    for (const QString& line : console.lines())
        QVERIFY2(isListLoadLine(line), qPrintable(line));
    // Their reads do not wait for the sign-in.
    QCOMPARE(userAtSettings, std::optional<bool>(false));
    QCOMPARE(userAtStorage, std::optional<bool>(false));
    QCOMPARE(host.app()->navigation()->currentIndex(), 0);
    host.app()->navigation()->setCurrentIndex(2);
    // The expected name is derived from the signed-in anonymous user in the same way AuthService
    // does it.
    QTRY_COMPARE(host.profileName(), AuthService::toAppUser(*user).displayIdentifier());
}

void TestAppStartup::showsASpinnerWhileStartUpWaits() {
    QVERIFY2(!AuthTest::emulatorHost().isEmpty(), "FIREBASE_AUTH_EMULATOR_HOST is not set");
    ConsoleCapture console;
    Host host(true);
    // Manual tickers stand in for timers, so the test decides when the delay has elapsed.
    ManualTickers tickers;

    auto startup = AppStartup::main(&host.controller, optionsFor(QStringLiteral("emulator")), tickers.factory(),
                                    host.loopbackBackend());
    // QPointer turns null once the wait widget is deleted, which is checked after the shell
    // appears.
    QPointer<QWidget> waiting = host.controller.content();
    QVERIFY(waiting);
    QCOMPARE(waiting->objectName(), QStringLiteral("startupWait"));
    auto* spinner = waiting->findChild<QWidget*>(QStringLiteral("startupSpinner"));
    QVERIFY(spinner);
    // Nothing turns during a short wait; after half a second the spinner shows on the background.
    QVERIFY(spinner->isHidden());
    // Exactly one ticker exists: a one-shot 500 ms delay.
    QCOMPARE(tickers.alive().size(), 1);
    QCOMPARE(tickers.alive().first()->interval(), std::chrono::milliseconds(500));
    QVERIFY(!tickers.alive().first()->repeating());
    // Firing it stands for the half second passing.
    tickers.fireAll();
    QVERIFY(!spinner->isHidden());
    // The wait widget does not fill its background, so the controller's window colour shows
    // through.
    QVERIFY(!waiting->autoFillBackground());
    QCOMPARE(host.controller.palette().color(QPalette::Window), QColor(0xFF0A0A0B));

    // The first frame replaces it, spinner and delay included.
    QTRY_VERIFY(host.app());
    QVERIFY(!waiting);
    // The delay ticker is gone together with the wait widget, whether or not it fired.
    QVERIFY(tickers.alive().isEmpty());
}

QTEST_MAIN(TestAppStartup)
#include "tst_app_startup.moc"
