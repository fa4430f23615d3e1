/*
 * Tests the main view CVekaView over a document whose devices are FakeDevices made by the
 * recording constructor from device keys in the store. Make builds the document and view together,
 * routing the view's outside-window messages, tray updates and relay rows into fixture fields, and
 * Connected sets a slot's link state directly. Tests call OnInitialUpdate, then drive
 * UpdateStatusList and read the rows, warnings, status letter and what was sent. Covered are the
 * columns and warnings, the release of a temporary hold, the outside window's messages, retry
 * limits and the connect sequence, the refresh timer and its end pause, the Message cell after
 * reconnect and when properties open.
 */
#include "shell/View.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ShellFixture.h"
#include "core/HostTrevoSeams.h"
#include "shell/Document.h"
#include "support/ProgramEndScope.h"

using namespace shelltest;
using shell::CStatusList;
using shell::CVekaDoc;
using shell::CVekaView;

namespace {

// A host control that keeps what it was asked to send.
class SendRecorder final : public core::IHostControl {
public:
    // Always accepts, so a release counts as sent and is kept for comparison.
    bool SendString(const std::string& data) override {
        sent.push_back(data);
        return true;
    }
    std::vector<std::string> sent;
};

// A host control that refuses every connect with the error it is given.
class RefusingControl final : public core::IHostControl {
public:
    // Sends succeed, but the error reported is whatever code and message the test last set.
    bool SendString(const std::string&) override { return true; }
    std::int16_t GetLastError() override { return code; }
    std::string GetLastErrorMessage() override { return message; }
    std::int16_t code = 0;
    std::string message;
};

class View : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Set before any Make, so every device but a passport reader gets a host link; Host(slot)
        // must only be used on slots that have one.
        made.withHosts = true;
    }
    void Make() {
        doc = std::make_unique<CVekaDoc>(app, made.Function());
        shell::ViewHooks hooks;
        // Each message appends its WPARAM as one character to the text kept for that message id,
        // so a framed run of sends reads back as one string.
        hooks.sendToOutsideWindow = [this](platform::UINT msg, platform::WPARAM w) {
            auto& text = outside[msg];
            text.push_back(static_cast<char>(w));
        };
        hooks.updateTray = [this] { ++trayUpdates; };
        hooks.sendStatusToRelay = [this](const CStatusList::Row& row) { relayed.push_back(row); };
        view = std::make_unique<CVekaView>(app, doc.get(), sequence, std::move(hooks));
    }
    core::CDevice& Device(std::size_t slot) { return *doc->Device(slot); }
    core::CHostTrevo& Host(std::size_t slot) { return *doc->Device(slot)->GetHost(); }
    // Sets both states straight on the link without going through a control; the host state
    // defaults to plain available.
    void Connected(std::size_t slot, core::eHostState hostState = core::HOST_AVAIL) {
        Host(slot).SetConnectionState(core::CONNECTION_CONNECTED);
        Host(slot).SetHostState(hostState);
    }
    std::vector<std::string> Row(std::size_t row) {
        const auto& r = view->StatusList().Item(row);
        return {r.begin(), r.end()};
    }

    platform::EventLoop loop;
    // Declared after loop, which it is constructed with.
    shell::CConnectSequence sequence{loop};
    shell::AppState app;
    RecordingConstructor made;
    std::unique_ptr<CVekaDoc> doc;
    // Declared after doc, so it is destroyed first while the document it points to still lives.
    std::unique_ptr<CVekaView> view;
    std::map<platform::UINT, std::string> outside;
    int trayUpdates = 0;
    std::vector<CStatusList::Row> relayed;
};

}  // namespace

TEST_F(View, TheRefreshFillsEveryColumnAndRaisesTheWarnings) {
    support::FakeClockScope clock;  // the retries' reconnect time never comes
    PutDevice("Device 01", "File");
    PutDevice("Device 02", "Passport Reader");
    PutDevice("Device 03", "Interface Queue");
    Make();
    view->OnInitialUpdate();
    // Seven columns; the address column's title and the message column's 80-character sample width
    // are checked.
    ASSERT_EQ(view->StatusList().Columns().size(), 7u);
    EXPECT_EQ(view->StatusList().Columns()[2].title, "Trevo Address");
    EXPECT_EQ(view->StatusList().Columns()[6].sampleChars, 80);
    ASSERT_EQ(view->StatusList().Rows(), 3u);

    // Slot 0 is in a permanent hold and shows HOLD; slot 2 in a temporary hold shows TEMP HOLD
    // with the text of its status message.
    Connected(0, core::HOST_AVAIL_PERM_HOLD);
    Host(0).SetLNIATA("0A1B2C");
    Connected(2, core::HOST_AVAIL_TEMP_HOLD);
    Device(2).SetDeviceState(core::DEVICE_ONLINE_BUSY);
    Device(2).SetStatusMessage(61209);
    view->UpdateStatusList();
    EXPECT_EQ(Row(0), (std::vector<std::string>{"Name Device 01", "File", "0A1B2C", "AVAILABLE",
                                                "CONNECTED", "HOLD", ""}));
    EXPECT_EQ(Row(1), (std::vector<std::string>{"Name Device 02", "Passport Reader", "",
                                                "AVAILABLE", "CONNECTED", "OFFLINE", ""}));
    EXPECT_EQ(Row(2), (std::vector<std::string>{"Name Device 03", "Interface Queue", "", "BUSY",
                                                "CONNECTED", "TEMP HOLD",
                                                "Process the incoming message block."}));
    // A host hold is no warning.
    EXPECT_FALSE(view->Warning());
    EXPECT_EQ(view->StatusBarText(), "Ready");
    // With no warning the status index is 3.
    EXPECT_EQ(view->CurrentStatus().index, 3);
    EXPECT_GE(trayUpdates, 1);
    EXPECT_TRUE(relayed.empty());  // not a service

    // An offline device: a device warning; its last error outranks its status message, the
    // host link's outranks both.
    Device(2).SetDeviceState(core::DEVICE_OFFLINE);
    Device(2).SetLastError("device error");
    view->UpdateStatusList();
    EXPECT_EQ(view->StatusList().Text(2, CStatusList::COL_MESSAGE), "device error");
    EXPECT_TRUE(view->Warning());
    EXPECT_FALSE(view->ConnectionWarning());
    EXPECT_EQ(view->CurrentStatus().letter, 'Y');
    EXPECT_EQ(view->StatusBarText(), "Scroll right for message(s).");
    Host(2).SetLastError("host error");
    view->UpdateStatusList();
    EXPECT_EQ(view->StatusList().Text(2, CStatusList::COL_MESSAGE), "host error");

    // A connection that is down outranks it, and is retried on every refresh.
    Host(0).SetConnectionState(core::CONNECTION_DISCONNECTED);
    // Two refreshes add two retry lines, one per refresh for the disconnected link.
    const std::size_t before = LogLines("CDevice::HostConnectRetry():").size();
    view->UpdateStatusList();
    view->UpdateStatusList();
    EXPECT_EQ(LogLines("CDevice::HostConnectRetry():").size(), before + 2);
    EXPECT_EQ(view->StatusList().Text(0, CStatusList::COL_CONNECTION), "DISCONNECTED");
    EXPECT_TRUE(view->ConnectionWarning());
    EXPECT_EQ(view->CurrentStatus().letter, 'R');
    // A connection warning gives letter R and index 4, where a device warning alone gave Y.
    EXPECT_EQ(view->CurrentStatus().index, 4);

    // In service mode each row goes to the relay.
    app.serviceMode = true;
    view->UpdateStatusList();
    // One relayed row per device, the passport reader's included.
    ASSERT_EQ(relayed.size(), 3u);
    EXPECT_EQ(relayed[1][CStatusList::COL_TYPE], "Passport Reader");
}

TEST_F(View, ATemporaryHoldLeftInTheStoreIsReleasedOnceOnTheFirstGreenRefresh) {
    // The letter is stored either as text or as a DWORD; only hold 5 with "K" and hold 1 with a
    // numeric letter send a release, while hold 4 and the letter " K" send nothing.
    const struct {
        std::uint32_t hold;
        std::optional<std::string> letterText;
        std::optional<std::uint32_t> letterCode;
        std::string sent;  // ASCII, before translation
    } cases[] = {
        {5, "K", std::nullopt, std::string("CK20\x15")},
        {4, "K", std::nullopt, ""},
        {5, " K", std::nullopt, ""},
        {1, std::nullopt, 0x43, std::string("CC20\x15")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold);
        // Each case gets a fresh temporary root and access method, so no key from an earlier case
        // remains.
        support::TempRoot caseRoot;
        CRegistry::ForgetAccessMethod();
        CreateSoftwareKey();
        const std::string key = kKeyRoot + "\\Device 01";
        PutDevice("Device 01", "File");
        PutDword(key, "Temp Hold", c.hold);
        if (c.letterText) PutString(key, "Temp Hold Ltsn", *c.letterText);
        if (c.letterCode) PutDword(key, "Temp Hold Ltsn", *c.letterCode);
        Make();
        SendRecorder control;
        Host(0).SetHostControl(&control);
        view->OnInitialUpdate();
        // Not green yet: nothing is looked at.
        Host(0).SetConnectionState(core::CONNECTION_DISCONNECTED);
        // A refresh while disconnected leaves the store as it was.
        view->UpdateStatusList();
        EXPECT_EQ(support::GetText(key, "Temp Hold"), std::to_string(c.hold));
        Connected(0);
        view->UpdateStatusList();
        // Two green refreshes, yet at most one release is expected, which shows it happens once.
        view->UpdateStatusList();
        std::vector<std::string> expected;
        if (!c.sent.empty()) {
            std::string wire = c.sent;
            // The expected text goes through the same translation the link applies before sending.
            Host(0).MsgTranslateAsciiToEbcdic(wire);
            expected.push_back(wire);
        }
        EXPECT_EQ(control.sent, expected);
        // After a release the next protected message is refused; with nothing sent the flag stays
        // clear.
        EXPECT_EQ(Host(0).m_bRejectProtected.load(), !c.sent.empty());
        // Every case clears the record, hold 0 and three blanks, even when nothing was sent.
        EXPECT_EQ(support::GetText(key, "Temp Hold"), "0");
        EXPECT_EQ(support::GetText(key, "Temp Hold Ltsn"), "   ");
        // Devices are shut down before the next case replaces the root.
        doc->ShutDownDevices();
    }
}

TEST_F(View, AHoldThisRunRecordedBeforeTheFirstGreenRefreshIsNotReleased) {
    const std::string key = kKeyRoot + "\\Device 01";
    PutDevice("Device 01", "File");
    Make();
    SendRecorder control;
    Host(0).SetHostControl(&control);
    view->OnInitialUpdate();
    Connected(0);
    // The device asks for a hold on this run's first protected message (TSN "A") before the
    // view has looked at the store.
    Host(0).SetDeviceStatus('0');
    std::string reset{'\xC3', '\xD9', '\x4E'};
    // The bytes go through the link's own parser, and each result is asserted, so the hold comes
    // from the protocol path and not from the store directly.
    ASSERT_EQ(Host(0).MsgFromHost(reset), core::ACK_HOST_ONLY);
    static_cast<void>(Host(0).MsgAckToHostCreate());
    std::string message{'\xC2', '\xC1', '\xC1', '\x4E'};
    ASSERT_EQ(Host(0).MsgFromHost(message), core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST);
    Host(0).SetDeviceStatus('5');
    static_cast<void>(Host(0).MsgAckToHostCreate());
    // By now the link itself has recorded Temp Hold 1 in the store, before any refresh.
    ASSERT_EQ(support::GetText(key, "Temp Hold"), "1");
    control.sent.clear();
    view->UpdateStatusList();
    view->UpdateStatusList();
    // Neither a release to the host nor the next protected message refused; the record stays.
    EXPECT_TRUE(control.sent.empty());
    EXPECT_FALSE(Host(0).m_bRejectProtected.load());
    EXPECT_EQ(support::GetText(key, "Temp Hold"), "1");
    doc->ShutDownDevices();
}

TEST_F(View, TheOutsideWindowGetsTheLniataListAndEachChangedLetter) {
    // This trace value makes DisplayPrinterLniata true.
    PutDword(kRoot + "\\Trace", "Sv Display Ptr Lniata", 1);
    PutDevice("Device 01", "Passport Reader");
    PutDevice("Device 02", "File");
    PutDevice("Device 03", "File");
    Make();
    ASSERT_TRUE(view->DisplayPrinterLniata());
    view->OnInitialUpdate();
    Connected(1);
    Host(1).SetLNIATA("0A1B2C");
    Connected(2);
    Host(2).SetLNIATA("0D0E0F");
    view->UpdateStatusList();
    EXPECT_TRUE(outside.empty());  // nobody registered yet

    // Both the window and the arrived flag are set; the flag is what makes the list go out.
    app.outsideWindow = 77;
    app.outsideWindowArrived = true;
    view->UpdateStatusList();
    // Each entry is framed by \x03 and \x02; the passport reader in slot 0 has no link and is left
    // out, the list numbers its entries from 00, while each letter carries the device's slot
    // number.
    EXPECT_EQ(outside[CVekaView::WM_LNIATA_LIST],
              "\x03"
              "00P - 0A1B2C\x02"
              "\x03"
              "01P - 0D0E0F\x02");
    EXPECT_EQ(outside[CVekaView::WM_STATUS_LETTER],
              "\x03"
              "01G\x02"
              "\x03"
              "02G\x02");

    // Unchanged letters are not sent again; a changed one is.
    outside.clear();
    view->UpdateStatusList();
    EXPECT_TRUE(outside.empty());
    Host(2).SetConnectionState(core::CONNECTION_RECONNECTING);
    view->UpdateStatusList();
    EXPECT_EQ(outside[CVekaView::WM_STATUS_LETTER],
              "\x03"
              "02R\x02");

    // A second hand-over resends the list and every letter.
    outside.clear();
    Connected(2);
    // Setting the flag again counts as a new hand-over.
    app.outsideWindowArrived = true;
    view->UpdateStatusList();
    // Two entries of 14 characters each: the frame bytes plus "00P - 0A1B2C".
    EXPECT_EQ(outside[CVekaView::WM_LNIATA_LIST].size(), 28u);
    EXPECT_EQ(outside[CVekaView::WM_STATUS_LETTER],
              "\x03"
              "01G\x02"
              "\x03"
              "02G\x02");
}

TEST_F(View, DevicesPastTheSixteenthSlotHaveRowsButAreNeverRetried) {
    support::FakeClockScope clock;
    // The store allows 17 devices, one past the sixteenth slot.
    PutDword(kKeyRoot + "\\Defaults\\Device", "Maximum Devices Selectable", 17);
    for (int n = 1; n <= 17; ++n) PutDevice(CVekaDoc::DeviceKeyName("", n), "File");
    Make();
    view->OnInitialUpdate();  // all disconnected: the first fill retries too
    const std::size_t before = LogLines("CDevice::HostConnectRetry():").size();
    view->UpdateStatusList();
    EXPECT_EQ(view->StatusList().Rows(), 17u);
    EXPECT_EQ(view->StatusList().Text(16, CStatusList::COL_CONNECTION), "DISCONNECTED");
    // All 17 are disconnected, yet a refresh retries only 16: the seventeenth has a row but no
    // retry.
    EXPECT_EQ(LogLines("CDevice::HostConnectRetry():").size(), before + 16);
}

TEST_F(View, TheRefreshRetriesNoDeviceWaitingItsTurnToConnect) {
    support::FakeClockScope clock;
    for (int n = 1; n <= 3; ++n) PutDevice(CVekaDoc::DeviceKeyName("", n), "File");
    Make();
    ASSERT_TRUE(sequence.Add(0, [] { return true; }));  // runs at once; its pause begins
    ASSERT_TRUE(sequence.Add(1, [] { return true; }));  // waits its turn
    view->OnInitialUpdate();
    view->UpdateStatusList();
    // Only the device still waiting its turn is skipped; the one whose connect already ran is
    // retried like one outside the sequence, once in the first fill and once in the refresh.
    EXPECT_EQ(LogLines("'Device 01', timeCurrent=").size(), 2u);
    EXPECT_EQ(LogLines("'Device 02', timeCurrent=").size(), 0u);
    EXPECT_EQ(LogLines("'Device 03', timeCurrent=").size(), 2u);
}

TEST_F(View, TheTimerRefreshesEvery1500MsUntilTheViewIsDestroyed) {
    support::FakeClockScope clock;
    PutDevice("Device 01", "File");
    Make();
    ASSERT_NE(view->Create(loop), 0u);
    view->OnInitialUpdate();
    const int updates = trayUpdates;
    auto pump = [&] { (void)loop.PumpUntil([] { return false; }, 0); };
    // 1499 ms brings no refresh; one more reaches 1500 and brings exactly one.
    clock.Advance(1499);
    pump();
    EXPECT_EQ(trayUpdates, updates);
    clock.Advance(1);
    pump();
    EXPECT_EQ(trayUpdates, updates + 1);
    EXPECT_EQ(view->StatusBarText(), "Scroll right for message(s).");  // disconnected

    {
        // AutoAdvance moves the fake clock through the destroy pause, so the pause shows as
        // elapsed time.
        support::AutoAdvance pace(clock);
        view->OnDestroy();
    }
    EXPECT_EQ(clock.Clock().NowMs(), 1500u + CVekaView::kDestroyPauseMs);
    // After destroy a whole interval brings no refresh: the timer has stopped.
    clock.Advance(1500);
    pump();
    EXPECT_EQ(trayUpdates, updates + 1);
}

// When the program ends, the view's pause ends with the end's deadline: what the devices took
// to end is counted in it, and a pause begun after the deadline takes no time.
TEST_F(View, ThePauseAsTheProgramEndsLastsUntilTheEndsDeadlineAtMost) {
    support::FakeClockScope clock;
    support::ProgramEndScope end;
    PutDevice("Device 01", "File");
    struct Case {
        platform::DWORD spentBeforeMs;
        platform::DWORD pauseMs;
    };
    // The pause is kProgramEndWaitMs less the time already spent, never below 0: 1200 spent leaves
    // kProgramEndWaitMs - 1200, and any time at or past the deadline leaves none.
    const Case cases[] = {{0, platform::kProgramEndWaitMs},
                          {1200, platform::kProgramEndWaitMs - 1200},
                          {platform::kProgramEndWaitMs, 0},
                          {platform::kProgramEndWaitMs + 5000, 0}};
    for (const Case& c : cases) {
        // Reset per case so that each case's deadline runs from its own BeginProgramEnd.
        platform::ResetProgramEnd();
        Make();
        ASSERT_NE(view->Create(loop), 0u);
        platform::BeginProgramEnd();
        clock.Advance(c.spentBeforeMs);
        const std::uint64_t start = clock.Clock().NowMs();
        {
            support::AutoAdvance pace(clock);
            view->OnDestroy();
        }
        EXPECT_EQ(clock.Clock().NowMs() - start, c.pauseMs) << c.spentBeforeMs;
        // The view goes before the next Make replaces the document.
        view.reset();
    }
}

// After Reconnect the Message cell tells what is true: a connected link that the control
// keeps is no error; a connect the control refused is, until the link is connected.
TEST_F(View, TheMessageCellAfterReconnectShowsWhatIsTrue) {
    support::FakeClockScope clock;
    PutDevice("Device 01", "File");
    PutDevice("Device 02", "File");
    Make();
    view->OnInitialUpdate();
    RefusingControl control;
    for (std::size_t i : {0u, 1u}) {
        Host(i).SetHostControl(&control);
        Connected(i);
    }
    // Reconnect runs with the clock advancing by itself and pumps until no device is waiting,
    // failing if that takes longer than 10000 ms.
    const auto reconnect = [&] {
        support::AutoAdvance pace(clock);  // the pause between the devices
        view->OnDevicesReconnect();
        ASSERT_TRUE(loop.PumpUntil([&] { return sequence.WaitingCount() == 0; }, 10000));
    };
    const auto cells = [&](std::size_t column) {
        view->UpdateStatusList();
        return std::vector<std::string>{view->StatusList().Text(0, column),
                                        view->StatusList().Text(1, column)};
    };
    using Cells = std::vector<std::string>;

    control.code = 24;  // the control's answer while it has a connection open
    control.message = "Host connection lost. Please reconnect again...";
    reconnect();
    EXPECT_EQ(cells(CStatusList::COL_CONNECTION), (Cells{"CONNECTED", "CONNECTED"}));
    // Code 24 on links that are connected leaves the Message cells empty.
    EXPECT_EQ(cells(CStatusList::COL_MESSAGE), (Cells{"", ""}));

    // The second link lost its connection and is connecting again.
    Host(1).SetConnectionState(core::CONNECTION_RECONNECTING);
    control.code = 20;
    control.message = "There is a connection in progress.";
    reconnect();
    EXPECT_EQ(cells(CStatusList::COL_MESSAGE),
              (Cells{"", "(20) There is a connection in progress."}));
    // Calls the base class's OnConnect directly, not FakeDevice's override, which only journals.
    Device(1).core::CDevice::OnConnect(1);  // the connection it was making came
    EXPECT_EQ(cells(CStatusList::COL_CONNECTION), (Cells{"CONNECTED", "CONNECTED"}));
    EXPECT_EQ(cells(CStatusList::COL_MESSAGE), (Cells{"", ""}));

    // An error of the device that came after the refused connect stays.
    Host(1).SetConnectionState(core::CONNECTION_RECONNECTING);
    reconnect();
    Device(1).SetLastError("device error");
    Device(1).core::CDevice::OnConnect(1);
    // A device error set after the refused connect survives the connect.
    EXPECT_EQ(cells(CStatusList::COL_MESSAGE), (Cells{"", "device error"}));
}

TEST_F(View, PropertiesOpenOnlyWhenConfigurationIsAllowed) {
    Make();
    std::vector<std::string> opened;
    shell::ViewHooks hooks;
    hooks.openProperties = [&](const std::string& caption) {
        opened.push_back(caption);
        return true;
    };
    // A second view given its own hooks, so the captions opened can be recorded.
    CVekaView props(app, doc.get(), sequence, hooks);
    props.OnDevicesProperties();
    app.configurationAllowed = false;
    props.OnDevicesProperties();
    // Only the first call opened properties; once configuration is not allowed nothing opens.
    EXPECT_EQ(opened, std::vector<std::string>{"Trevo Printing Module Properties"});
}
