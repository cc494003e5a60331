/*
 * Turns a FirebaseSession into one JSON text and back. encode writes every field, using null for
 * absent optional texts, an invalid expiry or a missing creation time. decode accepts that same
 * shape and rejects the whole item on any field of the wrong type, so a damaged stored item gives
 * nothing rather than a partly filled session. The helpers below read and write the optional text
 * fields.
 */
#include "platform/firebase_session.h"

#include "core/json.h"

namespace {

// A lenient read: a missing key and a value that is not a string both give nothing, which decode
// then treats as the field being absent.
std::optional<QString> text(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return JsonUtil::qstr(it->get<std::string>());
}

Json optionalToJson(const std::optional<QString>& value) {
    return value ? Json(JsonUtil::str(*value)) : Json(nullptr);
}

// Absent or null reads as nullopt; any other type marks the item as damaged.
bool readOptionalText(const Json& object, const char* key, std::optional<QString>& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = JsonUtil::qstr(it->get<std::string>());
    return true;
}

} // namespace

QString FirebaseSession::encode() const {
    const FirebaseSession& session = *this;
    Json item = Json::object();
    item["uid"] = JsonUtil::str(session.user.uid);
    item["refreshToken"] = JsonUtil::str(session.refreshToken);
    item["idToken"] = JsonUtil::str(session.idToken);
    // An invalid expiry is written as null, and decode leaves the expiry default-constructed
    // (invalid) when it reads null, so an invalid expiry survives the round trip.
    item["idTokenExpiresAt"] =
        session.idTokenExpiry.isValid() ? Json(session.idTokenExpiry.toMSecsSinceEpoch()) : Json();
    item["email"] = optionalToJson(session.user.email);
    item["phoneNumber"] = optionalToJson(session.user.phoneNumber);
    item["displayName"] = optionalToJson(session.user.displayName);
    item["photoUrl"] = optionalToJson(session.user.photoUrl);
    item["isAnonymous"] = session.user.isAnonymous;
    item["createdAt"] = session.user.creationTime ? Json(session.user.creationTime->toMSecsSinceEpoch()) : Json();
    item["providerIds"] = JsonUtil::fromStringList(session.user.providerIds);
    return JsonUtil::dump(item);
}

std::optional<FirebaseSession> FirebaseSession::decode(const QString& item) {
    const std::optional<Json> json = JsonUtil::parse(item.toUtf8());
    if (!json || !json->is_object())
        return std::nullopt;
    const Json& object = *json;
    FirebaseSession session;
    const auto uid = text(object, "uid");
    const auto refreshToken = text(object, "refreshToken");
    const auto anonymous = object.find("isAnonymous");
    // The uid and refresh token must be non-empty strings and isAnonymous must be a real boolean,
    // so a string "true" for isAnonymous rejects the item.
    if (!uid || uid->isEmpty() || !refreshToken || refreshToken->isEmpty() || anonymous == object.end() ||
        !anonymous->is_boolean())
        return std::nullopt;
    session.user.uid = *uid;
    session.refreshToken = *refreshToken;
    session.user.isAnonymous = anonymous->get<bool>();
    // The ID token goes through a local optional because the session field is a plain QString;
    // null or absent becomes an empty token below.
    std::optional<QString> idToken;
    if (!readOptionalText(object, "idToken", idToken) || !readOptionalText(object, "email", session.user.email) ||
        !readOptionalText(object, "phoneNumber", session.user.phoneNumber) ||
        !readOptionalText(object, "displayName", session.user.displayName) ||
        !readOptionalText(object, "photoUrl", session.user.photoUrl))
        return std::nullopt;
    session.idToken = idToken.value_or(QString());
    // Timestamps must be JSON integers, so 1500.5 rejects the item, while null or an absent key
    // leaves the time unset.
    if (const auto expiry = object.find("idTokenExpiresAt"); expiry != object.end() && !expiry->is_null()) {
        if (!expiry->is_number_integer())
            return std::nullopt;
        session.idTokenExpiry = QDateTime::fromMSecsSinceEpoch(expiry->get<qint64>(), Qt::UTC);
    }
    if (const auto created = object.find("createdAt"); created != object.end() && !created->is_null()) {
        if (!created->is_number_integer())
            return std::nullopt;
        session.user.creationTime = QDateTime::fromMSecsSinceEpoch(created->get<qint64>(), Qt::UTC);
    }
    if (const auto providers = object.find("providerIds"); providers != object.end() && !providers->is_null()) {
        if (!providers->is_array())
            return std::nullopt;
        // One non-string entry rejects the whole item, not just that provider.
        for (const Json& provider : *providers) {
            if (!provider.is_string())
                return std::nullopt;
            session.user.providerIds.append(JsonUtil::qstr(provider.get<std::string>()));
        }
    }
    return session;
}
