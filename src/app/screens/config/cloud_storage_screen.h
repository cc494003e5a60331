#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "models/cloud_storage_config.h"
#include "screens/config/cloud_storage_display.h"
#include "screens/config/remote_card.h"

class Banner;
class BusyButton;
class CloudStorageNotifier;
class QLabel;
class QPushButton;
class PageScaffold;
class Panel;
class QVBoxLayout;
class RemoteSheet;
class RootScope;
class SectionHeader;
class StorageMountSection;
class VirtualList;
struct RemoteSheetTexts;

// The backup storage screen: every remote as a card, with adding, editing, deleting, making
// active and auto-sync; opened for an instance (clawId), also the backup of that instance to a
// remote and the mount section. A view over the one storage state, updated in place on every
// change: backups and mounts started elsewhere show here at once.
class CloudStorageScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CloudStorageScreen)
public:
    using Clock = std::function<QDateTime()>;

    // clawName is the instance's name; the screen does not show it.
    explicit CloudStorageScreen(RootScope& scope, std::optional<QString> clawId = std::nullopt,
                                std::optional<QString> clawName = std::nullopt, QWidget* parent = nullptr);
    ~CloudStorageScreen() override;

    const std::optional<QString>& clawId() const { return m_clawId; }
    const std::optional<QString>& clawName() const { return m_clawName; }
    // The remote picked in the mount section, if any.
    const std::optional<QString>& selectedMountRemoteId() const { return m_selectedMountRemoteId; }
    // What "now" is for the time texts of the last-backup lines (the system clock unless set).
    void setClock(Clock clock);

private:
    void apply();
    void _buildRemoteCards(const CloudStorageState& state);
    QWidget* makeCard(const QString& remoteId);
    RemoteCardModel cardModel(const CloudStorageState& state, const CloudStorageRemote& remote) const;
    void _showAddRemoteDialog();
    void _showEditRemoteDialog(const QString& remoteId);
    void _confirmDeleteRemote(const QString& remoteId);
    void _triggerSync(const QString& remoteId);
    void _mountStorage();
    void _unmountStorage();
    // The snack bar a backup, a mount or an unmount ends with; a failure adds the reason the state
    // keeps, where there is one (reason null: none).
    struct OutcomeTexts {
        const char* success;
        const char* failure;
        std::optional<QString> CloudStorageState::*reason;
    };
    void _follow(std::function<QCoro::Task<bool>(CloudStorageNotifier&)> start, OutcomeTexts texts);
    void showOutcome(bool succeeded, const OutcomeTexts& texts);

    CloudStorageNotifier& storage() const;
    QString text(const char* key) const;
    RemoteCardTexts cardTexts() const;
    RemoteSheetTexts sheetTexts() const;

    RootScope& m_scope;
    std::optional<QString> m_clawId;
    std::optional<QString> m_clawName;
    std::optional<QString> m_selectedMountRemoteId;
    Clock m_clock;
    PageScaffold* m_scaffold;
    QPushButton* m_addAction;
    SectionHeader* m_header;
    Banner* m_syncBanner;
    Banner* m_errorBanner;
    Panel* m_empty;
    QLabel* m_emptyTitle;
    QLabel* m_emptyText;
    VirtualList* m_cards;
    StorageMountSection* m_mountSection = nullptr;
    BusyButton* m_addButton;
    QList<BackupRecord> m_indexedHistory;
    CloudStorageDisplay::BackupIndex m_backupIndex;
    // What the cards show, as of the last change: "now" for their time texts and their texts.
    QDateTime m_now;
    RemoteCardTexts m_cardTexts;
};
