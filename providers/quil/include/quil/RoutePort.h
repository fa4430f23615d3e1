// The port of a QUIL route that names none ("Remote Port"): the one its session connects to,
// which the providers then write into the route at their connect. Their route dialog writes
// the same ports, and the program's host link reckons with them.
#pragma once

#include <cstdint>
#include <string_view>

namespace quil {

// The terminal address that asks the host for a pooled or dynamically chosen one.
inline constexpr std::string_view kPooledLniata = "000000";

// The route's "DynamicTA Option" when it has none (or no host address): a dynamic pool.
inline constexpr std::uint32_t kNoDynamicTaOption = 0xFFFFFFFF;

// The host's ports: a dynamic pool's (profile name), a terminal's, a pool's by pseudo city
// code, and a printer's.
inline constexpr std::uint32_t kDynamicPoolPort = 30030;
inline constexpr std::uint32_t kTerminalPort = 30031;
inline constexpr std::uint32_t kPooledPort = 30032;
inline constexpr std::uint32_t kPrinterPort = 30051;

// A pooled terminal address goes to the dynamic pool's port, or with "DynamicTA Option" 0 to
// the pooled one's; any other to a printer's ("Device" "PRINTER") or a terminal's.
std::uint32_t DefaultRoutePort(std::string_view lniata, std::uint32_t dynamicTaOption,
                               bool printer) noexcept;

}  // namespace quil
