// A begin the host has not answered when it closes the connection, with a FIN or a reset: the
// connect the driver object waits for fails at once with COMM_CONNECTION_RESET, on the
// printer's port, a verified terminal's and a pooled terminal's. The clock never moves, so no
// keep-alive comes to find the loss. The next connect begins the session on a new connection.
#include <gtest/gtest.h>

#include <map>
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

}  // namespace
}  // namespace quildrv
