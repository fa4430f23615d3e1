/*
 * Converts text between the host's byte code and the front end's code through lookup tables from
 * brxcode. Encoding maps each byte through a first table, where 0x5D is a shift byte followed by a
 * second-table byte, skips bytes that map to 0 or 0xFF, and appends 0x4E unless an end byte has
 * already gone out. Decoding reverses this with a plain and a shifted table, handles an escape
 * that expands to a run of blanks, and stops at 0x4E. Copying passes the bytes through unchanged
 * up to 0x4E.
 */
#include "arlo/FrontEndText.h"

#include "brxcode/FrontEndTables.h"
#include "brxconn/CMessage.h"

namespace arlo {

using brxcode::DecodePlain;
using brxcode::DecodeShifted;
using brxcode::EncodeFirst;
using brxcode::EncodeSecond;
using brxcode::Table;

namespace {

// The four codes after which EncodeFrontEndText adds no terminator of its own.
bool IsEndOfMessage(std::uint8_t c) {
    return c == 0x4E || c == 0x5F || c == 0x6D || c == 0x7E;
}

// The bytes from start to the end less endOffset (empty when they do not exist).
std::span<const std::uint8_t> Range(std::span<const std::uint8_t> p, std::size_t start,
                                    std::size_t endOffset) {
    // Guards the size arithmetic against underflow. For example, with 10 bytes, start 2 and
    // endOffset 3 the result is bytes 2 to 6, while start 7 or endOffset 11 gives an empty span.
    if (endOffset > p.size() || start >= p.size() - endOffset) return {};
    return p.subspan(start, p.size() - endOffset - start);
}

}  // namespace

void EncodeFrontEndText(CMessage& message, std::span<const std::uint8_t> text) {
    const Table& first = EncodeFirst();
    const Table& second = EncodeSecond();
    bool ended = false;
    for (const std::uint8_t c : text) {
        const std::uint8_t f = first[c];
        if (f == 0x5D) {
            (void)message.AddChar(0x5D);
            const std::uint8_t s = second[c];
            // A second-table value of 0 or 0xFF leaves the shift byte standing alone.
            if (s != 0 && s != 0xFF) (void)message.AddChar(s);
        } else if (f != 0 && f != 0xFF) {
            (void)message.AddChar(f);
            if (IsEndOfMessage(f)) ended = true;
        }
    }
    if (!ended) (void)message.AddChar(0x4E);
}

void DecodeFrontEndText(std::span<const std::uint8_t> packet, CMessage& out, std::size_t start,
                        std::size_t endOffset) {
    const Table& plain = DecodePlain();
    const Table& shifted = DecodeShifted();
    const auto data = Range(packet, start, endOffset);
    bool shift = false;
    bool blankCount = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t b = data[i];
        // A second 0x5D right after the first cancels the shift and produces ')'.
        if (b == 0x5D) {
            if (shift) {
                shift = false;
                (void)out.AddChar(')');
            } else {
                shift = true;
            }
        } else if (blankCount) {
            // The count letter, in the front-end code or as the letter itself.
            blankCount = false;
            // The count letter gives v - 0x3D blanks, so 'A' (0x41) gives 4 and 'Z' (0x5A) gives
            // 29. A byte that is a letter in neither form adds nothing.
            std::uint8_t v = plain[b];
            if (v < 'A' || v > 'Z') v = b;
            if (v >= 'A' && v <= 'Z')
                for (int n = 0; n < v - 0x3D; ++n) (void)out.AddChar(' ');
        } else if (shift) {
            shift = false;
            const std::uint8_t v = shifted[b];
            // A shifted value of space is never output itself; it makes the next byte a blank
            // count.
            if (v == ' ') {
                blankCount = true;
            } else {
                (void)out.AddChar(v);
            }
        } else if (b == 0x4E) {
            // The terminator is not copied, and any bytes after it are ignored.
            break;
        } else if (b == 0x6C) {
            // 0x6C becomes 0x1F only in the first two positions; anywhere else it is dropped.
            if (i < 2) (void)out.AddChar(0x1F);
        } else {
            const std::uint8_t v = plain[b];
            // An unmapped first byte gives "PR" and swallows the second byte. An unmapped second
            // byte turns the last output character into 'P' and appends 'R'. Unmapped bytes
            // elsewhere are dropped.
            if (v == 0 && i == 0) {
                (void)out.AddData(std::string("PR"));
                ++i;  // the next byte is skipped
            } else if (v == 0 && i == 1) {
                const int n = out.GetLength();
                if (n > 0) (void)out.PutCharAt(n - 1, 'P');
                (void)out.AddChar('R');
            } else if (v != 0) {
                (void)out.AddChar(v);
            }
        }
    }
}

void CopyFrontEndText(std::span<const std::uint8_t> packet, CMessage& out, std::size_t start,
                      std::size_t endOffset) {
    const auto data = Range(packet, start, endOffset);
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t b = data[i];
        // Zero bytes are dropped except in the first two positions; 0x4E is copied and then ends
        // the copy.
        if (b == 0 && i > 1) continue;
        (void)out.AddChar(b);
        if (b == 0x4E) break;
    }
}

}  // namespace arlo
