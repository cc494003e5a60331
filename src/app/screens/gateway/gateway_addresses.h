#pragma once

#include <optional>

#include <QString>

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

// The "token" query value of an address, decoded; none when it does not parse or has none.
std::optional<QString> tokenOf(const QString& address);

} // namespace GatewayAddresses
