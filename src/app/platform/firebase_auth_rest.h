#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "brimlet/build_settings.h"
#include "core/json.h"
#include "core/reply_size_limit.h"
#include "platform/firebase_auth.h"
#include "platform/firebase_session.h"
#include "platform/secure_store.h"

struct FirebaseAuthRestOptions {
    QString apiKey;
    QString projectId;
    QString identityToolkitOrigin = QString::fromUtf8(BuildSettings::firebaseIdentityToolkitUrl);
    QString secureTokenOrigin = QString::fromUtf8(BuildSettings::firebaseSecureTokenUrl);
    // "host:port" of an Auth emulator; when set, both services are reached through it over http.
    QString emulatorHost;
    // The longest silence while a request is in flight.
    std::chrono::milliseconds transferTimeout{std::chrono::seconds(30)};
    // A longer reply body fails the request.
    qint64 maxReplyBytes = ReplySizeLimit::defaultMaxBytes;
};

// Firebase Authentication over the public REST interface (Identity Toolkit v1 and Secure Token
// v1). The signed-in user's session (refresh token, user id, profile, cached ID token and its
// expiry) is one JSON item (FirebaseSession) in the secure store under sessionKey(); it is written before a new
// user is put in place and removed before a sign-out takes effect, so the store and currentUser()
// agree. authStateChanged fires after each sign-in, link and sign-out, and once after
// restoreSession(). A stored session that could not be read (a locked keyring, a dismissed prompt, no
// Secret Service) is never taken for an absent one: nothing signs in or out, and so nothing
// replaces the stored item, until a later read succeeds. Nothing here prints a token or the API key.
class FirebaseAuthRest final : public FirebaseAuth {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirebaseAuthRest)
public:
    // An ID token is renewed this long before it expires.
    static constexpr std::chrono::minutes tokenRefreshMargin{5};

    FirebaseAuthRest(FirebaseAuthRestOptions options, SecureStore* store, QObject* parent = nullptr);
    ~FirebaseAuthRest() override = default;

    // "firebase_auth_user:<projectId>:<group>", with "[DEFAULT]" for the default access group.
    static QString sessionKey(const QString& projectId, const std::optional<QString>& group);
    QString sessionKey() const { return sessionKey(m_options.projectId, m_accessGroup); }
    const std::optional<QString>& userAccessGroup() const { return m_accessGroup; }

    QCoro::Task<void> restoreSession() override;

    std::optional<FirebaseUser> currentUser() const override;
    QCoro::Task<QString> getIdToken(bool forceRefresh) override;
    // With an anonymous user already signed in, gives that user.
    QCoro::Task<FirebaseUser> signInAnonymously() override;
    QCoro::Task<FirebaseUser> signInWithCredential(GoogleCredential credential) override;
    QCoro::Task<FirebaseUser> linkWithCredential(GoogleCredential credential) override;
    QCoro::Task<void> signOut() override;
    // A different group switches to the user kept in that group (restored asynchronously).
    void useUserAccessGroup(const std::optional<QString>& group) override;

private:
    using Session = FirebaseSession;
    // What an Identity Toolkit sign-in answers with.
    struct TokenReply {
        QString localId;
        QString idToken;
        QString refreshToken;
        QDateTime expiry;
    };

    QUrl identityToolkitUrl(const QString& method) const;
    QUrl secureTokenUrl() const;
    QCoro::Task<Json> post(QUrl url, QByteArray contentType, QByteArray body);
    QCoro::Task<Json> callIdentityToolkit(QString method, Json body);

    static TokenReply tokenReplyFrom(const Json& reply);
    QCoro::Task<FirebaseUser> lookUp(QString idToken);
    QCoro::Task<Session> signInWithIdp(GoogleCredential credential, std::optional<QString> idTokenToLink);

    // Keeps next in the store, then makes it current and tells listeners. Throws "keychain-error".
    QCoro::Task<void> replaceSession(std::optional<Session> next);
    QCoro::Task<void> keepSessionQuietly();
    void signOutAfterRejectedToken(std::uint64_t generation);
    // Throws "keychain-error" when no session could be kept: a new account made now would be lost.
    void requireUsableStore() const;

    FirebaseAuthRestOptions m_options;
    QPointer<SecureStore> m_store;
    QNetworkAccessManager m_http;
    std::optional<QString> m_accessGroup;
    std::optional<Session> m_session;
    // Bumped whenever the session is replaced: a reply for an older session is not applied.
    std::uint64_t m_generation = 0;
    // Set when the stored session could not be read (locked, denied, unreachable): until a later read
    // succeeds, nobody is signed in or out, so the stored item stays as it is.
    bool m_storeUnreadable = false;
};
