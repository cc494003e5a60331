#include "platform/plugins/firebase_core_plugin.h"

#include <QPointer>

#include "platform/firebase_auth.h"
#include "platform/firebase_core.h"
#include "platform/plugin_registry.h"

void FirebaseCorePlugin::registerWith(PluginRegistrar& registrar) {
    const QPointer<Engine> engine(&registrar.engine());
    // The secure store registers after Firebase: it is looked up when the app starts.
    auto core = std::make_unique<FirebaseCore>(
        [engine]() -> SecureStore* { return engine ? engine->services().secureStore : nullptr; });
    // The default app makes its Authentication when it starts; from then on the engine serves it.
    QObject::connect(core.get(), &FirebaseCore::authAvailable, engine.data(),
                     [engine](FirebaseAuth* auth) { engine->setService(&PlatformServices::firebaseAuth, auth); });
    registrar.publish(&PlatformServices::firebaseCore, std::move(core));
}
