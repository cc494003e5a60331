/*
 * Checks Preferences on an INI file in a fresh QTemporaryDir. Values of each type come back after
 * the file is reopened, keys holding a slash stay single flat keys, and an absent key reads
 * differently from an empty string. A set or remove that changes nothing must leave the file
 * unwritten.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/preferences.h"

class TestPreferences final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesSurviveAReopen();
    void keysWithSlashesStayFlat();
    void absentIsNotEmpty();
    void anEqualValueWritesNothing_data();
    void anEqualValueWritesNothing();
};

// sync() runs before the first object goes away, so the second object reads what was written to
// disk.
void TestPreferences::valuesSurviveAReopen() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    {
        Preferences prefs(file);
        prefs.setString(QStringLiteral("app_locale"), QStringLiteral("zh_CN"));
        prefs.setBool(QStringLiteral("flag"), false);
        // An empty list and a one-element list holding a comma both come back unchanged, so list
        // storage neither adds an element nor splits on the comma.
        prefs.setStringList(QStringLiteral("empty"), {});
        prefs.setStringList(QStringLiteral("one"), {QStringLiteral("a,b")});
        prefs.setInt(QStringLiteral("n"), 42);
        prefs.sync();
    }
    Preferences prefs(file);
    QCOMPARE(prefs.getString(QStringLiteral("app_locale")), QStringLiteral("zh_CN"));
    QCOMPARE(prefs.getBool(QStringLiteral("flag")), false);
    QCOMPARE(prefs.getStringList(QStringLiteral("empty")), QStringList{});
    QCOMPARE(prefs.getStringList(QStringLiteral("one")), QStringList{QStringLiteral("a,b")});
    QCOMPARE(prefs.getInt(QStringLiteral("n")), 42);
}

void TestPreferences::keysWithSlashesStayFlat() {
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    // The slash does not make a group: keys() reports two entries, one of them the full
    // "claw_model/abc".
    prefs.setString(QStringLiteral("claw_model/abc"), QStringLiteral("x"));
    prefs.setString(QStringLiteral("ai.config"), QStringLiteral("y"));
    QCOMPARE(prefs.keys().size(), 2);
    QVERIFY(prefs.keys().contains(QStringLiteral("claw_model/abc")));
    prefs.remove(QStringLiteral("claw_model/abc"));
    QVERIFY(!prefs.containsKey(QStringLiteral("claw_model/abc")));
}

void TestPreferences::absentIsNotEmpty() {
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    // An absent key reads as nullopt, while a key set to an empty QString reads as that empty
    // string.
    QCOMPARE(prefs.getString(QStringLiteral("k")), std::nullopt);
    prefs.setString(QStringLiteral("k"), QString());
    QCOMPARE(prefs.getString(QStringLiteral("k")), QString());
}

// sameValues selects whether the second round stores exactly what the first stored; written is
// whether the file must reappear on disk.
void TestPreferences::anEqualValueWritesNothing_data() {
    QTest::addColumn<bool>("sameValues");
    QTest::addColumn<bool>("written");
    QTest::newRow("the values it holds") << true << false;
    QTest::newRow("one value changed") << false << true;
}

void TestPreferences::anEqualValueWritesNothing() {
    QFETCH(bool, sameValues);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    Preferences prefs(file);
    // Every setter is called, plus a remove of a key never set, so in the same-values row none of
    // these calls may count as a change.
    const auto store = [&prefs](const QString& text) {
        prefs.setString(QStringLiteral("text"), text);
        prefs.setBool(QStringLiteral("flag"), true);
        prefs.setInt(QStringLiteral("n"), 7);
        prefs.setDouble(QStringLiteral("x"), 0.5);
        prefs.setStringList(QStringLiteral("list"), {QStringLiteral("a")});
        prefs.remove(QStringLiteral("never-set"));
    };
    store(QStringLiteral("first"));
    prefs.sync();
    // After the first sync the file exists, so its later presence can only come from a new write.
    QVERIFY(QFile::exists(file));
    // Gone from the disk: only a write brings the file back.
    QVERIFY(QFile::remove(file));

    // With the same values nothing changed, so sync must leave the file gone; with one string
    // changed it must write the file again.
    store(sameValues ? QStringLiteral("first") : QStringLiteral("second"));
    prefs.sync();
    QCOMPARE(QFile::exists(file), written);
}

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
