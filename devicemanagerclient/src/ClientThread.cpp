/*
 * Runs queued work and collects ended child processes on one thread, which sleeps in poll on an
 * event counter and one process descriptor per child. Post and ReapWhenEnded start the thread on
 * first use under the lock, add work or a child, then bump the counter after the lock is released.
 * Each pass, Run rebuilds its poll set from the child map, drains the counter, reaps children that
 * have ended, and then runs the queued work one item at a time. Stop ends the thread and discards
 * any work still queued.
 */
#include "ClientThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

namespace kdapi {

// Stop joins first, so the thread is no longer polling the descriptors closed here; children not
// yet reaped just lose their descriptor.
ClientThread::~ClientThread() {
    Stop();
    for (const auto& [pidfd, pid] : m_children) ::close(pidfd);
    if (m_wake >= 0) ::close(m_wake);
}

// Once stopped, the thread never starts again. The counter is made before the thread, so Run
// always has a valid m_wake, and it is kept for a later attempt if the thread fails to start.
bool ClientThread::StartLocked() {
    if (m_started) return true;
    if (m_stopped) return false;
    if (m_wake < 0) m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0 || !m_thread.Start([this] { Run(); })) return false;
    m_started = true;
    return true;
}

// The counter is non-blocking, so a write to a full counter fails instead of blocking.
void ClientThread::Wake() const {
    const std::uint64_t one = 1;
    // A full counter already wakes the thread.
    (void)!::write(m_wake, &one, sizeof one);
}

bool ClientThread::Post(std::function<void()> work) {
    {
        platform::Mutex::Guard lock(m_lock);
        if (!StartLocked()) return false;
        m_work.push_back(std::move(work));
    }
    Wake();
    return true;
}

void ClientThread::ReapWhenEnded(platform::DWORD pid) {
    {
        platform::Mutex::Guard lock(m_lock);
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
        if (pidfd < 0) return;  // no such child, or a system without process descriptors
        if (!StartLocked()) {
            ::close(pidfd);
            return;
        }
        m_children.emplace(pidfd, pid);
    }
    Wake();
}

void ClientThread::Run() {
    for (;;) {
        // Rebuilt each pass, so a child added while the thread sleeps is watched once its Wake
        // ends the poll.
        std::vector<pollfd> fds{{m_wake, POLLIN, 0}};
        {
            platform::Mutex::Guard lock(m_lock);
            if (m_stopped) return;
            for (const auto& [pidfd, pid] : m_children) fds.push_back({pidfd, POLLIN, 0});
        }
        // EINTR just starts another pass; any other poll error ends the thread.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        std::uint64_t count = 0;
        // Reading resets the counter, so several Wakes collapse into a single pass.
        if (fds[0].revents != 0) (void)!::read(m_wake, &count, sizeof count);
        for (std::size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents != 0) Reap(fds[i].fd);
        for (;;) {
            std::function<void()> work;
            {
                platform::Mutex::Guard lock(m_lock);
                // Each item is taken under the lock but run outside it, so work may call Post;
                // m_stopped is checked before each item, so Stop waits for at most the current
                // one.
                if (m_stopped || m_work.empty()) break;
                work = std::move(m_work.front());
                m_work.pop_front();
            }
            work();
        }
    }
}

void ClientThread::Reap(int pidfd) {
    platform::DWORD pid = 0;
    {
        platform::Mutex::Guard lock(m_lock);
        const auto it = m_children.find(pidfd);
        if (it == m_children.end()) return;
        pid = it->second;
        m_children.erase(it);
    }
    ::close(pidfd);
    // The descriptor became readable because the child ended: its end is there to collect.
    for (int attempt = 0; attempt < 8; ++attempt)
        if (::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG) >= 0 || errno != EINTR) break;
}

// The join means Stop must not be called from this thread.
void ClientThread::Stop() {
    bool started = false;
    {
        platform::Mutex::Guard lock(m_lock);
        m_stopped = true;
        started = m_started;
    }
    if (!started) return;
    Wake();
    (void)m_thread.Join();
    platform::Mutex::Guard lock(m_lock);
    m_work.clear();
}

}  // namespace kdapi
