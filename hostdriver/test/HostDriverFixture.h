// Driver objects with the test front end against the host simulator on loopback: the endpoint
// map sends the configured host ports to the simulator's port.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostdriver/DriverRuntime.h"
#include "hostdriver/FrontEnd.h"
#include "hostdriver/HostDrvInt.h"
#include "hostdriver/HostSession.h"
#include "platform/DialMap.h"
#include "quilhost/QuilHost.h"
#include "support/DriverHarness.h"
#include "support/Hex.h"
#include "support/Loopback.h"
#include "support/TempRoot.h"
#include "support/TestFrontEnd.h"
#include "winmon/Winmon.h"

namespace quildrv {

// Bundles the harness with the driver built on it; the driver gets a pointer to its own harness,
// and since harness is declared first it is destroyed after the driver.
struct Driver {
    support::DriverHarness harness;
    std::unique_ptr<CHostDrvInt> driver;
    int taken = 0;  // messages taken with RecvFromHost

    support::TestFrontEnd* FrontEnd() const {
        // Gives nullptr when the driver's front end is not the test front end.
        return dynamic_cast<support::TestFrontEnd*>(driver->FrontEnd());
    }
};

class HostDriverFixture : public support::TempRootTest {
protected:
    void SetUp() override {
        support::RegisterTestFrontEnd("TERMINAL");
        // The simulator is started and the ports are mapped to it before DriverStartup, so any
        // connection a driver opens later reaches the simulator.
        ASSERT_TRUE(host.Start());
        MapPortsTo(host.Port());
        ASSERT_EQ(DriverStartup(), 1);
    }

    void TearDown() override {
        // Driver objects are destroyed before DriverShutdown, while the runtime still runs, and
        // the simulator stops only after that.
        drivers.clear();
        DriverShutdown();
        host.Stop();
        platform::SetDialMap("");
    }

    static void MapPortsTo(std::uint16_t port) {
        std::string map;
        for (const char* configured : {"30031", "30030", "30032", "30051", "30050", "30052"})
            map +=
                std::string("127.0.0.1:") + configured + "=127.0.0.1:" + std::to_string(port) + ";";
        platform::SetDialMap(map);
    }

    // A loopback port nobody listens on.
    static std::uint16_t ClosedPort() {
        // Port 0 lets the system pick a free loopback port; once the listener closes, nothing is
        // left listening on it.
        platform::Listener listener;
        EXPECT_TRUE(listener.Listen(platform::SocketAddress::Loopback(0)));
        const std::uint16_t port = listener.Port();
        listener.Close();
        return port;
    }

    Driver& NewDriver(const std::map<std::string, std::string>& settings = {}) {
        // A std::list keeps each returned reference valid while later drivers are added.
        Driver& d = drivers.emplace_back();
        d.harness.SetRoute("DEVTYPE", "TERMINAL");
        d.harness.SetRoute("DEFAULTHOST", "127.0.0.1");
        d.harness.SetRoute("LNIATA", "1A2B01");
        d.harness.SetRoute("LID", "0000ABCD");
        // The settings are set after the defaults, so NewPrinter's DEVTYPE PRINTER comes after
        // TERMINAL.
        for (const auto& [key, value] : settings) d.harness.SetRoute(key, value);
        d.driver = std::make_unique<CHostDrvInt>(&d.harness);
        return d;
    }

    // Sends the first message (the begin) and waits for the host's answer.
    static void Begin(Driver& d) {
        const std::vector<std::uint8_t> message = {0xC1, 0xC2, 0x4E};
        ASSERT_EQ(d.driver->SendToHost(message.data(), 3), COMM_NO_ERROR);
        // Returns once the harness records OnConnect with COMM_NO_ERROR, that is, once the host
        // has answered the begin.
        ASSERT_TRUE(d.harness.WaitForCallNamed("OnConnect", COMM_NO_ERROR));
    }

    // The next host message handed to the session, as hex; "" when none comes in time.
    static std::string NextMessage(Driver& d, int timeoutMs = 5000) {
        // Counts successful OnReceive calls, so with two messages already taken it waits for a
        // third; the wait's result is ignored and RecvFromHost alone decides.
        const int want = d.taken + 1;
        (void)d.harness.WaitForCall(
            [&](const std::vector<support::DriverCall>& calls) {
                int n = 0;
                for (const auto& c : calls)
                    if (c.name == "OnReceive" && c.code == 0) ++n;
                return n >= want;
            },
            std::chrono::milliseconds(timeoutMs));
        unsigned char* data = nullptr;
        unsigned int length = 0;
        // On failure the function returns "" and taken stays as it was.
        if (d.driver->RecvFromHost(&data, &length) != COMM_NO_ERROR) return "";
        ++d.taken;
        const std::string hex = support::ToHex(std::span<const std::uint8_t>(data, length));
        // The buffer from RecvFromHost is freed here, after the hex copy.
        std::free(data);
        return hex;
    }

    std::vector<quilhost::HostRecord> Received() const {
        std::vector<quilhost::HostRecord> out;
        for (const auto& e : host.Events())
            if (e.kind == quilhost::EventKind::Received) out.push_back(e.record);
        return out;
    }

    quilhost::QuilHost host;
    std::list<Driver> drivers;
};

// The driver's own front ends, on a desktop whose workstation payload is "WS01".
class BuiltInFrontEndFixture : public HostDriverFixture {
protected:
    void SetUp() override {
        HostDriverFixture::SetUp();
        RegisterBuiltInFrontEnds();
        // Set after the base setup; TearDown clears it only after the base teardown.
        winmon::SetDesktopPayloadSource(&WorkstationPayload);
    }
    void TearDown() override {
        HostDriverFixture::TearDown();
        winmon::SetDesktopPayloadSource(nullptr);
    }

    static unsigned WorkstationPayload(char* buffer, unsigned size) {
        const char text[] = "WS01";
        // The five bytes of "WS01" with its terminating NUL are copied only when they fit, but
        // five is returned either way.
        if (size >= sizeof text) std::memcpy(buffer, text, sizeof text);
        return sizeof text;
    }
};

}  // namespace quildrv
