#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

// The Secret Service reports an item it could not unlock (a locked keyring whose prompt was dismissed or
// denied) just like an item that is not there. After such a "not found", this asks the service itself:
// the reason the answer cannot be trusted, or nothing when the item is really absent.
namespace SecretServiceProbe {

// service and key as the keychain library files them ("server" and "user" attributes).
QCoro::Task<std::optional<QString>> whyNotFoundIsUncertain(QString service, QString key);

} // namespace SecretServiceProbe
