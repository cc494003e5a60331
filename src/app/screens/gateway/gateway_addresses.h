#pragma once

#include <optional>

#include <QString>
#include <QUrl>

#include "models/claw.h"

// Where the web panel of an instance is found.
namespace GatewayAddresses {

// The gateway address with "?token=" and the percent-encoded token when the instance has one.
std::optional<QString> panelAddress(const Claw& claw);

// "https://" + ipAddress for instances on railway, exedev, render, northflank or vercel-sandbox.
std::optional<QString> fallbackAddress(const Claw& claw);

// The fall-back is loaded once, and never for an address already on the hosting platforms of
// railway, exedev, render or northflank.
bool shouldTryFallback(const QString& addressInTrouble, const std::optional<QString>& fallback, bool triedFallback);

// Scheme, host and port (the scheme's own when none is given) agree; addresses without a host
// have no origin to share.
bool sameOrigin(const QUrl& a, const QUrl& b);

// The "token" query value of an address, decoded; none when it does not parse or has none.
std::optional<QString> tokenOf(const QString& address);

} // namespace GatewayAddresses
