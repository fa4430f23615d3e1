// Idle timers and the idle-time-out thread. A front end with an idle limit owns a CIdleTimer;
// every 20 s the thread finds the timers whose owner has been idle for its limit and calls the
// owners' idle handlers. The timers are registrations of the driver's deadline sweeper
// (platform/DeadlineSweeper.h), looked at on every pass: the handlers run with no lock of the
// sweeper held (they end sessions, which may take any lock), and unlisting waits until a
// running handler of that timer has returned, so an owner is never called after its timer is
// gone. A handler may unlist its own timer (it does, when it ends the idle sessions).
#pragma once

#include <atomic>
#include <cstdint>

namespace quildrv {

class CIdleOwner {
public:
    virtual std::uint32_t IdleLimitMs() = 0;
    virtual void OnIdle() = 0;

protected:
    ~CIdleOwner() = default;
};

class CIdleTimer {
public:
    static constexpr int kCycleMs = 20000;

    explicit CIdleTimer(CIdleOwner* owner) : m_owner(owner) {}
    ~CIdleTimer();
    CIdleTimer(const CIdleTimer&) = delete;
    CIdleTimer& operator=(const CIdleTimer&) = delete;

    void Register();
    void Unregister();
    void Reset();
    bool Listed() const;

private:
    void OnPass(std::uint32_t now);

    CIdleOwner* const m_owner;
    std::uint64_t m_id = 0;  // the sweeper's registration; 0 while not listed
    std::atomic<std::uint32_t> m_start{0};
};

[[nodiscard]] bool StartIdleThread();
void StopIdleThread();
bool IdleThreadRunning();
// One pass of the idle thread, for tests that stop the thread and move a fake clock.
void RunIdlePass();

}  // namespace quildrv
