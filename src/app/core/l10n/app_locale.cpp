/*
 * Parses stored tags: "zh_CN" gives zh with CN, "en" or "a_b_c" the first part alone.
 */
#include "core/l10n/app_locale.h"

#include <QStringList>

AppLocale AppLocale::fromTag(const QString& tag) {
    const QStringList parts = tag.split(u'_');
    if (parts.size() == 2)
        return AppLocale{parts.at(0), parts.at(1)};
    return AppLocale{parts.at(0), std::nullopt};
}
