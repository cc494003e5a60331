#pragma once

#include <QList>
#include <QString>

// The hosting platforms' host-name suffixes and the maker's instance domain, as configured at build time.
namespace HostingSuffixes {

struct Row {
    QString providerId;
    QString suffix;
};

// Every row, in the configured order.
const QList<Row>& rows();

// The suffix of providerId; empty when it has no row.
QString suffixOf(const QString& providerId);

// True when address holds the suffix of providerId anywhere in it. Empty suffixes hold nowhere.
bool holds(const QString& address, const QString& providerId);

// True when address holds the suffix of any row.
bool holdsAny(const QString& address);

} // namespace HostingSuffixes

// The domain under which the maker's service gives instances their subdomains.
QString instanceDomain();
