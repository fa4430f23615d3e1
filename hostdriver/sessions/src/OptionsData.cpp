/*
 * Checks, trims and searches a block of options in which each option's second byte gives the whole
 * option's length, header included. ValidateOptionsData accepts a block only if its length is a
 * multiple of 4 within kMaxOptionsData and every option has a nonzero, 4-aligned length ending
 * inside it. CorrectOptionsData applies the same option rules and returns how many leading bytes
 * pass them. FindOptionOffset finds an option by its first byte under looser rules. Each reports
 * through an optional log callback.
 */
#include "hostdriver/OptionsData.h"

#include <cstdio>

namespace quildrv {

namespace {

constexpr int kWarn = 500;
constexpr int kInfo = 700;
constexpr int kError = 400;

// With no callback set, the message is dropped.
void Say(const OptionsLog& log, int priority, const char* text) {
    if (log) log(priority, text);
}

}  // namespace

bool ValidateOptionsData(const std::uint8_t* data, std::size_t length, const OptionsLog& log) {
    // An empty block is valid even when data is null, because the length is tested first.
    if (length == 0) {
        Say(log, kInfo, "empty options data, returning true");
        return true;
    }
    if (data == nullptr) {
        Say(log, kError, "options data is NULL, returning false");
        return false;
    }
    if (length % 4 != 0 || length > kMaxOptionsData) {
        char text[80];
        std::snprintf(text, sizeof text, "Invalid options data length = %d, returning false",
                      static_cast<int>(length));
        Say(log, kError, text);
        return false;
    }
    std::size_t pos = 0;
    while (pos < length) {
        if (length - pos < 4) {
            Say(log, kError, "Remaining options data too short, returning false");
            return false;
        }
        // The second byte is the full option length: an option starting 07 08 at pos 0 moves pos
        // to 8.
        const std::size_t optionLength = data[pos + 1];
        if (optionLength == 0) {
            Say(log, kError, "Option length is 0, returning false");
            return false;
        }
        if (optionLength % 4 != 0) {
            Say(log, kError, "Option length not a multiple of 4, returning false");
            return false;
        }
        // With length 8 and an option at pos 4 whose length byte is 8, 8 > 4 and the block is
        // refused.
        if (optionLength > length - pos) {
            Say(log, kError, "Option runs past the options data, returning false");
            return false;
        }
        pos += optionLength;
    }
    Say(log, kInfo, "option is valid, returning true");
    return true;
}

std::size_t CorrectOptionsData(const std::uint8_t* data, std::size_t length,
                               const OptionsLog& log) {
    if (data == nullptr) return 0;
    // The block is cut to kMaxOptionsData first, and here the overall length need not be a
    // multiple of 4.
    if (length > kMaxOptionsData) length = kMaxOptionsData;
    std::size_t pos = 0;
    while (pos < length) {
        if (length - pos < 4) {
            Say(log, kWarn, "Option data exceeds options data length, Removing option.");
            // The offset where the bad part starts is the count of bytes to keep: with length 10
            // and two 4-byte options, pos reaches 8, 2 bytes remain, and 8 is returned.
            return pos;
        }
        const std::size_t optionLength = data[pos + 1];
        if (optionLength == 0) {
            Say(log, kWarn, "Option data length is 0, Removing remaining options data.");
            return pos;
        }
        if (optionLength % 4 != 0) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "Invalid option length = %d. Removing remaining options data.",
                          static_cast<int>(optionLength));
            Say(log, kWarn, text);
            return pos;
        }
        if (optionLength > length - pos) {
            Say(log, kWarn, "Option data exceeds options data length, Removing option.");
            return pos;
        }
        pos += optionLength;
    }
    return pos;
}

int FindOptionOffset(const std::uint8_t* data, std::size_t length, std::uint8_t type) {
    if (data == nullptr) return -1;
    std::size_t pos = 0;
    // Only the two header bytes must fit, and an option's length must be at least 2 and inside the
    // block, with no multiple-of-4 rule.
    while (pos + 2 <= length) {
        const std::size_t optionLength = data[pos + 1];
        if (optionLength < 2 || optionLength > length - pos) return -1;
        // The first match wins, so a malformed option after it goes unseen, while one before it
        // ends the search with -1; for bytes 01 04 aa bb 07 04 cc dd and type 07 the result is 4.
        if (data[pos] == type) return static_cast<int>(pos);
        pos += optionLength;
    }
    return -1;
}

}  // namespace quildrv
