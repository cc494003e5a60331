/*
 * Holds the fixed list of interface languages, each with its flag and native name, built once on
 * first call. Resolves a locale to its entry in that list.
 */
#include "core/l10n/supported_languages.h"

const QList<LocaleInfo>& supportedLanguages() {
    // English must stay first: languageFor() falls back to first(), and locales() lists entries in
    // this order. Chinese alone carries country codes, so two entries share "zh".
    static const QList<LocaleInfo> languages{
        {{QStringLiteral("en"), std::nullopt}, QStringLiteral("🇬🇧"), QStringLiteral("English")},
        {{QStringLiteral("fr"), std::nullopt}, QStringLiteral("🇫🇷"), QStringLiteral("Français")},
        {{QStringLiteral("de"), std::nullopt}, QStringLiteral("🇩🇪"), QStringLiteral("Deutsch")},
        {{QStringLiteral("es"), std::nullopt}, QStringLiteral("🇪🇸"), QStringLiteral("Español")},
        {{QStringLiteral("pt"), std::nullopt}, QStringLiteral("🇵🇹"), QStringLiteral("Português")},
        {{QStringLiteral("ja"), std::nullopt}, QStringLiteral("🇯🇵"), QStringLiteral("日本語")},
        {{QStringLiteral("ko"), std::nullopt}, QStringLiteral("🇰🇷"), QStringLiteral("한국어")},
        {{QStringLiteral("zh"), QStringLiteral("CN")}, QStringLiteral("🇨🇳"), QStringLiteral("简体中文")},
        {{QStringLiteral("zh"), QStringLiteral("TW")}, QStringLiteral("🇹🇼"), QStringLiteral("繁體中文")},
        {{QStringLiteral("ru"), std::nullopt}, QStringLiteral("🇷🇺"), QStringLiteral("Русский")},
        {{QStringLiteral("it"), std::nullopt}, QStringLiteral("🇮🇹"), QStringLiteral("Italiano")},
        {{QStringLiteral("tr"), std::nullopt}, QStringLiteral("🇹🇷"), QStringLiteral("Türkçe")},
        {{QStringLiteral("ar"), std::nullopt}, QStringLiteral("🇸🇦"), QStringLiteral("العربية")},
        {{QStringLiteral("vi"), std::nullopt}, QStringLiteral("🇻🇳"), QStringLiteral("Tiếng Việt")},
    };
    return languages;
}

const LocaleInfo& languageFor(const AppLocale& locale) {
    for (const LocaleInfo& info : supportedLanguages()) {
        // The same match as isSupported(): ("pt","BR") gives the Português entry, while
        // ("zh","HK") and ("zh", none) match nothing here.
        if (info.locale.languageCode == locale.languageCode &&
            (!info.locale.countryCode || info.locale.countryCode == locale.countryCode))
            return info;
    }
    // Any locale left unmatched, such as "xx" or ("zh","HK"), gets the English entry.
    return supportedLanguages().first();
}
