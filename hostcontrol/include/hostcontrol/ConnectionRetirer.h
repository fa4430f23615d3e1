// Connections a device gave up while their connect was pending. Each is freed on a thread of
// the retirer's own, in the order given: a provider ends what it began as its connection goes
// (the end exchange with its host, which may wait for an answer that never comes), and that
// wait never holds the control's thread. The retirer's end frees what it was given before it
// returns.
//
// Threads: Retire on the control's thread (the connections' callbacks are dropped there
// first); the retirer's thread frees them.
#pragma once

#include <deque>
#include <memory>

#include "platform/Event.h"
#include "platform/Mutex.h"
#include "platform/Thread.h"
#include "platform/ThreadSafety.h"

class BRXConn;

namespace hostcontrol {

class CConnectionRetirer {
public:
    // Starts the thread now, so that a connection given up later costs its giver no wait
    // for a thread to start.
    CConnectionRetirer();
    // Frees every connection given, waiting for their providers' ends.
    ~CConnectionRetirer();
    CConnectionRetirer(const CConnectionRetirer&) = delete;
    CConnectionRetirer& operator=(const CConnectionRetirer&) = delete;

    // Takes the connection over: no callback of it comes any more, and it is freed soon.
    void Retire(std::unique_ptr<BRXConn> conn);
    // Whether every connection given has been freed.
    [[nodiscard]] bool Idle();

private:
    void Run();

    platform::Mutex m_lock;
    std::deque<std::unique_ptr<BRXConn>> m_queue TREVO_GUARDED_BY(m_lock);
    // Freeing one (taken from the queue, not yet gone).
    bool m_busy TREVO_GUARDED_BY(m_lock) = false;
    platform::Event m_work{platform::EventReset::Auto};
    platform::Thread m_thread{"retire"};
};

}  // namespace hostcontrol
