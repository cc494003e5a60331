#pragma once

class PluginRegistrar;

// Publishes the URL launcher.
class UrlLauncherPlugin final {
public:
    static void registerWith(PluginRegistrar& registrar);
};
