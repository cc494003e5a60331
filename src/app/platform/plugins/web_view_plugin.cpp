/*
 * Publishes the web-view factory; the web engine module loads only when the first view is made.
 */
#include "platform/plugins/web_view_plugin.h"

#include "platform/plugin_registry.h"
#include "platform/web_view_factory.h"

void WebViewPlugin::registerWith(PluginRegistrar& registrar) {
    registrar.publish(&PlatformServices::webView, std::make_unique<WebViewFactory>());
}
