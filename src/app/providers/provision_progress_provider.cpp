#include "providers/provision_progress_provider.h"

#include <exception>
#include <utility>

#include "core/console.h"
#include "providers/claw_provider.h"

MultiProvisionProgressNotifier::MultiProvisionProgressNotifier(std::shared_ptr<ApiClient> apiClient, RootScope& scope,
                                                               std::chrono::milliseconds pollInterval, QObject* parent)
    : StateNotifier(ProvisionProgressMap(), parent)
    , m_apiClient(std::move(apiClient))
    , m_scope(&scope)
    , m_pollInterval(pollInterval)
    , m_tickerFactory(TimerTicker::factory()) {
    // The scope's containers are deleted through the event loop; no poll should start in between.
    connect(&scope, &QObject::destroyed, this, &MultiProvisionProgressNotifier::dispose);
}

MultiProvisionProgressNotifier::~MultiProvisionProgressNotifier() {
    dispose();
}

void MultiProvisionProgressNotifier::startTracking(const QString& clawId) {
    if (m_disposed)
        return;
    Console::print(QStringLiteral("DEBUG startTracking: Starting tracking for ") + clawId);
    _cancelTimer(clawId);
    Ticker* timer = m_tickerFactory(this);
    connect(timer, &Ticker::tick, this, [this, clawId] { _queuePoll(clawId, false); });
    m_timers.insert(clawId, timer);
    _queuePoll(clawId, true);
    timer->start(m_pollInterval, true);
}

bool MultiProvisionProgressNotifier::isTracking(const QString& clawId) const {
    return m_timers.contains(clawId);
}

void MultiProvisionProgressNotifier::setInitialLogs(const QString& clawId, QList<LogEntry> entries) {
    m_initialLogs.insert(clawId, entries);
    const auto existing = state().constFind(clawId);
    ProvisionProgress progress = existing == state().constEnd()
                                     ? ProvisionProgress::seeded(std::move(entries))
                                     : existing->withLogEntries(existing->logEntries() + entries);
    _setEntry(clawId, std::move(progress));
}

void MultiProvisionProgressNotifier::initFromClaw(const Claw& claw) {
    const std::optional<std::vector<Json>>& stored = claw.provisionLogs();
    if (!stored || stored->empty())
        return;
    QList<LogEntry> entries;
    entries.reserve(qsizetype(stored->size()));
    for (const Json& item : *stored) {
        // An unreadable stored line is left out; the rest of the log is still worth showing.
        try {
            entries.append(LogEntry::fromJson(item));
        } catch (const ProvisionProgressParseError&) {
        }
    }
    _setEntry(claw.id(), ProvisionProgress::completed(std::move(entries)));
}

void MultiProvisionProgressNotifier::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    for (Ticker* timer : std::as_const(m_timers)) {
        timer->stop();
        delete timer;
    }
    m_timers.clear();
    m_waitingFirst.clear();
    m_waitingPeriodic.clear();
    m_waitingCount.clear();
    disconnect(this, &Watchable::changed, nullptr, nullptr);
}

// A tick finds its instance already waiting when the polls fall behind: one waiting poll fetches
// the same report as two would.
void MultiProvisionProgressNotifier::_queuePoll(const QString& clawId, bool first) {
    int& waiting = m_waitingCount[clawId];
    if (!first && waiting > 0)
        return;
    ++waiting;
    (first ? m_waitingFirst : m_waitingPeriodic).append(clawId);
    _scheduleStart();
}

// Through the event loop, so that timers due together, or replies read together, do not turn into
// polls started back to back in the same stretch.
void MultiProvisionProgressNotifier::_scheduleStart() {
    if (m_startQueued || m_disposed || !_hasWaitingPoll() || m_inFlight >= m_maxPollsInFlight)
        return;
    m_startQueued = true;
    QMetaObject::invokeMethod(this, &MultiProvisionProgressNotifier::_startWaitingPolls, Qt::QueuedConnection);
}

void MultiProvisionProgressNotifier::_startWaitingPolls() {
    m_startQueued = false;
    while (!m_disposed && m_inFlight < m_maxPollsInFlight && _hasWaitingPoll()) {
        const QString clawId = (m_waitingFirst.isEmpty() ? m_waitingPeriodic : m_waitingFirst).takeFirst();
        if (--m_waitingCount[clawId] == 0)
            m_waitingCount.remove(clawId);
        // Tracking may have ended while the poll waited.
        if (isTracking(clawId))
            _fetchProgress(clawId);
    }
}

QCoro::Task<void> MultiProvisionProgressNotifier::_fetchProgress(QString clawId) {
    QPointer<MultiProvisionProgressNotifier> self(this);
    const quint64 poll = ++m_pollsStarted;
    ++m_inFlight;
    Console::print(QStringLiteral("DEBUG _fetchProgress: Fetching progress for ") + clawId);
    // The client outlives this notifier (it shares ownership); a poll does not keep it alive on its own,
    // so the client's end also ends the polls still in flight.
    auto fetch = m_apiClient->getProvisionProgress(clawId);
    const std::optional<Json> reply = co_await fetch;
    if (!self)
        co_return;
    --m_inFlight;
    _scheduleStart();
    if (m_disposed)
        co_return;
    Console::print(QStringLiteral("DEBUG _fetchProgress: Got data: ") +
                   (reply ? Console::redactedBody(*reply) : QStringLiteral("null")));
    if (!reply)
        co_return;
    try {
        _applyProgress(clawId, poll, *reply);
    } catch (const std::exception& e) {
        Console::print(
            QStringLiteral("Error fetching provision progress for %1: %2").arg(clawId, QString::fromUtf8(e.what())));
    }
}

void MultiProvisionProgressNotifier::_applyProgress(const QString& clawId, quint64 poll, const Json& reply) {
    const ProvisionProgress parsed = ProvisionProgress::fromJson(reply);
    Console::print(QStringLiteral("DEBUG _fetchProgress: Parsed progress - step: %1, percent: %2%")
                       .arg(provisionStepText(parsed.currentStep()))
                       .arg(parsed.percentComplete()));

    // Polls overlap when the backend is slow. A reply that lands after tracking ended, or after a
    // newer reply, would put an older report back on screen with nothing left to correct it.
    if (!isTracking(clawId) || poll < m_lastApplied.value(clawId))
        return;
    m_lastApplied.insert(clawId, poll);

    const bool complete = parsed.isComplete();
    const bool failed = parsed.isFailed();
    _setEntry(clawId, parsed.withLogEntries(mergeLogEntries(parsed.logEntries(), m_initialLogs.value(clawId))));
    if (m_disposed || !(complete || failed))
        return;

    Console::print(QStringLiteral("DEBUG _fetchProgress: Progress complete/failed, stopping timer"));
    _cancelTimer(clawId);
    if (complete) {
        Console::print(QStringLiteral("DEBUG _fetchProgress: Refreshing claws list after completion"));
        if (m_scope)
            m_scope->read(clawNotifierProvider).loadClaws();
    }
}

void MultiProvisionProgressNotifier::_cancelTimer(const QString& clawId) {
    if (Ticker* timer = m_timers.take(clawId)) {
        timer->stop();
        delete timer;
    }
}

// In place: with thousands of instances polled, a copy of the map per reply is what would cost.
void MultiProvisionProgressNotifier::_setEntry(const QString& clawId, ProvisionProgress progress) {
    editState([&clawId, &progress](ProvisionProgressMap& map) {
        const auto existing = map.find(clawId);
        if (existing == map.end()) {
            map.insert(clawId, std::move(progress));
            return true;
        }
        if (*existing == progress)
            return false;
        *existing = std::move(progress);
        return true;
    });
}

const Provider<MultiProvisionProgressNotifier> multiProvisionProgressProvider{
    "multiProvisionProgressProvider", [](RootScope& scope) {
        // Read for its first-use token refresh; the notifier then shares ownership of that client.
        scope.read(apiClientProvider);
        return makeContainer<MultiProvisionProgressNotifier>(scope.read(sharedApiClientProvider).client, scope);
    }};
