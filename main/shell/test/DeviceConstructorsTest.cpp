// The program's own constructors, reached through the device-type table.
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "devices/DevicePrinterMitosaSCN.h"
#include "support/PortPathScope.h"

namespace {

using namespace shelltest;

class DeviceConstructors : public ShellTest {};

// Builds a device through the type table and the program's constructor. The stored type and port
// for Device 01 select the coupon printer class, and the port is redirected to a path under the
// test root.
TEST_F(DeviceConstructors, TheCouponPrinterTypeBuildsTheCouponPrinter) {
    PutString(kKeyRoot + "\\Device 01", "Device Type", "Printer Mitosa SCN");
    PutString(kKeyRoot + "\\Device 01", "Port", "COM9");
    const support::PortPathScope port("COM9", (root / "no-line").string());  // never a real port
    std::optional<shell::DeviceOrder> order = shell::FindDeviceType("Printer Mitosa SCN");
    ASSERT_TRUE(order.has_value());
    // The order found by name has its store key set here, and the built device reports that key
    // back.
    order->key = "Device 01";
    std::unique_ptr<core::CDevice> device = shell::VekaDeviceConstructor()(*order);
    ASSERT_NE(dynamic_cast<devices::CDevicePrinterMitosaSCN*>(device.get()), nullptr);
    EXPECT_EQ(device->GetDeviceKey(), "Device 01");
    device->ShutDown();  // its three threads end
}

}  // namespace
