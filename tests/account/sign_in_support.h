#pragma once

#include <optional>
#include <stdexcept>

#include <QString>

#include <qcoro/qcorotask.h>

#include "../auth/auth_test_support.h"
#include "platform/firebase_core.h"
#include "platform/firebase_ready.h"
#include "services/auth_service.h"
#include "support/fake_backend.h"

// The account tests that sign in for real: the Firebase Auth emulator of the "peer-firebase"
// fixture, and Google's side faked.
namespace SignInTest {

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
    bool listening = tokenEndpoint.listen();
    std::optional<QString> code = QStringLiteral("4/0test-code");
    // When set, the dialog fails with this text instead of giving a code.
    std::optional<QString> dialogFailure;
    // The emulator keeps one account per e-mail address: each fake Google account has its own.
    QString email = AuthTest::uniqueSubject() + QStringLiteral("@example.com");
    QString subject = AuthTest::uniqueSubject();

    FakeGoogle() {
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

} // namespace SignInTest
