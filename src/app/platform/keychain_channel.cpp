/*
 * Answers the keychain channel's one method by switching Firebase Authentication to the default
 * access group. Every failure becomes a KEYCHAIN_ERROR result and is also printed.
 */
#include "platform/keychain_channel.h"

#include <exception>

#include <QPointer>

#include "core/console.h"
#include "platform/engine.h"
#include "platform/firebase_auth.h"

namespace KeychainChannel {

namespace {

MethodResult keychainError(const QString& printed, const QString& description) {
    Console::print(QStringLiteral("Error setting user access group: ") + printed);
    return MethodResult::error(QStringLiteral("KEYCHAIN_ERROR"), description);
}

} // namespace

MethodResult handle(const MethodCall& call, FirebaseAuth* auth) {
    if (call.method != QLatin1String("useDefaultAccessGroup"))
        return MethodResult::notImplemented();
    if (!auth) {
        const QString reason = QStringLiteral("Firebase Authentication is not available");
        return keychainError(reason, reason);
    }
    try {
        // nullopt selects the default group; every exception is caught below, so the channel
        // always answers.
        auth->useUserAccessGroup(std::nullopt);
        return MethodResult::success(true);
    } catch (const FirebaseAuthException& e) {
        return keychainError(QString::fromUtf8(e.what()), e.message());
    } catch (const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        return keychainError(reason, reason);
    }
}

BinaryMessenger::Handler handlerFor(Engine& engine) {
    // The engine is held by QPointer, so a call after the engine is destroyed gets the "not
    // available" error instead of touching it.
    return [engine = QPointer<Engine>(&engine)](const MethodCall& call) {
        return handle(call, engine ? engine->services().firebaseAuth : nullptr);
    };
}

} // namespace KeychainChannel
