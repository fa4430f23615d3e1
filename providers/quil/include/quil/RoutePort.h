// The port of a QUIL route that names none ("Remote Port"): the one its session connects to,
// which the providers then write into the route at their connect.
#pragma once

#include <cstdint>
#include <string_view>

namespace quil {

// The route's "DynamicTA Option" when it has none (or no host address): a dynamic pool.
inline constexpr std::uint32_t kNoDynamicTaOption = 0xFFFFFFFF;

// A pooled terminal address ("000000") goes to the dynamic pool's port 30030, or with
// "DynamicTA Option" 0 to the pooled one's 30032; any other to a printer's 30051 ("Device"
// "PRINTER") or a terminal's 30031.
std::uint32_t DefaultRoutePort(std::string_view lniata, std::uint32_t dynamicTaOption,
                               bool printer) noexcept;

}  // namespace quil
