// The whole road as a user walks it, through the application's own window: first start, credentials
// and AI settings, a deploy, its provisioning, a chat with the instance and its web panel, the AI
// settings pushed to it, and its deletion. The peers are real (Firebase Auth emulator, the OpenClaw
// gateway with its scripted model, the Secret Service, the web engine); the backend service is a
// stand-in that plays one instance's life. Each step is a test function, run in order on one window.
#include <memory>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "../auth/auth_test_support.h"
#include "../chat/control_ui.h"
#include "../chat/redirected_panel_view.h"
#include "app_delegate.h"
#include "core/ui/page_stack.h"
#include "core/ui/selectable_tile.h"
#include "core/ui/snack_bar.h"
#include "main/app_startup.h"
#include "main/brimlet_app.h"
#include "main_host_window.h"
#include "navigation/main_navigation.h"
#include "platform/engine.h"
#include "platform/firebase_auth.h"
#include "platform/host_view_controller.h"
#include "platform/platform_services.h"
#include "platform/web_view_factory.h"
#include "providers/chat_provider.h"
#include "providers/claw_provider.h"
#include "providers/device_identity_provider.h"
#include "providers/provision_progress_provider.h"
#include "screens/chat/chat_bubble.h"
#include "screens/chat/chat_input_bar.h"
#include "screens/chat/chat_screen.h"
#include "screens/claws/claws_screen.h"
#include "screens/gateway/gateway_dialog.h"
#include "services/api_client.h"
#include "services/ip_geolocation.h"
#include "stand_in_backend.h"
#include "support/manual_ticker.h"
#include "support/own_home.h"
#include "support/screen_fixture.h"
#include "widgets/claw_card.h"
#include "widgets/markdown/markdown_view.h"

using namespace std::chrono_literals;

namespace {

// What the user types and the backend hands out: none of it may reach a console line or a file.
const QString hetznerToken = QStringLiteral("hz-ROAD-MARKER-3f9c2a7d1e");
const QString anthropicKey = QStringLiteral("sk-ant-ROAD-MARKER-8b41c0d2e7f6");
const QString rootPassword = QStringLiteral("rootpw-ROAD-MARKER-51ae");

// Generous: the gateway's model and the web engine are slow on a loaded machine, and every other
// step shares it with the rest of the suite.
constexpr int slow = 90000;
constexpr int busy = 30000;

QString readPeerFile(const char* variable) {
    QFile file(qEnvironmentVariable(variable));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

// The payload of an emulator ID token (an unsigned JWT).
Json tokenPayload(const QByteArray& authorization) {
    const QList<QByteArray> parts = authorization.mid(int(qstrlen("Bearer "))).split('.');
    if (parts.size() < 2)
        return Json();
    const QByteArray payload =
        QByteArray::fromBase64(parts.at(1), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return JsonUtil::parse(payload).value_or(Json());
}

QString textAt(const Json& object, const char* key) {
    return object.is_object() && object.contains(key) && object.at(key).is_string()
               ? JsonUtil::qstr(object.at(key).get<std::string>())
               : QString();
}

// This process's live descendants, as "pid name"; zombies are reaped first.
QStringList descendants() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    QHash<qint64, qint64> parents;
    QHash<qint64, QString> names;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (open < 0 || close < open || rest.size() < 2 || rest.at(0) == "Z")
            continue;
        parents.insert(pid, rest.at(1).toLongLong());
        names.insert(pid, QString::fromUtf8(line.mid(open + 1, close - open - 1)));
    }
    QStringList found;
    QList<qint64> frontier{qint64(getpid())};
    while (!frontier.isEmpty()) {
        const qint64 parent = frontier.takeFirst();
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (it.value() == parent) {
                found << QStringLiteral("%1 %2").arg(it.key()).arg(names.value(it.key()));
                frontier << it.key();
            }
        }
    }
    return found;
}

} // namespace

class TestRoad final : public QObject {
    Q_OBJECT
public:
    explicit TestRoad(QString home)
        : m_home(std::move(home)) {}

private:
    QString m_home;
    QString m_gatewayUrl;
    QString m_gatewayToken;
    ScreenFixture m_f;
    FakeBackend m_geolocation;
    std::unique_ptr<StandInBackend> m_standIn;
    ManualTickers m_polls;
    WebViewFactory m_views;
    RedirectedPanelView* m_panel = nullptr;
    std::unique_ptr<MainHostWindow> m_window;
    QStringList m_idTokens;
    QStringList m_panelStorage;

    BrimletApp* app() const {
        return m_window && m_window->controller() ? qobject_cast<BrimletApp*>(m_window->controller()->content())
                                                  : nullptr;
    }
    ClawCard* card() const {
        auto* screen = m_f.find<ClawsScreen>(QStringLiteral("clawsScreen"));
        return screen ? screen->cardFor(StandInBackend::clawId) : nullptr;
    }
    QString cardText(const QString& name) const {
        ClawCard* c = card();
        auto* label = c ? c->findChild<QLabel*>(name) : nullptr;
        return label && label->isVisibleTo(c) ? label->text() : QString();
    }
    bool cardShows(const QString& name) const {
        ClawCard* c = card();
        QWidget* w = c ? c->findChild<QWidget*>(name) : nullptr;
        return w && w->isVisibleTo(c);
    }
    QString snackText() const {
        SnackBar* snack = SnackBar::current(m_window.get());
        return snack ? snack->text() : QString();
    }
    ChatScreen* chat() const { return m_f.find<ChatScreen>(QStringLiteral("chatScreen")); }
    QString lastReply() const {
        ChatScreen* screen = chat();
        if (!screen || screen->bubbles().isEmpty())
            return QString();
        MarkdownView* view = screen->bubbles().last()->markdown();
        return view ? view->toPlainText() : QString();
    }
    bool generating() const {
        ChatScreen* screen = chat();
        return screen && screen->inputBar()->sendButton()->isGenerating();
    }

    // How the window's containers reach what runs here: the stand-in backend, the gateway peer for
    // the instance's public address, and polls on ticks the test gives.
    std::function<void(RootScope&)> prepareScope() {
        const QString backend = m_f.backend().baseUrl();
        const QString gateway = m_gatewayUrl;
        ManualTickers polls = m_polls;
        return [backend, gateway, polls](RootScope& scope) {
            scope.overrideProvider<SharedApiClient>(sharedApiClientProvider, [backend](RootScope&) {
                return std::make_shared<SharedApiClient>(
                    SharedApiClient{makeContainer<ApiClient>(ApiClient::Options{backend})});
            });
            scope.overrideProvider<MultiProvisionProgressNotifier>(
                multiProvisionProgressProvider, [polls](RootScope& s) mutable {
                    s.read(apiClientProvider);
                    auto progress =
                        makeContainer<MultiProvisionProgressNotifier>(s.read(sharedApiClientProvider).client, s);
                    progress->setTickerFactory(polls.factory());
                    return progress;
                });
            // The instance's https address stands for the gateway on loopback, as DNS and TLS would.
            scope.overrideProvider(chatProvider, [gateway](RootScope& s, const QString& clawId) {
                RootScope* root = &s;
                return makeContainer<ChatNotifier>(
                    clawId, s, [root, gateway](const QString&, const std::optional<QString>& token) {
                        DeviceIdentitySource identity = [root] {
                            return root->read(deviceIdentityServiceProvider).getOrCreate();
                        };
                        ChatServiceOptions options;
                        options.runTimeout = 60s;
                        return makeContainer<ChatService>(gateway, token, std::move(identity), options);
                    });
            });
        };
    }

    BrimletApp::Options shell() {
        BrimletApp::Options options;
        options.link.googleLogoUrl = QUrl();
        options.config.geolocation.url = IpGeolocation::urlAt(m_geolocation.baseUrl());
        const QUrl gateway(m_gatewayUrl);
        WebViewFactory* views = &m_views;
        RedirectedPanelView** panel = &m_panel;
        options.clawsRoutes = [gateway, views, panel](RootScope& scope) {
            ClawsRoutes routes = defaultClawsRoutes(scope);
            routes.showGatewayDialog = [gateway, views, panel](QWidget* context, const Claw& claw) {
                GatewayDialog::show(context, claw, [gateway, views, panel](QWidget* parent) -> PanelWebView* {
                    PanelWebView* inner = views->createPanelView(parent);
                    *panel = inner ? new RedirectedPanelView(inner, gateway, parent) : nullptr;
                    return *panel;
                });
            };
            return routes;
        };
        return options;
    }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void firstStartSignsInAnonymously();
    void credentialsAndAISettings();
    void deployStartsTheInstance();
    void provisioningEndsRunning();
    void nativeChatStreamsAndStops();
    void webPanelOpensTheGatewaysOwnPage();
    void applyAIConfigPushesKeyAndModel();
    void deleteRemovesTheInstance();
    void nothingSecretWasLeftBehind();
};

void TestRoad::initTestCase() {
    QVERIFY2(!AuthTest::emulatorHost().isEmpty(), "FIREBASE_AUTH_EMULATOR_HOST is not set");
    m_gatewayUrl = readPeerFile("BRIMLET_OPENCLAW_URL_FILE");
    m_gatewayToken = readPeerFile("BRIMLET_OPENCLAW_TOKEN_FILE");
    QVERIFY2(!m_gatewayUrl.isEmpty() && !m_gatewayToken.isEmpty(), "the peer-openclaw fixture did not start");
    QVERIFY(m_geolocation.listen());
    m_geolocation.on("GET", QStringLiteral("/json/"), FakeReply::json(R"({"countryCode":"DE","continentCode":"EU"})"));
    m_standIn = std::make_unique<StandInBackend>(
        m_f.backend(), m_gatewayToken, rootPassword,
        QList<StandInBackend::Report>{
            {25, 2, {QStringLiteral("Server booting in nbg1")}},
            {60, 5, {QStringLiteral("Installing OpenClaw"), QStringLiteral("Configuring nginx")}},
        });
    connect(&m_f.backend(), &FakeBackend::requestReceived, this, [this](const RecordedRequest& request) {
        const QByteArray authorization = request.header("Authorization");
        if (authorization.startsWith("Bearer ") && !m_idTokens.contains(QString::fromLatin1(authorization.mid(7))))
            m_idTokens << QString::fromLatin1(authorization.mid(7));
    });

    // The host as main() builds it, with start-up pointed at the peers and the stand-ins.
    const FirebaseAppOptions firebase = AuthTest::appOptions();
    auto prepare = prepareScope();
    auto options = std::make_shared<BrimletApp::Options>(shell());
    HostViewController::setEntryPoint([firebase, prepare, options](HostViewController& controller) {
        AppStartup::main(&controller, firebase, TimerTicker::factory(), prepare, *options);
    });
    m_window = std::make_unique<MainHostWindow>();
    m_window->awakeFromNib();
    m_window->show();
    QVERIFY(m_f.adopt(m_window.get(), QStringLiteral("road")));
}

void TestRoad::cleanupTestCase() {
    HostViewController::setEntryPoint({});
    if (m_window)
        m_window->close();
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestRoad::firstStartSignsInAnonymously() {
    QTRY_VERIFY_WITH_TIMEOUT(app(), 30000);
    FirebaseAuth* auth = m_window->controller()->engine().services().firebaseAuth;
    QVERIFY(auth);
    const std::optional<FirebaseUser> user = auth->currentUser();
    QVERIFY(user && user->isAnonymous);

    QCOMPARE(app()->navigation()->currentIndex(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_f.find(QStringLiteral("emptyState")), busy);
    QVERIFY(m_f.find(QStringLiteral("aiSummaryCard")));
    QVERIFY(m_f.find(QStringLiteral("storageSummaryCard")));
    QVERIFY(m_f.backend().requestsTo("GET", QStringLiteral("/claws")).size() >= 1);
    QVERIFY(m_f.screenshot(QStringLiteral("first-start")));
}

void TestRoad::credentialsAndAISettings() {
    QVERIFY(m_f.click(QStringLiteral("tabSettings")));
    QTRY_VERIFY_WITH_TIMEOUT(m_f.find(QStringLiteral("hetznerMainField")), busy);
    QVERIFY(m_f.type(QStringLiteral("hetznerMainField"), hetznerToken));
    QVERIFY(m_f.find(QStringLiteral("hetznerConfiguredBadge")));
    QVERIFY(m_f.find(QStringLiteral("saveAction")));
    // Saved on its own once typing stops; leaving the tab before that would drop the change.
    QTRY_COMPARE_WITH_TIMEOUT(snackText(), QStringLiteral("Configuration saved successfully"), 15000);
    QVERIFY(!m_f.find(QStringLiteral("saveAction")));

    QVERIFY(m_f.click(QStringLiteral("aiEntryCard")));
    QTRY_VERIFY_WITH_TIMEOUT(m_f.find(QStringLiteral("aiConfigScreen")), busy);
    QWidget* claude = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((claude = m_f.find(QStringLiteral("providerCard_claude"))), busy);
    QWidget* add = claude->findChild<QWidget*>(QStringLiteral("addKeyButton"));
    QVERIFY(add && add->isVisible());
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(m_f.find(QStringLiteral("addKeyDialog")), busy);
    QVERIFY(m_f.type(QStringLiteral("keyNameField"), QStringLiteral("Road key")));
    QVERIFY(m_f.type(QStringLiteral("apiKeyField"), anthropicKey));
    QVERIFY(m_f.click(QStringLiteral("addKeyConfirm")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_f.find(QStringLiteral("addKeyDialog")), busy);
    QTRY_VERIFY_WITH_TIMEOUT(claude->findChild<QWidget*>(QStringLiteral("configuredTag")) &&
                                 claude->findChild<QWidget*>(QStringLiteral("configuredTag"))->isVisible(),
                             busy);

    QWidget* chip = claude->findChild<QWidget*>(QStringLiteral("modelChip_claude-sonnet-4.5"));
    QVERIFY(chip && chip->isVisible());
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SelectableTile*>(chip)->isSelected(), busy);
    QVERIFY(m_f.screenshot(QStringLiteral("ai-settings")));

    QVERIFY(m_f.click(QStringLiteral("backButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_f.find(QStringLiteral("aiConfigScreen")), busy);
    QTRY_COMPARE_WITH_TIMEOUT(m_f.textOf(QStringLiteral("aiEntryStatus")).isEmpty(), false, busy);
}

void TestRoad::deployStartsTheInstance() {
    QVERIFY(m_f.click(QStringLiteral("tabClaws")));
    QTRY_VERIFY_WITH_TIMEOUT(m_f.find(QStringLiteral("emptyDeployButton")), busy);
    QVERIFY(m_f.click(QStringLiteral("emptyDeployButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_f.find(QStringLiteral("testDeployScreen")), busy);
    QVERIFY(m_f.click(QStringLiteral("provider_hetzner")));
    QTRY_VERIFY_WITH_TIMEOUT(m_f.find(QStringLiteral("plan_cx33")), busy);
    QVERIFY(m_f.click(QStringLiteral("plan_cx33")));
    QLineEdit* name = m_f.find<QLineEdit>(QStringLiteral("nameField"));
    if (!name && m_f.find(QStringLiteral("nameField")))
        name = m_f.find(QStringLiteral("nameField"))->findChild<QLineEdit*>();
    QVERIFY(name);
    name->selectAll();
    QVERIFY(m_f.type(QStringLiteral("nameField"), StandInBackend::clawName));
    QVERIFY(m_f.screenshot(QStringLiteral("deploy")));
    QVERIFY(m_f.click(QStringLiteral("deployButton")));

    QTRY_COMPARE_WITH_TIMEOUT(snackText(), QStringLiteral("Deployment started! Check progress in the list."), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_f.find(QStringLiteral("testDeployScreen")), busy);
    QVERIFY(m_f.find(QStringLiteral("clawsScreen")));

    const QList<RecordedRequest> posts = m_f.backend().requestsTo("POST", QStringLiteral("/claws"));
    QCOMPARE(posts.size(), 1);
    const Json body = JsonUtil::parse(posts.first().body).value_or(Json());
    QCOMPARE(textAt(body, "name"), StandInBackend::clawName);
    QCOMPARE(textAt(body, "provider"), QStringLiteral("hetzner"));
    QCOMPARE(textAt(body, "planId"), QStringLiteral("cx33"));
    QVERIFY(body.contains("providerToken"));
    QCOMPARE(JsonUtil::dump(body["providerToken"]), QStringLiteral(R"({"HETZNER_API_TOKEN":"%1"})").arg(hetznerToken));
    // The anonymous user's own ID token, from the emulator.
    const Json claims = tokenPayload(posts.first().header("Authorization"));
    FirebaseAuth* auth = m_window->controller()->engine().services().firebaseAuth;
    QCOMPARE(textAt(claims, "user_id"), auth->currentUser()->uid);
    QVERIFY(claims.contains("firebase"));
    QCOMPARE(textAt(claims["firebase"], "sign_in_provider"), QStringLiteral("anonymous"));
}

void TestRoad::provisioningEndsRunning() {
    // The deploy seeds a report of its own before the list shows the instance, then polls.
    QTRY_VERIFY_WITH_TIMEOUT(card(), busy);
    QTRY_VERIFY_WITH_TIMEOUT(cardShows(QStringLiteral("progressSection")), busy);
    QTRY_COMPARE_WITH_TIMEOUT(cardText(QStringLiteral("percent")), QStringLiteral("25%"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_f.textOf(QStringLiteral("logsPreview")).contains(QLatin1String("Server booting in nbg1")), busy);
    QVERIFY(m_f.screenshot(QStringLiteral("provisioning")));

    m_standIn->advance();
    m_polls.fireAll();
    QTRY_COMPARE_WITH_TIMEOUT(cardText(QStringLiteral("percent")), QStringLiteral("60%"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_f.textOf(QStringLiteral("logsPreview")).contains(QLatin1String("Configuring nginx")),
                             busy);

    m_standIn->advance();
    m_polls.fireAll();
    QTRY_COMPARE_WITH_TIMEOUT(m_standIn->phase(), StandInBackend::Phase::running, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(cardShows(QStringLiteral("detailsView")), 30000);
    QVERIFY(!cardShows(QStringLiteral("provisioningView")));
    QTRY_VERIFY_WITH_TIMEOUT(cardShows(QStringLiteral("gatewayButton")), busy);
    QVERIFY(m_f.screenshot(QStringLiteral("running")));
}

void TestRoad::nativeChatStreamsAndStops() {
    QWidget* gateway = card()->findChild<QWidget*>(QStringLiteral("gatewayButton"));
    QTest::mouseClick(gateway, Qt::LeftButton, {}, gateway->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(m_f.find(QStringLiteral("nativeChatTile")), busy);
    QVERIFY(m_f.click(QStringLiteral("nativeChatTile")));
    QTRY_VERIFY_WITH_TIMEOUT(chat(), busy);

    QVERIFY(m_f.type(QStringLiteral("chatInput"), QStringLiteral("hello there")));
    QVERIFY(m_f.click(QStringLiteral("sendButton")));
    QTRY_COMPARE_WITH_TIMEOUT(chat()->bubbles().size(), 2, busy);
    QTRY_VERIFY_WITH_TIMEOUT(!generating() && !lastReply().isEmpty(), slow);
    QVERIFY2(!chat()->bubbles().last()->findChild<QWidget*>(QStringLiteral("errorRow")) ||
                 !chat()->bubbles().last()->findChild<QWidget*>(QStringLiteral("errorRow"))->isVisible(),
             qPrintable(lastReply()));
    QVERIFY(m_f.screenshot(QStringLiteral("chat")));

    // A long reply, stopped while it streams.
    QVERIFY(m_f.type(QStringLiteral("chatInput"), QStringLiteral("[slow] take your time")));
    QVERIFY(m_f.click(QStringLiteral("sendButton")));
    QTRY_VERIFY_WITH_TIMEOUT(lastReply().contains(QLatin1String("word2")), slow);
    QVERIFY(generating());
    QVERIFY(m_f.click(QStringLiteral("sendButton")));
    QVERIFY(!generating());
    QTRY_VERIFY_WITH_TIMEOUT(!lastReply().isEmpty(), slow);
    QVERIFY(!lastReply().contains(QLatin1String("word200")));

    QVERIFY(m_f.click(QStringLiteral("backButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!chat(), busy);
}

void TestRoad::webPanelOpensTheGatewaysOwnPage() {
    QWidget* gateway = card()->findChild<QWidget*>(QStringLiteral("gatewayButton"));
    QTest::mouseClick(gateway, Qt::LeftButton, {}, gateway->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(m_f.find(QStringLiteral("webPanelTile")), busy);
    QVERIFY(m_f.click(QStringLiteral("webPanelTile")));
    QTRY_VERIFY_WITH_TIMEOUT(m_f.find<GatewayDialog>(QStringLiteral("gatewayDialog")), busy);
    GatewayDialog* dialog = m_f.find<GatewayDialog>(QStringLiteral("gatewayDialog"));
    QVERIFY2(m_panel, "the web engine module did not load");
    QCOMPARE(m_panel->requested.size(), 1);
    QCOMPARE(m_panel->requested.first().host(), QStringLiteral("road.claws.brimlet.app"));
    QCOMPARE(m_panel->requested.first().query(), QStringLiteral("token=") + m_gatewayToken);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isLoading(), slow);
    QVERIFY(!dialog->errorMessage());

    ControlUi panel(m_panel);
    QVERIFY(panel.buildId().startsWith(QLatin1String("2026.")));
    QString last;
    QVERIFY2(panel.waitConnected(last), qPrintable(last + QLatin1Char('\n') + panel.errors().join(QLatin1Char('\n'))));
    const QString failed = panel.chat(QStringLiteral("hello from the road's panel"), QStringLiteral("Hello from the fake model."));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY2(panel.errors().isEmpty(), qPrintable(panel.errors().join(QLatin1Char('\n'))));
    // What the panel keeps in the browser (its device identity, its session): looked for under
    // HOME at the end.
    const QString stored = panel.evaluate(QStringLiteral(
        "JSON.stringify(Object.values(localStorage).concat(Object.values(sessionStorage)))")).toString();
    for (const Json& value : JsonUtil::parse(stored.toUtf8()).value_or(Json::array())) {
        if (value.is_string() && value.get<std::string>().size() >= 16)
            m_panelStorage << QString::fromStdString(value.get<std::string>());
    }
    QVERIFY(!m_panelStorage.isEmpty());

    QVERIFY(m_f.click(QStringLiteral("gatewayDialogClose")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_f.find(QStringLiteral("gatewayDialog")), busy);
}

void TestRoad::applyAIConfigPushesKeyAndModel() {
    QTRY_VERIFY_WITH_TIMEOUT(cardShows(QStringLiteral("applyAiButton")), busy);
    QWidget* apply = card()->findChild<QWidget*>(QStringLiteral("applyAiButton"));
    QTest::mouseClick(apply, Qt::LeftButton, {}, apply->rect().center());
    const QString path = StandInBackend::path("/agent-config");
    QTRY_COMPARE_WITH_TIMEOUT(m_f.backend().requestsTo("PUT", path).size(), 1, 30000);
    QCOMPARE(QString::fromUtf8(m_f.backend().requestsTo("PUT", path).first().body),
             QStringLiteral(R"({"agentId":"main","model":"anthropic/claude-sonnet-4-5",)"
                            R"("envVars":{"ANTHROPIC_API_KEY":"%1"}})")
                 .arg(anthropicKey));
    QTRY_COMPARE_WITH_TIMEOUT(snackText(), QStringLiteral("AI config applied to server! Gateway restarting..."), busy);
}

void TestRoad::deleteRemovesTheInstance() {
    QWidget* remove = card()->findChild<QWidget*>(QStringLiteral("deleteButton"));
    QVERIFY(remove && remove->isVisible());
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(m_f.find(QStringLiteral("confirmDelete")), busy);
    QVERIFY(m_f.click(QStringLiteral("confirmDelete")));
    QTRY_COMPARE_WITH_TIMEOUT(m_standIn->phase(), StandInBackend::Phase::deleted, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!card(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_f.find(QStringLiteral("emptyState")), busy);
    QVERIFY(m_f.backend().requestsTo("DELETE", StandInBackend::path("")).size() == 1);
}

void TestRoad::nothingSecretWasLeftBehind() {
    QStringList secrets{hetznerToken, anthropicKey, rootPassword, m_gatewayToken};
    QVERIFY(!m_idTokens.isEmpty());
    secrets << m_idTokens;

    for (const QString& line : m_f.console().lines()) {
        for (const QString& secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line.left(200)));
    }

    // The preferences store holds the settings; the secrets are in the Secret Service only.
    m_window->close();
    QSettings preferences;
    preferences.sync();
    QVERIFY2(QFile::exists(preferences.fileName()), qPrintable(preferences.fileName()));
    QVERIFY(preferences.fileName().startsWith(m_home));
    // Nor does anything the web panel kept in the browser (its storage ended with its dialog).
    secrets << m_panelStorage;
    int files = 0;
    QDirIterator it(m_home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ++files;
        const QByteArray bytes = file.readAll();
        for (const QString& secret : secrets)
            QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(file.fileName()));
    }
    QVERIFY(files > 0);
}

// The road in a process of its own, in a home of its own so that everything it writes can be looked
// through; the peers' variables (the Secret Service's bus, the emulator, the gateway) come from CTest.
int runRoad(int argc, char* argv[]) {
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    useOwnHome(QDir(home.path()));
    AppDelegate::prepareProcess();
    QApplication app(argc, argv);
    TestRoad road(home.path());
    return QTest::qExec(&road, argc, argv);
}

// The road runs in a child process. This one adopts whatever the child leaves running when it ends
// (the web engine's helpers, say), so once the child has gone none of its descendants may be left.
int main(int argc, char* argv[]) {
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        return 2;
    const pid_t road = fork();
    if (road < 0)
        return 2;
    if (road == 0)
        return runRoad(argc, argv);
    int status = 0;
    if (waitpid(road, &status, 0) != road)
        return 2;
    QStringList left;
    const bool gone = QTest::qWaitFor(
        [&] {
            left = descendants();
            return left.isEmpty();
        },
        30000);
    if (!gone) {
        fprintf(stderr, "processes left behind: %s\n", qPrintable(left.join(QStringLiteral(", "))));
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

#include "tst_road.moc"
