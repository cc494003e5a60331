// What the instance cards ask the tab for: delete, start and stop, the gateway choice, mounting
// and unmounting storage.
#include "screens/claws/claws_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "core/detached.h"
#include "core/l10n/app_localizations.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/ui/app_dialog.h"
#include "core/ui/bottom_sheet.h"
#include "core/ui/overlay.h"
#include "core/ui/panel.h"
#include "core/ui/snack_bar.h"
#include "core/ui/spinner.h"
#include "providers/claw_provider.h"
#include "providers/cloud_storage_provider.h"
#include "providers/locale_provider.h"
#include "widgets/claw_card_parts.h"

using namespace ClawCardParts;

namespace {

// How long, in milliseconds, the snack bar reporting a deletion's outcome stays up; only
// _performDelete uses it.
constexpr int resultSnackMs = 2000;

// A dialog's answer: the index of the pressed button, -1 when it was dismissed.
QCoro::Task<int> answerOf(AppDialog* dialog) {
    // Resumes on the next emission of finished and yields that signal's int argument as the
    // answer.
    auto answer = qCoro(dialog, &AppDialog::finished);
    const int index = co_await answer;
    co_return index;
}

// Start and stop show their outcome through the reloaded list only.
QCoro::Task<void> ignoreResult(QCoro::Task<bool> task) {
    // Any exception from the start or stop request is swallowed here, since nothing awaits this
    // task and nothing else would catch it.
    try {
        co_await task;
    } catch (...) {
    }
}

QLabel* sheetTitle(const QString& text) {
    QLabel* title = label(text, 16, QFont::DemiBold, AppColors::textPrimary());
    title->setObjectName(QStringLiteral("sheetTitle"));
    return title;
}

// A tappable tile of the gateway sheet in its colour: icon box, title over subtitle, arrow.
BoxButton* gatewayOptionTile(const QString& objectName, const QString& icon, const QString& title,
                             const QString& subtitle, const QColor& color, bool rightToLeft) {
    // Both background colours of the tile are tints of the option colour (0.08 and 0.2), the icon
    // box uses 0.15 and the arrow 0.6, so each option keeps one hue throughout.
    auto* tile = new BoxButton;
    tile->setObjectName(objectName);
    tile->setRadius(12);
    tile->setColors(AppColors::tint(color, 0.08), AppColors::tint(color, 0.2));
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Screen readers get the same title and subtitle that are drawn inside the tile.
    tile->setAccessibleName(title);
    tile->setAccessibleDescription(subtitle);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* box = new Panel;
    box->setFixedSize(40, 40);
    box->setRadius(10);
    box->setFill(AppColors::tint(color, 0.15));
    box->setBorder(QColor(Qt::transparent), 0);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(10, 10, 10, 10);
    boxLayout->addWidget(glyph(icon, color, 20));
    row->addWidget(box);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, 15, QFont::DemiBold, color));
    texts->addWidget(label(subtitle, 12, QFont::Normal, AppColors::textSecondary()));
    row->addLayout(texts, 1);
    // The caller passes the layout direction, so the arrow points toward the end of the line:
    // caret-left under right-to-left, caret-right otherwise.
    row->addWidget(glyph(rightToLeft ? QStringLiteral("caret-left") : QStringLiteral("caret-right"),
                         AppColors::tint(color, 0.6), 16));
    return tile;
}

} // namespace

// One confirmation per action and instance at a time: an assistive tool can press a control behind
// an open dialog, and a second press brings the open one forward instead of stacking another.
AppDialog* ClawsScreen::_confirmOnce(const QString& key, const std::function<AppDialog*()>& open) {
    // An existing entry means this confirmation is already open; returning null tells the caller
    // there is nothing new to wait for, so that second run ends while the first keeps waiting on
    // its dialog.
    if (AppDialog* shown = m_confirmations.value(key)) {
        shown->raise();
        return nullptr;
    }
    AppDialog* dialog = open();
    // Keys join action and instance id, for example "delete:" plus the id, so different instances
    // or actions can each have a dialog open at once.
    m_confirmations.insert(key, dialog);
    // The entry is dropped when the dialog finishes, whatever the answer, so the next press opens
    // a fresh one; with this as context the connection ends if the screen is destroyed first.
    connect(dialog, &AppDialog::finished, this, [this, key] { m_confirmations.remove(key); });
    return dialog;
}

QCoro::Task<void> ClawsScreen::_confirmDelete(Claw claw) {
    // Checked after the dialog closes, since the screen may have been destroyed while the question
    // was open.
    QPointer<ClawsScreen> self(this);
    const AppLocalizations l10n(m_scope.read(localeProvider).state());
    // Capturing by reference works because _confirmOnce calls the factory immediately, before this
    // coroutine can suspend.
    AppDialog* dialog = _confirmOnce(QStringLiteral("delete:") + claw.id(), [&] {
        return AppDialog::show(
            this, l10n.translate(QStringLiteral("claws.deleteClaw")),
            fillPlaceholder(l10n.translate(QStringLiteral("claws.deleteConfirm")), QStringLiteral("name"), claw.name()),
            {DialogButton{l10n.translate(QStringLiteral("claws.cancel")),
                          QStringLiteral("cancelDelete"),
                          AppColors::textSecondary(),
                          false,
                          {}},
             DialogButton{.text = l10n.translate(QStringLiteral("claws.delete")),
                          .objectName = QStringLiteral("confirmDelete"),
                          .color = AppColors::primary(),
                          .isDestructive = true}});
    });
    // Null means the same confirmation was already open and has just been raised.
    if (!dialog)
        co_return;
    auto answer = answerOf(dialog);
    const int index = co_await answer;
    // Index 1 is the second button, confirmDelete; cancel (0) and dismissal (-1) end the flow
    // without deleting.
    if (!self || index != 1)
        co_return;
    auto deletion = _performDelete(std::move(claw));
    co_await deletion;
}

QCoro::Task<void> ClawsScreen::_performDelete(Claw claw) {
    // Taken before the first wait: the end of the flow does not depend on this screen.
    QPointer<QWidget> host(windowOf(this));
    const AppLocalizations l10n(m_scope.read(localeProvider).state());
    // Only a provider of exactly "gcp" gets its own note in the waiting dialog; every other
    // provider gets the generic note about removing resources.
    const bool isGcp = claw.provider() == QLatin1String("gcp");
    ClawNotifier& claws = m_scope.read(clawNotifierProvider);
    const QString name = claw.name();

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("deletingBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);
    layout->addWidget(new Spinner(AppColors::primary(), 48), 0, Qt::AlignHCenter);
    QLabel* deleting =
        label(fillPlaceholder(l10n.translate(QStringLiteral("claws.deleting")), QStringLiteral("name"), name), 16,
              QFont::Normal, AppColors::textPrimary());
    deleting->setAlignment(Qt::AlignCenter);
    deleting->setWordWrap(true);
    layout->addWidget(deleting);
    QLabel* note =
        label(l10n.translate(isGcp ? QStringLiteral("claws.gcpDeleteNote") : QStringLiteral("claws.removingResources")),
              13, QFont::Normal, AppColors::textSecondary());
    note->setObjectName(QStringLiteral("deleteNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    layout->addWidget(note);
    // The waiting dialog has no title and no buttons and stays up until the request ends; the
    // QPointer turns null if it is destroyed meanwhile, for example with its window.
    QPointer<AppDialog> blocking = AppDialog::showWidget(this, QString(), body, {}, false);
    blocking->setObjectName(QStringLiteral("deletingDialog"));

    auto request = claws.deleteClaw(claw.id());
    const bool deleted = co_await request;
    if (blocking)
        blocking->dismiss();
    // With the window gone there is nowhere to show the outcome, so the flow ends silently.
    if (!host)
        co_return;
    const QString key = deleted ? QStringLiteral("claws.deletedSuccess") : QStringLiteral("claws.deleteFailed");
    // The snack bar goes to the window rather than this screen, so it still appears if the screen
    // was torn down during the request; both texts carry the instance name, success-coloured or
    // red.
    snack(host, fillPlaceholder(l10n.translate(key), QStringLiteral("name"), name),
          deleted ? AppColors::success() : AppColors::red(), resultSnackMs);
}

void ClawsScreen::_startClaw(const QString& clawId) {
    // The returned task is dropped; ignoreResult keeps a failure of the request from escaping.
    ignoreResult(m_scope.read(clawNotifierProvider).startClaw(clawId));
}

void ClawsScreen::_stopClaw(const QString& clawId) {
    ignoreResult(m_scope.read(clawNotifierProvider).stopClaw(clawId));
}

BottomSheet* ClawsScreen::_openGateway(const Claw& claw) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("gatewaySheet"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 4, 20, 16);
    layout->setSpacing(8);
    layout->addWidget(sheetTitle(text("card.gateway")));
    layout->addSpacing(4);
    // The direction is read once while building, so the arrows match the layout at the moment the
    // sheet opens.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    BoxButton* chat =
        gatewayOptionTile(QStringLiteral("nativeChatTile"), QStringLiteral("chat-circle-dots"), text("chat.nativeChat"),
                          text("chat.nativeChatDesc"), AppColors::primary(), rtl);
    BoxButton* web = gatewayOptionTile(QStringLiteral("webPanelTile"), QStringLiteral("globe"), text("chat.webView"),
                                       text("chat.webViewDesc"), AppColors::info(), rtl);
    layout->addWidget(chat);
    layout->addWidget(web);
    BottomSheet* sheet = BottomSheet::show(this, content);
    // The sheet may already be closed and deleted when a tile is pressed, so it is reached only
    // through this guard.
    QPointer<BottomSheet> guard(sheet);
    // Each handler holds a pointer to the route member rather than a copy, so the route is read
    // when the tile is pressed; an empty route only closes the sheet.
    auto open = [this, guard, claw](const std::function<void(QWidget*, const Claw&)>* route) {
        return [this, guard, claw, route] {
            if (guard)
                guard->dismiss();
            if (*route)
                (*route)(this, claw);
        };
    };
    // Native chat leads to openChatScreen and the web panel to showGatewayDialog, each given this
    // screen and the copied claw.
    connect(chat, &QAbstractButton::clicked, this, open(&m_routes.openChatScreen));
    connect(web, &QAbstractButton::clicked, this, open(&m_routes.showGatewayDialog));
    return sheet;
}

void ClawsScreen::_showMountDialog(const Claw& claw) {
    QList<CloudStorageRemote> candidates;
    // Only configured remotes are offered; zero, one and several candidates take three different
    // paths below.
    for (const CloudStorageRemote& remote : m_scope.read(cloudStorageProvider).state().remotes) {
        if (remote.isConfigured())
            candidates.append(remote);
    }
    if (candidates.isEmpty()) {
        // Id, name and a weak screen pointer are copied into the action, since it can be pressed
        // long after this call, when the claw reference and even the screen may be gone.
        const QString clawId = claw.id();
        const QString clawName = claw.name();
        QPointer<ClawsScreen> self(this);
        // With its action the bar stays until it is used or dismissed.
        SnackBarOptions options;
        options.text = text("cloudStorage.noRemotesConfigured");
        options.background = AppColors::warning();
        options.actionLabel = text("cloudStorage.configure");
        options.onAction = [self, clawId, clawName] {
            // The storage screen is pushed only if the screen still exists and a storage route is
            // set; otherwise the action does nothing.
            if (self && self->m_routes.storageScreen)
                self->_push(self->m_routes.storageScreen(clawId, clawName));
        };
        SnackBar::show(this, std::move(options));
        return;
    }
    // With a single candidate there is nothing to choose, so the mount starts at once without a
    // sheet.
    if (candidates.size() == 1) {
        detached(_performMount(claw, candidates.first()));
        return;
    }
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("mountSheet"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 4, 20, 16);
    layout->setSpacing(8);
    layout->addWidget(sheetTitle(text("cloudStorage.selectMountRemote")));
    BottomSheet* sheet = BottomSheet::show(this, content);
    QPointer<BottomSheet> guard(sheet);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (const CloudStorageRemote& remote : candidates) {
        auto* row = new BoxButton;
        // Each row's object name ends in its remote's id, so rows of different remotes have
        // distinct names.
        row->setObjectName(QStringLiteral("mountRemote_") + remote.id);
        row->setRadius(10);
        row->setColors(AppColors::background(), AppColors::border());
        row->setAccessibleName(remote.name);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 10, 12, 10);
        rowLayout->setSpacing(12);
        rowLayout->addWidget(label(remote.type.emoji(), 24, QFont::Normal, AppColors::textPrimary()));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(remote.name, 14, QFont::Medium, AppColors::textPrimary()));
        texts->addWidget(label(remote.type.displayName(), 12, QFont::Normal, AppColors::textSecondary()));
        rowLayout->addLayout(texts, 1);
        rowLayout->addWidget(
            glyph(rtl ? QStringLiteral("caret-left") : QStringLiteral("caret-right"), AppColors::textSecondary(), 16));
        layout->addWidget(row);
        // Claw and remote are captured by value; a press closes the sheet if it still exists, then
        // starts the mount for that row's remote.
        connect(row, &QAbstractButton::clicked, this, [this, guard, claw, remote] {
            if (guard)
                guard->dismiss();
            detached(_performMount(claw, remote));
        });
    }
}

// An id marks that instance as mounting or unmounting, an empty string clears the mark, and
// _applyStorage reapplies the storage view after each change.
void ClawsScreen::_setMountingClaw(const QString& clawId) {
    m_mountingClawId = clawId;
    _applyStorage();
}

QCoro::Task<void> ClawsScreen::_performMount(Claw claw, CloudStorageRemote remote) {
    QPointer<ClawsScreen> self(this);
    // Marked before the request so the storage view already shows this instance as mounting while
    // it runs.
    _setMountingClaw(claw.id());
    auto mount = m_scope.read(cloudStorageProvider).mountStorage(claw.id(), remote.id);
    const bool mounted = co_await mount;
    // If the screen was destroyed during the request, nothing is cleared or shown.
    if (!self)
        co_return;
    _setMountingClaw(QString());
    if (mounted) {
        SnackBar::success(this, text("cloudStorage.mountSuccess"));
        // A successful mount reloads the instance list so the cards reflect it.
        detached(m_scope.read(clawNotifierProvider).loadClaws());
    } else {
        // The provider's state holds the failure reason, if any; without one the message ends in
        // ": " with nothing after it.
        const std::optional<QString> error = m_scope.read(cloudStorageProvider).state().mountError;
        SnackBar::failure(this, text("cloudStorage.mountFailed") + QStringLiteral(": ") + error.value_or(QString()));
    }
}

QCoro::Task<void> ClawsScreen::_unmountStorage(Claw claw) {
    QPointer<ClawsScreen> self(this);
    // Same once-only confirmation as deletion, under the key "unmount:" plus the instance id.
    AppDialog* dialog = _confirmOnce(QStringLiteral("unmount:") + claw.id(), [&] {
        return AppDialog::show(
            this, text("cloudStorage.unmountTitle"), text("cloudStorage.unmountConfirm"),
            {DialogButton{text("claws.cancel"), QStringLiteral("cancelUnmount"), AppColors::textSecondary(), false, {}},
             DialogButton{text("cloudStorage.unmount"),
                          QStringLiteral("confirmUnmount"),
                          AppColors::primary(),
                          false,
                          {},
                          true}});
    });
    if (!dialog)
        co_return;
    auto answer = answerOf(dialog);
    const int index = co_await answer;
    // Index 1 is confirmUnmount; cancel (0) or dismissal (-1) leaves the storage mounted.
    if (!self || index != 1)
        co_return;
    // The same mark as a mount uses is set for the request's duration and cleared once it ends, if
    // the screen still exists.
    _setMountingClaw(claw.id());
    auto unmount = m_scope.read(cloudStorageProvider).unmountStorage(claw.id());
    const bool unmounted = co_await unmount;
    if (!self)
        co_return;
    _setMountingClaw(QString());
    if (unmounted) {
        SnackBar::success(this, text("cloudStorage.unmountSuccess"));
        // After a successful unmount the list is reloaded, as after a mount.
        detached(m_scope.read(clawNotifierProvider).loadClaws());
    } else {
        SnackBar::failure(this, text("cloudStorage.unmountFailed"));
    }
}
