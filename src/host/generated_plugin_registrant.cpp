/*
 * Gives each native plug-in a registrar from the registry, keyed by the plug-in's class name, and
 * lets the plug-in register itself through it.
 */
#include "generated_plugin_registrant.h"

#include "platform/plugin_registry.h"
#include "platform/plugins/firebase_auth_plugin.h"
#include "platform/plugins/firebase_core_plugin.h"
#include "platform/plugins/google_sign_in_plugin.h"
#include "platform/plugins/preferences_plugin.h"
#include "platform/plugins/secure_storage_plugin.h"
#include "platform/plugins/url_launcher_plugin.h"
#include "platform/plugins/web_view_plugin.h"

// The main window calls this once, after its view controller is in place and before the keychain
// channel is installed.
void RegisterGeneratedPlugins(PluginRegistry& registry) {
    FirebaseAuthPlugin::registerWith(registry.registrarForPlugin(QStringLiteral("FirebaseAuthPlugin")));
    FirebaseCorePlugin::registerWith(registry.registrarForPlugin(QStringLiteral("FirebaseCorePlugin")));
    SecureStoragePlugin::registerWith(registry.registrarForPlugin(QStringLiteral("SecureStoragePlugin")));
    GoogleSignInPlugin::registerWith(registry.registrarForPlugin(QStringLiteral("GoogleSignInPlugin")));
    PreferencesPlugin::registerWith(registry.registrarForPlugin(QStringLiteral("PreferencesPlugin")));
    UrlLauncherPlugin::registerWith(registry.registrarForPlugin(QStringLiteral("UrlLauncherPlugin")));
    WebViewPlugin::registerWith(registry.registrarForPlugin(QStringLiteral("WebViewPlugin")));
}
