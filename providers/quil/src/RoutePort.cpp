/*
 * Picks a route's default port: the pooled address by its dynamic option, any other by printer or
 * terminal.
 */
#include "quil/RoutePort.h"

namespace quil {

std::uint32_t DefaultRoutePort(std::string_view lniata, std::uint32_t dynamicTaOption,
                               bool printer) noexcept {
    if (lniata == kPooledLniata) return dynamicTaOption != 0 ? kDynamicPoolPort : kPooledPort;
    return printer ? kPrinterPort : kTerminalPort;
}

}  // namespace quil
