// The client's own thread. It runs the completion routines of answered jobs, one at a time in
// the order the answers came, so that the transport's thread only hands them over and a
// routine may call the client again, and wait for a reply, without holding up the replies.
// It also collects the end of every manager program this process started, as soon as that
// program ends, so none stays behind as a zombie. It sleeps in the system's wait for its
// descriptors alone, whatever clock the process runs on.
//
// Lock order: the work lock is a leaf; no work runs and no call leaves this class under it.
#pragma once

#include <deque>
#include <functional>
#include <map>

#include "platform/Mutex.h"
#include "platform/Thread.h"
#include "platform/ThreadSafety.h"
#include "platform/Win32Error.h"

namespace kdapi {

class ClientThread final {
public:
    ClientThread() = default;
    ~ClientThread();
    ClientThread(const ClientThread&) = delete;
    ClientThread& operator=(const ClientThread&) = delete;

    // Queues work for the thread, which starts with the first. False once stopped, or when the
    // thread cannot be started; the work is then dropped.
    [[nodiscard]] bool Post(std::function<void()> work);
    // Collects the end of the child process pid once it has ended.
    void ReapWhenEnded(platform::DWORD pid);
    // Any thread but this one: waits for work that runs, drops the rest and ends the thread;
    // nothing is taken after. A manager that still runs goes on (the system collects its end
    // once this process is gone).
    void Stop();

private:
    // Starts the thread when it has not run yet (work lock held); false when stopped.
    bool StartLocked() TREVO_REQUIRES(m_lock);
    void Run();
    // Wakes the thread to look at its work and its children again.
    void Wake() const;
    // On the thread: the child behind the descriptor has ended.
    void Reap(int pidfd);

    platform::Mutex m_lock;
    std::deque<std::function<void()>> m_work TREVO_GUARDED_BY(m_lock);
    std::map<int, platform::DWORD> m_children TREVO_GUARDED_BY(m_lock);  // pidfd to pid
    bool m_started TREVO_GUARDED_BY(m_lock) = false;
    bool m_stopped TREVO_GUARDED_BY(m_lock) = false;
    int m_wake = -1;  // an event counter, made with the thread
    platform::Thread m_thread{"kd client"};
};

}  // namespace kdapi
