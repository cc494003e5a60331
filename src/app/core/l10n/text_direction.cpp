/*
 * Only the language code counts: "ar" with any country is right to left.
 */
#include "core/l10n/text_direction.h"

Qt::LayoutDirection layoutDirectionFor(const AppLocale& locale) {
    return locale.languageCode == u"ar" ? Qt::RightToLeft : Qt::LeftToRight;
}
