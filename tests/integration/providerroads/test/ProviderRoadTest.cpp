// One road per provider kind through the program a user runs: veka (headless, on a thread of
// the test) with a File device on a route to the simulator of that kind. The host resets the
// device the moment its session begins and sends protected messages one at a time, sending a
// message again when its acknowledgement does not come; a malformed frame from a host that
// never sends a keep-alive loses nothing: the next message is written and acknowledged.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "FarEnd.h"
#include "app/Program.h"
#include "brxapicfg/BRXConfig.h"
#include "platform/ComRegistry.h"
#include "platform/DynamicLibrary.h"
#include "quilhost/HostCode.h"
#include "support/FakeClockScope.h"
#include "support/RoadStore.h"
#include "support/TempRoot.h"

namespace providerroads {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kDevice = "Device 01";
const std::string kSession = "PRN1";
// The device's acknowledgement in host code: "C", the TSN, "2", the status, end of message.
constexpr std::uint8_t kAckLead = 0xC3;
constexpr std::uint8_t kAccepted = 0xF0;
constexpr std::uint8_t kResetTsn = 0x7C;
constexpr std::uint8_t kTsn[] = {0xC1, 0xC2, 0xC3};
// How long the host waits for an acknowledgement before it sends the message again.
constexpr auto kTry = std::chrono::seconds(2);
// A message reaches the device within this, also across a reconnect of the device.
constexpr auto kDeadline = std::chrono::seconds(40);

std::int64_t MsSince(Clock::time_point from) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
}

bool WriteSession(const std::string& route) {
    BRXConfig cfg;
    const std::string api = BRXConfig::kApiKey;
    return cfg.SetValue(api, "Applications\\TREVO VEKA", "Default Session", kSession) == 0 &&
           cfg.SetValue(api, "Sessions\\" + kSession, "Default EndSystem", "HOST") == 0 &&
           cfg.SetValue(api, "Sessions\\" + kSession + "\\HOST", "Route Name", route) == 0;
}

std::vector<std::uint8_t> Protected(std::uint8_t tsn, int number) {
    std::vector<std::uint8_t> message{0xC2, tsn};
    const auto text = quilhost::ToHostCode("MSG " + std::to_string(number) + " END");
    message.insert(message.end(), text->begin(), text->end());
    message.push_back(0x4E);
    return message;
}

class ProviderRoadTest : public support::TempRootTest, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        ASSERT_EQ(platform::RegisterServer(platform::MapLibraryName("BRXAPI")), platform::S_OK)
            << platform::ComLastErrorText();
        m_far = MakeFarEnd(GetParam());
        ASSERT_TRUE(m_far->Start(kDevice));
        ASSERT_TRUE(WriteSession(kDevice));
        ASSERT_TRUE(support::WriteFileDevice(kDevice, kSession, "MSG"));
        m_out = root.path() / "drive_c/OUT";
        fs::create_directories(m_out);
    }
    void TearDown() override {
        if (m_runner.joinable()) {
            const auto asked = Clock::now();
            m_program.RequestClose();
            EXPECT_TRUE(
                support::Eventually([&] { return m_ended.load(); }, std::chrono::seconds(60)));
            m_runner.join();
            std::printf("[ road ] %s: stopped in %lld ms\n", NameOf(GetParam()),
                        static_cast<long long>(MsSince(asked)));
        }
        if (m_far && HasFailure()) {
            for (const std::string& line : m_far->Trace())
                std::fprintf(stderr, "%s\n", line.c_str());
            // The log is mapped: its entries, then zeros.
            std::string log = root.ReadFile("log/veka.log").value_or("");
            log.erase(std::find(log.begin(), log.end(), '\0'), log.end());
            std::fprintf(stderr, "%s\n",
                         log.substr(log.size() > 20000 ? log.size() - 20000 : 0).c_str());
        }
        if (m_far) m_far->Stop();
        if (const char* keep = std::getenv("TREVO_KEEP_ROOT"); keep && HasFailure()) {
            std::error_code ec;
            fs::copy(root.path(), keep, fs::copy_options::recursive, ec);
        }
    }

    void StartVeka() {
        m_runner = std::thread([this] {
            static_cast<void>(m_program.Run({}));
            m_ended = true;
        });
    }

    // The status of the device's acknowledgement of `tsn` among its messages from `from`.
    std::optional<std::uint8_t> AckOf(std::uint8_t tsn, std::size_t from) const {
        const auto sent = m_far->FromDevice();
        for (std::size_t i = from; i < sent.size(); ++i)
            if (sent[i].size() >= 4 && sent[i][0] == kAckLead && sent[i][1] == tsn)
                return sent[i][3];
        return std::nullopt;
    }

    // Sends the message on the device's connection until it is acknowledged (a new
    // connection of the device, or silence for a while, makes the host send it again); the
    // acknowledgement's status, nothing by the deadline.
    std::optional<std::uint8_t> Deliver(std::uint8_t tsn,
                                        const std::vector<std::uint8_t>& message) {
        const auto end = Clock::now() + kDeadline;
        const std::size_t from = m_far->FromDevice().size();
        while (Clock::now() < end) {
            int connection = 0;
            if (!support::Eventually(
                    [&] { return (connection = m_far->Connection()) != 0; },
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now())))
                break;
            if (!m_far->Send(connection, message)) continue;
            std::optional<std::uint8_t> status;
            static_cast<void>(support::Eventually(
                [&] {
                    status = AckOf(tsn, from);
                    return status.has_value() || m_far->Connection() != connection;
                },
                kTry));
            if (status) return status;
        }
        return std::nullopt;
    }

    // How many times each message's text is in the device's output.
    std::map<int, int> Written() const {
        std::map<int, int> written;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_out, ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            for (auto at = s.find("MSG "); at != std::string::npos; at = s.find("MSG ", at + 1))
                ++written[std::atoi(s.c_str() + at + 4)];
        }
        return written;
    }
    bool IsWritten(int number) const { return Written().count(number) > 0; }

    std::unique_ptr<FarEnd> m_far;

private:
    fs::path m_out;
    shell::AppState m_state;
    app::CProgram m_program{m_state, nullptr};
    std::thread m_runner;
    std::atomic<bool> m_ended{false};
};

TEST_P(ProviderRoadTest, HostAtOnceAndAMalformedFrameLoseNothing) {
    StartVeka();
    // The reset goes the moment the device's session has begun, and again the moment a new
    // one begins (a first connect the provider gives up on is made again after veka's
    // reconnect delay, up to 19 s).
    int sentOn = 0;
    ASSERT_TRUE(support::Eventually(
        [&] {
            const int connection = m_far->Connection();
            if (connection != 0 && connection != sentOn) {
                sentOn = connection;
                static_cast<void>(
                    m_far->Send(connection, std::vector<std::uint8_t>{0xC3, 0xD9, 0x4E}));
            }
            return AckOf(kResetTsn, 0).has_value();
        },
        std::chrono::seconds(60)))
        << "the reset was not acknowledged";
    EXPECT_EQ(AckOf(kResetTsn, 0), kAccepted);
    ASSERT_EQ(Deliver(kTsn[0], Protected(kTsn[0], 1)), kAccepted);
    ASSERT_TRUE(support::Eventually([&] { return IsWritten(1); }));

    // A malformed frame from the host; the next message still reaches the device.
    const auto broken = Clock::now();
    ASSERT_TRUE(m_far->SendMalformed(m_far->Connection()));
    ASSERT_EQ(Deliver(kTsn[1], Protected(kTsn[1], 2)), kAccepted);
    ASSERT_TRUE(support::Eventually([&] { return IsWritten(2); }));
    std::printf("[ road ] %s: malformed frame to the next message written: %lld ms\n",
                NameOf(GetParam()), static_cast<long long>(MsSince(broken)));
    ASSERT_EQ(Deliver(kTsn[2], Protected(kTsn[2], 3)), kAccepted);
    ASSERT_TRUE(support::Eventually([&] { return IsWritten(3); }));
    EXPECT_EQ(Written(), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
}

INSTANTIATE_TEST_SUITE_P(EveryProvider, ProviderRoadTest,
                         ::testing::Values(Kind::Quil, Kind::Quil2, Kind::Arlo, Kind::Zel),
                         [](const ::testing::TestParamInfo<Kind>& param) {
                             return std::string(NameOf(param.param));
                         });

}  // namespace
}  // namespace providerroads
