#pragma once

class PluginRegistrar;

// Publishes the web-view factory; no web engine starts until a view is made.
class WebViewPlugin final {
public:
    static void registerWith(PluginRegistrar& registrar);
};
