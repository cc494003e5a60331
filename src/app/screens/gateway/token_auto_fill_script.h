#pragma once

#include <QString>

// The script run in a gateway's web panel after each page load: it puts the token into the
// panel's token field and presses its Connect button. The token travels as a JSON string literal
// inside one function expression called at once, so nothing in it can end the literal and none of
// the script's names reach the page's global scope. Tries at once and, when that finds no field,
// again after 1, 2 and 3 seconds (the page's own timers).
namespace TokenAutoFillScript {

QString build(const QString& token);

} // namespace TokenAutoFillScript
