/*
 * Checks that linking an anonymous user to Google, when the widget that asked has already been
 * destroyed, falls back to the GoogleSignIn client's own sign-in and links that account. A
 * FakeBackend plays Google: its authorization page only redirects to the dialog's redirect URI
 * with a code, and its token endpoint answers with an access token and an unsigned ID token for a
 * fresh e-mail. The AuthService works over a FirebaseCore backed by an in-memory store. It signs
 * in anonymously first and then links. The test checks the kept user id, the exact debug log, and
 * that no token or code is printed.
 */
#include <memory>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "auth_test_support.h"
#include "platform/firebase_core.h"
#include "platform/google_sign_in.h"
#include "services/auth_service.h"
#include "support/fake_backend.h"
#include "widgets/google_auth_dialog.h"

// The plug-in path of a link: the asking screen is gone, so the Google Sign-In client runs its own
// sign-in (Google's page in the dialog, then the code exchange), and its account is linked.
class TestAuthServicePlugin final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY2(!AuthTest::emulatorHost().isEmpty(), "FIREBASE_AUTH_EMULATOR_HOST is not set"); }
    void pluginAccountIsLinked();
};

void TestAuthServicePlugin::pluginAccountIsLinked() {
    MemorySecureStore store;
    FirebaseCore core(&store);
    TaskWait::waitFor(core.initializeApp(AuthTest::appOptions()));

    FakeBackend google;
    QVERIFY(google.listen());
    // The code travels percent-encoded in the query; the final check looks for its decoded form in
    // the console.
    const QString target = GoogleAuthDialog::redirectUri() + QStringLiteral("?code=4%2F0Aplugin-code");
    google.on(
        "GET", QStringLiteral("/o/oauth2/v2/auth"),
        FakeReply{
            200, "text/html",
            QStringLiteral("<html><body><script>location.replace('%1');</script></body></html>").arg(target).toUtf8()});
    const QString email = AuthTest::uniqueSubject() + QStringLiteral("@example.com");
    const QString idToken = AuthTest::unsignedGoogleIdToken(AuthTest::uniqueSubject(), email);
    google.on("POST", QStringLiteral("/token"),
              FakeReply::json(R"({"access_token":"ya29.plugin-access","id_token":")" + idToken.toUtf8() +
                              R"(","expires_in":3599,"token_type":"Bearer"})"));
    // The GoogleSignIn client is parented to a real, shown window, so the dialog has somewhere to
    // appear; main builds a QApplication rather than a GUI-less one for the same reason.
    QWidget window;
    window.resize(1000, 800);
    window.show();
    GoogleSignInOptions googleOptions;
    googleOptions.authOrigin = google.baseUrl();
    googleOptions.tokenOrigin = google.baseUrl();
    GoogleSignIn googleSignIn(&window, googleOptions);

    AuthService service(&core, &googleSignIn);
    const std::optional<AppUser> anonymous = TaskWait::waitFor(service.ensureSignedIn());
    QVERIFY(anonymous && anonymous->isAnonymous());
    ConsoleCapture console;
    auto screen = std::make_unique<QWidget>();
    // Once the owning unique_ptr is reset the QPointer reads null, so linkWithGoogle is handed a
    // screen that no longer exists.
    const QPointer<QWidget> gone(screen.get());
    screen.reset();

    const std::optional<AppUser> linked = TaskWait::waitFor(service.linkWithGoogle(gone));

    QVERIFY(linked);
    // Linking keeps the anonymous user's id; only its anonymous flag and its e-mail change.
    QCOMPARE(linked->id(), anonymous->id());
    QVERIFY(!linked->isAnonymous());
    QCOMPARE(linked->email(), std::optional<QString>(email));
    QCOMPARE(console.lines(), (QStringList{
                                  QStringLiteral("DEBUG: Starting Google Sign-In..."),
                                  QStringLiteral("DEBUG: Google user signed in: ") + email,
                                  QStringLiteral("DEBUG: Got Google auth tokens"),
                                  QStringLiteral("DEBUG: Current user is anonymous, attempting to link..."),
                                  QStringLiteral("DEBUG: Successfully linked Google account!"),
                              }));
    // Exactly one code exchange is made: the plug-in path asks Google for tokens once.
    QCOMPARE(google.requestsTo("POST", QStringLiteral("/token")).size(), 1);
    QVERIFY(!console.contains(QStringLiteral("ya29.plugin-access")));
    QVERIFY(!console.contains(QStringLiteral("4/0Aplugin-code")));
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TestAuthServicePlugin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_auth_service_plugin.moc"
