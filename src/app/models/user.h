#pragma once

#include <array>
#include <optional>

#include <QDateTime>
#include <QString>

#include "core/json.h"

// The signed-in user as the application sees it. Immutable.
class AppUser final {
public:
    static constexpr std::array<const char*, 20> NameAdjectives = {
        "Happy",  "Brave", "Swift", "Clever", "Bright", "Calm",  "Cool", "Lucky", "Noble", "Wise",
        "Cosmic", "Cyber", "Neon",  "Pixel",  "Turbo",  "Super", "Mega", "Ultra", "Epic",  "Astro",
    };
    static constexpr std::array<const char*, 20> NameNouns = {
        "Claw",  "Fox",  "Wolf", "Eagle", "Tiger", "Panda",   "Dragon", "Phoenix", "Falcon", "Lion",
        "Shark", "Bear", "Hawk", "Cobra", "Raven", "Panther", "Ninja",  "Pilot",   "Knight", "Wizard",
    };

    AppUser(QString id, std::optional<QString> email, std::optional<QString> phoneNumber,
            std::optional<QString> displayName, std::optional<QString> photoUrl, bool isAnonymous,
            std::optional<QDateTime> createdAt);

    const QString& id() const { return m_id; }
    const std::optional<QString>& email() const { return m_email; }
    const std::optional<QString>& phoneNumber() const { return m_phoneNumber; }
    const std::optional<QString>& displayName() const { return m_displayName; }
    const std::optional<QString>& photoUrl() const { return m_photoUrl; }
    bool isAnonymous() const { return m_isAnonymous; }
    const std::optional<QDateTime>& createdAt() const { return m_createdAt; }

    // "id", "email", "phoneNumber", "displayName", "photoUrl", "isAnonymous", "createdAt" (ISO-8601
    // in UTC, or null), in this order.
    Json toJson() const;

    // The first non-empty of display name, e-mail and phone number; else a guest name made from
    // the id for an anonymous user, else "User".
    QString displayIdentifier() const;

    bool operator==(const AppUser&) const = default;

private:
    static QString _generateGuestName(const QString& id);

    QString m_id;
    std::optional<QString> m_email;
    std::optional<QString> m_phoneNumber;
    std::optional<QString> m_displayName;
    std::optional<QString> m_photoUrl;
    bool m_isAnonymous = false;
    std::optional<QDateTime> m_createdAt;
};
