#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QWidget>

#include "models/provision_progress.h"

class AppLocalizations;
class BoxButton;
class ElidedLabel;
class Panel;
class ProvisionBar;
class QLabel;
class QPushButton;
class Spinner;
class StepBars;

// The card's body while its instance is being provisioned: the waiting view until the first
// report, then the deploy time, the bar and percentage, the current step, one bar per step and
// the last log lines; below either, the cancel button. It shows what it is given and polls nothing.
class ClawProvisioningView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClawProvisioningView)
public:
    static constexpr int previewLines = 5;

    explicit ClawProvisioningView(QWidget* parent = nullptr);

    // now is the moment the deploy time is measured to.
    void apply(const std::optional<ProvisionProgress>& progress, const std::optional<QDateTime>& createdAt,
               const QDateTime& now, bool isCancelling, const AppLocalizations& l10n);

Q_SIGNALS:
    void viewAllRequested();
    void cancelRequested();

private:
    QWidget* _buildLoadingProgress();
    QWidget* _buildProgressSection();
    QWidget* _buildLogsPreview();
    QWidget* _buildCancelButton();
    void _applyProgress(const ProvisionProgress& progress, const std::optional<QDateTime>& createdAt,
                        const QDateTime& now, const AppLocalizations& l10n);
    void _applyCancel(bool isCancelling, const AppLocalizations& l10n);

    QWidget* m_waiting = nullptr;
    QLabel* m_waitingText = nullptr;
    QWidget* m_section = nullptr;
    QWidget* m_deployTimeRow = nullptr;
    QLabel* m_deployTime = nullptr;
    ProvisionBar* m_bar = nullptr;
    QLabel* m_errorMark = nullptr;
    Spinner* m_stepSpinner = nullptr;
    QLabel* m_stepLabel = nullptr;
    QLabel* m_percent = nullptr;
    StepBars* m_stepBars = nullptr;
    QLabel* m_logsTitle = nullptr;
    QPushButton* m_viewAll = nullptr;
    QList<ElidedLabel*> m_previewLines;
    QLabel* m_collecting = nullptr;
    BoxButton* m_cancel = nullptr;
    QLabel* m_cancelIcon = nullptr;
    Spinner* m_cancelSpinner = nullptr;
    QLabel* m_cancelText = nullptr;
};
