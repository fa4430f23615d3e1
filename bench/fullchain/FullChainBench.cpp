// The whole road of a host message: a host simulator sends a protected message over
// loopback TCP, the QUILSP provider takes it, the real host control hands it to veka's
// device, a File device writes it to a file of its own, and the acknowledgement goes back to
// the host; one message outstanding per device, the trace log on. Measured in the same run:
// a raw loopback TCP ping-pong of the same bytes. Prints, for 10 to 10,000-byte messages,
// one device's rate and p50/p99 against the ping-pong's; sixteen devices on sixteen routes
// (fifteen File devices and a named pipe device) against sixteen times one; and the fifteen
// File devices while the named pipe device's client stops reading.
//
//   bench_fullchain [seconds per measurement, default 3]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/FullChain.h"
#include "bench/Ratio.h"
#include "support/RoadStore.h"

namespace {

using bench::DeviceHost;
using bench::Figures;
using bench::PingPong;
using bench::PipeClient;
using bench::Together;

constexpr int kDevices = 16;

void PrintSizes(DeviceHost& host, double seconds) {
    for (const std::size_t length : {10u, 100u, 1000u, 10000u}) {
        Figures tcp = PingPong(length, seconds);
        Figures one = host.Run(length, seconds);
        std::printf(
            "%5zu bytes: one device %6.0f/s p50 %6.0f us p99 %6.0f us (%.3f us a byte) | "
            "loopback TCP %6.0f/s p50 %4.0f us p99 %4.0f us | rate %.1f %% of TCP, p99 %.1f x "
            "TCP\n",
            length, one.Rate(), one.Percentile(0.5), one.Percentile(0.99),
            one.Percentile(0.5) / static_cast<double>(length), tcp.Rate(), tcp.Percentile(0.5),
            tcp.Percentile(0.99), 100.0 * one.Rate() / tcp.Rate(),
            one.Percentile(0.99) / tcp.Percentile(0.99));
        std::fflush(stdout);
    }
}

void PrintSixteen(std::vector<std::unique_ptr<DeviceHost>>& hosts, PipeClient& pipe,
                  double seconds) {
    const std::size_t length = 100;
    Figures one = hosts[0]->Run(length, seconds);
    std::vector<DeviceHost*> sixteen;
    for (auto& h : hosts) sixteen.push_back(h.get());
    const std::vector<DeviceHost*> fifteen(sixteen.begin(), sixteen.end() - 1);
    Figures all = Together(sixteen, length, seconds);
    // The pipe's client stops reading: its device's output hangs while the others run.
    pipe.Hang();
    std::thread stuck([&] { static_cast<void>(hosts.back()->Run(length, seconds)); });
    Figures beside = Together(fifteen, length, seconds);
    stuck.join();
    const double perDevice16 = all.Rate() / kDevices;
    const double perDevice15 = beside.Rate() / (kDevices - 1);
    std::printf(
        "sixteen devices: %.0f/s together, %.2f of sixteen times one device (%.0f/s); "
        "p50 %.0f us p99 %.0f us\n",
        all.Rate(), all.Rate() / (kDevices * one.Rate()), one.Rate(), all.Percentile(0.5),
        all.Percentile(0.99));
    std::printf(
        "fifteen beside a hung pipe device: %.0f/s each (%.2f of the sixteen's), p99 %.0f us "
        "(%.2f x the sixteen's)\n",
        perDevice15, perDevice15 / perDevice16, beside.Percentile(0.99),
        beside.Percentile(0.99) / all.Percentile(0.99));
}

// The seconds per measurement the command line gives (3 without one); nothing for anything
// else.
std::optional<double> SecondsPerMeasurement(int argc, char** argv) {
    if (argc == 1) return 3.0;
    if (argc != 2) return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(argv[1], &end);
    if (end == argv[1] || *end != '\0' || !(seconds > 0.0 && seconds <= 3600.0))
        return std::nullopt;
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<double> measured = SecondsPerMeasurement(argc, argv);
    if (!measured) {
        std::fprintf(stderr,
                     "usage: bench_fullchain [SECONDS per measurement: above 0, at most 3600; 3 by "
                     "default]\n");
        return 2;
    }
    const double seconds = *measured;
    const bench::OwnMachineRoot root("trevo-fullchain-");
    // Fifteen File devices and a named pipe device, each on a host of its own.
    std::vector<std::unique_ptr<DeviceHost>> hosts;
    for (int i = 1; i <= kDevices; ++i) {
        auto host = std::make_unique<DeviceHost>();
        char device[24], session[24], lniata[16];
        std::snprintf(device, sizeof device, "Device %02d", i);
        std::snprintf(session, sizeof session, "PRN%02d", i);
        std::snprintf(lniata, sizeof lniata, "1A2B%02X", i);
        if (!host->Start() || !support::WriteQuilRoute(device, session, host->Port(), lniata) ||
            !(i < kDevices ? support::WriteFileDevice(device, session, session)
                           : support::WritePipeDevice(device, session, "BENCH"))) {
            std::fprintf(stderr, "cannot set up %s\n", device);
            return 1;
        }
        hosts.push_back(std::move(host));
    }
    std::filesystem::create_directories(std::filesystem::path(std::getenv("TREVO_HOME")) /
                                        "drive_c/OUT");

    bool ready = false;
    {
        PipeClient pipe("\\\\.\\PIPE\\BENCH");
        bench::ChainProgram program;  // closes before its pipe's client goes
        if (!program.Start()) return 1;
        ready = pipe.Open();
        if (!ready) std::fprintf(stderr, "the named pipe device's pipe did not open\n");
        pipe.Start();
        for (std::size_t i = 0; ready && i < hosts.size(); ++i) {
            ready = hosts[i]->Begin();
            if (!ready) std::fprintf(stderr, "device %zu did not begin\n", i + 1);
        }
        if (ready) {
            PrintSizes(*hosts[0], seconds);
            PrintSixteen(hosts, pipe, seconds);
        }
    }
    for (auto& h : hosts) h->Stop();
    return ready ? 0 : 1;
}
