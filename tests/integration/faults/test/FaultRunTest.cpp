#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "FaultRoad.h"
#include "support/FakeClockScope.h"

namespace faults {
namespace {

// How many messages, each with a fault of its own; a broken connection every fifth. CI runs
// a hundred (every kind of fault, each way of breaking the connection several times);
// TREVO_FAULTS makes the run longer (a person runs a thousand and more).
int FaultCount() {
    const char* text = std::getenv("TREVO_FAULTS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 100;
}

enum class Fault { Slices, Latency, Cut, Reset, Silence };

// Most faults leave the connection up; every fifth breaks it.
Fault FaultFor(int i) {
    if (i % 5 == 0) return static_cast<Fault>(static_cast<int>(Fault::Cut) + (i / 5 - 1) % 3);
    return i % 2 ? Fault::Slices : Fault::Latency;
}

// Every host message is written exactly once, or reported as refused with the reason, and
// none of these faults is one a device must refuse a message for: a refusal fails the run as
// much as a message lost, written twice, or acknowledged and not written. The faults: bytes
// one at a time, latency, a cut in the middle of a record, a reset, and a host gone silent
// while a message is on its way (then the connection breaks); after a break the device
// connects again and the host sends what was not acknowledged once more.
TEST_F(FaultRoad, EveryMessageOnceOrReportedUnderInjectedFaults) {
    ASSERT_TRUE(StartAndReset());
    // The device's keep-alive from now on: its sends find a broken connection and connect
    // again.
    ASSERT_TRUE(host.SendKeepAlive(LastSession()));
    const int count = FaultCount();
    std::map<int, Outcome> outcomes;
    std::string refusals;  // each with its message, status and fault
    for (int i = 1; i <= count; ++i) {
        const Fault fault = FaultFor(i);
        proxy->SetMode(fault == Fault::Slices    ? faultproxy::Mode::Slices
                       : fault == Fault::Latency ? faultproxy::Mode::Latency
                       : fault == Fault::Silence ? faultproxy::Mode::BlackHole
                                                 : faultproxy::Mode::Pass,
                       1 + i % 20);
        if (fault == Fault::Cut) proxy->CutNextFromTarget();
        if (fault == Fault::Reset) proxy->ResetAll();
        if (fault == Fault::Silence) {
            // Sent into the silence, which then ends in a broken connection.
            static_cast<void>(Send(i, 1, 200));
            proxy->SetMode(faultproxy::Mode::Pass);
            proxy->ResetAll();
        }
        outcomes[i] = Send(i);
        ASSERT_NE(outcomes[i], Outcome::Lost) << "message " << i << " neither written nor refused";
        if (outcomes[i] == Outcome::Refused) {
            refusals += " message " + std::to_string(i) + " status " + LastRefusal() + " fault " +
                        std::to_string(static_cast<int>(fault)) + ";";
        }
    }
    const std::map<int, int> written = Written();
    int once = 0, duplicates = 0, refused = 0, notWritten = 0;
    for (const auto& [number, outcome] : outcomes) {
        const auto it = written.find(number);
        const int times = it == written.end() ? 0 : it->second;
        once += times == 1;
        duplicates += times > 1;
        refused += outcome == Outcome::Refused;
        notWritten += outcome == Outcome::Accepted && times == 0;
        EXPECT_LE(times, 1) << "message " << number << " written " << times << " times";
        if (outcome == Outcome::Refused) {
            EXPECT_EQ(times, 0) << "message " << number << " refused and written";
        }
    }
    std::printf(
        "fault road: %d faults, %zu messages, %d written once, %d duplicates, %d refused, "
        "%d acknowledged but not written\n",
        count, outcomes.size(), once, duplicates, refused, notWritten);
    EXPECT_EQ(once, count);
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(refused, 0) << "refused:" << refusals;
    EXPECT_EQ(notWritten, 0);
    if (count >= 5) {
        EXPECT_GT(proxy->Broken(), 0u);
    }
}

// A device whose output folder cannot be written refuses the message; once the folder is
// back the host's next try of that message is written, and so are the ones after it.
TEST_F(FaultRoad, DeviceThatComesBackIsSeenAgain) {
    ASSERT_TRUE(StartAndReset());
    ASSERT_EQ(Send(1), Outcome::Accepted);
    const std::filesystem::path away = outDir.string() + ".away";
    std::filesystem::rename(outDir, away);
    { std::ofstream(outDir) << "not a folder"; }
    EXPECT_EQ(Send(2, 1), Outcome::Refused);
    EXPECT_EQ(LastRefusal(), '4');  // the device cannot take it
    std::filesystem::remove(outDir);
    std::filesystem::rename(away, outDir);
    EXPECT_EQ(Send(2), Outcome::Accepted);
    EXPECT_EQ(Send(3), Outcome::Accepted);
    EXPECT_EQ(Written(), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
}

}  // namespace
}  // namespace faults
