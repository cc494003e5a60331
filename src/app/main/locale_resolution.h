#pragma once

#include <optional>

#include <QList>

#include "core/l10n/app_locale.h"

// Picks the supported locale the interface uses for a wanted one: the same language and country,
// else the same language, else the first supported. Codes are compared in canonical form.
AppLocale resolveLocale(const std::optional<AppLocale>& wanted, const QList<AppLocale>& supported);
