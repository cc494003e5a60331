#pragma once

#include <optional>

#include <QAbstractButton>
#include <QString>
#include <QStringList>

#include "core/ui/panel.h"
#include "models/cloud_storage_config.h"
#include "screens/config/cloud_storage_display.h"

class BusyButton;
class ElidedLabel;
class QHBoxLayout;
class QLabel;
class QPushButton;
class Tag;
class TintedButton;
namespace Kit {
class FlowLayout;
}

// The translated texts of a card, the same for every card of the screen.
struct RemoteCardTexts {
    QString active;
    QString setActive;
    QString autoSync;
    QString syncNow;
    QString syncAgain;
    QString syncing;
    QString deleteTip;

    friend bool operator==(const RemoteCardTexts&, const RemoteCardTexts&) = default;
};

// Everything one card shows; a card given an equal model does nothing.
struct RemoteCardModel {
    CloudStorageRemote remote;
    bool isActive = false;
    // The screen is open for an instance and the remote is configured.
    bool showSync = false;
    // This remote's backup runs.
    bool syncBusy = false;
    // Some backup runs.
    bool syncDisabled = false;
    bool hasCompletedBackup = false;
    std::optional<CloudStorageDisplay::LastBackupLine> lastBackup;
    RemoteCardTexts texts;

    friend bool operator==(const RemoteCardModel&, const RemoteCardModel&) = default;
};

// The tappable head of a card: kind tile, name, active badge, kind, auto-sync and status icons.
class RemoteCardHeader final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteCardHeader)
public:
    explicit RemoteCardHeader(QWidget* parent = nullptr);

    void apply(const RemoteCardModel& model);

    ElidedLabel* nameLabel() const { return m_name; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Panel* m_tile;
    QLabel* m_icon;
    ElidedLabel* m_name;
    Tag* m_badge;
    QLabel* m_kind;
    QLabel* m_autoSync;
    QLabel* m_status;
    std::optional<CloudStorageType> m_type;
    bool m_hovered = false;
};

// One remote's card on the storage screen. It only shows its model and reports what the user
// asks for; the screen acts.
class RemoteCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteCard)
public:
    explicit RemoteCard(const QString& remoteId, QWidget* parent = nullptr);

    void apply(const RemoteCardModel& model);
    QString remoteId() const { return m_remoteId; }

Q_SIGNALS:
    void editRequested(const QString& remoteId);
    void setActiveRequested(const QString& remoteId);
    void autoSyncRequested(const QString& remoteId);
    void syncRequested(const QString& remoteId);
    void deleteRequested(const QString& remoteId);

private:
    void _buildConfigChips(const CloudStorageRemote& remote);
    void _buildLastBackupInfo(const std::optional<CloudStorageDisplay::LastBackupLine>& line);
    void _buildSyncButton(const RemoteCardModel& model);

    QString m_remoteId;
    std::optional<RemoteCardModel> m_model;
    Panel* m_frame;
    RemoteCardHeader* m_header;
    QWidget* m_chips;
    Kit::FlowLayout* m_chipLayout;
    QStringList m_chipTexts;
    QWidget* m_lastBackup;
    QLabel* m_lastBackupIcon;
    QLabel* m_lastBackupText;
    BusyButton* m_setActive;
    BusyButton* m_autoSync;
    BusyButton* m_sync;
    QPushButton* m_delete;
};
