// Routes and sessions as the end of the wizard writes them, and the removal of a device.
#include "wizard/RouteRecords.h"

#include <gtest/gtest.h>

#include "WizardFixture.h"

using namespace wizardtest;

namespace {

// WriteSessionAndRoute writes one subkey per device key under each of these keys.
const std::string kRoutes = kRoot + "\\Routes";
const std::string kSessions = kRoot + "\\Sessions";

using RouteRecords = WizardTest;

// The device key keeps its instance prefix "001" in both the session key and the Route Name value.
// The end system is TREVO even though the host record is empty.
TEST_F(RouteRecords, SessionNamesTheRouteOfTheEndSystem) {
    ASSERT_EQ(wizard::WriteSessionAndRoute("001Device 04", {}), platform::ERROR_SUCCESS);
    EXPECT_EQ(support::GetText(kSessions + "\\001Device 04", "Default EndSystem"), "TREVO");
    EXPECT_EQ(support::GetText(kSessions + "\\001Device 04\\TREVO", "Route Name"), "001Device 04");
}

// A configured ARLO or ZEL route is made anew with its provider's values in their order
// (the provider named in any case); any other value goes.
TEST_F(RouteRecords, ConfiguredRoutesAreTidiedByProvider) {
    // Idle Timeout and "Added By The Provider" are missing from the expected names below, so
    // values outside the provider's list are dropped. Trace File Name is put first but ends up
    // after Tracing Active.
    const std::string arlo = kRoutes + "\\Device 01";
    PutString(arlo, "Trace File Name", "C:\\A.LOG");
    PutString(arlo, "Service Provider", "arlo");
    PutString(arlo, "LNIATA", "ABC123");
    PutDword(arlo, "Load Balancer IP Port", 12002);
    PutDword(arlo, "Idle Timeout", 30);
    PutString(arlo, "Added By The Provider", "x");
    // The route already has a provider, so the record's LNIATA and provider are not applied:
    // LNIATA stays ABC123 and the provider keeps its lower-case "arlo".
    ASSERT_EQ(wizard::WriteSessionAndRoute("Device 01", {"ZZZ999", "ARLO", "lb.example", 5}),
              platform::ERROR_SUCCESS);
    // The expected list fixes the provider's order of values, not the order they were put in.
    EXPECT_EQ(ValueNames(arlo),
              (std::vector<std::string>{"Service Provider", "LNIATA", "Load Balancer Name",
                                        "Load Balancer Fallback Name", "Class Name",
                                        "Load Balancer IP Port", "Use Class Name", "Tracing Active",
                                        "Trace File Name", "Alias", "End System"}));
    EXPECT_EQ(support::GetText(arlo, "Service Provider"), "arlo");
    EXPECT_EQ(support::GetText(arlo, "LNIATA"), "ABC123");
    EXPECT_EQ(support::GetText(arlo, "Load Balancer IP Port"), "12002");
    EXPECT_EQ(support::GetText(arlo, "Trace File Name"), "C:\\A.LOG");
    EXPECT_EQ(support::GetText(arlo, "Alias"), "");  // unread values are written empty

    const std::string zel = kRoutes + "\\Device 02";
    // The mixed-case "Zel" is enough to select the ZEL list. "Extra" does not survive.
    PutString(zel, "Service Provider", "Zel");
    PutDword(zel, "ZEL Port", 1500);
    PutString(zel, "Server IP Address", "10.1.1.1");
    PutString(zel, "Extra", "x");
    ASSERT_EQ(wizard::WriteSessionAndRoute("Device 02", {}), platform::ERROR_SUCCESS);
    // LNIATA and Tracing Active appear although never put, and ZEL's order differs from ARLO's.
    EXPECT_EQ(ValueNames(zel), (std::vector<std::string>{
                                   "Service Provider", "LNIATA", "Tracing Active", "ZEL Port",
                                   "Trace File Name", "Server IP Address", "Alias", "End System"}));
    EXPECT_EQ(support::GetText(zel, "ZEL Port"), "1500");
    EXPECT_EQ(support::GetText(zel, "Server IP Address"), "10.1.1.1");
}

// A route without those providers gets "Alias", "End System" and the defaults of the
// device's host; an unknown host only the first two, and a log line.
TEST_F(RouteRecords, UnconfiguredRoutesGetTheDefaultsOfTheirHost) {
    // A host of "NLM Gateway" gives the ZEL defaults after Alias and End System. The record's
    // third field becomes Server IP Address and its first becomes LNIATA.
    ASSERT_EQ(wizard::WriteSessionAndRoute("Device 01", {"ABC123", "NLM Gateway", "gw.example", 9}),
              platform::ERROR_SUCCESS);
    const std::string zel = kRoutes + "\\Device 01";
    EXPECT_EQ(ValueNames(zel),
              (std::vector<std::string>{"Alias", "End System", "Service Provider", "ZEL Port",
                                        "Server IP Address", "Lniata"}));
    EXPECT_EQ(support::GetText(zel, "Service Provider"), "ZEL");
    EXPECT_EQ(support::GetText(zel, "ZEL Port"), "1413");
    EXPECT_EQ(support::GetText(zel, "Server IP Address"), "gw.example");
    // The value is listed as "Lniata" but is read here as "LNIATA", so lookup of value names
    // ignores case.
    EXPECT_EQ(support::GetText(zel, "LNIATA"), "ABC123");

    // For an ARLO host the third field becomes Load Balancer Name and the fourth, 9, becomes Idle
    // Timeout.
    ASSERT_EQ(wizard::WriteSessionAndRoute("Device 02", {"ABC124", "ARLO", "lb.example", 9}),
              platform::ERROR_SUCCESS);
    const std::string arlo = kRoutes + "\\Device 02";
    EXPECT_EQ(support::GetText(arlo, "Service Provider"), "ARLO");
    EXPECT_EQ(support::GetText(arlo, "Load Balancer Name"), "lb.example");
    EXPECT_EQ(support::GetText(arlo, "Load Balancer Fallback Name"), wizard::kArloFallbackHost);
    EXPECT_EQ(support::GetText(arlo, "Load Balancer IP Port"), "12001");
    EXPECT_EQ(support::GetText(arlo, "Class Name"), "pss");
    EXPECT_EQ(support::GetText(arlo, "Use Class Name"), "0");
    EXPECT_EQ(support::GetText(arlo, "Idle Timeout"), "9");
    EXPECT_EQ(support::GetText(arlo, "Trace File Name"), "C:\\BRXAPI.LOG");

    const std::string other = kRoutes + "\\Device 03";
    // LOOPBACK is neither ARLO nor ZEL, so the route keeps its values untouched and in their
    // order.
    PutString(other, "Service Provider", "LOOPBACK");
    PutString(other, "Remote Port", "1");
    // The host "Mainframe" has no defaults, so only Alias and End System are added, and Alias here
    // is the device key.
    ASSERT_EQ(wizard::WriteSessionAndRoute("Device 03", {"", "Mainframe", "", 0}),
              platform::ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(other),
              (std::vector<std::string>{"Service Provider", "Remote Port", "Alias", "End System"}));
    EXPECT_EQ(support::GetText(other, "Alias"), "Device 03");
    EXPECT_EQ(support::GetText(other, "End System"), "TREVO");
    // Exactly one log line is written for the unknown host.
    EXPECT_EQ(LogLines("Error: Out of bounds i").size(), 1u);
}

// Route, session (its end-system subkey first), device key, and one off the count, which
// never goes below 0.
TEST_F(RouteRecords, RemovalTakesEveryRecordAndOneOffTheCount) {
    PutDevice("Device 02", "File", "F");
    PutDword(kApp, "Devices Selected", 1);
    // Writing the session first creates its TREVO subkey, so removal must delete a session that
    // has a subkey.
    ASSERT_EQ(wizard::WriteSessionAndRoute("Device 02", {}), platform::ERROR_SUCCESS);
    ASSERT_TRUE(KeyExists(kSessions + "\\Device 02\\TREVO"));
    // The second argument is the instance prefix; the count that is lowered is the prefix followed
    // by "Devices Selected".
    EXPECT_EQ(wizard::RemoveDeviceRecords("Device 02", ""), platform::ERROR_SUCCESS);
    for (const std::string& key :
         {kRoutes + "\\Device 02", kSessions + "\\Device 02", kApp + "\\Device 02"})
        EXPECT_FALSE(KeyExists(key)) << key;
    EXPECT_EQ(support::GetText(kApp, "Devices Selected"), "0");
    // Removing records that are already gone still succeeds, and the count stays at 0 rather than
    // going below it.
    EXPECT_EQ(wizard::RemoveDeviceRecords("Device 02", ""), platform::ERROR_SUCCESS);
    EXPECT_EQ(support::GetText(kApp, "Devices Selected"), "0");

    PutDword(kApp, "007Devices Selected", 2);
    // With prefix "007" the count goes from 2 to 1, and the unprefixed count is left at 0.
    EXPECT_EQ(wizard::RemoveDeviceRecords("007Device 01", "007"), platform::ERROR_SUCCESS);
    EXPECT_EQ(support::GetText(kApp, "007Devices Selected"), "1");
    EXPECT_EQ(support::GetText(kApp, "Devices Selected"), "0");
}

}  // namespace
