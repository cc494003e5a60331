/*
 * Loads interface texts from JSON resources and looks keys up, falling back to English and then to
 * the key itself. table() caches each tag's parsed table in a process-wide map, and the references
 * it returns are what instances hold. translate() binds its table on first call unless a fixture
 * table was given to the constructor. tableTag() maps locales onto the translated tags. locales()
 * and isSupported() read the supported-languages list.
 */
#include "core/l10n/app_localizations.h"

#include <map>

#include <QFile>

#include "core/json.h"
#include "core/l10n/supported_languages.h"

namespace {

// A missing resource, unparsable text or a non-object gives an empty table, so lookups fall
// through to English or the key. Non-string members are skipped.
QHash<QString, QString> loadTable(const QString& tag) {
    QHash<QString, QString> table;
    QFile file(QStringLiteral(":/assets/l10n/%1.json").arg(tag));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const auto json = JsonUtil::parse(file.readAll());
    if (!json || !json->is_object())
        return table;
    for (auto it = json->begin(); it != json->end(); ++it) {
        if (it.value().is_string())
            table.insert(JsonUtil::qstr(it.key()), JsonUtil::qstr(it.value().get<std::string>()));
    }
    return table;
}

} // namespace

AppLocalizations::AppLocalizations(AppLocale locale)
    : m_locale(std::move(locale)) {}

AppLocalizations::AppLocalizations(AppLocale locale, const QHash<QString, QString>& translations)
    : m_locale(std::move(locale))
    , m_translations(&translations) {}

QString AppLocalizations::tableTag(const AppLocale& locale) {
    static const QStringList translated{QStringLiteral("fr"),    QStringLiteral("de"),    QStringLiteral("es"),
                                        QStringLiteral("pt"),    QStringLiteral("ja"),    QStringLiteral("ko"),
                                        QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("ru"),
                                        QStringLiteral("it"),    QStringLiteral("tr"),    QStringLiteral("ar"),
                                        QStringLiteral("vi")};
    const QString tag = locale.tag();
    // "zh_CN" stays "zh_CN"; "zh" without a country, "en" or "xx" all give "en".
    return translated.contains(tag) ? tag : QStringLiteral("en");
}

const QHash<QString, QString>& AppLocalizations::table(const QString& tag) {
    // Tables are constant for the process; each is parsed on its first use.
    static std::map<QString, QHash<QString, QString>> tables;
    auto it = tables.find(tag);
    if (it == tables.end())
        it = tables.emplace(tag, loadTable(tag)).first;
    return it->second;
}

QString AppLocalizations::translate(const QString& key) const {
    // The first translate() binds the locale's table; a fixture set by the constructor is kept.
    // The fixture hash must outlive this object, because only its address is held.
    if (!m_translations)
        m_translations = &table(tableTag(m_locale));
    if (auto it = m_translations->constFind(key); it != m_translations->constEnd())
        return *it;
    const auto& english = table(QStringLiteral("en"));
    if (auto it = english.constFind(key); it != english.constEnd())
        return *it;
    return key;
}

QList<AppLocale> AppLocalizations::locales() {
    QList<AppLocale> result;
    for (const LocaleInfo& info : supportedLanguages())
        result.append(info.locale);
    return result;
}

bool AppLocalizations::isSupported(const AppLocale& locale) {
    for (const LocaleInfo& info : supportedLanguages()) {
        // An entry without a country accepts any country: ("fr","CA") matches fr. ("zh", none)
        // matches neither Chinese entry, since both carry a country.
        if (info.locale.languageCode == locale.languageCode &&
            (!info.locale.countryCode || info.locale.countryCode == locale.countryCode))
            return true;
    }
    return false;
}

QString fillPlaceholder(QString text, const QString& placeholder, const QString& value) {
    // QString::replace changes every occurrence. text arrives by value, so the caller's string is
    // left as it was.
    return text.replace(u'{' + placeholder + u'}', value);
}
