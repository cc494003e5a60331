/*
 * Checks the localisation tables and how the app uses them. The English table from the resource
 * file is read once in initTestCase and is the reference for every translated language. Each table
 * must have the same keys in the same order and keep placeholders, product names, line breaks,
 * name quoting and its language's rule for the noun Claw, besides matching the texts fixed in
 * kGivenRows. Further tests check that AppLocalizations finds every key without falling back,
 * falls back to English and then to the key, and picks the layout direction per locale. A last
 * test renders account texts and the language picker in a fixed-size window without clipping and
 * saves screenshots.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPixmap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "core/json.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/supported_languages.h"
#include "core/l10n/text_direction.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/bottom_sheet.h"
#include "navigation/main_navigation.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/locale_provider.h"
#include "widgets/language_selector.h"

namespace {

using Entries = QList<std::pair<QString, QString>>;

// A table as the resource file holds it, in file order.
Entries readTable(const QString& tag) {
    // A missing resource or a document that is not a JSON object gives an empty list, which the
    // key-order comparison then reports. A value that is not a string stays under a marker text,
    // so its key still counts.
    Entries entries;
    QFile file(QStringLiteral(":/assets/l10n/%1.json").arg(tag));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const auto json = JsonUtil::parse(file.readAll());
    if (!json || !json->is_object())
        return entries;
    for (auto it = json->begin(); it != json->end(); ++it)
        entries.append({JsonUtil::qstr(it.key()), it.value().is_string() ? JsonUtil::qstr(it.value().get<std::string>())
                                                                         : QStringLiteral("<not text>")});
    return entries;
}

QMap<QString, int> placeholders(const QString& text) {
    // Counts each distinct placeholder, so "{m} min {s} s" gives {m}:1 and {s}:1. Equal maps mean
    // the same names the same number of times, in any order.
    static const QRegularExpression placeholder(QStringLiteral("\\{\\w+\\}"));
    QMap<QString, int> counts;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        ++counts[it.next().captured()];
    return counts;
}

// The English noun, not the "Claw" inside "OpenClaw".
bool hasEnglishClaw(const QString& text) {
    // The negative lookbehind skips a Claw preceded by Open: "OpenClaw" does not match, while
    // "Claws" and "OpenClaw Claw" do.
    static const QRegularExpression claw(QStringLiteral("(?<!Open)Claw"));
    return claw.match(text).hasMatch();
}

bool containsAny(const QString& text, const QStringList& words) {
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return text.contains(w); });
}

// Each of these names found in an English text must appear unchanged in the translation.
const QStringList kProductNames{QStringLiteral("OpenClaw"),   QStringLiteral("GCP"),   QStringLiteral("Vultr"),
                                QStringLiteral("Node.js 22"), QStringLiteral("Nginx"), QStringLiteral("rclone"),
                                QStringLiteral("FUSE"),       QStringLiteral("VFS"),   QStringLiteral("API")};
// A text equal to this must stay identical in every language.
const QString kWholeProductText = QStringLiteral("xAI Grok Code Fast");

// The translated noun of the languages that translate it, as stems that cover its inflections.
const QMap<QString, QStringList>& clawWords() {
    // A language listed here must use one of its stems wherever English has Claw. Every other
    // language keeps the English word and must contain none of these stems.
    static const QMap<QString, QStringList> words{
        {QStringLiteral("ru"), {QStringLiteral("Коготь"), QStringLiteral("Когт")}},
        {QStringLiteral("it"), {QStringLiteral("Artigli")}},
        {QStringLiteral("tr"), {QStringLiteral("Pençe")}},
        {QStringLiteral("ar"), {QStringLiteral("مخلب"), QStringLiteral("مخالب")}},
        {QStringLiteral("vi"), {QStringLiteral("Vuốt")}},
    };
    return words;
}

// One fixed expectation: the key, the language tag and the exact UTF-16 text the table must hold
// for it.
struct GivenRow {
    const char* key;
    const char* tag;
    const char16_t* text;
};

// Texts fixed in every language.
constexpr GivenRow kGivenRows[] = {
    {"nav.claws", "fr", u"Claws"},
    {"nav.claws", "de", u"Claws"},
    {"nav.claws", "es", u"Claws"},
    {"nav.claws", "pt", u"Claws"},
    {"nav.claws", "ja", u"Claws"},
    {"nav.claws", "ko", u"Claws"},
    {"nav.claws", "zh_CN", u"Claws"},
    {"nav.claws", "zh_TW", u"Claws"},
    {"nav.claws", "ru", u"Когти"},
    {"nav.claws", "it", u"Artigli"},
    {"nav.claws", "tr", u"Pençeler"},
    {"nav.claws", "ar", u"المخالب"},
    {"nav.claws", "vi", u"Vuốt"},
    {"claws.deleteConfirm", "fr", u"Êtes-vous sûr de vouloir supprimer « {name} » ? Cette action est irréversible."},
    {"claws.deleteConfirm", "de",
     u"Möchten Sie „{name}\" wirklich löschen? Diese Aktion kann nicht rückgängig gemacht werden."},
    {"claws.deleteConfirm", "es",
     u"¿Estás seguro de que deseas eliminar \"{name}\"? Esta acción no se puede deshacer."},
    {"claws.deleteConfirm", "pt", u"Tem certeza de que deseja excluir \"{name}\"? Esta ação não pode ser desfeita."},
    {"claws.deleteConfirm", "ja", u"「{name}」を削除してもよろしいですか？この操作は元に戻せません。"},
    {"claws.deleteConfirm", "ko", u"\"{name}\"을(를) 삭제하시겠습니까? 이 작업은 되돌릴 수 없습니다."},
    {"claws.deleteConfirm", "zh_CN", u"确定要删除「{name}」吗？此操作不可撤销。"},
    {"claws.deleteConfirm", "zh_TW", u"確定要刪除「{name}」嗎？此操作無法復原。"},
    {"claws.deleteConfirm", "ru", u"Вы уверены, что хотите удалить «{name}»? Это действие нельзя отменить."},
    {"claws.deleteConfirm", "it", u"Sei sicuro di voler eliminare \"{name}\"? Questa azione non può essere annullata."},
    {"claws.deleteConfirm", "tr", u"\"{name}\" öğesini silmek istediğinizden emin misiniz? Bu işlem geri alınamaz."},
    {"claws.deleteConfirm", "ar", u"هل أنت متأكد من حذف \"{name}\"؟ لا يمكن التراجع عن هذا الإجراء."},
    {"claws.deleteConfirm", "vi", u"Bạn có chắc muốn xóa \"{name}\"? Hành động này không thể hoàn tác."},
    {"card.min", "fr", u"{m} min {s} s"},
    {"card.min", "de", u"{m} Min {s} Sek"},
    {"card.min", "es", u"{m} min {s} seg"},
    {"card.min", "pt", u"{m} min {s} seg"},
    {"card.min", "ja", u"{m}分{s}秒"},
    {"card.min", "ko", u"{m}분 {s}초"},
    {"card.min", "zh_CN", u"{m} 分 {s} 秒"},
    {"card.min", "zh_TW", u"{m} 分 {s} 秒"},
    {"card.min", "ru", u"{m} мин {s} сек"},
    {"card.min", "it", u"{m} min {s} sec"},
    {"card.min", "tr", u"{m} dk {s} sn"},
    {"card.min", "ar", u"{m} دقيقة {s} ثانية"},
    {"card.min", "vi", u"{m} phút {s} giây"},
    {"chat.greeting", "fr", u"Comment puis-je vous\naider aujourd'hui ?"},
    {"chat.greeting", "de", u"Wie kann ich Ihnen\nheute helfen?"},
    {"chat.greeting", "es", u"¿Cómo puedo ayudarte\nhoy?"},
    {"chat.greeting", "pt", u"Como posso ajudar\nvocê hoje?"},
    {"chat.greeting", "ja", u"今日は何を\nお手伝いしましょうか？"},
    {"chat.greeting", "ko", u"오늘 무엇을\n도와드릴까요?"},
    {"chat.greeting", "zh_CN", u"今天我能帮你\n做什么？"},
    {"chat.greeting", "zh_TW", u"今天我能幫你\n做什麼？"},
    {"chat.greeting", "ru", u"Чем я могу\nвам помочь?"},
    {"chat.greeting", "it", u"Come posso aiutarti\noggi?"},
    {"chat.greeting", "tr", u"Bugün size nasıl\nyardımcı olabilirim?"},
    {"chat.greeting", "ar", u"كيف يمكنني\nمساعدتك اليوم؟"},
    {"chat.greeting", "vi", u"Hôm nay tôi có thể\ngiúp gì cho bạn?"},
    {"common.ok", "fr", u"OK"},
    {"common.ok", "de", u"OK"},
    {"common.ok", "es", u"OK"},
    {"common.ok", "pt", u"OK"},
    {"common.ok", "ja", u"OK"},
    {"common.ok", "ko", u"확인"},
    {"common.ok", "zh_CN", u"确定"},
    {"common.ok", "zh_TW", u"確定"},
    {"common.ok", "ru", u"OK"},
    {"common.ok", "it", u"OK"},
    {"common.ok", "tr", u"Tamam"},
    {"common.ok", "ar", u"حسناً"},
    {"common.ok", "vi", u"OK"},
    {"cloudStorage.configured", "fr", u"remote(s) configuré(s)"},
    {"cloudStorage.configured", "de", u"Remote(s) konfiguriert"},
    {"cloudStorage.configured", "es", u"remoto(s) configurado(s)"},
    {"cloudStorage.configured", "pt", u"remoto(s) configurado(s)"},
    {"cloudStorage.configured", "ja", u"個のリモートが設定済み"},
    {"cloudStorage.configured", "ko", u"개 리모트 구성됨"},
    {"cloudStorage.configured", "zh_CN", u"个远程已配置"},
    {"cloudStorage.configured", "zh_TW", u"個遠端已設定"},
    {"cloudStorage.configured", "ru", u"удалённых настроено"},
    {"cloudStorage.configured", "it", u"remoto/i configurato/i"},
    {"cloudStorage.configured", "tr", u"uzak yapılandırıldı"},
    {"cloudStorage.configured", "ar", u"بعيد(ة) مكوّن"},
    {"cloudStorage.configured", "vi", u"remote đã cấu hình"},
};

// The languages checked against English; "en" is the reference and is not in this list.
const QStringList kTranslatedTags{
    QStringLiteral("fr"), QStringLiteral("de"),    QStringLiteral("es"),    QStringLiteral("pt"), QStringLiteral("ja"),
    QStringLiteral("ko"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("ru"), QStringLiteral("it"),
    QStringLiteral("tr"), QStringLiteral("ar"),    QStringLiteral("vi")};

// The quoting a language must put around {name} where English has "{name}". Tags not matched here
// use plain double quotes.
QString quotedName(const QString& tag) {
    if (tag == u"fr")
        return QStringLiteral("« {name} »");
    if (tag == u"ru")
        return QStringLiteral("«{name}»");
    if (tag == u"ja" || tag == u"zh_CN" || tag == u"zh_TW")
        return QStringLiteral("「{name}」");
    if (tag == u"de")
        return QStringLiteral("„{name}\"");
    return QStringLiteral("\"{name}\"");
}

} // namespace

class TestTranslationTables final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void tablesKeepTheRules_data();
    void tablesKeepTheRules();
    void noLookupFallsBack_data();
    void noLookupFallsBack();
    void missingKeyFallsBackToEnglish();
    void layoutDirection_data();
    void layoutDirection();
    void accountTextsAndLanguageSheetRender_data();
    void accountTextsAndLanguageSheetRender();

private:
    // English entries in resource order, set once in initTestCase and read by every later test.
    Entries m_english;
};

void TestTranslationTables::initTestCase() {
    AppTheme::apply(*qApp);
    m_english = readTable(QStringLiteral("en"));
    // The English key count is pinned, so adding or removing a key fails here until this number
    // changes with it.
    QCOMPARE(m_english.size(), 172);
}

void TestTranslationTables::tablesKeepTheRules_data() {
    QTest::addColumn<QString>("tag");
    for (const QString& tag : kTranslatedTags)
        QTest::newRow(qPrintable(tag)) << tag;
}

void TestTranslationTables::tablesKeepTheRules() {
    QFETCH(QString, tag);
    const Entries entries = readTable(tag);
    // table serves lookups and keys keeps file order. A duplicate key appears twice in keys and
    // fails the order comparison, while the hash keeps its later text.
    QHash<QString, QString> table;
    QStringList keys;
    for (const auto& [key, text] : entries) {
        table.insert(key, text);
        keys.append(key);
    }
    QStringList englishKeys;
    for (const auto& entry : m_english)
        englishKeys.append(entry.first);
    QCOMPARE(keys, englishKeys); // every key, none extra, in the English order

    QStringList otherClawWords;
    for (const QStringList& words : clawWords())
        otherClawWords += words;
    // Picks which branch of the Claw rule applies to this language.
    const bool translatesClaw = clawWords().contains(tag);

    QStringList problems;
    // Issues are collected for all keys before one QVERIFY2, so a single run lists every problem
    // of the language instead of stopping at the first.
    for (const auto& [key, english] : m_english) {
        // A key the table lacks yields an empty string here and is reported as empty text.
        const QString text = table.value(key);
        const auto problem = [&](const QString& what) {
            problems.append(QStringLiteral("%1: %2 in \"%3\"").arg(key, what, text));
        };
        if (text.trimmed().isEmpty())
            problem(QStringLiteral("empty text"));
        if (placeholders(text) != placeholders(english))
            problem(QStringLiteral("placeholders differ from English"));
        for (const QString& name : kProductNames) {
            if (english.contains(name) && !text.contains(name))
                problem(QStringLiteral("product name %1 lost").arg(name));
        }
        if (english == kWholeProductText && text != english)
            problem(QStringLiteral("product text translated"));
        if (translatesClaw) {
            if (hasEnglishClaw(text))
                problem(QStringLiteral("English Claw left"));
            // A translating language must contain one of its stems, e.g. tr with stem "Pençe" is
            // satisfied by "Pençeler".
            if (hasEnglishClaw(english) && !containsAny(text, clawWords().value(tag)))
                problem(QStringLiteral("translated Claw missing"));
        } else {
            // Other languages keep Claw where English has it and must not borrow a translating
            // language's stem.
            if (hasEnglishClaw(english) && !hasEnglishClaw(text))
                problem(QStringLiteral("English Claw missing"));
            if (containsAny(text, otherClawWords))
                problem(QStringLiteral("Claw translated"));
        }
        // Applies only where English quotes the name as "{name}". fr must then contain "« {name}
        // »" with its inner spaces, while ru must not have them.
        if (english.contains(QStringLiteral("\"{name}\"")) && !text.contains(quotedName(tag)))
            problem(QStringLiteral("name not quoted as %1").arg(quotedName(tag)));
        // The newline count must match English. When it does, no break may sit at the very start
        // or end, e.g. "Wie kann ich Ihnen\nheute helfen?" passes.
        if (text.count(u'\n') != english.count(u'\n'))
            problem(QStringLiteral("line breaks differ from English"));
        else if (text.contains(u'\n') && (text.startsWith(u'\n') || text.endsWith(u'\n')))
            problem(QStringLiteral("line break at an end"));
    }
    // Fixed rows for this tag must match exactly; rows for other tags are skipped.
    for (const GivenRow& row : kGivenRows) {
        if (tag == QLatin1String(row.tag) && table.value(QLatin1String(row.key)) != QString::fromUtf16(row.text))
            problems.append(QStringLiteral("%1: differs from the fixed text \"%2\"")
                                .arg(QLatin1String(row.key), QString::fromUtf16(row.text)));
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestTranslationTables::noLookupFallsBack_data() {
    // Same rows as the table test, one per translated language.
    tablesKeepTheRules_data();
}

void TestTranslationTables::noLookupFallsBack() {
    QFETCH(QString, tag);
    // The locale built from the tag must map back to the same table tag, so the lookups below read
    // this language's table and not a neighbour's.
    const AppLocalizations l10n(AppLocale::fromTag(tag));
    QCOMPARE(AppLocalizations::tableTag(l10n.locale()), tag);
    const auto& table = AppLocalizations::table(tag);
    QStringList problems;
    for (const auto& [key, english] : m_english) {
        // translate gives the key itself when no table has it, and the English text when only
        // English has it.
        const QString text = l10n.translate(key);
        if (text == key)
            problems.append(QStringLiteral("%1: falls back to the key").arg(key));
        // "OK", "Claws" and the like are the same word in some languages: then only the table can tell.
        else if (text == english && !table.contains(key))
            problems.append(QStringLiteral("%1: falls back to English").arg(key));
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// A translated table that lacks a key shows the English text for it, and the key only when English lacks it too.
void TestTranslationTables::missingKeyFallsBackToEnglish() {
    // A table holding only this key, so each other key of the French locale must come from
    // English.
    const QHash<QString, QString> fixture{{QStringLiteral("account.title"), QStringLiteral("Compte (fixture)")}};
    const AppLocalizations l10n(AppLocale::fromTag(QStringLiteral("fr")), fixture);

    QCOMPARE(l10n.translate(QStringLiteral("account.title")), QStringLiteral("Compte (fixture)"));
    QCOMPARE(l10n.translate(QStringLiteral("account.guest")), QStringLiteral("Guest"));
    QCOMPARE(l10n.translate(QStringLiteral("account.signOutConfirm")),
             QStringLiteral("Are you sure you want to sign out?"));
    // A key that English lacks as well comes back unchanged.
    QCOMPARE(l10n.translate(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
}

void TestTranslationTables::layoutDirection_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("ar") << "ar" << Qt::RightToLeft;
    // A country suffix must still pick the Arabic direction, and a tag without a table must give
    // left-to-right.
    QTest::newRow("ar with a country") << "ar_EG" << Qt::RightToLeft;
    QTest::newRow("en") << "en" << Qt::LeftToRight;
    QTest::newRow("de") << "de" << Qt::LeftToRight;
    QTest::newRow("ja") << "ja" << Qt::LeftToRight;
    QTest::newRow("zh_TW") << "zh_TW" << Qt::LeftToRight;
    QTest::newRow("unsupported language") << "he" << Qt::LeftToRight;
}

void TestTranslationTables::layoutDirection() {
    QFETCH(QString, tag);
    QFETCH(Qt::LayoutDirection, direction);
    QCOMPARE(layoutDirectionFor(AppLocale::fromTag(tag)), direction);
}

void TestTranslationTables::accountTextsAndLanguageSheetRender_data() {
    QTest::addColumn<QString>("tag");
    QTest::newRow("ja") << "ja";
    QTest::newRow("ar") << "ar";
    QTest::newRow("de") << "de";
}

void TestTranslationTables::accountTextsAndLanguageSheetRender() {
    QFETCH(QString, tag);
    QTemporaryDir dir;
    // Preferences live in a temporary file, so setting the locale here never touches a stored user
    // choice.
    Preferences preferences(dir.filePath(QStringLiteral("prefs.ini")));
    PlatformServices platform;
    platform.preferences = &preferences;
    RootScope scope(platform);
    const AppLocale locale = AppLocale::fromTag(tag);
    // The locale goes through the provider the selector reads, and the application direction is
    // set to match. The scope guard restores left-to-right even when a check fails, so the next
    // row starts from the default.
    scope.read(localeProvider).setLocale(locale);
    qApp->setLayoutDirection(layoutDirectionFor(locale));
    const auto restoreDirection = qScopeGuard([] { qApp->setLayoutDirection(Qt::LeftToRight); });
    const AppLocalizations l10n(locale);

    // Stands in for the account tab: its texts as plain labels.
    auto* account = new QWidget;
    auto* accountLayout = new QVBoxLayout(account);
    accountLayout->setContentsMargins(24, 24, 24, 24);
    const char* const accountKeys[] = {"account.title",         "account.guestAccount",   "account.guest",
                                       "account.linkGoogle",    "account.signIn",         "account.helpSupport",
                                       "account.privacyPolicy", "account.termsOfService", "account.signOut",
                                       "account.signOutConfirm"};
    for (const char* key : accountKeys) {
        auto* label = new QLabel(l10n.translate(QLatin1String(key)));
        // The first key, the title, gets the headline style. The pointer comparison holds because
        // key is taken from the same array.
        AppTheme::applyTextStyle(label, key == accountKeys[0] ? TextStyle::headlineMedium : TextStyle::bodyLarge);
        accountLayout->addWidget(label);
    }
    accountLayout->addStretch();

    QWidget window;
    // Fixed size: the checks below require that no text grows the window beyond it.
    window.resize(1100, 760);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 8);
    auto* selector = new LanguageSelector(scope);
    bar->addWidget(selector);
    bar->addStretch();
    layout->addLayout(bar);
    // Index 2 is the account page. Making it current lays out and shows its labels for the
    // clipping check.
    auto* nav = new MainNavigation(scope, {new QLabel(l10n.translate(QStringLiteral("claws.title"))),
                                           new QLabel(l10n.translate(QStringLiteral("config.title"))), account});
    layout->addWidget(nav, 1);
    nav->setCurrentIndex(2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.layoutDirection(), layoutDirectionFor(locale));
    QCOMPARE(selector->shownFlag(), languageFor(locale).flag);
    // The x position of a named tab in window coordinates. In Arabic the account tab must lie left
    // of the claws tab; in the other rows it lies right of it.
    const auto xOf = [&](const char* name) {
        return nav->findChild<QWidget*>(QLatin1String(name))->mapTo(&window, QPoint()).x();
    };
    if (tag == u"ar")
        QVERIFY(xOf("tabAccount") < xOf("tabClaws"));
    else
        QVERIFY(xOf("tabClaws") < xOf("tabAccount"));

    // A label counts as clipped when it is visible, not empty and narrower than its size hint.
    const auto clipped = [](QWidget* root) {
        QStringList texts;
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty() && label->width() < label->sizeHint().width())
                texts.append(label->text());
        }
        return texts;
    };
    QVERIFY2(clipped(&window).isEmpty(), qPrintable(clipped(&window).join(u", ")));
    QCOMPARE(window.size(), QSize(1100, 760)); // no text pushed the window wider or taller

    // Screenshots go to BRIMLET_TEST_ARTIFACTS, or to brimlet-artifacts in the temp directory when
    // that is unset. Each is named tag_name.png, e.g. ar_account_tab.png.
    QString artifacts = qEnvironmentVariable("BRIMLET_TEST_ARTIFACTS");
    if (artifacts.isEmpty())
        artifacts = QDir::temp().filePath(QStringLiteral("brimlet-artifacts"));
    QVERIFY(QDir().mkpath(artifacts));
    const auto save = [&](QWidget* widget, const QString& name) {
        QVERIFY(widget->grab().save(QDir(artifacts).filePath(QStringLiteral("%1_%2.png").arg(tag, name))));
    };
    save(&window, QStringLiteral("account_tab"));

    // The row for the current language, named language_<tag>, must become visible and wider than
    // 200 pixels once the sheet is open, and carry a currentMark child.
    BottomSheet* sheet = selector->showLanguagePicker();
    QVERIFY(sheet);
    auto* current = sheet->findChild<QWidget*>(QStringLiteral("language_") + tag);
    QVERIFY(current);
    QTRY_VERIFY(current->isVisible() && current->width() > 200);
    QVERIFY(current->findChild<QWidget*>(QStringLiteral("currentMark")));
    QVERIFY2(clipped(sheet->content()).isEmpty(), qPrintable(clipped(sheet->content()).join(u", ")));
    save(&window, QStringLiteral("language_sheet"));
    // The whole list, also the rows the sheet scrolls to, on the sheet's colour.
    QPixmap list(sheet->content()->size());
    // Rendering into a pixmap the content's size also covers rows outside the sheet's visible
    // area, which the window grab misses. The fill gives transparent parts the sheet's background.
    list.fill(AppColors::surface());
    sheet->content()->render(&list, QPoint(), QRegion(), QWidget::DrawChildren);
    QVERIFY(list.save(QDir(artifacts).filePath(QStringLiteral("%1_language_list.png").arg(tag))));
}

// QTEST_MAIN creates a full QApplication, which the widget rendering test needs.
QTEST_MAIN(TestTranslationTables)
#include "tst_translation_tables.moc"
