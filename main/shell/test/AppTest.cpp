/*
 * Runs CVekaApp::InitInstance against a temporary store with fake hooks and checks how each start
 * ends. A normal run builds one document, records the startup state and brands the window. A
 * second start of a running instance id restores the first. Removal, help and refused ids end
 * without a window, the lowest byte of StartAsService chooses service mode, and an automation
 * start builds no document.
 */
#include "shell/App.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellFixture.h"
#include "core/Version.h"

using namespace shelltest;
using shell::CVekaApp;
using Start = CVekaApp::Start;

namespace {

// Stands in for the main window, recording whether it was hidden and the last title set. The title
// starts as the default name, so a test can see whether it changed.
class Window final : public shell::IMainWindow {
public:
    void Hide() override { hidden = true; }
    void SetTitle(const std::string& text) override { title = text; }
    bool hidden = false;
    std::string title = "Trevo Printing Module";
};

class App : public ShellTest {
protected:
    // Each hook records its call in the fixture: restored window classes, removed service names,
    // and counts of service starts and documents. createDocument hands back the fixture's window,
    // so every document shares it.
    shell::AppHooks Hooks() {
        shell::AppHooks hooks;
        hooks.restoreFirstInstance = [this](const std::string& cls) {
            restored.push_back(cls);
            return true;
        };
        hooks.removeService = [this](const std::string& name) { removed.push_back(name); };
        hooks.serviceStartup = [this] {
            ++serviceStarts;
            return true;
        };
        hooks.createDocument = [this]() -> shell::IMainWindow* {
            ++documents;
            return &window;
        };
        return hooks;
    }

    shell::AppState state;
    Window window;
    std::vector<std::string> restored, removed;
    int serviceStarts = 0;
    int documents = 0;
};

}  // namespace

TEST_F(App, ANormalStartRecordsItHidesTheWindowAndBrandsTheTitle) {
    root.WriteFile("windows/VEKACFG.ini", "[NAMETYPE]\nVEKANAME=Trevo Veka\n");
    CVekaApp app(state, Hooks());
    ASSERT_EQ(app.InitInstance({"001"}), Start::Run);
    EXPECT_EQ(documents, 1);
    EXPECT_EQ(app.WindowClassName(), "VEKA001");
    EXPECT_EQ(state.instanceId, "001");
    EXPECT_EQ(state.deviceCountValueName, "001Devices Selected");
    EXPECT_EQ(app.DeviceTypeNames().size(), 17u);
    EXPECT_EQ(app.DeviceTypeNames()[5], "Printer (TNV/KDM)");
    // The startup window state is written to the store as 0 and also kept in the state.
    EXPECT_EQ(support::GetText(kKeyRoot + "\\State", "Startup Window State"), "0");
    EXPECT_EQ(state.startupWindowState, 0u);
    EXPECT_TRUE(window.hidden);
    EXPECT_EQ(window.title, "Trevo Quorvix");
    EXPECT_FALSE(state.serviceMode);
    // The automation class is entered, never a document file opened.
    EXPECT_TRUE(std::filesystem::exists(root / "run/VEKA001.lock"));
    platform::HKEY key = nullptr;
    EXPECT_EQ(platform::RegOpenKeyEx(platform::HKEY_CLASSES_ROOT,
                                     "CLSID\\{7C3E91A4-2F6B-4D8E-9A05-61B4C2D7E390}", 0,
                                     platform::KEY_READ, &key),
              platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
}

TEST_F(App, TheTitleFollowsTheBrandingExactlyAndTheOldSystemKeepsTheWindowShown) {
    root.WriteFile("windows/VEKACFG.ini", "[NAMETYPE]\nVEKANAME=trevo print\n");
    shell::AppHooks hooks = Hooks();
    // On the old system version the window stays shown. The lowercase name does not match the
    // branding, so the default title stays.
    hooks.osVersion = CVersion::VERSION_NT351;
    CVekaApp app(state, hooks);
    ASSERT_EQ(app.InitInstance({}), Start::Run);
    EXPECT_EQ(window.title, "Trevo Printing Module");
    EXPECT_FALSE(window.hidden);
}

TEST_F(App, ASecondStartOfAnInstanceRestoresTheFirstAndEnds) {
    CVekaApp first(state, Hooks());
    ASSERT_EQ(first.InitInstance({"001"}), Start::Run);
    shell::AppState otherState;
    CVekaApp other(otherState, Hooks());
    // A different id runs alongside the first.
    EXPECT_EQ(other.InitInstance({"002"}), Start::Run);

    shell::AppState secondState;
    CVekaApp second(secondState, Hooks());
    // With id 001 already running, even a help switch restores the first instance's window class
    // instead of showing the help box.
    EXPECT_EQ(second.InitInstance({"001", "/?"}), Start::End);
    EXPECT_EQ(restored, std::vector<std::string>{"VEKA001"});
    EXPECT_EQ(documents, 2);
    EXPECT_TRUE(boxes.empty());

    // Removing the service of a running instance reaches the removal.
    shell::AppState removalState;
    CVekaApp removal(removalState, Hooks());
    EXPECT_EQ(removal.InitInstance({"001", "/remove", "/001"}), Start::End);
    EXPECT_EQ(removed, std::vector<std::string>{"001TrevoPrint"});
    EXPECT_EQ(restored.size(), 1u);

    first.ExitInstance();  // lets go of the instance
    shell::AppState thirdState;
    CVekaApp third(thirdState, Hooks());
    // Once the first instance has exited, the same id starts again.
    EXPECT_EQ(third.InitInstance({"001"}), Start::Run);
}

TEST_F(App, RemovalHelpAndRefusalEndWithoutAWindow) {
    // Every argument list here ends the start. The removal and help cases reach their hooks or
    // boxes, and a 100-character id is refused with its message.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> removed;
        std::vector<std::string> boxes;
    } cases[] = {
        {{"001", "/remove", "/001"}, {"001TrevoPrint"}, {}},
        {{"/remove"}, {"TrevoPrint"}, {}},
        {{"/?"}, {}, {core::LoadVekaString(61237)}},
        {{std::string(100, '1')}, {}, {"The instance id may have at most 99 characters"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        removed.clear();
        boxes.clear();
        shell::AppState caseState;
        CVekaApp app(caseState, Hooks());
        EXPECT_EQ(app.InitInstance(c.args), Start::End);
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(boxes, c.boxes);
    }
    removed.clear();
    CVekaApp all(state, Hooks());
    // Removing all takes the base service name and then the ids 001 to 099, 100 names in all, and
    // never makes a document.
    EXPECT_EQ(all.InitInstance({"/remove", "all"}), Start::End);
    ASSERT_EQ(removed.size(), 100u);
    EXPECT_EQ(removed.front(), "TrevoPrint");
    EXPECT_EQ(removed[1], "001TrevoPrint");
    EXPECT_EQ(removed.back(), "099TrevoPrint");
    EXPECT_EQ(documents, 0);
}

TEST_F(App, StartAsServiceStartsTheServiceSideWhenItsLowestByteIsOne) {
    const support::ServiceModeScope serviceMode(0);  // a service start sets it
    // 257 has lowest byte 1 and starts the service, while 2 does not. Each case gets a fresh store
    // and a fresh window.
    for (const std::uint32_t value : {257u, 2u}) {
        SCOPED_TRACE(value);
        support::TempRoot caseRoot;
        CRegistry::ForgetAccessMethod();
        PutDword(kKeyRoot, "StartAsService", value);
        shell::AppState caseState;
        serviceStarts = 0;
        window = Window{};
        CVekaApp app(caseState, Hooks());
        // The trailing blank in the instance switch is trimmed before the service name is built.
        ASSERT_EQ(app.InitInstance({"001", "/ns", "/001 ", "/Trevo Print Module001"}), Start::Run);
        const bool service = value == 257;
        EXPECT_EQ(serviceStarts, service ? 1 : 0);
        EXPECT_EQ(caseState.serviceMode, service);
        EXPECT_EQ(caseState.useInstanceServiceName, service);
        EXPECT_EQ(caseState.serviceName, service ? "001TrevoPrint" : "");
        EXPECT_EQ(caseState.serviceDisplayName, service ? "Trevo Print Module001" : "");
        EXPECT_EQ(window.title, service ? CVekaApp::kServiceTitle : "Trevo Printing Module");
    }
}

TEST_F(App, AnAutomationStartMakesNoDocumentAndAFailedDocumentEnds) {
    CVekaApp embedded(state, Hooks());
    // An embedding switch ends in the embedded state without a document.
    EXPECT_EQ(embedded.InitInstance({"/Embedding"}), Start::Embedded);
    EXPECT_EQ(documents, 0);
    embedded.ExitInstance();

    shell::AppHooks hooks = Hooks();
    // A document hook that returns null ends the start before the startup state is recorded.
    hooks.createDocument = [] { return nullptr; };
    shell::AppState failedState;
    CVekaApp failed(failedState, hooks);
    EXPECT_EQ(failed.InitInstance({}), Start::End);
    EXPECT_FALSE(support::GetText(kKeyRoot + "\\State", "Startup Window State"));
}
