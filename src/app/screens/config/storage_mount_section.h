#pragma once

#include <optional>

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include "models/cloud_storage_config.h"

class BusyButton;
class Dropdown;
class ElidedLabel;
class Panel;
class QLabel;
class SectionHeader;

// The translated texts of the mount section.
struct MountSectionTexts {
    QString title;
    QString description;
    QString mounted;
    QString notMounted;
    QString unmount;
    QString unmounting;
    QString selectRemote;
    QString mountNow;
    QString mounting;
    QString info;

    friend bool operator==(const MountSectionTexts&, const MountSectionTexts&) = default;
};

// Mounting one configured remote on the screen's instance: its status, the remote to mount, and
// the mount or unmount button. It shows the storage state and reports the user's choices; the
// screen keeps the remembered choice and acts.
class StorageMountSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StorageMountSection)
public:
    explicit StorageMountSection(QWidget* parent = nullptr);

    // remembered: the remote the user picked, if any.
    void apply(const CloudStorageState& state, const QString& clawId, const std::optional<QString>& remembered,
               const MountSectionTexts& texts);

    // The remembered choice while it is still configured, else the first configured remote.
    static std::optional<QString> remoteToMount(const CloudStorageState& state,
                                                const std::optional<QString>& remembered);
    // A mount counts here only when it names a remote and this instance.
    static bool isMountedHere(const CloudStorageState& state, const QString& clawId);

Q_SIGNALS:
    void remoteChosen(const QString& remoteId);
    void mountRequested();
    void unmountRequested();

private:
    // remoteToMount over the configured remotes already read.
    std::optional<QString> _remoteToMount(const std::optional<QString>& remembered) const;

    SectionHeader* m_header;
    QLabel* m_headerIcon;
    Panel* m_box;
    QLabel* m_dot;
    QLabel* m_status;
    ElidedLabel* m_remoteName;
    QLabel* m_selectLabel;
    Dropdown* m_dropdown;
    BusyButton* m_mount;
    BusyButton* m_unmount;
    QLabel* m_error;
    QLabel* m_info;
    std::optional<bool> m_shownMounted;
    // The remotes the items were read from, and the configured ones as drop-down items.
    QList<CloudStorageRemote> m_shownRemotes;
    QList<QPair<QString, QString>> m_items;
};
