/*
 * Publishes the sign-in service, built over the registrar's view, which is null when there is no
 * widget.
 */
#include "platform/plugins/google_sign_in_plugin.h"

#include "platform/google_sign_in.h"
#include "platform/plugin_registry.h"

void GoogleSignInPlugin::registerWith(PluginRegistrar& registrar) {
    registrar.publish(&PlatformServices::googleSignIn, std::make_unique<GoogleSignIn>(registrar.view()));
}
