/*
 * Tests the real host control end to end against the loopback provider. Each run registers the
 * server library, writes a loopback session that leads the device to route "LOOP 01", builds a
 * control slot and a test device, and advises a ViewSink on the control's event source before
 * starting the device. The test then drives the provider by hand, completing the connect,
 * assigning a resource and delivering host messages. Between steps it pumps the event loop until
 * the link's state, the device's written output or the provider's sent list reach the expected
 * values. The suite runs once for each callback thread setting.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HostRoad.h"
#include "platform/DynamicLibrary.h"
#include "support/LoopbackProvider.h"

namespace hostroad {
namespace {

// The same road through the real host control: made by its class id after registering
// itself, connecting through the connection library to the loopback provider, which plays
// the host. The provider calls back on the control's thread, or from a thread of its own
// (the callbacks then reach the control through its loop).
class RealControlRoadTest : public ::testing::TestWithParam<bool> {
protected:
    static constexpr platform::DWORD kDeadlineMs = 10000;

    void SetUp() override {
        ASSERT_EQ(platform::RegisterServer(platform::MapLibraryName("BRXAPI")), platform::S_OK)
            << platform::ComLastErrorText();
        ASSERT_NE(support::Loopback(), nullptr);
        // Clears the provider's earlier connections, so Last() in the test returns the one this
        // run's connect made.
        support::Loopback()->Reset();
        support::Loopback()->SetConnectResult(0);
        support::WriteLoopbackSession("TREVO VEKA", "PRN1", "HOST", "LOOP 01");
        slot = std::make_unique<core::CHostCtrl>();
        device = std::make_unique<support::CTestDevice>(
            "Device 01", "PRN1",
            std::make_unique<core::CHostTrevo>("Device 01", "HOST", false, false, "", false,
                                               false));
        ASSERT_TRUE(device->CreateHostConnection(slot.get(), 1028, 0)) << device->GetLastError();
        ASSERT_EQ(
            slot->Control()->EventSource()->Advise(std::make_shared<ViewSink>(*device), &cookie),
            platform::S_OK);
        ASSERT_TRUE(device->Start());
    }
    void TearDown() override {
        if (device) device->ShutDown();
        // The disconnected state reaches the link only through the loop, so the drop is pumped to
        // completion before the sink is unadvised and the device and slot are destroyed.
        if (host && host->Disconnects() > 0) {
            host->Drop(0);
            EXPECT_TRUE(Pump([&] {
                return device->GetHost()->GetConnectionState() == core::CONNECTION_DISCONNECTED;
            }));
        }
        // A cookie still at 0 means SetUp stopped before Advise, so there is nothing to unadvise.
        if (cookie) static_cast<void>(slot->Control()->EventSource()->Unadvise(cookie));
        // The device is destroyed before the slot because it was connected through slot.get(), a
        // pointer it does not own.
        device.reset();
        slot.reset();
        support::Loopback()->Reset();
    }

    ::testing::AssertionResult Pump(const std::function<bool()>& done) {
        return support::PumpUntil(loop, done, std::chrono::milliseconds(kDeadlineMs));
    }
    // Hex text of each message the provider sent, in order, so failures read as byte lists.
    std::vector<std::string> SentHex() {
        std::vector<std::string> out;
        for (const auto& s : host->Sent()) out.push_back(Hex(s));
        return out;
    }

    support::TempRoot root;
    platform::EventLoop loop;
    std::unique_ptr<core::CHostCtrl> slot;
    std::unique_ptr<support::CTestDevice> device;
    support::LoopbackConnection* host = nullptr;
    platform::DWORD cookie = 0;
};

TEST_P(RealControlRoadTest, HostMessageToTheDeviceAndItsAcknowledgementBack) {
    const bool ownThread = GetParam();
    core::CHostTrevo& link = *device->GetHost();
    ASSERT_TRUE(device->HostConnectUnlessPending()) << device->GetLastError();
    host = support::Loopback()->Last();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Route(), "LOOP 01");
    // Set before CompleteConnect, so every callback of the run takes the chosen thread path.
    host->FromOwnThread(ownThread);

    host->CompleteConnect(0);
    host->AssignResource("0a1b2c");
    ASSERT_TRUE(Pump([&] { return link.GetConnectionState() == core::CONNECTION_CONNECTED; }));
    // The resource is assigned in lowercase, "0a1b2c", and the link reports it in uppercase.
    ASSERT_TRUE(Pump([&] { return link.GetLNIATA() == "0A1B2C"; }));

    host->Deliver(Msg("C3 D9 4E"));
    ASSERT_TRUE(Pump([&] { return host->Sent().size() >= 1; }));
    EXPECT_EQ(SentHex(), std::vector<std::string>{"C3 7C F2 F0 4E"});

    host->Deliver(Msg("C1 C1 C8 00 C9 4E"));
    ASSERT_TRUE(Pump([&] { return device->Written().size() >= 1; }));
    ASSERT_TRUE(Pump([&] { return host->Sent().size() >= 2; }));
    EXPECT_EQ(SentHex()[1], "C3 C1 F2 F0 4E");

    // The repeat is acknowledged again and not written a second time.
    host->Deliver(Msg("C1 C1 C8 00 C9 4E"));
    ASSERT_TRUE(Pump([&] { return host->Sent().size() >= 3; }));
    // The repeat's acknowledgement differs from the first one's in its fourth byte.
    EXPECT_EQ(SentHex()[2], "C3 C1 F2 F1 4E");
    EXPECT_EQ(device->Written(), std::vector<std::string>{"HI"});
    EXPECT_EQ(SentHex().size(), 3u);
    // Three host messages received and three sent, one acknowledgement for each delivery, but only
    // one device message, because the repeat is not written.
    const core::CDeviceStatistics s = device->GetStatistics();
    EXPECT_EQ(s.m_dwHostMsgsRcvd, 3u);
    EXPECT_EQ(s.m_dwHostMsgsSent, 3u);
    EXPECT_EQ(s.m_dwDeviceMsgsSent, 1u);
}

// False names the run OnTheControlsThread and true names it FromTheProvidersThread.
INSTANTIATE_TEST_SUITE_P(Callbacks, RealControlRoadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "FromTheProvidersThread" : "OnTheControlsThread";
                         });

}  // namespace
}  // namespace hostroad
