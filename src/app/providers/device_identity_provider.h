#pragma once

#include "core/state/root_scope.h"
#include "services/device_identity.h"

// The one device identity service of the process, on the platform's secure store (created
// with the default options: accessible while unlocked, not synchronised, default service).
extern const Provider<DeviceIdentityService> deviceIdentityServiceProvider;
