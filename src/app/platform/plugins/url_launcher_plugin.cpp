/*
 * Publishes a URL launcher that uses the desktop's opener, since no opener is passed.
 */
#include "platform/plugins/url_launcher_plugin.h"

#include "platform/plugin_registry.h"
#include "platform/url_launcher.h"

void UrlLauncherPlugin::registerWith(PluginRegistrar& registrar) {
    registrar.publish(&PlatformServices::urlLauncher, std::make_unique<UrlLauncher>());
}
