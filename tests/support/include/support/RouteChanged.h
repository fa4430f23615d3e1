// What veka's log says when a device takes a route that changed in the store, up to the
// values the provider takes ("'Device 01', Route changed: ServiceProvider='QUIL', ..."), in the
// program's own words. Header only.
#pragma once

#include <string>
#include <string_view>

#include "core/HostTrevo.h"

namespace support {

// The head of the entry for `device`; with `provider`, up to the provider it changed to.
inline std::string RouteChangedEntry(std::string_view device, std::string_view provider = {}) {
    std::string entry = "'" + std::string(device) + "', " + core::CHostTrevo::kRouteChanged + ": ";
    if (!provider.empty()) entry += "ServiceProvider='" + std::string(provider) + "'";
    return entry;
}

}  // namespace support
