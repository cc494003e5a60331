/*
 * Gives the instances tab tests their data and helpers on top of the shared ScreenFixture.
 * ClawSpec, listBody and progressBody produce the JSON bodies the fake backend serves, and
 * serveClaws and serveStorage register the list reply and the storage state with the fixture.
 * recordingRoutes swaps every navigation for a recorder writing into a RouteLog. The free
 * accessors read containers from the fixture's scope. TabTest calls fresh() for a new fixture,
 * which must come before show() builds the screen over that scope.
 */
#pragma once

// Test data of the instances tab for the shared screen fixture: instance lists and progress replies
// as the backend sends them, routes that record where the tab led, and the containers it reads.

#include <memory>
#include <optional>
#include <utility>

#include <QLabel>
#include <QList>
#include <QString>
#include <QTest>
#include <QStringList>

#include "core/json.h"
#include "core/ui/app_dialog.h"
#include "core/ui/bottom_sheet.h"
#include "core/ui/snack_bar.h"
#include "providers/ai_config_provider.h"
#include "providers/claw_provider.h"
#include "providers/cloud_storage_provider.h"
#include "providers/provision_progress_provider.h"
#include "screens/claws/claws_routes.h"
#include "screens/claws/claws_screen.h"
#include "support/screen_fixture.h"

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

// An empty list still yields an object whose "data" is an empty array.
inline QByteArray listBody(const QList<ClawSpec>& claws) {
    Json data = Json::array();
    for (const ClawSpec& claw : claws)
        data.push_back(claw.toJson());
    return JsonUtil::dump(Json{{"data", data}}).toUtf8();
}

inline QString progressPath(const QString& id) {
    return QStringLiteral("/claws/%1/provision-progress").arg(id);
}

// The step name uses stepOrder clamped to 1..8 while currentStepOrder stays raw: stepOrder 2 names
// the second step, 0 the first, 12 "ready". Each message becomes one info log entry.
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

// The lambdas keep a pointer to routes, so the caller must keep that RouteLog at one address while
// the screen can still navigate. Pushed routes return a plain label for the stack to show; the
// deploy page is named so tests can look it up.
inline ClawsRoutes recordingRoutes(RouteLog& routes) {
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

// Sets the body for GET /claws; the tab sees it only when it next requests the list.
inline void serveClaws(ScreenFixture& f, const QList<ClawSpec>& claws) {
    f.backend().on("GET", QStringLiteral("/claws"), FakeReply::json(listBody(claws)));
}

// The storage state over the fixture's backend, with no sign-in token; before the screen reads it.
inline void serveStorage(ScreenFixture& f) {
    Preferences* prefs = &f.preferences();
    MemorySecureStore* secure = &f.secureStore();
    const QString baseUrl = f.backend().baseUrl();
    f.scope().overrideProvider<CloudStorageNotifier>(cloudStorageProvider, [prefs, secure, baseUrl](RootScope&) {
        return makeContainer<CloudStorageNotifier>(
            prefs, secure, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
            ApiClient::Options{baseUrl});
    });
}

inline MultiProvisionProgressNotifier& progress(ScreenFixture& f) {
    return f.scope().read(multiProvisionProgressProvider);
}
inline ClawNotifier& clawList(ScreenFixture& f) {
    return f.scope().read(clawNotifierProvider);
}
inline AIConfigNotifier& ai(ScreenFixture& f) {
    return f.scope().read(aiConfigProvider);
}
inline CloudStorageNotifier& storage(ScreenFixture& f) {
    return f.scope().read(cloudStorageProvider);
}

// True once the AI settings have loaded, so changes made next are not overwritten by the load.
inline bool aiLoaded(ScreenFixture& f) {
    // Both conditions are needed: configs alone may be empty before loading starts, and isLoading
    // alone is false before loading begins.
    const AIConfigState& state = ai(f).state();
    return !state.isLoading && !state.configs.isEmpty();
}

// Looked up by object name; null when no dialog is open or no window exists.
inline AppDialog* dialog(const ScreenFixture& f) {
    return f.find<AppDialog>(QStringLiteral("appDialog"));
}
inline BottomSheet* sheet(const ScreenFixture& f) {
    return f.find<BottomSheet>(QStringLiteral("bottomSheet"));
}
inline QString snackText(const ScreenFixture& f) {
    // Empty when there is no window or no snack bar is showing.
    SnackBar* bar = f.window() ? SnackBar::current(f.window()) : nullptr;
    return bar ? bar->text() : QString();
}

// The test classes of the instances tab: the tab at the root of a fresh screen fixture, its routes recorded.
class TabTest : public QObject {
protected:
    ScreenFixture& f() { return *m_f; }
    // A new fixture serving an empty list and no storage. Console captures nest: the old fixture's
    // capture ends before the new one's begins.
    void fresh() {
        // The old fixture is destroyed before the new one is built, which is the order the nested
        // console captures need.
        m_f.reset();
        m_f = std::make_unique<ScreenFixture>();
        // Cleared in place instead of replaced, so the log keeps the address the route lambdas
        // point at.
        m_routes = {};
        serveStorage(f());
        serveClaws(f(), {});
    }
    void show(const QSize& size = QSize(900, 820)) {
        // The screen reads the scope as it is built, so fresh() and any data or overrides must
        // come first. On failure QVERIFY returns before the size is set.
        m_screen = new ClawsScreen(f().scope(), recordingRoutes(m_routes));
        QVERIFY(f().show(m_screen, QStringLiteral("clawsScreen")));
        f().window()->setFixedSize(size);
    }

    std::unique_ptr<ScreenFixture> m_f;
    ClawsScreen* m_screen = nullptr;
    RouteLog m_routes;
};

} // namespace ClawsTest
