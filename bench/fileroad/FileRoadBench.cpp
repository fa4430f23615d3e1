// Host messages along the whole road (host simulator, QUILSP, host control, veka, a File
// device that makes each message durable in a file of its own before it is acknowledged, the
// acknowledgement back), one outstanding, against a bare loop of the same durable steps on
// the same disk in the same run, so that only the disk should bound the device. The bare
// steps run twice: back to back, and each first spaced by a loopback TCP round trip of the
// same bytes (timed with the step), as the device waits for its host between messages and
// meets the disk after that pause (goal: the device at 0.8 of the spaced steps). The three
// take turns in batches, so that all meet the disk in the same state. The bare steps run on
// the processor the program's threads are bound to, as the device's writer does.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "bench/RoadBench.h"
#include "platform/File.h"
#include "platform/FileOps.h"
#include "platform/MachineRoot.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLength = 100;
// Messages of the device, then as many bare durable steps, in turn: both sides meet the disk
// as it is at the same time.
constexpr int kBatch = 10;

bench::Road* g_road = nullptr;

// What the device must do for each message at the least: a temporary file under the machine
// root written and flushed to the disk, then given a name of its own in a folder of the
// device's drive (the move flushes that folder).
class DurableSteps {
public:
    DurableSteps()
        : m_temporary(platform::MachineRoot() / "Durable.Tmp"),
          m_folder(platform::MachineRoot() / "drive_c/DURABLE"),
          m_message(bench::ChainMessage(kLength, 0xC1)) {
        std::error_code ec;
        fs::create_directories(m_folder, ec);
    }

    [[nodiscard]] bool Step() {
        platform::File file;
        const bool ok = file.Open(m_temporary, platform::File::Disposition::CreateAlways) &&
                        file.Write(m_message) && file.Flush();
        file.Close();
        return ok && platform::MoveFile(m_temporary, m_folder / std::to_string(++m_next), false);
    }

private:
    fs::path m_temporary;
    fs::path m_folder;
    std::vector<std::uint8_t> m_message;
    std::uint64_t m_next = 0;
};

// The bare steps of the last measurement of the device: back to back, and each spaced by a
// round trip.
struct Bare {
    double seconds = 0;
    std::int64_t steps = 0;
};
Bare g_bare;
Bare g_spaced;
// Per batch, the spaced steps' time over the device's batch just before them: the disk's pace
// drifts over seconds, and the median of neighbouring batches sees less of that drift than
// the totals, which the slow stretches of a run weigh most.
std::vector<double> g_batchRatios;

// Binds the calling thread to the first processor for its lifetime, then gives it back the
// processors it had.
class OnFirstProcessor {
public:
    OnFirstProcessor() {
        m_bound = ::sched_getaffinity(0, sizeof m_before, &m_before) == 0;
        cpu_set_t first;
        CPU_ZERO(&first);
        CPU_SET(0, &first);
        m_bound = m_bound && ::sched_setaffinity(0, sizeof first, &first) == 0;
    }
    ~OnFirstProcessor() {
        if (m_bound) (void)::sched_setaffinity(0, sizeof m_before, &m_before);
    }
    OnFirstProcessor(const OnFirstProcessor&) = delete;
    OnFirstProcessor& operator=(const OnFirstProcessor&) = delete;
    // False when the system would not bind it.
    bool Bound() const noexcept { return m_bound; }

private:
    cpu_set_t m_before{};
    bool m_bound = false;
};

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The device's time is the benchmark's; the bare steps between its batches are timed apart.
void BM_FileDevice(benchmark::State& state) {
    static DurableSteps bare;
    bench::LoopbackRoundTrip pause(kLength);
    g_bare = {};
    g_spaced = {};
    g_batchRatios.clear();
    bench::DeviceHost& host = g_road->Host(0);
    int inBatch = 0;
    double deviceBatch = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!host.RoundTrip(kLength)) {
            state.SkipWithError("no acknowledgement");
            return;
        }
        const double seconds = Since(start);
        state.SetIterationTime(seconds);
        deviceBatch += seconds;
        if (++inBatch < kBatch) continue;
        inBatch = 0;
        // The same disk calls measured a quarter slower on another processor than on the
        // writer's: the steps run where the device's writer runs.
        const OnFirstProcessor bound;
        if (!bound.Bound()) {
            state.SkipWithError("the bare steps cannot run on the first processor");
            return;
        }
        const Clock::time_point bareStart = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            if (!bare.Step()) {
                state.SkipWithError("a durable step failed");
                return;
            }
        }
        g_bare.seconds += Since(bareStart);
        g_bare.steps += kBatch;
        const Clock::time_point spacedStart = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            if (!pause.RoundTrip() || !bare.Step()) {
                state.SkipWithError("a spaced durable step failed");
                return;
            }
        }
        const double spacedBatch = Since(spacedStart);
        g_spaced.seconds += spacedBatch;
        g_spaced.steps += kBatch;
        g_batchRatios.push_back(spacedBatch / deviceBatch);
        deviceBatch = 0;
    }
    if (host.LastStatus() != '0') state.SkipWithError("the device did not take the messages");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
// Warmed up as every road is (the bare steps of the warm-up are not counted either).
BENCHMARK(BM_FileDevice)->MinWarmUpTime(bench::kWarmUpSeconds)->UseManualTime();

void PrintRatios(const bench::RatioReporter& r) {
    const double device = r.Time("BM_FileDevice/manual_time");
    if (device <= 0 || g_bare.steps == 0 || g_bare.seconds <= 0) return;
    const double bare = 1e9 * g_bare.seconds / static_cast<double>(g_bare.steps);
    std::printf(
        "File device: %.0f messages/s, %.3f of the bare durable steps on the same disk "
        "(%.0f/s, in batches of %d between the device's)\n",
        1e9 / device, bare / device, 1e9 / bare, kBatch);
    if (g_spaced.steps == 0 || g_spaced.seconds <= 0) return;
    const double spaced = 1e9 * g_spaced.seconds / static_cast<double>(g_spaced.steps);
    std::printf(
        "File device: %.3f of the bare durable steps each spaced by a loopback round trip of "
        "the same bytes (%.0f/s, the round trip counted)\n",
        spaced / device, 1e9 / spaced);
    if (g_batchRatios.empty()) return;
    std::vector<double> ratios = g_batchRatios;
    const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    std::printf(
        "File device: %.3f of the spaced steps in the median of %zu batches, each against "
        "the device's batch before it\n",
        *middle, ratios.size());
}

}  // namespace

int main(int argc, char** argv) {
    bench::Initialize(argc, argv);
    const bench::OwnMachineRoot root("trevo-fileroad-");
    bench::Road road({bench::DeviceKind::File});
    if (!road.Start()) return 1;
    g_road = &road;
    bench::RunWithRatios(PrintRatios, bench::RatioReporter::Keep::CleanRuns);
    return 0;
}
