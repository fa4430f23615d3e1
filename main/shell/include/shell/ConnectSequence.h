// The devices' connects, one after the other with a pause after each: at start-up the first
// connection of every device, and the Reconnect command's. Each device's turn runs on the
// user-interface loop and the pause is a timer of that loop, so the loop serves its window,
// its signals and the view's refreshes while devices wait their turn.
//
// A device (its slot) waits at most once: a turn added for a slot that waits already, or whose
// turn is running, is not added again, so a Reconnect asked while devices wait does not connect
// any of them twice. A turn that started no connect costs no pause. Once stopped (the program
// ends), the sequence drops what waits and runs nothing more.
//
// Threads: user-interface thread only (the loop the sequence was made on).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

#include "platform/EventLoop.h"

namespace shell {

class CConnectSequence final : private platform::IMessageTarget {
public:
    static constexpr platform::DWORD kPauseMs = 1000;
    static constexpr platform::UINT_PTR kTimerId = 1;

    // A device's turn: true when it started a connect, which the pause then follows.
    using Turn = std::function<bool()>;

    // A target of the calling thread's loop.
    explicit CConnectSequence(platform::EventLoop& loop);
    ~CConnectSequence() override;
    CConnectSequence(const CConnectSequence&) = delete;
    CConnectSequence& operator=(const CConnectSequence&) = delete;

    // Queues the slot's turn behind those waiting; it runs at once when none waits and no
    // pause is running. False when the slot waits already or the sequence was stopped.
    bool Add(std::size_t slot, Turn turn);
    // The slot waits its turn, or its turn is running.
    [[nodiscard]] bool Waiting(std::size_t slot) const;
    // Turns waiting, the running one included.
    [[nodiscard]] std::size_t WaitingCount() const noexcept;
    // For good: what waits is dropped, the pause ends, and nothing is added any more.
    void Stop();

private:
    platform::LRESULT OnMessage(platform::UINT msg, platform::WPARAM wParam,
                                platform::LPARAM lParam) override;
    // Runs the turns that are due: each one until one starts a connect (the pause begins) or
    // none waits.
    void RunDueTurns();

    struct Waiter {
        std::size_t slot;
        Turn turn;
    };
    platform::HWND m_hWnd = 0;
    std::deque<Waiter> m_waiting;
    // The slot whose turn runs (a nested pump inside it starts no other turn).
    std::optional<std::size_t> m_running;
    bool m_bPausing = false;
    bool m_bStopped = false;
};

}  // namespace shell
