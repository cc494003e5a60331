#pragma once

class PluginRegistrar;

// Publishes Firebase core, and Firebase Authentication once the default app has started.
class FirebaseCorePlugin final {
public:
    static void registerWith(PluginRegistrar& registrar);
};
