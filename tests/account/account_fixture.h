#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "../auth/auth_test_support.h"
#include "core/state/root_scope.h"
#include "core/theme/app_theme.h"
#include "core/ui/page_stack.h"
#include "main/firebase_ready.h"
#include "models/user.h"
#include "platform/firebase_core.h"
#include "platform/preferences.h"
#include "platform/url_launcher.h"
#include "providers/auth_provider.h"
#include "screens/account/account_screen.h"
#include "screens/account/link_account_screen.h"
#include "services/auth_service.h"
#include "services/auth_state_stream.h"
#include "support/fake_backend.h"

// A sign-in state the test sets, in place of Firebase's: authStateProvider follows set(), also
// after it has been invalidated.
class FakeAuthState final {
public:
    FakeAuthState(RootScope& scope, std::optional<AppUser> user)
        : m_user(std::move(user)) {
        scope.overrideProvider<AuthStateNotifier>(authStateProvider, [this](RootScope&) {
            auto stream = std::make_unique<AuthStateStream>();
            m_stream = stream.get();
            QTimer::singleShot(0, m_stream.data(), [this, raw = m_stream.data()] { raw->push(m_user); });
            return makeContainer<AuthStateNotifier>(std::move(stream));
        });
    }
    Q_DISABLE_COPY_MOVE(FakeAuthState)

    void set(std::optional<AppUser> user) {
        m_user = std::move(user);
        if (m_stream)
            m_stream->push(m_user);
    }

private:
    std::optional<AppUser> m_user;
    QPointer<AuthStateStream> m_stream;
};

namespace AccountTest {

inline AppUser anonymous(const QString& id = QStringLiteral("abc")) {
    return AppUser(id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt);
}

inline AppUser linked(std::optional<QString> email, std::optional<QString> displayName,
                      const QString& id = QStringLiteral("google-user-1")) {
    return AppUser(id, std::move(email), std::nullopt, std::move(displayName), std::nullopt, false, std::nullopt);
}

// The default Firebase app on the emulator, over a secure store of its own.
struct EmulatorFirebase {
    MemorySecureStore store;
    FirebaseCore core{&store};

    EmulatorFirebase() {
        TaskWait::waitFor(core.initializeApp(AuthTest::appOptions()));
        setFirebaseReady(true);
    }
    FirebaseAuth& auth() { return *core.auth(); }
};

inline QCoro::Task<std::optional<QString>> giveCode(std::optional<QString> code) {
    co_return code;
}

// Google's side of a sign-in: the dialog gives a code (or nothing, or fails), the token endpoint
// is a FakeBackend answering with a Google ID token the emulator takes.
struct FakeGoogle {
    FakeBackend tokenEndpoint;
    std::optional<QString> code = QStringLiteral("4/0test-code");
    // When set, the dialog fails with this text instead of giving a code.
    std::optional<QString> dialogFailure;
    // The emulator keeps one account per e-mail address: each fake Google account has its own.
    QString email = AuthTest::uniqueSubject() + QStringLiteral("@example.com");
    QString subject = AuthTest::uniqueSubject();

    FakeGoogle() {
        QVERIFY(tokenEndpoint.listen());
        Json reply = Json::object();
        reply["access_token"] = "ya29.test-access";
        reply["id_token"] = JsonUtil::str(AuthTest::unsignedGoogleIdToken(subject, email));
        tokenEndpoint.on("POST", QStringLiteral("/token"), FakeReply::json(JsonUtil::dump(reply).toUtf8()));
    }

    AuthService::Options options() {
        AuthService::Options options;
        options.googleAuthDialog = [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            if (dialogFailure)
                throw std::runtime_error(dialogFailure->toStdString());
            return giveCode(code);
        };
        options.googleTokenOrigin = tokenEndpoint.baseUrl();
        return options;
    }
};

// The account tab at the root of a page stack, as the shell holds it, over a root scope whose
// platform has a throwaway preferences store and a URL launcher that records what it opens.
struct AccountHarness {
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.ini"))};
    QList<QUrl> opened;
    UrlLauncher launcher{[this](const QUrl& url) {
        opened.append(url);
        return true;
    }};
    std::unique_ptr<RootScope> scope;
    std::unique_ptr<PageStack> stack;
    AccountScreen* screen = nullptr;

    explicit AccountHarness(FirebaseCore* core = nullptr, FirebaseAuth* auth = nullptr) {
        PlatformServices platform;
        platform.firebaseCore = core;
        platform.firebaseAuth = auth;
        platform.preferences = &preferences;
        platform.urlLauncher = &launcher;
        scope = std::make_unique<RootScope>(platform);
    }
    ~AccountHarness() {
        stack.reset();
        scope.reset();
    }
    Q_DISABLE_COPY_MOVE(AccountHarness)

    // The sign-in service the screens use, with Google's side faked.
    void useGoogle(FakeGoogle& google) {
        FirebaseCore* core = scope->platform().firebaseCore;
        AuthService::Options options = google.options();
        scope->overrideProvider<AuthService>(authServiceProvider, [core, options](RootScope&) {
            return makeContainer<AuthService>(core, nullptr, options);
        });
    }

    void show() {
        // No logo fetch: the Google button shows its letter.
        screen = new AccountScreen(*scope, LinkAccountScreen::Options{});
        stack = std::make_unique<PageStack>(screen);
        stack->resize(480, 800);
        stack->show();
        QVERIFY(QTest::qWaitForWindowExposed(stack.get()));
    }

    template <typename W> W* find(const char* name) const { return stack->top()->findChild<W*>(QLatin1String(name)); }
};

} // namespace AccountTest
