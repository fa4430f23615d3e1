#include "hostcontrol/ConnectionRetirer.h"

#include <utility>

#include "brxconn/BRXConn.h"
#include "platform/Wait.h"

namespace hostcontrol {

CConnectionRetirer::CConnectionRetirer() {
    static_cast<void>(m_thread.Start([this] { Run(); }));
}

CConnectionRetirer::~CConnectionRetirer() {
    // The thread frees what waits before it sees the stop.
    m_thread.Stop();
    static_cast<void>(m_thread.Join());
}

void CConnectionRetirer::Retire(std::unique_ptr<BRXConn> conn) {
    if (!conn) return;
    conn->DropCallbacks();
    {
        platform::Mutex::Guard lock(m_lock);
        m_queue.push_back(std::move(conn));
    }
    if (!m_thread.Started()) {
        // Without a thread of its own it frees the connection here, as before it had one.
        std::deque<std::unique_ptr<BRXConn>> now;
        {
            platform::Mutex::Guard lock(m_lock);
            now.swap(m_queue);
        }
        return;
    }
    m_work.Set();
}

bool CConnectionRetirer::Idle() {
    platform::Mutex::Guard lock(m_lock);
    return m_queue.empty() && !m_busy;
}

void CConnectionRetirer::Run() {
    for (;;) {
        std::unique_ptr<BRXConn> next;
        {
            platform::Mutex::Guard lock(m_lock);
            m_busy = !m_queue.empty();
            if (m_busy) {
                next = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        if (next) {
            next.reset();
            continue;
        }
        if (m_thread.StopRequested()) return;
        static_cast<void>(platform::WaitForMultipleObjects({&m_work, &m_thread.StopEvent()}, false,
                                                           platform::INFINITE));
    }
}

}  // namespace hostcontrol
