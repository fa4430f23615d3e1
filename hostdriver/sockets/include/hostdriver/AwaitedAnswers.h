// The answers a host socket awaits for sessions that no longer wait for them themselves. Each
// is known by what the host's answer carries back: the routing of the record it answers
// (sequence id and session index) and that record's session kind. A session hands its
// terminate over this way as the program ends (the ends of all sessions then overlap, and the
// socket closes once every answer is in or the end's time is up) and when its end is given up
// (platform/GiveUp.h). An answer that can no longer come (its record was written on a
// connection that closed) is given up; one whose record is still queued is awaited on, as the
// record goes out on the next connection. Each answer is awaited until its deadline on the
// current clock at the latest, when it is forgotten.
//
// Its lock is taken under none of the socket's and takes nothing else.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Event.h"
#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"
#include "platform/TimeTypes.h"

namespace quildrv {

class CAwaitedAnswers {
public:
    struct Key {
        std::uint16_t sequenceId = 0;
        std::uint32_t index = 0;
        std::uint8_t kind = 0;
        bool operator==(const Key&) const = default;
    };

    // Awaits the answer to a record not yet written, until deadlineMs on the current clock.
    void Add(const Key& key, std::uint64_t deadlineMs);
    // The record of an answer awaited under the key is being written (nothing when none
    // waits to be).
    void MarkWritten(const Key& key);
    // Takes one answer awaited under the key; false when none is.
    bool Take(const Key& key);
    // Gives up the answers to the records written (their connection closed).
    void GiveUpWritten();
    // Forgets the answers whose deadline nowMs has reached; how many.
    std::size_t TakeExpired(std::uint64_t nowMs);
    std::size_t Count();
    // True when no answer is awaited; takes no lock.
    bool None() const noexcept { return m_count.load() == 0; }
    // How many answers are awaited; takes no lock.
    std::size_t Pending() const noexcept { return m_count.load(); }
    // The earliest deadline of an awaited answer, if any.
    std::optional<std::uint64_t> NextDeadline();
    // Waits up to timeoutMs until no answer is awaited; true when none is.
    [[nodiscard]] bool WaitForNone(platform::DWORD timeoutMs);

private:
    struct Entry {
        Key key;
        std::uint64_t deadlineMs = 0;
        bool written = false;
    };

    // Follows a change of the list: its count, and the event of an empty list.
    void Changed() TREVO_REQUIRES(m_lock);

    platform::Mutex m_lock;
    std::vector<Entry> m_entries TREVO_GUARDED_BY(m_lock);
    // The size of the list, written under the lock.
    std::atomic<std::size_t> m_count{0};
    // Set while nothing is awaited; set and reset under the lock, so it follows the list.
    platform::Event m_none{platform::EventReset::Manual, true};
};

}  // namespace quildrv
