// The six wake-ups of the adapter's worker (receive, host available, connect, disconnect,
// host address, stop) as counters under one lock, with the value each announcement carries
// kept in order per event: a burst of announcements loses none, and two connect results
// are handed out in the order they came. The lowest pending event is taken first, except
// that a receive never overtakes a connect announced before it: what the host sends follows
// the connect, and a message handed up before its connect is made reaches a creator that
// does not take it yet. Any thread posts; the worker takes.
//
// Lock order: its own lock only; nothing is called under it.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

namespace QUIL2SessionNS {

enum EWorkerEvent : int {
    kEventReceive = 0,
    kEventHostAvailable = 1,
    kEventConnect = 2,
    kEventDisconnect = 3,
    kEventHostAddress = 4,
    kEventStop = 5,
    kEventCount = 6,
};

struct WorkerEvent {
    EWorkerEvent index = kEventStop;
    int value = 0;            // receive, connect and disconnect
    std::string text;         // host address
    std::uint64_t order = 0;  // when it was posted, among all events
};

class WorkerEvents {
public:
    void Post(EWorkerEvent index, int value = 0, std::string text = {}) TREVO_EXCLUDES(m_lock);
    // The pending event of the lowest index (a connect posted before the first receive
    // goes before it), waiting at most `limit` for one; nothing when the time ran out.
    std::optional<WorkerEvent> Take(std::chrono::milliseconds limit) TREVO_EXCLUDES(m_lock);
    std::size_t Pending(EWorkerEvent index) TREVO_EXCLUDES(m_lock);

private:
    platform::Mutex m_lock;
    std::condition_variable m_posted;  // waited on through the guard of m_lock
    std::array<std::deque<WorkerEvent>, kEventCount> m_pending TREVO_GUARDED_BY(m_lock);
    std::uint64_t m_posts TREVO_GUARDED_BY(m_lock) = 0;
};

}  // namespace QUIL2SessionNS
