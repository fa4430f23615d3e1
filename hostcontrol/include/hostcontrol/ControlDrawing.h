// How both controls draw themselves: their rectangle filled white with the ellipse inscribed
// in it, outlined in black. The drawing goes into a plain RGB image of the control's size,
// which a view may show as it likes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostcontrol {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};
inline constexpr Rgb kBlack{0x00, 0x00, 0x00};

// Rows from the top, three bytes (red, green, blue) a pixel; a negative size counts as 0.
class RgbImage {
public:
    RgbImage(int width, int height);

    [[nodiscard]] int Width() const noexcept { return m_width; }
    [[nodiscard]] int Height() const noexcept { return m_height; }
    // Black outside the image.
    [[nodiscard]] Rgb At(int x, int y) const noexcept;
    // Nothing outside the image.
    void Set(int x, int y, Rgb colour) noexcept;
    [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const noexcept { return m_bytes; }

private:
    [[nodiscard]] bool Inside(int x, int y) const noexcept;
    [[nodiscard]] std::size_t Offset(int x, int y) const noexcept;

    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_bytes;
};

// Draws the control over the whole image.
void DrawControl(RgbImage& image);

}  // namespace hostcontrol
