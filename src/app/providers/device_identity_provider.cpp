/*
 * Registers the provider that builds the process's device identity service over the platform's
 * secure store, which the assertion requires to be present.
 */
#include "providers/device_identity_provider.h"

#include "platform/platform_services.h"
#include "platform/secure_store.h"

const Provider<DeviceIdentityService> deviceIdentityServiceProvider{
    "deviceIdentityServiceProvider", [](RootScope& scope) {
        Q_ASSERT(scope.platform().secureStore);
        return makeContainer<DeviceIdentityService>(*scope.platform().secureStore);
    }};
