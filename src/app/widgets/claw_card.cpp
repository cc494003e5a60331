/*
 * Shows one instance as a painted card. _refresh rebuilds its header and body from stored state.
 * apply stores the instance record, the provisioning report and the mounting flag, and the watches
 * on AI settings and locale call _refresh again. The body is either a provisioning view or a
 * details view; each is created on first need, then only shown or hidden, and its signals are
 * forwarded to the list's actions or to the card's own flows. Cancelling, pushing settings and
 * storing a model choice are coroutines that keep a QPointer to the card and check it after
 * awaiting, because the card may be gone by then.
 */
#include "widgets/claw_card.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "core/l10n/app_localizations.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/ui/label.h"
#include "core/ui/app_dialog.h"
#include "core/ui/bottom_sheet.h"
#include "core/ui/icons.h"
#include "core/ui/panel.h"
#include "core/ui/snack_bar.h"
#include "providers/ai_config_provider.h"
#include "providers/locale_provider.h"
#include "widgets/claw_card_logic.h"
#include "widgets/claw_card_parts.h"
#include "widgets/claw_details_view.h"
#include "widgets/claw_log_sheet.h"
#include "widgets/claw_provisioning_view.h"
#include "widgets/model_picker_sheet.h"
#include "widgets/status_badge.h"

using namespace ClawCardParts;

namespace {

// The provider's logo drawn in one colour: the colour replaces the logo's own. A logo that is not
// bundled shows a plain glyph.
QPixmap tintedLogo(const QString& asset, const QColor& color, int size, qreal ratio) {
    // Icons::logo is keyed by the file's base name, so a path ending in name.svg asks for "name".
    // A null pixmap means no such logo is bundled.
    const QPixmap logo = Icons::logo(QFileInfo(asset).baseName(), color, size, ratio);
    return logo.isNull() ? Icons::pixmap(QStringLiteral("cube"), IconStyle::fill, color, size, ratio) : logo;
}

// How long the copy and sync snack bars stay up, in milliseconds.
constexpr int snackMs = 2000;

} // namespace

ClawCard::ClawCard(RootScope& scope, ClawCardActions actions, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_actions(std::move(actions))
    , m_clock([] { return QDateTime::currentDateTime(); }) {
    setObjectName(QStringLiteral("clawCard"));
    // paintEvent fills only a rounded rectangle, so the corners must let the parent show through.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(_buildHeader());

    // These watches re-run _refresh, which does nothing until apply has supplied a claw.
    m_scope.watch(aiConfigProvider, this, [this](const AIConfigState&) { _refresh(); });
    m_scope.watch(localeProvider, this, [this](const AppLocale&) { _refresh(); });
}

QWidget* ClawCard::_buildHeader() {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("cardHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_logoBox = new Panel;
    m_logoBox->setObjectName(QStringLiteral("providerLogoBox"));
    m_logoBox->setFixedSize(40, 40);
    m_logoBox->setRadius(10);
    m_logoBox->setBorder(QColor(Qt::transparent), 0);
    auto* boxLayout = new QHBoxLayout(m_logoBox);
    boxLayout->setContentsMargins(9, 9, 9, 9);
    m_logo = new QLabel;
    m_logo->setObjectName(QStringLiteral("providerLogo"));
    m_logo->setFixedSize(22, 22);
    boxLayout->addWidget(m_logo);
    row->addWidget(m_logoBox);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new ElidedLabel;
    m_name->setObjectName(QStringLiteral("clawName"));
    m_name->setFont(ClawCardParts::font(16, QFont::DemiBold));
    setTextColor(m_name, AppColors::textPrimary());
    texts->addWidget(m_name);
    m_plan = label(QString(), 13, QFont::Normal, AppColors::textSecondary());
    m_plan->setObjectName(QStringLiteral("clawPlan"));
    texts->addWidget(m_plan);
    row->addLayout(texts, 1);
    // Starts as unknown until the first refresh sets the real status and label.
    m_badge = new StatusBadge(ClawStatus::unknown);
    row->addWidget(m_badge, 0, Qt::AlignTop);
    return header;
}

AppLocalizations ClawCard::l10n() const {
    return AppLocalizations(m_scope.read(localeProvider).state());
}

bool ClawCard::isProvisioning() const {
    // False while no claw has been applied.
    return m_claw && ClawCardLogic::isProvisioning(*m_claw, m_progress);
}

void ClawCard::apply(const Claw& claw, const std::optional<ProvisionProgress>& progress, bool isMounting) {
    const int percent = progress ? progress->percentComplete() : 0;
    // Only a change of percentage after the first apply clears the cancelling flag; a missing
    // report counts as 0. For example, shown 40 then 45 clears it, and 40 again keeps it. The
    // first apply (m_shownPercent of -1) never clears it.
    if (m_shownPercent >= 0 && percent != m_shownPercent)
        m_isCancelling = false;
    m_shownPercent = percent;
    m_claw = claw;
    m_progress = progress;
    m_isMounting = isMounting;
    _refresh();
}

void ClawCard::_refresh() {
    if (!m_claw)
        return;
    const Claw& claw = *m_claw;
    const AppLocalizations texts = l10n();

    const QColor brand = ClawCardLogic::providerColor(claw.provider());
    // The key joins the asset path and the ARGB colour name, so the box and logo are repainted
    // only when either changes.
    const QString logoKey = ClawCardLogic::providerLogoAsset(claw.provider()) + brand.name(QColor::HexArgb);
    if (logoKey != m_logoKey) {
        m_logoKey = logoKey;
        m_logoBox->setFill(AppColors::tint(brand, 0.15));
        // Drawn at 22 px with a device ratio of 2.0 so the logo stays sharp on dense screens.
        m_logo->setPixmap(tintedLogo(ClawCardLogic::providerLogoAsset(claw.provider()), brand, 22, 2.0));
    }
    m_name->setFullText(claw.name());
    m_plan->setText(claw.displayPlan());
    m_badge->setStatus(claw.status());
    // The label is read from the badge's config after setStatus, so the status must be set first.
    m_badge->setLabel(texts.translate(m_badge->config().labelKey));

    const bool provisioning = isProvisioning();
    if (provisioning) {
        // Created once and reused; later refreshes only hand it new data.
        if (!m_provisioning) {
            m_provisioning = new ClawProvisioningView;
            connect(m_provisioning, &ClawProvisioningView::viewAllRequested, this, [this] { _showLogsSheet(); });
            connect(m_provisioning, &ClawProvisioningView::cancelRequested, this,
                    [this] { _handleCancelDeployment(); });
            layout()->addWidget(m_provisioning);
        }
        m_provisioning->apply(m_progress, claw.createdAt(), m_clock(), m_isCancelling, texts);
    } else if (!m_details) {
        m_details = new ClawDetailsView;
        connect(m_details, &ClawDetailsView::modelChipClicked, this, [this] { _showModelPickerSheet(); });
        connect(m_details, &ClawDetailsView::syncClicked, this, [this] { _syncConfig(); });
        connect(m_details, &ClawDetailsView::openAddress, this, [this](const QString& url, const QString& title) {
            // The gateway token is added only when an address is opened; the copy path passes the
            // address as the view gives it.
            if (m_actions.onOpenAddress)
                m_actions.onOpenAddress(ClawCardLogic::withGatewayToken(url, m_claw->gatewayToken()), title);
        });
        connect(m_details, &ClawDetailsView::copyAddress, this, &ClawCard::_copy);
        // forward captures the address of the member std::function, not a copy. Each click
        // therefore calls whatever action is current and does nothing when it is empty.
        auto forward = [this](const std::function<void()>* action) {
            return [action] {
                if (*action)
                    (*action)();
            };
        };
        connect(m_details, &ClawDetailsView::startClicked, this, forward(&m_actions.onStart));
        connect(m_details, &ClawDetailsView::stopClicked, this, forward(&m_actions.onStop));
        connect(m_details, &ClawDetailsView::gatewayClicked, this, forward(&m_actions.onOpenGateway));
        connect(m_details, &ClawDetailsView::mountClicked, this, forward(&m_actions.onMountStorage));
        connect(m_details, &ClawDetailsView::unmountClicked, this, forward(&m_actions.onUnmountStorage));
        connect(m_details, &ClawDetailsView::deleteClicked, this, [this] {
            if (m_actions.onDelete)
                m_actions.onDelete();
        });
        layout()->addWidget(m_details);
    }
    // After a change of state both views can exist, so each is shown only when it matches the
    // current state.
    if (m_provisioning)
        m_provisioning->setVisible(provisioning);
    if (m_details) {
        m_details->setVisible(!provisioning);
        // Details are refreshed only while they are visible.
        if (!provisioning)
            m_details->apply(claw, m_scope.read(aiConfigProvider).state(), m_isMounting, texts);
    }
    update();
}

void ClawCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool provisioning = isProvisioning();
    // While provisioning, the border is 2 px in the primary colour, else 1 px. Insetting by half
    // the pen width keeps the stroke inside the widget; width 2 gives an inset of 1.
    const qreal width = provisioning ? 2.0 : 1.0;
    const qreal inset = width / 2.0;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 16, 16);
    painter.fillPath(path, AppColors::surface());
    painter.setPen(QPen(provisioning ? AppColors::primary() : AppColors::border(), width));
    painter.drawPath(path);
}

void ClawCard::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release inside the card counts, so pressing and dragging out does not
    // tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_actions.onTap)
        m_actions.onTap();
    QWidget::mouseReleaseEvent(event);
}

void ClawCard::_copy(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    // The url placeholder of the copied message is filled with the copied text.
    snack(this, fillPlaceholder(l10n().translate(QStringLiteral("common.copied")), QStringLiteral("url"), text),
          QColor(), snackMs);
}

BottomSheet* ClawCard::_showLogsSheet() {
    // Without a report there are no logs to show, and nullptr is returned.
    if (!m_progress)
        return nullptr;
    return showLogsSheet(this, l10n().translate(QStringLiteral("card.deployLogDetails")),
                         ClawCardLogic::logItems(*m_progress));
}

QCoro::Task<void> ClawCard::_handleCancelDeployment() {
    // Ignored while a cancellation is already in progress.
    if (m_isCancelling)
        co_return;
    // One confirmation at a time: a second press brings the open one forward.
    if (m_cancelDialog) {
        m_cancelDialog->raise();
        co_return;
    }
    // Guards against the card being destroyed while the dialog or the deletion is awaited.
    QPointer<ClawCard> self(this);
    const AppLocalizations texts = l10n();
    AppDialog* dialog = AppDialog::show(this, texts.translate(QStringLiteral("card.cancelDeployTitle")),
                                        texts.translate(QStringLiteral("card.cancelDeployConfirm")),
                                        {DialogButton{texts.translate(QStringLiteral("card.continueDeploy")),
                                                      QStringLiteral("continueDeploy"),
                                                      AppColors::textSecondary(),
                                                      false,
                                                      {}},
                                         DialogButton{.text = texts.translate(QStringLiteral("card.confirmCancel")),
                                                      .objectName = QStringLiteral("confirmCancel"),
                                                      .color = AppColors::primary(),
                                                      .isDestructive = true}});
    m_cancelDialog = dialog;
    // Clearing the pointer when the dialog finishes lets the next press open a fresh one.
    connect(dialog, &AppDialog::finished, this, [this] { m_cancelDialog = nullptr; });
    auto answer = qCoro(dialog, &AppDialog::finished);
    // This is the pressed button's index. Only 1, the confirm button, goes on; continuing or
    // closing any other way stops here.
    const int index = co_await answer;
    if (!self || index != 1)
        co_return;
    // Set before deleting, so the view shows the cancelling state and further presses are ignored.
    m_isCancelling = true;
    _refresh();
    if (m_actions.onDelete) {
        try {
            // Any exception from the delete flow is swallowed. The flag is cleared either way so
            // the card leaves the cancelling state.
            auto deletion = m_actions.onDelete();
            co_await deletion;
        } catch (...) {
        }
    }
    // Members are touched only if the card still exists after the await.
    if (self) {
        m_isCancelling = false;
        _refresh();
    }
}

QCoro::Task<void> ClawCard::_syncConfig() {
    QPointer<ClawCard> self(this);
    // The id is read before awaiting, because apply may replace the claw meanwhile.
    const QString clawId = m_claw->id();
    AIConfigNotifier& ai = m_scope.read(aiConfigProvider);
    auto push = ai.syncConfigToClaw(clawId);
    // An empty optional means success; otherwise it holds the failure text, which is shown as is.
    const std::optional<QString> failure = co_await push;
    if (!self)
        co_return;
    if (!failure)
        SnackBar::success(this, l10n().translate(QStringLiteral("aiConfig.syncSuccess")), snackMs);
    else
        SnackBar::failure(this, *failure);
}

BottomSheet* ClawCard::_showModelPickerSheet() {
    const AIConfigState state = m_scope.read(aiConfigProvider).state();
    // With no provider holding a key the picker would have nothing to offer, so a warning shows
    // and no sheet is returned.
    if (ModelPickerState::providersWithKeys(state).isEmpty()) {
        SnackBar::warning(this, l10n().translate(QStringLiteral("aiConfig.configureFirst")), 3000);
        return nullptr;
    }
    const QString clawId = m_claw->id();
    auto* picker = new ModelPickerSheet(ModelPickerState(state, state.getClawModel(clawId)), m_claw->name(), l10n());
    BottomSheet* sheet = BottomSheet::show(this, picker);
    // The guard lets _storeChoice skip dismissing a sheet that is already closed.
    QPointer<BottomSheet> guard(sheet);
    connect(picker, &ModelPickerSheet::selected, this,
            [this, guard, clawId](AIProvider provider, const QString& modelId, const std::optional<QString>& keyId) {
                // Each closure performs the write and returns whether it succeeded, which decides
                // whether the sheet closes.
                _storeChoice(guard, [this, clawId, provider, modelId, keyId] {
                    return m_scope.read(aiConfigProvider).setClawModel(clawId, provider, modelId, keyId);
                });
            });
    connect(picker, &ModelPickerSheet::useGlobal, this, [this, guard, clawId] {
        _storeChoice(guard, [this, clawId] { return m_scope.read(aiConfigProvider).removeClawModel(clawId); });
    });
    return sheet;
}

QCoro::Task<void> ClawCard::_storeChoice(QPointer<BottomSheet> sheet, std::function<bool()> store) {
    // A failed write leaves the sheet open and pushes nothing.
    bool stored = false;
    try {
        // An exception counts the same as a failed write.
        stored = store();
    } catch (...) {
    }
    if (!stored)
        co_return;
    if (sheet)
        sheet->dismiss();
    // The choice is pushed to the instance only while it is running; otherwise it is just stored.
    if (m_claw->status() != ClawStatus::running)
        co_return;
    QPointer<ClawCard> self(this);
    auto push = m_scope.read(aiConfigProvider).syncConfigToClaw(m_claw->id());
    const std::optional<QString> failure = co_await push;
    // Only success is reported here; a failed push shows nothing.
    if (self && !failure)
        SnackBar::success(this, l10n().translate(QStringLiteral("aiConfig.syncSuccess")), snackMs);
}
