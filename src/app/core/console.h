#pragma once

#include <functional>

#include <QString>

#include "core/json.h"

// The one way the application writes to its console: one line per event, on standard output.
// Lines never carry secrets; printed bodies go through redactedBody().
namespace Console {

void print(const QString& line);

// Replaces where lines go (tests capture them); an empty sink restores standard output.
// Returns the sink that was in place.
using Sink = std::function<void(const QString&)>;
Sink setSink(Sink sink);

// The keys whose values never reach the console, at any depth of a printed body.
inline constexpr const char* secretBodyKeys[] = {"providerToken", "rootPassword", "gatewayToken"};

// A copy of body without the secret keys, at any depth.
Json redacted(const Json& body);

// The printed form of a body: compact JSON without the secret keys.
QString redactedBody(const Json& body);

} // namespace Console
