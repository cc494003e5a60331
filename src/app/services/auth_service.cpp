/*
 * Implements AuthService over Firebase Authentication, which _auth fetches from the core on first
 * use and keeps in a QPointer. Token, sign-in and user reads each wrap their work in try/catch,
 * print one console line and give nothing on failure. After an await, FirebaseAuth is reached
 * through a QPointer and re-checked with alive(), so an auth instance shut down meanwhile becomes
 * an "app-deleted" FirebaseException that the surrounding handler treats like any Firebase
 * failure. linkWithGoogle chooses the credential source by whether a context widget still lives,
 * then links that credential to an anonymous user or signs in with it.
 */
#include "services/auth_service.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "brimlet/build_settings.h"
#include "core/console.h"
#include "core/errors.h"
#include "platform/firebase_core.h"
#include "platform/google_oauth.h"
#include "platform/google_sign_in.h"

namespace {

// C++ exceptions carry no stack; the nearest thing is what was thrown and where it was caught.
QString currentExceptionOrigin(const char* where) {
    // Kept when the runtime reports no current exception type.
    QString type = QStringLiteral("unknown exception");
    if (const std::type_info* info = abi::__cxa_current_exception_type()) {
        int status = 0;
        // __cxa_demangle allocates with malloc and sets status 0 on success; on any other status
        // the mangled name is used, and free(nullptr) is a no-op.
        char* demangled = abi::__cxa_demangle(info->name(), nullptr, nullptr, &status);
        type = QString::fromUtf8(status == 0 && demangled ? demangled : info->name());
        std::free(demangled);
    }
    // For example "std::runtime_error caught in AuthService::linkWithGoogle".
    return type + QStringLiteral(" caught in ") + QString::fromUtf8(where);
}

// A cleared pointer means FirebaseAuth was destroyed during an await; throwing a FirebaseException
// lets the callers' catch blocks handle that like a Firebase failure.
FirebaseAuth& alive(const QPointer<FirebaseAuth>& auth) {
    if (!auth)
        throw FirebaseException(QStringLiteral("core"), QStringLiteral("app-deleted"),
                                QStringLiteral("Firebase Authentication was shut down."));
    return *auth;
}

// Maps an empty user to an empty AppUser, for currentUser and the auth-state listener.
std::optional<AppUser> toOptionalAppUser(const std::optional<FirebaseUser>& user) {
    if (!user)
        return std::nullopt;
    return AuthService::toAppUser(*user);
}

} // namespace

AuthService::AuthService(FirebaseCore* firebaseCore, GoogleSignIn* googleSignIn, Options options, QObject* parent)
    : QObject(parent)
    , m_firebaseCore(firebaseCore)
    , m_googleSignIn(googleSignIn)
    , m_options(std::move(options)) {
    // The default dialog is Google Sign-In's own page, opened with empty options.
    if (!m_options.googleAuthDialog)
        m_options.googleAuthDialog = [](QWidget* parent) { return GoogleSignIn::showAuthPage(parent, {}); };
    if (m_options.googleTokenOrigin.isEmpty())
        m_options.googleTokenOrigin = QString::fromUtf8(BuildSettings::googleOAuthTokenUrl);
}

AppUser AuthService::toAppUser(const FirebaseUser& user) {
    return AppUser(user.uid, user.email, user.phoneNumber, user.displayName, user.photoUrl, user.isAnonymous,
                   user.creationTime);
}

// Fetched lazily; because m_auth is a QPointer, a destroyed auth instance is fetched again from
// the core on the next call. With no core it throws the same "no-app" error Firebase raises when
// not started.
FirebaseAuth& AuthService::_auth() {
    if (!m_auth) {
        if (!m_firebaseCore)
            throw FirebaseException(
                QStringLiteral("core"), QStringLiteral("no-app"),
                QStringLiteral("No Firebase App '[DEFAULT]' has been created - call initializeApp()"));
        m_auth = m_firebaseCore->auth();
    }
    return *m_auth;
}

QCoro::Task<std::optional<QString>> AuthService::getIdToken() {
    try {
        QPointer<FirebaseAuth> auth = &_auth();
        // Nobody signed in: sign in anonymously first so a token can always be asked for.
        if (!auth->currentUser()) {
            auto signingIn = auth->signInAnonymously();
            co_await signingIn;
        }
        // Sign-in may finish without a user, in which case there is no token to give.
        if (!alive(auth).currentUser())
            co_return std::nullopt;

        // The refresh failure is only captured here because co_await is not allowed inside a catch
        // handler, and the recovery below needs to await.
        std::exception_ptr refreshFailure;
        try {
            auto refresh = auth->getIdToken(true);
            co_return co_await refresh;
        } catch (...) {
            refreshFailure = std::current_exception();
        }
        // One retry: sign out, sign in anonymously and refresh again. This replaces whoever was
        // signed in, even a Google-linked user, with a new anonymous one; a second failure reaches
        // the outer catch and gives nullopt.
        Console::print(QStringLiteral("getIdToken error, re-signing in: ") + describeError(refreshFailure));
        auto signingOut = alive(auth).signOut();
        co_await signingOut;
        auto signingIn = alive(auth).signInAnonymously();
        co_await signingIn;
        if (!alive(auth).currentUser())
            co_return std::nullopt;
        auto refresh = auth->getIdToken(true);
        co_return co_await refresh;
    } catch (...) {
        Console::print(QStringLiteral("getIdToken failed: ") + describeError(std::current_exception()));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<AppUser>> AuthService::ensureSignedIn() {
    try {
        // An existing user is returned as is; otherwise signInAnonymously does the sign-in and
        // prints its own failure.
        if (const std::optional<FirebaseUser> user = _auth().currentUser())
            co_return toAppUser(*user);
        auto signingIn = signInAnonymously();
        co_return co_await signingIn;
    } catch (...) {
        Console::print(QStringLiteral("ensureSignedIn error: ") + describeError(std::current_exception()));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<AppUser>> AuthService::signInAnonymously() {
    try {
        auto signingIn = _auth().signInAnonymously();
        const FirebaseUser user = co_await signingIn;
        co_return toAppUser(user);
    } catch (...) {
        Console::print(QStringLiteral("Error signing in anonymously: ") + describeError(std::current_exception()));
        co_return std::nullopt;
    }
}

std::optional<AppUser> AuthService::currentUser() {
    try {
        return toOptionalAppUser(_auth().currentUser());
    } catch (...) {
        Console::print(QStringLiteral("currentUser error: ") + describeError(std::current_exception()));
        return std::nullopt;
    }
}

// The stream is owned by the caller; the listener pushes every change converted to AppUser through
// the raw pointer.
std::unique_ptr<AuthStateStream> AuthService::authStateChanges() {
    try {
        FirebaseAuth& auth = _auth();
        auto stream = std::make_unique<AuthStateStream>();
        AuthStateStream* raw = stream.get();
        auth.listen(raw, [raw](const std::optional<FirebaseUser>& user) { raw->push(toOptionalAppUser(user)); });
        return stream;
    } catch (...) {
        Console::print(QStringLiteral("authStateChanges error: ") + describeError(std::current_exception()));
        // On failure the caller still gets a stream: one empty user, then done, so it reads as
        // signed out.
        return AuthStateStream::single(std::nullopt);
    }
}

// No try/catch here, so both a sign-out failure and the "no-app" error from _auth reach the
// caller.
QCoro::Task<void> AuthService::signOut() {
    QPointer<FirebaseAuth> auth = &_auth();
    auto signingOut = auth->signOut();
    co_await signingOut;
}

QCoro::Task<std::optional<AppUser>> AuthService::linkWithGoogle(QPointer<QWidget> context) {
    Console::print(QStringLiteral("DEBUG: Starting Google Sign-In..."));
    // The service may be destroyed while the credential dialog is open; self is checked once the
    // credential arrives.
    QPointer<AuthService> self(this);
    try {
        std::optional<GoogleCredential> credential;
        if (context) {
            auto viaWebView = _googleSignInViaMacWebView(context);
            credential = co_await viaWebView;
        } else {
            auto viaPlugin = _googleSignInViaPlugin();
            credential = co_await viaPlugin;
        }
        if (!credential || !self)
            co_return std::nullopt;

        QPointer<FirebaseAuth> auth = &_auth();
        const std::optional<FirebaseUser> current = auth->currentUser();
        // Linking keeps the anonymous user's uid and data; any other state, including no user at
        // all, signs in with the credential instead.
        if (current && current->isAnonymous) {
            Console::print(QStringLiteral("DEBUG: Current user is anonymous, attempting to link..."));
            try {
                auto linking = auth->linkWithCredential(*credential);
                const FirebaseUser linked = co_await linking;
                Console::print(QStringLiteral("DEBUG: Successfully linked Google account!"));
                co_return toAppUser(linked);
            } catch (const FirebaseAuthException& e) {
                Console::print(QStringLiteral("DEBUG: Link failed with code: ") + e.code() +
                               QStringLiteral(", message: ") + e.message());
                // These two codes become a std::runtime_error carrying alreadyLinkedMessage; it is
                // not a FirebaseAuthException, so the outer std::exception handler prints it and
                // re-throws it to the caller.
                if (e.code() == QLatin1String("credential-already-in-use") ||
                    e.code() == QLatin1String("provider-already-linked"))
                    throw std::runtime_error(alreadyLinkedMessage);
                // Any other link failure goes to the outer FirebaseAuthException handler and gives
                // nullopt.
                throw;
            }
        }

        Console::print(QStringLiteral("DEBUG: User not anonymous, signing in with Google..."));
        auto signingIn = alive(auth).signInWithCredential(*credential);
        const FirebaseUser signedIn = co_await signingIn;
        Console::print(QStringLiteral("DEBUG: Signed in with Google"));
        co_return toAppUser(signedIn);
    } catch (const FirebaseAuthException& e) {
        Console::print(QStringLiteral("ERROR linking Google (FirebaseAuthException): code=") + e.code() +
                       QStringLiteral(", message=") + e.message());
        co_return std::nullopt;
    } catch (const std::logic_error& e) {
        // A programming fault rather than a failure the caller can act on.
        Console::print(QStringLiteral("ERROR linking Google: ") + QString::fromUtf8(e.what()));
        Console::print(QStringLiteral("Stack trace: ") + currentExceptionOrigin("AuthService::linkWithGoogle"));
        co_return std::nullopt;
    } catch (const std::exception& e) {
        Console::print(QStringLiteral("ERROR linking Google: ") + QString::fromUtf8(e.what()));
        Console::print(QStringLiteral("Stack trace: ") + currentExceptionOrigin("AuthService::linkWithGoogle"));
        throw;
    } catch (...) {
        Console::print(QStringLiteral("ERROR linking Google: unknown error"));
        Console::print(QStringLiteral("Stack trace: ") + currentExceptionOrigin("AuthService::linkWithGoogle"));
        co_return std::nullopt;
    }
}

// Nothing of the service is touched once the dialog is open: it may be gone when it closes.
QCoro::Task<std::optional<GoogleCredential>> AuthService::_googleSignInViaMacWebView(QPointer<QWidget> context) {
    // Both options are copied before the dialog opens, so nothing is read from the service after
    // it may have been destroyed.
    const auto dialog = m_options.googleAuthDialog;
    const QString tokenOrigin = m_options.googleTokenOrigin;
    auto asking = dialog(context.data());
    const std::optional<QString> code = co_await asking;
    if (!code) {
        Console::print(QStringLiteral("DEBUG: Google Sign-In cancelled by user (macOS WebView)"));
        co_return std::nullopt;
    }
    Console::print(QStringLiteral("DEBUG: Got auth code from WebView, exchanging for tokens..."));
    // An exchange failure is printed and treated like a cancel rather than thrown.
    try {
        auto exchange = GoogleOAuth::exchangeCode(tokenOrigin, *code);
        const GoogleTokens tokens = co_await exchange;
        Console::print(QStringLiteral("DEBUG: Got Google tokens via WebView"));
        co_return GoogleCredential{tokens.accessToken, tokens.idToken};
    } catch (...) {
        Console::print(QStringLiteral("DEBUG: Token exchange failed: ") + describeError(std::current_exception()));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<GoogleCredential>> AuthService::_googleSignInViaPlugin() {
    QPointer<GoogleSignIn> googleSignIn = m_googleSignIn;
    // Thrown from the coroutine body, so it surfaces at the co_await in linkWithGoogle and is
    // re-thrown from there.
    if (!googleSignIn)
        throw std::runtime_error("Google Sign-In is not available");
    auto signingIn = googleSignIn->signIn();
    // An empty account means the user cancelled.
    const std::optional<GoogleAccount> account = co_await signingIn;
    if (!account) {
        Console::print(QStringLiteral("DEBUG: Google Sign-In cancelled by user"));
        co_return std::nullopt;
    }
    Console::print(QStringLiteral("DEBUG: Google user signed in: ") + account->email);
    Console::print(QStringLiteral("DEBUG: Got Google auth tokens"));
    GoogleCredential credential{account->accessToken, account->idToken};
    co_return credential;
}
