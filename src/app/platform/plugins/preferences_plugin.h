#pragma once

class PluginRegistrar;

// Publishes the preferences store.
class PreferencesPlugin final {
public:
    static void registerWith(PluginRegistrar& registrar);
};
