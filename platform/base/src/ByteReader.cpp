/*
 * Every read goes through take, which checks the sticky failure flag and the bytes left before it
 * hands out a pointer and moves the position. The typed reads then build their value from that
 * pointer, so none of them touches memory past the checked span.
 */
#include "platform/ByteReader.h"

#include <cstring>

namespace platform {

// Once a read has failed, every later take fails even when bytes remain. A short read leaves m_pos
// and p unchanged, so the caller's value stays as it was.
bool ByteReader::take(std::size_t n, const std::uint8_t*& p) noexcept {
    if (m_failed || n > remaining()) {
        m_failed = true;
        return false;
    }
    p = m_data.data() + m_pos;
    m_pos += n;
    return true;
}

bool ByteReader::u8(std::uint8_t& v) noexcept {
    const std::uint8_t* p = nullptr;
    if (!take(1, p)) return false;
    v = p[0];
    return true;
}

bool ByteReader::u16be(std::uint16_t& v) noexcept {
    const std::uint8_t* p = nullptr;
    if (!take(2, p)) return false;
    v = static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    return true;
}

bool ByteReader::u16le(std::uint16_t& v) noexcept {
    const std::uint8_t* p = nullptr;
    if (!take(2, p)) return false;
    // Low byte first: bytes 0x12 0x34 give 0x3412 here and 0x1234 in u16be.
    v = static_cast<std::uint16_t>((p[1] << 8) | p[0]);
    return true;
}

bool ByteReader::u32be(std::uint32_t& v) noexcept {
    const std::uint8_t* p = nullptr;
    if (!take(4, p)) return false;
    // Each byte is widened to 32 bits before the shift, so p[0] << 24 never shifts into the sign
    // bit of an int.
    v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
        std::uint32_t{p[3]};
    return true;
}

bool ByteReader::u32le(std::uint32_t& v) noexcept {
    const std::uint8_t* p = nullptr;
    if (!take(4, p)) return false;
    v = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
        std::uint32_t{p[0]};
    return true;
}

bool ByteReader::bytes(std::size_t n, std::span<const std::uint8_t>& out) noexcept {
    const std::uint8_t* p = nullptr;
    if (!take(n, p)) return false;
    out = std::span<const std::uint8_t>(p, n);
    return true;
}

bool ByteReader::copy(std::span<std::uint8_t> out) noexcept {
    const std::uint8_t* p = nullptr;
    if (!take(out.size(), p)) return false;
    // When out is empty, p can be null (empty data), so memcpy is skipped.
    if (!out.empty()) std::memcpy(out.data(), p, out.size());
    return true;
}

bool ByteReader::skip(std::size_t n) noexcept {
    const std::uint8_t* p = nullptr;
    return take(n, p);
}

bool ByteReader::peek(std::size_t offset, std::uint8_t& v) const noexcept {
    // Unlike take, a failed peek leaves the failure flag alone. The offset must be below
    // remaining, so peek(0) on an empty reader fails.
    if (m_failed || offset >= remaining()) return false;
    v = m_data[m_pos + offset];
    return true;
}

bool ByteReader::seek(std::size_t pos) noexcept {
    // A pos equal to size is allowed and leaves the reader empty.
    if (m_failed || pos > m_data.size()) {
        m_failed = true;
        return false;
    }
    m_pos = pos;
    return true;
}

}  // namespace platform
