#include "main/locale_resolution.h"

#include <QHash>
#include <QString>

namespace {

// Deprecated language codes map to their current ones ("iw" is "he").
QString canonicalLanguage(const QString& code) {
    static const QHash<QString, QString> replaced{
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")}, {QStringLiteral("tl"), QStringLiteral("fil")}};
    const QString lower = code.toLower();
    return replaced.value(lower, lower);
}

QString canonicalCountry(const std::optional<QString>& code) {
    if (!code)
        return QString();
    static const QHash<QString, QString> replaced{
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")}};
    const QString upper = code->toUpper();
    return replaced.value(upper, upper);
}

} // namespace

AppLocale resolveLocale(const std::optional<AppLocale>& wanted, const QList<AppLocale>& supported) {
    if (supported.isEmpty())
        return wanted.value_or(AppLocale{QStringLiteral("en"), std::nullopt});
    if (!wanted)
        return supported.first();
    const QString language = canonicalLanguage(wanted->languageCode);
    const QString country = canonicalCountry(wanted->countryCode);
    for (const AppLocale& candidate : supported) {
        if (canonicalLanguage(candidate.languageCode) == language && canonicalCountry(candidate.countryCode) == country)
            return candidate;
    }
    for (const AppLocale& candidate : supported) {
        if (canonicalLanguage(candidate.languageCode) == language)
            return candidate;
    }
    return supported.first();
}
