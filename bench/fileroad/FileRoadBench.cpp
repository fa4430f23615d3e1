// Host messages along the whole road (host simulator, QUILSP, host control, veka, a File
// device that makes each message durable in a file of its own before it is acknowledged, the
// acknowledgement back), one outstanding, against a bare loop of the same durable steps on
// the same disk in the same run (goal: 0.8), so that only the disk should bound the device.
#include <benchmark/benchmark.h>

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

constexpr std::size_t kLength = 100;

bench::Road* g_road = nullptr;

void BM_FileDevice(benchmark::State& state) {
    bench::RoundTrips(state, g_road->Host(0), kLength);
}
BENCHMARK(BM_FileDevice)->UseRealTime();

// What the device must do for each message at the least: a temporary file under the machine
// root written and flushed to the disk, then given a name of its own in a folder of the
// device's drive (the move flushes that folder).
void BM_DurableSteps(benchmark::State& state) {
    const fs::path temporary = platform::MachineRoot() / "Durable.Tmp";
    const fs::path folder = platform::MachineRoot() / "drive_c/DURABLE";
    const std::vector<std::uint8_t> message = bench::ChainMessage(kLength, 0xC1);
    std::error_code ec;
    fs::create_directories(folder, ec);
    static std::uint64_t next = 0;
    for (auto _ : state) {
        platform::File file;
        bool ok = file.Open(temporary, platform::File::Disposition::CreateAlways) &&
                  file.Write(message) && file.Flush();
        file.Close();
        if (!ok || !platform::MoveFile(temporary, folder / std::to_string(++next), false)) {
            state.SkipWithError("a durable step failed");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_DurableSteps)->UseRealTime();

void PrintRatios(const bench::RatioReporter& r) {
    const double device = r.Time("BM_FileDevice/real_time");
    const double bare = r.Time("BM_DurableSteps/real_time");
    if (device <= 0 || bare <= 0) return;
    std::printf(
        "File device: %.0f messages/s, %.3f of the bare durable steps on the same disk "
        "(%.0f/s)\n",
        1e9 / device, bare / device, 1e9 / bare);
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
