// The tables of the front end's one-byte code, for every provider that speaks it (ARLO to
// its front end, ZEL to the end systems behind its gateway): indexed by the byte, 0 where a
// byte has no code.
#pragma once

#include <array>
#include <cstdint>

namespace brxcode {

using Table = std::array<std::uint8_t, 256>;

// ASCII to the code: the byte itself, or 0x5D when the character goes shifted.
const Table& EncodeFirst();
// ASCII to the code: the second byte of a shifted character.
const Table& EncodeSecond();
// The code to ASCII, unshifted and after the shift byte.
const Table& DecodePlain();
const Table& DecodeShifted();

}  // namespace brxcode
