// A control on the test's thread with its loop, an application "TREVO VEKA" whose session
// "Device 01" has the end systems "HOST A" (its default) and "HOST B", each on a route to
// the loopback provider, and a sink that records the control's events.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hostcontrol/Controls.h"
#include "platform/EventLoop.h"
#include "platform/EventSink.h"
#include "support/FakeClockScope.h"
#include "support/LoopbackProvider.h"
#include "support/TempRoot.h"
#include "support/TestPrinterControl.h"

namespace hostcontrol_test {

inline constexpr char kApp[] = "TREVO VEKA";
inline constexpr char kSession[] = "Device 01";

// Does something once on the loop's thread, from the loop, when the clock has moved `ms` on
// from now: the host acting while the control waits.
class Later final : public platform::IMessageTarget {
public:
    Later(platform::EventLoop& loop, platform::UINT ms, std::function<void()> act)
        : m_loop(loop), m_act(std::move(act)), m_target(loop.AddTarget(*this)) {
        EXPECT_TRUE(platform::SetTimer(m_target, 1, ms));
    }
    ~Later() override { m_loop.RemoveTarget(m_target); }
    Later(const Later&) = delete;
    Later& operator=(const Later&) = delete;

    platform::LRESULT OnMessage(platform::UINT msg, platform::WPARAM, platform::LPARAM) override {
        if (msg == platform::WM_TIMER && m_act) {
            static_cast<void>(platform::KillTimer(m_target, 1));
            std::exchange(m_act, nullptr)();
        }
        return 0;
    }

private:
    platform::EventLoop& m_loop;
    std::function<void()> m_act;
    platform::HWND m_target;
};

// Runs the loop until every message posted to it before the call has been handled (the loop
// handles them in order), as a container's modal wait would; false when that took over 5 s.
inline bool PumpPostedSoFar(platform::EventLoop& loop) {
    struct Mark final : platform::IMessageTarget {
        platform::LRESULT OnMessage(platform::UINT, platform::WPARAM, platform::LPARAM) override {
            seen = true;
            return 0;
        }
        bool seen = false;
    } mark;
    const platform::HWND target = loop.AddTarget(mark);
    const bool handled = platform::PostMessage(target, platform::WM_USER, 0, 0) &&
                         loop.PumpUntil([&] { return mark.seen; }, 5000);
    loop.RemoveTarget(target);
    return handled;
}

// A container that calls DisconnectFromHost from the control's OnConnect event and, with
// `modalWait`, then runs a modal wait (PumpPostedSoFar) before its handler returns.
class DisconnectOnConnect final : public platform::IEventSink {
public:
    DisconnectOnConnect(platform::IDispatch& control, platform::DISPID onConnect,
                        platform::DISPID disconnectFromHost, bool modalWait)
        : m_control(control),
          m_onConnect(onConnect),
          m_disconnectFromHost(disconnectFromHost),
          m_modalWait(modalWait) {}
    void OnEvent(platform::DISPID id, std::span<const platform::Variant>) override {
        if (id != m_onConnect) return;
        platform::Variant result;
        m_answered = m_control.Invoke(m_disconnectFromHost, platform::DispatchKind::Method, {},
                                      &result) == platform::S_OK &&
                     result.ToBool(m_disconnected) == platform::S_OK;
        if (m_modalWait) m_waited = PumpPostedSoFar(*platform::EventLoop::Current());
    }
    // Whether the disconnect was taken (and the modal wait, when asked, ran its course).
    bool Disconnected() const { return m_answered && m_disconnected && m_waited == m_modalWait; }

private:
    platform::IDispatch& m_control;
    platform::DISPID m_onConnect;
    platform::DISPID m_disconnectFromHost;
    bool m_modalWait;
    bool m_answered = false;
    bool m_disconnected = false;
    bool m_waited = false;
};

template <typename Control>
class ControlTest : public support::TempRootTest {
protected:
    void SetUp() override {
        ASSERT_NE(support::Loopback(), nullptr);
        support::Loopback()->Reset();
        support::WriteLoopbackSession(kApp, kSession, "HOST A", "Route A");
        support::WriteLoopbackSession(kApp, kSession, "HOST B", "Route B");
        support::WriteLoopbackSession(kApp, kSession, "HOST A", "Route A");  // default again
        control = std::make_unique<Control>();
        ASSERT_EQ(control->EventSource()->Advise(events, &cookie), platform::S_OK);
    }
    void TearDown() override {
        // A test that leaves a connection up does not wait out the destroy wait.
        if (control) control->Device().m_nState = hostcontrol::DEV_NOT_CONNECTED;
        control.reset();
        support::Loopback()->Reset();
    }

    template <typename... A>
    platform::Variant Call(platform::DISPID id, A... args) {
        const std::array<platform::Variant, sizeof...(A)> list{args...};
        platform::Variant result;
        EXPECT_EQ(control->Invoke(id, platform::DispatchKind::Method, list, &result),
                  platform::S_OK)
            << "member " << id;
        return result;
    }
    bool CallBool(platform::DISPID id, auto... args) {
        bool value = false;
        EXPECT_EQ(Call(id, args...).ToBool(value), platform::S_OK);
        return value;
    }
    std::string CallText(platform::DISPID id, auto... args) {
        std::string value;
        EXPECT_EQ(Call(id, args...).ToBStr(value), platform::S_OK);
        return value;
    }
    std::int16_t CallShort(platform::DISPID id) {
        std::int16_t value = 0;
        EXPECT_EQ(Call(id).ToI2(value), platform::S_OK);
        return value;
    }
    std::vector<std::uint8_t> CallBytes(platform::DISPID id) {
        platform::Variant out;
        static_cast<void>(Call(id, platform::Variant::ByRef(out)));
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(out.GetByteArray(bytes), platform::S_OK);
        return bytes;
    }
    static platform::Variant Text(const std::string& s) { return platform::Variant::BStr(s); }

    // The ids of the events so far, and forgets them.
    std::vector<platform::DISPID> TakeEvents() {
        std::vector<platform::DISPID> ids = events->Ids();
        events = std::make_shared<support::EventRecorder>();
        static_cast<void>(control->EventSource()->Unadvise(cookie));
        static_cast<void>(control->EventSource()->Advise(events, &cookie));
        return ids;
    }

    support::LoopbackConnection* Host() { return support::Loopback()->Last(); }

    // A new control, connected through its member connectToHost (the host accepts the
    // connect and names a resource); its host.
    support::LoopbackConnection* NewConnected(platform::DISPID connectToHost) {
        control = std::make_unique<Control>();
        EXPECT_TRUE(
            CallBool(connectToHost, Text(kApp), Text(kSession), platform::Variant::Bool(false)));
        support::LoopbackConnection* host = Host();
        host->CompleteConnect(0);
        host->AssignResource("0A1B2C");
        return host;
    }

    // Destroys the control while the clock moves by itself, to the next deadline whenever the
    // control's thread only waits: the clock's milliseconds the control took to go.
    std::uint64_t DestroyTime(support::FakeClockScope& clock) {
        support::AutoAdvance pace(clock);
        const std::uint64_t before = clock.Clock().NowMs();
        control.reset();
        return clock.Clock().NowMs() - before;
    }

    platform::EventLoop loop;
    std::shared_ptr<support::EventRecorder> events = std::make_shared<support::EventRecorder>();
    platform::DWORD cookie = 0;
    std::unique_ptr<Control> control;
};

}  // namespace hostcontrol_test
