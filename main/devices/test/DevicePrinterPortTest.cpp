#include "devices/DevicePrinterPort.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Comm.h"
#include "core/Device.h"
#include "support/PortPathScope.h"
#include "support/PtyPair.h"
#include "support/TempRoot.h"

namespace devices {
namespace {

class NoDevice final : public core::CDevice {
public:
    bool SendToDevice() override { return true; }
    void OnHostReceive() override {}
};

class DevicePrinterPortTest : public support::TempRootTest {
protected:
    DevicePrinterPortTest() {
        CDevicePrinterPort::CSteps steps;
        steps.opened = [this] {
            trail += 'o';
            return bOpenedGoesOn;
        };
        steps.ready = [this] { trail += 'r'; };
        steps.closing = [this] { trail += 'c'; };
        port.Attach(comm, std::move(steps));
    }
    ~DevicePrinterPortTest() override {
        if (comm.GetPortState() != core::PORT_CLOSED) static_cast<void>(comm.PortClose());
    }

    support::PtyPair line;
    support::PortPathScope path{"COM8", line.path()};
    core::CComm comm{"COM8", 9600, 8, "1", "", "None", "None"};
    NoDevice device;
    CDevicePrinterPort port{device};
    std::string trail;
    bool bOpenedGoesOn = true;
};

// The port stays open while a thread holds it, and is closed (its closing step first) once
// none does; holding an open port takes no steps again.
TEST_F(DevicePrinterPortTest, ThePortIsClosedOnlyWhenNoThreadHoldsIt) {
    using eHolder = CDevicePrinterPort::eHolder;
    EXPECT_EQ(port.Release(), CDevicePrinterPort::eRelease::Kept);  // closed already
    EXPECT_EQ(port.Hold(eHolder::Send), CDevicePrinterPort::eHold::Opened);
    EXPECT_EQ(port.Hold(eHolder::Receive), CDevicePrinterPort::eHold::Held);
    EXPECT_EQ(trail, "or");
    port.LetGo(eHolder::Send);
    EXPECT_EQ(port.Release(), CDevicePrinterPort::eRelease::Kept);
    int free = 0;
    port.WhenFree([&] { ++free; });
    EXPECT_EQ(free, 0);
    port.LetGo(eHolder::Receive);
    port.WhenFree([&] { ++free; });
    EXPECT_EQ(free, 1);
    EXPECT_EQ(port.Release(), CDevicePrinterPort::eRelease::Closed);
    EXPECT_EQ(comm.GetPortState(), core::PORT_CLOSED);
    EXPECT_EQ(trail, "orc");

    // A thread marked as holding it later holds it only while it is open.
    EXPECT_EQ(port.Hold(eHolder::Send, false), CDevicePrinterPort::eHold::Opened);
    EXPECT_EQ(port.Release(), CDevicePrinterPort::eRelease::Closed);
    port.MarkHeld(eHolder::Send);
    EXPECT_EQ(port.Hold(), CDevicePrinterPort::eHold::Opened);
    EXPECT_EQ(port.Release(), CDevicePrinterPort::eRelease::Closed);
}

// A port that cannot be opened is the device's last error and takes no step; one whose
// opened step refuses it is given up again, closed.
TEST_F(DevicePrinterPortTest, AFailedHoldLeavesThePortClosed) {
    path.Set((root / "no-such-line").string());
    EXPECT_EQ(port.Hold(CDevicePrinterPort::eHolder::Send), CDevicePrinterPort::eHold::Failed);
    EXPECT_FALSE(device.GetLastError().empty());
    EXPECT_EQ(trail, "");

    path.Set(line.path());
    bOpenedGoesOn = false;
    EXPECT_EQ(port.Hold(CDevicePrinterPort::eHolder::Send), CDevicePrinterPort::eHold::Failed);
    EXPECT_EQ(trail, "o");
    EXPECT_EQ(comm.GetPortState(), core::PORT_CLOSED);
}

}  // namespace
}  // namespace devices
