#pragma once

#include <QStringList>

#include "platform/firebase_auth_rest.h"
#include "platform/keychain_secure_store.h"
#include "support/fake_backend.h"
#include "support/task_wait.h"

// A sign-in service played by a FakeBackend: it answers a sign-up, and records whether one was asked for.
namespace KeyringFailure {

inline const QString projectId = QStringLiteral("demo-keyring");

inline QString sessionKey() {
    return FirebaseAuthRest::sessionKey(projectId, std::nullopt);
}

inline FirebaseAuthRestOptions options(const FakeBackend& backend) {
    FirebaseAuthRestOptions options;
    options.apiKey = QStringLiteral("AIzaTestKey-keyring");
    options.projectId = projectId;
    options.identityToolkitOrigin = backend.baseUrl();
    options.secureTokenOrigin = backend.baseUrl();
    return options;
}

inline void answerSignUps(FakeBackend& backend) {
    backend.on("POST", QStringLiteral("/v1/accounts:signUp"),
               FakeReply::json(R"({"localId":"u-new","idToken":"id-new","refreshToken":"rt-new"})"));
    backend.on("POST", QStringLiteral("/v1/accounts:lookup"), FakeReply::json(R"({"users":[{"localId":"u-new"}]})"));
}

// The message of the SecureStoreError a read fails with; "" when it gives a value or nothing.
inline QString readFailure(SecureStore& store, const QString& key) {
    try {
        TaskWait::waitFor(store.read(key));
    } catch (const SecureStoreError& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

template <typename T> QString failureCode(QCoro::Task<T> task) {
    try {
        TaskWait::waitFor(std::move(task));
    } catch (const FirebaseAuthException& e) {
        return e.code();
    }
    return QString();
}

} // namespace KeyringFailure
