/*
 * Turns SIGTERM and SIGINT into callbacks: Watch blocks both signals and opens two signalfd
 * readers, one watched by the event loop and one polled by a helper thread. Whichever reader takes
 * a pending signal reports it. The helper thread calls the at-once callback straight away and
 * hands the signal number through a pipe, so the main callback still runs on the loop thread. A
 * signal read by the loop itself goes to both callbacks there. Stop wakes the helper through an
 * eventfd, joins it, drops the loop watches and closes every descriptor.
 */
#include "platform/TerminationSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "platform/Win32Error.h"

namespace platform {

namespace {

// A signal can only be pending once per reader, so a read finds at most two records; a
// reader looks a few times more.
constexpr int kReadsPerTurn = 8;

// Once blocked, the two signals stay pending instead of running a handler, and that is what lets a
// signalfd read them.
sigset_t TerminationSet() noexcept {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// The next signal from a signalfd descriptor, 0 when none is pending.
int ReadSignal(int fd) noexcept {
    signalfd_siginfo info{};
    const ssize_t got = ::read(fd, &info, sizeof info);
    // A short or failed read, including EAGAIN on the non-blocking descriptor, gives 0.
    return got == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

}  // namespace

bool TerminationSignal::Block() noexcept {
    const sigset_t set = TerminationSet();
    // Changes only the calling thread's mask, and the error comes back as the result, not in
    // errno.
    const int rc = ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (rc != 0) {
        SetLastError(FromErrno(rc));
        return false;
    }
    return true;
}

TerminationSignal::~TerminationSignal() {
    Stop();
}

bool TerminationSignal::Watch(EventLoop& loop, Callback onSignal, Callback atOnce) {
    if (m_fd >= 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (!Block()) return false;
    const sigset_t set = TerminationSet();
    // Each reader its own descriptor: a read takes the signals sent to the process or to the
    // reading thread, and the loop's readiness is its own thread's.
    m_fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    m_threadFd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    m_stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_fd < 0 || m_threadFd < 0 || m_stopFd < 0 ||
        ::pipe2(m_handOn, O_NONBLOCK | O_CLOEXEC) != 0) {
        SetLastErrorFromErrno();
        Close();
        return false;
    }
    m_loop = &loop;
    m_callback = std::move(onSignal);
    m_atOnce = std::move(atOnce);
    m_thread = std::make_unique<Thread>("TermSignal");
    if (!loop.AddWatch(m_fd, EventLoop::Readable, [this](unsigned) { Drain(); }) ||
        !loop.AddWatch(m_handOn[0], EventLoop::Readable, [this](unsigned) { TakeHandedOn(); }) ||
        !m_thread->Start([this] { ReadAtOnce(); })) {
        // Kept before Stop, whose cleanup could overwrite the last error.
        const DWORD error = GetLastError();
        Stop();
        SetLastError(error);
        return false;
    }
    return true;
}

void TerminationSignal::Stop() noexcept {
    if (m_fd < 0) return;
    if (m_thread) {
        const std::uint64_t one = 1;
        // Wakes the helper's poll so that it returns and can be joined.
        static_cast<void>(::write(m_stopFd, &one, sizeof one));
        static_cast<void>(m_thread->Join());
        m_thread.reset();
    }
    if (m_loop) {
        m_loop->RemoveWatch(m_fd);
        m_loop->RemoveWatch(m_handOn[0]);
    }
    Close();
}

void TerminationSignal::Close() noexcept {
    for (int* fd : {&m_fd, &m_threadFd, &m_stopFd, &m_handOn[0], &m_handOn[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    m_loop = nullptr;
    m_callback = nullptr;
    m_atOnce = nullptr;
}

void TerminationSignal::ReadAtOnce() {
    pollfd fds[] = {{m_threadFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    for (;;) {
        fds[0].revents = fds[1].revents = 0;
        // An interrupted poll loops again; any other poll failure ends the helper thread.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
        for (int i = 0; i < kReadsPerTurn; ++i) {
            const int signal = ReadSignal(m_threadFd);
            if (signal == 0) break;
            if (m_atOnce) m_atOnce(signal);
            // Both signal numbers fit in one byte, and the loop side reads them back in
            // TakeHandedOn.
            const auto byte = static_cast<unsigned char>(signal);
            static_cast<void>(::write(m_handOn[1], &byte, 1));
        }
    }
}

void TerminationSignal::Drain() {
    // The m_fd check ends the turn if a callback stopped the watch, because stopping closes the
    // descriptors.
    for (int i = 0; i < kReadsPerTurn && m_fd >= 0; ++i) {
        const int signal = ReadSignal(m_fd);
        if (signal == 0) return;
        // Copies: the callbacks may end the watch.
        const Callback atOnce = m_atOnce;
        const Callback callback = m_callback;
        if (atOnce) atOnce(signal);
        if (callback) callback(signal);
    }
}

void TerminationSignal::TakeHandedOn() {
    for (int i = 0; i < kReadsPerTurn && m_fd >= 0; ++i) {
        unsigned char byte = 0;
        if (::read(m_handOn[0], &byte, 1) != 1) return;
        const Callback callback = m_callback;
        if (callback) callback(byte);
    }
}

}  // namespace platform
