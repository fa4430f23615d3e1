// How long the platform's short timed waits really last against what they ask: a Sleep, a
// wait on an event that is never set, and an event loop's timer, each of 1 ms and 10 ms, on
// the real clock. The baselines are the bare waits of the same length in the same run: a
// std::this_thread::sleep_for and a condition_variable::wait_until on the steady clock.
// Each run reports the mean and the 99th percentile of its waits, and the program prints at
// the end how far each lies past the asked time, next to its baseline's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/Ratio.h"
#include "platform/Event.h"
#include "platform/EventLoop.h"
#include "platform/Time.h"
#include "platform/Wait.h"

using namespace platform;
using Steady = std::chrono::steady_clock;

namespace {

struct Figures {
    double asked = 0;  // ms
    double mean = 0;   // ms
    double p99 = 0;    // ms
};

// The figures of each benchmark's last run (the one reported), by name.
std::map<std::string, Figures>& Kept() {
    static std::map<std::string, Figures> kept;
    return kept;
}

double Ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Times `wait` once per iteration and reports the mean and the 99th percentile.
template <typename Wait>
void Measure(benchmark::State& state, const std::string& name, Wait wait) {
    const auto ms = static_cast<int>(state.range(0));
    std::vector<double> samples;
    for (auto _ : state) {
        const Steady::time_point start = Steady::now();
        wait(ms);
        const double took = Ms(Steady::now() - start);
        samples.push_back(took);
        state.SetIterationTime(took / 1000.0);
    }
    if (samples.empty()) return;
    double sum = 0;
    for (double s : samples) sum += s;
    std::sort(samples.begin(), samples.end());
    Figures f;
    f.asked = ms;
    f.mean = sum / static_cast<double>(samples.size());
    f.p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    state.counters["mean_ms"] = f.mean;
    state.counters["p99_ms"] = f.p99;
    Kept()[name + "/" + std::to_string(ms)] = f;
}

void BM_BareSleepFor(benchmark::State& state) {
    Measure(state, "bare sleep_for",
            [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

void BM_BareWaitUntil(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable nobody;
    Measure(state, "bare wait_until", [&](int ms) {
        const Steady::time_point until = Steady::now() + std::chrono::milliseconds(ms);
        std::unique_lock<std::mutex> lock(mutex);
        while (nobody.wait_until(lock, until) != std::cv_status::timeout) {
        }
    });
}

void BM_Sleep(benchmark::State& state) {
    Measure(state, "Sleep", [](int ms) { Sleep(static_cast<DWORD>(ms)); });
}

void BM_WaitTimeout(benchmark::State& state) {
    Event never;
    Measure(state, "WaitForSingleObject", [&](int ms) {
        if (WaitForSingleObject(never, static_cast<DWORD>(ms)) != WAIT_TIMEOUT)
            state.SkipWithError("the event was never set");
    });
}

// Counts the timer's ticks.
class Ticks : public IMessageTarget {
public:
    LRESULT OnMessage(UINT msg, WPARAM, LPARAM) override {
        if (msg == WM_TIMER) ++count;
        return 0;
    }
    int count = 0;
};

// From one tick of a timer to the next: the loop takes the tick, and the timer's next one is
// due a period after.
void BM_EventLoopTimer(benchmark::State& state) {
    EventLoop loop;
    Ticks ticks;
    const HWND target = loop.AddTarget(ticks);
    const auto period = static_cast<UINT>(state.range(0));
    if (!SetTimer(target, 1, period)) {
        state.SkipWithError("no timer");
        return;
    }
    auto nextTick = [&] {
        const int seen = ticks.count;
        return loop.PumpUntil([&] { return ticks.count != seen; }, 10 * period + 1000);
    };
    if (!nextTick()) state.SkipWithError("no tick");  // the first tick starts the count
    Measure(state, "EventLoop timer", [&](int) {
        if (!nextTick()) state.SkipWithError("no tick");
    });
    (void)KillTimer(target, 1);
    loop.RemoveTarget(target);
}

void Lengths(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BareSleepFor)->Apply(Lengths);
BENCHMARK(BM_BareWaitUntil)->Apply(Lengths);
BENCHMARK(BM_Sleep)->Apply(Lengths);
BENCHMARK(BM_WaitTimeout)->Apply(Lengths);
BENCHMARK(BM_EventLoopTimer)->Apply(Lengths);

}  // namespace

int main(int argc, char** argv) {
    bench::Initialize(argc, argv);
    bench::RunWithRatios([](const bench::RatioReporter&) {
        std::printf("past the asked time (ms):          mean     p99\n");
        for (const int ms : {1, 10}) {
            for (const char* name : {"bare sleep_for", "bare wait_until", "Sleep",
                                     "WaitForSingleObject", "EventLoop timer"}) {
                const auto it = Kept().find(std::string(name) + "/" + std::to_string(ms));
                if (it == Kept().end()) continue;
                const Figures& f = it->second;
                std::printf("%3d ms %-26s %7.3f %7.3f\n", ms, name, f.mean - f.asked,
                            f.p99 - f.asked);
            }
        }
    });
    return 0;
}
