// What a message costs the file device that writes each message into a new, time-stamped
// file (one name per millisecond): the time per message and how many times the device looks
// whether a file exists, written as fast as it can and paced at 1,000 messages a second. The
// baseline is the bare operation in the same run: a new file of the same bytes written under
// a temporary name, flushed to the disk and renamed to a name of its own. Written as fast as
// it can, the device is held to one name a millisecond.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <thread>

#include "bench/Ratio.h"
#include "devices/FileOutput.h"
#include "platform/File.h"
#include "platform/MachineRoot.h"

using devices::CFileOutput;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

const std::string kMessage(200, 'M');

// Looks per message of each benchmark's last run, by name.
std::map<std::string, double>& LooksPerMessage() {
    static std::map<std::string, double> kept;
    return kept;
}

// A device report that keeps nothing.
class NoReport final : public devices::IDeviceReport {
public:
    std::string ReportKey() const override { return "Device 01"; }
    void ReportLastError(const std::string&) override {}
    void ReportLastErrorId(std::uint32_t) override {}
    void ReportAvailable() override {}
    bool ReportIsBusy() const override { return false; }
    void ReportSent(std::size_t) override {}
    void ReportTime() override {}
};

fs::path FreshFolder(const std::string& name) {
    const fs::path folder = platform::MachineRoot() / "drive_c" / name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    return folder;
}

void BM_BareNewFile(benchmark::State& state) {
    const fs::path folder = FreshFolder("BARE");
    const fs::path temporary = platform::MachineRoot() / "Bare.Tmp";
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(kMessage.data()), kMessage.size());
    std::uint64_t n = 0;
    for (auto _ : state) {
        platform::File file;
        if (!file.Open(temporary, platform::File::Disposition::CreateAlways) ||
            !file.Write(bytes) || !file.Flush())
            state.SkipWithError("not written");
        file.Close();
        const fs::path target = folder / ("T" + std::to_string(n++) + ".TXT");
        if (fs::exists(target)) state.SkipWithError("name taken");
        fs::rename(temporary, target);
    }
}

// One device writing time-stamped files; `paceUs` apart when not 0.
void Stamped(benchmark::State& state, const std::string& name, int paceUs) {
    (void)FreshFolder("OUT");
    NoReport report;
    devices::CFileSettings s;
    s.strFileLocation = "C:\\OUT";
    s.strFileName = "T";
    s.bMultipleFiles = true;
    s.iMultipleFileLimit = 999;
    s.dwMaximumFileSize = 1 << 20;
    s.dwExtnType = 1;
    s.strTempFileName = CFileOutput::TakeTemporaryFileName("");
    CFileOutput out(report, s);
    const std::uint64_t looks = CFileOutput::Looks();
    std::uint64_t messages = 0;
    Steady::time_point next = Steady::now();
    for (auto _ : state) {
        if (paceUs != 0) {
            next += std::chrono::microseconds(paceUs);
            std::this_thread::sleep_until(next);
        }
        if (!out.SendToMultipleFiles(kMessage, true)) state.SkipWithError("not written");
        ++messages;
    }
    if (messages == 0) return;
    const double perMessage =
        static_cast<double>(CFileOutput::Looks() - looks) / static_cast<double>(messages);
    state.counters["looks_per_msg"] = perMessage;
    LooksPerMessage()[name] = perMessage;
}

void BM_StampedBurst(benchmark::State& state) {
    Stamped(state, "as fast as it can", 0);
}

void BM_StampedPaced(benchmark::State& state) {
    Stamped(state, "1,000 a second", 1000);
}

BENCHMARK(BM_BareNewFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StampedBurst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StampedPaced)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::Initialize(argc, argv);
    const bench::OwnMachineRoot root("bench_filenames_");
    bench::RunWithRatios([](const bench::RatioReporter& r) {
        const double bare = r.Time("BM_BareNewFile");
        const double burst = r.Time("BM_StampedBurst");
        if (bare > 0 && burst > 0)
            std::printf("time-stamped message / bare new file: %.2f\n", burst / bare);
        for (const auto& [name, looks] : LooksPerMessage())
            std::printf("looks per message, %-18s %.3f\n", name.c_str(), looks);
    });
    return 0;
}
