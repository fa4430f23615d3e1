// Messages per second through QUIL2SP: the creator sends a 100-byte message, the provider
// hands it to the Session library, whose host protocol driver sends it to the host
// simulator; the host answers every data message with its payload, and the answer comes
// back through the driver's threads and the session's worker to the creator. The baseline
// is a raw loopback ping-pong of the same wire bytes with a peer that answers each record
// at once. Both run again on a busy machine (bench/Busy.h), and the quiet and busy ratios are
// printed with each message's time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/Busy.h"
#include "bench/Ratio.h"
#include "bench/RecordPingPong.h"
#include "platform/DialMap.h"
#include "quil2sp/ProviderLock.h"
#include "quil2sp/SPImp.h"
#include "quilhost/QuilHost.h"
#include "quilprov/RouteConfig.h"

namespace {

constexpr std::size_t kMessageLength = 100;
constexpr int kWaitMs = 5000;
constexpr std::size_t kHostEvents = 1000;

// The provider's callbacks come from the session's worker thread.
class CountingCreator : public quilprov::IProviderCallbacks {
public:
    quil2sp::spimp* imp = nullptr;

    void OnReceive(int) override {
        std::string data;
        if (imp->Receive(data) != 0) return;
        Bump([&] { ++m_received; });
    }
    void OnSend(int) override {}
    void OnConnect(int error) override {
        Bump([&] { m_connected = error == 0; });
    }
    void OnDisconnect(int) override {}
    void OnResource(std::string, int) override {}

    bool WaitConnected() {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(kWaitMs),
                                  [&] { return m_connected; });
    }
    std::size_t Received() {
        std::lock_guard guard(m_lock);
        return m_received;
    }
    bool WaitReceived(std::size_t count) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(kWaitMs),
                                  [&] { return m_received >= count; });
    }

private:
    template <typename F>
    void Bump(F change) {
        {
            std::lock_guard guard(m_lock);
            change();
        }
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::size_t m_received = 0;
    bool m_connected = false;
};

void Quil2sp(benchmark::State& state, bool busy) {
    bench::OwnMachineRoot root("quil2sp-bench-");
    // The host simulator records every record it receives and sends; a run of the default
    // length keeps every one of them, and the growth of that record (the heap grown a page
    // at a time) would be measured as part of each message. No road keeps it: a short
    // record is enough here, as nothing reads it.
    quilhost::HostSettings settings;
    settings.maxEvents = kHostEvents;
    quilhost::QuilHost host(settings);
    if (!host.Start()) {
        state.SkipWithError("no host");
        return;
    }
    const std::string map = "127.0.0.1:30031=127.0.0.1:" + std::to_string(host.Port());
    platform::SetDialMap(map);
    const quilprov::RouteConfig cfg("BENCH");
    cfg.SetText("Remote IP Address", "127.0.0.1");
    cfg.SetText("LNIATA", "1A2B01");
    cfg.SetText("Device", "TERMINAL");

    CountingCreator creator;
    std::unique_ptr<quil2sp::spimp> imp;
    {
        const quil2sp::ProviderLock::Guard guard;
        imp = std::make_unique<quil2sp::spimp>(creator);
        creator.imp = imp.get();
        (void)imp->Connect("BENCH", "END1");
    }
    // The host answers the registration that came with the begin (the driver drops it).
    if (!creator.WaitConnected() || !host.WaitForSession(1, kWaitMs) ||
        !host.SendData(1, std::vector<std::uint8_t>{0xE1, 0x4E})) {
        state.SkipWithError("no connection");
    } else {
        host.SetEcho(true);
        const std::vector<std::uint8_t> message(kMessageLength, 'A');
        const bench::BusyMachine machine(busy);
        bench::MessageTimes times(busy ? "BM_Quil2sp/busy/real_time" : "BM_Quil2sp/real_time");
        for (auto _ : state) {
            const bench::MessageTimes::Clock::time_point start = bench::MessageTimes::Clock::now();
            const std::size_t before = creator.Received();
            int rc = 0;
            {
                const quil2sp::ProviderLock::Guard guard;
                rc = imp->SendMsg(message);
            }
            if (rc != 0 || !creator.WaitReceived(before + 1)) {
                state.SkipWithError("message lost");
                break;
            }
            times.Add(start);
        }
    }
    {
        const quil2sp::ProviderLock::Guard guard;
        imp.reset();
    }
    host.Stop();
    platform::SetDialMap("");
}

// The same record on the wire, sent back at once by a loopback peer.
void RawPingPong(benchmark::State& state, bool busy) {
    const bench::BusyMachine machine(busy);
    bench::MessageTimes times(busy ? "BM_RawPingPong/busy/real_time" : "BM_RawPingPong/real_time");
    bench::RecordPingPong(state, bench::QuilDataRecord(kMessageLength), &times);
}

// Each on a quiet machine, then each on a busy one.
void RegisterRuns() {
    for (const bool busy : {false, true}) {
        benchmark::RegisterBenchmark(busy ? "BM_Quil2sp/busy" : "BM_Quil2sp",
                                     [busy](benchmark::State& state) { Quil2sp(state, busy); })
            ->UseRealTime();
        benchmark::RegisterBenchmark(busy ? "BM_RawPingPong/busy" : "BM_RawPingPong",
                                     [busy](benchmark::State& state) { RawPingPong(state, busy); })
            ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::Initialize(argc, argv);
    RegisterRuns();
    bench::RunWithRatios([](const bench::RatioReporter& reporter) {
        for (const bool busy : {false, true}) {
            const double provider =
                reporter.Time(busy ? "BM_Quil2sp/busy/real_time" : "BM_Quil2sp/real_time");
            const double raw =
                reporter.Time(busy ? "BM_RawPingPong/busy/real_time" : "BM_RawPingPong/real_time");
            if (provider > 0.0 && raw > 0.0)
                std::printf(
                    "100-byte messages%s: QUIL2SP %.0f messages/s, raw ping-pong %.0f/s, ratio "
                    "%.2f\n",
                    busy ? ", busy machine" : "", 1e9 / provider, 1e9 / raw, provider / raw);
        }
        bench::PrintQuietAndBusy(reporter, "QUIL2SP against the raw ping-pong",
                                 "BM_Quil2sp/real_time", "BM_RawPingPong/real_time");
    });
    return 0;
}
