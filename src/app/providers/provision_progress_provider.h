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
class MultiProvisionProgressNotifier final : public StateNotifier<ProvisionProgressMap> {
    Q_DISABLE_COPY_MOVE(MultiProvisionProgressNotifier)
public:
    static constexpr std::chrono::milliseconds defaultPollInterval{std::chrono::seconds(3)};

    // scope is where the instance list is reached on completion.
    MultiProvisionProgressNotifier(std::shared_ptr<ApiClient> apiClient, RootScope& scope,
                                   std::chrono::milliseconds pollInterval = defaultPollInterval,
                                   QObject* parent = nullptr);
    ~MultiProvisionProgressNotifier() override;

    // Starts or restarts polling: one poll now, then one every interval, never waiting for the last.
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

private:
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
    // Polls are numbered as they start; a reply older than the one last applied for its instance is dropped.
    quint64 m_pollsStarted = 0;
    QHash<QString, quint64> m_lastApplied;
    bool m_disposed = false;
};

// The one progress container, over the shared backend client.
extern const Provider<MultiProvisionProgressNotifier> multiProvisionProgressProvider;
