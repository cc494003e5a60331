/*
 * Converts cloud-storage remotes between their in-memory form and two stored texts: a JSON list
 * with the secret fields removed, and a JSON object of remote id to secret values. split is the
 * saving path; it sorts each remote's config entries by the secret flag of the remote type's field
 * definition. decodeRemotes and decodeSecrets read the two texts back and fall back to empty on
 * absent or bad JSON. joinSecrets then rebuilds one remote's full config from the stored remote
 * and the decoded secrets object.
 */
#include "providers/cloud_storage_stored_form.h"

namespace {

// Linear scan for the first entry with the key; the pointer refers into the map and holds only
// while the map is unchanged.
const QString* lookup(const StringMap& map, const QString& key) {
    for (const auto& [k, v] : map) {
        if (k == key)
            return &v;
    }
    return nullptr;
}

// False for a key the remote's type does not define, so split keeps such keys with the ordinary
// settings.
bool isSecret(const CloudStorageRemote& remote, const QString& key) {
    const StorageFieldDef* def = remote.type.field(key);
    return def && def->isSecret;
}

// The secret values of one remote; anything that is not non-empty text is skipped.
StringMap secretsOf(const Json& secrets, const QString& remoteId) {
    StringMap values;
    const auto entry = secrets.find(JsonUtil::str(remoteId));
    // A missing id, or a value that is not an object, gives no secrets rather than an error.
    if (entry == secrets.end() || !entry->is_object())
        return values;
    for (const auto& [key, value] : entry->items()) {
        if (value.is_string() && !value.get<std::string>().empty())
            values.emplace_back(JsonUtil::qstr(key), JsonUtil::qstr(value.get<std::string>()));
    }
    return values;
}

} // namespace

namespace CloudStorageStoredForm {

QList<CloudStorageRemote> decodeRemotes(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return {};
    const auto json = JsonUtil::parse(text->toUtf8());
    if (!json || !json->is_array())
        return {};
    QList<CloudStorageRemote> remotes;
    try {
        for (const Json& item : *json)
            remotes.append(CloudStorageRemote::fromJson(item));
    } catch (const CloudStorageParseError&) {
        return {};
    }
    return remotes;
}

Json decodeSecrets(const std::optional<QString>& text) {
    if (text && !text->isEmpty()) {
        if (auto parsed = JsonUtil::parse(text->toUtf8()); parsed && parsed->is_object())
            return std::move(*parsed);
    }
    return Json::object();
}

StringMap joinSecrets(const CloudStorageRemote& stored, const Json& secrets, bool& carriesSecret) {
    const StringMap secure = secretsOf(secrets, stored.id);
    StringMap joined;
    // Walks the type's definitions, so known keys come out in form order; the second loop then
    // appends keys the type does not define, in stored order.
    for (const StorageFieldDef& def : stored.type.fields()) {
        const QString* local = lookup(stored.config, def.key);
        if (!def.isSecret) {
            if (local)
                joined.emplace_back(def.key, *local);
            continue;
        }
        // Only ever set to true here and never reset, so the caller must initialise it.
        if (local)
            carriesSecret = true;
        const QString* kept = lookup(secure, def.key);
        // Example: the secure entry holds token "a" and the list holds "b", giving "a"; with only
        // the list's "b" it gives "b"; with neither, or only an empty list value, nothing is
        // added.
        const QString value = kept ? *kept : (local ? *local : QString());
        if (!value.isEmpty())
            joined.emplace_back(def.key, value);
    }
    for (const auto& [key, value] : stored.config) {
        if (!stored.type.field(key))
            joined.emplace_back(key, value);
    }
    return joined;
}

Split split(const QList<CloudStorageRemote>& remotes) {
    Split out{Json::array(), Json::object()};
    for (const CloudStorageRemote& remote : remotes) {
        Json secretValues = Json::object();
        StringMap settings;
        for (const auto& [key, value] : remote.config) {
            if (!isSecret(remote, key))
                settings.emplace_back(key, value);
            else if (!value.isEmpty())
                secretValues[JsonUtil::str(key)] = JsonUtil::str(value);
        }
        if (!secretValues.empty())
            out.secrets[JsonUtil::str(remote.id)] = std::move(secretValues);
        // Only config is replaced, with the non-secret settings, so the saved list never holds a
        // secret field.
        const CloudStorageRemote::Changes withoutSecrets{.config = settings};
        out.list.push_back(remote.copyWith(withoutSecrets).toJson());
    }
    return out;
}

} // namespace CloudStorageStoredForm
