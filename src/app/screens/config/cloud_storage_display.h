#pragma once

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>

#include "core/json.h"
#include "models/cloud_storage_config.h"

// What the storage screen and its sheets show of kinds, remotes and backups: the kinds' colours
// and icons, the last-backup line, the time texts and the values a sheet hands to the state.
namespace CloudStorageDisplay {

// The kind's accent, opaque.
QColor accentColor(CloudStorageType type);
// The brand logo of a kind that is a brand ("aws"), or "" when it has none.
QString kindLogo(CloudStorageType type);
// The filled glyph that stands for a kind, also where its logo is missing.
QString kindGlyph(CloudStorageType type);
// The kind's icon (its logo, else its glyph) in color.
QPixmap providerIcon(CloudStorageType type, const QColor& color, int size = 20);

// "just now", "5m ago", "3h ago", "2d ago", else the time's "month/day".
QString formatTimeAgo(const QDateTime& time, const QDateTime& now);

// The newest record of each remote, found in one pass over the history so that a card's line
// costs a look-up, not a sort, however long the history is.
class BackupIndex final {
public:
    BackupIndex() = default;
    explicit BackupIndex(const QList<BackupRecord>& history);

    // The newest record of any status, by completion time (creation time when it has none).
    const BackupRecord* newest(const QString& remoteId) const;
    // The newest completed record, as CloudStorageState::lastBackupFor gives it.
    const BackupRecord* newestCompleted(const QString& remoteId) const;

private:
    struct Entry {
        int newest = -1;
        int newestCompleted = -1;
    };
    QList<BackupRecord> m_history;
    QHash<QString, Entry> m_entries;
};

// The last-backup line of a card.
struct LastBackupLine {
    enum class Kind { completed, failed, running };
    Kind kind = Kind::running;
    QString text;

    friend bool operator==(const LastBackupLine&, const LastBackupLine&) = default;
};
LastBackupLine lastBackupLine(const BackupRecord& newest, const QDateTime& now);

// The placeholder of the add sheet's name input: "my-<kind id>-backup".
QString nameHint(CloudStorageType type);

// The field values a sheet saves: every field of the kind, in form order, whose trimmed input is
// not empty; inputs holds the typed text by field key.
StringMap fieldValues(CloudStorageType type, const QHash<QString, QString>& inputs);

// A value as a one-line chip shows it: a very long value is cut well past any width a chip has,
// so laying it out stays cheap.
QString chipText(const QString& label, const QString& maskedValue);

} // namespace CloudStorageDisplay
