// A begin the host has not answered when it closes the connection, with a FIN or a reset: the
// connect the driver object waits for fails at once with COMM_CONNECTION_RESET, on the
// printer's port, a verified terminal's and a pooled terminal's. The clock never moves, so no
// keep-alive comes to find the loss. The next connect begins the session on a new connection.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HostDriverFixture.h"
#include "support/FakeClockScope.h"

namespace quildrv {
namespace {

struct Route {
    const char* name;
    std::map<std::string, std::string> settings;
};

class PendingBeginTest : public BuiltInFrontEndFixture {
protected:
    static std::vector<std::string> ConnectsHeard(const Driver& d) {
        std::vector<std::string> heard;
        for (const auto& call : d.harness.Calls())
            if (call.name == "OnHostAvailable" || call.name == "OnConnect")
                heard.push_back(call.name + " " + std::to_string(call.code));
        return heard;
    }

    support::FakeClockScope clock;
};

TEST_F(PendingBeginTest, AConnectionClosedBeforeTheBeginsAnswerFailsTheConnectAtOnce) {
    const Route routes[] = {
        {"printer", {{"DEVTYPE", "PRINTER"}, {"PORT", "30051"}}},
        {"verified terminal", {{"PORT", "30031"}, {"DEFAULTCONXVERIFY", "TRUE"}}},
        {"pooled terminal", {{"PORT", "30030"}, {"POOLTYPE", "HOST9"}, {"POOLNAME", "POOL9"}}},
    };
    const std::vector<std::string> failed = {"OnHostAvailable 0", "OnConnect 1004"};
    int session = 0;
    for (const Route& route : routes) {
        for (const bool reset : {false, true}) {
            SCOPED_TRACE(std::string(route.name) + (reset ? ", reset" : ", FIN"));
            // Host connections are kept for the driver's life: each case starts it afresh.
            drivers.clear();
            DriverShutdown();
            ASSERT_EQ(DriverStartup(), 1);
            const std::size_t eventsBefore = host.Events().size();
            host.SetSilent(true);
            std::map<std::string, std::string> settings = route.settings;
            settings.emplace("LNIATA", "1A2B0" + std::to_string(++session));
            settings.emplace("NOLDAP", "1");
            settings.emplace("HOSTINFO", (root / "HOSTINFO.TXT").string());
            auto& d = NewDriver(settings);

            ASSERT_EQ(d.driver->ConnectToHost(), COMM_WAITING);
            int connection = 0;
            ASSERT_TRUE(host.WaitFor(
                [&](const std::vector<quilhost::HostEvent>& events) {
                    for (std::size_t i = eventsBefore; i < events.size(); ++i)
                        if (events[i].kind == quilhost::EventKind::Received &&
                            events[i].record.kind == 0) {
                            connection = events[i].connection;
                            return true;
                        }
                    return false;
                },
                5000))
                << "the begin did not come";
            ASSERT_TRUE(host.CloseConnection(connection, reset));
            EXPECT_TRUE(d.harness.WaitForCallNamed("OnConnect", COMM_CONNECTION_RESET))
                << "the connect still waits for the begin's answer";
            EXPECT_EQ(ConnectsHeard(d), failed);

            host.SetSilent(false);
            ASSERT_EQ(d.driver->ConnectToHost(), COMM_WAITING);
            EXPECT_TRUE(d.harness.WaitForCallNamed("OnConnect", COMM_NO_ERROR))
                << "the next connect did not begin the session";
            const auto heard = ConnectsHeard(d);
            EXPECT_EQ(heard.back(), "OnConnect 0");
        }
    }
}

// A session whose client hears of its lost connection holds the thread that tells it (the
// socket's send thread, which tells every session on the connection in turn) until released.
class HoldingHarness : public support::DriverHarness {
public:
    void OnReceive(int rc) override {
        if (rc == COMM_ERR_RECONNECT) {
            std::unique_lock lock(m_mutex);
            m_held = true;
            m_changed.notify_all();
            m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_released; });
        }
        DriverHarness::OnReceive(rc);
    }
    bool WaitHeld() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_held; });
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

// A begin queued, not yet written, when the host closes the connection goes out on the next
// connection, and its answer is the one outcome its connect has.
TEST_F(PendingBeginTest, ABeginStillQueuedWhenTheHostClosesHasOneOutcome) {
    const auto printer = [&](const char* lniata) {
        return std::map<std::string, std::string>{{"DEVTYPE", "PRINTER"},
                                                  {"PORT", "30051"},
                                                  {"LNIATA", lniata},
                                                  {"NOLDAP", "1"},
                                                  {"HOSTINFO", (root / "HOSTINFO.TXT").string()}};
    };
    // The begun session at registry index 0 holds the send thread as the loss is told.
    HoldingHarness held;
    for (const auto& [key, value] : printer("1A2B01")) held.SetRoute(key, value);
    held.SetRoute("DEFAULTHOST", "127.0.0.1");
    held.SetRoute("LID", "0000ABCD");
    auto begun = std::make_unique<CHostDrvInt>(&held);
    ASSERT_EQ(begun->ConnectToHost(), COMM_WAITING);
    ASSERT_TRUE(held.WaitForCallNamed("OnConnect", COMM_NO_ERROR));
    // Index 1 is listed (and free) before the loss, so that the session made there while the
    // send thread is held is told of the loss too.
    Driver& gone = NewDriver(printer("1A2B02"));
    ASSERT_EQ(gone.driver->ConnectToHost(), COMM_WAITING);
    ASSERT_TRUE(gone.harness.WaitForCallNamed("OnConnect", COMM_NO_ERROR));
    gone.driver.reset();

    ASSERT_TRUE(host.CloseConnection(1, false));
    ASSERT_TRUE(held.WaitHeld());
    Driver& d = NewDriver(printer("1A2B03"));
    EXPECT_EQ(d.driver->ConnectToHost(), COMM_WAITING);  // its begin waits in the send queue
    held.Release();
    EXPECT_TRUE(d.harness.WaitForCallNamed("OnConnect", COMM_NO_ERROR))
        << "the begin did not go out on the next connection";
    const std::vector<std::string> connected = {"OnHostAvailable 1", "OnConnect 0"};
    EXPECT_EQ(ConnectsHeard(d), connected);
}

}  // namespace
}  // namespace quildrv
