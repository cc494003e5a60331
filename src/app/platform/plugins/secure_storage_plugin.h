#pragma once

class PluginRegistrar;

// Publishes the keychain-backed secure store.
class SecureStoragePlugin final {
public:
    static void registerWith(PluginRegistrar& registrar);
};
