/*
 * Packs and unpacks a 12-byte session header: four bytes of bit-packed fields, a three-byte
 * terminal address, a filler byte and a four-byte session id. Read parses the fields in the order
 * Write appends them. Address, filler and session id together form the identity.
 */
#include "quil/SessionHeader.h"

#include <algorithm>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/Text.h"

namespace quil {

void CSessionHeader::Write(std::vector<std::uint8_t>& out) const {
    platform::ByteWriter w(out);
    w.u8(static_cast<std::uint8_t>((m_version << 4) | (m_kind & 0x0F)));
    w.u8(static_cast<std::uint8_t>((m_headerWords << 4) | (m_optionWords & 0x0F)));
    w.u8(m_err);
    // Byte 3, high bit to low: two reserved bits, segment override, non-standard device, three
    // reserved bits, pooled.
    w.u8(static_cast<std::uint8_t>((m_reservedPair << 6) | (m_segmentOverride ? 0x20 : 0) |
                                   (m_nonStandardDevice ? 0x10 : 0) | (m_reservedTriple << 1) |
                                   (m_pooled ? 0x01 : 0)));
    w.bytes(m_ta);
    w.u8(m_filler);
    w.bytes(m_sid);
}

bool CSessionHeader::Read(std::span<const std::uint8_t> in) noexcept {
    platform::ByteReader r(in);
    std::uint8_t b0 = 0, b1 = 0, b2 = 0, b3 = 0, filler = 0;
    std::array<std::uint8_t, 3> ta{};
    std::array<std::uint8_t, 4> sid{};
    // Locals are filled first, so a short input returns false and leaves the header unchanged.
    if (!r.u8(b0) || !r.u8(b1) || !r.u8(b2) || !r.u8(b3) || !r.copy(ta) || !r.u8(filler) ||
        !r.copy(sid))
        return false;
    m_version = b0 >> 4;
    m_kind = b0 & 0x0F;
    m_headerWords = b1 >> 4;
    m_optionWords = b1 & 0x0F;
    m_err = b2;
    m_reservedPair = b3 >> 6;
    m_segmentOverride = (b3 & 0x20) != 0;
    m_nonStandardDevice = (b3 & 0x10) != 0;
    m_reservedTriple = (b3 >> 1) & 0x07;
    m_pooled = (b3 & 0x01) != 0;
    m_ta = ta;
    m_filler = filler;
    m_sid = sid;
    return true;
}

void CSessionHeader::SetOptionBytes(std::size_t bytes) noexcept {
    // Option length in whole words, capped at 15 to fit the nibble: 70 bytes gives 17, stored as
    // 15.
    m_optionWords = static_cast<std::uint8_t>(std::min<std::size_t>(bytes / 4, 15));
}

bool CSessionHeader::SetTerminalAddress(std::string_view lniata) noexcept {
    // The address must be exactly six characters before it is decoded into the three address
    // bytes.
    if (lniata.size() != 6) return false;
    return platform::DecodeHexBytes(lniata, m_ta);
}

std::string CSessionHeader::TerminalAddress() const {
    // Each address byte becomes two uppercase hex digits.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : m_ta) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

// Address in bytes 0-2, filler at 3, session id from 4; SetIdentity splits at the same offsets.
SessionIdentity CSessionHeader::Identity() const noexcept {
    SessionIdentity id{};
    std::copy(m_ta.begin(), m_ta.end(), id.begin());
    id[3] = m_filler;
    std::copy(m_sid.begin(), m_sid.end(), id.begin() + 4);
    return id;
}

void CSessionHeader::SetIdentity(const SessionIdentity& identity) noexcept {
    std::copy(identity.begin(), identity.begin() + 3, m_ta.begin());
    m_filler = identity[3];
    std::copy(identity.begin() + 4, identity.end(), m_sid.begin());
}

void CSessionHeader::AppendSessionId(std::string& out) const {
    // This replaces rather than appends: out becomes the four raw id bytes.
    out.assign(m_sid.begin(), m_sid.end());
}

void CSessionHeader::SetSessionId(std::string_view in) noexcept {
    // Zeroing first pads a short input; a longer one is cut to four bytes.
    m_sid.fill(0);
    const std::size_t n = std::min(in.size(), m_sid.size());
    for (std::size_t i = 0; i < n; ++i) m_sid[i] = static_cast<std::uint8_t>(in[i]);
}

}  // namespace quil
