/*
 * Times the claws screen against plain-Qt floors that do the same visible work, then prints a
 * ratio for each pair. World starts a loopback FakeBackend that serves a generated list and builds
 * a RootScope whose API client points at it. It waits until the claw notifier holds data, so
 * screen timings leave loading out. Most benchmarks report process CPU time through manual time;
 * the freeze tests report the longest event-loop gap, and scrolling reports wall time. Benchmarks
 * that call record store a per-iteration mean under a key in means(), and main reads that table
 * after all runs to print screen/floor ratios.
 */
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <malloc.h>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "floor_report.h"
#include "core/console.h"
#include "core/state/root_scope.h"
#include "core/theme/app_theme.h"
#include "core/ui/page_stack.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/claw_provider.h"
#include "providers/cloud_storage_provider.h"
#include "providers/provision_progress_provider.h"
#include "screens/claws/claws_screen.h"
#include "support/fake_backend.h"
#include "support/memory_secure_store.h"
#include "core/ui/bottom_sheet.h"
#include "widgets/claw_card.h"
#include "widgets/claw_card_logic.h"
#include "widgets/claw_log_sheet.h"

using namespace std::chrono_literals;

namespace {

// This instance count is used by the heap-per-card and scroll benchmarks.
constexpr int instances = 100;

// Unless allConfiguring is set, every tenth instance is configuring and the rest alternate: i=0
// configuring, 1 running, 2 stopped, 10 configuring. The address's last octet is i % 250, so it
// wraps after 250 instances.
QByteArray listBody(int count, bool allConfiguring = false) {
    Json data = Json::array();
    for (int i = 0; i < count; ++i) {
        Json item = Json::object();
        item["id"] = "claw-" + std::to_string(i);
        item["name"] = "Instance " + std::to_string(i);
        item["provider"] = i % 3 ? "hetzner" : "vultr";
        item["status"] = allConfiguring || i % 10 == 0 ? "configuring" : i % 2 ? "running" : "stopped";
        item["planId"] = "cx23";
        item["ip"] = "10.0.0." + std::to_string(i % 250);
        item["subdomain"] = "inst-" + std::to_string(i);
        data.push_back(item);
    }
    return JsonUtil::dump(Json{{"data", data}}).toUtf8();
}

// Heap bytes in use.
long heapInUse() {
    // This is glibc's mallinfo2 count of allocated bytes; the difference between two reads gives
    // heap growth over the span between them.
    return long(mallinfo2().uordblks);
}

// The containers over a loopback backend that lists the instances; the list is loaded before the
// screen is made, so the timings are the screen's own.
struct World {
    QTemporaryDir dir;
    // dir is declared before preferences, so member order guarantees the temporary directory
    // exists when the settings file path is taken.
    Preferences preferences{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;
    FakeBackend backend;
    // The scope is built in the constructor body once the platform is filled. Being the last
    // member, it is destroyed first, before the store, preferences and backend it refers to.
    std::unique_ptr<RootScope> scope;

    explicit World(int count, bool allConfiguring = false) {
        // The backend must listen before baseUrl is read below.
        backend.listen();
        backend.on("GET", QStringLiteral("/claws"), FakeReply::json(listBody(count, allConfiguring)));
        PlatformServices platform;
        platform.preferences = &preferences;
        platform.secureStore = &secure;
        scope = std::make_unique<RootScope>(platform);
        const QString baseUrl = backend.baseUrl();
        // The API client is overridden before the notifier is read, so the list request goes to
        // the loopback backend.
        scope->overrideProvider<SharedApiClient>(sharedApiClientProvider, [baseUrl](RootScope&) {
            return std::make_shared<SharedApiClient>(
                SharedApiClient{makeContainer<ApiClient>(ApiClient::Options{baseUrl})});
        });
        // A one-hour interval keeps progress polling out of the measured spans.
        scope->read(multiProvisionProgressProvider).setPollInterval(std::chrono::hours(1));
        ClawNotifier& claws = scope->read(clawNotifierProvider);
        // This waits in 50 ms slices until the list state has data, so it relies on the GET /claws
        // route answering.
        while (!claws.state().hasData())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
};

// The caller owns the returned window; screen hands back the raw ClawsScreen pointer so benchmarks
// can query its cards while that window lives.
std::unique_ptr<QWidget> showScreen(RootScope& scope, ClawsScreen** screen) {
    auto window = std::make_unique<QWidget>();
    *screen = new ClawsScreen(scope);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageStack(*screen));
    // Screen and floors use the same 900×800 size, so the same number of cards is in view.
    window->resize(900, 800);
    window->show();
    return window;
}

// Mean seconds per iteration of each benchmark by name, for the ratios printed at the end.
std::map<std::string, double>& means() {
    // The function-local static exists before the first benchmark records into it and lasts until
    // main prints the ratios.
    static std::map<std::string, double> table;
    return table;
}

double processCpuSeconds() {
    timespec now{};
    // The process CPU clock counts the work of all threads and leaves out time spent waiting, so
    // idle waits cost nothing.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // For example, 2 s and 500,000,000 ns give 2.5.
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Every pending layout and posted event handled, then one frame painted.
void settleAndPaint(QWidget* window) {
    // Handling posted events can post more, such as layout requests rising to parents, so a few
    // fixed rounds let the cascade finish.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
    // grab renders the whole window into a pixmap, which forces a full paint even on the offscreen
    // platform.
    window->grab();
}

// The floor: the same cards as plain Qt widgets in one layout, every one built, laid out and painted.
QWidget* plainCard(int i) {
    // Each card gets a header with logo, texts and status, a row of specs, a button, an address
    // label and four action buttons.
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(card);
    auto* header = new QHBoxLayout;
    auto* logo = new QLabel(QStringLiteral("H"));
    logo->setFixedSize(40, 40);
    header->addWidget(logo);
    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel(QStringLiteral("Instance %1").arg(i)));
    texts->addWidget(new QLabel(QStringLiteral("2 vCPU · 4 GB")));
    header->addLayout(texts, 1);
    header->addWidget(new QLabel(QStringLiteral("Running")));
    column->addLayout(header);
    auto* specs = new QHBoxLayout;
    for (const char* spec : {"2 vCPUs", "4GB", "40GB"})
        specs->addWidget(new QLabel(QString::fromLatin1(spec)));
    column->addLayout(specs);
    column->addWidget(new QPushButton(QStringLiteral("Select model")));
    column->addWidget(new QLabel(QStringLiteral("inst-%1.example.net").arg(i)));
    auto* actions = new QHBoxLayout;
    for (const char* action : {"Start", "Stop", "Gateway", "Delete"})
        actions->addWidget(new QPushButton(QString::fromLatin1(action)));
    column->addLayout(actions);
    return card;
}

// Every card is created, laid out and painted here; the scroll area only clips them.
std::unique_ptr<QWidget> showFloor(int count) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    for (int i = 0; i < count; ++i)
        column->addWidget(plainCard(i));
    scroll->setWidget(page);
    layout->addWidget(scroll);
    window->resize(900, 800);
    window->show();
    return window;
}

void record(const std::string& key, benchmark::State& state, double total) {
    // The mean is total divided by iterations, with at least 1 to avoid dividing by zero: 0.5 s
    // over 5 iterations gives 0.1 s.
    means()[key] = total / double(qMax<benchmark::IterationCount>(1, state.iterations()));
}

// The tab shown with the whole list applied and its first frame painted: complete, as what is not
// in view is not built.
void BM_InstancesFill(benchmark::State& state) {
    const int count = int(state.range(0));
    World world(count);
    long memoryPerCard = 0;
    int round = 0;
    double total = 0;
    for (auto _ : state) {
        // The heap is read before the window is made, so the screen's whole allocation is counted.
        const long before = heapInUse();
        const double start = processCpuSeconds();
        ClawsScreen* screen = nullptr;
        std::unique_ptr<QWidget> window = showScreen(*world.scope, &screen);
        settleAndPaint(window.get());
        const double spent = processCpuSeconds() - start;
        // Because these benchmarks use manual time, the CPU seconds given here are what the report
        // shows.
        state.SetIterationTime(spent);
        total += spent;
        // After the first round the shared caches (glyphs, logos, fonts) are warm: what is left is the cards'.
        if (++round > 1)
            memoryPerCard = (heapInUse() - before) / qMax<qsizetype>(1, screen->builtCards().size());
        state.counters["cards_built"] = double(screen->builtCards().size());
        window.reset();
        // Flushing deferred deletes frees objects released with deleteLater, so they do not stay
        // in the heap for the next round's reading.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["bytes_per_card"] = double(memoryPerCard);
    record("fill" + std::to_string(count), state, total);
}

void BM_FloorFill(benchmark::State& state) {
    const int count = int(state.range(0));
    double total = 0;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        std::unique_ptr<QWidget> window = showFloor(count);
        settleAndPaint(window.get());
        const double spent = processCpuSeconds() - start;
        state.SetIterationTime(spent);
        total += spent;
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    record("floorfill" + std::to_string(count), state, total);
}

// One card's report changes, at 1,000 instances: applied and the card painted.
void BM_OneProgressChange(benchmark::State& state) {
    World world(int(state.range(0)));
    ClawsScreen* screen = nullptr;
    std::unique_ptr<QWidget> window = showScreen(*world.scope, &screen);
    settleAndPaint(window.get());
    MultiProvisionProgressNotifier& progress = world.scope->read(multiProvisionProgressProvider);
    int step = 0;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        // Each round sends a new message, "step 1", "step 2" and so on, so the report always
        // differs from the last.
        progress.setInitialLogs(QStringLiteral("claw-0"), {LogEntry(QStringLiteral("t"), QStringLiteral("info"),
                                                                    QStringLiteral("step %1").arg(++step))});
        QCoreApplication::sendPostedEvents();
        // claw-0 heads the list, so its card is in view and therefore built.
        ClawCard* card = screen->cardFor(QStringLiteral("claw-0"));
        // repaint paints at once rather than scheduling, so the paint falls inside the timed span.
        card->repaint();
        state.SetIterationTime(processCpuSeconds() - start);
    }
}

// Heap per card: cards made, given an instance, shown and painted, beside a tab that is already warm.
void BM_HeapPerCard(benchmark::State& state) {
    // Fifty cards per round spread the fixed overhead of one card over many.
    constexpr int cards = 50;
    World world(instances);
    ClawsScreen* screen = nullptr;
    std::unique_ptr<QWidget> window = showScreen(*world.scope, &screen);
    settleAndPaint(window.get());
    const std::vector<Claw>& claws = *world.scope->read(clawNotifierProvider).state().value();
    int round = 0;
    for (auto _ : state) {
        // The last round in plain Fusion, to show what the application style costs.
        const bool plain = ++round == int(state.max_iterations);
        // The optional scopes the plain style to that single round; it is destroyed at the end of
        // the loop body.
        std::optional<FloorReport::PlainQt> fusion;
        if (plain)
            fusion.emplace();
        // The host lives on the stack, so it and its cards are destroyed every round.
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        host.resize(720, 800);
        host.show();
        // The heap is read after the host is shown, so the host's own cost is left out.
        const long before = heapInUse();
        for (int i = 0; i < cards; ++i) {
            auto* card = new ClawCard(*world.scope, {});
            // 1 + i % 9 cycles through indices 1..9, so i=9 gives 1 and i=10 gives 2. These are
            // running and stopped records, and the configuring claw-0 is never used.
            card->apply(claws[size_t(1 + i % 9)], std::nullopt, false);
            column->addWidget(card);
        }
        settleAndPaint(&host);
        state.counters[plain ? "bytes_per_card_plain_fusion" : "bytes_per_card"] =
            double(heapInUse() - before) / cards;
        // A fixed 1 ms makes the timing meaningless; the byte counters are the result.
        state.SetIterationTime(1e-3);
    }
}

// The longest the event loop was kept from turning (a zero timer's longest gap) over span, i.e. the
// longest freeze of the window.
qint64 longestFreezeMs(std::chrono::milliseconds span) {
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    qint64 longest = 0;
    QTimer turn;
    // A zero-interval timer fires once per turn of the loop, so the gap between its firings is how
    // long the loop was held up.
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        longest = qMax(longest, sinceTurn.elapsed());
        sinceTurn.restart();
    });
    turn.start();
    QEventLoop run;
    // The local loop quits after span, and the turn timer is destroyed on return. The gap before
    // the first firing counts as well.
    QTimer::singleShot(span, &run, &QEventLoop::quit);
    run.exec();
    return longest;
}

QByteArray configuringReply() {
    // The reply reports step 4 of 8 at 50%, neither complete nor failed, so pollers keep polling.
    return JsonUtil::dump(Json{{"success", true},
                               {"data",
                                {{"currentStep", "installing_openclaw"},
                                 {"currentStepOrder", 4},
                                 {"totalSteps", 8},
                                 {"percentComplete", 50},
                                 {"isComplete", false},
                                 {"isFailed", false},
                                 {"logEntries", Json::array()}}}})
        .toUtf8();
}

constexpr int configuringCount = 2000;

// 2,000 instances in configuring, each polled every 3 s, for 7 s: the longest freeze of the window.
void BM_TwoThousandConfiguring(benchmark::State& state) {
    // allConfiguring puts all 2,000 instances in the configuring state.
    World world(configuringCount, true);
    const QByteArray reply = configuringReply();
    // Each instance gets its own progress route with the same reply.
    for (int i = 0; i < configuringCount; ++i)
        world.backend.on("POST", QStringLiteral("/claws/claw-%1/provision-progress").arg(i), FakeReply::json(reply));
    world.scope->read(multiProvisionProgressProvider).setPollInterval(std::chrono::seconds(3));
    double total = 0;
    for (auto _ : state) {
        ClawsScreen* screen = nullptr;
        std::unique_ptr<QWidget> window = showScreen(*world.scope, &screen);
        // showScreen returns before its first layout and paint, so those happen inside the
        // measured span and count toward the freeze.
        const qint64 longest = longestFreezeMs(7s);
        // The reported time is the longest freeze itself, not CPU time.
        state.SetIterationTime(double(longest) / 1e3);
        total += double(longest) / 1e3;
        state.counters["longest_freeze_ms"] = double(longest);
        // This counts every request the backend has recorded.
        state.counters["polls_answered"] = double(world.backend.requests().size());
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    record("configuring", state, total);
}

// The floor: the same polls as plain Qt does them, one timer per instance that posts its request
// (the first at once), each reply parsed and its row of a plain list view updated, against the
// same backend.
void BM_FloorTwoThousandPolling(benchmark::State& state) {
    FakeBackend backend;
    backend.listen();
    const QByteArray reply = configuringReply();
    for (int i = 0; i < configuringCount; ++i)
        backend.on("POST", QStringLiteral("/claws/claw-%1/provision-progress").arg(i), FakeReply::json(reply));
    double total = 0;
    for (auto _ : state) {
        // Requests are cleared so the count below covers this round only.
        backend.clearRequests();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* list = new QListView;
        // Uniform item sizes keep the view from measuring each of the 2,000 rows.
        list->setUniformItemSizes(true);
        QStringList rows;
        for (int i = 0; i < configuringCount; ++i)
            rows.append(QStringLiteral("Instance %1").arg(i));
        auto* model = new QStringListModel(rows, list);
        list->setModel(model);
        layout->addWidget(list);
        window.resize(900, 800);
        window.show();
        QNetworkAccessManager http;
        std::vector<std::unique_ptr<QTimer>> timers;
        for (int i = 0; i < configuringCount; ++i) {
            const QUrl url(backend.baseUrl() + QStringLiteral("/claws/claw-%1/provision-progress").arg(i));
            // The lambda captures http by reference. timers is declared after http, so the timers
            // are destroyed first and cannot fire into a destroyed manager.
            const auto poll = [&http, model, url, i] {
                QNetworkRequest request(url);
                request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
                QNetworkReply* answer = http.post(request, QByteArray());
                // With model as the connection context, the slot is dropped if the model goes
                // first. A reply of 50 percent turns row 7 into "Instance 7 · 50%".
                QObject::connect(answer, &QNetworkReply::finished, model, [answer, model, i] {
                    const QJsonObject data = QJsonDocument::fromJson(answer->readAll()).object()["data"].toObject();
                    model->setData(model->index(i),
                                   QStringLiteral("Instance %1 · %2%").arg(i).arg(data["percentComplete"].toInt()));
                    answer->deleteLater();
                });
            };
            auto timer = std::make_unique<QTimer>();
            timer->setInterval(3s);
            QObject::connect(timer.get(), &QTimer::timeout, poll);
            timer->start();
            // One poll fires at once and then every 3 s. Within 7 s that is polls at 0, 3 and 6 s,
            // up to 6,000 requests in all.
            poll();
            timers.push_back(std::move(timer));
        }
        const qint64 longest = longestFreezeMs(7s);
        state.SetIterationTime(double(longest) / 1e3);
        total += double(longest) / 1e3;
        state.counters["longest_freeze_ms"] = double(longest);
        state.counters["polls_answered"] = double(backend.requests().size());
        timers.clear();
    }
    record("floorconfiguring", state, total);
}

// Counts what wakes the event loop (timer events) and the paint events that follow.
class WakeCount final : public QObject {
public:
    // Installed on the application object, the filter sees every event delivered to any object.
    WakeCount() { qApp->installEventFilter(this); }
    ~WakeCount() override { qApp->removeEventFilter(this); }
    int timers = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            ++timers;
        else if (event->type() == QEvent::Paint)
            ++paints;
        // Events are only counted and are never consumed.
        return QObject::eventFilter(watched, event);
    }
};

// Process CPU over 5 s of an idle event loop with the tab open, against the plain floor below.
void idleFor(const std::string& key, benchmark::State& state, QWidget* window) {
    // The window is settled first, so its first layout and paint stay out of the idle figure.
    settleAndPaint(window);
    double total = 0;
    WakeCount wakes;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        QEventLoop idle;
        QTimer::singleShot(5000, &idle, &QEventLoop::quit);
        idle.exec();
        const double spent = processCpuSeconds() - start;
        state.SetIterationTime(spent);
        total += spent;
    }
    // Counts are spread over 5 s per iteration: 300 timer events in one round give 60 per second.
    state.counters["timer_events_per_s"] = wakes.timers / 5.0 / double(state.iterations());
    state.counters["paints_per_s"] = wakes.paints / 5.0 / double(state.iterations());
    record(key, state, total);
}

void BM_IdleCpu(benchmark::State& state) {
    World world(int(state.range(0)));
    ClawsScreen* screen = nullptr;
    std::unique_ptr<QWidget> window = showScreen(*world.scope, &screen);
    idleFor("idle", state, window.get());
}

// The plainest animated indicators: each its own timer that repaints the whole small widget.
class PlainIndicator final : public QWidget {
public:
    enum class Kind { pulse, spinner, sweep };

    PlainIndicator(Kind kind, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_kind(kind) {
        if (kind == Kind::sweep)
            setFixedHeight(8);
        else
            setFixedSize(16, 16);
        // The same frame rates as the application: 30 a second for what moves, 15 for a pulse.
        m_timer.setInterval(kind == Kind::pulse ? 66 : 33);
        // Each tick adds the nominal interval, so m_ms tracks animation time in ticks and ignores
        // timer drift.
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_ms += m_timer.interval();
            update();
        });
    }
    void start() { m_timer.start(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = palette().color(QPalette::Highlight);
        switch (m_kind) {
        case Kind::pulse: {
            // v is a triangle wave over 3 s: 1 at 0 ms, 0 at 1,500 ms and 1 again at 3,000 ms. At
            // 750 ms it is 0.5, which gives a glow alpha of 0.15.
            const qreal v = std::abs(m_ms % 3000 - 1500) / 1500.0;
            QColor glow = color;
            glow.setAlphaF(0.3 * v);
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
            painter.setBrush(color);
            painter.drawEllipse(QRectF(rect()).adjusted(4, 4, -4, -4));
            break;
        }
        case Kind::spinner:
            painter.setPen(QPen(color, 2));
            // The arc turns once a second and is scaled by 16 for Qt's sixteenths of a degree: at
            // 250 ms the start is −90°, passed as −1440, with a 270° span.
            painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), int(-m_ms * 360 / 1000 % 360) * 16, 270 * 16);
            break;
        case Kind::sweep: {
            const qreal w = width() * 0.35;
            // A bar 35% of the width travels from −w across width + w in 1.4 s: at width 100 and
            // 700 ms it starts at −35 + 135 × 0.5 = 32.5.
            painter.fillRect(QRectF(-w + (width() + w) * (m_ms % 1400) / 1400.0, 0, w, height()), color);
            break;
        }
        }
    }

private:
    Kind m_kind;
    QTimer m_timer;
    qint64 m_ms = 0;
};

// The floor of the idle tab: the same cards in view as the application shows (the summary above,
// then a configuring card, a running one and the top of a stopped one, at the application's heights)
// with the same indicators animated in view (a pulsing dot on each live card, a sweeping bar and a
// spinner on the configuring one), each on its own plain timer; the cards out of view animate nothing.
std::unique_ptr<QWidget> showIdleFloor(int count) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* summary = new QFrame;
    summary->setFrameShape(QFrame::StyledPanel);
    summary->setFixedHeight(200);
    column->addWidget(summary);
    QList<PlainIndicator*> indicators;
    for (int i = 0; i < count; ++i) {
        // Statuses follow listBody's pattern: every tenth configuring, odd running, the rest
        // stopped.
        const bool configuring = i % 10 == 0;
        const bool running = !configuring && i % 2;
        QWidget* card = plainCard(i);
        card->setFixedHeight(configuring ? 176 : running ? 325 : 265);
        // The cast holds because plainCard gives each card a QVBoxLayout.
        auto* column2 = static_cast<QVBoxLayout*>(card->layout());
        if (configuring || running) {
            auto* pulse = new PlainIndicator(PlainIndicator::Kind::pulse);
            column2->insertWidget(0, pulse);
            // Only the first three cards animate: i=0 (pulse, sweep, spinner) and i=1 (pulse),
            // four timers in all, while i=2 is stopped and has none.
            if (i < 3)
                indicators.append(pulse);
        }
        if (configuring) {
            auto* sweep = new PlainIndicator(PlainIndicator::Kind::sweep);
            auto* spinner = new PlainIndicator(PlainIndicator::Kind::spinner);
            column2->insertWidget(1, sweep);
            column2->insertWidget(2, spinner);
            if (i < 3)
                indicators += {sweep, spinner};
        }
        column->addWidget(card);
    }
    scroll->setWidget(page);
    layout->addWidget(scroll);
    window->resize(900, 800);
    window->show();
    // Indicators start after the window is shown, so no tick lands before there is anything to
    // paint.
    for (PlainIndicator* indicator : indicators)
        indicator->start();
    return window;
}

void BM_FloorIdleCpu(benchmark::State& state) {
    std::unique_ptr<QWidget> window = showIdleFloor(int(state.range(0)));
    idleFor("flooridle", state, window.get());
}

// The log sheet of 50,000 lines opened and painted once, against a plain list view of the same lines.
void BM_LogSheetFirstPaint(benchmark::State& state) {
    QList<ClawCardLogic::LogItem> items;
    // Fifty thousand lines stress the sheet; each item pairs an icon with its text.
    for (int i = 0; i < 50000; ++i)
        items.append(ClawCardLogic::LogItem{QStringLiteral("📝"), QStringLiteral("npm http fetch GET 200 line %1").arg(i)});
    QWidget window;
    window.resize(900, 800);
    window.show();
    double total = 0;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        BottomSheet* sheet = showLogsSheet(&window, QStringLiteral("Logs"), items);
        settleAndPaint(&window);
        const double spent = processCpuSeconds() - start;
        state.SetIterationTime(spent);
        total += spent;
        // The sheet is deleted each round, so every round opens a fresh one.
        delete sheet;
    }
    record("log", state, total);
}

void BM_FloorLogFirstPaint(benchmark::State& state) {
    QStringList lines;
    for (int i = 0; i < 50000; ++i)
        lines.append(QStringLiteral("📝 npm http fetch GET 200 line %1").arg(i));
    QWidget window;
    window.resize(900, 800);
    // The layout is parented to the window, so window.layout() below returns it.
    new QVBoxLayout(&window);
    window.show();
    double total = 0;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        auto* list = new QListView;
        list->setUniformItemSizes(true);
        list->setModel(new QStringListModel(lines, list));
        window.layout()->addWidget(list);
        settleAndPaint(&window);
        const double spent = processCpuSeconds() - start;
        state.SetIterationTime(spent);
        total += spent;
        // Deleting the list also removes it from the layout, ready for the next round.
        delete list;
    }
    record("floorlog", state, total);
}

void BM_ScrollFrame(benchmark::State& state) {
    World world(instances);
    ClawsScreen* screen = nullptr;
    std::unique_ptr<QWidget> window = showScreen(*world.scope, &screen);
    settleAndPaint(window.get());
    QScrollBar* bar = screen->findChild<QAbstractScrollArea*>(QStringLiteral("clawsList"))->verticalScrollBar();
    int direction = 1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The direction flips near the ends: at value 30 with minimum 0, 30 − 40 falls below 0, so
        // the direction becomes +1.
        if (bar->value() + 40 > bar->maximum() || bar->value() - 40 < bar->minimum())
            direction = bar->value() + 40 > bar->maximum() ? -1 : 1;
        bar->setValue(bar->value() + direction * 40);
        QCoreApplication::sendPostedEvents();
        window->repaint();
        // This benchmark reports wall time from QElapsedTimer rather than process CPU.
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

} // namespace

// Iteration counts are fixed, and with manual time each reported figure is what the benchmark
// passed to SetIterationTime.
BENCHMARK(BM_InstancesFill)->Arg(100)->Arg(1000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorFill)->Arg(100)->Arg(1000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneProgressChange)->Arg(1000)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapPerCard)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoThousandConfiguring)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorTwoThousandPolling)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCpu)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorIdleCpu)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogSheetFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorLogFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    // The flags are writable char arrays because QApplication takes a mutable char**.
    char platformFlag[] = "-platform";
    char offscreen[] = "offscreen";
    args.push_back(platformFlag);
    args.push_back(offscreen);
    // QApplication keeps a reference to its argument count, so count must outlive app, which it
    // does in main's scope.
    int count = int(args.size());
    QApplication app(count, args.data());
    AppTheme::apply(app);
    // The console sink is silenced for the run and the previous sink is restored at the end.
    const Console::Sink previous = Console::setSink([](const QString&) {});
    // The benchmark library gets the original argc and argv, so only Qt sees the added platform
    // flags.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Brimlet against its plain-Qt floor, same run.
    const auto ratio = [](const char* ours, const char* floor) {
        const auto& m = means();
        // A line is printed only when both means exist and the floor is positive, so a filtered
        // run skips incomplete pairs; 12 ms against 4 ms prints 3.00.
        if (m.count(ours) && m.count(floor) && m.at(floor) > 0)
            std::printf("ratio %-34s %8.2f ms / floor %8.2f ms = %.2f\n", ours, m.at(ours) * 1e3, m.at(floor) * 1e3,
                        m.at(ours) / m.at(floor));
    };
    ratio("fill100", "floorfill100");
    ratio("fill1000", "floorfill1000");
    ratio("idle", "flooridle");
    ratio("log", "floorlog");
    ratio("configuring", "floorconfiguring");
    Console::setSink(previous);
    return 0;
}
