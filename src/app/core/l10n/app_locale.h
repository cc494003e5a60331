#pragma once

#include <optional>

#include <QString>

// A language code and, for the Chinese variants, a country code.
struct AppLocale {
    QString languageCode;
    std::optional<QString> countryCode;

    // "en", "zh_CN": the language code, joined to the country code by "_" where there is one.
    QString tag() const { return countryCode ? languageCode + u'_' + *countryCode : languageCode; }

    // Splits a stored tag at every "_": exactly two parts give language and country, any other
    // count the first part alone.
    static AppLocale fromTag(const QString& tag);

    friend bool operator==(const AppLocale&, const AppLocale&) = default;
};
