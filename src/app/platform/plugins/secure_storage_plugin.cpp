/*
 * Publishes the keychain-backed secure store into the engine's secure-store slot, where Firebase
 * core later looks it up.
 */
#include "platform/plugins/secure_storage_plugin.h"

#include "platform/keychain_secure_store.h"
#include "platform/plugin_registry.h"

void SecureStoragePlugin::registerWith(PluginRegistrar& registrar) {
    registrar.publish(&PlatformServices::secureStore, std::make_unique<KeychainSecureStore>());
}
