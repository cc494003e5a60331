#pragma once

class PluginRegistrar;

// Publishes Google Sign-In; its dialog opens over the registrar's view.
class GoogleSignInPlugin final {
public:
    static void registerWith(PluginRegistrar& registrar);
};
