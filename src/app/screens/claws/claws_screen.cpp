/*
 * Runs the instances tab by reapplying its view from four watched providers and the locale. _build
 * lays out an app bar over a stack of loading, error and list pages; the list is a VirtualList
 * that builds cards only for rows in view and calls back into _makeCard and _updateCard.
 * _applyList picks the page from the list's async state and hands the list its keys, while
 * _applyProgress and _applyStorage refresh only built cards whose inputs changed. A new non-empty
 * list also starts the tracking pass, 100 instances per event-loop turn. Pages open through
 * ClawsRoutes onto the enclosing PageStack.
 */
#include "screens/claws/claws_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/console.h"
#include "core/detached.h"
#include "core/l10n/app_localizations.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/ui/snack_bar.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/page_stack.h"
#include "core/ui/panel.h"
#include "core/ui/pull_to_refresh.h"
#include "core/ui/spinner.h"
#include "core/ui/virtual_list.h"
#include "providers/ai_config_provider.h"
#include "providers/claw_provider.h"
#include "providers/cloud_storage_provider.h"
#include "providers/locale_provider.h"
#include "providers/provision_progress_provider.h"
#include "screens/claws/claws_tracking.h"
#include "screens/claws/claws_summary_card.h"
#include "widgets/claw_card.h"
#include "widgets/claw_card_parts.h"
#include "widgets/language_selector.h"

using namespace ClawCardParts;

namespace {

// Widest the card column grows, in pixels, however wide the window is.
constexpr int maxContentWidth = 720;

} // namespace

ClawsScreen::ClawsScreen(RootScope& scope, QWidget* parent)
    : ClawsScreen(scope, defaultClawsRoutes(scope), parent) {}

ClawsScreen::ClawsScreen(RootScope& scope, ClawsRoutes routes, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_routes(std::move(routes)) {
    setObjectName(QStringLiteral("clawsScreen"));
    _build();

    // Each watch reapplies only its own part; the locale watcher ignores the locale it is given
    // because text reads it again.
    m_scope.watch(clawNotifierProvider, this, [this](const auto&) { _applyList(); });
    m_scope.watch(multiProvisionProgressProvider, this, [this](const auto&) { _applyProgress(); });
    m_scope.watch(cloudStorageProvider, this, [this](const auto&) { _applyStorage(); });
    m_scope.watch(aiConfigProvider, this, [this](const auto&) { _applyAI(); });
    m_scope.watch(localeProvider, this, [this](const AppLocale&) { _retranslate(); });
    // Each part is also applied once here; _retranslate already applies the AI and storage cards
    // and _applyList applies storage again, so those run more than once.
    _retranslate();
    _applyAI();
    _applyStorage();
    _applyList();
}

// The cards hold the scope by reference and watch its containers: they go before the screen's
// connections do, which happens with the children anyway.
ClawsScreen::~ClawsScreen() = default;

QString ClawsScreen::text(const char* key) const {
    // Each key is looked up in a fresh AppLocalizations for the current locale, so no translated
    // string is kept between language changes.
    return AppLocalizations(m_scope.read(localeProvider).state()).translate(QString::fromLatin1(key));
}

void ClawsScreen::_build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_appBar = new AppBar(QString());
    m_appBar->addLeading(new LanguageSelector(m_scope));
    m_deployAction = Kit::iconButton(QStringLiteral("rocket-launch"), AppColors::warning(), 22);
    m_deployAction->setObjectName(QStringLiteral("deployAction"));
    connect(m_deployAction, &QPushButton::clicked, this, &ClawsScreen::_navigateToTestDeploy);
    m_appBar->addAction(m_deployAction);
    m_refreshAction = Kit::iconButton(QStringLiteral("arrow-clockwise"), AppColors::textSecondary(), 22);
    m_refreshAction->setObjectName(QStringLiteral("refreshAction"));
    connect(m_refreshAction, &QPushButton::clicked, this,
            [this] { detached(m_scope.read(clawNotifierProvider).loadClaws()); });
    m_appBar->addAction(m_refreshAction);
    layout->addWidget(m_appBar);

    // Pages in order: loading spinner, error with retry, card list; _applyList switches between
    // them.
    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("clawsBody"));
    m_loading = new QWidget;
    m_loading->setObjectName(QStringLiteral("clawsLoading"));
    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new Spinner(AppColors::primary(), 36), 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);
    m_body->addWidget(_buildError());

    // The list asks for a card by instance id when a row comes into view and calls the updater for
    // rows it keeps; the cast holds because every row comes from _makeCard.
    m_list = new VirtualList([this](const QString& clawId) -> QWidget* { return _makeCard(clawId); },
                             [this](QWidget* card, const QString& clawId) {
                                 _updateCard(static_cast<ClawCard*>(card), clawId);
                             });
    m_list->setObjectName(QStringLiteral("clawsList"));
    // Room at the foot for the floating Deploy button.
    m_list->setContentMargins(QMargins(16, 16, 16, 80));
    m_list->setMaxContentWidth(maxContentWidth);
    m_list->setSpacing(12);
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("clawsHeader"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The summary cards and the empty state sit in the list's header, so they scroll with the
    // cards.
    m_aiCard = new ClawsSummaryCard;
    m_aiCard->setObjectName(QStringLiteral("aiSummaryCard"));
    connect(m_aiCard, &QAbstractButton::clicked, this, [this] {
        if (m_routes.aiConfigScreen)
            _push(m_routes.aiConfigScreen());
    });
    column->addWidget(m_aiCard);
    column->addSpacing(12);
    m_storageCard = new ClawsSummaryCard;
    m_storageCard->setObjectName(QStringLiteral("storageSummaryCard"));
    connect(m_storageCard, &QAbstractButton::clicked, this, [this] {
        const auto& list = m_scope.read(clawNotifierProvider).state();
        // The storage page gets the instance storageTarget picks from the current list, or neither
        // id nor name when it picks none.
        const std::optional<Claw> target = storageTarget(list.value());
        if (m_routes.storageScreen)
            _push(m_routes.storageScreen(target ? std::optional<QString>(target->id()) : std::nullopt,
                                         target ? std::optional<QString>(target->name()) : std::nullopt));
    });
    column->addWidget(m_storageCard);
    column->addSpacing(16);
    column->addWidget(_buildEmptyState());
    m_list->setHeader(header);
    m_body->addWidget(m_list);
    layout->addWidget(m_body, 1);

    m_pull = new PullToRefresh(m_list, AppColors::primary());
    // The pull indicator is turned off only when the reload's task finishes, in _refresh.
    connect(m_pull, &PullToRefresh::refreshRequested, this, [this] { detached(_refresh()); });

    _buildFloatingButton();
}

QWidget* ClawsScreen::_buildError() {
    m_error = new QWidget;
    m_error->setObjectName(QStringLiteral("clawsError"));
    auto* outer = new QVBoxLayout(m_error);
    outer->addStretch(1);
    auto* layout = new QVBoxLayout;
    layout->setSpacing(12);
    layout->addWidget(glyph(QStringLiteral("warning-circle"), AppColors::primary(), 48), 0, Qt::AlignHCenter);
    // Texts start empty and are filled in by _retranslate.
    m_errorTitle = label(QString(), 18, QFont::DemiBold, AppColors::textPrimary());
    m_errorTitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_errorTitle);
    m_errorText = label(QString(), 14, QFont::Normal, AppColors::textSecondary());
    m_errorText->setObjectName(QStringLiteral("errorText"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    layout->addWidget(m_errorText);
    m_retry = Kit::outlinedButton(QString());
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setIcon(Icons::icon(QStringLiteral("arrow-clockwise"), IconStyle::regular, AppColors::textPrimary(), 18));
    m_retry->setMaximumWidth(240);
    connect(m_retry, &QPushButton::clicked, this, [this] { detached(m_scope.read(clawNotifierProvider).loadClaws()); });
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    // Stretches of 1, 4 and 1 keep the message in the middle two thirds of the width, capped at
    // 480 px.
    auto* centring = new QHBoxLayout;
    centring->addStretch(1);
    auto* box = new QWidget;
    box->setMaximumWidth(480);
    box->setLayout(layout);
    centring->addWidget(box, 4);
    centring->addStretch(1);
    outer->addLayout(centring);
    outer->addStretch(1);
    return m_error;
}

QWidget* ClawsScreen::_buildEmptyState() {
    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("emptyState"));
    auto* layout = new QVBoxLayout(m_empty);
    layout->setContentsMargins(0, 32, 0, 0);
    layout->setSpacing(0);
    auto* box = new Panel;
    box->setFixedSize(80, 80);
    box->setRadius(20);
    box->setFill(AppColors::tint(AppColors::primary(), 0.1));
    box->setBorder(QColor(Qt::transparent), 0);
    auto* boxLayout = new QHBoxLayout(box);
    // An 80 px box with 18 px padding leaves exactly the glyph's 44 px: 80 − 2×18 = 44.
    boxLayout->setContentsMargins(18, 18, 18, 18);
    boxLayout->addWidget(glyph(QStringLiteral("cube"), AppColors::primary(), 44));
    layout->addWidget(box, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    m_emptyTitle = label(QString(), 24, QFont::Bold, AppColors::textPrimary());
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_emptyTitle);
    layout->addSpacing(12);
    m_emptyText = label(QString(), 16, QFont::Normal, AppColors::textSecondary());
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    layout->addWidget(m_emptyText);
    layout->addSpacing(32);
    m_emptyDeploy = Kit::filledButton(QString());
    m_emptyDeploy->setObjectName(QStringLiteral("emptyDeployButton"));
    Kit::setButtonIcon(m_emptyDeploy,
                       Icons::icon(QStringLiteral("rocket-launch"), IconStyle::bold, AppColors::textPrimary(), 20), 20);
    m_emptyDeploy->setMaximumWidth(280);
    connect(m_emptyDeploy, &QPushButton::clicked, this, &ClawsScreen::_navigateToTestDeploy);
    layout->addWidget(m_emptyDeploy, 0, Qt::AlignHCenter);
    return m_empty;
}

QWidget* ClawsScreen::_buildFloatingButton() {
    // The button is a direct child of the screen outside every layout, so it floats over the list
    // and _placeFloatingButton positions it by hand on each resize.
    m_fab = Kit::filledButton(QString(), this);
    m_fab->setObjectName(QStringLiteral("deployFab"));
    SnackBar::keepClearOf(m_fab);
    Kit::setButtonIcon(m_fab, Icons::icon(QStringLiteral("plus"), IconStyle::bold, AppColors::textPrimary(), 20), 20);
    connect(m_fab, &QPushButton::clicked, this, &ClawsScreen::_navigateToTestDeploy);
    m_fab->raise();
    return m_fab;
}

void ClawsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeFloatingButton();
}

// At the bottom trailing corner, above the list.
void ClawsScreen::_placeFloatingButton() {
    const QSize size = m_fab->sizeHint();
    // Worked: a 400 px wide screen with a 120x48 button puts it at x 264, or x 16 right-to-left,
    // and 16 px above the bottom edge.
    const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - size.width() - 16;
    m_fab->setGeometry(x, height() - size.height() - 16, size.width(), size.height());
    // Raised again so children added after it cannot cover it.
    m_fab->raise();
}

void ClawsScreen::_retranslate() {
    m_appBar->setTitle(text("claws.title"));
    m_deployAction->setToolTip(text("claws.testDeploy"));
    m_deployAction->setAccessibleName(text("claws.testDeploy"));
    m_refreshAction->setToolTip(text("claws.retry"));
    m_refreshAction->setAccessibleName(text("claws.retry"));
    m_errorTitle->setText(text("claws.failedToLoad"));
    m_retry->setText(text("claws.retry"));
    m_emptyTitle->setText(text("claws.noClawsYet"));
    m_emptyText->setText(text("claws.noClawsDesc"));
    m_emptyDeploy->setText(text("claws.deployOpenClaw"));
    m_fab->setText(text("claws.deploy"));
    m_fab->setAccessibleName(text("claws.deploy"));
    // The new texts change the button's size hint, so it is placed again; the summary cards are
    // rebuilt in the new language.
    _placeFloatingButton();
    _applyAI();
    _applyStorage();
}

// Logs the number of provisioning reports to the console on every list or progress update.
void ClawsScreen::_printBuild() const {
    Console::print(QStringLiteral("DEBUG build: progressMap has %1 entries")
                       .arg(m_scope.read(multiProvisionProgressProvider).state().size()));
}

ClawCard* ClawsScreen::cardFor(const QString& clawId) const {
    // The cast holds because every row the list builds comes from _makeCard.
    return static_cast<ClawCard*>(m_list->row(clawId));
}

int ClawsScreen::cardCount() const {
    return m_list->count();
}

QList<ClawCard*> ClawsScreen::builtCards() const {
    QList<ClawCard*> cards;
    for (QWidget* row : m_list->builtRows())
        cards.append(static_cast<ClawCard*>(row));
    return cards;
}

void ClawsScreen::_applyList() {
    _printBuild();
    const auto& list = m_scope.read(clawNotifierProvider).state();
    // The list state is checked in order, loading, then error, then value, and each case shows one
    // page.
    if (list.isLoading()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (const AsyncError* error = list.error()) {
        // The error's own message goes under the localized title.
        m_errorText->setText(error->message);
        m_body->setCurrentWidget(m_error);
        return;
    }
    const std::vector<Claw>& claws = *list.value();
    Console::print(QStringLiteral("DEBUG _buildContent: Building with %1 claws, progressMap has %2 entries")
                       .arg(claws.size())
                       .arg(m_scope.read(multiProvisionProgressProvider).state().size()));
    // The empty state appears in the header when there are no instances, and pull-to-refresh is
    // off then.
    m_empty->setVisible(claws.empty());
    m_pull->setEnabled(!claws.empty());
    m_clawIndex.clear();
    m_clawIndex.reserve(qsizetype(claws.size()));
    QStringList keys;
    keys.reserve(qsizetype(claws.size()));
    for (qsizetype i = 0; i < qsizetype(claws.size()); ++i) {
        // An id seen before is skipped, so the first of duplicate instances wins and every key is
        // unique; the stored index is still its place in the full vector, e.g. ids a, b, a give
        // a→0 and b→1.
        if (m_clawIndex.contains(claws[size_t(i)].id()))
            continue;
        m_clawIndex.insert(claws[size_t(i)].id(), i);
        keys.append(claws[size_t(i)].id());
    }
    // Shown first, so the list has its width and builds the cards in view at once.
    m_body->setCurrentWidget(m_list);
    // Only the cards in view are built; the list updates those it keeps.
    m_list->setKeys(keys);
    // Tracking starts only when there are instances to track.
    if (!claws.empty())
        _scheduleTrackingPass();
    // Applied after the keys so newly built cards get the current mounting flag.
    _applyStorage();
}

// A built card, brought up to date with the list, its report and the mounting flag; untouched when
// none of them changed.
void ClawsScreen::_updateCard(ClawCard* card, const QString& clawId) {
    const auto& list = m_scope.read(clawNotifierProvider).state();
    const auto at = m_clawIndex.constFind(clawId);
    // The card is left as it is when the list has no value, the id is no longer indexed, or its
    // index lies past the end of the current vector.
    if (!list.value() || at == m_clawIndex.constEnd() || size_t(*at) >= list.value()->size())
        return;
    const Claw& claw = (*list.value())[size_t(*at)];
    const ProvisionProgressMap& progress = m_scope.read(multiProvisionProgressProvider).state();
    const auto entry = progress.constFind(clawId);
    const bool has = entry != progress.constEnd();
    // The report is the same when neither the card nor the map has one, or both have one and they
    // compare equal.
    const bool sameProgress = card->progress().has_value() == has && (!has || *card->progress() == *entry);
    // A card with no claw yet always gets applied.
    if (card->hasClaw() && card->claw() == claw && sameProgress && card->isMounting() == _isMounting(clawId))
        return;
    _applyCard(card, claw);
}

ClawCard* ClawsScreen::_makeCard(const QString& clawId) {
    ClawCardActions actions;
    actions.onTap = [] {};
    // The callbacks keep only the id and read the card's claw when fired, so they act on the data
    // last applied to the card, not the data it was built with.
    actions.onStart = [this, clawId] { _startClaw(clawId); };
    actions.onStop = [this, clawId] { _stopClaw(clawId); };
    actions.onDelete = [this, clawId]() -> QCoro::Task<void> { return _confirmDelete(cardFor(clawId)->claw()); };
    actions.onOpenGateway = [this, clawId] { _openGateway(cardFor(clawId)->claw()); };
    actions.onMountStorage = [this, clawId] { _showMountDialog(cardFor(clawId)->claw()); };
    actions.onUnmountStorage = [this, clawId] { detached(_unmountStorage(cardFor(clawId)->claw())); };
    actions.onOpenAddress = [this](const QString& url, const QString& title) {
        if (m_routes.showGatewayDialogWithUrl)
            m_routes.showGatewayDialogWithUrl(this, url, title);
    };
    auto* card = new ClawCard(m_scope, std::move(actions));
    return card;
}

bool ClawsScreen::_isMounting(const QString& clawId) const {
    // Only the one instance this tab started a mount for counts, and only while the storage
    // provider still reports a mount in progress; an empty id matches no instance.
    return !m_mountingClawId.isEmpty() && clawId == m_mountingClawId &&
           m_scope.read(cloudStorageProvider).state().isMounting;
}

void ClawsScreen::_applyCard(ClawCard* card, const Claw& claw) {
    const ProvisionProgressMap& progress = m_scope.read(multiProvisionProgressProvider).state();
    const auto entry = progress.constFind(claw.id());
    const std::optional<ProvisionProgress> shown =
        entry == progress.constEnd() ? std::nullopt : std::optional<ProvisionProgress>(*entry);
    Console::print(QStringLiteral("DEBUG itemBuilder: Claw ") + claw.id() + QStringLiteral(" has progress: ") +
                   (shown ? QString::number(shown->percentComplete()) : QStringLiteral("null")) + QStringLiteral("%"));
    card->apply(claw, shown, _isMounting(claw.id()));
}

void ClawsScreen::_applyProgress() {
    _printBuild();
    // Only the built cards whose report changed are touched; the others read it when built.
    for (ClawCard* card : builtCards())
        _updateCard(card, card->claw().id());
}

void ClawsScreen::_applyStorage() {
    const CloudStorageState& storage = m_scope.read(cloudStorageProvider).state();
    // The storage summary is redone on every storage change and every list apply.
    m_storageCard->apply(storageSummaryLook(storage, AppLocalizations(m_scope.read(localeProvider).state())));
    for (ClawCard* card : builtCards()) {
        // Only cards whose mounting flag flipped are reapplied.
        if (card->isMounting() != _isMounting(card->claw().id()))
            _applyCard(card, card->claw());
    }
}

void ClawsScreen::_applyAI() {
    m_aiCard->apply(
        aiSummaryLook(m_scope.read(aiConfigProvider).state(), AppLocalizations(m_scope.read(localeProvider).state())));
}

void ClawsScreen::_scheduleTrackingPass() {
    // A new list starts the pass from its top; the pass leaves alone what it already started.
    m_trackingFrom = 0;
    // A pass already queued is not queued twice; it will start from index 0, since the start was
    // just reset.
    if (m_trackingQueued)
        return;
    m_trackingQueued = true;
    QTimer::singleShot(0, this, &ClawsScreen::_runTrackingSlice);
}

// After the frame being built, with the list as it stands then, a slice at a time: thousands of
// polls started in one go would hold the window.
void ClawsScreen::_runTrackingSlice() {
    // Worked: 250 instances run as 0–100, 100–200 and 200–250, each slice in its own zero-delay
    // timer turn.
    constexpr qsizetype slice = 100;
    // Cleared first so a list change during this slice can queue a new one.
    m_trackingQueued = false;
    const auto& list = m_scope.read(clawNotifierProvider).state();
    // The list may have reloaded, failed or shrunk since the slice was queued; then the pass
    // stops.
    if (!list.value() || m_trackingFrom >= qsizetype(list.value()->size()))
        return;
    const std::vector<Claw>& claws = *list.value();
    const qsizetype end = qMin(m_trackingFrom + slice, qsizetype(claws.size()));
    // Each slice gets a copy of its instances, so later list changes do not alter a running pass.
    runTrackingPass(std::vector<Claw>(claws.begin() + m_trackingFrom, claws.begin() + end),
                    m_scope.read(multiProvisionProgressProvider));
    m_trackingFrom = end;
    if (end < qsizetype(claws.size())) {
        m_trackingQueued = true;
        QTimer::singleShot(0, this, &ClawsScreen::_runTrackingSlice);
    }
}

void ClawsScreen::_navigateToTestDeploy() {
    if (m_routes.deployScreen)
        _push(m_routes.deployScreen());
}

void ClawsScreen::_push(QWidget* page) {
    if (!page)
        return;
    // Pages go to the nearest page stack; without one the page is deleted later instead of staying
    // orphaned.
    if (PageStack* stack = PageStack::of(this))
        stack->push(page);
    else
        page->deleteLater();
}

QCoro::Task<void> ClawsScreen::_refresh() {
    // The screen may be destroyed while the load runs; the guard keeps the pull indicator from
    // being touched after that.
    QPointer<ClawsScreen> self(this);
    auto load = m_scope.read(clawNotifierProvider).loadClaws();
    co_await load;
    if (self)
        m_pull->setRefreshing(false);
}
