// The relay loaded by name, with real monitors on loopback addresses (127.0.0.1 and others).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/EventLoop.h"
#include "platform/Registry.h"
#include "platform/Socket.h"
#include "relaymon/RelayMonitor.h"
#include "statusrelay/VekaUtil.h"
#include "support/FakeClockScope.h"
#include "support/Hex.h"
#include "support/Loopback.h"
#include "support/RoadStore.h"
#include "support/TempRoot.h"

namespace {

using relaymon::RelayMonitor;
using support::ToHex;

constexpr int kDeadlineMs = 5000;
// How long a monitor's bytes may wait unsent.
constexpr std::uint64_t kStallMs = 10000;

std::uint32_t LoopbackIp(int last) {
    return 0x7F000000u | static_cast<std::uint32_t>(last);
}

DEVICESTATUS Status(const char* name, const char* message = "") {
    DEVICESTATUS status{};
    std::strncpy(status.deviceName, name, sizeof status.deviceName - 1);
    std::strncpy(status.message, message, sizeof status.message - 1);
    return status;
}

std::size_t ThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

class UpdateCounter : public platform::IMessageTarget {
public:
    platform::LRESULT OnMessage(platform::UINT msg, platform::WPARAM wParam,
                                platform::LPARAM lParam) override {
        if (msg == platform::RegisterWindowMessage("ZUDUpdateDevices") && wParam == 0 &&
            lParam == 0)
            ++count;
        return 0;
    }
    int count = 0;
};

class StatusRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A thread started and ended first: a sanitizer that starts a helper thread of its own
        // with the process's first thread has then done so before the count.
        std::thread([] {}).join();
        threadsBefore = ThreadCount();
        // A port of the system's choosing, held (bound, not listening) while the test runs: the
        // relay binds it as well, but no other program can take it meanwhile, and the system
        // gives it to no outgoing connection.
        platform::SocketAddress held;
        ASSERT_TRUE(portHolder.Create() && portHolder.SetReuseAddress(true) &&
                    portHolder.Bind(platform::SocketAddress::Loopback(0)) &&
                    portHolder.LocalAddress(held));
        port = held.port;
        ::setenv(kRelayAddressVariable, "127.0.0.1", 1);
        ::setenv(kRelayPortVariable, std::to_string(port).c_str(), 1);
        Load();
    }

    // Loads the module and binds its exports; it takes this loop's target as its window.
    void Load() {
        ASSERT_TRUE(module.Open(platform::MapLibraryName("VEKAUTIL.DLL"))) << module.error();
        const platform::SymbolBinding bindings[] = {
            platform::BindSymbol("SetCallbackInterface", setCallback),
            platform::BindSymbol("BeginListening", beginListening),
            platform::BindSymbol("SendDeviceStatus", sendStatus),
            platform::BindSymbol("SendDeviceIconStatus", sendIcon),
            platform::BindSymbol("SendEbcdicData", sendEbcdic),
            platform::BindSymbol("SendAsciiData", sendAscii),
        };
        ASSERT_TRUE(module.Bind(bindings)) << module.error();
        if (window == 0) window = loop.AddTarget(updates);
        EXPECT_EQ(setCallback(window), 1);
    }

    void TearDown() override {
        module.Close();
        ::unsetenv(kRelayAddressVariable);
        ::unsetenv(kRelayPortVariable);
    }

    void Begin() { ASSERT_EQ(beginListening(), 1); }

    // A monitor that the relay has taken in (its "ZUDUpdateDevices" has come).
    RelayMonitor& Connect(int receiveBufferBytes = 0, std::uint32_t from = 0) {
        monitors.push_back(std::make_unique<RelayMonitor>());
        RelayMonitor& monitor = *monitors.back();
        // The listener may not be up yet: a refused connect is tried again.
        EXPECT_TRUE(support::Eventually([&] {
            return monitor.Connect(platform::SocketAddress::Loopback(port), kDeadlineMs,
                                   receiveBufferBytes, from);
        }));
        const int expected = ++connects;
        EXPECT_TRUE(loop.PumpUntil([&] { return updates.count == expected; }, kDeadlineMs));
        return monitor;
    }

    static std::vector<std::string> Texts(RelayMonitor& monitor, std::size_t n) {
        std::vector<std::string> texts;
        while (texts.size() < n) {
            const auto packet = monitor.Next(kDeadlineMs);
            if (!packet) break;
            texts.push_back(packet->Text());
        }
        return texts;
    }

    // A monitor that the relay lets in, connected again for as long as the relay refuses it
    // (it may not have seen every monitor that went yet); nullptr when one is neither let in
    // nor refused in time. Being let in shows on this loop as the relay's message, a refusal
    // only as the close of the connection, which wakes nothing here: the wait looks at both.
    RelayMonitor* ConnectWhenLetIn() {
        constexpr int kAttempts = 1000;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            auto monitor = std::make_unique<RelayMonitor>();
            if (!monitor->Connect(platform::SocketAddress::Loopback(port), kDeadlineMs))
                return nullptr;
            const int expected = connects + 1;
            const auto letIn = [&] { return updates.count == expected; };
            bool refused = false;
            (void)support::Eventually(
                [&] {
                    (void)loop.PumpUntil(letIn, 0);
                    refused = !letIn() && !monitor->Next(0) && monitor->Closed();
                    return letIn() || refused;
                },
                std::chrono::milliseconds(kDeadlineMs));
            if (letIn()) {
                connects = expected;
                monitors.push_back(std::move(monitor));
                return monitors.back().get();
            }
            if (!refused) return nullptr;
        }
        return nullptr;
    }

    support::TempRoot root;  // the store the relay may read its address from
    std::size_t threadsBefore = 0;
    platform::Socket portHolder;
    std::uint16_t port = 0;
    platform::EventLoop loop;
    UpdateCounter updates;
    platform::HWND window = 0;
    int connects = 0;
    platform::DynamicLibrary module;
    SetCallbackInterfaceFn* setCallback = nullptr;
    BeginListeningFn* beginListening = nullptr;
    SendDeviceStatusFn* sendStatus = nullptr;
    SendDeviceIconStatusFn* sendIcon = nullptr;
    SendEbcdicDataFn* sendEbcdic = nullptr;
    SendAsciiDataFn* sendAscii = nullptr;
    std::vector<std::unique_ptr<RelayMonitor>> monitors;
};

TEST_F(StatusRelayTest, SendsStatusAndIconPacketsAsTheyStand) {
    Begin();
    RelayMonitor& monitor = Connect();

    DEVICESTATUS full = Status("PRINTER1", "READY");
    std::strcpy(full.deviceType, "ATB");
    std::strcpy(full.lniata, "ABCDEF");
    std::strcpy(full.deviceStatus, "Online");
    std::strcpy(full.connectionStatus, "Connected");
    std::strcpy(full.hostStatus, "Up");
    DEVICESTATUS unterminated{};
    std::memset(unterminated.deviceName, 'N', sizeof unterminated.deviceName);
    std::memset(unterminated.lniata, 'L', sizeof unterminated.lniata);

    EXPECT_EQ(sendStatus(DEVICESTATUS{}), 1);
    EXPECT_EQ(sendStatus(full), 1);
    EXPECT_EQ(sendStatus(unterminated), 1);
    ICONSTATUS icon{};
    icon.words[0] = 3;
    icon.words[64] = 0x11223344;
    EXPECT_EQ(sendIcon(icon), 1);
    sendEbcdic();
    sendAscii();

    auto empty = monitor.Next(kDeadlineMs);
    ASSERT_TRUE(empty.has_value()) << monitor.Error();
    EXPECT_EQ(ToHex(empty->bytes), "E9 03 55 12 00 00 00 00 00 00 00 7E 7E 7E 7E 7E 7E 00");

    const std::string fullText = "PRINTER1~ATB~ABCDEF~Online~Connected~Up~READY";
    const std::string cutText = std::string(64, 'N') + "~~" + std::string(7, 'L') + "~~~~";
    for (const std::string& text : {fullText, cutText}) {
        const auto packet = monitor.Next(kDeadlineMs);
        ASSERT_TRUE(packet.has_value()) << monitor.Error();
        EXPECT_EQ(packet->kind, 'U');
        EXPECT_EQ(packet->Text(), text);
        EXPECT_EQ(packet->totalLength, 11 + text.size() + 1);
        EXPECT_EQ(packet->bytes.size(), packet->totalLength);
    }

    const auto iconPacket = monitor.Next(kDeadlineMs);
    ASSERT_TRUE(iconPacket.has_value()) << monitor.Error();
    ASSERT_EQ(iconPacket->bytes.size(), 271u);
    EXPECT_EQ(ToHex(std::span(iconPacket->bytes).first(15)),
              "E9 03 49 0F 01 00 00 00 00 00 00 03 00 00 00");
    EXPECT_EQ(ToHex(std::span(iconPacket->bytes).last(4)), "44 33 22 11");
}

TEST_F(StatusRelayTest, RecordsReachOnlyTheMonitorsConnectedWhenTheyAreShipped) {
    // Queued before anyone listens: shipped to whoever is connected when the dispatcher
    // takes it off, perhaps nobody. The records go in order, so once the witness has "MARK",
    // "EARLY" is gone too, and monitors that connect later never see either.
    EXPECT_EQ(sendStatus(Status("EARLY")), 1);
    Begin();
    RelayMonitor& witness = Connect();
    EXPECT_EQ(sendStatus(Status("MARK")), 1);
    std::vector<std::string> seen = Texts(witness, 1);
    if (seen == std::vector<std::string>{"EARLY~~~~~~"}) seen = Texts(witness, 1);
    EXPECT_EQ(seen, std::vector<std::string>{"MARK~~~~~~"});

    RelayMonitor& first = Connect();
    EXPECT_EQ(sendStatus(Status("ONE")), 1);
    EXPECT_EQ(Texts(first, 1), std::vector<std::string>{"ONE~~~~~~"});

    RelayMonitor& later = Connect();
    EXPECT_EQ(sendStatus(Status("TWO")), 1);
    EXPECT_EQ(Texts(later, 1), std::vector<std::string>{"TWO~~~~~~"});
    EXPECT_EQ(Texts(first, 1), std::vector<std::string>{"TWO~~~~~~"});
    EXPECT_EQ(updates.count, 3);
}

TEST_F(StatusRelayTest, ResetOrChattyMonitorsDoNotCostTheOthersAPacket) {
    Begin();
    RelayMonitor& first = Connect();
    RelayMonitor& second = Connect();
    RelayMonitor& third = Connect();
    RelayMonitor& chatty = Connect();

    const std::uint8_t junk[] = {0xE9, 0x03, 'M', 0xFF, 0xFF, 0xFF, 0xFF, 'j', 'u', 'n', 'k'};
    ASSERT_TRUE(chatty.SendJunk(junk));
    second.Reset();
    const std::vector<std::string> expected = {"P1~~~~~~", "P2~~~~~~", "P3~~~~~~"};
    for (const char* name : {"P1", "P2", "P3"}) EXPECT_EQ(sendStatus(Status(name)), 1);

    EXPECT_EQ(Texts(first, 3), expected);
    EXPECT_EQ(Texts(third, 3), expected);
    EXPECT_EQ(Texts(chatty, 3), expected);
    EXPECT_FALSE(chatty.Closed());
}

// Four threads queue statuses at once while a monitor reads: every packet arrives whole, its
// length that of its text, and each thread's statuses arrive in the order it queued them.
TEST_F(StatusRelayTest, StatusesQueuedFromFourThreadsArriveWholeAndInOrder) {
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // Texts of many lengths, so that a packet cut short or run into the next one shows.
    const auto message = [](int thread, int i) {
        return std::to_string(i) + ":" +
               std::string(static_cast<std::size_t>(i % 100), static_cast<char>('a' + thread));
    };
    const auto name = [](int thread) { return "T" + std::to_string(thread); };
    Begin();
    RelayMonitor& monitor = Connect();
    std::atomic<int> refusedQueues{0};
    std::vector<std::thread> queuers;
    for (int t = 0; t < kThreads; ++t) {
        queuers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                if (sendStatus(Status(name(t).c_str(), message(t, i).c_str())) != 1)
                    ++refusedQueues;
            }
        });
    }
    std::vector<int> next(kThreads, 0);  // per thread: the status it queued that comes next
    int received = 0;
    std::string wrong;  // the first packet that is not the next of any thread, or not whole
    for (; received < kThreads * kEach; ++received) {
        const auto packet = monitor.Next(kDeadlineMs);
        if (!packet) break;
        const std::string text = packet->Text();
        int thread = 0;
        while (thread < kThreads &&
               (next[thread] == kEach ||
                text != name(thread) + "~~~~~~" + message(thread, next[thread])))
            ++thread;
        const bool whole = packet->totalLength == 11 + text.size() + 1 && packet->bytes.back() == 0;
        if (thread < kThreads && whole)
            ++next[thread];
        else if (wrong.empty())
            wrong = relaymon::Describe(*packet);
    }
    for (auto& queuer : queuers) queuer.join();
    EXPECT_EQ(received, kThreads * kEach) << monitor.Error();
    EXPECT_EQ(wrong, "");
    EXPECT_EQ(next, std::vector<int>(kThreads, kEach));
    EXPECT_EQ(refusedQueues.load(), 0);
}

TEST_F(StatusRelayTest, UnloadingWithMonitorsConnectedLeavesNoThread) {
    Begin();
    RelayMonitor& first = Connect();
    RelayMonitor& second = Connect();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(sendStatus(Status("BUSY")), 1);
    module.Close();
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_TRUE(first.WaitClosed(kDeadlineMs));
    EXPECT_TRUE(second.WaitClosed(kDeadlineMs));
}

// A relay whose port another listener holds listens nowhere, still takes records (and drops
// them), and unloads with its threads.
TEST_F(StatusRelayTest, ARelayWhosePortIsTakenStillUnloads) {
    support::LoopbackListener holder;
    ::setenv(kRelayPortVariable, std::to_string(holder.Port()).c_str(), 1);
    Begin();
    EXPECT_EQ(sendStatus(Status("NOBODY")), 1);
    module.Close();
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

// Standard output captured while the scope lasts. What a failed assertion printed meanwhile
// is printed again, by Take or when the scope ends without it; then the next capture may
// begin.
class CapturedStdout {
public:
    CapturedStdout() { testing::internal::CaptureStdout(); }
    ~CapturedStdout() {
        if (!m_taken) std::fputs(testing::internal::GetCapturedStdout().c_str(), stdout);
    }
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;

    std::string Take() {
        m_taken = true;
        std::string text = testing::internal::GetCapturedStdout();
        if (testing::Test::HasFailure()) std::fputs(text.c_str(), stdout);
        return text;
    }

private:
    bool m_taken = false;
};

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A monitor that stops reading costs the others nothing: they get every status at once while
// its bytes wait. Once its oldest byte has waited 10 s it is closed (reset: nothing more is
// owed to it) and that is printed once; a moment before, it still gets every byte once it
// reads again.
TEST_F(StatusRelayTest, AMonitorWhoseBytesWaitTenSecondsIsClosedAndCostsTheOthersNothing) {
    const struct {
        std::uint64_t waitedMs;
        bool closed;
    } cases[] = {{kStallMs - 1, false}, {kStallMs, true}};
    support::FakeClockScope clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waitedMs);
        module.Close();
        ASSERT_NO_FATAL_FAILURE(Load());
        CapturedStdout printed;
        Begin();
        RelayMonitor& first = Connect();
        RelayMonitor& stalled = Connect(4096);
        RelayMonitor& third = Connect();

        const std::string message(127, 'm');
        const auto text = [&](std::size_t i) { return std::to_string(i) + "~~~~~~" + message; };
        std::size_t sent = 0, atFirst = 0, atThird = 0;
        auto send = [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i, ++sent)
                ASSERT_EQ(sendStatus(Status(std::to_string(sent).c_str(), message.c_str())), 1);
        };
        auto drain = [&](RelayMonitor& monitor, std::size_t& count) {
            while (const auto packet = monitor.Next(0)) ASSERT_EQ(packet->Text(), text(count++));
        };
        auto caughtUp = [&] {
            drain(first, atFirst);
            drain(third, atThird);
            return atFirst == sent && atThird == sent;
        };
        // Some statuses at a time, read by the two monitors that read, until bytes wait for
        // the one that reads nothing: the relay's wait for that stall is then the only wait
        // with a deadline.
        bool waiting = false;
        while (!waiting && sent < 50000) {
            send(256);
            ASSERT_TRUE(support::Eventually([&] {
                waiting = platform::FakeClock::TimedWaiters() > 0;
                return caughtUp() || waiting;
            }));
        }
        ASSERT_TRUE(waiting) << "the monitor that reads nothing never filled up";
        // Enough to wait in more than one piece (64 KiB) for the stalled one.
        send(1000);
        EXPECT_TRUE(support::Eventually(caughtUp)) << "the others wait for the stalled one";

        clock.Advance(c.waitedMs);
        if (c.closed) {
            // Nothing is sent or read meanwhile: the relay closes it when the time comes.
            EXPECT_TRUE(support::Eventually([&] { return stalled.ResetByRelay(); }));
        }
        send(1);
        EXPECT_TRUE(support::Eventually(caughtUp));
        if (!c.closed) {
            std::size_t atStalled = 0;
            drain(stalled, atStalled);
            while (atStalled < sent) {
                const auto packet = stalled.Next(kDeadlineMs);
                if (!packet) break;
                EXPECT_EQ(packet->Text(), text(atStalled++));
            }
            EXPECT_EQ(atStalled, sent);
            EXPECT_FALSE(stalled.Closed());
        }
        module.Close();
        const std::string out = printed.Take();
        EXPECT_EQ(CountOf(out, " closed: its bytes waited unsent for 10 s\n"), c.closed ? 1 : 0)
            << out;
    }
}

// One peer address holds at most eight monitors: eight monitors of one machine that never
// read are let in, the others from it are refused as they connect (printed once for the run,
// however long), and a monitor of another machine still gets in and gets every status. When
// one of the eight goes, the address gets a monitor in again.
TEST_F(StatusRelayTest, OneAddressHoldsAtMostEightMonitorsAndOthersStillGetIn) {
    CapturedStdout printed;
    Begin();
    std::vector<std::unique_ptr<RelayMonitor>> idle;
    for (std::size_t i = 0; i < kRelayMaxMonitors; ++i) {
        idle.push_back(std::make_unique<RelayMonitor>());
        ASSERT_TRUE(support::Eventually([&] {
            return idle.back()->Connect(platform::SocketAddress::Loopback(port), kDeadlineMs);
        }));
    }
    const int perAddress = static_cast<int>(kRelayMaxMonitorsPerAddress);
    EXPECT_TRUE(loop.PumpUntil([&] { return updates.count == perAddress; }, kDeadlineMs));
    connects = perAddress;

    RelayMonitor& other = Connect(0, LoopbackIp(2));
    RelayMonitor refused;
    ASSERT_TRUE(refused.Connect(platform::SocketAddress::Loopback(port), kDeadlineMs));
    EXPECT_FALSE(refused.Next(kDeadlineMs));
    EXPECT_TRUE(refused.Closed());

    EXPECT_EQ(sendStatus(Status("OTHER")), 1);
    EXPECT_EQ(Texts(other, 1), std::vector<std::string>{"OTHER~~~~~~"});
    int got = 0, closed = 0;
    for (auto& monitor : idle) {
        const auto packet = monitor->Next(kDeadlineMs);
        if (packet && packet->Text() == "OTHER~~~~~~") ++got;
        if (!packet && monitor->Closed()) ++closed;
    }
    EXPECT_EQ(got, perAddress);
    EXPECT_EQ(closed, static_cast<int>(kRelayMaxMonitors) - perAddress);

    idle.front()->Reset();
    RelayMonitor* again = ConnectWhenLetIn();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(sendStatus(Status("AGAIN")), 1);
    EXPECT_EQ(Texts(*again, 1), std::vector<std::string>{"AGAIN~~~~~~"});
    module.Close();
    const std::string text = printed.Take();
    EXPECT_EQ(CountOf(text, "Monitor refused: 8 monitors connected already from 127.0.0.1\n"), 1)
        << text;
    EXPECT_EQ(CountOf(text, "Monitor refused:"), 1) << text;
}

// More monitors than the relay takes at once, from several machines: those beyond are closed
// as they connect, and that is printed once for the whole run of them; the monitors let in get
// every status. The flood comes all at once, a thread for each machine, and every connect of
// it is let in or refused at once: none is left to come again a second later. Once the flood
// has gone, a monitor gets in again.
TEST_F(StatusRelayTest, MonitorsBeyondTheCapAreRefusedAndLoggedOnce) {
    using std::chrono::steady_clock;
    constexpr std::size_t kFlood = kRelayMaxMonitors + 20;
    constexpr int kAddresses = 7;  // 127.0.0.2 and on, room for all of the flood on each
    static_assert(kFlood <= kAddresses * kRelayMaxMonitorsPerAddress);
    constexpr auto kAtOnce = std::chrono::milliseconds(500);
    CapturedStdout printed;
    Begin();
    RelayMonitor& witness = Connect();
    std::vector<std::unique_ptr<RelayMonitor>> flood;
    for (std::size_t i = 0; i < kFlood; ++i) flood.push_back(std::make_unique<RelayMonitor>());
    std::vector<steady_clock::duration> slowest(kAddresses);  // each machine's slowest connect
    std::vector<int> failed(kAddresses, 0);
    std::latch ready(kAddresses);
    std::vector<std::thread> machines;
    for (int a = 0; a < kAddresses; ++a) {
        machines.emplace_back([&, a] {
            ready.arrive_and_wait();
            for (std::size_t i = static_cast<std::size_t>(a); i < kFlood; i += kAddresses) {
                const auto start = steady_clock::now();
                if (!flood[i]->Connect(platform::SocketAddress::Loopback(port), kDeadlineMs, 0,
                                       LoopbackIp(2 + a)))
                    ++failed[static_cast<std::size_t>(a)];
                slowest[static_cast<std::size_t>(a)] =
                    std::max(slowest[static_cast<std::size_t>(a)], steady_clock::now() - start);
            }
        });
    }
    for (auto& machine : machines) machine.join();
    const auto lastConnect = steady_clock::now();
    EXPECT_EQ(failed, std::vector<int>(kAddresses, 0));
    const auto slowestConnect = *std::max_element(slowest.begin(), slowest.end());
    const int taken = static_cast<int>(kRelayMaxMonitors) - 1;  // the witness is in
    int refused = 0;
    const auto decided = [&] {
        (void)loop.PumpUntil([] { return false; }, 0);
        for (auto& monitor : flood) {
            if (monitor->Closed()) continue;
            if (monitor->Next(0)) ADD_FAILURE() << "a status came unasked";
            refused += monitor->Closed() ? 1 : 0;
        }
        return updates.count == connects + taken && refused == static_cast<int>(kFlood) - taken;
    };
    EXPECT_TRUE(support::Eventually(decided, std::chrono::milliseconds(kDeadlineMs)))
        << updates.count - connects << " let in, " << refused << " refused";
    EXPECT_LE(steady_clock::now() - lastConnect, kAtOnce);
    EXPECT_LE(slowestConnect, kAtOnce);

    EXPECT_EQ(sendStatus(Status("FLOOD")), 1);
    int got = 0;
    for (auto& monitor : flood) {
        if (monitor->Closed()) continue;
        const auto packet = monitor->Next(kDeadlineMs);
        if (packet && packet->Text() == "FLOOD~~~~~~") ++got;
    }
    EXPECT_EQ(got, taken);
    EXPECT_EQ(Texts(witness, 1), std::vector<std::string>{"FLOOD~~~~~~"});
    connects += taken;

    flood.clear();
    RelayMonitor* after = ConnectWhenLetIn();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(sendStatus(Status("AFTER")), 1);
    EXPECT_EQ(Texts(*after, 1), std::vector<std::string>{"AFTER~~~~~~"});
    EXPECT_EQ(Texts(witness, 1), std::vector<std::string>{"AFTER~~~~~~"});
    module.Close();
    const std::string text = printed.Take();
    EXPECT_EQ(CountOf(text, "Monitor refused: 32 monitors connected already\n"), 1) << text;
    EXPECT_EQ(CountOf(text, "Monitor refused:"), 1) << text;
}

// The address to listen on: the environment's, else the store's, else every local address
// (port 2373 there; the tests take the port from the environment). An empty stored address
// names none.
TEST_F(StatusRelayTest, ListensOnTheAddressTheEnvironmentOrTheStoreNames) {
    const struct {
        const char* stored;       // nullptr: no value
        const char* environment;  // nullptr: no variable
        const char* reached;
        const char* notReached;  // nullptr: none to try
    } cases[] = {
        {nullptr, nullptr, "127.0.0.4", nullptr},  // every local address
        {"", nullptr, "127.0.0.5", nullptr},
        {"127.0.0.2", nullptr, "127.0.0.2", "127.0.0.1"},
        {"127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reached);
        module.Close();
        if (c.stored) {
            ASSERT_TRUE(
                support::PutStoreValue(kRelayKey, kRelayAddressValue, platform::REG_SZ, c.stored,
                                       static_cast<platform::DWORD>(std::strlen(c.stored) + 1)));
        }
        if (c.environment)
            ::setenv(kRelayAddressVariable, c.environment, 1);
        else
            ::unsetenv(kRelayAddressVariable);
        ASSERT_NO_FATAL_FAILURE(Load());
        Begin();
        RelayMonitor monitor;
        const auto at = [&](const char* address) {
            return platform::SocketAddress{*platform::InetAddr(address), port};
        };
        // The listener may not be up yet: a refused connect is tried again.
        ASSERT_TRUE(
            support::Eventually([&] { return monitor.Connect(at(c.reached), kDeadlineMs); }));
        const int expected = ++connects;
        ASSERT_TRUE(loop.PumpUntil([&] { return updates.count == expected; }, kDeadlineMs));
        EXPECT_EQ(sendStatus(Status("HERE")), 1);
        EXPECT_EQ(Texts(monitor, 1), std::vector<std::string>{"HERE~~~~~~"});
        if (c.notReached) {
            RelayMonitor elsewhere;
            EXPECT_FALSE(elsewhere.Connect(at(c.notReached), kDeadlineMs));
        }
    }
}

}  // namespace
