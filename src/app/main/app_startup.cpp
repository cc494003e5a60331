#include "main/app_startup.h"

#include <exception>
#include <memory>

#include "core/console.h"
#include "core/errors.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "main/brimlet_app.h"
#include "main/startup_wait_view.h"
#include "platform/engine.h"
#include "platform/firebase_ready.h"
#include "platform/host_view_controller.h"
#include "platform/keychain_channel.h"
#include "platform/method_channel.h"
#include "providers/ai_config_provider.h"
#include "providers/cloud_storage_provider.h"
#include "services/auth_service.h"

namespace AppStartup {

namespace {

// Until the first frame the view shows the window background, not the platform's default grey.
void prepareView(QWidget& view) {
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, AppColors::background());
    view.setPalette(palette);
    view.setAutoFillBackground(true);
}

QCoro::Task<void> initializeFirebase(QPointer<Engine> engine, FirebaseAppOptions firebaseOptions) {
    try {
        FirebaseCore* core = engine ? engine->services().firebaseCore : nullptr;
        if (!core)
            throw FirebaseException(QStringLiteral("core"), QStringLiteral("no-app"),
                                    QStringLiteral("Firebase is not available in this host"));
        auto start = core->initializeApp(firebaseOptions);
        co_await start;
        setFirebaseReady(true);
    } catch (...) {
        Console::print(QStringLiteral("Firebase init failed: ") + describeError(std::current_exception()));
        setFirebaseReady(false);
    }
}

QCoro::Task<void> useDefaultKeychainAccessGroup(QPointer<Engine> engine) {
    try {
        const MethodChannel keychain(QString::fromLatin1(KeychainChannel::name),
                                     engine ? &engine->messenger() : nullptr);
        const QString method = QStringLiteral("useDefaultAccessGroup");
        const Json noArguments;
        auto call = keychain.invokeMethod(method, noArguments);
        const MethodResult result = co_await call;
        if (!result.isSuccess())
            Console::print(QStringLiteral("Failed to set keychain access group: ") + result.description());
    } catch (...) {
        Console::print(QStringLiteral("Failed to set keychain access group: ") +
                       describeError(std::current_exception()));
    }
}

QCoro::Task<void> signInAtStart(QPointer<Engine> engine) {
    try {
        if (!engine)
            co_return;
        AuthService auth(engine->services().firebaseCore, engine->services().googleSignIn);
        auto signIn = auth.ensureSignedIn();
        co_await signIn;
    } catch (...) {
        Console::print(QStringLiteral("Service init failed: ") + describeError(std::current_exception()));
    }
}

} // namespace

QCoro::Task<void> _initializeApp(QPointer<Engine> engine, FirebaseAppOptions firebaseOptions,
                                 std::function<void()> firebaseStarted) {
    auto firebase = initializeFirebase(engine, firebaseOptions);
    co_await firebase;
    if (firebaseStarted)
        firebaseStarted();

    // After Firebase: the host's handler needs the default app's Authentication.
    auto keychain = useDefaultKeychainAccessGroup(engine);
    co_await keychain;

    if (firebaseReady()) {
        auto signIn = signInAtStart(engine);
        co_await signIn;
    }
}

QCoro::Task<void> main(QPointer<HostViewController> controller, FirebaseAppOptions firebaseOptions,
                       TickerFactory tickers, std::function<void(RootScope&)> prepareScope, BrimletApp::Options shell) {
    if (!controller)
        co_return;
    prepareView(*controller);
    controller->setContent(new StartupWaitView(tickers));

    // Made once Firebase has started, so it carries Firebase Authentication. The instances tab's
    // settings and storage remotes come from the keychain and need no user: their reads go on
    // while the keychain call and the sign-in are on their way. A child of the controller until
    // the shell takes it, so it goes with a window closed during start-up.
    auto scope = std::make_shared<QPointer<RootScope>>();
    const auto makeScope = [scope, controller, prepareScope] {
        if (!controller || *scope)
            return;
        *scope = new RootScope(controller->engine().services(), controller.data());
        if (prepareScope)
            prepareScope(**scope);
        (*scope)->read(aiConfigProvider);
        (*scope)->read(cloudStorageProvider);
    };
    try {
        QPointer<Engine> engine(&controller->engine());
        auto initialize = _initializeApp(engine, firebaseOptions, makeScope);
        co_await initialize;
    } catch (...) {
        Console::print(QStringLiteral("App initialization error: ") + describeError(std::current_exception()));
    }
    if (!controller)
        co_return;
    makeScope();
    std::unique_ptr<RootScope> root(scope->data());
    root->setParent(nullptr);
    // Made in its place, so the finished shell is not moved under the controller afterwards.
    controller->setContent(new BrimletApp(std::move(root), std::move(shell), controller));
}

} // namespace AppStartup
