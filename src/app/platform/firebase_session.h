#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

#include "platform/firebase_auth.h"

// The signed-in user's session as Firebase Authentication keeps it in the secure store: one JSON
// object with "uid", "refreshToken", "idToken", "idTokenExpiresAt" (ms since the epoch or null),
// "email", "phoneNumber", "displayName", "photoUrl" (text or null), "isAnonymous", "createdAt"
// (ms or null) and "providerIds".
struct FirebaseSession {
    FirebaseUser user;
    QString refreshToken;
    QString idToken;
    QDateTime idTokenExpiry;

    QString encode() const;
    // Nothing when the item is not JSON, lacks the user id, refresh token or anonymous flag, or
    // holds a field of the wrong type.
    static std::optional<FirebaseSession> decode(const QString& item);
};
