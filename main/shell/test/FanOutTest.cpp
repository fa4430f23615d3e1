#include "shell/FanOut.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "shell/Document.h"
#include "shell/View.h"
#include "support/TestPrinterControl.h"

using namespace shelltest;
using shell::CFanOut;
using shell::CVekaDoc;

namespace {

class Recorder final : public shell::IFanOutListener {
public:
    void BeforeReceive(std::size_t slot) override {
        calls.push_back("before " + std::to_string(slot));
    }
    void AfterReceive(std::size_t slot) override {
        calls.push_back("after " + std::to_string(slot));
    }
    void AfterSystemAvailable() override { calls.push_back("refresh"); }
    std::vector<std::string> calls;
};

// A target of the loop with a timer of its own: what else the loop serves meanwhile.
class Ticker final : public platform::IMessageTarget {
public:
    static constexpr platform::UINT kPeriodMs = 250;
    explicit Ticker(platform::EventLoop& loop) : m_hWnd(loop.AddTarget(*this)) {
        EXPECT_TRUE(platform::SetTimer(m_hWnd, 1, kPeriodMs));
    }
    ~Ticker() override { platform::RemoveTarget(m_hWnd); }
    platform::LRESULT OnMessage(platform::UINT msg, platform::WPARAM, platform::LPARAM) override {
        if (msg == platform::WM_TIMER) ++ticks;
        return 0;
    }
    int ticks = 0;

private:
    platform::HWND m_hWnd;
};

class FanOut : public ShellTest {
protected:
    // A control asked to connect: its slot, the clock's time and the ticker's count then.
    struct Connect {
        std::size_t slot;
        std::uint64_t ms;
        int ticks;
        bool operator==(const Connect&) const = default;
    };

    void SetUp() override {
        ShellTest::SetUp();
        made.withHosts = true;
    }
    void TearDown() override {
        // The devices go before the slots their host links use.
        sequence.Stop();
        if (doc) doc->ShutDownDevices();
        fan.reset();
        doc.reset();
        ShellTest::TearDown();
    }
    void Make() {
        doc = std::make_unique<CVekaDoc>(app, made.Function());
        fan = std::make_unique<CFanOut>(doc.get(), 0, &listener, sequence);
    }
    // Makes the document and the fan-out, creates the connections and runs the loop until no
    // device waits its turn; gives the time the turns took.
    std::uint64_t Create() {
        Make();
        support::FakeClockScope clock;
        support::AutoAdvance pace(clock);
        fan->CreateConnections();
        EXPECT_TRUE(Pump([&] { return sequence.WaitingCount() == 0; }, 60000));
        return clock.Clock().NowMs();
    }
    support::TestPrinterHost* HostOf(std::size_t slot) {
        core::CHostCtrl* ctrl = fan->SlotObject(slot);
        return ctrl && ctrl->Control() ? support::HostSideOf(*ctrl->Control()) : nullptr;
    }
    bool Pump(const std::function<bool()>& done, platform::DWORD ms = 10000) {
        return loop.PumpUntil(done, ms);
    }
    // Notes the connects asked for since the last call, slot by slot; with `fail`, each of
    // them fails, so that the control takes the next one.
    void NoteConnects(support::FakeClockScope& clock, int ticks, bool fail = false) {
        for (std::size_t slot = 0; slot < CFanOut::kSlots; ++slot) {
            support::TestPrinterHost* host = HostOf(slot);
            const std::size_t count = host ? host->Connects().size() : 0;
            for (std::size_t& seen = connectsSeen[slot]; seen < count; ++seen) {
                connects.push_back({slot, clock.Clock().NowMs(), ticks});
                if (fail) {
                    EXPECT_TRUE(host->CompleteConnect(false, 1007));
                }
            }
        }
    }

    platform::EventLoop loop;
    shell::CConnectSequence sequence{loop};
    shell::AppState app;
    RecordingConstructor made;
    Recorder listener;
    std::unique_ptr<CVekaDoc> doc;
    std::unique_ptr<CFanOut> fan;
    std::vector<Connect> connects;
    std::array<std::size_t, CFanOut::kSlots> connectsSeen{};
};

}  // namespace

TEST_F(FanOut, ControlsAreMadeInTheSlotsOfDevicesWithAHostLinkAndTheirEventsReachThem) {
    ASSERT_EQ(support::RegisterTestPrinterControl(), platform::S_OK);
    PutDevice("Device 01", "File");
    PutDevice("Device 02", "Passport Reader");
    PutDevice("Device 03", "Printer (ATB2)");
    EXPECT_EQ(Create(), shell::CConnectSequence::kPauseMs);  // the second device's turn

    EXPECT_EQ(fan->SlotObject(1), nullptr);
    for (std::size_t slot : {0u, 2u}) {
        ASSERT_NE(HostOf(slot), nullptr) << slot;
        EXPECT_EQ(fan->SlotObject(slot)->ControlId(), 1028 + slot);
        ASSERT_EQ(HostOf(slot)->Connects().size(), 1u);
        EXPECT_EQ(HostOf(slot)->Connects()[0].application, "TREVO VEKA");
        EXPECT_EQ(HostOf(slot)->Connects()[0].session,
                  "Session Device 0" + std::to_string(slot + 1));
    }

    // Events of control 1030 reach the printer in slot 2, each with its flag.
    made.journal.clear();
    ASSERT_TRUE(HostOf(2)->CompleteConnect(true));
    ASSERT_TRUE(HostOf(2)->AssignResource("0A1B2C"));
    ASSERT_TRUE(HostOf(2)->Deliver("message"));
    ASSERT_TRUE(HostOf(2)->LoseConnection(1, "gone"));
    ASSERT_TRUE(Pump([&] { return made.journal.size() >= 4; }));
    EXPECT_EQ(made.journal,
              (std::vector<std::string>{"Device 03 connect 1", "Device 03 resource 1",
                                        "Device 03 receive", "Device 03 disconnect 0"}));
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"before 2", "after 2"}));

    // Event 6 of any control refreshes the whole list.
    ASSERT_TRUE(HostOf(0)->CompleteConnect(true));
    ASSERT_TRUE(HostOf(0)->SystemAvailable(true));
    ASSERT_TRUE(Pump([&] { return listener.calls.size() >= 3; }));
    EXPECT_EQ(listener.calls.back(), "refresh");
    EXPECT_EQ(made.journal.back(), "Device 01 available 1");
}

TEST_F(FanOut, EventsAfterTheDevicesAreGoneAreDropped) {
    ASSERT_EQ(support::RegisterTestPrinterControl(), platform::S_OK);
    PutDevice("Device 01", "File");
    Create();
    ASSERT_NE(HostOf(0), nullptr);
    ASSERT_TRUE(doc->OnCloseDocument());
    made.journal.clear();
    fan->OnControlEvent(1028, CFanOut::EVENT_RECEIVE, {});
    fan->OnControlEvent(1028, CFanOut::EVENT_CONNECT, {});
    EXPECT_TRUE(made.journal.empty());

    fan->SetDocument(nullptr);
    fan->OnControlEvent(1028, CFanOut::EVENT_DISCONNECT, {});
    fan->OnControlEvent(1028, CFanOut::EVENT_SYSTEM_AVAILABLE, {});
    EXPECT_EQ(LogLines("Null Document").size(), 2u);
}

TEST_F(FanOut, ADeviceWhoseControlCannotBeMadeIsNotConnectedAndCostsNoPause) {
    // No control is registered in this machine root.
    PutDevice("Device 01", "File");
    PutDevice("Device 02", "File");
    EXPECT_EQ(Create(), 0u);
    EXPECT_EQ(LogLines("CVekaView::OnCreate(): pDevice->CreateHostConnection()").size(), 2u);
    for (std::size_t slot : {0u, 1u})
        EXPECT_EQ(doc->Device(slot)->GetHost()->GetConnectionState(),
                  core::CONNECTION_DISCONNECTED);
}

TEST_F(FanOut, DevicesFromPosition16OnGetNoControlAndAreNeverConnected) {
    ASSERT_EQ(support::RegisterTestPrinterControl(), platform::S_OK);
    PutDword(kKeyRoot + "\\Defaults\\Device", "Maximum Devices Selectable", 18);
    for (int n = 1; n <= 18; ++n) PutDevice(CVekaDoc::DeviceKeyName("", n), "File");
    EXPECT_EQ(Create(), 15 * shell::CConnectSequence::kPauseMs);
    ASSERT_EQ(doc->DeviceCount(), 18u);
    EXPECT_NE(HostOf(15), nullptr);
    EXPECT_EQ(fan->SlotObject(16), nullptr);
    EXPECT_EQ(CFanOut::ControlIdOf(16), 0u);
    // Each device without a slot says why, once.
    const char* const kNoSlot =
        "No control slot: only the first 16 devices connect, this one never";
    for (std::size_t slot : {16u, 17u}) {
        core::CHostTrevo* host = doc->Device(slot)->GetHost();
        EXPECT_EQ(host->GetConnectionState(), core::CONNECTION_DISCONNECTED);
        EXPECT_NE(host->GetLastError().find(kNoSlot), std::string::npos) << host->GetLastError();
        EXPECT_EQ(LogLines("'" + doc->Device(slot)->GetDeviceKey() + "', " + kNoSlot).size(), 1u);
        // ... and only there: its last error adds no line of its own.
        for (const std::string& line : LogLines("CHostTrevo::SetLastError():"))
            EXPECT_EQ(line.find(doc->Device(slot)->GetDeviceKey()), std::string::npos) << line;
    }
    EXPECT_EQ(LogLines(kNoSlot).size(), 2u);
    EXPECT_EQ(doc->Device(15)->GetHost()->GetLastError().find(kNoSlot), std::string::npos);
    // An id outside the slots reaches nobody.
    made.journal.clear();
    fan->OnControlEvent(1044, CFanOut::EVENT_RECEIVE, {});
    EXPECT_TRUE(made.journal.empty());
}

// The devices connect one at a time, in list order and a second apart, while the loop serves
// its other timers; the end of the program stops the devices still waiting at once.
TEST_F(FanOut, DevicesConnectInOrderASecondApartWhileTheLoopServesTheRest) {
    ASSERT_EQ(support::RegisterTestPrinterControl(), platform::S_OK);
    for (int n = 1; n <= 16; ++n) PutDevice(CVekaDoc::DeviceKeyName("", n), "File");
    Make();
    support::FakeClockScope clock;
    support::AutoAdvance pace(clock);
    Ticker ticker(loop);
    fan->CreateConnections();
    NoteConnects(clock, ticker.ticks);
    ASSERT_EQ(connects.size(), 1u);  // the first device's, at once
    EXPECT_EQ(fan->SlotObject(1), nullptr);
    ASSERT_TRUE(Pump(
        [&] {
            NoteConnects(clock, ticker.ticks);
            return sequence.WaitingCount() == 0;
        },
        60000));
    ASSERT_EQ(connects.size(), 16u);
    for (std::size_t i = 0; i < connects.size(); ++i) {
        EXPECT_EQ(connects[i].slot, i);
        EXPECT_EQ(connects[i].ms, i * shell::CConnectSequence::kPauseMs) << i;
        // Every pause lets the loop run its other timer (four times a second).
        if (i > 0) {
            EXPECT_GE(connects[i].ticks - connects[i - 1].ticks, 3) << i;
        }
    }

    // A second run, ended after its sixth device: nothing more is made or connected.
    sequence.Stop();
    doc->ShutDownDevices();
    fan.reset();
    shell::CConnectSequence second(loop);
    doc = std::make_unique<CVekaDoc>(app, made.Function());
    fan = std::make_unique<CFanOut>(doc.get(), 0, &listener, second);
    fan->CreateConnections();
    ASSERT_TRUE(Pump([&] { return HostOf(5) != nullptr; }, 60000));
    const std::uint64_t stopped = clock.Clock().NowMs();
    second.Stop();
    EXPECT_EQ(second.WaitingCount(), 0u);
    EXPECT_FALSE(second.Add(0, [] { return true; }));
    EXPECT_FALSE(Pump([] { return false; }, 20000));
    EXPECT_GE(clock.Clock().NowMs(), stopped + 20000);
    for (std::size_t slot = 6; slot < 16; ++slot) EXPECT_EQ(fan->SlotObject(slot), nullptr) << slot;
    doc->ShutDownDevices();
    fan.reset();
}

// A Reconnect asked while devices wait their turn connects each of them once, in its turn,
// and then those that had connected before; a dialog open meanwhile neither stops nor repeats
// the sequence.
TEST_F(FanOut, AReconnectOrADialogWhileDevicesWaitConnectsEachDeviceOnceAtATime) {
    ASSERT_EQ(support::RegisterTestPrinterControl(), platform::S_OK);
    for (int n = 1; n <= 4; ++n) PutDevice(CVekaDoc::DeviceKeyName("", n), "File");
    app.configurationAllowed = true;
    Make();
    support::FakeClockScope clock;
    support::AutoAdvance pace(clock);
    const auto note = [&] {
        NoteConnects(clock, 0, true);
        return false;
    };
    shell::ViewHooks hooks;
    int dialogs = 0;
    hooks.openProperties = [&](const std::string&) {
        ++dialogs;  // a modal dialog's own loop, open for five seconds
        static_cast<void>(Pump(note, 5000));
        return true;
    };
    shell::CVekaView view(app, doc.get(), sequence, std::move(hooks));
    fan->CreateConnections();
    ASSERT_TRUE(Pump([&] {
        note();
        return connects.size() == 2;
    }));
    view.OnDevicesReconnect();  // devices 3 and 4 wait: they keep their turn
    view.OnDevicesReconnect();  // asked twice: nothing more waits
    EXPECT_EQ(sequence.WaitingCount(), 4u);
    view.OnDevicesProperties();
    EXPECT_EQ(dialogs, 1);
    ASSERT_TRUE(Pump([&] {
        note();
        return sequence.WaitingCount() == 0;
    }));
    static_cast<void>(Pump(note, 5000));  // and nothing after
    const std::uint64_t s = shell::CConnectSequence::kPauseMs;
    EXPECT_EQ(
        connects,
        (std::vector<Connect>{
            {0, 0, 0}, {1, s, 0}, {2, 2 * s, 0}, {3, 3 * s, 0}, {0, 4 * s, 0}, {1, 5 * s, 0}}));
    EXPECT_EQ(LogLines("Reconnect: '").size(), 2u);
    doc->ShutDownDevices();
}
