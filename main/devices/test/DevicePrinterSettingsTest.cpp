/*
 * Tests how CDevicePrinterSettings::Read combines a device's registry key with the "TREVO Printer"
 * defaults key. The fixture writes a full device key minus chosen values, plus a defaults key in
 * which every value differs. A table of cases then checks where each value comes from and which
 * read passes the kind's own callback sees.
 */
#include "devices/DevicePrinterSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/HostTrevo.h"
#include "core/HostTrevoRegistry.h"
#include "core/Registry.h"
#include "devices/DeviceKey.h"
#include "support/TempRoot.h"

namespace devices {
namespace {

class DevicePrinterSettingsTest : public support::TempRootTest {
protected:
    // Resets the registry access level before each test so that one test's setting does not carry
    // into the next.
    void SetUp() override { CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_UNDECIDED); }
    void Put(const std::string& path, const char* name, const std::string& value) {
        ASSERT_TRUE(registry.SetString(path, name, value));
    }
    void Put(const std::string& path, const char* name, std::uint32_t value) {
        ASSERT_TRUE(registry.SetDWORD(path, name, value));
    }
    // A device on "port" whose key has every value but those left out.
    void PutDevice(const std::string& key, const std::string& port,
                   const std::vector<std::string>& missing) {
        const std::string path = CDeviceKey::DevicePath(key);
        // Generic, so one helper writes both string and DWORD values through the matching Put
        // overload; any name listed in missing is skipped.
        auto put = [&](const char* name, auto value) {
            for (const std::string& m : missing)
                if (m == name) return;
            Put(path, name, value);
        };
        put("Device Type", std::string("Printer"));
        put("Device Name", std::string("Counter"));
        put("Port", port);
        put("Baud Rate", std::uint32_t{9600});
        put("Data Bits", std::uint32_t{8});
        put("Emulation", std::string(""));
        put("Flow Control", std::string("None"));
        put("Parity", std::string("None"));
        put("Stop Bits", std::string("1"));
        put("Extra", std::uint32_t{3});
        put("Insert Line Feed", std::uint32_t{0});
        put("Terminator Data", std::string("\r"));
    }
    // Defaults that differ from the device's values in everything.
    void PutDefaults() {
        Put(kDefaults, "Device Type", std::string("Default type"));
        Put(kDefaults, "Device Name", std::string("Default name"));
        Put(kDefaults, "Port", std::string("COM7"));
        Put(kDefaults, "Baud Rate", std::uint32_t{1200});
        Put(kDefaults, "Data Bits", std::uint32_t{7});
        Put(kDefaults, "Parity", std::string("Even"));
        Put(kDefaults, "Stop Bits", std::string("2"));
        Put(kDefaults, "Insert Line Feed", std::uint32_t{1});
        Put(kDefaults, "Extra", std::uint32_t{5});
        Put(kDefaults, "Terminator Data", std::string("~"));
    }

    const std::string kDefaults = CDeviceKey::DefaultsPath("TREVO Printer");
    core::CHostTrevoRegistry registry;
};

// The defaults fill only what the device's key lacks (a 0 counts as lacking); a key that
// has every value takes nothing from them; the serial values of a port that is not a "COM"
// port are not read where the kind reads them only for one; the kind's own value is read in
// its place in both passes.
TEST_F(DevicePrinterSettingsTest, TheDefaultsFillOnlyWhatTheDeviceLacks) {
    PutDefaults();
    using eLine = CDevicePrinterSettings::eLine;
    struct Case {
        const char* key;
        const char* port;
        std::vector<std::string> missing;
        eLine line;
        bool bDefaults;
        std::string strName, strParity;
        std::uint32_t dwBaudRate, dwInsertLineFeed;
    };
    // Each row gives the key, its port, what it lacks, the kind's line, whether a defaults pass
    // runs, and the expected name, parity, baud rate and line-feed value.
    const Case cases[] = {
        {"Device 01", "COM3", {}, eLine::Serial, false, "Counter", "None", 9600, 0},
        {"Device 02", "COM3", {"Parity"}, eLine::Serial, true, "Counter", "Even", 9600, 1},
        {"Device 03",
         "COM3",
         {"Device Name"},
         eLine::Serial,
         true,
         "Default name",
         "None",
         9600,
         1},
        {"Device 04", "LPT1", {"Baud Rate"}, eLine::SerialOnCOM, false, "Counter", "", 0, 0},
        {"Device 05", "LPT1", {"Device Name"}, eLine::SerialOnCOM, true, "Default name", "", 0, 1},
        {"Device 06", "COM3", {"Baud Rate"}, eLine::None, false, "Counter", "", 0, 0},
    };
    // Insert Line Feed is 0 in every device key, so each row with a defaults pass expects the
    // defaults' 1, while rows without one keep 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PutDevice(c.key, c.port, c.missing);
        std::uint32_t dwExtra = 0;
        std::vector<bool> passes;
        CDevicePrinterSettings::CKind kind;
        // With eLine::SerialOnCOM on an LPT1 port, and with eLine::None, the serial values are not
        // read: parity stays empty, baud rate stays 0, and a missing Baud Rate starts no defaults
        // pass.
        kind.line = c.line;
        // Records whether each pass is the defaults pass and reads Extra; the device's value of 3
        // is not 0, so it survives the defaults' 5 in either pass.
        kind.readBeforeLineFeed = [&](CDevicePrinterSettings::CPass& pass) {
            passes.push_back(pass.Defaults());
            pass.Read("Extra", dwExtra);
        };
        const CDevicePrinterSettings s = CDevicePrinterSettings::Read(c.key, kind);
        EXPECT_EQ(s.strName, c.strName);
        EXPECT_EQ(s.strType, "Printer");
        // With eLine::None the port itself is not read either.
        EXPECT_EQ(s.strPort, c.line == eLine::None ? "" : c.port);
        EXPECT_EQ(s.strParity, c.strParity);
        EXPECT_EQ(s.dwBaudRate, c.dwBaudRate);
        EXPECT_EQ(s.dwInsertLineFeed, c.dwInsertLineFeed);
        // Type and terminator are always the device's own values, never the defaults' "Default
        // type" or "~".
        EXPECT_EQ(s.strTerminator, "\r");
        const std::vector<bool> expected =
            c.bDefaults ? std::vector<bool>{false, true} : std::vector<bool>{false};
        EXPECT_EQ(passes, expected);
        EXPECT_EQ(dwExtra, 3u);
    }
}

}  // namespace
}  // namespace devices
