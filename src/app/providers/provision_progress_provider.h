#pragma once

#include <chrono>
#include <memory>

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "core/ticker.h"
#include "core/state/notifier.h"
#include "core/state/root_scope.h"
#include "models/claw.h"
#include "models/provision_progress.h"
#include "services/api_client.h"

// Instance id to its provisioning report.
using ProvisionProgressMap = QMap<QString, ProvisionProgress>;

// Follows every instance being provisioned: one periodic poll per tracked instance, the first at once.
// A poll that reports complete or failed ends that instance's tracking; completion also reloads the
// instance list. Entries are never removed. A report equal to the one held changes nothing and is
// not announced.
// Polls start from the event loop, at most maxPollsInFlight at a time; the others wait their turn,
// first polls ahead of periodic ones, and a tick whose instance still has a poll waiting adds none.
// So a thousand polls due together start and answer a few at a time, not in one stretch of the
// main thread.
class MultiProvisionProgressNotifier final : public StateNotifier<ProvisionProgressMap> {
    Q_DISABLE_COPY_MOVE(MultiProvisionProgressNotifier)
public:
    static constexpr std::chrono::milliseconds defaultPollInterval{std::chrono::seconds(3)};
    // A little above the client's six connections to the backend, so that one stays busy while a
    // reply is being read: polls beyond them would only queue inside the client, each with its
    // connect time-out already running.
    static constexpr int defaultMaxPollsInFlight = 8;

    // scope is where the instance list is reached on completion.
    MultiProvisionProgressNotifier(std::shared_ptr<ApiClient> apiClient, RootScope& scope,
                                   std::chrono::milliseconds pollInterval = defaultPollInterval,
                                   QObject* parent = nullptr);
    ~MultiProvisionProgressNotifier() override;

    // Starts or restarts polling: one poll at once, then one every interval, never waiting for the last.
    void startTracking(const QString& clawId);
    bool isTracking(const QString& clawId) const;
    // Keeps the entries made at deploy time, so that polls show them until the server has them too,
    // and shows them at once.
    void setInitialLogs(const QString& clawId, QList<LogEntry> entries);
    // Gives an instance with a stored provisioning log a completed report; otherwise does nothing.
    void initFromClaw(const Claw& claw);
    // Cancels every timer; nothing is polled or applied after this.
    void dispose();

    std::chrono::milliseconds pollInterval() const { return m_pollInterval; }
    // Applies to instances tracked from now on.
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }
    // Where the poll timers come from; applies to instances tracked from now on.
    void setTickerFactory(TickerFactory factory) { m_tickerFactory = std::move(factory); }
    int maxPollsInFlight() const { return m_maxPollsInFlight; }
    // At least one.
    void setMaxPollsInFlight(int count) { m_maxPollsInFlight = qMax(1, count); }

private:
    void _queuePoll(const QString& clawId, bool first);
    bool _hasWaitingPoll() const { return !m_waitingFirst.isEmpty() || !m_waitingPeriodic.isEmpty(); }
    void _scheduleStart();
    void _startWaitingPolls();
    QCoro::Task<void> _fetchProgress(QString clawId);
    void _applyProgress(const QString& clawId, quint64 poll, const Json& reply);
    void _cancelTimer(const QString& clawId);
    void _setEntry(const QString& clawId, ProvisionProgress progress);

    std::shared_ptr<ApiClient> m_apiClient;
    QPointer<RootScope> m_scope;
    std::chrono::milliseconds m_pollInterval;
    // Owned as children, at most one per instance.
    TickerFactory m_tickerFactory;
    QHash<QString, Ticker*> m_timers;
    QHash<QString, QList<LogEntry>> m_initialLogs;
    // Polls not yet started, each list in the order its polls fell due: first polls go before
    // periodic ones. And how many polls each instance has waiting.
    QList<QString> m_waitingFirst;
    QList<QString> m_waitingPeriodic;
    QHash<QString, int> m_waitingCount;
    int m_maxPollsInFlight = defaultMaxPollsInFlight;
    int m_inFlight = 0;
    bool m_startQueued = false;
    // Polls are numbered as they start; a reply older than the one last applied for its instance is dropped.
    quint64 m_pollsStarted = 0;
    QHash<QString, quint64> m_lastApplied;
    bool m_disposed = false;
};

// The one progress container, over the shared backend client.
extern const Provider<MultiProvisionProgressNotifier> multiProvisionProgressProvider;
