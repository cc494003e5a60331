/*
 * Checks the pure formatting and lookup helpers of the cloud storage screen against a fixed clock.
 * It covers relative-time text, the newest and newest-completed backup of each remote, the
 * last-backup line built from one record, trimming of field inputs, name hints and the cutting of
 * long chip text. Each slot builds plain BackupRecord values with the local record helper and
 * compares the helper's output to exact strings, so the expected texts pin down the display
 * format. The lookup test also checks that BackupIndex picks the same record as
 * CloudStorageState::lastBackupFor on the same history.
 */
#include <QTest>

#include "screens/config/cloud_storage_display.h"

using namespace CloudStorageDisplay;

namespace {

// A fixed local "now": the sixteenth of March at noon, so that seven days earlier is "3/9".
const QDateTime kNow(QDate(2025, 3, 16), QTime(12, 0));

// Builds a record holding only the fields the display helpers read. Completion time and size
// default to absent, so a test can exercise the fallback to the creation time and the line without
// a size.
BackupRecord record(const QString& remote, const QString& status, const QDateTime& createdAt,
                    std::optional<QDateTime> completedAt = std::nullopt, std::optional<qint64> size = std::nullopt) {
    BackupRecord r;
    r.storageConfigId = remote;
    r.status = status;
    r.createdAt = createdAt;
    r.completedAt = std::move(completedAt);
    r.fileSize = size;
    return r;
}

} // namespace

class TestCloudStorageDisplay final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timeAgo_data();
    void timeAgo();
    void newestRecordOfARemote();
    void newestOfALongHistory();
    void lastBackupLines_data();
    void lastBackupLines();
    void fieldValuesAreTrimmedAndBlankOnesLeftOut();
    void nameHintFollowsTheKind();
    void longChipTextIsCut();
};

// Rows sit on both sides of each unit boundary. Under 60 s reads "just now", then whole minutes,
// hours and days, rounded down: 3599 s gives 59m, not 1h. A negative age, a moment after now, also
// reads "just now".
void TestCloudStorageDisplay::timeAgo_data() {
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");
    QTest::newRow("in the future") << qint64(-3600) << "just now";
    QTest::newRow("now") << qint64(0) << "just now";
    QTest::newRow("59 s") << qint64(59) << "just now";
    QTest::newRow("60 s") << qint64(60) << "1m ago";
    QTest::newRow("59 min 59 s") << qint64(59 * 60 + 59) << "59m ago";
    QTest::newRow("60 min") << qint64(60 * 60) << "1h ago";
    QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << "23h ago";
    QTest::newRow("24 h") << qint64(24 * 3600) << "1d ago";
    QTest::newRow("6 d 23 h") << qint64(6 * 86400 + 23 * 3600) << "6d ago";
    // From seven days on, the month and day replace the relative text, without zero padding. The
    // 120-day row lands in the previous year, and the year is still left out.
    QTest::newRow("7 d: month and day") << qint64(7 * 86400) << "3/9";
    QTest::newRow("months ago") << qint64(120 * 86400) << "11/16";
}

void TestCloudStorageDisplay::timeAgo() {
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, text);
    // The moment is derived from kNow and now is passed in explicitly, so the result never depends
    // on the machine clock and the boundaries can be exact.
    QCOMPARE(formatTimeAgo(kNow.addSecs(-secondsAgo), kNow), text);
}

void TestCloudStorageDisplay::newestRecordOfARemote() {
    // With t one day before now, r1 has records at t, t+300 s and t-100 s. So newest returns the
    // failed one, while newestCompleted skips it and returns the record of size 10.
    const QDateTime t = kNow.addDays(-1);
    const QList<BackupRecord> history{
        record("r1", "completed", t, t.addSecs(60), 10),
        record("r2", "completed", t.addSecs(500), t.addSecs(600)),
        // Newer than the completed one of r1, so it decides r1's line.
        record("r1", "failed", t.addSecs(300)),
        // Ordered by its creation time, having no completion time: older than everything of r1.
        record("r1", "completed", t.addSecs(-100)),
        record("r3", "pending", t.addSecs(10)),
    };
    const BackupIndex index(history);
    QCOMPARE(index.newest("r1")->status, QStringLiteral("failed"));
    QCOMPARE(index.newestCompleted("r1")->fileSize, std::optional<qint64>(10));
    QCOMPARE(index.newest("r2")->status, QStringLiteral("completed"));
    QCOMPARE(index.newest("r3")->status, QStringLiteral("pending"));
    // r3 has only a pending record, so newestCompleted gives null. An unknown id and a
    // default-built, empty index also give null, which is why only results expected to exist are
    // dereferenced.
    QVERIFY(!index.newestCompleted("r3"));
    QVERIFY(!index.newest("unknown"));
    QVERIFY(!BackupIndex().newest("r1"));

    // The same answer as the state's own reading.
    CloudStorageState state;
    state.backupHistory = history;
    // For each remote, pointer presence is compared with optional presence and then the record
    // itself. So both readings must agree, including for r3, where both return nothing.
    for (const char* id : {"r1", "r2", "r3"}) {
        const BackupRecord* mine = index.newestCompleted(QString::fromLatin1(id));
        const std::optional<BackupRecord> theirs = state.lastBackupFor(QString::fromLatin1(id));
        QCOMPARE(mine != nullptr, theirs.has_value());
        if (mine)
            QCOMPARE(*mine, *theirs);
    }
}

void TestCloudStorageDisplay::newestOfALongHistory() {
    QList<BackupRecord> history;
    const QDateTime start = kNow.addDays(-30);
    // There are 10000 records over seven remotes, one minute apart, with every third one failed.
    // Index 9999 belongs to r3 (9999 % 7 = 3) and is failed (9999 % 3 = 0). The newest completed
    // r3 record is 9992 (9992 % 7 = 3, 9992 % 3 = 2).
    for (int i = 0; i < 10000; ++i)
        history << record(QStringLiteral("r%1").arg(i % 7), i % 3 ? "completed" : "failed", start.addSecs(i * 60));
    // Shuffled out of order: the newest is found by time, not by position.
    std::swap(history[9999], history[3]);
    const BackupIndex index(history);
    QCOMPARE(index.newest("r3")->createdAt, start.addSecs(9999 * 60));
    QCOMPARE(index.newest("r3")->status, QStringLiteral("failed"));
    QCOMPARE(index.newestCompleted("r3")->createdAt, start.addSecs(9992 * 60));
}

// Records are created two hours before now and, when hasCompletedAt is set, completed five minutes
// before now. Completed rows therefore read 5m, the one without completion falls back to 2h, and a
// failure reads 2h. 1536 bytes is 1536/1024 = 1.5KB, 0 still shows as 0B, and an absent size drops
// the bracket. Any status other than completed or failed gives the running kind and ignores time
// and size.
void TestCloudStorageDisplay::lastBackupLines_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("hasCompletedAt");
    QTest::addColumn<qint64>("size"); // -1 for none
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    const int completed = int(LastBackupLine::Kind::completed);
    QTest::newRow("completed with a size")
        << "completed" << true << qint64(1536) << completed << "Last backup: 5m ago (1.5KB)";
    QTest::newRow("completed without a size")
        << "completed" << true << qint64(-1) << completed << "Last backup: 5m ago";
    QTest::newRow("completed at 0 bytes")
        << "completed" << true << qint64(0) << completed << "Last backup: 5m ago (0B)";
    QTest::newRow("completed, timed by creation")
        << "completed" << false << qint64(-1) << completed << "Last backup: 2h ago";
    QTest::newRow("failed") << "failed" << false << qint64(-1) << int(LastBackupLine::Kind::failed)
                            << "Last backup failed: 2h ago";
    QTest::newRow("pending") << "pending" << false << qint64(-1) << int(LastBackupLine::Kind::running)
                             << "Backup in progress...";
    QTest::newRow("other status") << "uploading" << true << qint64(10) << int(LastBackupLine::Kind::running)
                                  << "Backup in progress...";
}

void TestCloudStorageDisplay::lastBackupLines() {
    QFETCH(QString, status);
    QFETCH(bool, hasCompletedAt);
    QFETCH(qint64, size);
    QFETCH(int, kind);
    QFETCH(QString, text);
    // Maps the -1 sentinel to an absent size and the flag to an absent completion time, so one
    // table drives every optional combination.
    const BackupRecord r = record("r1", status, kNow.addSecs(-2 * 3600),
                                  hasCompletedAt ? std::optional<QDateTime>(kNow.addSecs(-300)) : std::nullopt,
                                  size < 0 ? std::nullopt : std::optional<qint64>(size));
    const LastBackupLine line = lastBackupLine(r, kNow);
    QCOMPARE(int(line.kind), kind);
    QCOMPARE(line.text, text);
}

void TestCloudStorageDisplay::fieldValuesAreTrimmedAndBlankOnesLeftOut() {
    // fieldValues keeps only keys that belong to the given kind, trims surrounding spaces and
    // drops values left empty. Here the all-space secretKey is dropped and credentials is ignored
    // for s3, and an empty input gives an empty map.
    const QHash<QString, QString> inputs{
        {"path", "  backups/ "},
        {"accessKey", " AKIA "},
        {"secretKey", "   "},
        {"bucket", "b"},
        {"credentials", "not a field of s3"}, // only the kind's fields are taken
    };
    const StringMap expected{{"accessKey", "AKIA"}, {"bucket", "b"}, {"path", "backups/"}};
    QCOMPARE(fieldValues(CloudStorageType::s3, inputs), expected);
    QVERIFY(fieldValues(CloudStorageType::s3, {}).empty());
}

void TestCloudStorageDisplay::nameHintFollowsTheKind() {
    // The hint puts the kind's stored name, underscore included, between fixed text, so azureBlob
    // becomes azure_blob.
    QCOMPARE(nameHint(CloudStorageType::s3), QStringLiteral("my-s3-backup"));
    QCOMPARE(nameHint(CloudStorageType::azureBlob), QStringLiteral("my-azure_blob-backup"));
    QCOMPARE(nameHint(CloudStorageType::googleDrive), QStringLiteral("my-google_drive-backup"));
}

void TestCloudStorageDisplay::longChipTextIsCut() {
    // A value of 51200 characters is cut so the chip stays under 300 characters, still starts with
    // "Label: value" and ends with the ellipsis character. A short value is joined unchanged.
    const QString value(50 * 1024, u'x');
    const QString text = chipText(QStringLiteral("Bucket"), value);
    QVERIFY(text.startsWith(QStringLiteral("Bucket: xxx")));
    QVERIFY(text.size() < 300);
    QVERIFY(text.endsWith(QChar(0x2026)));
    QCOMPARE(chipText(QStringLiteral("Region"), QStringLiteral("eu")), QStringLiteral("Region: eu"));
    // A cut never splits a character made of two code units.
    QString emoji;
    // Each of these emoji is a surrogate pair, 400 code units in all. The character just before
    // the trailing ellipsis must not be a lone high surrogate.
    for (int i = 0; i < 200; ++i)
        emoji += QStringLiteral("😀");
    const QString cut = chipText(QStringLiteral("Bucket"), emoji);
    QVERIFY(!cut.at(cut.size() - 2).isHighSurrogate());
}

// The helpers need no widgets, so the test runs with a core application only.
QTEST_GUILESS_MAIN(TestCloudStorageDisplay)
#include "tst_cloud_storage_display.moc"
