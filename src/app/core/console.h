#pragma once

#include <functional>
#include <string_view>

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

// Whether a member of that name is left out of printed bodies: "providerToken", "rootPassword" and
// "gatewayToken", and any name that, in any case, contains "token", "password" or "secret" or ends in "key".
bool isSecretKey(std::string_view name);

// A copy of body without the secret members, at any depth.
Json redacted(const Json& body);

// Longest printed body, in characters; a longer one is cut there and its whole length noted.
inline constexpr qsizetype maxPrintedBody = 4096;

// The printed form of a body: compact JSON without the secret members, at most maxPrintedBody characters
// followed by " … (N characters)".
QString redactedBody(const Json& body);

} // namespace Console
