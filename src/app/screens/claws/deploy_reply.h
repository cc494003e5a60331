#pragma once

#include <optional>
#include <vector>

#include <QList>
#include <QString>

#include "core/json.h"
#include "models/deploy_tables.h"
#include "models/provision_progress.h"
#include "models/user.h"

// The pure steps of a deployment: the price sent, the texts read out of the backend's reply, and
// the log entries a new instance starts with. Nothing here touches the network or a screen.
namespace DeployReply {

// Texts taken from a reply are cut to this many characters before they are shown.
inline constexpr int maxShownLength = 500;
// Longer instance ids are refused: no backend makes them, and each would land in request paths.
inline constexpr int maxClawIdLength = 256;

// The first plan with that id, else a "$20/mo" row; its price text with everything but digits and
// "." removed, read as a number; 20 when that does not read.
double priceMonthly(const QList<DeployPlan>& plans, const QString& planId);

// A JSON value as text: a string as it stands, anything else in its compact JSON form.
QString textOf(const Json& value);
// textOf, cut to maxShownLength characters with an ellipsis.
QString shownTextOf(const Json& value);

// "AppUser(id: ..., isAnonymous: ...)" or "null", for console lines.
QString describeUser(const std::optional<AppUser>& user);
// "[NAME, NAME]" or "null": the variable names of a credential map, never its values.
QString describeVariableNames(const std::optional<StringMap>& tokens);

// The reply's "data": nothing when absent or null. Throws std::runtime_error when it is no object.
std::optional<Json> dataOf(const Json& reply);
// The instance id in its text form; nothing when absent, null or empty. Throws std::runtime_error
// for an id longer than maxClawIdLength.
std::optional<QString> clawIdOf(const Json& data);

// The entries a new instance's log starts with, all with the one timestamp: the creation, where the
// provider token came from, then the address and URL when the reply has them. Throws
// std::runtime_error for a "tokenSource" that is not text.
QList<LogEntry> seededLogEntries(const Json& data, const QString& timestamp);
// Each entry as {"timestamp", "level", "message"}, in this key order.
std::vector<Json> logEntriesJson(const QList<LogEntry>& entries);

} // namespace DeployReply
