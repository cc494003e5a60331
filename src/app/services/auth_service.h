#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "models/user.h"
#include "platform/firebase_auth.h"
#include "services/auth_state_stream.h"

class FirebaseCore;
class GoogleSignIn;

struct AuthServiceOptions {
    // Shows Google's sign-in page and gives the authorisation code, or nothing. Empty: the page Google
    // Sign-In shows (GoogleSignIn::showAuthPage).
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)> googleAuthDialog;
    // Origin of Google's OAuth 2.0 token endpoint ("/token"). Empty: the build-time setting.
    QString googleTokenOrigin;
};

// Sign-in for the whole application over the default app's Firebase Authentication, fetched on
// first use. Every operation prints its own failure and gives nothing, except signOut (which
// passes its failure on) and linkWithGoogle (which re-throws failures that are not Firebase
// Authentication errors). Anonymous users count as signed in.
class AuthService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthService)
public:
    using Options = AuthServiceOptions;

    static constexpr auto alreadyLinkedMessage =
        "This Google account is already linked to another account. Please use a different Google account, or sign "
        "out and sign in with Google directly.";

    // Either may be null: the operations that need it then fail as Firebase does when not started.
    AuthService(FirebaseCore* firebaseCore, GoogleSignIn* googleSignIn, Options options = {},
                QObject* parent = nullptr);
    ~AuthService() override = default;

    static AppUser toAppUser(const FirebaseUser& user);

    // A freshly refreshed ID token; signs in anonymously first when nobody is signed in, and signs
    // out and in again once when the refresh fails.
    QCoro::Task<std::optional<QString>> getIdToken();
    QCoro::Task<std::optional<AppUser>> ensureSignedIn();
    QCoro::Task<std::optional<AppUser>> signInAnonymously();
    std::optional<AppUser> currentUser();
    std::unique_ptr<AuthStateStream> authStateChanges();
    QCoro::Task<void> signOut();
    // Gets a Google credential (in the web-view dialog over context while it lives, else through
    // Google Sign-In) and links it to the anonymous user, or signs in with it.
    QCoro::Task<std::optional<AppUser>> linkWithGoogle(QPointer<QWidget> context);

private:
    FirebaseAuth& _auth();
    QCoro::Task<std::optional<GoogleCredential>> _googleSignInViaMacWebView(QPointer<QWidget> context);
    QCoro::Task<std::optional<GoogleCredential>> _googleSignInViaPlugin();

    QPointer<FirebaseCore> m_firebaseCore;
    QPointer<GoogleSignIn> m_googleSignIn;
    Options m_options;
    QPointer<FirebaseAuth> m_auth;
};
