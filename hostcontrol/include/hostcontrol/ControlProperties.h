// The persistent property set of both controls: the version (1.0) and the stock part, which
// for these controls is the control's extent alone (neither control declares a stock
// property of its own). Stored as three 32-bit little-endian values: version (major in the
// high half, minor in the low), width, height (pixels).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace hostcontrol {

class CControlProperties {
public:
    static constexpr std::uint32_t kVersion = 0x00010000;  // 1.0
    static constexpr int kDefaultWidth = 100;
    static constexpr int kDefaultHeight = 50;
    // The largest extent a stored set may give, either way.
    static constexpr int kMaxExtent = 32767;

    // The version of the set: 1.0, or the one a loaded set was stored with.
    [[nodiscard]] std::uint32_t Version() const noexcept { return m_version; }
    [[nodiscard]] int Width() const noexcept { return m_width; }
    [[nodiscard]] int Height() const noexcept { return m_height; }
    // False (nothing changed) for a negative size or one above kMaxExtent.
    bool SetExtent(int width, int height) noexcept;

    // Back to the defaults: version 1.0, 100 by 50.
    void Reset() noexcept;
    // Always stored as version 1.0.
    [[nodiscard]] std::vector<std::uint8_t> Save() const;
    // False, and nothing changed, for a set too short or with an extent out of range; bytes
    // after the set are left alone.
    bool Load(std::span<const std::uint8_t> stored) noexcept;

private:
    std::uint32_t m_version = kVersion;
    int m_width = kDefaultWidth;
    int m_height = kDefaultHeight;
};

}  // namespace hostcontrol
