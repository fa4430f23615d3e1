/*
 * Holds a packed RGB image at three bytes per pixel, and draws the control's picture into it: a
 * white field with a black ellipse outline that touches the image's edges. Reads and writes
 * outside the image are ignored, and reads there return black. This lets the drawing code plot
 * rounded points without clipping them itself.
 */
#include "hostcontrol/ControlDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace hostcontrol {

RgbImage::RgbImage(int width, int height)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_bytes(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 3) {}

bool RgbImage::Inside(int x, int y) const noexcept {
    return x >= 0 && y >= 0 && x < m_width && y < m_height;
}

std::size_t RgbImage::Offset(int x, int y) const noexcept {
    // Rows are stored one after another at three bytes per pixel. For example, in an image 4
    // pixels wide, pixel (1,2) starts at byte (2*4+1)*3 = 27.
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
            static_cast<std::size_t>(x)) *
           3;
}

Rgb RgbImage::At(int x, int y) const noexcept {
    if (!Inside(x, y)) return kBlack;
    const std::size_t i = Offset(x, y);
    return {m_bytes[i], m_bytes[i + 1], m_bytes[i + 2]};
}

void RgbImage::Set(int x, int y, Rgb colour) noexcept {
    if (!Inside(x, y)) return;
    const std::size_t i = Offset(x, y);
    m_bytes[i] = colour.r;
    m_bytes[i + 1] = colour.g;
    m_bytes[i + 2] = colour.b;
}

void DrawControl(RgbImage& image) {
    const int w = image.Width();
    const int h = image.Height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) image.Set(x, y, kWhite);
    }
    // An image two pixels thin or less is all outline.
    if (w <= 2 || h <= 2) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) image.Set(x, y, kBlack);
        }
        return;
    }
    // The ellipse through the outermost pixel centres. Stepping along both axes leaves no gap
    // in the outline where it runs steep or flat.
    const double cx = (w - 1) / 2.0;
    const double cy = (h - 1) / 2.0;
    // Rounds to the nearest pixel, and Set drops any point that lands outside the image.
    const auto plot = [&image](double x, double y) {
        image.Set(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), kBlack);
    };
    for (int x = 0; x < w; ++x) {
        const double d = (x - cx) / cx;
        // Clamping at zero stops rounding error at the ends from taking the square root of a
        // negative number. For w = 5, cx = 2: at x = 0, d = -1 and dy = 0, so the point lands on
        // the middle row cy.
        const double dy = cy * std::sqrt(std::max(0.0, 1.0 - d * d));
        plot(x, cy - dy);
        plot(x, cy + dy);
    }
    for (int y = 0; y < h; ++y) {
        const double d = (y - cy) / cy;
        const double dx = cx * std::sqrt(std::max(0.0, 1.0 - d * d));
        plot(cx - dx, y);
        plot(cx + dx, y);
    }
}

}  // namespace hostcontrol
