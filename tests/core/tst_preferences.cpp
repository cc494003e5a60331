#include <QTemporaryDir>
#include <QTest>

#include "platform/preferences.h"

class TestPreferences final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesSurviveAReopen();
    void keysWithSlashesStayFlat();
    void absentIsNotEmpty();
};

void TestPreferences::valuesSurviveAReopen() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    {
        Preferences prefs(file);
        prefs.setString(QStringLiteral("app_locale"), QStringLiteral("zh_CN"));
        prefs.setBool(QStringLiteral("flag"), false);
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
    QCOMPARE(prefs.getString(QStringLiteral("k")), std::nullopt);
    prefs.setString(QStringLiteral("k"), QString());
    QCOMPARE(prefs.getString(QStringLiteral("k")), QString());
}

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
