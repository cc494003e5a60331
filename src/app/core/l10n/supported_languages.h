#pragma once

#include <QList>
#include <QString>

#include "core/l10n/app_locale.h"

// One language the interface is offered in.
struct LocaleInfo {
    AppLocale locale;
    QString flag;
    QString nativeName;
};

// The fourteen languages, in the order of the language sheet and of the supported locales.
const QList<LocaleInfo>& supportedLanguages();

// The first entry whose language code equals the locale's and whose country code is absent or
// equal to the locale's; the English entry when none matches.
const LocaleInfo& languageFor(const AppLocale& locale);
