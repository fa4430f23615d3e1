/*
 * Tests how port names such as COM1 or LPT2 are mapped to device paths, which of the machine's
 * ports get listed, and how default serial settings are kept per port in the store. Lookups try
 * entries set through SetPortPath first, then the TREVO_PORTMAP variable, then the store, and last
 * a built-in default. Every test runs in its own temporary root from support::TempRootTest.
 */
#include "platform/PortMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

namespace {

using namespace platform;

class PortMapTest : public support::TempRootTest {
protected:
    // Set entries and the variable live in the process, not in the temporary root, so they must be
    // cleared here or they would shadow lookups in the next test.
    void TearDown() override {
        ClearPortPaths();
        ::unsetenv("TREVO_PORTMAP");
    }
};

TEST_F(PortMapTest, PortNamesMapToDevices) {
    ::setenv("TREVO_PORTMAP", "COM2=/dev/ttyUSB0;bogus;LPT1=/dev/usb/lp0;COM1=/env/one", 1);
    // The lowercase "com1" still overrides "COM1" below, so port names match without regard to
    // case.
    EXPECT_EQ(SetPortPath("com1", "/override/one"), "");  // gives the entry it replaces
    struct Case {
        const char* name;
        const char* path;  // "" for no port
    };
    // The defaults count from zero, so COMn maps to /dev/ttyS(n-1) and com12 to /dev/ttyS11. The
    // "bogus" entry has no '=' and is skipped. Zero, a leading zero, no digits, a trailing colon,
    // four digits and other names give no port.
    const Case cases[] = {
        {"COM1", "/override/one"},  // programmatic entries come first
        {"COM2", "/dev/ttyUSB0"},   // then the environment's
        {"COM3", "/dev/ttyS2"},     // then the defaults
        {"com12", "/dev/ttyS11"},
        {"LPT1", "/dev/usb/lp0"},
        {"LPT2", "/dev/lp1"},
        {"COM1:", ""},  // the caller strips the colon
        {"COM0", ""},
        {"COM01", ""},
        {"COM", ""},
        {"COMX", ""},
        {"PRN", ""},
        {"COM1234", ""},
        {"AUX1", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PortDevicePath(c.name), c.path) << c.name;
    // Setting "" removes the override, so COM1 falls back to the variable's /env/one.
    EXPECT_EQ(SetPortPath("COM1", ""), "/override/one");
    EXPECT_EQ(PortDevicePath("COM1"), "/env/one");
}

// COM4 appears both in the store and in the variable, and the variable wins. COM5 is in neither
// and falls through to the default.
TEST_F(PortMapTest, TheStoreNamesDevicesBelowTheEnvironment) {
    for (const char* port : {"COM3", "COM4"})
        support::PutString("Software\\The TREVO Group\\Common TREVO API\\Port Map", port,
                           std::string("/dev/stored-") + port);
    ::setenv("TREVO_PORTMAP", "COM4=/dev/from-env", 1);
    EXPECT_EQ(PortDevicePath("COM3"), "/dev/stored-COM3");
    EXPECT_EQ(PortDevicePath("COM4"), "/dev/from-env");
    EXPECT_EQ(PortDevicePath("COM5"), "/dev/ttyS4");
}

// ttyS1 has UART type 0 and tty1 is not a ttyS device, so neither is listed. ttyS0 and ttyS3
// become COM1: and COM4:. COM7 is listed because its mapped file exists, and LPT3 is not because
// its mapped file does not.
TEST_F(PortMapTest, TheMachinesPortsAreListedSerialFirst) {
    auto write = [&](const std::string& relative, const std::string& text) {
        root.WriteFile(relative, text);
    };
    write("sys/tty/ttyS0/type", "4\n");
    write("sys/tty/ttyS1/type", "0\n");  // no UART behind it
    write("sys/tty/ttyS3/type", "4\n");
    write("sys/tty/tty1/type", "4\n");
    write("sys/printer/lp0/dev", "6:0\n");
    write("devices/usb-serial", "");
    SetPortPath("COM7", (root / "devices/usb-serial").string());
    SetPortPath("LPT3", (root / "devices/missing").string());
    EXPECT_EQ(EnumerateMachinePorts(root / "sys"),
              (std::vector<std::string>{"COM1:", "COM4:", "COM7:", "LPT1:"}));
    EXPECT_TRUE(EnumerateMachinePorts(root / "nothing").size() == 1);  // only COM7
}

// COM5 has nothing stored, so it reads as 9600 baud, 8 data bits, no parity, one stop bit and no
// flow control.
TEST_F(PortMapTest, DefaultSettingsAreKeptPerPortInTheStore) {
    Dcb dcb;
    ASSERT_TRUE(GetPortDefaults("COM5", dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_FALSE(dcb.fOutxCtsFlow || dcb.fOutX);
    dcb.BaudRate = 19200;
    dcb.ByteSize = 7;
    dcb.Parity = MARKPARITY;
    dcb.StopBits = TWOSTOPBITS;
    dcb.fOutX = dcb.fInX = true;
    ASSERT_TRUE(SetPortDefaults("com5", dcb));
    Dcb again;
    ASSERT_TRUE(GetPortDefaults("COM5", again));
    EXPECT_EQ(again.BaudRate, 19200u);
    EXPECT_EQ(again.ByteSize, 7);
    EXPECT_EQ(again.Parity, MARKPARITY);
    // Only Parity was set before saving, yet fParity comes back true, so the round trip derives
    // fParity from the parity.
    EXPECT_TRUE(again.fParity);
    EXPECT_EQ(again.StopBits, TWOSTOPBITS);
    EXPECT_TRUE(again.fOutX && again.fInX);
    EXPECT_FALSE(again.fOutxCtsFlow);
    const std::string file = root.ReadFile("registry/HKEY_LOCAL_MACHINE.reg").value_or("");
    // 19200 is 0x4B00, stored as a DWORD value named "Baud Rate" in the machine hive's file.
    EXPECT_NE(file.find("\"Baud Rate\"=dword:00004b00"), std::string::npos) << file;
    ASSERT_TRUE(GetPortDefaults("COM6", again));
    EXPECT_EQ(again.BaudRate, 9600u);
    // XYZ is not a port name, so there is nothing to read.
    EXPECT_FALSE(GetPortDefaults("XYZ", again));
}

}  // namespace
