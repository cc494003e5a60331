/*
 * Turns the build-time host-name suffix rows into a table that is built once on first use, and
 * answers whether an address holds one provider's suffix, or any row's suffix, as a substring
 * anywhere in it. The instance domain is converted once and cached the same way.
 */
#include "models/hosting_suffixes.h"

#include <algorithm>

#include "brimlet/build_settings.h"

namespace HostingSuffixes {

const QList<Row>& rows() {
    static const QList<Row> table = [] {
        QList<Row> result;
        for (const auto& row : BuildSettings::hostingSuffixes)
            result.append(Row{QString::fromUtf8(row.providerId), QString::fromUtf8(row.suffix)});
        return result;
    }();
    return table;
}

// When two rows share a provider id, the first one's suffix is returned.
QString suffixOf(const QString& providerId) {
    for (const Row& row : rows()) {
        if (row.providerId == providerId)
            return row.suffix;
    }
    return {};
}

bool holds(const QString& address, const QString& providerId) {
    const QString suffix = suffixOf(providerId);
    return !suffix.isEmpty() && address.contains(suffix);
}

bool holdsAny(const QString& address) {
    return std::any_of(rows().cbegin(), rows().cend(),
                       [&](const Row& row) { return !row.suffix.isEmpty() && address.contains(row.suffix); });
}

} // namespace HostingSuffixes

QString instanceDomain() {
    static const QString domain = QString::fromUtf8(BuildSettings::instanceDomain);
    return domain;
}
