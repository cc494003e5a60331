/*
 * Turns the signed-in user into JSON and picks the name shown for them. Absent optional fields
 * become JSON null, so every key is always written. When display name, e-mail and phone number are
 * all missing or empty, an anonymous user gets a guest name computed from their id, so the same id
 * always yields the same name, and any other user is shown as "User".
 */
#include "models/user.h"

#include <cstdint>

namespace {

Json optionalText(const std::optional<QString>& value) {
    // Returning null rather than leaving the key out keeps the key set fixed, so a reader can look
    // up each key without checking whether it is there.
    return value ? Json(JsonUtil::str(*value)) : Json(nullptr);
}

bool hasText(const std::optional<QString>& value) {
    // An empty string counts as no text, so a display name of "" falls through to the e-mail
    // address in displayIdentifier.
    return value && !value->isEmpty();
}

} // namespace

AppUser::AppUser(QString id, std::optional<QString> email, std::optional<QString> phoneNumber,
                 std::optional<QString> displayName, std::optional<QString> photoUrl, bool isAnonymous,
                 std::optional<QDateTime> createdAt)
    : m_id(std::move(id))
    , m_email(std::move(email))
    , m_phoneNumber(std::move(phoneNumber))
    , m_displayName(std::move(displayName))
    , m_photoUrl(std::move(photoUrl))
    , m_isAnonymous(isAnonymous)
    , m_createdAt(std::move(createdAt)) {}

Json AppUser::toJson() const {
    Json json = Json::object();
    json["id"] = JsonUtil::str(m_id);
    json["email"] = optionalText(m_email);
    json["phoneNumber"] = optionalText(m_phoneNumber);
    json["displayName"] = optionalText(m_displayName);
    json["photoUrl"] = optionalText(m_photoUrl);
    json["isAnonymous"] = m_isAnonymous;
    // The time is converted to UTC before formatting, so one instant gives the same text whatever
    // the local zone is.
    json["createdAt"] =
        m_createdAt ? Json(JsonUtil::str(m_createdAt->toUTC().toString(Qt::ISODateWithMs))) : Json(nullptr);
    return json;
}

QString AppUser::displayIdentifier() const {
    // The candidates are tried in this order, and the first one that holds non-empty text wins.
    for (const auto* candidate : {&m_displayName, &m_email, &m_phoneNumber}) {
        if (hasText(*candidate))
            return **candidate;
    }
    return m_isAnonymous ? _generateGuestName(m_id) : QStringLiteral("User");
}

QString AppUser::_generateGuestName(const QString& id) {
    // The hash is h = h * 31 + code unit, and unsigned 32-bit overflow wraps. For the id "ab": 97
    // * 31 + 98 = 3105. Then 3105 % 20 = 5 gives "Calm", and (3105 / 20) % 20 = 155 % 20 = 15
    // gives "Panther".
    std::uint32_t h = 0;
    for (const QChar unit : id)
        h = h * 31u + unit.unicode();
    // The adjective comes from h % 20 and the noun from the next base-20 digit of h, so ids that
    // share an adjective can still get different nouns.
    return QString::fromLatin1(NameAdjectives[h % 20]) + QLatin1Char(' ') +
           QString::fromLatin1(NameNouns[(h / 20) % 20]);
}
