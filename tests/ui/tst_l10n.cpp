/*
 * Qt Test cases that pin down the app's localization rules. They cover how a wanted locale
 * resolves against the supported list, how a stored tag is read back by LocaleNotifier, which flag
 * a locale gets, how translate falls back, and how placeholders are filled. Each *_data function
 * fills the rows its matching slot then reads by column name with QFETCH. Tests that touch
 * Preferences give each run its own QTemporaryDir, so the ini file starts empty. The suite runs
 * without a GUI.
 */
#include <QTemporaryDir>
#include <QTest>

#include "core/l10n/app_localizations.h"
#include "core/l10n/supported_languages.h"
#include "main/locale_resolution.h"
#include "platform/preferences.h"
#include "providers/locale_provider.h"

// Registers AppLocale as a meta-type so it can serve as a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(AppLocale)

class TestL10n final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resolvesLocales_data();
    void resolvesLocales();
    void storedTagsRestore_data();
    void storedTagsRestore();
    void freshInstallIsEnglishAndWritesOnlyOnPick();
    void flagOfLocale_data();
    void flagOfLocale();
    void lookupFallsBackToEnglishThenKey();
    void placeholdersAreFilledEverywhere();
    void delegateSupport_data();
    void delegateSupport();
};

// A null country gives std::nullopt, so loc("zh") and loc("zh", "CN") are different locales.
static AppLocale loc(const char* language, const char* country = nullptr) {
    return AppLocale{QString::fromLatin1(language),
                     country ? std::optional<QString>(QString::fromLatin1(country)) : std::nullopt};
}

// An exact language and country match wins. An unmatched country falls to the first supported
// entry of that language, so zh_HK gives zh_CN. A language with no entry gives en.
void TestL10n::resolvesLocales_data() {
    QTest::addColumn<AppLocale>("wanted");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("zh without country") << loc("zh") << "zh_CN";
    QTest::newRow("zh_TW exact") << loc("zh", "TW") << "zh_TW";
    QTest::newRow("zh_HK falls to first zh") << loc("zh", "HK") << "zh_CN";
    QTest::newRow("pt_BR") << loc("pt", "BR") << "pt";
    QTest::newRow("fr_CA") << loc("fr", "CA") << "fr";
    QTest::newRow("unknown language") << loc("sw") << "en";
    QTest::newRow("deprecated code maps, still unsupported") << loc("iw") << "en";
}

void TestL10n::resolvesLocales() {
    QFETCH(AppLocale, wanted);
    QFETCH(QString, resolved);
    QCOMPARE(resolveLocale(wanted, AppLocalizations::locales()).tag(), resolved);
    // Also checks, on every row, that no wanted locale at all resolves to en.
    QCOMPARE(resolveLocale(std::nullopt, AppLocalizations::locales()).tag(), QStringLiteral("en"));
}

// A tag with no country, and one with three parts, keep only the first part as language and have
// no country, which value_or turns into an empty string.
void TestL10n::storedTagsRestore_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("country");
    QTest::newRow("zh_CN") << "zh_CN"
                           << "zh"
                           << "CN";
    QTest::newRow("zh_TW") << "zh_TW"
                           << "zh"
                           << "TW";
    QTest::newRow("fr") << "fr"
                        << "fr"
                        << "";
    QTest::newRow("three parts keep the language") << "a_b_c"
                                                   << "a"
                                                   << "";
}

void TestL10n::storedTagsRestore() {
    QFETCH(QString, stored);
    QFETCH(QString, language);
    QFETCH(QString, country);
    QTemporaryDir dir;
    // The tag is written before the notifier exists, so the notifier must pick it up when it is
    // constructed.
    Preferences prefs(dir.filePath(QStringLiteral("p.ini")));
    prefs.setString(QStringLiteral("app_locale"), stored);
    LocaleNotifier notifier(&prefs);
    QCOMPARE(notifier.state().languageCode, language);
    QCOMPARE(notifier.state().countryCode.value_or(QString()), country);
}

void TestL10n::freshInstallIsEnglishAndWritesOnlyOnPick() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.ini"));
    {
        Preferences prefs(file);
        LocaleNotifier notifier(&prefs);
        QCOMPARE(notifier.state().tag(), QStringLiteral("en"));
        // A fresh install shows English without writing the app_locale key.
        QVERIFY(!prefs.containsKey(QStringLiteral("app_locale")));
        // Two picks in a row; only the last, zh_TW, is checked in the notifier and in the reopened
        // file.
        notifier.setLocale(loc("en"));
        notifier.setLocale(loc("zh", "TW"));
        QCOMPARE(notifier.state().tag(), QStringLiteral("zh_TW"));
    }
    Preferences reopened(file);
    QCOMPARE(reopened.getString(QStringLiteral("app_locale")), QStringLiteral("zh_TW"));
    LocaleNotifier restored(&reopened);
    // The flag is looked up through the restored state, so restoring and the flag table are
    // checked together.
    QCOMPARE(languageFor(restored.state()).flag, QStringLiteral("🇹🇼"));
}

void TestL10n::flagOfLocale_data() {
    QTest::addColumn<AppLocale>("locale");
    QTest::addColumn<QString>("flag");
    QTest::newRow("fr") << loc("fr") << "🇫🇷";
    QTest::newRow("zh_CN") << loc("zh", "CN") << "🇨🇳";
    QTest::newRow("zh_TW") << loc("zh", "TW") << "🇹🇼";
    // pt_BR has no row of its own and takes the flag of pt. An unsupported language takes the
    // English flag.
    QTest::newRow("pt_BR matches pt") << loc("pt", "BR") << "🇵🇹";
    QTest::newRow("unknown gives English") << loc("sw") << "🇬🇧";
}

void TestL10n::flagOfLocale() {
    QFETCH(AppLocale, locale);
    QFETCH(QString, flag);
    QCOMPARE(languageFor(locale).flag, flag);
}

void TestL10n::lookupFallsBackToEnglishThenKey() {
    AppLocalizations english(loc("en"));
    QCOMPARE(english.translate(QStringLiteral("nav.claws")), QStringLiteral("Claws"));
    // A key missing from every table comes back unchanged.
    QCOMPARE(english.translate(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
    // An unsupported tag reads the English table.
    QCOMPARE(AppLocalizations(loc("sw")).translate(QStringLiteral("account.title")), QStringLiteral("Account"));
    // tableTag names the table a locale reads from. Plain zh reads the English table, while zh_TW
    // has its own.
    QCOMPARE(AppLocalizations::tableTag(loc("zh")), QStringLiteral("en"));
    QCOMPARE(AppLocalizations::tableTag(loc("zh", "TW")), QStringLiteral("zh_TW"));
}

void TestL10n::placeholdersAreFilledEverywhere() {
    const QString text = AppLocalizations(loc("en")).translate(QStringLiteral("claws.deleteConfirm"));
    // translate leaves {name} in the text; filling it is a separate step.
    QVERIFY(text.contains(QStringLiteral("{name}")));
    // Every occurrence of the named placeholder is replaced, and other placeholders are left as
    // they are.
    QCOMPARE(fillPlaceholder(QStringLiteral("{name} and {name}, {other}"), QStringLiteral("name"), QStringLiteral("A")),
             QStringLiteral("A and A, {other}"));
}

// English with any country, such as en_US, is accepted. zh needs a supported country, so zh_HK is
// rejected even though resolveLocale maps it to zh_CN.
void TestL10n::delegateSupport_data() {
    QTest::addColumn<AppLocale>("locale");
    QTest::addColumn<bool>("supported");
    QTest::newRow("en") << loc("en") << true;
    QTest::newRow("en_US") << loc("en", "US") << true;
    QTest::newRow("zh_CN") << loc("zh", "CN") << true;
    QTest::newRow("zh_HK") << loc("zh", "HK") << false;
    QTest::newRow("sw") << loc("sw") << false;
}

void TestL10n::delegateSupport() {
    QFETCH(AppLocale, locale);
    QFETCH(bool, supported);
    QCOMPARE(AppLocalizations::isSupported(locale), supported);
}

QTEST_GUILESS_MAIN(TestL10n)
#include "tst_l10n.moc"
