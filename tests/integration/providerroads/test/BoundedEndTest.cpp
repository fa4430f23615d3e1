// veka as the program a user runs (headless, a process of its own) ends within its bound of a
// termination signal, with 0, whatever its hosts answer or don't: each device starts the end
// of its session with its host, all at once, each waiting only what is left of the end's
// time, and then closes its connection, so the host sees the end.
//
// - On a QUIL2 printer route whose host takes the connection and the session's begin and
//   never answers: with one device, and with sixteen (each its own route and terminal
//   address), signalled once all sixteen have had their turn to connect.
// - On a QUIL2 route whose host, after a message delivered, reads on and answers nothing,
//   not the device's terminate either: the terminate came, and the connection closed.
// - On an ARLO route whose front end never closes after the device's disconnect packet: the
//   packet came whole, and the connection closed.
// - With a document printer on a serial line that takes no more bytes (a pseudo-terminal
//   nobody reads), a page under way: the printer does not hold the end, and the page is not
//   acknowledged (the host sends it again after the next start). The same while the window's
//   thread waits for that page of its own accord (the host reset the printer): the end
//   begins at the signal, not when that wait is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "platform/ProgramEnd.h"
#include "quilhost/HostCode.h"
#include "support/FakeClockScope.h"
#include "support/PtyPair.h"

namespace providerroads {
namespace {

// The first device's begin comes within this of the start; the sixteenth's, the start-up
// pacing the devices' first connects a second apart, within the longer one.
constexpr auto kConnecting = std::chrono::seconds(30);
constexpr auto kAllConnecting = std::chrono::seconds(60);
// The figures seen below were measured in the ASan build, the program's four shards side by
// side on two cores (also with a busy loop on each of them).
// The host sees a connection close once the program is gone (seen at once, within 1 ms).
constexpr auto kCloseSeen = std::chrono::seconds(2);
// A page the printer's line takes is acknowledged within this (seen up to 94 ms); more pages
// than a line holds.
constexpr auto kPageWritten = std::chrono::seconds(5);
constexpr int kMostPages = 200;
// An end that begins at the signal takes the end's time and little more (its waits seen over
// within 2032 ms, the end's time being 2 s).
constexpr auto kEndBegunAtTheSignal =
    std::chrono::milliseconds(platform::kProgramEndWaitMs) + std::chrono::milliseconds(1500);
// What the log says as the window's thread begins to wait for the printer's page.
const std::string kFlushWait = "Before m_pHost->FlushDeviceBuffer()";

// A protected page of about 1,500 bytes: "MSG <number> ", letters, " END".
std::vector<std::uint8_t> Page(std::uint8_t tsn, int number) {
    std::vector<std::uint8_t> page{0xC2, tsn};
    const auto text = quilhost::ToHostCode("MSG " + std::to_string(number) + " " +
                                           std::string(1480, 'X') + " END");
    if (text) page.insert(page.end(), text->begin(), text->end());
    page.push_back(0x4E);
    return page;
}

class BoundedEnd : public RoadFixture {
protected:
    // The connections of the sessions the host took, once there are `count`; none when they
    // did not come.
    std::set<int> Connecting(std::size_t count, std::chrono::seconds within) {
        std::vector<int> starts;
        static_cast<void>(support::Eventually(
            [&] { return (starts = m_far->SessionStarts()).size() >= count; }, within));
        if (starts.size() < count) return {};
        return {starts.begin(), starts.end()};
    }

    // The program ends within the bound, with 0; then the host sees each connection close.
    Ending EndsWithinTheBound(const std::set<int>& connections) {
        const Ending end = TerminateProgram();
        ExpectEndedInTime(end);
        const auto ended = Clock::now();
        for (const int connection : connections)
            EXPECT_TRUE(
                support::Eventually([&] { return m_far->IsClosed(connection); }, kCloseSeen))
                << "connection " << connection << " left open";
        std::printf(
            "[ road ] %s: the host saw %zu connection(s) close within %lld ms of the "
            "program's end\n",
            NameOf(m_kind), connections.size(), static_cast<long long>(MsSince(ended)));
        return end;
    }

    // A page the printer has under way: its TSN, and where the device's messages to the host
    // stood when it was sent.
    struct UnderWay {
        std::uint8_t tsn = 0;
        std::size_t from = 0;
    };

    // Pages to the printer until its line takes no more bytes: the first page not
    // acknowledged is under way.
    std::optional<UnderWay> FillTheLine(int connection) {
        std::int64_t slowest = 0;
        for (int n = 1; n <= kMostPages; ++n) {
            const std::uint8_t tsn = TsnAt(n - 1);
            const std::size_t from = m_far->FromDevice().size();
            const auto sent = Clock::now();
            if (!m_far->Send(connection, Page(tsn, n))) {
                ADD_FAILURE() << "page " << n << " could not be sent";
                return std::nullopt;
            }
            if (!support::Eventually([&] { return AckOf(tsn, from).has_value(); }, kPageWritten)) {
                EXPECT_GT(n, 1) << "the line took no page at all";
                std::printf(
                    "[ road ] %d pages written, each acknowledged within %lld ms; page %d "
                    "under way\n",
                    n - 1, static_cast<long long>(slowest), n);
                return UnderWay{tsn, from};
            }
            slowest = std::max(slowest, MsSince(sent));
            EXPECT_EQ(AckOf(tsn, from), kAccepted) << "page " << n;
        }
        ADD_FAILURE() << "the line took " << kMostPages << " pages";
        return std::nullopt;
    }

    // veka with its printer on a line nobody reads, its session reset, and a page under way.
    std::optional<UnderWay> PrinterWithAPageUnderWay(support::PtyPair& line, int& connection) {
        SetUpRoad(Kind::Quil, Veka::Process);
        if (!HasFatalFailure()) PrinterOnSerialLine(line.path());
        if (!HasFatalFailure()) StartProgram();
        if (!HasFatalFailure()) ResetDevice();
        if (HasFatalFailure()) return std::nullopt;
        connection = m_far->Connection();
        return FillTheLine(connection);
    }

    // A device connected, its session reset and a message delivered and written; then the
    // host answers nothing more. Its connection.
    void ConnectThenSilence(int& connection) {
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ASSERT_NO_FATAL_FAILURE(ResetDevice());
        ASSERT_EQ(Deliver(kTsn[0], Protected(kTsn[0], 1)), kAccepted);
        ASSERT_TRUE(support::Eventually([&] { return IsWritten(1); }));
        connection = m_far->Connection();
        ASSERT_NE(connection, 0);
        ASSERT_TRUE(m_far->StopAnswering());
    }
};

TEST_F(BoundedEnd, Quil2HostThatNeverAnswersTheBegin) {
    ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Quil2, Veka::Process));
    ASSERT_TRUE(m_far->HoldSessionStarts());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::set<int> connections = Connecting(1, kConnecting);
    ASSERT_FALSE(connections.empty()) << "the device's begin did not come";
    EndsWithinTheBound(connections);
}

TEST_F(BoundedEnd, SixteenQuil2DevicesWhoseHostNeverAnswersTheirBegins) {
    constexpr int kDevices = 16;
    ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Quil2, Veka::Process));
    ASSERT_NO_FATAL_FAILURE(AddDevices(kDevices));
    ASSERT_TRUE(m_far->HoldSessionStarts());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::set<int> connections = Connecting(kDevices, kAllConnecting);
    ASSERT_FALSE(connections.empty()) << "not every device's begin came";
    std::printf("[ road ] Quil2: %d begins, on %zu connection(s)\n", kDevices, connections.size());
    EndsWithinTheBound(connections);
}

TEST_F(BoundedEnd, Quil2HostThatFallsSilentAfterAMessage) {
    ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Quil2, Veka::Process));
    int connection = 0;
    ASSERT_NO_FATAL_FAILURE(ConnectThenSilence(connection));
    EndsWithinTheBound({connection});
    EXPECT_TRUE(m_far->SessionEndCame(connection)) << "the session's terminate did not come";
}

TEST_F(BoundedEnd, ArloFrontEndThatNeverClosesAfterTheDisconnect) {
    ASSERT_NO_FATAL_FAILURE(SetUpRoad(Kind::Arlo, Veka::Process));
    int connection = 0;
    ASSERT_NO_FATAL_FAILURE(ConnectThenSilence(connection));
    EndsWithinTheBound({connection});
    EXPECT_TRUE(m_far->SessionEndCame(connection)) << "the disconnect packet did not come whole";
}

TEST_F(BoundedEnd, SerialPrinterWhoseLineTakesNoBytes) {
    support::PtyPair line;  // its far end is never read
    int connection = 0;
    const std::optional<UnderWay> page = PrinterWithAPageUnderWay(line, connection);
    ASSERT_TRUE(page) << "no page under way";
    EndsWithinTheBound({connection});
    EXPECT_FALSE(AckOf(page->tsn, page->from)) << "a page never written whole was acknowledged";
}

TEST_F(BoundedEnd, WhileTheWindowsThreadWaitsForTheSerialPrinter) {
    support::PtyPair line;
    int connection = 0;
    const std::optional<UnderWay> page = PrinterWithAPageUnderWay(line, connection);
    ASSERT_TRUE(page) << "no page under way";
    // The host resets the printer: the window's thread waits for the page under way to be
    // let go, a wait of its own that the end does not make.
    const std::size_t flushes = LogCount(kFlushWait);
    ASSERT_TRUE(m_far->Send(connection, std::vector<std::uint8_t>{0xC3, 0xD9, 0x4E}));
    ASSERT_TRUE(support::Eventually([&] { return LogCount(kFlushWait) > flushes; }))
        << "the window's thread did not wait for the printer";
    const Ending end = EndsWithinTheBound({connection});
    // Begun at the signal, not when the window's wait was over (up to 3 s later): its waits
    // are over within the end's time (the exit that follows is a sanitizer's business).
    EXPECT_TRUE(end.waits && *end.waits <= kEndBegunAtTheSignal)
        << "the end's waits were not over within " << kEndBegunAtTheSignal.count()
        << " ms of the signal";
    EXPECT_FALSE(AckOf(page->tsn, page->from)) << "a page never written whole was acknowledged";
}

}  // namespace
}  // namespace providerroads
