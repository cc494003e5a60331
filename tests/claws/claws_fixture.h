/*
 * Builds the instances tab for a test over real state containers, with every network reply served
 * by a loopback fake backend. ClawSpec, listBody and progressBody turn test values into the JSON
 * bodies the backend serves for the instance list and for each instance's provisioning progress.
 * Harness wires preferences, secure store and URL launcher into a RootScope and points the API
 * client and storage providers at the backend. show() then puts a ClawsScreen at the root of a
 * PageStack whose routes only append to RouteLog, so tests check navigation without building other
 * screens.
 */
#pragma once

#include <memory>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "core/detached.h"
#include "core/json.h"
#include "core/l10n/app_locale.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/app_dialog.h"
#include "core/ui/bottom_sheet.h"
#include "core/ui/page_stack.h"
#include "core/ui/snack_bar.h"
#include "platform/firebase_ready.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "platform/url_launcher.h"
#include "providers/ai_config_provider.h"
#include "providers/claw_provider.h"
#include "providers/cloud_storage_provider.h"
#include "providers/locale_provider.h"
#include "providers/provision_progress_provider.h"
#include "screens/claws/claws_routes.h"
#include "screens/claws/claws_screen.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"
#include "support/memory_secure_store.h"
#include "support/task_wait.h"

namespace ClawsTest {

// One instance object as the backend lists it.
struct ClawSpec {
    QString id;
    QString status = QStringLiteral("running");
    QString name = QStringLiteral("My Claw");
    QString provider = QStringLiteral("hetzner");
    std::optional<QString> ip;
    std::optional<QString> subdomain;
    std::optional<QString> token;
    bool mounted = false;
    int logEntries = 0;
    std::optional<QString> createdAt;

    Json toJson() const {
        Json item = Json::object();
        item["id"] = id.toStdString();
        item["name"] = name.toStdString();
        item["provider"] = provider.toStdString();
        item["status"] = status.toStdString();
        item["planId"] = "cx23";
        if (ip)
            item["ip"] = ip->toStdString();
        if (subdomain)
            item["subdomain"] = subdomain->toStdString();
        if (token)
            item["gatewayToken"] = token->toStdString();
        if (createdAt)
            item["createdAt"] = createdAt->toStdString();
        item["storageMountEnabled"] = mounted;
        if (logEntries > 0) {
            Json logs = Json::array();
            for (int i = 0; i < logEntries; ++i)
                logs.push_back(Json{{"timestamp", "2024-05-01T10:00:00"},
                                    {"level", "info"},
                                    {"message", "stored line " + std::to_string(i + 1)}});
            item["provisionLogs"] = logs;
        }
        return item;
    }
};

// Wraps the items under a "data" key; an empty list gives {"data": []}, which is what the
// constructor serves by default.
inline QByteArray listBody(const QList<ClawSpec>& claws) {
    Json data = Json::array();
    for (const ClawSpec& claw : claws)
        data.push_back(claw.toJson());
    return JsonUtil::dump(Json{{"data", data}}).toUtf8();
}

inline QString progressPath(const QString& id) {
    return QStringLiteral("/claws/%1/provision-progress").arg(id);
}

// The step name is looked up with stepOrder clamped to 1..8, while currentStepOrder keeps the raw
// value. So stepOrder 3 names the third step, 0 still names the first, and 9 names "ready". Each
// message becomes one info log entry in order.
inline QByteArray progressBody(int percent, int stepOrder, bool complete = false, bool failed = false,
                               const QStringList& messages = {}) {
    static const char* steps[] = {
        "server_creating",   "server_booting",       "installing_nodejs", "installing_openclaw",
        "configuring_nginx", "configuring_firewall", "starting_gateway",  "ready"};
    Json data = Json::object();
    data["currentStep"] = steps[qBound(1, stepOrder, 8) - 1];
    data["currentStepOrder"] = stepOrder;
    data["totalSteps"] = 8;
    data["percentComplete"] = percent;
    data["isComplete"] = complete;
    data["isFailed"] = failed;
    Json entries = Json::array();
    for (const QString& message : messages)
        entries.push_back(
            Json{{"timestamp", "2024-05-01T10:00:00"}, {"level", "info"}, {"message", message.toStdString()}});
    data["logEntries"] = entries;
    return JsonUtil::dump(Json{{"success", true}, {"data", data}}).toUtf8();
}

// What the tab opened instead of the screens other branches build.
struct RouteLog {
    int deployPushes = 0;
    int aiPushes = 0;
    QList<std::pair<std::optional<QString>, std::optional<QString>>> storagePushes;
    QStringList chats;
    QStringList gatewayDialogs;
    QList<std::pair<QString, QString>> gatewayUrls;
};

// The instances tab over a root scope whose containers are the real ones: the instance list and
// the provisioning polls over a loopback fake backend, the storage state over the same backend,
// the AI settings over an in-memory secure store and a throwaway preferences file. The screen is
// the root of a page stack in a window of fixed size.
struct Harness {
    // Declared before preferences because members are built in declaration order and the
    // preferences file path comes from this directory.
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secureStore;
    // Every URL open reports success without leaving the test.
    UrlLauncher launcher{[](const QUrl&) { return true; }};
    FakeBackend backend;
    // Built with the harness, so capture spans the whole test, including the screen's construction
    // and teardown.
    std::unique_ptr<ConsoleCapture> console = std::make_unique<ConsoleCapture>();
    std::unique_ptr<RootScope> scope;
    std::unique_ptr<QWidget> window;
    PageStack* stack = nullptr;
    ClawsScreen* screen = nullptr;
    RouteLog routes;

    Harness() {
        // Set before the scope is built, so no container created from it sees the flag in another
        // state.
        setFirebaseReady(false);
        // Without a listening backend every request would fail, so the test aborts at once.
        if (!backend.listen())
            qFatal("fake backend did not listen");
        // A default empty list, so the tab's first load gets a reply even if the test never calls
        // setClaws.
        backend.on("GET", QStringLiteral("/claws"), FakeReply::json(listBody({})));
        PlatformServices platform;
        platform.preferences = &preferences;
        platform.secureStore = &secureStore;
        platform.urlLauncher = &launcher;
        scope = std::make_unique<RootScope>(platform);
        const QString baseUrl = backend.baseUrl();
        // The override has to be in place before anything reads the provider, which is why it
        // happens in the constructor ahead of show(). The client is built against the backend's
        // loopback address.
        scope->overrideProvider<SharedApiClient>(sharedApiClientProvider, [baseUrl](RootScope&) {
            return std::make_shared<SharedApiClient>(
                SharedApiClient{makeContainer<ApiClient>(ApiClient::Options{baseUrl})});
        });
        Preferences* prefs = &preferences;
        MemorySecureStore* secure = &secureStore;
        // The storage state reads the same preferences and secure store as the rest of the scope,
        // and its token source always yields no token.
        scope->overrideProvider<CloudStorageNotifier>(cloudStorageProvider, [prefs, secure, baseUrl](RootScope&) {
            return makeContainer<CloudStorageNotifier>(
                prefs, secure, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                ApiClient::Options{baseUrl});
        });
        // The theme is applied only when a full QApplication is running; under a bare core or GUI
        // application this step is skipped.
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            AppTheme::apply(*app);
    }
    ~Harness() {
        // Widgets go first because they read containers from the scope; destroying the scope first
        // would leave them pointing at freed state.
        window.reset();
        scope.reset();
        // Flushes objects queued with deleteLater; the second pass catches deferred deletes posted
        // while the first one ran.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // setLanguage changes the application-wide direction, so it is put back here to keep
        // right-to-left layout from reaching the next test.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
    // The route lambdas hold a pointer to routes, so the harness must stay at one address for as
    // long as they can run.
    Q_DISABLE_COPY_MOVE(Harness)

    void setClaws(const QList<ClawSpec>& claws) {
        // Sets the body served for GET /claws; the tab sees it only when it next asks for the
        // list.
        backend.on("GET", QStringLiteral("/claws"), FakeReply::json(listBody(claws)));
    }

    MultiProvisionProgressNotifier& progress() { return scope->read(multiProvisionProgressProvider); }
    ClawNotifier& claws() { return scope->read(clawNotifierProvider); }
    AIConfigNotifier& ai() { return scope->read(aiConfigProvider); }
    CloudStorageNotifier& storage() { return scope->read(cloudStorageProvider); }

    // Each route records its call in routes instead of opening the real screen. Pushed routes
    // still return a plain label so the page stack has a widget to show, and the deploy page
    // carries an object name so tests can find it.
    ClawsRoutes recordingRoutes() {
        ClawsRoutes r;
        RouteLog* log = &routes;
        r.deployScreen = [log]() -> QWidget* {
            ++log->deployPushes;
            auto* page = new QLabel(QStringLiteral("deploy"));
            page->setObjectName(QStringLiteral("deployPage"));
            return page;
        };
        r.aiConfigScreen = [log]() -> QWidget* {
            ++log->aiPushes;
            return new QLabel(QStringLiteral("ai"));
        };
        r.storageScreen = [log](const std::optional<QString>& id, const std::optional<QString>& name) -> QWidget* {
            log->storagePushes.append({id, name});
            return new QLabel(QStringLiteral("storage"));
        };
        r.openChatScreen = [log](QWidget*, const Claw& claw) { log->chats.append(claw.id()); };
        r.showGatewayDialog = [log](QWidget*, const Claw& claw) { log->gatewayDialogs.append(claw.id()); };
        r.showGatewayDialogWithUrl = [log](QWidget*, const QString& url, const QString& title) {
            log->gatewayUrls.append({url, title});
        };
        return r;
    }

    // Polls every interval from now on (tests pick one far beyond their run unless they follow polls).
    void setPollInterval(std::chrono::milliseconds interval) { progress().setPollInterval(interval); }

    // Waits until the AI settings have loaded, so changes made next are not overwritten by the load.
    void aiReady() {
        AIConfigNotifier& notifier = ai();
        // Retries while pumping the event loop until both conditions hold or the macro's timeout
        // fails the test.
        QTRY_VERIFY(!notifier.state().isLoading && !notifier.state().configs.isEmpty());
    }

    // Call after the data and overrides are set up, since the screen reads the scope as it is
    // built. Screen and stack are owned by the window through parenting, so only the window is
    // reset.
    void show(const QSize& size = QSize(900, 820)) {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("testWindow"));
        screen = new ClawsScreen(*scope, recordingRoutes());
        stack = new PageStack(screen, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        window->setFixedSize(size);
        window->show();
        // On failure QVERIFY returns from this function, and the calling test must check for the
        // failure itself.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void setLanguage(const QString& tag) {
        scope->read(localeProvider).setLocale(AppLocale{tag, std::nullopt});
        // Only the tag "ar" switches to right-to-left; every other tag sets left-to-right.
        const bool rtl = tag == QLatin1String("ar");
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    }

    // Searches the window's children by object name; returns null before show() or when no such
    // child exists.
    template <typename T = QWidget> T* find(const QString& name) const {
        return window ? window->findChild<T*>(name) : nullptr;
    }

    AppDialog* dialog() const { return window ? window->findChild<AppDialog*>(QStringLiteral("appDialog")) : nullptr; }
    BottomSheet* sheet() const {
        return window ? window->findChild<BottomSheet*>(QStringLiteral("bottomSheet")) : nullptr;
    }
    // Empty when there is no window or no snack bar is showing.
    QString snackText() const {
        SnackBar* bar = window ? SnackBar::current(window.get()) : nullptr;
        return bar ? bar->text() : QString();
    }

    // Needs show() to have run, since the window is grabbed without a check. Files go to the
    // screenshots folder under the artifacts variable, or under the temp directory when it is
    // unset.
    void screenshot(const QString& state) {
        const QString folder =
            qEnvironmentVariable("BRIMLET_TEST_ARTIFACTS", QDir::tempPath()) + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        // Delivers pending posted events, such as layout and paint requests, so the grab shows the
        // settled state.
        QCoreApplication::sendPostedEvents();
        const QImage image = window->grab().toImage();
        image.save(QStringLiteral("%1/claws-%2.png").arg(folder, state));
    }
};

} // namespace ClawsTest
