#include "screens/config/cloud_storage_display.h"

#include <array>

#include "core/ui/icons.h"

namespace CloudStorageDisplay {

namespace {

// Per kind: the accent, the brand logo where the kind is a brand, and the glyph that stands for it
// otherwise (also when the logo is not bundled).
struct KindLook {
    QRgb accent;
    const char* logo; // nullptr: no brand mark
    const char* glyph;
};

const KindLook& lookOf(CloudStorageType type) {
    // Indexed by type.value(), so the entries must stay in the enum's value order; the trailing
    // comments name the kind each row is for.
    static const std::array<KindLook, 12> looks{{
        {0xFFFF9900, "aws", "cloud"},         // s3
        {0xFF4285F4, "gcp", "cloud"},         // gcs
        {0xFF0078D4, "azure", "cloud"},       // azureBlob
        {0xFF34A853, nullptr, "google-logo"}, // googleDrive
        {0xFF0061FF, nullptr, "archive"},     // dropbox
        {0xFF0364B8, nullptr, "cloud"},       // onedrive
        {0xFF4CAF50, nullptr, "globe"},       // webdav
        {0xFFAB47BC, nullptr, "lock"},        // sftp
        {0xFF78909C, nullptr, "folder"},      // ftp
        {0xFFC72C48, nullptr, "database"},    // minio
        {0xFFE53935, nullptr, "hard-drives"}, // b2
        {0xFFF38020, "cloudflare", "cloud"},  // r2
    }};
    return looks[static_cast<size_t>(type.value())];
}

// Past this a chip's text is far wider than any window.
constexpr int maxChipChars = 240;

} // namespace

QColor accentColor(CloudStorageType type) {
    return QColor::fromRgba(lookOf(type).accent);
}

QString kindLogo(CloudStorageType type) {
    const KindLook& look = lookOf(type);
    return look.logo ? QString::fromLatin1(look.logo) : QString();
}

QString kindGlyph(CloudStorageType type) {
    return QString::fromLatin1(lookOf(type).glyph);
}

// Falls back to the glyph both when the kind has no logo and when Icons::logo returns a null
// pixmap for it.
QPixmap providerIcon(CloudStorageType type, const QColor& color, int size) {
    const KindLook& look = lookOf(type);
    if (look.logo) {
        QPixmap logo = Icons::logo(QString::fromLatin1(look.logo), color, size);
        if (!logo.isNull())
            return logo;
    }
    return Icons::pixmap(QString::fromLatin1(look.glyph), IconStyle::fill, color, size);
}

QString formatTimeAgo(const QDateTime& time, const QDateTime& now) {
    // A time later than now gives negative seconds and so also reads "just now".
    const qint64 seconds = time.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("just now");
    const qint64 minutes = seconds / 60;
    // Each unit is whole-number division of the one before: 5400 seconds is 90 minutes, which is 1
    // hour, so "1h ago".
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QStringLiteral("%1h ago").arg(hours);
    const qint64 days = hours / 24;
    if (days < 7)
        return QStringLiteral("%1d ago").arg(days);
    // From seven days on, the local month and day with no year, such as "3/14".
    const QDate date = time.toLocalTime().date();
    return QStringLiteral("%1/%2").arg(date.month()).arg(date.day());
}

// The history is copied so the stored positions, and the pointers the look-ups return, stay valid
// as long as this index is not reassigned.
BackupIndex::BackupIndex(const QList<BackupRecord>& history)
    : m_history(history) {
    const auto finishedAt = [](const BackupRecord& record) { return record.completedAt.value_or(record.createdAt); };
    for (int i = 0; i < m_history.size(); ++i) {
        const BackupRecord& record = m_history.at(i);
        // operator[] creates the entry on a remote's first record, which then always becomes its
        // newest.
        Entry& entry = m_entries[record.storageConfigId];
        // Strictly newer only: of records at the same time the first in the list wins.
        if (entry.newest < 0 || finishedAt(record) > finishedAt(m_history.at(entry.newest)))
            entry.newest = i;
        // Only completed records compete here, so a remote whose records are all running or failed
        // keeps newestCompleted at -1.
        if (record.isCompleted() &&
            (entry.newestCompleted < 0 || finishedAt(record) > finishedAt(m_history.at(entry.newestCompleted))))
            entry.newestCompleted = i;
    }
}

// Null for an id with no record in the history.
const BackupRecord* BackupIndex::newest(const QString& remoteId) const {
    const auto it = m_entries.constFind(remoteId);
    return it == m_entries.constEnd() || it->newest < 0 ? nullptr : &m_history.at(it->newest);
}

const BackupRecord* BackupIndex::newestCompleted(const QString& remoteId) const {
    const auto it = m_entries.constFind(remoteId);
    return it == m_entries.constEnd() || it->newestCompleted < 0 ? nullptr : &m_history.at(it->newestCompleted);
}

LastBackupLine lastBackupLine(const BackupRecord& newest, const QDateTime& now) {
    // Records without a completion time are timed by their creation time, matching the index's
    // ordering.
    const QString ago = formatTimeAgo(newest.completedAt.value_or(newest.createdAt), now);
    if (newest.isCompleted()) {
        QString text = QStringLiteral("Last backup: ") + ago;
        const QString size = newest.fileSizeFormatted();
        if (!size.isEmpty())
            text += QStringLiteral(" (") + size + u')';
        return {LastBackupLine::Kind::completed, text};
    }
    if (newest.isFailed())
        return {LastBackupLine::Kind::failed, QStringLiteral("Last backup failed: ") + ago};
    // Any record neither completed nor failed counts as running, and this line carries no time.
    return {LastBackupLine::Kind::running, QStringLiteral("Backup in progress...")};
}

QString nameHint(CloudStorageType type) {
    return QStringLiteral("my-") + type.id() + QStringLiteral("-backup");
}

StringMap fieldValues(CloudStorageType type, const QHash<QString, QString>& inputs) {
    StringMap values;
    for (const StorageFieldDef& field : type.fields()) {
        // A key missing from inputs reads as empty, so it is skipped just like whitespace-only
        // input.
        const QString value = inputs.value(field.key).trimmed();
        if (!value.isEmpty())
            values.emplace_back(field.key, value);
    }
    return values;
}

QString chipText(const QString& label, const QString& maskedValue) {
    QString text = label + QStringLiteral(": ") + maskedValue;
    // A 300-character text becomes its first 240 characters plus an ellipsis, 241 in all; it is
    // 239 plus the ellipsis when index 239 starts a surrogate pair.
    if (text.size() > maxChipChars) {
        // Never between the two halves of a surrogate pair.
        const int cut = text.at(maxChipChars - 1).isHighSurrogate() ? maxChipChars - 1 : maxChipChars;
        text = text.left(cut) + QChar(0x2026);
    }
    return text;
}

} // namespace CloudStorageDisplay
