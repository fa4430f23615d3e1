#include "quil/RoutePort.h"

namespace quil {

std::uint32_t DefaultRoutePort(std::string_view lniata, std::uint32_t dynamicTaOption,
                               bool printer) noexcept {
    if (lniata == "000000") return dynamicTaOption != 0 ? 30030 : 30032;
    return printer ? 30051 : 30031;
}

}  // namespace quil
