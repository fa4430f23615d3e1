// The Session library over the real driver module (QUILDRV from the plug-in folder) against
// the host simulator: a terminal session connects, registers, sends and receives; sessions
// that end with the program leave the host's answers to the driver's end; a given-up last
// session's TERMINATE reaches its host, which the driver stays loaded for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "faultproxy/FaultProxy.h"
#include "platform/DialMap.h"
#include "platform/GiveUp.h"
#include "platform/Mutex.h"
#include "platform/ProgramEnd.h"
#include "platform/ThreadSafety.h"
#include "quilhost/QuilHost.h"
#include "session/QUILSessionConfig.h"
#include "session/SessionBase.h"
#include "support/FakeClockScope.h"
#include "support/HostTerminates.h"
#include "support/ProgramEndScope.h"
#include "support/TempRoot.h"

namespace {

using namespace SessionNS;

// A session whose route settings and session values are kept in memory.
class ConfiguredSession : public CSessionBase {
public:
    using CSessionBase::LoadedDrivers;
    using CSessionBase::OnGetCfgInfo;
    using CSessionBase::OnGetSessionData;
    using CSessionBase::OnStoreCfgInfo;
    using CSessionBase::OnStoreSessionChanges;

    ~ConfiguredSession() override { Terminate(); }

    void SetRoute(const std::string& key, const std::string& value) {
        platform::Mutex::Guard lock(m_mutex);
        m_route[key] = value;
    }

    void OnStoreSessionChanges(const char* key, const char* value, unsigned int length) override {
        platform::Mutex::Guard lock(m_mutex);
        m_values[key] = value != nullptr ? std::string(value, length) : std::string();
    }
    void OnGetSessionData(const char* key, char* buffer, unsigned int* length) override {
        platform::Mutex::Guard lock(m_mutex);
        const auto it = m_values.find(key);
        Answer(it == m_values.end() ? nullptr : &it->second, buffer, length);
    }
    bool OnGetCfgInfo(const char* section, const char* key, char* buffer,
                      unsigned int* length) override {
        platform::Mutex::Guard lock(m_mutex);
        const auto it = m_route.find(key);
        const bool route = section == nullptr || std::strcmp(section, "GLOBAL") != 0;
        if (!route || it == m_route.end()) {
            Answer(nullptr, buffer, length);
            return false;
        }
        Answer(&it->second, buffer, length);
        return true;
    }
    bool OnStoreCfgInfo(const char*, const char*, const char*, unsigned int) override {
        return true;
    }

protected:
    void Log(EPRIORITY, const char*, const char*, ...) override {}

private:
    static void Answer(const std::string* value, char* buffer, unsigned int* length) {
        if (buffer == nullptr || length == nullptr || *length == 0) return;
        const std::size_t n =
            value == nullptr ? 0 : std::min<std::size_t>(value->size(), *length - 1);
        if (n > 0) std::memcpy(buffer, value->data(), n);
        buffer[n] = '\0';
        *length = static_cast<unsigned int>(n);
    }

    platform::Mutex m_mutex;
    std::map<std::string, std::string> m_route TREVO_GUARDED_BY(m_mutex);
    std::map<std::string, std::string> m_values TREVO_GUARDED_BY(m_mutex);
};

std::string Hex(const CStream& stream) {
    std::string out;
    char two[4];
    for (std::size_t i = 0; i < stream.length(); ++i) {
        std::snprintf(two, sizeof two, "%s%02X", out.empty() ? "" : " ", stream.data()[i]);
        out += two;
    }
    return out;
}

TEST(SessionOverDriverTest, ATerminalSessionConnectsSendsAndReceivesThroughTheHost) {
    support::TempRoot root;
    quilhost::QuilHost host;
    ASSERT_TRUE(host.Start());
    const std::string map = "127.0.0.1:30031=127.0.0.1:" + std::to_string(host.Port()) + ";";
    platform::SetDialMap(map);

    CQUILSessionConfig config{"R1"};
    config.SetLNIATA("1A2B01");
    config.SetDefaultHost("127.0.0.1");
    {
        ConfiguredSession session;
        session.SetRoute("DEVTYPE", "TERMINAL");
        session.SetRoute("DEFAULTHOST", "127.0.0.1");
        session.SetRoute("LNIATA", "1A2B01");
        session.SetRoute("NOLDAP", "1");
        session.SetRoute("HOSTINFO", (root / "HOSTINFO.TXT").string());
        session.Connect(config, nullptr, 5);
        ASSERT_TRUE(host.WaitForSession(1, 5000));

        // The host answers the registration (dropped), then the client's first message.
        ASSERT_TRUE(host.SendData(1, std::vector<std::uint8_t>{0xE1, 0x4E}));
        CRequest request;
        const unsigned char text[] = {0xC1, 0xC2, 0x4E};
        request.data.set(text, sizeof text);
        session.Send(request);
        ASSERT_TRUE(host.WaitFor(
            [](const std::vector<quilhost::HostEvent>& events) {
                for (const auto& e : events)
                    if (e.kind == quilhost::EventKind::Received &&
                        e.record.payload == std::vector<std::uint8_t>{0xC1, 0xC2, 0x4E})
                        return true;
                return false;
            },
            5000));
        ASSERT_TRUE(
            host.SendData(1, std::vector<std::uint8_t>{0xC8, 0xC5, 0xD3, 0xD3, 0xD6, 0x4E}));
        CResponse response;
        session.Receive(response, 5);
        const std::string got = Hex(response.data);
        EXPECT_EQ(got.substr(got.size() >= 17 ? got.size() - 17 : 0), "C8 C5 D3 D3 D6 4E");
    }
    platform::SetDialMap("");
    host.Stop();
}

// The program's end: each session's disconnect sends its TERMINATE and is done; the driver's
// end, as the last session goes, waits for the host's answers no longer than the end's time
// and then closes the connection. The clock moves only when the test moves it.
TEST(SessionOverDriverTest, SessionsEndingWithTheProgramWaitForTheHostOnlyWithinTheEndsTime) {
    constexpr std::size_t kSessions = 4;
    constexpr platform::DWORD kEndMs = 3000;
    support::FakeClockScope clock;
    support::ProgramEndScope programEnd;
    support::TempRoot root;
    quilhost::QuilHost host;
    ASSERT_TRUE(host.Start());
    platform::SetDialMap("127.0.0.1:30031=127.0.0.1:" + std::to_string(host.Port()) + ";");

    std::vector<std::unique_ptr<ConfiguredSession>> sessions;
    for (std::size_t i = 1; i <= kSessions; ++i) {
        const std::string lniata = "1A2B0" + std::to_string(i);
        auto& session = *sessions.emplace_back(std::make_unique<ConfiguredSession>());
        session.SetRoute("DEVTYPE", "TERMINAL");
        session.SetRoute("DEFAULTHOST", "127.0.0.1");
        session.SetRoute("LNIATA", lniata);
        session.SetRoute("NOLDAP", "1");
        session.SetRoute("HOSTINFO", (root / "HOSTINFO.TXT").string());
        CQUILSessionConfig config{"R1"};
        config.SetLNIATA(lniata.c_str());
        config.SetDefaultHost("127.0.0.1");
        session.Connect(config, nullptr, 5);
    }
    host.SetSilent(true);
    platform::BeginProgramEnd(kEndMs);
    // As the program ends its devices: each disconnects, then goes; the last unloads the driver.
    auto end = std::async(std::launch::async, [&] {
        int failed = 0;
        for (auto& session : sessions) {
            try {
                session->Disconnect();
            } catch (const CExceptionBase&) {
                ++failed;
            }
        }
        sessions.clear();
        return failed;
    });
    // Every TERMINATE goes out at once, none waits for its answer.
    EXPECT_TRUE(host.WaitFor(
        [&](const std::vector<quilhost::HostEvent>& events) {
            return support::TerminatesIn(events) == kSessions;
        },
        10000));
    // The driver's end waits for the answers until the end's deadline, not past it.
    clock.Advance(kEndMs);
    const bool ended = end.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended);
    // A driver that waits ten seconds for each answer is let go.
    for (std::size_t i = 0;
         !ended && i < 2 * kSessions &&
         end.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
         ++i)
        clock.Advance(10000);
    EXPECT_EQ(end.get(), 0);
    EXPECT_TRUE(host.WaitForClosed(1, 10000));
    platform::SetDialMap("");
    host.Stop();
}

// The process's last session, given up (as a device gives up a connect) while its socket's
// send thread waits for a host that takes nothing in: its TERMINATE is still queued then. The
// end returns at once all the same, the driver stays loaded, and once the host reads again
// the TERMINATE reaches it and is answered; the connection, which no session uses, then
// closes, and the driver goes. The clock moves only when the test moves it.
TEST(SessionOverDriverTest, AGivenUpLastSessionsQueuedTerminateReachesItsHost) {
    // Four times what the loopback buffers between the driver and a peer that has read
    // nothing hold (about 4 MB).
    constexpr std::size_t kMessages = 64;
    constexpr std::size_t kMessageBytes = 256 * 1024;
    support::FakeClockScope clock;
    support::TempRoot root;
    quilhost::QuilHost host;
    ASSERT_TRUE(host.Start());
    faultproxy::FaultProxy proxy("127.0.0.1", host.Port());
    ASSERT_TRUE(proxy.Start());
    platform::SetDialMap("127.0.0.1:30031=127.0.0.1:" + std::to_string(proxy.Port()) + ";");

    auto session = std::make_unique<ConfiguredSession>();
    session->SetRoute("DEVTYPE", "TERMINAL");
    session->SetRoute("DEFAULTHOST", "127.0.0.1");
    session->SetRoute("LNIATA", "1A2B01");
    session->SetRoute("NOLDAP", "1");
    session->SetRoute("HOSTINFO", (root / "HOSTINFO.TXT").string());
    CQUILSessionConfig config{"R1"};
    config.SetLNIATA("1A2B01");
    config.SetDefaultHost("127.0.0.1");
    session->Connect(config, nullptr, 5);
    ASSERT_TRUE(host.WaitForSession(1, 5000));
    ASSERT_TRUE(host.SendData(1, std::vector<std::uint8_t>{0xE1, 0x4E}));

    proxy.SetMode(faultproxy::Mode::Stall);
    CRequest request;
    const std::vector<unsigned char> text(kMessageBytes, 0xC1);
    request.data.set(text.data(), text.size());
    for (std::size_t i = 0; i < kMessages; ++i) session->Send(request);
    auto givenUp = std::async(std::launch::async, [&] {
        platform::GiveUpScope scope;
        session->Disconnect();
        session.reset();
    });
    const bool prompt = givenUp.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(prompt) << "the given-up end waited for the host";
    for (int i = 0;
         i < 10 && givenUp.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
         ++i)
        clock.Advance(10000);  // lets a waiting end go on
    givenUp.get();

    proxy.SetMode(faultproxy::Mode::Pass);
    EXPECT_TRUE(host.WaitFor(
        [](const std::vector<quilhost::HostEvent>& events) {
            return support::TerminatesIn(events) == 1;
        },
        60000))
        << "the TERMINATE did not reach the host";
    EXPECT_TRUE(host.WaitForClosed(1, 10000)) << "the connection no session uses stays open";
    EXPECT_TRUE(support::Eventually([&] {
        clock.Advance(50);
        return ConfiguredSession::LoadedDrivers() == 0;
    })) << "the driver stayed loaded";
    platform::SetDialMap("");
    proxy.Stop();
    host.Stop();
}

}  // namespace
