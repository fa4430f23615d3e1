// The termination and interrupt signals (SIGTERM, SIGINT) as events of the user-interface
// thread's loop instead of asynchronous handlers: they are blocked in every thread and read
// from a descriptor that the loop watches, so whatever a stop does runs on that thread.
//
// What must not wait for the loop (the loop's thread may be in a long wait of its own) runs
// at once instead: a thread of the watch reads every signal sent to the process the moment it
// comes, runs the watch's `atOnce` on it and hands it on to the loop. A signal sent to the
// loop's thread alone is read on the loop.
//
// Block() must run first thing in main, before any thread starts: threads inherit the mask
// of their creator, and a thread that does not block the signals would take them (and die of
// them). Programs this process starts get the signals back unblocked.
//
// Threads: Watch and Stop on the loop's thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/EventLoop.h"
#include "platform/Thread.h"

namespace platform {

class TerminationSignal {
public:
    using Callback = std::function<void(int signal)>;

    // Blocks SIGTERM and SIGINT in the calling thread (and so in the threads it starts
    // afterwards). False with the last error when the system refuses.
    [[nodiscard]] static bool Block() noexcept;

    TerminationSignal() = default;
    ~TerminationSignal();
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

    // Calls onSignal with the signal's number, on the loop's thread, for every SIGTERM or
    // SIGINT that reaches the process from now on (and one that was pending already). Blocks
    // the signals in the calling thread too. atOnce, when given, is called first for each
    // signal, on the watch's thread as it comes (on the loop for a signal sent to the loop's
    // thread): it must be safe on any thread and quick. False with the last error when the
    // descriptors or the thread cannot be made or watched, or when it watches already.
    [[nodiscard]] bool Watch(EventLoop& loop, Callback onSignal, Callback atOnce = {});
    // Ends the watch (and joins its thread); the signals stay blocked (pending ones wait for
    // the next Watch).
    void Stop() noexcept;
    [[nodiscard]] bool Watching() const noexcept { return m_fd >= 0; }

private:
    // On the loop: the signals read there, and those the thread handed on.
    void Drain();
    void TakeHandedOn();
    // The thread's body: reads the signals until the watch stops.
    void ReadAtOnce();
    void Close() noexcept;

    EventLoop* m_loop = nullptr;
    Callback m_callback;
    Callback m_atOnce;
    int m_fd = -1;            // read on the loop
    int m_threadFd = -1;      // read on the thread
    int m_stopFd = -1;        // an event descriptor that ends the thread
    int m_handOn[2]{-1, -1};  // a pipe: the thread's signals, one byte each, to the loop
    std::unique_ptr<Thread> m_thread;
};

}  // namespace platform
