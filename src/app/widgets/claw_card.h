#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "models/claw.h"
#include "models/provision_progress.h"

class AppDialog;
class AppLocalizations;
class BottomSheet;
class ClawDetailsView;
class ClawProvisioningView;
class ElidedLabel;
class Panel;
class QLabel;
class RootScope;
class StatusBadge;

// What the card asks its list to do. onDelete completes when the delete flow it started has ended.
struct ClawCardActions {
    std::function<void()> onTap;
    std::function<void()> onStart;
    std::function<void()> onStop;
    std::function<QCoro::Task<void>()> onDelete;
    std::function<void()> onOpenGateway;
    std::function<void()> onMountStorage;
    std::function<void()> onUnmountStorage;
    // Opens the gateway's web panel at an address (the token in its query) with a title.
    std::function<void(const QString& url, const QString& title)> onOpenAddress;
};

// One instance in the list: the header with the provider's logo, the name, the plan and the
// status badge; below it the provisioning view while the instance is being provisioned, else its
// details. Updated in place: the list hands it each new instance record and report. The card
// itself only pushes AI settings and opens the model picker; every other action is the list's.
class ClawCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClawCard)
public:
    using Clock = std::function<QDateTime()>;

    ClawCard(RootScope& scope, ClawCardActions actions, QWidget* parent = nullptr);

    // A new percentage starts the card's own state afresh, as a new card would.
    void apply(const Claw& claw, const std::optional<ProvisionProgress>& progress, bool isMounting);
    void setClock(Clock clock) { m_clock = std::move(clock); }

    bool hasClaw() const { return m_claw.has_value(); }
    const Claw& claw() const { return *m_claw; }
    const std::optional<ProvisionProgress>& progress() const { return m_progress; }
    bool isMounting() const { return m_isMounting; }
    bool isProvisioning() const;
    bool isCancelling() const { return m_isCancelling; }
    StatusBadge* statusBadge() const { return m_badge; }

    // The per-instance model picker, or the orange snack bar when no provider has a key.
    BottomSheet* _showModelPickerSheet();
    BottomSheet* _showLogsSheet();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* _buildHeader();
    void _refresh();
    AppLocalizations l10n() const;
    QCoro::Task<void> _handleCancelDeployment();
    QCoro::Task<void> _syncConfig();
    void _copy(const QString& text);
    QCoro::Task<void> _storeChoice(QPointer<BottomSheet> sheet, std::function<bool()> store);

    RootScope& m_scope;
    ClawCardActions m_actions;
    std::optional<Claw> m_claw;
    std::optional<ProvisionProgress> m_progress;
    bool m_isMounting = false;
    bool m_isCancelling = false;
    int m_shownPercent = -1;
    Clock m_clock;
    QPointer<AppDialog> m_cancelDialog;

    Panel* m_logoBox = nullptr;
    QLabel* m_logo = nullptr;
    QString m_logoKey;
    ElidedLabel* m_name = nullptr;
    QLabel* m_plan = nullptr;
    StatusBadge* m_badge = nullptr;
    ClawProvisioningView* m_provisioning = nullptr;
    ClawDetailsView* m_details = nullptr;
};
