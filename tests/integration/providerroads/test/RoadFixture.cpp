#include "RoadFixture.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "brxapicfg/BRXConfig.h"
#include "core/HostTrevoSeams.h"
#include "platform/ComRegistry.h"
#include "platform/DynamicLibrary.h"
#include "quilhost/HostCode.h"
#include "support/FakeClockScope.h"
#include "support/RoadStore.h"

namespace providerroads {

namespace fs = std::filesystem;

namespace {

const std::string kDevice = "Device 01";
const std::string kSession = "PRN1";
// How long the host waits for an acknowledgement before it sends the message again.
constexpr auto kTry = std::chrono::seconds(2);

int FixedDelay(int) {
    return kFixedDelay;
}

bool WriteSession(const std::string& route) {
    BRXConfig cfg;
    const std::string api = BRXConfig::kApiKey;
    return cfg.SetValue(api, "Applications\\TREVO VEKA", "Default Session", kSession) == 0 &&
           cfg.SetValue(api, "Sessions\\" + kSession, "Default EndSystem", "HOST") == 0 &&
           cfg.SetValue(api, "Sessions\\" + kSession + "\\HOST", "Route Name", route) == 0;
}

}  // namespace

std::int64_t MsSince(Clock::time_point from) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
}

std::vector<std::uint8_t> Protected(std::uint8_t tsn, int number) {
    std::vector<std::uint8_t> message{0xC2, tsn};
    const auto text = quilhost::ToHostCode("MSG " + std::to_string(number) + " END");
    message.insert(message.end(), text->begin(), text->end());
    message.push_back(0x4E);
    return message;
}

void RoadFixture::SetUpRoad(Kind kind) {
    m_kind = kind;
    unsetenv("DISPLAY");
    ASSERT_EQ(platform::RegisterServer(platform::MapLibraryName("BRXAPI")), platform::S_OK)
        << platform::ComLastErrorText();
    m_far = MakeFarEnd(kind);
    ASSERT_TRUE(m_far->Start(kDevice));
    ASSERT_TRUE(WriteSession(kDevice));
    ASSERT_TRUE(support::WriteFileDevice(kDevice, kSession, "MSG"));
    m_out = root.path() / "drive_c/OUT";
    fs::create_directories(m_out);
    m_statusPath = root.path() / "status.txt";
}

bool RoadFixture::EndsOnTerminationSignal(std::chrono::milliseconds limit,
                                          const std::function<void()>& meanwhile) {
    if (!m_runner.joinable() || ::pthread_kill(m_runner.native_handle(), SIGTERM) != 0)
        return false;
    const auto asked = Clock::now();
    if (meanwhile) meanwhile();
    limit -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    if (!support::Eventually([&] { return m_ended.load(); }, limit)) return false;
    m_runner.join();
    std::printf("[ road ] %s: ended on the signal in %lld ms\n", NameOf(m_kind),
                static_cast<long long>(MsSince(asked)));
    return true;
}

void RoadFixture::FixReconnectDelay() {
    core::SetReconnectDelayDraw(&FixedDelay);
}

void RoadFixture::TearDown() {
    if (m_runner.joinable()) {
        const auto asked = Clock::now();
        m_program->RequestClose();
        EXPECT_TRUE(support::Eventually([&] { return m_ended.load(); }, std::chrono::seconds(60)));
        m_runner.join();
        std::printf("[ road ] %s: stopped in %lld ms\n", NameOf(m_kind),
                    static_cast<long long>(MsSince(asked)));
    }
    m_program.reset();
    if (m_status != nullptr) std::fclose(m_status);
    if (m_far && HasFailure()) {
        for (const std::string& line : m_far->Trace()) std::fprintf(stderr, "%s\n", line.c_str());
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
    core::SetReconnectDelayDraw(nullptr);
}

void RoadFixture::StartVeka() {
    m_status = std::fopen(m_statusPath.c_str(), "w");
    ASSERT_NE(m_status, nullptr);
    m_program = std::make_unique<app::CProgram>(m_state, m_status);
    m_runner = std::thread([this] {
        static_cast<void>(m_program->Run({}));
        m_ended = true;
    });
}

void RoadFixture::ResetDevice() {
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
}

std::optional<std::uint8_t> RoadFixture::AckOf(const FarEnd& far, std::uint8_t tsn,
                                               std::size_t from) const {
    const auto sent = far.FromDevice();
    for (std::size_t i = from; i < sent.size(); ++i)
        if (sent[i].size() >= 4 && sent[i][0] == kAckLead && sent[i][1] == tsn) return sent[i][3];
    return std::nullopt;
}

std::optional<std::uint8_t> RoadFixture::Deliver(FarEnd& far, std::uint8_t tsn,
                                                 const std::vector<std::uint8_t>& message,
                                                 std::chrono::seconds within) {
    const auto end = Clock::now() + within;
    const std::size_t from = far.FromDevice().size();
    while (Clock::now() < end) {
        int connection = 0;
        if (!support::Eventually(
                [&] { return (connection = far.Connection()) != 0; },
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now())))
            break;
        if (!far.Send(connection, message)) continue;
        std::optional<std::uint8_t> status;
        static_cast<void>(support::Eventually(
            [&] {
                status = AckOf(far, tsn, from);
                return status.has_value() || far.Connection() != connection;
            },
            kTry));
        if (status) return status;
    }
    return std::nullopt;
}

std::map<int, int> RoadFixture::Written() const {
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

std::size_t RoadFixture::LogCount(const std::string& text) const {
    const std::string log = root.ReadFile("log/veka.log").value_or("");
    std::size_t n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

std::vector<std::vector<std::string>> RoadFixture::StatusRows() const {
    // Each row as printed: its cells joined by " | ".
    std::vector<std::vector<std::string>> rows;
    std::ifstream file(m_statusPath);
    std::stringstream whole;
    whole << file.rdbuf();
    std::string text = whole.str();
    text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
    std::istringstream in(text);  // whole rows only: the last may be still on its way
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::size_t at = 0;
        for (std::size_t bar; (bar = line.find(" | ", at)) != std::string::npos; at = bar + 3)
            cells.push_back(line.substr(at, bar - at));
        cells.push_back(line.substr(at));
        if (cells.size() > kConnectionColumn && cells[0] == kDevice) rows.push_back(cells);
    }
    return rows;
}

bool RoadFixture::LastRowShows(const std::string& state, const std::string& error) const {
    const auto rows = StatusRows();
    return !rows.empty() && rows.back()[kConnectionColumn] == state && rows.back().back() == error;
}

std::vector<std::string> RoadFixture::ConnectionStates() const {
    std::vector<std::string> states;
    for (const auto& row : StatusRows()) states.push_back(row[kConnectionColumn]);
    return states;
}

}  // namespace providerroads
