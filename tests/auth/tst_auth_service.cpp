/*
 * Tests AuthService over the Firebase Auth emulator. It covers anonymous sign-in, ID tokens with
 * re-sign-in, sign-out and the auth-state stream, and linking or signing in with Google. A
 * Firebase struct gives each test a FirebaseCore over its own MemorySecureStore. A Google struct
 * plays Google's side: a dialog callback returns a set code, and a FakeBackend serves the token
 * endpoint. Many checks compare the exact console lines the service prints, and cleanup fails a
 * test when any collected secret appears in them.
 */
#include <memory>
#include <stdexcept>

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWidget>

#include "auth_test_support.h"
#include "platform/firebase_core.h"
#include "platform/google_oauth.h"
#include "services/auth_service.h"
#include "support/fake_backend.h"

namespace {

// Fixed values, so they can both be handed to the service and searched for in console output.
const QString kCode = QStringLiteral("4/0AfJohXtest-code");
const QString kGoogleAccessToken = QStringLiteral("ya29.a0test-google-access");
// The message the service prints when the auth host cannot be reached; several expected console
// lines reuse it.
const QString kNetworkMessage =
    QStringLiteral("[firebase_auth/network-request-failed] A network error (such as timeout, interrupted connection "
                   "or unreachable host) has occurred.");

// The default Firebase app over a secure store of its own.
struct Firebase {
    MemorySecureStore store;
    FirebaseCore core{&store};

    // start set to false leaves the app uninitialized for the no-app cases; host picks the
    // emulator or a closed port.
    explicit Firebase(const QString& host = AuthTest::emulatorHost(), bool start = true) {
        if (start)
            TaskWait::waitFor(core.initializeApp(AuthTest::appOptions(host)));
    }
    FirebaseAuth& auth() { return *core.auth(); }
    // Reads the current session tokens from the store; call it again after every sign-in or link,
    // since each one stores new tokens.
    QStringList secrets() const {
        return AuthTest::sessionSecrets(store, FirebaseAuthRest::sessionKey(AuthTest::projectId(), std::nullopt));
    }
};

// Wraps a ready value in a task, so the dialog callback can return it as if a dialog had finished.
QCoro::Task<std::optional<QString>> giveCode(std::optional<QString> code) {
    co_return code;
}

// Google's side of the link: the sign-in dialog gives code, the token endpoint is a FakeBackend.
struct Google {
    FakeBackend tokenEndpoint;
    // Set to nullopt to act as a dialog closed without a code.
    std::optional<QString> code = kCode;
    // Counts dialog openings, so a test can show whether the dialog was used.
    int dialogs = 0;
    // Addresses differ too: the emulator keeps one account per e-mail address.
    QString email = AuthTest::uniqueSubject() + QStringLiteral("@example.com");
    // Built after email because members are initialized in declaration order, so the token carries
    // this instance's address.
    QString idToken = AuthTest::unsignedGoogleIdToken(AuthTest::uniqueSubject(), email);

    Google() {
        QVERIFY(tokenEndpoint.listen());
        answerWith(idToken);
    }
    // Registers the reply for POST /token with the given ID token and keeps that token, so
    // secrets() reports the latest one; tests call it again to change the reply for later
    // exchanges.
    void answerWith(const QString& googleIdToken) {
        idToken = googleIdToken;
        Json reply = Json::object();
        reply["access_token"] = JsonUtil::str(kGoogleAccessToken);
        reply["expires_in"] = 3599;
        reply["id_token"] = JsonUtil::str(idToken);
        reply["token_type"] = "Bearer";
        tokenEndpoint.on("POST", QStringLiteral("/token"), FakeReply::json(JsonUtil::dump(reply).toUtf8()));
    }
    AuthService::Options options() {
        AuthService::Options options;
        // The callback captures this, so the Google object must outlive every service given these
        // options.
        options.googleAuthDialog = [this](QWidget*) {
            ++dialogs;
            return giveCode(code);
        };
        options.googleTokenOrigin = tokenEndpoint.baseUrl();
        return options;
    }
    // Lists kCode, not the current code member; a test that sets another code adds it itself.
    QStringList secrets() const { return {kCode, kGoogleAccessToken, idToken}; }
};

// The five lines a successful anonymous-to-Google link prints, in order.
QStringList linkedLines() {
    return {
        QStringLiteral("DEBUG: Starting Google Sign-In..."),
        QStringLiteral("DEBUG: Got auth code from WebView, exchanging for tokens..."),
        QStringLiteral("DEBUG: Got Google tokens via WebView"),
        QStringLiteral("DEBUG: Current user is anonymous, attempting to link..."),
        QStringLiteral("DEBUG: Successfully linked Google account!"),
    };
}

// Reads user_id from the token's unverified claims; empty when the token can't be parsed or has no
// such claim.
QString claimedUserId(const QString& idToken) {
    const Json claims = AuthTest::jwtClaims(idToken);
    return claims.is_object() && claims.contains("user_id") ? JsonUtil::qstr(claims["user_id"].get<std::string>())
                                                            : QString();
}

} // namespace

class TestAuthService final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void ensureSignedInMakesOneAnonymousUser();
    void getIdTokenSignsInWhenNobodyIs();
    void getIdTokenSignsInAgainWhenTheRefreshFails();
    void serviceDownGivesNothing();
    void refreshFailureWithTheServiceDownLeavesNobody();
    void withoutFirebaseEveryOperationFails();
    void signOutAndStateChanges();

    void linksTheAnonymousUserThroughTheWebView();
    void tokenExchangePostsTheFormInOrder();
    void linkingAnAccountsCredentialElsewhereThrows();
    void otherLinkFailureGivesNothing();
    void nonAnonymousUserSignsInWithGoogle();
    void closedDialogGivesNothing();
    void failedTokenExchangeGivesNothing_data();
    void failedTokenExchangeGivesNothing();
    void goneContextTakesThePluginPath();

private:
    std::unique_ptr<ConsoleCapture> m_console;
    QStringList m_secrets;
};

// Every test here talks to the emulator, so a missing host fails each test at once.
void TestAuthService::init() {
    QVERIFY2(!AuthTest::emulatorHost().isEmpty(), "FIREBASE_AUTH_EMULATOR_HOST is not set");
    m_console = std::make_unique<ConsoleCapture>();
    m_secrets = {AuthTest::apiKey};
}

// Runs after the test body, so every secret gathered during the test, including late ones, is
// searched for.
void TestAuthService::cleanup() {
    const std::optional<QString> leaked = AuthTest::leakedSecret(*m_console, m_secrets);
    m_console.reset();
    QVERIFY2(!leaked, qPrintable(QStringLiteral("a console line carries ") + leaked.value_or(QString())));
}

void TestAuthService::ensureSignedInMakesOneAnonymousUser() {
    Firebase firebase;
    AuthService service(&firebase.core, nullptr);
    QVERIFY(!service.currentUser());

    // The first call creates an anonymous user at the emulator; later calls must return that same
    // user, not a new one.
    const std::optional<AppUser> user = TaskWait::waitFor(service.ensureSignedIn());
    m_secrets << firebase.secrets();
    QVERIFY(user);
    QVERIFY(user->isAnonymous());
    QVERIFY(user->createdAt());
    QCOMPARE(service.currentUser(), user);
    QCOMPARE(TaskWait::waitFor(service.ensureSignedIn()), user);
    QCOMPARE(TaskWait::waitFor(service.signInAnonymously()), user);
    // A successful sign-in prints nothing.
    QVERIFY(m_console->lines().isEmpty());
}

void TestAuthService::getIdTokenSignsInWhenNobodyIs() {
    Firebase firebase;
    AuthService service(&firebase.core, nullptr);

    const std::optional<QString> token = TaskWait::waitFor(service.getIdToken());
    m_secrets << firebase.secrets() << token.value_or(QString());

    QVERIFY(token && !token->isEmpty());
    QVERIFY(service.currentUser());
    // The token belongs to the user just signed in: its user_id claim equals the service's current
    // user id.
    QCOMPARE(claimedUserId(*token), service.currentUser()->id());
    QVERIFY(m_console->lines().isEmpty());
}

void TestAuthService::getIdTokenSignsInAgainWhenTheRefreshFails() {
    Firebase firebase;
    AuthService service(&firebase.core, nullptr);
    const std::optional<AppUser> before = TaskWait::waitFor(service.ensureSignedIn());
    m_secrets << firebase.secrets();
    // at(0) is the idToken, because sessionSecrets appends idToken before refreshToken; deleting
    // the account makes the next token refresh fail.
    QVERIFY(AuthTest::deleteAccount(firebase.secrets().at(0)));

    // getIdToken logs the refresh failure, then signs in anonymously again, which gives a new user
    // id.
    const std::optional<QString> token = TaskWait::waitFor(service.getIdToken());
    m_secrets << firebase.secrets() << token.value_or(QString());

    QVERIFY(token);
    const std::optional<AppUser> after = service.currentUser();
    QVERIFY(after && after->isAnonymous());
    QVERIFY(after->id() != before->id());
    QCOMPARE(claimedUserId(*token), after->id());
    QCOMPARE(m_console->lines(), QStringList{QStringLiteral(
                                     "getIdToken error, re-signing in: [firebase_auth/invalid-user-token] This "
                                     "user's credential isn't valid for this project. The user must sign in again.")});
}

void TestAuthService::serviceDownGivesNothing() {
    // closedHost gives a loopback port with no listener, so each request fails with a network
    // error.
    Firebase firebase(AuthTest::closedHost());
    AuthService service(&firebase.core, nullptr);

    QVERIFY(!TaskWait::waitFor(service.ensureSignedIn()));
    QVERIFY(!TaskWait::waitFor(service.signInAnonymously()));
    QVERIFY(!TaskWait::waitFor(service.getIdToken()));

    // Each sign-in attempt logs its own line, and getIdToken's failure shows as a single line.
    QCOMPARE(m_console->lines(), (QStringList{
                                     QStringLiteral("Error signing in anonymously: ") + kNetworkMessage,
                                     QStringLiteral("Error signing in anonymously: ") + kNetworkMessage,
                                     QStringLiteral("getIdToken failed: ") + kNetworkMessage,
                                 }));
    QVERIFY(!service.currentUser());
}

void TestAuthService::refreshFailureWithTheServiceDownLeavesNobody() {
    Firebase online;
    TaskWait::waitFor(online.auth().signInAnonymously());
    m_secrets << online.secrets();
    // The same kept session, read by an app that cannot reach the service.
    MemorySecureStore store;
    // Copies the stored session item by item, so an offline core restores the same user without
    // sharing the online store.
    for (auto it = online.store.items().cbegin(); it != online.store.items().cend(); ++it)
        store.setValue(it.key(), it.value());
    FirebaseCore core(&store);
    TaskWait::waitFor(core.initializeApp(AuthTest::appOptions(AuthTest::closedHost())));
    AuthService service(&core, nullptr);
    // The user comes back from the store with no network involved, so currentUser is set before
    // any request.
    QVERIFY(service.currentUser());

    // The refresh fails, the re-sign-in fails as well, and the service ends with no current user;
    // that gives two log lines.
    QVERIFY(!TaskWait::waitFor(service.getIdToken()));

    QCOMPARE(m_console->lines(), (QStringList{
                                     QStringLiteral("getIdToken error, re-signing in: ") + kNetworkMessage,
                                     QStringLiteral("getIdToken failed: ") + kNetworkMessage,
                                 }));
    QVERIFY(!service.currentUser());
}

void TestAuthService::withoutFirebaseEveryOperationFails() {
    // The core is never initialized, so every call meets the no-app error.
    Firebase firebase(AuthTest::emulatorHost(), false);
    Google google;
    m_secrets << google.secrets();
    AuthService service(&firebase.core, nullptr, google.options());
    const QString noApp =
        QStringLiteral("[core/no-app] No Firebase App '[DEFAULT]' has been created - call initializeApp()");

    QVERIFY(!service.currentUser());
    QVERIFY(!TaskWait::waitFor(service.ensureSignedIn()));
    QVERIFY(!TaskWait::waitFor(service.getIdToken()));
    // Without an app the stream emits one empty user and then finishes instead of staying open.
    std::unique_ptr<AuthStateStream> stream = service.authStateChanges();
    QSignalSpy values(stream.get(), &AuthStateStream::next);
    QSignalSpy done(stream.get(), &AuthStateStream::done);
    QVERIFY(done.wait());
    QCOMPARE(values.count(), 1);
    QVERIFY(!values.at(0).at(0).value<std::optional<AppUser>>());
    QCOMPARE(m_console->lines(), (QStringList{
                                     QStringLiteral("currentUser error: ") + noApp,
                                     QStringLiteral("ensureSignedIn error: ") + noApp,
                                     QStringLiteral("getIdToken failed: ") + noApp,
                                     QStringLiteral("authStateChanges error: ") + noApp,
                                 }));

    // Unlike the other calls, signOut lets the FirebaseException through, with code no-app.
    bool signOutFailed = false;
    try {
        TaskWait::waitFor(service.signOut());
    } catch (const FirebaseException& e) {
        signOutFailed = e.code() == QLatin1String("no-app");
    }
    QVERIFY(signOutFailed);

    // A start-up failure reaches the caller of the link.
    m_console->clear();
    QWidget screen;
    QString thrown;
    try {
        TaskWait::waitFor(service.linkWithGoogle(&screen));
    } catch (const FirebaseException& e) {
        thrown = QString::fromUtf8(e.what());
    }
    QCOMPARE(thrown, noApp);
    QVERIFY(m_console->lines().contains(QStringLiteral("ERROR linking Google: ") + noApp));
    QCOMPARE(m_console->lines().last(),
             QStringLiteral("Stack trace: FirebaseException caught in AuthService::linkWithGoogle"));
}

void TestAuthService::signOutAndStateChanges() {
    Firebase firebase;
    AuthService service(&firebase.core, nullptr);
    const std::optional<AppUser> first = TaskWait::waitFor(service.ensureSignedIn());
    m_secrets << firebase.secrets();

    // The stream first emits the current user; sign-out then emits nullopt and the new anonymous
    // sign-in emits the second user, three values in all.
    std::unique_ptr<AuthStateStream> stream = service.authStateChanges();
    QSignalSpy values(stream.get(), &AuthStateStream::next);
    QVERIFY(values.wait());
    QCOMPARE(values.at(0).at(0).value<std::optional<AppUser>>(), first);

    TaskWait::waitFor(service.signOut());
    QVERIFY(!service.currentUser());
    const std::optional<AppUser> second = TaskWait::waitFor(service.ensureSignedIn());
    m_secrets << firebase.secrets();

    QTRY_COMPARE(values.count(), 3);
    QVERIFY(!values.at(1).at(0).value<std::optional<AppUser>>());
    QCOMPARE(values.at(2).at(0).value<std::optional<AppUser>>(), second);
    QVERIFY(second->id() != first->id());
    // The stream stays open across the sign-out.
    QVERIFY(!stream->isDone());
}

void TestAuthService::linksTheAnonymousUserThroughTheWebView() {
    Firebase firebase;
    Google google;
    m_secrets << google.secrets();
    AuthService service(&firebase.core, nullptr, google.options());
    const std::optional<AppUser> anonymous = TaskWait::waitFor(service.ensureSignedIn());
    m_secrets << firebase.secrets();
    QWidget screen;

    // Linking keeps the anonymous uid but makes the user non-anonymous with the Google address.
    const std::optional<AppUser> linked = TaskWait::waitFor(service.linkWithGoogle(&screen));
    m_secrets << firebase.secrets();

    QVERIFY(linked);
    QCOMPARE(linked->id(), anonymous->id());
    QVERIFY(!linked->isAnonymous());
    QCOMPARE(linked->email(), std::optional<QString>(google.email));
    QCOMPARE(service.currentUser(), linked);
    QCOMPARE(google.dialogs, 1);
    QCOMPARE(m_console->lines(), linkedLines());
}

void TestAuthService::tokenExchangePostsTheFormInOrder() {
    Firebase firebase;
    Google google;
    // A code with +, & and = shows the form encodes each field instead of pasting it in raw.
    google.code = QStringLiteral("4/a+b&c=d");
    // google.secrets() lists kCode, not this code, so it is added here.
    m_secrets << google.secrets() << *google.code;
    AuthService service(&firebase.core, nullptr, google.options());
    TaskWait::waitFor(service.ensureSignedIn());
    m_secrets << firebase.secrets();
    QWidget screen;

    QVERIFY(TaskWait::waitFor(service.linkWithGoogle(&screen)));

    const auto requests = google.tokenEndpoint.requestsTo("POST", QStringLiteral("/token"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // Parses the posted body back; the list comparison checks decoded values and also the order of
    // the fields.
    const QUrlQuery form(QString::fromLatin1(requests.at(0).body));
    using Field = QPair<QString, QString>;
    const QList<Field> expected = {
        {QStringLiteral("code"), QStringLiteral("4/a+b&c=d")},
        {QStringLiteral("client_id"), QString::fromUtf8(BuildSettings::googleDesktopClientId)},
        {QStringLiteral("redirect_uri"), GoogleOAuth::redirectUri()},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
    };
    QCOMPARE(form.queryItems(QUrl::FullyDecoded), expected);
}

void TestAuthService::linkingAnAccountsCredentialElsewhereThrows() {
    Google google;
    m_secrets << google.secrets();
    QWidget screen;
    {
        // This first app links the Google account and is then destroyed, so the same Google
        // identity is owned by another user when the second app links it.
        Firebase owner;
        AuthService service(&owner.core, nullptr, google.options());
        TaskWait::waitFor(service.ensureSignedIn());
        m_secrets << owner.secrets();
        QVERIFY(TaskWait::waitFor(service.linkWithGoogle(&screen)));
        m_secrets << owner.secrets();
    }
    Firebase firebase;
    AuthService service(&firebase.core, nullptr, google.options());
    const std::optional<AppUser> anonymous = TaskWait::waitFor(service.ensureSignedIn());
    m_secrets << firebase.secrets();
    m_console->clear();

    QString thrown;
    try {
        TaskWait::waitFor(service.linkWithGoogle(&screen));
    } catch (const FirebaseAuthException&) {
        QFAIL("the Firebase error escaped");
    } catch (const std::runtime_error& e) {
        thrown = QString::fromUtf8(e.what());
    }

    const QString message = QStringLiteral(
        "This Google account is already linked to another account. Please use a different Google account, or sign out "
        "and sign in with Google directly.");
    QCOMPARE(thrown, message);
    const QStringList lines = m_console->lines();
    QVERIFY(lines.contains(QStringLiteral("DEBUG: Link failed with code: credential-already-in-use, message: This "
                                          "credential is already associated with a different user account.")));
    // The error line is second to last; the last line is a stack trace.
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("ERROR linking Google: ") + message);
    QVERIFY(lines.last().startsWith(QStringLiteral("Stack trace: ")));
    // A failed link leaves the anonymous user signed in.
    QCOMPARE(service.currentUser(), anonymous);
}

void TestAuthService::otherLinkFailureGivesNothing() {
    Firebase firebase;
    Google google;
    // A malformed Google ID token makes the emulator reject the credential with
    // invalid-credential.
    google.answerWith(QStringLiteral("not-a-jwt"));
    m_secrets << google.secrets();
    AuthService service(&firebase.core, nullptr, google.options());
    const std::optional<AppUser> anonymous = TaskWait::waitFor(service.ensureSignedIn());
    m_secrets << firebase.secrets();
    QWidget screen;

    QVERIFY(!TaskWait::waitFor(service.linkWithGoogle(&screen)));

    const QString message = QStringLiteral("The supplied auth credential is malformed or has expired.");
    // mid(4) skips the four progress lines printed before the link attempt.
    QCOMPARE(
        m_console->lines().mid(4),
        (QStringList{
            QStringLiteral("DEBUG: Link failed with code: invalid-credential, message: ") + message,
            QStringLiteral("ERROR linking Google (FirebaseAuthException): code=invalid-credential, message=") + message,
        }));
    QCOMPARE(service.currentUser(), anonymous);
}

void TestAuthService::nonAnonymousUserSignsInWithGoogle() {
    Firebase firebase;
    Google google;
    m_secrets << google.secrets();
    AuthService service(&firebase.core, nullptr, google.options());
    TaskWait::waitFor(service.ensureSignedIn());
    QWidget screen;
    // This link makes the current user non-anonymous, so the next linkWithGoogle signs in instead
    // of linking.
    const std::optional<AppUser> linked = TaskWait::waitFor(service.linkWithGoogle(&screen));
    m_secrets << firebase.secrets();

    // Another Google account, owned by a user of its own.
    const QString otherEmail = AuthTest::uniqueSubject() + QStringLiteral("@example.com");
    google.answerWith(AuthTest::unsignedGoogleIdToken(AuthTest::uniqueSubject(), otherEmail));
    m_secrets << google.idToken;
    m_console->clear();
    const std::optional<AppUser> other = TaskWait::waitFor(service.linkWithGoogle(&screen));
    m_secrets << firebase.secrets();

    QVERIFY(other);
    QVERIFY(other->id() != linked->id());
    QCOMPARE(other->email(), std::optional<QString>(otherEmail));
    QCOMPARE(service.currentUser(), other);
    // mid(3) skips the start, code and token lines the two paths share.
    QCOMPARE(m_console->lines().mid(3), (QStringList{
                                            QStringLiteral("DEBUG: User not anonymous, signing in with Google..."),
                                            QStringLiteral("DEBUG: Signed in with Google"),
                                        }));
}

void TestAuthService::closedDialogGivesNothing() {
    Firebase firebase;
    Google google;
    // With no code the dialog acts as closed, and the token endpoint must not be called.
    google.code = std::nullopt;
    AuthService service(&firebase.core, nullptr, google.options());
    const std::optional<AppUser> anonymous = TaskWait::waitFor(service.ensureSignedIn());
    m_secrets << firebase.secrets();
    QWidget screen;

    QVERIFY(!TaskWait::waitFor(service.linkWithGoogle(&screen)));

    QCOMPARE(m_console->lines(), (QStringList{
                                     QStringLiteral("DEBUG: Starting Google Sign-In..."),
                                     QStringLiteral("DEBUG: Google Sign-In cancelled by user (macOS WebView)"),
                                 }));
    QVERIFY(google.tokenEndpoint.requests().isEmpty());
    QCOMPARE(service.currentUser(), anonymous);
}

void TestAuthService::failedTokenExchangeGivesNothing_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason");
    // Each row gives a token-endpoint reply and the reason text the service logs for it.
    QTest::newRow("refused code") << 400 << QByteArray("application/json")
                                  << QByteArray(R"({"error":"invalid_grant","error_description":"Bad Request"})")
                                  << "the token endpoint answered with status 400 (invalid_grant)";
    QTest::newRow("not JSON") << 200 << QByteArray("text/html") << QByteArray("<html>hello</html>")
                              << "the token endpoint's reply is not a JSON object";
    QTest::newRow("token of the wrong type")
        << 200 << QByteArray("application/json") << QByteArray(R"({"access_token":5})")
        << "the token reply's \"access_token\" is not text";
}

void TestAuthService::failedTokenExchangeGivesNothing() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);
    Firebase firebase;
    Google google;
    // Replaces the good reply that the Google constructor registered.
    google.tokenEndpoint.on("POST", QStringLiteral("/token"), FakeReply{status, contentType, body});
    m_secrets << google.secrets();
    AuthService service(&firebase.core, nullptr, google.options());
    const std::optional<AppUser> anonymous = TaskWait::waitFor(service.ensureSignedIn());
    m_secrets << firebase.secrets();
    QWidget screen;

    QVERIFY(!TaskWait::waitFor(service.linkWithGoogle(&screen)));

    QCOMPARE(m_console->lines(), (QStringList{
                                     QStringLiteral("DEBUG: Starting Google Sign-In..."),
                                     QStringLiteral("DEBUG: Got auth code from WebView, exchanging for tokens..."),
                                     QStringLiteral("DEBUG: Token exchange failed: ") + reason,
                                 }));
    QCOMPARE(service.currentUser(), anonymous);
}

void TestAuthService::goneContextTakesThePluginPath() {
    Firebase firebase;
    Google google;
    AuthService service(&firebase.core, nullptr, google.options());
    // The widget is destroyed before the call, so the QPointer is null; the service then skips the
    // dialog callback and throws.
    auto screen = std::make_unique<QWidget>();
    QPointer<QWidget> context(screen.get());
    screen.reset();

    QString thrown;
    try {
        TaskWait::waitFor(service.linkWithGoogle(context));
    } catch (const std::runtime_error& e) {
        thrown = QString::fromUtf8(e.what());
    }

    QCOMPARE(thrown, QStringLiteral("Google Sign-In is not available"));
    // A count of zero shows the WebView callback was never used.
    QCOMPARE(google.dialogs, 0);
    QCOMPARE(m_console->lines().mid(0, 2), (QStringList{
                                               QStringLiteral("DEBUG: Starting Google Sign-In..."),
                                               QStringLiteral("ERROR linking Google: Google Sign-In is not available"),
                                           }));
}

// QTEST_MAIN rather than the GUI-less form, because the tests create QWidget objects.
QTEST_MAIN(TestAuthService)
#include "tst_auth_service.moc"
