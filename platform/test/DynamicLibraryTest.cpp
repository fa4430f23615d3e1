/*
 * Tests for loading shared objects: how Windows library names become files in the plug-in folder,
 * where that folder is, binding entry points as a group, a module kept mapped after Close, and the
 * error for a missing module. Each test checks the call's result together with GetLastError and
 * the text of error().
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/Win32Error.h"

using namespace platform;

namespace {

// One input to MapLibraryName and the file expected below PluginDirectory; when file is empty, the
// whole mapped path string must be empty.
struct NameCase {
    const char* windows;
    const char* file;  // below the plug-in folder; "" when refused
};

// Any directory or drive prefix is dropped and a ".dll" extension of any case becomes ".so"; a
// name with no extension just gains ".so". An empty name, a bare extension, a trailing separator
// and ".." are refused.
constexpr NameCase kNames[] = {
    {"QUILDRV.DLL", "QUILDRV.so"},
    {"quil2sp.dll", "quil2sp.so"},
    {"C:\\Program Files\\Trevo\\ArloDrv.Dll", "ArloDrv.so"},
    {"../elsewhere/ZELSP.DLL", "ZELSP.so"},
    {"VekaUtil", "VekaUtil.so"},
    {"C:QUILDRV.DLL", "QUILDRV.so"},
    {"", ""},
    {".DLL", ""},
    {"C:\\dir\\", ""},
    {"..", ""},
};

}  // namespace

TEST(DynamicLibrary, MapsWindowsLibraryNamesIntoThePluginFolder) {
    const std::string dir = PluginDirectory().string();
    ASSERT_FALSE(dir.empty());
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.windows);
        // For "quil2sp.dll" this expects "<dir>/quil2sp.so"; an empty file expects "".
        const std::string expected = *c.file ? dir + "/" + c.file : "";
        EXPECT_EQ(MapLibraryName(c.windows).string(), expected);
    }
}

TEST(DynamicLibrary, ThePluginFolderIsBesideTheProgramUnlessNamed) {
    // The variable is saved, unset for one PluginDirectory call, and restored before any check, so
    // a failing check cannot leave it unset for later tests.
    const char* named = std::getenv("TREVO_PLUGIN_DIR");
    const std::string saved = named ? named : "";
    ::unsetenv("TREVO_PLUGIN_DIR");
    const std::filesystem::path beside = PluginDirectory();
    if (named) ::setenv("TREVO_PLUGIN_DIR", saved.c_str(), 1);
    // With the variable unset, the folder ends in lib/trevo.
    EXPECT_EQ(beside.filename(), "trevo");
    EXPECT_EQ(beside.parent_path().filename(), "lib");
    // The tests' plug-in folder is the build's, which is beside the test program.
    if (named) {
        EXPECT_EQ(beside, std::filesystem::weakly_canonical(saved));
    }
}

TEST(DynamicLibrary, BindsAllEntryPointsOrNone) {
    DynamicLibrary module;
    ASSERT_TRUE(module.Open(MapLibraryName("TrevoTestModule.DLL"))) << module.error();

    int (*twiceAndOne)(int) = nullptr;
    int (*hidden)(int) = nullptr;
    const SymbolBinding withHidden[] = {BindSymbol("TrevoTestTwiceAndOne", twiceAndOne),
                                        BindSymbol("TrevoTestHidden", hidden)};
    // One missing symbol fails the whole Bind: GetLastError is ERROR_PROC_NOT_FOUND, the pointer
    // for the symbol that does exist stays nullptr, and error() names the missing symbol in
    // quotes.
    EXPECT_FALSE(module.Bind(withHidden));
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(twiceAndOne, nullptr) << "a refused bind must change nothing";
    EXPECT_NE(module.error().find("\"TrevoTestHidden\""), std::string::npos) << module.error();

    const SymbolBinding exported[] = {BindSymbol("TrevoTestTwiceAndOne", twiceAndOne)};
    ASSERT_TRUE(module.Bind(exported)) << module.error();
    ASSERT_NE(twiceAndOne, nullptr);
    // The exported function returns twice its argument plus one: 20 gives 41.
    EXPECT_EQ(twiceAndOne(20), 41);

    // The moved-to object owns the open module, so the pointer bound earlier still works (1 gives
    // 3) until Close, after which Symbol finds nothing.
    DynamicLibrary moved(std::move(module));
    EXPECT_FALSE(module.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_EQ(twiceAndOne(1), 3);
    moved.Close();
    EXPECT_FALSE(moved.IsOpen());
    EXPECT_EQ(moved.Symbol("TrevoTestTwiceAndOne"), nullptr);
}

// The counter module is loaded by this test alone: the class registry keeps every module it
// loaded, and one kept mapped stays so for the rest of the process.
TEST(DynamicLibrary, AModuleKeptMappedKeepsItsStateAfterClose) {
    // countOnOpen returns -1 if opening or binding fails, and otherwise the first count seen after
    // that open. While each module is unloaded the count starts over at 1; once one is kept
    // mapped, later opens reach the same state and see 2, then 3.
    const auto path = MapLibraryName("TrevoTestCounter.DLL");
    const auto countOnOpen = [&path](bool keepMapped) {
        DynamicLibrary module;
        int (*count)() = nullptr;
        const SymbolBinding binding[] = {BindSymbol("TrevoTestCount", count)};
        if (!module.Open(path, keepMapped) || !module.Bind(binding)) return -1;
        return count();
    };
    EXPECT_EQ(countOnOpen(false), 1);
    EXPECT_EQ(countOnOpen(false), 1);  // unloaded in between
    EXPECT_EQ(countOnOpen(true), 1);
    EXPECT_EQ(countOnOpen(false), 2);
    EXPECT_EQ(countOnOpen(false), 3);
}

// A missing module sets ERROR_MOD_NOT_FOUND, and error() contains the full mapped path.
TEST(DynamicLibrary, AMissingModuleGivesAClearError) {
    DynamicLibrary module;
    const auto path = MapLibraryName("NoSuchModule.DLL");
    EXPECT_FALSE(module.Open(path));
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_NE(module.error().find(path.string()), std::string::npos) << module.error();
    EXPECT_FALSE(module.IsOpen());
}
