#pragma once

#include <exception>
#include <functional>
#include <optional>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

// A failure reported by Firebase Authentication, with the service's code mapped to the short
// codes the application reads ("credential-already-in-use", "provider-already-linked",
// "network-request-failed", "user-token-expired", "no-current-user", ...).
class FirebaseAuthException final : public std::exception {
public:
    FirebaseAuthException(QString code, QString message)
        : m_code(std::move(code))
        , m_message(std::move(message))
        , m_what(("[firebase_auth/" + m_code + "] " + m_message).toUtf8()) {}

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    QByteArray m_what;
};

// The signed-in Firebase user's profile, as the service last reported it.
struct FirebaseUser {
    QString uid;
    std::optional<QString> email;
    std::optional<QString> phoneNumber;
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;
    bool isAnonymous = false;
    std::optional<QDateTime> creationTime;
    QStringList providerIds; // "google.com", ...
};

// A Google credential to sign in with or to link.
struct GoogleCredential {
    std::optional<QString> accessToken;
    std::optional<QString> idToken;
};

// Firebase Authentication of the default app. One signed-in user at a time; the session is
// restored at start and kept in the secure store. authStateChanged fires after every sign-in,
// link and sign-out, once the new current user is in place.
class FirebaseAuth : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FirebaseAuth() override = default;

    // The signed-in user, read without waiting; nullopt when nobody is signed in.
    virtual std::optional<FirebaseUser> currentUser() const = 0;

    // The current user's ID token; a cached one unless forceRefresh or it expires soon.
    // Throws FirebaseAuthException ("no-current-user" when nobody is signed in).
    virtual QCoro::Task<QString> getIdToken(bool forceRefresh) = 0;

    virtual QCoro::Task<FirebaseUser> signInAnonymously() = 0;
    virtual QCoro::Task<FirebaseUser> signInWithCredential(GoogleCredential credential) = 0;
    // Links the credential to the current user; the user keeps its id.
    virtual QCoro::Task<FirebaseUser> linkWithCredential(GoogleCredential credential) = 0;
    // Local sign-out: forgets the session. Throws when the session cannot be removed.
    virtual QCoro::Task<void> signOut() = 0;

    // Keeps the signed-in user in the given keychain access group (nullopt: the default one).
    // Throws FirebaseAuthException when the group cannot be used.
    virtual void useUserAccessGroup(const std::optional<QString>& group) = 0;

    // Loads the signed-in user kept in the secure store, then emits authStateChanged once with
    // what it found. Start-up awaits it before anything reads the user; it never throws.
    virtual QCoro::Task<void> restoreSession() { co_return; }

    // How a new subscriber gets the current state: listener gets currentUser() on the next
    // event-loop turn, then every change, for as long as context lives.
    QMetaObject::Connection listen(QObject* context, std::function<void(const std::optional<FirebaseUser>&)> listener) {
        QTimer::singleShot(0, context, [auth = QPointer<FirebaseAuth>(this), listener] {
            if (auth)
                listener(auth->currentUser());
        });
        return connect(this, &FirebaseAuth::authStateChanged, context, std::move(listener));
    }

Q_SIGNALS:
    void authStateChanged(const std::optional<FirebaseUser>& user);
};
