/*
 * Stands in for Firebase Authentication in host tests: there is never a signed-in user, every
 * sign-in, token and sign-out call throws, and only useUserAccessGroup does work, recording each
 * call and then running a hook the test sets.
 */
#pragma once

#include <exception>
#include <functional>
#include <optional>

#include "platform/firebase_auth.h"

// Firebase Authentication whose access-group call does what the test says; nothing else is used.
class FakeFirebaseAuth final : public FirebaseAuth {
public:
    std::function<void()> onUseUserAccessGroup = [] {};
    int accessGroupCalls = 0;
    // Starts as "unset" rather than empty, so a test can tell a call with std::nullopt from no
    // call at all.
    std::optional<QString> lastGroup = QStringLiteral("unset");

    std::optional<FirebaseUser> currentUser() const override { return std::nullopt; }
    // Has no co_ statement, so it is a plain function and throws at the call itself rather than
    // from the returned task.
    QCoro::Task<QString> getIdToken(bool) override { throw unused(); }
    QCoro::Task<FirebaseUser> signInAnonymously() override { throw unused(); }
    QCoro::Task<FirebaseUser> signInWithCredential(GoogleCredential) override { throw unused(); }
    QCoro::Task<FirebaseUser> linkWithCredential(GoogleCredential) override { throw unused(); }
    QCoro::Task<void> signOut() override { throw unused(); }

    void useUserAccessGroup(const std::optional<QString>& group) override {
        ++accessGroupCalls;
        lastGroup = group;
        // Runs after the count and group are stored, so the hook already sees this call recorded.
        onUseUserAccessGroup();
    }

private:
    static FirebaseAuthException unused() { return FirebaseAuthException(QStringLiteral("unused"), QString()); }
};
