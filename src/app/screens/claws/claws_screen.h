#pragma once

#include <chrono>

#include <optional>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "models/claw.h"
#include "models/cloud_storage_config.h"
#include "screens/claws/claws_routes.h"

class AppBar;
class BottomSheet;
class ClawCard;
class PullToRefresh;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class RootScope;
class ClawsSummaryCard;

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
    ClawCard* cardFor(const QString& clawId) const { return m_cards.value(clawId); }
    int cardCount() const { return int(m_cards.size()); }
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
    // Builds the missing cards while the new ones fit room pixels and the pass is within budget
    // (at least one card a pass); true when some are left for a later pass.
    bool _syncCards(const std::vector<Claw>& claws, int room, std::chrono::milliseconds budget);
    void _buildNextCards();
    int _firstPaintRoom() const;
    void _scheduleTrackingPass();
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
    QScrollArea* m_scroll = nullptr;
    PullToRefresh* m_pull = nullptr;
    QVBoxLayout* m_column = nullptr;
    ClawsSummaryCard* m_aiCard = nullptr;
    ClawsSummaryCard* m_storageCard = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_emptyDeploy = nullptr;
    QWidget* m_cardList = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QHash<QString, ClawCard*> m_cards;
    QPushButton* m_fab = nullptr;
    bool m_trackingQueued = false;
    // Builds the cards below the first screenful a few at a time, between frames.
    QTimer* m_moreCards = nullptr;
    // The instance whose mount or unmount this tab started and is waiting for.
    QString m_mountingClawId;
};
