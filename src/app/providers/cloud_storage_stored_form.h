#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/json.h"
#include "models/cloud_storage_config.h"

// How the remotes are kept on the machine: a list without secret fields for the preferences
// store, and one object of remote id to secret values for the secure store.
namespace CloudStorageStoredForm {

// The stored list; empty when it is absent, not a JSON list, or any one item does not read (a
// partly read list would later be saved over the full one).
QList<CloudStorageRemote> decodeRemotes(const std::optional<QString>& text);

// The secure entry as an object; absent or bad JSON gives an empty one.
Json decodeSecrets(const std::optional<QString>& text);

// The stored remote with its secret values joined in, in form order: the secure entry's value,
// else a secret the list itself still carries (an older list); carriesSecret is set when the
// list holds any secret field.
StringMap joinSecrets(const CloudStorageRemote& stored, const Json& secrets, bool& carriesSecret);

struct Split {
    Json list;    // for the preferences store
    Json secrets; // for the secure store; empty when no remote has a secret value
};

// Splits the remotes for saving; empty secret values are left out altogether.
Split split(const QList<CloudStorageRemote>& remotes);

} // namespace CloudStorageStoredForm
