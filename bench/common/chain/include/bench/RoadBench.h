// Benchmarks of the whole road (bench/FullChain.h) in the benchmark library's terms.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

#include "bench/Busy.h"
#include "bench/FullChain.h"

namespace bench {

// A road just started pays once for what it touches the first time (the log's first pages,
// the threads' first wake-ups, cold caches): each measurement of a road runs this long first,
// unmeasured, so that the figures are those of a road that has been running.
inline constexpr double kWarmUpSeconds = 1.0;

// The benchmark's iterations as round trips of `length` bytes through the host's device; an
// error when an acknowledgement does not come or does not say that the device took the
// messages. Each round trip's time goes to `times` when given.
void RoundTrips(benchmark::State& state, DeviceHost& host, std::size_t length,
                MessageTimes* times = nullptr);
// The iterations as loopback TCP round trips of `length` bytes.
void LoopbackRoundTrips(benchmark::State& state, std::size_t length, MessageTimes* times = nullptr);

// Sixteen devices of one kind (`name` in the output) on sixteen routes, 100-byte messages:
// runs one device, the sixteen at once (a thread each) and a loopback TCP round trip of the
// same bytes, then one device and the round trip again on a busy machine (BusyMachine), and
// prints one device's rate and its quiet and busy ratios to the round trip, with each
// message's time, and the sixteen's aggregate against sixteen times one. The exit status of
// the program.
int RunOneAndSixteen(DeviceKind kind, const char* name);

}  // namespace bench
