/*
 * Publishes a preferences store over the application's own settings, made by the default
 * constructor.
 */
#include "platform/plugins/preferences_plugin.h"

#include "platform/plugin_registry.h"
#include "platform/preferences.h"

void PreferencesPlugin::registerWith(PluginRegistrar& registrar) {
    registrar.publish(&PlatformServices::preferences, std::make_unique<Preferences>());
}
