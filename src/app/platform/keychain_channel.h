#pragma once

#include "platform/binary_messenger.h"
#include "platform/method_result.h"

class Engine;
class FirebaseAuth;

// The host's keychain channel: "useDefaultAccessGroup" keeps the signed-in Firebase user in the
// application's default keychain access group. The handler keeps no state.
namespace KeychainChannel {

inline constexpr auto name = "com.tolvane.tolvane/keychain";

// Answers one call with the given Firebase Authentication (null when it is not available).
MethodResult handle(const MethodCall& call, FirebaseAuth* auth);

// A handler that answers with the engine's Firebase Authentication as it is at each call.
BinaryMessenger::Handler handlerFor(Engine& engine);

} // namespace KeychainChannel
