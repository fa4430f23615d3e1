// The busy mode of the road benchmarks: a road and its baseline each measured a second time
// while every processor of the machine has other work ready to run, with each message's time
// kept, so that a road that waits for more than its next event on a busy machine shows beside
// a baseline that does not.
#pragma once

#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/Ratio.h"
#include "bench/ThreadTimes.h"

namespace bench {

// The processors this process may run on (`taskset -c 0,1` gives it two of the machine's
// eight); the machine's count when the system does not say.
inline unsigned ProcessorsOfThisProcess() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1U, std::thread::hardware_concurrency());
}

// As many threads as this process has processors (ProcessorsOfThisProcess), spinning at the
// normal priority from construction to destruction; none when `busy` is false.
class BusyMachine {
public:
    explicit BusyMachine(bool busy) {
        if (!busy) return;
        const unsigned processors = ProcessorsOfThisProcess();
        for (unsigned i = 0; i < processors; ++i) {
            m_spinners.emplace_back([this, i] {
                std::uint64_t x = i;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
                benchmark::DoNotOptimize(x);
            });
        }
    }
    ~BusyMachine() {
        m_stop.store(true, std::memory_order_relaxed);
        for (std::thread& spinner : m_spinners) spinner.join();
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_spinners;
};

// The name of a run's busy twin: "/busy" after its first part ("OneDevice/busy/real_time" for
// "OneDevice/real_time", "BM_DeviceChain/busy/100/real_time" for
// "BM_DeviceChain/100/real_time").
inline std::string BusyName(const std::string& run) {
    const std::string::size_type at = run.find('/');
    return at == std::string::npos ? run + "/busy" : run.substr(0, at) + "/busy" + run.substr(at);
}

// Each message's time in one call of a benchmark's function, kept under the run's name (as
// the ratios find it) when the call ends: the library calls a function several times, and the
// last call is the run it reports. Kept with them: the processor time each thread used from
// the first message's end to the call's end (ThreadTimes), over the messages in between.
class MessageTimes {
public:
    using Clock = std::chrono::steady_clock;

    struct Spread {
        std::size_t messages = 0;
        double median = 0;  // microseconds
        double p99 = 0;
        double longest = 0;
    };

    // The processor time of the threads per message, largest first.
    struct Processor {
        std::size_t messages = 0;
        std::vector<ThreadTimes::Thread> threads;
    };

    explicit MessageTimes(std::string run) : m_run(std::move(run)) { m_times.reserve(4096); }
    ~MessageTimes() {
        if (m_times.size() > 1)
            Used()[m_run] = {m_times.size() - 1,
                             ThreadTimes::Between(m_first, ThreadTimes::Take())};
        Kept()[m_run] = std::move(m_times);
    }
    MessageTimes(const MessageTimes&) = delete;
    MessageTimes& operator=(const MessageTimes&) = delete;

    // One message that began at `start` and has ended now.
    void Add(Clock::time_point start) {
        m_times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (m_times.size() == 1) m_first = ThreadTimes::Take();
    }

    // The processor time of the last kept call of `run`; no messages when there was none.
    static Processor ProcessorOf(const std::string& run) {
        const auto it = Used().find(run);
        return it == Used().end() ? Processor{} : it->second;
    }

    // The spread of the last kept call of `run`; no messages when there was none.
    static Spread Of(const std::string& run) {
        Spread spread;
        const auto it = Kept().find(run);
        if (it == Kept().end() || it->second.empty()) return spread;
        std::vector<double> times = it->second;
        std::sort(times.begin(), times.end());
        const auto at = [&times](double share) {
            return times[std::min(
                times.size() - 1,
                static_cast<std::size_t>(share * static_cast<double>(times.size())))];
        };
        spread.messages = times.size();
        spread.median = at(0.5);
        spread.p99 = at(0.99);
        spread.longest = times.back();
        return spread;
    }

private:
    static std::map<std::string, std::vector<double>>& Kept() {
        static std::map<std::string, std::vector<double>> kept;
        return kept;
    }
    static std::map<std::string, Processor>& Used() {
        static std::map<std::string, Processor> used;
        return used;
    }

    std::string m_run;
    std::vector<double> m_times;
    ThreadTimes::Snapshot m_first;
};

// The processor time per message of a run's threads: those bound to the first processor
// alone (the program's), all of them, and the three that used the most.
inline void PrintProcessorTime(const char* what, const std::string& run) {
    const MessageTimes::Processor used = MessageTimes::ProcessorOf(run);
    if (used.messages == 0) return;
    const auto perMessage = [&used](std::uint64_t ns) {
        return static_cast<double>(ns) / 1e3 / static_cast<double>(used.messages);
    };
    std::uint64_t first = 0;
    std::uint64_t all = 0;
    for (const ThreadTimes::Thread& thread : used.threads) {
        all += thread.nanoseconds;
        if (thread.firstProcessorOnly) first += thread.nanoseconds;
    }
    std::printf(
        "  processor per message, %s: %.1f us in the threads bound to processor 0, %.1f us "
        "in all; the largest:",
        what, perMessage(first), perMessage(all));
    const std::size_t shown = std::min<std::size_t>(3, used.threads.size());
    for (std::size_t i = 0; i < shown; ++i)
        std::printf(" %s%s %.1f us%s", used.threads[i].name.c_str(),
                    used.threads[i].firstProcessorOnly ? " (processor 0)" : "",
                    perMessage(used.threads[i].nanoseconds), i + 1 < shown ? "," : "");
    std::printf("\n");
}

// Prints a road's quiet and busy ratios to its baseline (the baseline's time over the road's,
// so the share of the baseline's pace the road keeps) and the message times of the four runs:
// `road` and `baseline` are the quiet runs' names, their busy twins are found by BusyName.
// Only the quiet road's processor time when a run is missing.
inline void PrintQuietAndBusy(const RatioReporter& r, const std::string& title,
                              const std::string& road, const std::string& baseline) {
    const double roadQuiet = r.Time(road);
    const double roadBusy = r.Time(BusyName(road));
    const double baseQuiet = r.Time(baseline);
    const double baseBusy = r.Time(BusyName(baseline));
    if (roadQuiet <= 0 || roadBusy <= 0 || baseQuiet <= 0 || baseBusy <= 0) {
        // A run left out (--benchmark_filter): the quiet road's processor time stands alone.
        if (MessageTimes::ProcessorOf(road).messages > 0) std::printf("%s:\n", title.c_str());
        PrintProcessorTime("road, quiet", road);
        return;
    }
    const double quiet = baseQuiet / roadQuiet;
    const double busy = baseBusy / roadBusy;
    std::printf("%s: %.4f of the baseline's pace quiet, %.4f busy (busy / quiet %.2f)\n",
                title.c_str(), quiet, busy, busy / quiet);
    std::printf("  %-28s %9s %11s %11s %11s\n", "per message (us)", "messages", "median", "p99",
                "longest");
    const auto line = [](const char* what, const std::string& run) {
        const MessageTimes::Spread s = MessageTimes::Of(run);
        std::printf("  %-28s %9zu %11.1f %11.1f %11.1f\n", what, s.messages, s.median, s.p99,
                    s.longest);
        return s;
    };
    line("road, quiet", road);
    line("baseline, quiet", baseline);
    const MessageTimes::Spread roadSpread = line("road, busy", BusyName(road));
    const MessageTimes::Spread baseSpread = line("baseline, busy", BusyName(baseline));
    if (baseSpread.longest > 0)
        std::printf("  busy: the road's longest message is %.1f times the baseline's longest\n",
                    roadSpread.longest / baseSpread.longest);
    PrintProcessorTime("road, quiet", road);
}

}  // namespace bench
