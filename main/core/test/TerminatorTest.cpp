/*
 * Checks how BuildTerminatorData fills a device key's terminator values from its Device Type and
 * option values. Each case starts from a fresh temporary store and resets the cached registry
 * access choice. It seeds the device key, opens it through CRegistry while GlobalRegistry is held
 * open on the same key, and runs the build. The resulting raw bytes are then read straight from
 * the store and read again through the facade. A second test shows that a key already holding
 * Terminator Data is left unchanged under both access methods.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/Registry.h"
#include "core/RegistryDirect.h"
#include "core/Terminator.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

using namespace platform;

namespace {

// Application key that every device key in these tests sits under.
const std::string kApp = "Software\\The TREVO Group\\Common TREVO API\\Applications\\TREVO VEKA";

// Gives the four bytes of v in the machine's own byte order, which is how a REG_DWORD's raw data
// comes back from GetBytes.
std::string Dword(DWORD v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// An empty optional or a null string means that value is never written, so the build finds it
// missing rather than zero.
struct Settings {
    const char* deviceType;
    std::optional<DWORD> deleteFormFeed, insertLineFeed, qSeparator, multipleFiles, finalLineFeeds;
    const char* eom;
};

// An empty field means the test expects no Terminator Field value to exist at all.
struct Expected {
    std::string data;
    DWORD type;
    std::optional<std::string> field;
};

}  // namespace

TEST(Terminator, DefaultsFollowTheDeviceTypeAndSurviveTheStore) {
    // Each row pairs seeded values with the bytes the build must store. For example, a Port
    // Printer with Delete Form Feed 1 and Final Line Feeds 3 yields "\r" plus three "\n" and type
    // 3, while 0xFFFFFFFF line feeds are expected to stop at 255.
    const struct {
        const char* what;
        Settings settings;
        Expected expected;
    } cases[] = {
        {"interface queue, EOM line with line feeds",
         {"Interface Queue", 0, 1, 0, {}, {}, nullptr},
         {"\r\n*** EOM ***\xFF\r\n", 4, "~0D~0A*** EOM ***~FF~0D~0A"}},
        {"interface queue, EOM line",
         {"Interface Queue", 0, 0, {}, {}, {}, nullptr},
         {"\r*** EOM ***\xFF\r", 4, "~0D*** EOM ***~FF~0D"}},
        {"interface queue, form feed separator",
         {"Interface Queue", 0, 1, 1, {}, {}, nullptr},
         {"\f\n", 4, "~0C~0A"}},
        {"file, one file with an EOM text",
         {"File", 1, 1, {}, 0, {}, "END"},
         {"\r\nEND\r\n\f", 4, "~0D~0AEND~0D~0A~0C"}},
        {"file, one file per message", {"File", {}, {}, {}, 1, {}, "END"}, {"\r\n", 4, ""}},
        {"port printer keeping its form feed",
         {"Port Printer", 0, {}, {}, {}, 3, nullptr},
         {"\r\f", 1, {}}},
        {"port printer, no form feed, no line feeds",
         {"Port Printer", 1, {}, {}, {}, 0, nullptr},
         {"\r", 2, {}}},
        {"port printer, no form feed, three line feeds",
         {"Port Printer", 1, {}, {}, {}, 3, nullptr},
         {"\r\n\n\n", 3, {}}},
        {"no device type at all", {nullptr, {}, {}, {}, {}, {}, nullptr}, {"\r\f", 1, {}}},
        {"absurd line feed count is bounded",
         {"Port Printer", 1, {}, {}, {}, 0xFFFFFFFF, nullptr},
         {"\r" + std::string(255, '\n'), 3, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempRoot root;
        // Both resets run before any open in every case, since each case gets a fresh TempRoot and
        // must not inherit an earlier case's access choice.
        CRegistry::ForgetAccessMethod();
        CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_UNDECIDED);
        const std::string device = kApp + "\\Devices\\DEV1";
        const Settings& s = c.settings;
        // This value is written even when every setting is empty, so the device key exists in the
        // "no device type at all" case.
        support::PutDword(device, "Unrelated", 0);
        if (s.deviceType) support::PutValue(device, "Device Type", REG_SZ, s.deviceType);
        if (s.deleteFormFeed) support::PutDword(device, "Delete Form Feed", *s.deleteFormFeed);
        if (s.insertLineFeed) support::PutDword(device, "Insert Line Feed", *s.insertLineFeed);
        if (s.qSeparator) support::PutDword(device, "QSeperator", *s.qSeparator);
        if (s.multipleFiles) support::PutDword(device, "Multiple Files", *s.multipleFiles);
        if (s.finalLineFeeds) support::PutDword(device, "Final Line Feeds", *s.finalLineFeeds);
        if (s.eom) support::PutValue(device, "EOM", REG_SZ, s.eom);

        CRegistry device1;
        ASSERT_TRUE(device1.RegistryOpen(device, true));
        // GlobalRegistry stays open on the same key only for the build, and its close must succeed
        // before the stored values are checked.
        ASSERT_TRUE(GlobalRegistry().RegistryOpen(device, true));
        BuildTerminatorData(&device1);
        ASSERT_TRUE(GlobalRegistry().RegistryClose());

        // These reads bypass CRegistry, so they show exactly what reached the store, including the
        // absence of a value.
        EXPECT_EQ(support::GetBytes(device, "Terminator Data"), c.expected.data);
        EXPECT_EQ(support::GetBytes(device, "Terminator Type"), Dword(c.expected.type));
        EXPECT_EQ(support::GetBytes(device, "Terminator Field"), c.expected.field);
        // Read back through the facade as a device does: every byte, 0xFF included.
        std::string stored;
        EXPECT_TRUE(device1.RegistryQueryString("Terminator Data", &stored, true, true));
        EXPECT_EQ(stored, c.expected.data);
    }
}

TEST(Terminator, AKeyThatHasTerminatorDataIsLeftAlone) {
    // The same checks run once for each value of Reg Access Method, which is written under the
    // application key before any open.
    for (DWORD method : {0u, 1u}) {
        SCOPED_TRACE(method);
        support::TempRoot root;
        CRegistry::ForgetAccessMethod();
        CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_UNDECIDED);
        support::PutDword(kApp, "Reg Access Method", method);
        const std::string device = kApp + "\\Devices\\Q1";
        support::PutValue(device, "Device Type", REG_SZ, "Interface Queue");
        support::PutDword(device, "Insert Line Feed", 1);
        // Terminator Data already exists, so the build must keep it and must not add Terminator
        // Type beside it.
        support::PutValue(device, "Terminator Data", REG_SZ, "#");
        CRegistry registry;
        ASSERT_TRUE(registry.RegistryOpen(device, true));
        BuildTerminatorData(&registry);
        EXPECT_EQ(support::GetBytes(device, "Terminator Data"), "#");
        EXPECT_EQ(support::GetBytes(device, "Terminator Type"), std::nullopt);

        // Without it, the services back end writes the same bytes as the direct one.
        const std::string other = kApp + "\\Devices\\Q2";
        // Only Device Type is written here, and the expected bytes match the table's interface
        // queue case whose form feed and line feed flags were both 0.
        support::PutValue(other, "Device Type", REG_SZ, "Interface Queue");
        CRegistry second;
        ASSERT_TRUE(second.RegistryOpen(other, true));
        ASSERT_TRUE(GlobalRegistry().RegistryOpen(other, true));
        BuildTerminatorData(&second);
        ASSERT_TRUE(GlobalRegistry().RegistryClose());
        EXPECT_EQ(support::GetBytes(other, "Terminator Data"), "\r*** EOM ***\xFF\r");
    }
}
