#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "models/claw.h"
#include "models/cloud_storage_config.h"
#include "screens/claws/claws_routes.h"

class AppBar;
class AppDialog;
class BottomSheet;
class ClawCard;
class PullToRefresh;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class RootScope;
class ClawsSummaryCard;
class VirtualList;

// The instances tab: the user's instances as cards below the AI and storage summary cards, the
// ways to deploy and refresh, and what the cards ask for (delete behind a confirmation, start,
// stop, the gateway choice, mounting and unmounting storage). It keeps no state of its own beyond
// its widgets: it watches the instance list, the provisioning reports, the storage and AI settings
// and applies each change to the cards it keeps, one card per instance id.
class ClawsScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClawsScreen)
public:
    explicit ClawsScreen(RootScope& scope, QWidget* parent = nullptr);
    ClawsScreen(RootScope& scope, ClawsRoutes routes, QWidget* parent = nullptr);
    ~ClawsScreen() override;

    // The card of an instance, when the list shows it.
    // The card of an instance, when it is built: only the cards in view and a margin around them are.
    ClawCard* cardFor(const QString& clawId) const;
    // The instances listed, built or not.
    int cardCount() const;
    // The cards built, in list order.
    QList<ClawCard*> builtCards() const;
    VirtualList* cardColumn() const { return m_list; }
    // A tracking pass waits for the frame being built.
    bool isTrackingPassQueued() const { return m_trackingQueued; }
    PullToRefresh* pullToRefresh() const { return m_pull; }

    // Flows, public for the cards' callbacks and for tests.
    QCoro::Task<void> _confirmDelete(Claw claw);
    void _startClaw(const QString& clawId);
    void _stopClaw(const QString& clawId);
    BottomSheet* _openGateway(const Claw& claw);
    void _showMountDialog(const Claw& claw);
    QCoro::Task<void> _unmountStorage(Claw claw);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build();
    QWidget* _buildError();
    QWidget* _buildEmptyState();
    QWidget* _buildFloatingButton();
    void _placeFloatingButton();
    void _applyList();
    void _applyProgress();
    void _applyStorage();
    void _applyAI();
    void _retranslate();
    void _applyCard(ClawCard* card, const Claw& claw);
    void _updateCard(ClawCard* card, const QString& clawId);
    void _scheduleTrackingPass();
    void _runTrackingSlice();
    void _printBuild() const;
    ClawCard* _makeCard(const QString& clawId);
    bool _isMounting(const QString& clawId) const;

    void _navigateToTestDeploy();
    void _push(QWidget* page);
    QCoro::Task<void> _refresh();
    QCoro::Task<void> _performDelete(Claw claw);
    QCoro::Task<void> _performMount(Claw claw, CloudStorageRemote remote);
    void _setMountingClaw(const QString& clawId);
    QString text(const char* key) const;
    AppDialog* _confirmOnce(const QString& key, const std::function<AppDialog*()>& open);

    RootScope& m_scope;
    ClawsRoutes m_routes;
    AppBar* m_appBar = nullptr;
    QPushButton* m_deployAction = nullptr;
    QPushButton* m_refreshAction = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorTitle = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    PullToRefresh* m_pull = nullptr;
    ClawsSummaryCard* m_aiCard = nullptr;
    ClawsSummaryCard* m_storageCard = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_emptyDeploy = nullptr;
    VirtualList* m_list = nullptr;
    // Instance id to its place in the list shown.
    QHash<QString, qsizetype> m_clawIndex;
    QPushButton* m_fab = nullptr;
    bool m_trackingQueued = false;
    qsizetype m_trackingFrom = 0;
    // The instance whose mount or unmount this tab started and is waiting for.
    QString m_mountingClawId;
    // The confirmation open for each action and instance.
    QHash<QString, QPointer<AppDialog>> m_confirmations;
};
