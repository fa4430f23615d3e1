#include <gtest/gtest.h>

#include <span>
#include <string>
#include <thread>
#include <vector>

#include "ControlFixture.h"
#include "hostcontrol/ControlIds.h"
#include "hostcontrol/Registration.h"
#include "platform/ComRegistry.h"
#include "platform/DynamicLibrary.h"
#include "platform/Registry.h"
#include "uikit/Dialog.h"

namespace hostcontrol_test {
namespace {

namespace id = hostcontrol::printer;
namespace ev = hostcontrol::printer_event;
using hostcontrol::CPrinterCtrl;
using platform::Variant;

using PrinterTest = ControlTest<CPrinterCtrl>;

// The container's typical session, on the control made by class id after the module
// registered itself into the store.
TEST(PrinterModule, TypicalSessionThroughTheRegisteredControl) {
    support::TempRoot root;
    platform::EventLoop loop;
    support::Loopback()->Reset();
    support::WriteLoopbackSession(kApp, kSession, "HOST A", "Route A");
    const auto module = platform::MapLibraryName("BRXAPI.DLL");
    ASSERT_EQ(platform::RegisterServer(module), platform::S_OK) << platform::ComLastErrorText();
    std::shared_ptr<platform::IDispatch> control;
    ASSERT_EQ(platform::CreateInstanceByClassId(hostcontrol::kPrinterClassId, &control),
              platform::S_OK)
        << platform::ComLastErrorText();
    auto events = std::make_shared<support::EventRecorder>();
    platform::DWORD cookie = 0;
    ASSERT_EQ(control->EventSource()->Advise(events, &cookie), platform::S_OK);
    auto call = [&](platform::DISPID member, std::vector<Variant> args) {
        Variant result;
        EXPECT_EQ(control->Invoke(member, platform::DispatchKind::Method, args, &result),
                  platform::S_OK);
        return result;
    };
    auto flag = [](const Variant& v) {
        bool b = false;
        EXPECT_EQ(v.ToBool(b), platform::S_OK);
        return b;
    };

    ASSERT_TRUE(flag(
        call(id::ConnectToHost, {Variant::BStr(kApp), Variant::BStr(kSession), Variant::I4(0)})));
    support::LoopbackConnection* host = support::Loopback()->Last();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Route(), "Route A");
    EXPECT_EQ(host->EndSystem(), "HOST A");
    host->CompleteConnect(0);
    host->AssignResource("0A1B2C");
    std::vector<std::pair<int, std::string>> options;
    for (const auto& o : host->Options()) {
        options.emplace_back(o.option, o.option == 3 ? std::to_string(o.number) : o.text);
    }
    // The connection opens with what the resource sets: what the host sends from the start
    // is read untranslated, one message at a time.
    const std::vector<std::pair<int, std::string>> wantOptions{
        {3, "2"}, {1, "FALSE"}, {2, "FALSE"}, {3, "2"}, {1, "FALSE"}, {2, "FALSE"}};
    EXPECT_EQ(options, wantOptions);
    for (std::size_t i = 0; i < 3 && i < host->Options().size(); ++i)
        EXPECT_TRUE(host->Options()[i].beforeConnect) << i;

    ASSERT_TRUE(flag(call(id::SendString, {Variant::BStr("C?20\x15")})));
    EXPECT_EQ(host->Sent(), std::vector<std::string>{"C?20\x15"});
    host->CompleteSend(0);
    host->Deliver("AB");
    Variant bytes;
    call(id::ReceiveBString, {Variant::ByRef(bytes)});
    std::vector<std::uint8_t> array;
    ASSERT_EQ(bytes.GetByteArray(array), platform::S_OK);
    EXPECT_EQ(array, (std::vector<std::uint8_t>{0x41, 0x42, 0x00}));
    std::string resource;
    EXPECT_EQ(call(id::Resource, {}).ToBStr(resource), platform::S_OK);
    EXPECT_EQ(resource, "0A1B2C");

    ASSERT_TRUE(flag(call(id::DisconnectFromHost, {})));
    host->Drop(0);
    std::int16_t status = -1;
    EXPECT_EQ(call(id::Status, {}).ToI2(status), platform::S_OK);
    EXPECT_EQ(status, 0);

    // Each event on the container's thread, every flag an Automation Boolean true.
    const std::vector<platform::DISPID> want{ev::OnConnect, ev::OnResource, ev::OnSend,
                                             ev::OnReceive, ev::OnDisconnect};
    EXPECT_EQ(events->Ids(), want);
    for (const auto& e : events->Events()) {
        EXPECT_EQ(e.thread, std::this_thread::get_id());
        if (e.id != ev::OnReceive) {
            ASSERT_EQ(e.args.size(), 1u);
            EXPECT_EQ(e.args[0], Variant::Bool(true));
        }
    }
    EXPECT_EQ(platform::FreeUnusedModules(), 0u);  // the control lives
    static_cast<void>(control->EventSource()->Unadvise(cookie));
    control.reset();

    // Registration: the classes, their ProgIDs, status bits and the type library.
    auto read = [](const std::string& key) {
        platform::HKEY handle = nullptr;
        std::string value;
        if (platform::RegOpenKeyEx(platform::HKEY_CLASSES_ROOT, key.c_str(), 0, platform::KEY_READ,
                                   &handle) != platform::ERROR_SUCCESS)
            return std::string("<missing>");
        char buffer[512] = {};
        platform::DWORD size = sizeof buffer - 1;
        if (platform::RegQueryValueEx(handle, "", nullptr, nullptr,
                                      reinterpret_cast<platform::BYTE*>(buffer),
                                      &size) == platform::ERROR_SUCCESS)
            value.assign(buffer, size);
        platform::RegCloseKey(handle);
        return std::string(value.c_str());
    };
    const std::string printer = "CLSID\\{5A17C0D7-9B2E-4C61-A3F4-2D8E6B10C7A5}";
    const std::string terminal = "CLSID\\{5A17C0D3-9B2E-4C61-A3F4-2D8E6B10C7A5}";
    const std::pair<std::string, std::string> keys[] = {
        {printer, "Printer Control"},
        {printer + "\\ProgID", "BRXAPI.PrinterCtrl.1"},
        {printer + "\\MiscStatus\\1", "131473"},
        {printer + "\\TypeLib", "{5A17C0D0-9B2E-4C61-A3F4-2D8E6B10C7A5}"},
        {printer + "\\Insertable", "<missing>"},
        {terminal, "Terminal Control"},
        {terminal + "\\MiscStatus\\1", "132241"},
        {terminal + "\\Insertable", ""},
        {"BRXAPI.TerminalCtrl.1\\CLSID", "{5A17C0D3-9B2E-4C61-A3F4-2D8E6B10C7A5}"},
        {"CLSID\\{5A17C0D8-9B2E-4C61-A3F4-2D8E6B10C7A5}\\ProgID", "BRXAPI.PrinterPropPage.1"},
        {"CLSID\\{5A17C0D4-9B2E-4C61-A3F4-2D8E6B10C7A5}", "Terminal Property Page"},
        {"TypeLib\\{5A17C0D0-9B2E-4C61-A3F4-2D8E6B10C7A5}\\1.0", "brxapi OLE Control module"},
        {"TypeLib\\{5A17C0D0-9B2E-4C61-A3F4-2D8E6B10C7A5}\\1.0\\409\\linux", module.string()},
    };
    for (const auto& [key, value] : keys) EXPECT_EQ(read(key), value) << key;
    EXPECT_EQ(read(printer + "\\InprocServer32"), module.string());

    // The property pages make no object; removal takes every entry away.
    std::shared_ptr<platform::IDispatch> page;
    EXPECT_EQ(platform::CreateInstanceByClassId(hostcontrol::kPrinterPropPageId, &page),
              platform::CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(platform::UnregisterServer(module), platform::S_OK);
    EXPECT_EQ(read(printer), "<missing>");
    EXPECT_EQ(read("BRXAPI.PrinterCtrl.1"), "<missing>");
    EXPECT_EQ(read("TypeLib\\{5A17C0D0-9B2E-4C61-A3F4-2D8E6B10C7A5}"), "<missing>");
}

// The members' answers in the states that refuse them, with the codes and texts they leave.
TEST_F(PrinterTest, MembersRefusedInTheirStates) {
    EXPECT_FALSE(CallBool(id::SendString, Text("X")));
    EXPECT_EQ(CallShort(id::LastError), 14);
    EXPECT_FALSE(CallBool(id::DisconnectFromHost));
    EXPECT_EQ(CallShort(id::LastError), 14);
    EXPECT_FALSE(CallBool(id::TranslateMessages, Variant::I4(1)));
    EXPECT_EQ(CallText(id::GetLastErrorMessage), "There is no valid connection at present.");
    // An empty queue: empty text, 17, and the state is 2 afterwards.
    EXPECT_EQ(CallText(id::ReceiveString), "");
    EXPECT_EQ(CallShort(id::LastError), 17);
    EXPECT_EQ(control->Device().m_nState, hostcontrol::DEV_IDLE);
    control->Device().m_nState = hostcontrol::DEV_NOT_CONNECTED;

    ASSERT_TRUE(CallBool(id::ConnectToHost, Text(kApp), Text(""), Variant::Bool(false)));
    EXPECT_FALSE(CallBool(id::ConnectToHost, Text(kApp), Text(""), Variant::Bool(false)));
    EXPECT_EQ(CallShort(id::LastError), 20);
    Host()->CompleteConnect(0);
    Host()->AssignResource("0A1B2C");
    EXPECT_FALSE(CallBool(id::ConnectToHost, Text(kApp), Text(""), Variant::Bool(false)));
    EXPECT_EQ(CallShort(id::LastError), 24);
    EXPECT_EQ(CallText(id::GetLastErrorMessage), "Host connection lost. Please reconnect again...");

    control->Device().m_nState = hostcontrol::DEV_RECEIVING;
    EXPECT_FALSE(CallBool(id::SendString, Text("X")));
    EXPECT_EQ(CallShort(id::LastError), 22);
    EXPECT_EQ(CallText(id::GetLastErrorMessage), "The Device Object is busy.");
    control->Device().m_nState = hostcontrol::DEV_IDLE;

    // The container's earlier choice does not survive a resource: both options are FALSE.
    ASSERT_TRUE(CallBool(id::TranslateMessages, Variant::Bool(true)));
    ASSERT_TRUE(CallBool(id::AccumulateMessages, Variant::Bool(true)));
    Host()->AssignResource("0A1B2D", 0);
    const auto options = Host()->Options();
    ASSERT_GE(options.size(), 2u);
    EXPECT_EQ(options[options.size() - 2].text, "FALSE");
    EXPECT_EQ(options.back().text, "FALSE");
    EXPECT_EQ(CallText(id::Resource), "0A1B2D");

    ASSERT_TRUE(CallBool(id::DisconnectFromHost));
    EXPECT_FALSE(CallBool(id::DisconnectFromHost));
    EXPECT_EQ(CallShort(id::LastError), 21);
    EXPECT_FALSE(CallBool(id::SendString, Text("X")));

    // Puts and unknown members are refused.
    const std::array<Variant, 1> value{Text("x")};
    EXPECT_EQ(control->Invoke(id::Resource, platform::DispatchKind::PropertyPut, value, nullptr),
              platform::DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(control->Invoke(99, platform::DispatchKind::Method, {}, nullptr),
              platform::DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(control->Invoke(id::SendString, platform::DispatchKind::Method, {}, nullptr),
              platform::DISP_E_BADPARAMCOUNT);
}

// A disconnect while the connect is pending gives that connect up, whether the host never
// answered it or accepted it and named no resource, also after the Status was read: its
// provider is freed at once on the control's thread, given up (a provider that would wait
// for its host's answer to its end does not), and the control connects anew at once, on a
// new connection. A second connect while one is pending is refused (20).
TEST_F(PrinterTest, ADisconnectGivesUpAPendingConnect) {
    const std::size_t live = support::Loopback()->Live();
    const auto connect = [&] {
        return CallBool(id::ConnectToHost, Text(kApp), Text(kSession), Variant::Bool(false));
    };
    for (bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "connect accepted, no resource" : "connect unanswered");
        ASSERT_TRUE(connect());
        if (accepted) Host()->CompleteConnect(0);
        EXPECT_FALSE(connect());
        EXPECT_EQ(CallShort(id::LastError), 20);
        EXPECT_EQ(CallShort(id::Status), hostcontrol::DEV_NOT_CONNECTED);

        const std::size_t givenUp = support::Loopback()->EndsGivenUp();
        EXPECT_TRUE(CallBool(id::DisconnectFromHost));
        EXPECT_EQ(CallShort(id::LastError), 0);
        EXPECT_EQ(control->Device().m_bConnectPending, 0);
        EXPECT_EQ(control->Device().m_nState, hostcontrol::DEV_NOT_CONNECTED);
        EXPECT_EQ(support::Loopback()->Live(), live);
        EXPECT_EQ(support::Loopback()->EndsGivenUp(), givenUp + 1);
        EXPECT_TRUE(control->Device().RetiredAll());

        // The new connect is a connection of its own (the given-up one is gone).
        ASSERT_TRUE(connect());
        EXPECT_EQ(support::Loopback()->Live(), live + 1);
        EXPECT_TRUE(CallBool(id::DisconnectFromHost));
        EXPECT_EQ(support::Loopback()->Live(), live);
    }
}

// The printer fires OnConnect before it handles the connect. A container that disconnects
// from that event, whether the connect succeeded or failed, and whether its handler then ran
// a modal wait or not, gives the connect up as a terminal's would: no connect is pending
// afterwards, the next connect is taken, and the connection whose callback was under way is
// freed after the delivery.
TEST_F(PrinterTest, ADisconnectFromTheConnectEventGivesTheConnectUp) {
    const std::size_t live = support::Loopback()->Live();
    const auto connect = [&] {
        return CallBool(id::ConnectToHost, Text(kApp), Text(kSession), Variant::Bool(false));
    };
    struct Row {
        const char* name;
        BRXError outcome;
        bool modalWait;
    };
    const Row rows[] = {{"connected", BRX_SUCCESS, false},
                        {"connected, modal wait in the handler", BRX_SUCCESS, true},
                        {"refused", BRX_REFUSED, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto sink = std::make_shared<DisconnectOnConnect>(*control, ev::OnConnect,
                                                          id::DisconnectFromHost, r.modalWait);
        platform::DWORD sinkCookie = 0;
        ASSERT_EQ(control->EventSource()->Advise(sink, &sinkCookie), platform::S_OK);
        ASSERT_TRUE(connect());
        Host()->CompleteConnect(r.outcome);
        static_cast<void>(control->EventSource()->Unadvise(sinkCookie));
        EXPECT_TRUE(sink->Disconnected());
        EXPECT_EQ(control->Device().m_bConnectPending, 0);
        EXPECT_EQ(control->Device().m_nState, hostcontrol::DEV_NOT_CONNECTED);
        EXPECT_TRUE(loop.PumpUntil([&] { return control->Device().RetiredAll(); }, 5000));
        EXPECT_EQ(support::Loopback()->Live(), live);

        ASSERT_TRUE(connect());
        EXPECT_EQ(support::Loopback()->Live(), live + 1);
        EXPECT_TRUE(CallBool(id::DisconnectFromHost));
        EXPECT_EQ(support::Loopback()->Live(), live);
    }
}

// Received messages: queued with OnReceive, read as text, as bytes (zeros kept, an empty
// queue giving one zero), codes 19 and 0; an error standing for a message is queued with
// its text; a message of a connection that is not current is dropped.
TEST_F(PrinterTest, ReceivedMessages) {
    ASSERT_TRUE(CallBool(id::ConnectToHost, Text(kApp), Text(kSession), Variant::Bool(false)));
    Host()->CompleteConnect(0);
    Host()->AssignResource("0A1B2C");
    TakeEvents();
    Host()->Deliver(std::string("A\0B", 3));
    Host()->Deliver("CD");
    Host()->Fail(1029, "A Protocol Error has occurred");
    Host()->Deliver("VU", 1028);  // not a message for a printer
    EXPECT_EQ(TakeEvents(),
              (std::vector<platform::DISPID>{ev::OnReceive, ev::OnReceive, ev::OnReceive}));
    EXPECT_EQ(CallBytes(id::ReceiveBString), (std::vector<std::uint8_t>{'A', 0, 'B', 0}));
    EXPECT_EQ(CallShort(id::LastError), 19);
    EXPECT_EQ(CallText(id::Data), "CD");
    EXPECT_EQ(CallText(id::ReceiveString), "A Protocol Error has occurred");
    EXPECT_EQ(CallShort(id::LastError), 0);
    EXPECT_EQ(CallBytes(id::BData), (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(CallShort(id::LastError), 17);

    // The host drops the line: queued messages go with it.
    Host()->Deliver("EF");
    Host()->Drop(1003);
    EXPECT_EQ(TakeEvents(), (std::vector<platform::DISPID>{ev::OnReceive, ev::OnDisconnect}));
    EXPECT_EQ(CallText(id::ReceiveString), "");
    EXPECT_EQ(CallShort(id::Status), 0);
    EXPECT_EQ(CallShort(id::LastError), 17);
}

// What a container reads of the error (LastError, then GetLastErrorMessage) when the control
// tells it of a failure: OnConnect, OnDisconnect or OnSend with false.
class ErrorReader final : public platform::IEventSink {
public:
    explicit ErrorReader(CPrinterCtrl& control) : m_control(control) {}
    void OnEvent(platform::DISPID event, std::span<const Variant> args) override {
        bool ok = true;
        if (args.size() != 1 || args[0].ToBool(ok) != platform::S_OK || ok) return;
        Variant code;
        Variant text;
        std::int16_t number = 0;
        std::string message;
        EXPECT_EQ(m_control.Invoke(id::LastError, platform::DispatchKind::Method, {}, &code),
                  platform::S_OK);
        EXPECT_EQ(
            m_control.Invoke(id::GetLastErrorMessage, platform::DispatchKind::Method, {}, &text),
            platform::S_OK);
        EXPECT_EQ(code.ToI2(number), platform::S_OK);
        EXPECT_EQ(text.ToBStr(message), platform::S_OK);
        seen.push_back(std::to_string(event) + " (" + std::to_string(number) + ") " + message);
    }
    std::vector<std::string> seen;

private:
    CPrinterCtrl& m_control;
};

// The event and what the container reads in its handler.
std::string Read(platform::DISPID event, BRXError code) {
    return std::to_string(event) + " (" + std::to_string(code) + ") " + BRXErrorText(code);
}

// A failure is told with its own code and that code's text, whatever the control recorded
// before: the provider's answer to the connect (waiting, or started), an earlier failure, a
// lost connection or a send that found none. Between the failures the control's code and
// text agree as well.
TEST_F(PrinterTest, AFailureIsToldWithItsOwnCodeAndText) {
    auto reader = std::make_shared<ErrorReader>(*control);
    platform::DWORD readerCookie = 0;
    ASSERT_EQ(control->EventSource()->Advise(reader, &readerCookie), platform::S_OK);
    auto connect = [&](BRXError answer) {
        support::Loopback()->SetConnectResult(answer);
        ASSERT_TRUE(CallBool(id::ConnectToHost, Text(kApp), Text(""), Variant::Bool(false)));
        EXPECT_EQ(CallShort(id::LastError), answer);
        EXPECT_EQ(CallText(id::GetLastErrorMessage),
                  answer == BRX_SUCCESS ? "There is no error" : BRXErrorText(answer));
    };
    struct Row {
        BRXError answer;   // the provider's answer to Connect
        BRXError failure;  // what the connect ends in
    };
    const Row rows[] = {{BRX_WAITING, BRX_REFUSED},
                        {BRX_WAITING, BRX_REFUSED},
                        {BRX_SUCCESS, BRX_NO_HOST_AVAILABLE},
                        {BRX_WAITING, BRX_TIMEOUT}};
    std::vector<std::string> want;
    for (const Row& r : rows) {
        connect(r.answer);
        Host()->CompleteConnect(r.failure);
        want.push_back(Read(ev::OnConnect, r.failure));
    }
    // Connected, then the line goes; the sends of the status that found no connection fail,
    // and so does the reconnect.
    connect(BRX_WAITING);
    Host()->CompleteConnect(0);
    Host()->AssignResource("0A1B2C");
    EXPECT_EQ(CallShort(id::LastError), 0);
    EXPECT_EQ(CallText(id::GetLastErrorMessage), "There is no error");
    Host()->CompleteSend(BRX_NO_CONNECT);
    Host()->Drop(BRX_CONNECTION_LOST);
    connect(BRX_WAITING);
    Host()->CompleteConnect(BRX_REFUSED);
    want.push_back(Read(ev::OnSend, BRX_NO_CONNECT));
    want.push_back(Read(ev::OnDisconnect, BRX_CONNECTION_LOST));
    want.push_back(Read(ev::OnConnect, BRX_REFUSED));
    EXPECT_EQ(reader->seen, want);
    static_cast<void>(control->EventSource()->Unadvise(readerCookie));
}

// Lock, UnLock, MonitorConnection and AboutBox.
TEST_F(PrinterTest, LockUnlockAndAboutBox) {
    EXPECT_TRUE(CallBool(id::Lock));
    EXPECT_TRUE(CallBool(id::UnLock));
    EXPECT_TRUE(CallBool(id::MonitorConnection, Variant::I4(0)));
    EXPECT_EQ(TakeEvents(), (std::vector<platform::DISPID>{ev::OnLock, ev::OnUnLock}));
    std::string shown;
    uikit::SetMessageSink(
        [&](const std::string& text, const std::string&, uikit::MessageIcon) { shown = text; });
    Call(id::AboutBox);
    uikit::SetMessageSink(nullptr);
    EXPECT_EQ(shown, "Printer Control, Version 1.0");
}

}  // namespace
}  // namespace hostcontrol_test
