#pragma once

class PluginRegistrar;

// Firebase Authentication's place in the plug-in order; the Authentication itself comes with
// the default Firebase app (FirebaseCorePlugin).
class FirebaseAuthPlugin final {
public:
    static void registerWith(PluginRegistrar& registrar);
};
