/*
 * Stores the control's persisted extent and format version. Save writes the version, width and
 * height as three little-endian 32-bit words. Load reads them back, refuses input that is short or
 * has an extent over kMaxExtent, and leaves the object unchanged when it fails.
 */
#include "hostcontrol/ControlProperties.h"

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"

namespace hostcontrol {
namespace {

bool InRange(std::uint32_t extent) {
    return extent <= CControlProperties::kMaxExtent;
}

}  // namespace

bool CControlProperties::SetExtent(int width, int height) noexcept {
    // Negatives and values over kMaxExtent are rejected, so the unsigned casts in Save never wrap.
    if (width < 0 || height < 0 || width > kMaxExtent || height > kMaxExtent) return false;
    m_width = width;
    m_height = height;
    return true;
}

void CControlProperties::Reset() noexcept {
    *this = CControlProperties{};
}

std::vector<std::uint8_t> CControlProperties::Save() const {
    std::vector<std::uint8_t> out;
    platform::ByteWriter writer(out);
    writer.u32le(kVersion);
    writer.u32le(static_cast<std::uint32_t>(m_width));
    writer.u32le(static_cast<std::uint32_t>(m_height));
    return out;
}

bool CControlProperties::Load(std::span<const std::uint8_t> stored) noexcept {
    platform::ByteReader reader(stored);
    std::uint32_t version = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!reader.u32le(version) || !reader.u32le(width) || !reader.u32le(height)) return false;
    if (!InRange(width) || !InRange(height)) return false;
    // Any stored version is accepted as read, while Save always writes kVersion.
    m_version = version;
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    return true;
}

}  // namespace hostcontrol
