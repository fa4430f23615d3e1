// A printer's connect the host never answers, given up: the control frees the driver object
// inside a give-up scope on its own thread and connects anew from there. The end returns at
// once with its TERMINATE on the wire, the host socket awaits the answer for ten seconds of
// the clock, and the connection closes once that is settled and no session uses it. The clock
// moves only when a test moves it, so a wait on it in the end would hold the control's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "HostDriverFixture.h"
#include "hostdriver/HostSocket.h"
#include "hostdriver/HostSocketList.h"
#include "platform/GiveUp.h"
#include "quil/SessionHeader.h"
#include "support/FakeClockScope.h"
#include "support/LogLines.h"

namespace quildrv {
namespace {

constexpr const char* kUnanswered = "Did not receive response to TERMINATE";

class GiveUpTest : public BuiltInFrontEndFixture {
protected:
    void SetUp() override {
        BuiltInFrontEndFixture::SetUp();
        // The socket's trace file is made in the working folder.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(root.path());
        host.SetSilent(true);
    }
    void TearDown() override {
        BuiltInFrontEndFixture::TearDown();
        std::filesystem::current_path(previous);
    }

    Driver& NewPrinter() {
        return NewDriver({{"DEVTYPE", "PRINTER"},
                          {"PORT", "30051"},
                          {"NOLDAP", "1"},
                          {"HOSTINFO", (root / "HOSTINFO.TXT").string()},
                          {"SOCKETLOGGINGTHRESHOLD", "error"}});
    }

    // The records of a session kind among the host's events.
    static std::vector<quilhost::HostEvent> OfKind(const std::vector<quilhost::HostEvent>& events,
                                                   std::uint8_t kind) {
        std::vector<quilhost::HostEvent> found;
        for (const auto& e : events)
            if (e.kind == quilhost::EventKind::Received && e.record.kind == kind)
                found.push_back(e);
        return found;
    }
    std::vector<quilhost::HostEvent> ReceivedOfKind(std::uint8_t kind) const {
        return OfKind(host.Events(), kind);
    }

    bool HostReceives(std::uint8_t kind, std::size_t count) const {
        return host.WaitFor(
            [&](const std::vector<quilhost::HostEvent>& events) {
                return OfKind(events, kind).size() >= count;
            },
            10000);
    }

    // A printer whose begin the host has and does not answer.
    Driver& BeginUnanswered() {
        Driver& d = NewPrinter();
        EXPECT_EQ(d.driver->ConnectToHost(), COMM_WAITING);
        EXPECT_TRUE(HostReceives(quil::kSessionBegin, 1));
        return d;
    }

    // Does the work on a thread of its own; true when it was done without the clock moving.
    bool Promptly(const std::function<void()>& work) {
        auto done = std::async(std::launch::async, work);
        const bool prompt = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!prompt) clock.Advance(CHostSession::kTerminateWaitMs);  // lets a waiting end go on
        done.get();
        return prompt;
    }

    // Frees the driver object inside a give-up scope, as the control frees a given-up
    // connection, and goes on with `next` on the same thread; true when all of it was done
    // without the clock moving.
    bool GiveUp(Driver& d, const std::function<void()>& next = {}) {
        return Promptly([&] {
            platform::GiveUpScope scope;
            EXPECT_EQ(d.driver->DisconnectFromHost(), COMM_NO_ERROR);
            d.driver.reset();
            if (next) next();
        });
    }

    static CHostSocket* Socket() { return GetSocketRegistry()->SocketAt(0); }

    std::size_t UnansweredLines() const {
        const auto trace = root.ReadFile("127_0_0_1_30051.txt");
        return trace ? support::LinesContaining(*trace, kUnanswered).size() : 0;
    }

    std::size_t Connections() const {
        std::size_t n = 0;
        for (const auto& e : host.Events()) n += e.kind == quilhost::EventKind::Accepted ? 1 : 0;
        return n;
    }

    support::FakeClockScope clock;
    std::filesystem::path previous;
};

TEST_F(GiveUpTest, TheEndReturnsAtOnceAndTheAnswerComingLaterClosesTheConnection) {
    Driver& d = BeginUnanswered();
    ASSERT_TRUE(GiveUp(d)) << "the end waited for the host's answer";
    ASSERT_TRUE(HostReceives(quil::kSessionTerminate, 1));
    EXPECT_FALSE(Socket()->WaitForAnswers(0)) << "the answer is not awaited";

    const quilhost::HostEvent terminate = ReceivedOfKind(quil::kSessionTerminate).front();
    quilhost::HostRecord answer;
    answer.kind = quil::kSessionTerminate;
    answer.terminal = terminate.record.terminal;
    answer.sessionId = terminate.record.sessionId;
    answer.optionArea = terminate.record.optionArea;
    ASSERT_TRUE(host.SendRaw(terminate.connection, quilhost::EncodeRecord(answer)));
    EXPECT_TRUE(host.WaitForClosed(terminate.connection, 10000))
        << "the connection no session uses stays open";
    EXPECT_TRUE(Socket()->WaitForAnswers(0));
    EXPECT_EQ(UnansweredLines(), 0u);
}

TEST_F(GiveUpTest, AnAnswerThatDoesNotComeIsForgottenAfterTenSecondsAndTheConnectionCloses) {
    Driver& d = BeginUnanswered();
    ASSERT_TRUE(GiveUp(d)) << "the end waited for the host's answer";
    ASSERT_TRUE(HostReceives(quil::kSessionTerminate, 1));
    EXPECT_EQ(UnansweredLines(), 0u);

    // Awaited to its deadline, ten seconds after the end, and not a moment past it.
    std::uint64_t seen = 0;
    static_cast<void>(clock.WaitForNewTimedWait(seen));
    clock.Advance(CHostSession::kTerminateWaitMs - 1);
    ASSERT_TRUE(clock.WaitForNewTimedWait(seen));
    EXPECT_EQ(UnansweredLines(), 0u);
    clock.Advance(1);
    EXPECT_TRUE(support::Eventually([&] { return UnansweredLines() == 1; }))
        << "the answer was awaited past its deadline";
    EXPECT_TRUE(
        host.WaitForClosed(ReceivedOfKind(quil::kSessionTerminate).front().connection, 10000))
        << "the connection no session uses stays open";
    EXPECT_EQ(UnansweredLines(), 1u);
    EXPECT_TRUE(Socket()->WaitForAnswers(0)) << "the answer is still awaited";
}

// The last session gone, the driver is unloaded: it waits for no answer, and its end closes
// the connection.
TEST_F(GiveUpTest, TheDriversEndWaitsForNoAnswer) {
    Driver& d = BeginUnanswered();
    ASSERT_TRUE(GiveUp(d)) << "the end waited for the host's answer";
    ASSERT_TRUE(HostReceives(quil::kSessionTerminate, 1));
    EXPECT_TRUE(Promptly([] { DriverShutdown(); })) << "the driver's end waited for the answer";
    EXPECT_TRUE(
        host.WaitForClosed(ReceivedOfKind(quil::kSessionTerminate).front().connection, 10000));
    ASSERT_EQ(DriverStartup(), 1);
}

TEST_F(GiveUpTest, TheDevicesNewBeginGoesOutAtOnceAndKeepsTheConnection) {
    Driver& d = BeginUnanswered();
    Driver& next = NewPrinter();
    ASSERT_TRUE(GiveUp(d, [&] { EXPECT_EQ(next.driver->ConnectToHost(), COMM_WAITING); }))
        << "the end waited for the host's answer";
    ASSERT_TRUE(HostReceives(quil::kSessionBegin, 2)) << "the new begin did not go out";
    EXPECT_EQ(ReceivedOfKind(quil::kSessionTerminate).size(), 1u);

    clock.Advance(CHostSession::kTerminateWaitMs);
    ASSERT_TRUE(support::Eventually([&] { return UnansweredLines() == 1; }));
    // Sent after the socket forgot the answer: on the same connection, which the new session
    // still uses.
    EXPECT_EQ(next.driver->SendToHost(nullptr, 0), COMM_NO_ERROR);
    ASSERT_TRUE(HostReceives(quil::kSessionBegin, 3));
    EXPECT_EQ(Connections(), 1u);
}

}  // namespace
}  // namespace quildrv
