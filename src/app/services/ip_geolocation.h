#pragma once

#include <chrono>

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "core/json.h"

// Picks the OVHcloud API endpoint nearest to the caller from an IP-geolocation JSON service
// ("countryCode", "continentCode"). The reply's status is not looked at; a reply that is not a JSON
// object, a failed connection, a reply larger than a location answer or one that does not end in
// time all give "ovh-eu". Never fails and prints nothing. Each look-up owns its connection, so a
// caller that goes away meanwhile only has to ignore the answer.
namespace IpGeolocation {

struct Options {
    // The whole address, path "/json/" and the "fields" query included. Empty: the build-time setting.
    QUrl url;
    // Covers connecting and the whole reply, so a reply that never ends cannot hold the caller.
    std::chrono::milliseconds timeout{std::chrono::seconds(5)};
    // A location answer is a few dozen bytes; anything past this is not one.
    qint64 maxBytes = 4096;
};

// "ovh-ca", "ovh-us" or "ovh-eu".
QCoro::Task<QString> detectOvhEndpoint(Options options);

// The endpoint a decoded reply leads to.
QString endpointFor(const Json& reply);
// The service's address under origin ("http://host:port"): path "/json/", "fields" selecting the two codes.
QUrl urlAt(const QString& origin);

} // namespace IpGeolocation
