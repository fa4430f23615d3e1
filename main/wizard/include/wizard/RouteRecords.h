// The route and the session of a device, both named by its device id ("Device 03"): the
// session's default end system and route, the route completed with defaults or tidied by its
// provider at the end of the wizard, and the removal of a device's records.
#pragma once

#include <cstdint>
#include <string>

#include "platform/StoreBatch.h"

namespace wizard {

// The second load balancer a new ARLO route gets: a setting of the installation.
inline constexpr const char* kArloFallbackHost = "arlo-lb2.trevo.local";

// What the end of the wizard takes from the device type page for the route's defaults.
struct RouteDefaults {
    std::string lniata;
    std::string remoteHost;  // the device's "Host": selects the defaults
    std::string hostAddress;
    std::uint32_t idleTimeout = 0;
};

// Adds to the batch the session's key with its default end system, and its "TREVO" subkey
// naming the route.
void WriteSession(platform::StoreBatch& batch, const std::string& sessionName);
// Adds to the batch the route's key: an ARLO or ZEL route (as the store holds it now) made
// anew with its provider's values only, or one without such a provider completed with
// "Alias", "End System" and the defaults of its host.
void CreateRoute(platform::StoreBatch& batch, const std::string& routeName,
                 const RouteDefaults& defaults);
// Adds the device's session, then its route.
void AddSessionAndRoute(platform::StoreBatch& batch, const std::string& deviceId,
                        const RouteDefaults& defaults);
// Writes the device's session and route at once: the store's result (on failure nothing
// of them is written).
[[nodiscard]] platform::LONG WriteSessionAndRoute(const std::string& deviceId,
                                                  const RouteDefaults& defaults);
// Deletes the device's route, session and device key, and lowers the device count (never
// below 0), all at once: the store's result (on failure every record stays). `logAs` names
// who removes, for a log line per removal ("" logs nothing).
[[nodiscard]] platform::LONG RemoveDeviceRecords(const std::string& deviceId,
                                                 const std::string& instanceId,
                                                 const char* logAs = "");

}  // namespace wizard
