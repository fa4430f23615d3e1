// Short timed waits on 1, 2, 4 and 8 threads at once, each thread on objects of its own, on the
// real clock while the program is not ending: the waits share nothing but what the platform
// makes them share. Against the bare waits of the same time-out in the same run (a
// condition_variable::wait_until on the steady clock, each thread with its own lock):
//
// - a wait that times out: WaitForSingleObject on an event that is never set, and a Sleep,
//   each of 1 ms;
// - a wait that is satisfied at once: WaitForSingleObject on a set manual-reset event with a
//   time-out of 1 s, against a wait_until whose condition holds already;
// - a wait that sleeps and is woken: each thread hands a turn back and forth with a partner
//   thread of its own, both waiting with a time-out of 1 s (a round trip is two such waits),
//   on two auto-reset events against two conditions under one lock.
//
// The program prints at the end, per thread count, each wait's time against its baseline's and,
// for the waits that time out, how far a wait lies past the asked millisecond, next to the
// baseline's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "bench/Ratio.h"
#include "platform/Event.h"
#include "platform/Time.h"
#include "platform/Wait.h"

using namespace platform;
using Steady = std::chrono::steady_clock;

namespace {

constexpr DWORD kShortMs = 1;
constexpr DWORD kLongMs = 1000;
constexpr int kThreadCounts[] = {1, 2, 4, 8};

void BM_BareTimesOut(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable nobody;
    for (auto _ : state) {
        const Steady::time_point until = Steady::now() + std::chrono::milliseconds(kShortMs);
        std::unique_lock<std::mutex> lock(mutex);
        while (nobody.wait_until(lock, until) != std::cv_status::timeout) {
        }
    }
}

void BM_WaitTimesOut(benchmark::State& state) {
    Event never;
    for (auto _ : state) {
        if (WaitForSingleObject(never, kShortMs) != WAIT_TIMEOUT) {
            state.SkipWithError("the event was never set");
            return;
        }
    }
}

void BM_SleepTimesOut(benchmark::State& state) {
    for (auto _ : state) Sleep(kShortMs);
}

void BM_BareSatisfiedAtOnce(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable nobody;
    const bool set = true;
    for (auto _ : state) {
        const Steady::time_point until = Steady::now() + std::chrono::milliseconds(kLongMs);
        std::unique_lock<std::mutex> lock(mutex);
        benchmark::DoNotOptimize(nobody.wait_until(lock, until, [&] { return set; }));
    }
}

void BM_WaitSatisfiedAtOnce(benchmark::State& state) {
    Event set(EventReset::Manual, true);
    for (auto _ : state) {
        if (WaitForSingleObject(set, kLongMs) != WAIT_OBJECT_0) {
            state.SkipWithError("the event was set");
            return;
        }
    }
}

void BM_BareWoken(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable toPartner;
    std::condition_variable toThread;
    bool partnerTurn = false;
    bool stop = false;
    const auto wait = [&](std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          auto ready) {
        const Steady::time_point until = Steady::now() + std::chrono::milliseconds(kLongMs);
        return cv.wait_until(lock, until, ready);
    };
    std::thread partner([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (wait(lock, toPartner, [&] { return partnerTurn || stop; }) && !stop) {
            partnerTurn = false;
            toThread.notify_one();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(mutex);
        partnerTurn = true;
        toPartner.notify_one();
        if (!wait(lock, toThread, [&] { return !partnerTurn; })) {
            state.SkipWithError("the partner did not answer");
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    toPartner.notify_one();
    partner.join();
}

void BM_WaitWoken(benchmark::State& state) {
    Event toPartner;
    Event toThread;
    Event stop(EventReset::Manual);
    std::thread partner([&] {
        while (WaitForMultipleObjects({&toPartner, &stop}, false, kLongMs) == WAIT_OBJECT_0)
            toThread.Set();
    });
    for (auto _ : state) {
        toPartner.Set();
        if (WaitForSingleObject(toThread, kLongMs) != WAIT_OBJECT_0) {
            state.SkipWithError("the partner did not answer");
            break;
        }
    }
    stop.Set();
    partner.join();
}

void OnThreads(benchmark::internal::Benchmark* b) {
    for (const int threads : kThreadCounts) b->Threads(threads);
    b->UseRealTime();
}

BENCHMARK(BM_BareTimesOut)->Apply(OnThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaitTimesOut)->Apply(OnThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SleepTimesOut)->Apply(OnThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSatisfiedAtOnce)->Apply(OnThreads);
BENCHMARK(BM_WaitSatisfiedAtOnce)->Apply(OnThreads);
BENCHMARK(BM_BareWoken)->Apply(OnThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaitWoken)->Apply(OnThreads)->Unit(benchmark::kMicrosecond);

std::string Run(const char* name, int threads) {
    return std::string(name) + "/real_time/threads:" + std::to_string(threads);
}

}  // namespace

int main(int argc, char** argv) {
    bench::Initialize(argc, argv);
    bench::RunWithRatios([](const bench::RatioReporter& reporter) {
        // A run's time is per iteration of all its threads together (its threads' iterations
        // overlap): one wait lasts that times the thread count.
        const auto waitUs = [&](const char* name, int threads) {
            return reporter.Time(Run(name, threads)) * threads;
        };
        std::printf(
            "threads  wait/bare  sleep/bare  past 1 ms (us): bare   wait  sleep"
            "   at once/bare  woken/bare\n");
        for (const int threads : kThreadCounts) {
            const double bare = waitUs("BM_BareTimesOut", threads);
            const double wait = waitUs("BM_WaitTimesOut", threads);
            const double sleep = waitUs("BM_SleepTimesOut", threads);
            const double bareAtOnce = reporter.Time(Run("BM_BareSatisfiedAtOnce", threads));
            const double atOnce = reporter.Time(Run("BM_WaitSatisfiedAtOnce", threads));
            const double bareWoken = reporter.Time(Run("BM_BareWoken", threads));
            const double woken = reporter.Time(Run("BM_WaitWoken", threads));
            if (bare <= 0 || bareAtOnce <= 0 || bareWoken <= 0) continue;
            const double askedUs = kShortMs * 1000.0;
            std::printf("%7d  %9.3f  %10.3f  %21.1f %6.1f %6.1f   %12.2f  %10.2f\n", threads,
                        wait / bare, sleep / bare, bare - askedUs, wait - askedUs, sleep - askedUs,
                        atOnce / bareAtOnce, woken / bareWoken);
        }
    });
    return 0;
}
