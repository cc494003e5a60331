/*
 * Builds the storage page as one virtual list: a header (section title, sync and error banners,
 * empty panel), one RemoteCard per remote id, and a footer with the optional mount section and the
 * add button. Every change to the storage state or the locale runs apply, which re-translates
 * texts, toggles banners and panels, refreshes the backup index and hands the list its keys; cards
 * are made on demand by makeCard and filled by cardModel. Card and sheet actions call the storage
 * notifier without waiting. Sync, mount and unmount go through _follow, which reports the outcome
 * in a snack bar only if the screen still exists. The notifier and screen are held by QPointer
 * wherever a callback can outlive them.
 */
#include "screens/config/cloud_storage_screen.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include "core/detached.h"
#include "core/l10n/app_localizations.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/ui/app_dialog.h"
#include "core/ui/banner.h"
#include "core/ui/busy_button.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/page_scaffold.h"
#include "core/ui/panel.h"
#include "core/ui/section_header.h"
#include "core/ui/snack_bar.h"
#include "core/ui/virtual_list.h"
#include "providers/cloud_storage_provider.h"
#include "providers/locale_provider.h"
#include "screens/config/remote_card.h"
#include "screens/config/remote_sheet.h"
#include "screens/config/storage_mount_section.h"

namespace {

// How long each outcome snack bar stays, in milliseconds.
constexpr int snackMs = 3000;
// Room under the last card so it scrolls clear of the window's bottom edge.
constexpr int endSpace = 80;
// As the other pages of the scaffold read.
constexpr int maxContentWidth = 640;

// Fills a DialogButton; a button with no onPressed is left with an empty function.
DialogButton dialogButton(const QString& text, const QString& name, const QColor& color,
                          std::function<void()> onPressed = {}) {
    DialogButton button;
    button.text = text;
    button.objectName = name;
    button.color = color;
    button.onPressed = std::move(onPressed);
    return button;
}

// The outcome of a backup, a mount or an unmount reaches the screen only while it is open; the
// state records it either way.
QCoro::Task<void> follow(QPointer<CloudStorageScreen> screen, QPointer<CloudStorageNotifier> storage,
                         std::function<QCoro::Task<bool>(CloudStorageNotifier&)> start,
                         std::function<void(bool)> done) {
    // A notifier already gone means the operation is never started.
    if (!storage)
        co_return;
    auto task = start(*storage);
    const bool succeeded = co_await task;
    // The screen may have been closed while the task ran; then the result is dropped, though the
    // state still records it.
    if (screen)
        done(succeeded);
}

} // namespace

// clawName is only stored and returned by clawName(); the clock defaults to the system's local
// time.
CloudStorageScreen::CloudStorageScreen(RootScope& scope, std::optional<QString> clawId, std::optional<QString> clawName,
                                       QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_clawId(std::move(clawId))
    , m_clawName(std::move(clawName))
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_scaffold(new PageScaffold(QString(), true))
    , m_addAction(Kit::iconButton(QStringLiteral("plus"), AppColors::textPrimary(), 22))
    , m_header(new SectionHeader(QString()))
    , m_syncBanner(new Banner(BannerKind::cyan, QStringLiteral("cloud-arrow-up"), QString()))
    , m_errorBanner(new Banner(BannerKind::red, QStringLiteral("warning-circle"), QString()))
    , m_empty(new Panel)
    , m_emptyTitle(Kit::label(QString(), TextStyle::titleMedium))
    , m_emptyText(Kit::label(QString(), TextStyle::bodySmall))
    , m_cards(new VirtualList([this](const QString& id) { return makeCard(id); },
                              [this](QWidget* card, const QString& id) {
                                  // Called with the id of a card the list reuses; if that remote
                                  // has gone from the state, the card is left unchanged.
                                  const CloudStorageState& state = storage().state();
                                  if (const CloudStorageRemote* remote = state.remote(id))
                                      static_cast<RemoteCard*>(card)->apply(cardModel(state, *remote));
                              }))
    , m_addButton(new BusyButton(QStringLiteral("plus"), QString(), AppColors::primary(), BusyButton::Look::outlined)) {
    setObjectName(QStringLiteral("cloudStorageScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    m_addAction->setObjectName(QStringLiteral("addRemoteAction"));
    m_scaffold->appBar()->addAction(m_addAction);
    // The app-bar plus and the footer button below open the same add sheet.
    connect(m_addAction, &QPushButton::clicked, this, &CloudStorageScreen::_showAddRemoteDialog);
    // The page is one list: what stands above the cards and below them scrolls with them, and only
    // the cards within reach of the view exist, so opening and every change cost what is shown.
    m_cards->setObjectName(QStringLiteral("storageList"));
    m_cards->setContentMargins(QMargins(16, 8, 16, 24));
    m_cards->setMaxContentWidth(maxContentWidth);
    m_cards->setSpacing(12);
    m_cards->setSectionSpacing(16);
    m_scaffold->setContent(m_cards);
    // Everything above the cards goes in one widget the list scrolls as its header.
    auto* top = new QWidget;
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    m_header->setObjectName(QStringLiteral("storageHeader"));
    column->addWidget(m_header);
    m_syncBanner->setObjectName(QStringLiteral("syncBanner"));
    // The sync banner always spins; apply only decides whether it is visible.
    m_syncBanner->setBusy(true);
    column->addWidget(m_syncBanner);
    m_errorBanner->setObjectName(QStringLiteral("syncErrorBanner"));
    m_errorBanner->setMaxLines(2);
    column->addWidget(m_errorBanner);

    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_empty->setFill(AppColors::surface());
    m_empty->setBorder(AppColors::neutralBorder());
    m_empty->setRadius(16);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(24, 32, 24, 32);
    emptyLayout->setSpacing(10);
    auto* cloud = new QLabel;
    cloud->setPixmap(Icons::pixmap(QStringLiteral("cloud"), IconStyle::regular, AppColors::textSecondary(), 56));
    cloud->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(cloud);
    m_emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyTitle);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    Kit::setTextColor(m_emptyText, AppColors::textSecondary());
    emptyLayout->addWidget(m_emptyText);
    column->addWidget(m_empty);
    m_cards->setHeader(top);

    auto* bottom = new QWidget;
    auto* foot = new QVBoxLayout(bottom);
    foot->setContentsMargins(0, 0, 0, 0);
    foot->setSpacing(16);
    // The mount section exists only for a screen opened for an instance, and later code checks
    // m_mountSection for null before using it.
    if (m_clawId) {
        m_mountSection = new StorageMountSection;
        foot->addWidget(m_mountSection);
        connect(m_mountSection, &StorageMountSection::remoteChosen, this, [this](const QString& id) {
            // The pick is kept on the screen and pushed back to the section through apply, which
            // passes it to StorageMountSection::apply.
            m_selectedMountRemoteId = id;
            apply();
        });
        connect(m_mountSection, &StorageMountSection::mountRequested, this, &CloudStorageScreen::_mountStorage);
        connect(m_mountSection, &StorageMountSection::unmountRequested, this, &CloudStorageScreen::_unmountStorage);
    }

    m_addButton->setObjectName(QStringLiteral("addRemoteButton"));
    m_addButton->setFullWidth(true);
    m_addButton->setFrameColor(AppColors::border());
    m_addButton->setStrong(true);
    connect(m_addButton, &QAbstractButton::clicked, this, &CloudStorageScreen::_showAddRemoteDialog);
    foot->addWidget(m_addButton);
    foot->addSpacing(endSpace);
    m_cards->setFooter(bottom);

    // Both watches re-run the whole apply, so a locale change re-translates every text the same
    // way a state change refreshes the cards.
    m_scope.watch(cloudStorageProvider, this, [this](const CloudStorageState&) { apply(); });
    m_scope.watch(localeProvider, this, [this](const AppLocale&) { apply(); });
    apply();

    if (m_clawId) {
        // Not awaited: until the reply the section shows what the state already knows.
        detached(storage().checkMountStatus(*m_clawId));
    }
}

CloudStorageScreen::~CloudStorageScreen() = default;

// Re-applies at once so the last-backup times are recomputed against the new clock.
void CloudStorageScreen::setClock(Clock clock) {
    m_clock = std::move(clock);
    apply();
}

CloudStorageNotifier& CloudStorageScreen::storage() const {
    return m_scope.read(cloudStorageProvider);
}

// Builds the localizer from the current locale state on each call, so texts always follow the
// latest locale.
QString CloudStorageScreen::text(const char* key) const {
    return AppLocalizations(m_scope.read(localeProvider).state()).translate(QString::fromLatin1(key));
}

RemoteSheetTexts CloudStorageScreen::sheetTexts() const {
    // Positional, so the order must match the members of RemoteSheetTexts.
    return {text("cloudStorage.addRemote"),
            text("cloudStorage.editRemote"),
            text("cloudStorage.selectProvider"),
            text("cloudStorage.remoteName"),
            text("cloudStorage.optional"),
            text("common.save"),
            text("common.cancel")};
}

RemoteCardTexts CloudStorageScreen::cardTexts() const {
    return {text("cloudStorage.active"),  text("cloudStorage.setActive"), text("cloudStorage.autoSync"),
            text("cloudStorage.syncNow"), text("cloudStorage.syncAgain"), text("cloudStorage.syncing"),
            text("common.delete")};
}

void CloudStorageScreen::apply() {
    const CloudStorageState& state = storage().state();
    // The title and add texts are set before the loading check, so they stay current while the
    // page shows its loading state.
    m_scaffold->setTitle(text("cloudStorage.title"));
    const QString addText = text("cloudStorage.addRemote");
    m_addAction->setToolTip(addText);
    m_addAction->setAccessibleName(addText);
    m_addButton->setLabel(addText);

    m_scaffold->setState(state.isLoading ? PageScaffold::State::loading : PageScaffold::State::content);
    // While loading, the header, banners, cards and mount section keep what the last non-loading
    // apply gave them.
    if (state.isLoading)
        return;

    m_header->setTitle(text("cloudStorage.subtitle"));
    m_header->setSubtitle(text("cloudStorage.subtitleDesc"));
    m_syncBanner->setText(text("cloudStorage.syncInProgress"));
    m_syncBanner->setVisible(state.isSyncing);
    // A stored sync error is hidden while a new sync runs, and its text is only refreshed when it
    // will be shown.
    const bool showError = state.lastSyncError && !state.isSyncing;
    if (showError)
        m_errorBanner->setText(text("cloudStorage.syncFailed") + QStringLiteral(": ") + *state.lastSyncError);
    m_errorBanner->setVisible(showError);

    Kit::setText(m_emptyTitle, text("cloudStorage.noRemotes"));
    Kit::setText(m_emptyText, text("cloudStorage.noRemotesDesc"));
    // The empty panel sits in the list header, above where any cards would be, and shows only with
    // no remotes.
    m_empty->setVisible(state.remotes.isEmpty());

    _buildRemoteCards(state);

    if (m_mountSection) {
        // Counts configured remotes only, so a list of unconfigured remotes hides the mount
        // section.
        const bool anyConfigured = state.configuredCount() > 0;
        m_mountSection->setVisible(anyConfigured);
        if (anyConfigured) {
            // Positional, so the order must match the members of MountSectionTexts.
            const MountSectionTexts texts{text("cloudStorage.persistentMount"),
                                          text("cloudStorage.persistentMountDesc"),
                                          text("cloudStorage.mountStatusMounted"),
                                          text("cloudStorage.mountStatusNotMounted"),
                                          text("cloudStorage.unmount"),
                                          text("cloudStorage.unmounting"),
                                          text("cloudStorage.selectMountRemote"),
                                          text("cloudStorage.mountNow"),
                                          text("cloudStorage.mounting"),
                                          text("cloudStorage.persistentMountInfo")};
            m_mountSection->apply(state, *m_clawId, m_selectedMountRemoteId, texts);
        }
    }
}

// m_backupIndex, m_now and m_cardTexts are set before setKeys so that any card model built from
// them reflects this same change.
void CloudStorageScreen::_buildRemoteCards(const CloudStorageState& state) {
    // The index is made once per history, not once per card or change.
    if (m_indexedHistory != state.backupHistory) {
        // Keeping a copy lets the next change compare histories and skip the rebuild when it is
        // equal.
        m_indexedHistory = state.backupHistory;
        m_backupIndex = CloudStorageDisplay::BackupIndex(m_indexedHistory);
    }
    // Sampled once per change so every card's "ago" text is measured against the same moment.
    m_now = m_clock();
    m_cardTexts = cardTexts();

    QStringList keys;
    QSet<QString> seen;
    keys.reserve(state.remotes.size());
    // Keys keep the state's order; of a repeated id only the first occurrence becomes a key.
    for (const CloudStorageRemote& remote : state.remotes) {
        // Ids are unique as the state makes them; a repeated one shows once.
        if (seen.contains(remote.id))
            continue;
        seen.insert(remote.id);
        keys << remote.id;
    }
    m_cards->setKeys(keys);
}

QWidget* CloudStorageScreen::makeCard(const QString& remoteId) {
    // Each signal carries the card's remote id, so one set of handlers serves every card.
    auto* card = new RemoteCard(remoteId);
    connect(card, &RemoteCard::editRequested, this, &CloudStorageScreen::_showEditRemoteDialog);
    connect(card, &RemoteCard::setActiveRequested, this,
            [this](const QString& id) { detached(storage().setActiveRemote(id)); });
    connect(card, &RemoteCard::autoSyncRequested, this,
            [this](const QString& id) { detached(storage().toggleAutoSync(id)); });
    connect(card, &RemoteCard::syncRequested, this, &CloudStorageScreen::_triggerSync);
    connect(card, &RemoteCard::deleteRequested, this, &CloudStorageScreen::_confirmDeleteRemote);
    return card;
}

RemoteCardModel CloudStorageScreen::cardModel(const CloudStorageState& state, const CloudStorageRemote& remote) const {
    RemoteCardModel model;
    model.remote = remote;
    // False when no remote is active.
    model.isActive = state.activeRemoteId && *state.activeRemoteId == remote.id;
    // The sync action is offered only on an instance's screen and only for a configured remote.
    model.showSync = m_clawId.has_value() && remote.isConfigured();
    // Only the remote being synced shows as busy, while syncDisabled below blocks the action on
    // every card during any sync.
    model.syncBusy = state.isSyncing && state.syncingRemoteId && *state.syncingRemoteId == remote.id;
    model.syncDisabled = state.isSyncing;
    model.hasCompletedBackup = m_backupIndex.newestCompleted(remote.id) != nullptr;
    // With no record for the remote, lastBackup keeps its default value.
    if (const BackupRecord* newest = m_backupIndex.newest(remote.id))
        model.lastBackup = CloudStorageDisplay::lastBackupLine(*newest, m_now);
    model.texts = m_cardTexts;
    return model;
}

void CloudStorageScreen::_showAddRemoteDialog() {
    const RemoteSheetTexts texts = sheetTexts();
    // The sheet may outlive the notifier; the QPointer turns a later save into nothing instead of
    // a dangling call.
    QPointer<CloudStorageNotifier> notifier(&storage());
    RemoteSheet::showAdd(this, texts, [notifier](StringMap config, QString name, CloudStorageType type) {
        if (notifier)
            detached(notifier->addRemote(std::move(config), std::move(name), type));
    });
}

void CloudStorageScreen::_showEditRemoteDialog(const QString& remoteId) {
    const CloudStorageRemote* remote = storage().state().remote(remoteId);
    // The card may have outlived its remote; then no sheet opens.
    if (!remote)
        return;
    const RemoteSheetTexts texts = sheetTexts();
    QPointer<CloudStorageNotifier> notifier(&storage());
    RemoteSheet::showEdit(this, *remote, texts, [notifier](QString id, QString name, StringMap config) {
        if (notifier)
            detached(notifier->updateRemote(std::move(id), {.name = std::move(name), .config = std::move(config)}));
    });
}

void CloudStorageScreen::_confirmDeleteRemote(const QString& remoteId) {
    const CloudStorageRemote* remote = storage().state().remote(remoteId);
    if (!remote)
        return;
    // The translated confirmation has its name placeholder filled with the remote's name.
    const QString body = fillPlaceholder(text("cloudStorage.deleteConfirm"), QStringLiteral("name"), remote->name);
    QPointer<CloudStorageNotifier> notifier(&storage());
    QList<DialogButton> buttons{
        dialogButton(text("common.cancel"), QStringLiteral("deleteCancel"), AppColors::textSecondary()),
        dialogButton(text("common.delete"), QStringLiteral("deleteConfirm"), AppColors::danger(),
                     [notifier, remoteId] {
                         if (notifier)
                             detached(notifier->deleteRemote(remoteId));
                     }),
    };
    // Index 1 is the delete button of the list just built.
    buttons[1].isDestructive = true;
    AppDialog::show(this, text("cloudStorage.deleteRemote"), body, buttons);
}

void CloudStorageScreen::_triggerSync(const QString& remoteId) {
    // Sync needs an instance to back up; without clawId it does nothing.
    if (!m_clawId)
        return;
    _follow(
        [clawId = *m_clawId, remoteId](CloudStorageNotifier& storage) { return storage.triggerSync(clawId, remoteId); },
        {"cloudStorage.syncSuccess", "cloudStorage.syncFailed", &CloudStorageState::lastSyncError});
}

void CloudStorageScreen::_mountStorage() {
    if (!m_clawId)
        return;
    // Chooses the remote from the current state and the pick; with none to mount, the press does
    // nothing.
    const std::optional<QString> remoteId =
        StorageMountSection::remoteToMount(storage().state(), m_selectedMountRemoteId);
    if (!remoteId)
        return;
    _follow([clawId = *m_clawId,
             remoteId = *remoteId](CloudStorageNotifier& storage) { return storage.mountStorage(clawId, remoteId); },
            {"cloudStorage.mountSuccess", "cloudStorage.mountFailed", &CloudStorageState::mountError});
}

void CloudStorageScreen::_unmountStorage() {
    if (!m_clawId)
        return;
    // An unmount failure has no reason field, so its snack bar shows only the failure text.
    _follow([clawId = *m_clawId](CloudStorageNotifier& storage) { return storage.unmountStorage(clawId); },
            {"cloudStorage.unmountSuccess", "cloudStorage.unmountFailed", nullptr});
}

void CloudStorageScreen::_follow(std::function<QCoro::Task<bool>(CloudStorageNotifier&)> start, OutcomeTexts texts) {
    // follow's own check on this pointer guards the self-> call in the done function.
    QPointer<CloudStorageScreen> self(this);
    follow(self, QPointer<CloudStorageNotifier>(&storage()), std::move(start),
           [self, texts](bool succeeded) { self->showOutcome(succeeded, texts); });
}

void CloudStorageScreen::showOutcome(bool succeeded, const OutcomeTexts& texts) {
    if (succeeded) {
        SnackBar::success(this, text(texts.success), snackMs);
        return;
    }
    QString message = text(texts.failure);
    // The reason is read from the state as it is when the outcome arrives, through the member
    // pointer in texts; an empty reason still gets the separator.
    if (texts.reason)
        message += QStringLiteral(": ") + (storage().state().*texts.reason).value_or(QString());
    SnackBar::failure(this, message, snackMs);
}
