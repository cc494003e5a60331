#include "platform/plugins/firebase_auth_plugin.h"

#include "platform/plugin_registry.h"

// Authentication belongs to the default Firebase app, which does not exist yet at this point:
// FirebaseCorePlugin puts it in place when the app starts.
void FirebaseAuthPlugin::registerWith(PluginRegistrar&) {}
