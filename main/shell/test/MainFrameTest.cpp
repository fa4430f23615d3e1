/*
 * Tests how the main frame deals with other programs: the update-lock decision made on creation,
 * windows other programs hand over for status and the passport reader, restoring a first instance,
 * which menu commands another program may send, and hiding on minimise. Each test builds a frame
 * through Make, with hooks that count icon shows and restores and record commands, calls OnCreate,
 * and then talks to the frame through bound WindowEndpoints. The frame only acts on what reached
 * it when OnEndpointReadable runs, so FrameUntil calls it on each round of a bounded poll until
 * the expected effect shows.
 */
#include "shell/MainFrame.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "core/PassportReaderWindow.h"
#include "core/Version.h"
#include "devices/DevicePassport.h"
#include "devices/PassportWindowEndpoint.h"
#include "shell/WindowModel.h"

using namespace shelltest;
using platform::WindowEndpoint;
using platform::WindowFrame;
using shell::CMainFrame;

namespace {

// Waits (bounded) on one endpoint's descriptor until cond holds, letting each look run.
bool Until(WindowEndpoint& e, const std::function<bool()>& look) {
    // The five-second deadline makes a letter that never comes fail the test instead of hanging
    // it. Look runs before the first poll, so something already queued is seen at once, and each
    // poll waits at most 50 ms for the descriptor to become readable.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        if (look()) return true;
        pollfd p{e.Descriptor(), POLLIN, 0};
        ::poll(&p, 1, 50);
    }
    return false;
}

// Takes one frame from the endpoint within the deadline, or gives nullopt if none arrived.
std::optional<WindowFrame> Next(WindowEndpoint& e) {
    WindowFrame f;
    if (Until(e, [&] { return e.Receive(f); })) return f;
    return std::nullopt;
}

class MainFrame : public ShellTest {
protected:
    void Make(int osVersion = CVersion::VERSION_NT4) {
        shell::FrameHooks hooks;
        hooks.showIcon = [this] { ++iconsAdded; };
        hooks.restoreWindow = [this] { ++restores; };
        hooks.command = [this](int id) { commands.push_back(id); };
        frame = std::make_unique<CMainFrame>(app, std::move(hooks), osVersion);
    }
    // A missing key or value is ignored, so a case can clear values that were never written.
    static void Remove(const char* name) {
        using namespace platform;
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKeyRoot.c_str(), 0, KEY_ALL_ACCESS, &key) !=
            ERROR_SUCCESS)
            return;
        static_cast<void>(RegDeleteValue(key, name));
        RegCloseKey(key);
    }
    // Lets the frame take what reached it until cond holds.
    bool FrameUntil(const std::function<bool()>& cond) {
        // Polls the frame's own endpoint and lets the frame handle its queued letters before each
        // look at cond.
        return Until(frame->Endpoint(), [&] {
            frame->OnEndpointReadable();
            return cond();
        });
    }

    shell::AppState app;
    std::unique_ptr<CMainFrame> frame;
    int iconsAdded = 0;
    int restores = 0;
    std::vector<int> commands;
};

}  // namespace

TEST_F(MainFrame, UpdateLockDecidesOnceWhetherTheSheetsMayOpen) {
    struct Case {
        std::optional<std::uint32_t> lock, config;
        bool allowed;
        std::optional<std::string> configAfter;
    };
    PutString(kKeyRoot, "Devices Selected", "0");
    // Per the table, no lock or lock 0 allows the sheets, and a present Update Config stays as
    // written. With lock 1, only Update Config 1 allows them, and it is then rewritten to "0", so
    // it opens them once.
    const Case cases[] = {
        {std::nullopt, 1, true, "1"},
        {0, std::nullopt, true, std::nullopt},
        {1, 1, true, "0"},
        {1, std::nullopt, false, std::nullopt},
        {1, 0, false, "0"},
    };
    for (const Case& c : cases) {
        // Both values are cleared first so that a case sees nothing left from the one before.
        for (const char* name : {"Update Lock", "Update Config"}) Remove(name);
        if (c.lock) PutDword(kKeyRoot, "Update Lock", *c.lock);
        if (c.config) PutDword(kKeyRoot, "Update Config", *c.config);
        Make();
        // Starting from the opposite of the expected value proves that OnCreate wrote the flag.
        app.configurationAllowed = !c.allowed;
        frame->OnCreate("VEKA");
        EXPECT_EQ(app.configurationAllowed, c.allowed);
        EXPECT_EQ(support::GetText(kKeyRoot, "Update Config"), c.configAfter);
        frame.reset();
    }
}

TEST_F(MainFrame, TakesTheWindowsOtherProgramsHandOver) {
    WindowEndpoint status;
    WindowEndpoint later;
    ASSERT_TRUE(status.Bind());
    ASSERT_TRUE(later.Bind());
    Make();
    frame->OnCreate("VEKA001");
    ASSERT_NE(frame->Handle(), 0u);

    // The frame announces itself to every window.
    const auto hello = Next(status);
    ASSERT_TRUE(hello);
    // The announcement carries the frame's handle in wParam, and every bound endpoint gets one,
    // which is why later must also read its copy.
    EXPECT_EQ(hello->name, CMainFrame::kSvVekaRequest);
    EXPECT_EQ(hello->wParam, frame->Handle());
    EXPECT_EQ(hello->lParam, 0);
    ASSERT_TRUE(Next(later));

    // Nothing goes out before a status window is handed over.
    frame->SendToOutsideWindow(10001, 'G');
    ASSERT_TRUE(status.Send(frame->Handle(),
                            WindowFrame::Registered("SvhandleRequest", status.Handle(), 7)));
    ASSERT_TRUE(FrameUntil([&] { return app.outsideWindowArrived; }));
    EXPECT_EQ(app.outsideWindow, status.Handle());
    EXPECT_EQ(app.outsideWindowParam, 7);
    frame->SendToOutsideWindow(10001, 'G');
    const auto letter = Next(status);
    ASSERT_TRUE(letter);
    EXPECT_EQ(letter->number, 10001u);
    EXPECT_EQ(letter->wParam, static_cast<platform::WPARAM>('G'));

    // Letters from one sender arrive in the order sent, so once ShowIcon has been handled, the
    // passport-reader request sent before it has been handled too.
    ASSERT_TRUE(status.Send(frame->Handle(),
                            WindowFrame::Registered("PassportReaderRequest", later.Handle(), 42)));
    ASSERT_TRUE(status.Send(frame->Handle(), WindowFrame::Registered("ShowIcon", 0, 0)));
    ASSERT_TRUE(FrameUntil([&] { return iconsAdded == 1; }));
    EXPECT_EQ(core::GetPassportReaderWindow().window, later.Handle());
    EXPECT_EQ(core::GetPassportReaderWindow().value, 42);

    // A second hand-over replaces the first: only it hears of the exit.
    app.outsideWindowArrived = false;
    // The flag is reset so the wait can see this second hand-over arrive.
    ASSERT_TRUE(
        later.Send(frame->Handle(), WindowFrame::Registered("SvhandleRequest", later.Handle(), 0)));
    ASSERT_TRUE(FrameUntil([&] { return app.outsideWindowArrived; }));
    frame->OnDestroy();
    const auto bye = Next(later);
    ASSERT_TRUE(bye);
    EXPECT_EQ(bye->number, CMainFrame::WM_EXIT_NOTICE);
    EXPECT_EQ(bye->wParam, 0u);
    WindowFrame none;
    // Only the window handed over last gets the exit notice. This empty queue also shows that the
    // send made before any hand-over left nothing behind.
    EXPECT_FALSE(status.Receive(none));
    EXPECT_EQ(LogLines("CMainFrame::~CMainFrame():").size(), 1u);
}

TEST_F(MainFrame, ASecondStartAsksTheFirstToRestoreItsWindow) {
    // With no frame of that name running, nothing is restored. A frame of a different name does
    // not count either.
    EXPECT_FALSE(shell::RestoreFirstInstance("VEKA001"));
    Make();
    frame->OnCreate("VEKA001");
    EXPECT_FALSE(shell::RestoreFirstInstance("VEKA002"));
    ASSERT_TRUE(shell::RestoreFirstInstance("VEKA001"));
    EXPECT_TRUE(FrameUntil([&] { return restores == 1; }));
}

// Another program may press Restore and Reconnect, as the window's menu gives them (the id is
// the low word); any other command of another program is refused and logged once.
TEST_F(MainFrame, AnotherProgramsMenuCommandIsTakenOnlyForRestoreAndReconnect) {
    using shell::IWindowModel;
    WindowEndpoint other;
    ASSERT_TRUE(other.Bind());
    Make();
    frame->OnCreate("VEKA001");
    const auto send = [&](platform::WPARAM id) {
        return other.Send(frame->Handle(), WindowFrame::Numbered(CMainFrame::WM_COMMAND, id, 0));
    };
    const int refused[] = {IWindowModel::ID_APP_EXIT, IWindowModel::ID_DEVICES_PROPERTIES,
                           IWindowModel::ID_APP_ABOUT, IWindowModel::ID_MINIMIZE, 40000};
    // 40000 stands for an id the window's menu does not offer, and it is refused like the menu's
    // other entries.
    for (const int id : refused) ASSERT_TRUE(send(static_cast<platform::WPARAM>(id)));
    ASSERT_TRUE(send(IWindowModel::ID_RESTORE));
    // The high word is set to show that only the low word picks the command.
    ASSERT_TRUE(send(0x10000 | IWindowModel::ID_DEVICES_RECONNECT));
    // One sender's letters come in the order sent: the refused ones came first.
    EXPECT_TRUE(FrameUntil([&] { return commands.size() >= 2; }));
    EXPECT_EQ(commands,
              (std::vector<int>{IWindowModel::ID_RESTORE, IWindowModel::ID_DEVICES_RECONNECT}));
    // Each refused id gets exactly one log line.
    for (const int id : refused)
        EXPECT_EQ(LogLines(" " + std::to_string(id) + " refused from another program").size(), 1u)
            << id;
}

TEST_F(MainFrame, AStatusWindowThatWentIsLoggedOncePerHandOver) {
    Make();
    frame->OnCreate("VEKA");
    {
        // The endpoint goes out of scope at the brace, so the handle stored in app names no window
        // anymore.
        WindowEndpoint status;
        ASSERT_TRUE(status.Bind());
        app.outsideWindow = status.Handle();
    }
    for (int i = 0; i < 3; ++i) frame->SendToOutsideWindow(10001, 'R');
    // Three failed sends to the same vanished window give one log line.
    EXPECT_EQ(LogLines("CMainFrame::SendToOutsideWindow(): Send()").size(), 1u);
}

TEST_F(MainFrame, ThePassportReaderTypesIntoTheSubscribedWindow) {
    WindowEndpoint reader;
    ASSERT_TRUE(reader.Bind());
    Make();
    frame->OnCreate("VEKA");
    ASSERT_TRUE(Next(reader));  // the frame's announcement
    ASSERT_TRUE(reader.Send(frame->Handle(),
                            WindowFrame::Registered("PassportReaderRequest", reader.Handle(), 5)));
    ASSERT_TRUE(FrameUntil([] { return devices::GetPassportWindow() != nullptr; }));

    // More characters than a datagram socket queues unread: the rest wait at the frame's
    // endpoint and go out as the frame's loop reads.
    const std::string text = "P/X12345678/UTO/12AUG74/F-SPECIMEN/TEST";
    const auto window = devices::GetPassportWindow();
    for (const char c : text) ASSERT_TRUE(window->SendChar(static_cast<std::uint8_t>(c)));
    std::string typed;
    // Each round lets the frame forward what waits at its endpoint, then drains the reader. Every
    // letter must be a WM_CHAR from the frame's handle, carrying one character in wParam, so their
    // order rebuilds the text.
    ASSERT_TRUE(Until(reader, [&] {
        frame->OnEndpointReadable();
        WindowFrame f;
        while (reader.Receive(f)) {
            EXPECT_EQ(f.number, devices::CPassportWindowEndpoint::WM_CHAR);
            EXPECT_EQ(f.lParam, 0);
            EXPECT_EQ(f.sender, frame->Handle());
            typed += static_cast<char>(f.wParam);
        }
        return typed.size() >= text.size();
    }));
    EXPECT_EQ(typed, text);

    // The frame going takes the window with it.
    frame->OnDestroy();
    // After OnDestroy no passport window remains.
    EXPECT_EQ(devices::GetPassportWindow(), nullptr);
}

TEST_F(MainFrame, MinimisingHidesTheWindowOnceStartUpHidIt) {
    struct Case {
        int os;
        std::uint32_t state;
        bool hides;
    };
    // Only NT4 with start-up state 0 hides on minimise. State 1, or NT 3.51, keeps the window.
    for (const Case& c :
         {Case{CVersion::VERSION_NT4, 0, true}, Case{CVersion::VERSION_NT4, 1, false},
          Case{CVersion::VERSION_NT351, 0, false}}) {
        app.startupWindowState = c.state;
        Make(c.os);
        EXPECT_EQ(frame->HideOnMinimize(), c.hides) << c.os << " " << c.state;
    }
}
