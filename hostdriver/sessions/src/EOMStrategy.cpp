/*
 * Finds where a host message ends and hands it to a session through CMessageTarget. The two
 * strategies are stateless static instances that differ only in FindEnd: ORIGINAL stops at the
 * first of the four end bytes anywhere in the data, while EMBEDDED looks at the last byte alone,
 * so end bytes inside the data stay part of the message. Process, shared by both, rejects a
 * segment with no end byte, and otherwise delivers it at once or builds it up in the session's
 * accumulation buffer.
 */
#include "hostdriver/EOMStrategy.h"

#include <array>
#include <vector>

namespace quildrv {

namespace {

constexpr std::uint8_t kEom4E = 0x4E;
constexpr std::uint8_t kEom5F = 0x5F;
constexpr std::uint8_t kEom6D = 0x6D;
constexpr std::uint8_t kEom7E = 0x7E;

}  // namespace

bool IsEndOfMessage(std::uint8_t byte) noexcept {
    return byte == kEom4E || byte == kEom5F || byte == kEom6D || byte == kEom7E;
}

const CEOMStrategy& CEOMStrategy::Original() {
    static const CEOMStrategyORIGINAL strategy;
    return strategy;
}

const CEOMStrategy& CEOMStrategy::Embedded() {
    static const CEOMStrategyEMBEDDED strategy;
    return strategy;
}

// Counts the bytes through the first end byte: an end byte at index 3 of 10 bytes gives 4, and no
// end byte gives the full length with eom 0.
std::uint32_t CEOMStrategyORIGINAL::FindEnd(const std::uint8_t* data, std::uint32_t length,
                                            std::uint8_t& eom) const {
    for (std::uint32_t i = 0; i < length; ++i) {
        if (IsEndOfMessage(data[i])) {
            eom = data[i];
            return i + 1;
        }
    }
    eom = 0;
    return length;
}

std::uint32_t CEOMStrategyEMBEDDED::FindEnd(const std::uint8_t* data, std::uint32_t length,
                                            std::uint8_t& eom) const {
    eom = length > 0 && IsEndOfMessage(data[length - 1]) ? data[length - 1] : 0;
    return length;
}

void CEOMStrategy::Process(CMessageTarget& session, const std::uint8_t* data, std::uint32_t length,
                           bool accumulating) const {
    std::uint8_t eom = 0;
    const std::uint32_t end = FindEnd(data, length, eom);
    const std::array<std::uint8_t, 3> rid = session.MessageRid();

    if (eom == 0) {
        session.RejectSegment(length > 0 ? data[length - 1] : 0);
        return;
    }

    if (!accumulating) {
        std::vector<std::uint8_t> message(rid.begin(), rid.end());
        message.insert(message.end(), data, data + end);
        session.Deliver(std::move(message));
        if (AsksWhenNotAccumulating() && (eom == kEom5F || eom == kEom6D)) session.AskNextPart();
        return;
    }

    // Later segments drop their first two bytes.
    std::vector<std::uint8_t>& accumulation = session.Accumulation();
    std::uint32_t from = 0;
    // The first segment starts the buffer with the RID, and later segments skip their first two
    // bytes.
    if (accumulation.empty())
        accumulation.assign(rid.begin(), rid.end());
    else
        from = end >= 2 ? 2 : end;
    // 0x4E and 0x5F keep the end byte and complete the message, while 0x6D and 0x7E drop it and
    // wait for more: a later segment ending at 6 with 0x6D appends bytes 2-4.
    const bool keepEom = eom == kEom4E || eom == kEom5F;
    const std::uint32_t to = keepEom ? end : end - 1;
    if (to > from) accumulation.insert(accumulation.end(), data + from, data + to);
    if (keepEom) {
        std::vector<std::uint8_t> message;
        message.swap(accumulation);
        session.Deliver(std::move(message));
    }
    if (eom == kEom5F || eom == kEom6D) session.AskNextPart();
}

}  // namespace quildrv
