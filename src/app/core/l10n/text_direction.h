#pragma once

#include <Qt>

#include "core/l10n/app_locale.h"

// The application's layout direction for an interface language: right to left for Arabic, left to
// right for every other language.
Qt::LayoutDirection layoutDirectionFor(const AppLocale& locale);
