/*
 * Shows the body of a card while its instance deploys. The constructor builds every widget once: a
 * waiting view, a progress section and a cancel button. Each apply then only sets visibility,
 * texts and colours. apply shows the waiting view while no progress is given and the progress
 * section once it is. The cancel button stays in both states. The labels start empty, so nothing
 * reads until the first apply. Clicks on "view all" and cancel are forwarded as signals for the
 * owner to act on.
 */
#include "widgets/claw_provisioning_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/l10n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/ui/label.h"
#include "core/ui/kit.h"
#include "core/ui/panel.h"
#include "core/ui/spinner.h"
#include "widgets/claw_card_logic.h"
#include "widgets/claw_card_parts.h"

using namespace ClawCardParts;

ClawProvisioningView::ClawProvisioningView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("provisioningView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(_buildLoadingProgress());
    layout->addWidget(_buildProgressSection());
    layout->addWidget(_buildCancelButton());
}

// The waiting view has an indeterminate bar and a spinner. Its text is filled in by apply.
QWidget* ClawProvisioningView::_buildLoadingProgress() {
    m_waiting = new QWidget;
    m_waiting->setObjectName(QStringLiteral("waitingView"));
    auto* layout = new QVBoxLayout(m_waiting);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* bar = new ProvisionBar;
    bar->setObjectName(QStringLiteral("waitingBar"));
    bar->setIndeterminate(true);
    layout->addWidget(bar);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new Spinner(AppColors::primary(), 16));
    m_waitingText = label(QString(), 13, QFont::Medium, AppColors::textPrimary());
    m_waitingText->setObjectName(QStringLiteral("waitingText"));
    row->addWidget(m_waitingText, 1);
    layout->addLayout(row);
    return m_waiting;
}

QWidget* ClawProvisioningView::_buildProgressSection() {
    m_section = new QWidget;
    m_section->setObjectName(QStringLiteral("progressSection"));
    auto* layout = new QVBoxLayout(m_section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // The deploy time stands 8 above the bar, the rest 12 apart.
    auto* top = new QVBoxLayout;
    top->setSpacing(8);
    m_deployTimeRow = new QWidget;
    auto* timeRow = new QHBoxLayout(m_deployTimeRow);
    timeRow->setContentsMargins(0, 0, 0, 0);
    timeRow->setSpacing(6);
    timeRow->addWidget(glyph(QStringLiteral("clock"), AppColors::textSecondary(), 14));
    m_deployTime = label(QString(), 12, QFont::Normal, AppColors::textSecondary());
    m_deployTime->setObjectName(QStringLiteral("deployTime"));
    timeRow->addWidget(m_deployTime, 1);
    top->addWidget(m_deployTimeRow);
    m_bar = new ProvisionBar;
    m_bar->setObjectName(QStringLiteral("progressBar"));
    top->addWidget(m_bar);
    layout->addLayout(top);

    auto* stepRow = new QHBoxLayout;
    stepRow->setSpacing(8);
    // The error mark and the step spinner share one slot; _applyProgress shows exactly one of
    // them.
    m_errorMark = glyph(QStringLiteral("warning-circle"), AppColors::primary(), 16, true);
    m_errorMark->setObjectName(QStringLiteral("errorMark"));
    stepRow->addWidget(m_errorMark);
    m_stepSpinner = new Spinner(AppColors::primary(), 16);
    m_stepSpinner->setObjectName(QStringLiteral("stepSpinner"));
    stepRow->addWidget(m_stepSpinner);
    m_stepLabel = label(QString(), 13, QFont::Medium, AppColors::textPrimary());
    m_stepLabel->setObjectName(QStringLiteral("currentStep"));
    stepRow->addWidget(m_stepLabel, 1);
    m_percent = label(QString(), 13, QFont::DemiBold, AppColors::primary());
    m_percent->setObjectName(QStringLiteral("percent"));
    stepRow->addWidget(m_percent);
    layout->addLayout(stepRow);

    m_stepBars = new StepBars;
    m_stepBars->setObjectName(QStringLiteral("stepBars"));
    layout->addWidget(m_stepBars);
    layout->addWidget(_buildLogsPreview());
    return m_section;
}

QWidget* ClawProvisioningView::_buildLogsPreview() {
    auto* panel = new Panel;
    panel->setObjectName(QStringLiteral("logsPreview"));
    panel->setFill(AppColors::background());
    panel->setBorder(AppColors::border());
    panel->setRadius(10);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 8, 8, 10);
    layout->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(glyph(QStringLiteral("terminal-window"), AppColors::textSecondary(), 14));
    m_logsTitle = label(QString(), 12, QFont::DemiBold, AppColors::textSecondary());
    header->addWidget(m_logsTitle, 1);
    // The button's click is forwarded straight out as viewAllRequested.
    m_viewAll = Kit::textButton(QString());
    m_viewAll->setObjectName(QStringLiteral("viewAllLogs"));
    QFont small = m_viewAll->font();
    small.setPixelSize(12);
    m_viewAll->setFont(small);
    connect(m_viewAll, &QPushButton::clicked, this, &ClawProvisioningView::viewAllRequested);
    header->addWidget(m_viewAll);
    layout->addLayout(header);
    // A fixed set of previewLines labels is made hidden here and reused by each apply, so a
    // growing log creates no widgets.
    for (int i = 0; i < previewLines; ++i) {
        auto* line = new ElidedLabel;
        line->setObjectName(QStringLiteral("logLine%1").arg(i));
        line->setFont(ClawCardParts::font(12, QFont::Normal, true));
        setTextColor(line, AppColors::textTertiary());
        line->hide();
        layout->addWidget(line);
        m_previewLines.append(line);
    }
    // Shown only while the progress has no log items yet.
    m_collecting = label(QString(), 12, QFont::Normal, AppColors::textSecondary());
    m_collecting->setObjectName(QStringLiteral("collectingLogs"));
    layout->addWidget(m_collecting);
    return panel;
}

QWidget* ClawProvisioningView::_buildCancelButton() {
    m_cancel = new BoxButton;
    m_cancel->setObjectName(QStringLiteral("cancelDeployButton"));
    m_cancel->setRadius(8);
    m_cancel->setMinimumHeight(40);
    m_cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(m_cancel);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    // Stretches on both sides keep the icon or spinner and the text centred in the full-width
    // button.
    layout->addStretch(1);
    m_cancelIcon = glyph(QStringLiteral("x-circle"), AppColors::primary(), 16);
    layout->addWidget(m_cancelIcon);
    m_cancelSpinner = new Spinner(AppColors::primary(), 16);
    layout->addWidget(m_cancelSpinner);
    m_cancelText = label(QString(), 14, QFont::Medium, AppColors::primary());
    layout->addWidget(m_cancelText);
    layout->addStretch(1);
    connect(m_cancel, &QAbstractButton::clicked, this, &ClawProvisioningView::cancelRequested);
    return m_cancel;
}

void ClawProvisioningView::apply(const std::optional<ProvisionProgress>& progress,
                                 const std::optional<QDateTime>& createdAt, const QDateTime& now, bool isCancelling,
                                 const AppLocalizations& l10n) {
    // The waiting view and the progress section are never visible together.
    m_waiting->setVisible(!progress);
    m_section->setVisible(progress.has_value());
    if (progress)
        _applyProgress(*progress, createdAt, now, l10n);
    else
        m_waitingText->setText(l10n.translate(QStringLiteral("card.configuringServer")));
    _applyCancel(isCancelling, l10n);
}

void ClawProvisioningView::_applyProgress(const ProvisionProgress& progress, const std::optional<QDateTime>& createdAt,
                                          const QDateTime& now, const AppLocalizations& l10n) {
    m_deployTimeRow->setVisible(createdAt.has_value());
    if (createdAt) {
        // The elapsed time runs from the instance's creation to the now passed in, so a caller can
        // refresh it by calling apply again.
        const QString elapsed = ClawCardLogic::formatDuration(createdAt->msecsTo(now), l10n);
        m_deployTime->setText(
            fillPlaceholder(l10n.translate(QStringLiteral("card.deployTime")), QStringLiteral("time"), elapsed));
    }
    // The percentage becomes a fraction for the bar, for example 45 becomes 0.45.
    m_bar->setValue(progress.percentComplete() / 100.0);
    const bool failed = progress.isFailed();
    m_errorMark->setVisible(failed);
    m_stepSpinner->setVisible(!failed);
    m_stepLabel->setText(l10n.translate(provisionStepL10nKey(progress.currentStep())));
    setTextColor(m_stepLabel, failed ? AppColors::primary() : AppColors::textPrimary());
    // A server may report beyond either end; the bar and the figure show the same bounded value.
    m_percent->setText(QString::number(qBound(0, progress.percentComplete(), 100)) + QLatin1Char('%'));

    // One colour per step, in the order the progress lists them. A failed step is coloured like a
    // pending one; the failure shows through the error mark and the step label's colour.
    QList<QColor> colors;
    for (const ProvisionStepStatus& step : progress.allSteps()) {
        switch (step.status) {
        case StepStatus::completed:
            colors.append(AppColors::success());
            break;
        case StepStatus::inProgress:
            colors.append(AppColors::primary());
            break;
        case StepStatus::pending:
        case StepStatus::failed:
            colors.append(AppColors::background());
            break;
        }
    }
    m_stepBars->setColors(std::move(colors));

    m_logsTitle->setText(l10n.translate(QStringLiteral("card.deployLogs")));
    m_viewAll->setText(l10n.translate(QStringLiteral("card.viewAll")));
    const QList<ClawCardLogic::LogItem> items = ClawCardLogic::logItems(progress);
    const qsizetype first = qMax<qsizetype>(0, items.size() - previewLines);
    for (int i = 0; i < previewLines; ++i) {
        const qsizetype index = first + i;
        ElidedLabel* line = m_previewLines.at(i);
        if (index < items.size()) {
            const ClawCardLogic::LogItem& item = items.at(index);
            // A mark, when present, leads the line with one space before the message.
            line->setFullText(item.mark.isEmpty() ? item.text : item.mark + QLatin1Char(' ') + item.text);
            line->show();
        } else {
            line->hide();
        }
    }
    m_collecting->setVisible(items.isEmpty());
    // The text is set even while hidden, so it is current when the list is empty.
    m_collecting->setText(l10n.translate(QStringLiteral("card.collectingLogs")));
}

void ClawProvisioningView::_applyCancel(bool isCancelling, const AppLocalizations& l10n) {
    m_cancelIcon->setVisible(!isCancelling);
    m_cancelSpinner->setVisible(isCancelling);
    const QString text =
        l10n.translate(isCancelling ? QStringLiteral("card.cancelling") : QStringLiteral("card.cancelDeploy"));
    m_cancelText->setText(text);
    m_cancel->setAccessibleName(text);
    // While cancelling, the outline is tinted at half strength.
    m_cancel->setColors(QColor(Qt::transparent), AppColors::tint(AppColors::primary(), isCancelling ? 0.5 : 1.0));
    // While cancelling the button takes no taps, but keeps its colours.
    m_cancel->setAttribute(Qt::WA_TransparentForMouseEvents, isCancelling);
    // Focus is dropped too, so the keyboard cannot trigger the button either.
    m_cancel->setFocusPolicy(isCancelling ? Qt::NoFocus : Qt::StrongFocus);
}
