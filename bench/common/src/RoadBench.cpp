/*
 * Registers and runs the one-device and sixteen-device chain benchmarks on a single Road of
 * sixteen devices of one kind, with a loopback TCP round trip of the same 100 bytes as the
 * baseline. The quiet and busy runs of one device and of the loopback record each message's time.
 * RunWithRatios then prints rates and ratios from the real times, in nanoseconds, that the runs
 * report.
 */
#include "bench/RoadBench.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Ratio.h"

namespace bench {

namespace {

constexpr std::size_t kLength = 100;
constexpr int kDevices = 16;

}  // namespace

void RoundTrips(benchmark::State& state, DeviceHost& host, std::size_t length,
                MessageTimes* times) {
    for (auto _ : state) {
        const MessageTimes::Clock::time_point start = MessageTimes::Clock::now();
        // The first missing acknowledgement ends the run.
        if (!host.RoundTrip(length)) {
            state.SkipWithError("no acknowledgement");
            return;
        }
        if (times != nullptr) times->Add(start);
    }
    // Once every message is acknowledged, the device's last reported status must be '0', or the
    // run is marked as failed.
    if (host.LastStatus() != '0') state.SkipWithError("the device did not take the messages");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void LoopbackRoundTrips(benchmark::State& state, std::size_t length, MessageTimes* times) {
    LoopbackRoundTrip road(length);
    for (auto _ : state) {
        const MessageTimes::Clock::time_point start = MessageTimes::Clock::now();
        if (!road.RoundTrip()) {
            state.SkipWithError("no answer");
            return;
        }
        if (times != nullptr) times->Add(start);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

int RunOneAndSixteen(DeviceKind kind, const char* name) {
    // The road lives until RunOneAndSixteen returns, which is after RunWithRatios has run every
    // benchmark that captures it by reference.
    Road road(std::vector<DeviceKind>(kDevices, kind));
    if (!road.Start()) return 1;
    // One device and the round trip, each on a quiet machine and on a busy one, with each
    // message's time kept under the run's name.
    for (const bool busy : {false, true}) {
        const std::string one = busy ? "OneDevice/busy" : "OneDevice";
        benchmark::RegisterBenchmark(one.c_str(),
                                     [&road, busy, one](benchmark::State& state) {
                                         const BusyMachine machine(busy);
                                         MessageTimes times(one + "/real_time");
                                         RoundTrips(state, road.Host(0), kLength, &times);
                                     })
            ->MinWarmUpTime(kWarmUpSeconds)
            ->UseRealTime();
        const std::string tcp = busy ? "LoopbackRoundTrip/busy" : "LoopbackRoundTrip";
        benchmark::RegisterBenchmark(tcp.c_str(),
                                     [busy, tcp](benchmark::State& state) {
                                         const BusyMachine machine(busy);
                                         MessageTimes times(tcp + "/real_time");
                                         LoopbackRoundTrips(state, kLength, &times);
                                     })
            ->MinWarmUpTime(kWarmUpSeconds)
            ->UseRealTime();
    }
    // Each thread drives a device of its own: an iteration's time is the aggregate's time per
    // message.
    benchmark::RegisterBenchmark(
        "SixteenDevices",
        [&road](benchmark::State& state) {
            // thread_index runs from 0 to 15, so each of the sixteen threads drives a different
            // host.
            RoundTrips(state, road.Host(static_cast<std::size_t>(state.thread_index())), kLength);
        })
        ->Threads(kDevices)
        ->MinWarmUpTime(kWarmUpSeconds)
        ->UseRealTime();
    RunWithRatios(
        [name](const RatioReporter& r) {
            const double one = r.Time("OneDevice/real_time");
            const double sixteen = r.Time("SixteenDevices/real_time/threads:16");
            const double tcp = r.Time("LoopbackRoundTrip/real_time");
            // The times are nanoseconds per message, so 1e9 / time is messages per second. For
            // example, 50,000 ns gives 20,000 messages per second.
            if (one > 0 && tcp > 0)
                std::printf(
                    "one %s device: %.0f messages/s, %.4f of a loopback TCP round trip of the "
                    "same %zu bytes (%.0f/s)\n",
                    name, 1e9 / one, tcp / one, kLength, 1e9 / tcp);
            if (one > 0 && sixteen > 0)
                std::printf("sixteen %s devices: %.0f messages/s, %.3f of sixteen times one\n",
                            name, 1e9 / sixteen, one / (kDevices * sixteen));
            PrintQuietAndBusy(r, std::string("one ") + name + " device against loopback TCP",
                              "OneDevice/real_time", "LoopbackRoundTrip/real_time");
        },
        RatioReporter::Keep::CleanRuns);
    return 0;
}

}  // namespace bench
