// The program's own icon, resource 100: a printer with a ticket coming out, 32 by 32 pixels,
// shown by the main window and the about box.
#pragma once

#include <cstdint>
#include <span>

namespace res {

inline constexpr std::uint32_t IDR_MAINFRAME = 100;

// The icon's PNG bytes; empty for an id that is not the program's icon.
[[nodiscard]] std::span<const std::uint8_t> AppIconPng(
    std::uint32_t resourceId = IDR_MAINFRAME) noexcept;

}  // namespace res
