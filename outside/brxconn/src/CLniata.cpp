#include "brxconn/CLniata.h"

#include "platform/Text.h"

CLniata::CLniata(const std::string& text) {
    // The result is dropped: a text that is not six characters long, or that DecodeHexBytes
    // refuses, does not set the address here.
    static_cast<void>(SetString(text));
}

CLniata::CLniata(const char* text) {
    if (text) static_cast<void>(SetString(text));
}

CLniata::CLniata(long lniata) {
    SetLnIaTa(lniata);
}

bool CLniata::SetString(const std::string& text) {
    if (text.size() != 6) return false;
    return platform::DecodeHexBytes(text, m_octets);
}

void CLniata::GetString(std::string& text) const {
    static const char kHex[] = "0123456789ABCDEF";
    // Upper-case hex, two digits per octet, so the text is six characters for every address.
    text.resize(6);
    for (std::size_t i = 0; i < 3; ++i) {
        text[2 * i] = kHex[m_octets[i] >> 4];
        text[2 * i + 1] = kHex[m_octets[i] & 0x0F];
    }
}

std::string CLniata::GetString() const {
    std::string text;
    GetString(text);
    return text;
}

long CLniata::GetLnIaTa() const noexcept {
    return static_cast<long>(m_octets[0]) << 16 | static_cast<long>(m_octets[1]) << 8 |
           static_cast<long>(m_octets[2]);
}

void CLniata::SetLnIaTa(long lniata) noexcept {
    // Only the low 24 bits are kept, so bits above 0xFFFFFF are lost; for example -1 becomes
    // 0xFFFFFF.
    const auto value = static_cast<unsigned long>(lniata);
    m_octets[0] = static_cast<std::uint8_t>(value >> 16);
    m_octets[1] = static_cast<std::uint8_t>(value >> 8);
    m_octets[2] = static_cast<std::uint8_t>(value);
}

int CLniata::GetLn() const noexcept {
    return m_octets[0] << 4 | m_octets[1] >> 4;
}

int CLniata::GetIa() const noexcept {
    return m_octets[1] & 0x0F;
}

int CLniata::GetTa() const noexcept {
    return m_octets[2];
}

void CLniata::SetLn(int line) noexcept {
    m_octets[0] = static_cast<std::uint8_t>(line >> 4);
    // The line's low four bits go into the high nibble of the middle octet while its low nibble,
    // the interchange, is kept.
    m_octets[1] = static_cast<std::uint8_t>((line & 0x0F) << 4 | (m_octets[1] & 0x0F));
}

void CLniata::SetIa(int interchange) noexcept {
    m_octets[1] = static_cast<std::uint8_t>((m_octets[1] & 0xF0) | (interchange & 0x0F));
}

void CLniata::SetTa(int terminal) noexcept {
    m_octets[2] = static_cast<std::uint8_t>(terminal);
}
