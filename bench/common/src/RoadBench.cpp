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

void RoundTrips(benchmark::State& state, DeviceHost& host, std::size_t length) {
    for (auto _ : state) {
        if (!host.RoundTrip(length)) {
            state.SkipWithError("no acknowledgement");
            return;
        }
    }
    if (host.LastStatus() != '0') state.SkipWithError("the device did not take the messages");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void LoopbackRoundTrips(benchmark::State& state, std::size_t length) {
    LoopbackRoundTrip road(length);
    for (auto _ : state) {
        if (!road.RoundTrip()) {
            state.SkipWithError("no answer");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

int RunOneAndSixteen(DeviceKind kind, const char* name) {
    Road road(std::vector<DeviceKind>(kDevices, kind));
    if (!road.Start()) return 1;
    benchmark::RegisterBenchmark(
        "OneDevice", [&road](benchmark::State& state) { RoundTrips(state, road.Host(0), kLength); })
        ->MinWarmUpTime(kWarmUpSeconds)
        ->UseRealTime();
    // Each thread drives a device of its own: an iteration's time is the aggregate's time per
    // message.
    benchmark::RegisterBenchmark(
        "SixteenDevices",
        [&road](benchmark::State& state) {
            RoundTrips(state, road.Host(static_cast<std::size_t>(state.thread_index())), kLength);
        })
        ->Threads(kDevices)
        ->MinWarmUpTime(kWarmUpSeconds)
        ->UseRealTime();
    benchmark::RegisterBenchmark(
        "LoopbackRoundTrip", [](benchmark::State& state) { LoopbackRoundTrips(state, kLength); })
        ->MinWarmUpTime(kWarmUpSeconds)
        ->UseRealTime();
    RunWithRatios(
        [name](const RatioReporter& r) {
            const double one = r.Time("OneDevice/real_time");
            const double sixteen = r.Time("SixteenDevices/real_time/threads:16");
            const double tcp = r.Time("LoopbackRoundTrip/real_time");
            if (one <= 0 || sixteen <= 0 || tcp <= 0) return;
            std::printf(
                "one %s device: %.0f messages/s, %.4f of a loopback TCP round trip of the same "
                "%zu bytes (%.0f/s)\n",
                name, 1e9 / one, tcp / one, kLength, 1e9 / tcp);
            std::printf("sixteen %s devices: %.0f messages/s, %.3f of sixteen times one\n", name,
                        1e9 / sixteen, one / (kDevices * sixteen));
        },
        RatioReporter::Keep::CleanRuns);
    return 0;
}

}  // namespace bench
