// The service providers the system ships, as the install step registers them in the store:
// one key per provider under "Service Providers", named as routes name it, with the module
// that serves it ("DLL Name") and a line that tells the route page's reader what it is
// ("Description").
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace registrar {

struct ServiceProvider {
    const char* key;          // the provider's key, as a route's "Service Provider" names it
    const char* dllName;      // its module ("QUILSP.DLL": QUILSP.so in the modules' folder)
    const char* description;  // one line for the route page
};

// Every provider the system ships, in the order the install step registers them.
[[nodiscard]] std::span<const ServiceProvider> ServiceProviders() noexcept;

// Registers each provider whose module is in the modules' folder (platform::PluginDirectory),
// writing its "DLL Name" and "Description"; a provider whose module is not there is left as
// the store has it. The keys of those registered go into `registered`, in order. The store's
// result: ERROR_SUCCESS, or its error when it refused the values (none are then written).
[[nodiscard]] platform::LONG RegisterServiceProviders(std::vector<std::string>* registered);

}  // namespace registrar
