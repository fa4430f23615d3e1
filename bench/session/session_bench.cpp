// Messages per second through a session with translation: Send -> the driver (a fake that
// echoes every message back) -> OnReceive -> Receive, against translating the same bytes
// to the host and back alone (ClientToQFE + QFEToClient), the least the session must do.
// Prints the ratio of the two times at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/Ratio.h"
#include "platform/DynamicLibrary.h"
#include "session/QUILSessionConfig.h"
#include "session/SessionBase.h"
#include "support/FakeDriver.h"
#include "toolkit/QorTran.h"
#include "toolkit/QorTranTables.h"

namespace {

using namespace SessionNS;

// Built once and shared by both benchmarks, so each translates the same bytes. The 23-character
// fragment is repeated nine times to give 207 characters, then cut to exactly 200.
const std::string& ClientText() {
    static const std::string text = [] {
        std::string line;
        while (line.size() < 200) {
            line += "1ABC123 LHRJFK 12MAR Y ";
        }
        return line.substr(0, 200);
    }();
    return text;
}

// A session whose storage hooks do nothing: it keeps no changes, offers no session data and
// reports no configuration. The using declarations keep the base's other overloads of these names
// visible beside the overrides.
class BenchSession final : public CSessionBase {
public:
    using CSessionBase::OnGetCfgInfo;
    using CSessionBase::OnGetSessionData;
    using CSessionBase::OnStoreCfgInfo;
    using CSessionBase::OnStoreSessionChanges;
    // Terminate runs in this destructor body, before CSessionBase's destructor, so the session is
    // ended while these overrides are still the ones virtual calls reach.
    ~BenchSession() override { Terminate(); }
    void OnStoreSessionChanges(const char*, const char*, unsigned int) override {}
    // Reporting length 0 hands the session no stored data.
    void OnGetSessionData(const char*, char*, unsigned int* length) override { *length = 0; }
    bool OnGetCfgInfo(const char*, const char*, char*, unsigned int*) override { return false; }
    bool OnStoreCfgInfo(const char*, const char*, const char*, unsigned int) override {
        return false;
    }
};

// The lower bound: the same client text to the host form and back again, with no session or driver
// in between.
void BM_TranslateBothWays(benchmark::State& state) {
    using QorTranNS::CQorTran;
    const CQorTran tran(QorTranNS::kAsciiClientToQFE, QorTranNS::kAsciiClientToExtendedQFE,
                        QorTranNS::kAsciiQFEToClient, QorTranNS::kAsciiExtendedQFEToClient);
    const std::string& text = ClientText();
    // The out-pointers start null and are passed back into every call. Only the buffers left after
    // the last pass are released once the loop ends.
    std::uint8_t* host = nullptr;
    std::uint8_t* client = nullptr;
    std::uint32_t hostLength = 0;
    std::uint32_t clientLength = 0;
    for (auto _ : state) {
        auto rc = tran.ClientToQFE(reinterpret_cast<const std::uint8_t*>(text.data()),
                                   static_cast<std::uint32_t>(text.size()), &host, &hostLength, 0,
                                   CQorTran::EOM_4E, 0);
        // Set to not-found and none at the start of each pass, so no pass begins with the previous
        // one's values.
        auto eom = CQorTran::EOM_NOT_FOUND;
        auto span = CQorTran::SPAN_NONE;
        rc = tran.QFEToClient(host, hostLength, &client, &clientLength, eom, span, 0, 0, 1, 0, 1);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(client);
    }
    CQorTran::DeallocateLastMessage(&host);
    CQorTran::DeallocateLastMessage(&client);
    // One item per round trip, so the items-per-second figure reads as messages per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TranslateBothWays);

void BM_SessionRoundTrip(benchmark::State& state) {
    ::setenv("TREVO_PLUGIN_DIR", TREVO_FAKE_DRIVER_DIR, 1);
    platform::DynamicLibrary driver;
    support::IFakeDriverControl* (*control)() = nullptr;
    const platform::SymbolBinding bindings[] = {platform::BindSymbol("FakeDriverControl", control)};
    if (!driver.Open(std::string(TREVO_FAKE_DRIVER_DIR) + "/QUILDRV.so") ||
        !driver.Bind(bindings)) {
        state.SkipWithError("no fake driver");
        return;
    }
    // Cleared of earlier state and set to echo, the fake driver returns each sent message, and
    // Receive then delivers it.
    control()->Reset();
    control()->SetEcho(true);
    CQUILSessionConfig config("BENCH");
    config.SetLNIATA("ABC123");
    BenchSession session;
    session.Connect(config, nullptr, 0);
    // Mode 1 makes each round trip translate both ways, matching BM_TranslateBothWays.
    session.SetTranslationMode(1);
    const std::string& text = ClientText();
    CRequest request;
    CResponse response;
    for (auto _ : state) {
        // Reloaded on every pass, so each Send carries the full 200 bytes.
        request.data.set(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        session.Send(request);
        session.Receive(response, 1);
        benchmark::DoNotOptimize(response.data.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SessionRoundTrip);

}  // namespace

int main(int argc, char** argv) {
    bench::Initialize(argc, argv);
    // The ratio is printed only when both times are positive, so it is left out when a filter runs
    // just one of the two benchmarks.
    bench::RunWithRatios([](const bench::RatioReporter& reporter) {
        const double alone = reporter.Time("BM_TranslateBothWays");
        const double session = reporter.Time("BM_SessionRoundTrip");
        if (alone > 0.0 && session > 0.0) {
            std::printf(
                "Session round trip / translation alone time ratio, 200-byte message: "
                "%.2f\n",
                session / alone);
        }
    });
    return 0;
}
