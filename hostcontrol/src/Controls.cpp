/*
 * Implements the dispatch interface of the printer and terminal controls. Each control passes its
 * member table to CControlBase. Invoke finds the member by DISPID and checks the argument count.
 * InvokeShared then carries out the operation on the device and leaves control-specific operations
 * to InvokeOwn. Members that send, connect, receive or change system move the device's m_nState
 * into a busy state and back, and refuse with an error code when the state forbids the call. On
 * destruction each control pumps the event loop for a bounded time while it waits for its
 * connection to disconnect.
 */
#include "hostcontrol/Controls.h"

#include <functional>

#include "ControlArgs.h"
#include "brxapicfg/BRXConfig.h"
#include "hostcontrol/ControlIds.h"
#include "hostcontrol/DeviceErrors.h"
#include "hostcontrol/Lookups.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/ProgramEnd.h"
#include "uikit/Dialog.h"

namespace hostcontrol {

using platform::HRESULT;
using platform::Variant;

namespace {

// Each row maps a DISPID to an operation and to the exact argument count that Invoke requires.
// Here Data reads without touching the device state, while ReceiveString moves the device through
// the receiving state.
constexpr ControlMember kPrinterMembers[] = {
    {printer::Data, Op::Receive, 0},
    {printer::Resource, Op::Resource, 0},
    {printer::Status, Op::Status, 0},
    {printer::LastError, Op::LastError, 0},
    {printer::LastProtocolError, Op::LastProtocolError, 0},
    {printer::SendString, Op::SendString, 1},
    {printer::DisconnectFromHost, Op::DisconnectFromHost, 0},
    {printer::ReceiveString, Op::ReceiveAround, 0},
    {printer::GetLastErrorMessage, Op::GetLastErrorMessage, 0},
    {printer::GetLastProtocolErrorMessage, Op::GetLastProtocolErrorMessage, 0},
    {printer::GetDefaultSession, Op::GetDefaultSession, 2},
    {printer::SetDefaultSession, Op::SetDefaultSession, 2},
    {printer::GetDefaultEndSystem, Op::GetDefaultEndSystem, 2},
    {printer::SetDefaultEndSystem, Op::SetDefaultEndSystem, 2},
    {printer::AccumulateMessages, Op::AccumulateMessages, 1},
    {printer::TranslateMessages, Op::TranslateMessages, 1},
    {printer::ConfigureApplication, Op::ConfigureApplication, 2},
    {printer::ReleaseWaitingMessages, Op::ReleaseWaitingMessages, 0},
    {printer::ConnectToHost, Op::ConnectToHost, 3},
    {printer::Lock, Op::Lock, 0},
    {printer::UnLock, Op::UnLock, 0},
    {printer::MonitorConnection, Op::MonitorConnection, 1},
    {printer::ReceiveBString, Op::BytesAround, 1},
    {printer::BData, Op::Bytes, 1},
    {printer::AboutBox, Op::AboutBox, 0},
};

// Unlike the printer's table, the terminal's Data and BData both read through the receiving state,
// and there is no AboutBox.
constexpr ControlMember kTerminalMembers[] = {
    {terminal::LastError, Op::LastError, 0},
    {terminal::LastProtocolError, Op::LastProtocolError, 0},
    {terminal::Data, Op::ReceiveAround, 0},
    {terminal::Resource, Op::Resource, 0},
    {terminal::Status, Op::Status, 0},
    {terminal::SendString, Op::SendString, 1},
    {terminal::DisconnectFromHost, Op::DisconnectFromHost, 0},
    {terminal::ReceiveString, Op::ReceiveAround, 0},
    {terminal::ReceiveVUVEString, Op::ReceiveVUVE, 0},
    {terminal::GetLastErrorMessage, Op::GetLastErrorMessage, 0},
    {terminal::GetLastProtocolErrorMessage, Op::GetLastProtocolErrorMessage, 0},
    {terminal::GetDefaultEndSystem, Op::GetDefaultEndSystem, 2},
    {terminal::SetDefaultEndSystem, Op::SetDefaultEndSystem, 2},
    {terminal::GetDefaultSession, Op::GetDefaultSession, 2},
    {terminal::SetDefaultSession, Op::SetDefaultSession, 2},
    {terminal::AccumulateMessages, Op::AccumulateMessages, 1},
    {terminal::TranslateMessages, Op::TranslateMessages, 1},
    {terminal::ChangeSystem, Op::ChangeSystem, 1},
    {terminal::DisconnectEndSystem, Op::DisconnectEndSystem, 1},
    {terminal::LoopBackMessage, Op::LoopBackMessage, 1},
    {terminal::ConfigureApplication, Op::ConfigureApplication, 2},
    {terminal::MonitorConnection, Op::MonitorConnection, 1},
    {terminal::ReleaseWaitingMessages, Op::ReleaseWaitingMessages, 0},
    {terminal::ConnectToHost, Op::ConnectToHost, 3},
    {terminal::Lock, Op::Lock, 0},
    {terminal::UnLock, Op::UnLock, 0},
    {terminal::BData, Op::BytesAround, 1},
    {terminal::ReceiveBString, Op::BytesAround, 1},
};

// (name, out text) through a configuration getter; code 1 when it fails.
template <typename Get>
bool GetInto(CTREVODevice& device, std::span<const Variant> args, Get get) {
    std::string name;
    Variant* out = OutArg(args, 1);
    if (!out || platform::FAILED(TextArg(args, 0, name))) {
        device.SetError(3);
        return false;
    }
    std::string value;
    // Any nonzero result from the getter counts as a failure and is recorded as DEV_CONFIGURATION,
    // with the out argument left as it was.
    if (get(BRXConfig(), name, value) != 0) {
        device.SetError(DEV_CONFIGURATION);
        return false;
    }
    *out = Variant::BStr(value);
    return true;
}

template <typename Set>
bool SetFrom(CTREVODevice& device, std::span<const Variant> args, Set set) {
    std::string name;
    std::string value;
    // Both texts must convert; if either fails, the same error is recorded as GetInto records for
    // bad arguments.
    if (platform::FAILED(TextArg(args, 0, name)) || platform::FAILED(TextArg(args, 1, value))) {
        device.SetError(3);
        return false;
    }
    if (set(BRXConfig(), name, value) != 0) {
        device.SetError(DEV_CONFIGURATION);
        return false;
    }
    return true;
}

// Returns whether BRXAPIConfiguration gave a nonzero result, which is also the only case in which
// the session is written to the out argument.
bool ConfigureApplication(std::span<const Variant> args) {
    std::string app;
    Variant* out = OutArg(args, 1);
    if (!out || platform::FAILED(TextArg(args, 0, app))) return false;
    std::string session;
    const int result = BRXAPIConfiguration(app, &session);
    if (result != 0) *out = Variant::BStr(session);
    return result != 0;
}

// The connect arguments: application, session, shared flag (not used).
HRESULT ConnectArgs(std::span<const Variant> args, std::string& app, std::string& session) {
    bool shared = false;
    // Stops at the first argument that fails to convert and returns that argument's code.
    HRESULT hr = TextArg(args, 0, app);
    if (platform::SUCCEEDED(hr)) hr = TextArg(args, 1, session);
    if (platform::SUCCEEDED(hr)) hr = FlagArg(args, 2, shared);
    return hr;
}

// Runs the loop until done() holds, for at most limitMs of the clock and, once the program's
// end has begun, no longer than the end's deadline: an end that begins during the pump cuts
// it short to what is left of the end. True when done() holds; false when the time is up or
// the pump ended otherwise (the loop quits or is broken).
bool PumpWithinTheEnd(platform::EventLoop& loop, const std::function<bool()>& done,
                      platform::DWORD limitMs) {
    const platform::DWORD start = platform::CurrentClock().TickCount();
    for (;;) {
        // Unsigned subtraction keeps the elapsed time correct across a wraparound of the tick
        // counter.
        const platform::DWORD spent = platform::CurrentClock().TickCount() - start;
        const bool ending = platform::ProgramEnding();
        const platform::DWORD left =
            spent < limitMs ? platform::ProgramEndBounded(limitMs - spent) : 0;
        // With no time left, the caller still learns whether done() held at the last moment.
        if (left == 0) return done();
        // The pump also stops when the program's end begins or ceases, so the next round
        // recomputes left under the new bound.
        const auto over = [&] { return done() || platform::ProgramEnding() != ending; };
        if (!loop.PumpUntil(over, left)) return false;
        // A pump that returned because of an end change, without done() holding, goes round again.
        if (done()) return true;
    }
}

// A member taking one text.
template <typename Use>
Variant WithText(std::span<const Variant> args, HRESULT& hr, Use use) {
    std::string text;
    hr = TextArg(args, 0, text);
    // A failed text conversion leaves hr failed and returns an empty variant, so use runs only on
    // valid text.
    if (platform::FAILED(hr)) return {};
    return Variant::Bool(use(text));
}

}  // namespace

// ---- shared members ----

HRESULT CControlBase::Invoke(platform::DISPID id, platform::DispatchKind kind, Args args,
                             Variant* result) {
    // Exceptions from device or configuration calls become E_FAIL instead of crossing the dispatch
    // boundary.
    try {
        const ControlMember* member = nullptr;
        for (const ControlMember& m : m_members) {
            // There is no break, so when ids repeat the last matching row wins.
            if (m.id == id) member = &m;
        }
        // Every member is a method or a read-only property, so a property put is refused as not
        // found.
        if (!member || kind == platform::DispatchKind::PropertyPut)
            return platform::DISP_E_MEMBERNOTFOUND;
        // The argument count must match the table exactly before any conversion is tried.
        HRESULT hr = CheckCount(args, static_cast<std::size_t>(member->args));
        if (platform::FAILED(hr)) return hr;
        Variant value = InvokeShared(member->op, args, hr);
        if (platform::FAILED(hr)) return hr;
        // result may be null when the caller ignores the return value; the value is then dropped.
        if (result) *result = std::move(value);
        return platform::S_OK;
    } catch (...) {
        return platform::E_FAIL;
    }
}

Variant CControlBase::InvokeShared(Op op, Args args, HRESULT& hr) {
    CTREVODevice& d = TheDevice();
    // Setting a message option needs a connection. Without one, this records DEV_NO_CONNECTION and
    // returns false while hr stays successful.
    auto flagOption = [&](bool (CTREVODevice::*set)(int)) -> Variant {
        bool flag = false;
        hr = FlagArg(args, 0, flag);
        if (platform::FAILED(hr)) return {};
        if (d.m_nState == DEV_NOT_CONNECTED) {
            d.SetError(DEV_NO_CONNECTION);
            return Variant::Bool(false);
        }
        return Variant::Bool((d.*set)(flag ? 1 : 0));
    };
    // Byte reads return their data through the first argument, which must be a by-reference
    // variant; the member's own result stays empty.
    auto putBytes = [&](bool setState) -> Variant {
        Variant* out = OutArg(args, 0);
        if (!out) {
            hr = platform::DISP_E_TYPEMISMATCH;
            return {};
        }
        *out = ByteArrayOf(Receive(setState));
        return {};
    };
    switch (op) {
        case Op::Receive:
            return Variant::BStr(Receive(false));
        case Op::ReceiveAround:
            return Variant::BStr(Receive(true));
        case Op::Bytes:
            return putBytes(false);
        case Op::BytesAround:
            return putBytes(true);
        case Op::Resource:
            return Variant::BStr(d.m_strResource);
        case Op::Status:
            // GetStatus is narrowed to 16 bits for the I2 property.
            return Variant::I2(static_cast<std::int16_t>(d.GetStatus()));
        case Op::LastError:
            return Variant::I2(d.m_nLastError);
        case Op::LastProtocolError:
            return Variant::I2(d.m_nLastProtocolError);
        case Op::SendString:
            return WithText(args, hr, [&](const std::string& s) { return SendString(s); });
        case Op::ConnectToHost:
            return ConnectToHost(args, hr);
        case Op::DisconnectFromHost:
            return Variant::Bool(DisconnectFromHost());
        case Op::GetLastErrorMessage:
            return Variant::BStr(d.m_strLastError);
        case Op::GetLastProtocolErrorMessage:
            return Variant::BStr(d.m_strLastProtocolError);
        case Op::GetDefaultSession:
            return Variant::Bool(GetInto(d, args, [](BRXConfig c, auto& app, auto& session) {
                return c.GetDefaultSession(app, &session);
            }));
        case Op::SetDefaultSession:
            return Variant::Bool(SetFrom(d, args, [](BRXConfig c, auto& app, auto& session) {
                return c.SetDefaultSession(app, session);
            }));
        case Op::GetDefaultEndSystem:
            return Variant::Bool(GetInto(d, args, [](BRXConfig c, auto& session, auto& end) {
                return c.GetDefaultEndSystem(session, &end);
            }));
        case Op::SetDefaultEndSystem:
            return Variant::Bool(SetFrom(d, args, [](BRXConfig c, auto& session, auto& end) {
                return c.SetDefaultEndSystem(session, end);
            }));
        case Op::AccumulateMessages:
            return flagOption(&CTREVODevice::AccumulateMsg);
        case Op::TranslateMessages:
            return flagOption(&CTREVODevice::TranslateMsg);
        case Op::ConfigureApplication:
            return Variant::Bool(ConfigureApplication(args));
        case Op::ReleaseWaitingMessages:
            return Variant::Bool(d.ReleaseMessageQueue());
        // Lock and UnLock only fire the control's lock and unlock events with true; the device
        // itself is not asked to lock.
        case Op::Lock:
            FireFlag(m_events, m_lockEvent, true);
            return Variant::Bool(true);
        case Op::UnLock:
            FireFlag(m_events, m_unlockEvent, true);
            return Variant::Bool(true);
        case Op::MonitorConnection: {
            bool flag = false;
            hr = FlagArg(args, 0, flag);
            return Variant::Bool(true);
        }
        case Op::DisconnectEndSystem:
            return WithText(args, hr,
                            [&](const std::string& s) { return d.DisconnectEndSystem(s); });
        // Anything not shared goes to the control, and each control answers DISP_E_MEMBERNOTFOUND
        // for operations it lacks.
        default:
            return InvokeOwn(op, args, hr);
    }
}

bool CControlBase::SendString(const std::string& data) {
    CTREVODevice& d = TheDevice();
    // Both the connected flag and the state must show a connection. A device that is connected but
    // not idle, for example still receiving, is reported as busy instead.
    if (!d.m_bConnected || d.m_nState == DEV_NOT_CONNECTED) {
        d.SetError(DEV_NO_CONNECTION);
        return false;
    }
    if (d.m_nState != DEV_IDLE) {
        d.SetError(DEV_BUSY);
        return false;
    }
    // The state is held at sending only while Send runs, so a callback arriving meanwhile sees the
    // device busy.
    d.m_nState = DEV_SENDING;
    // Send takes a pointer to a mutable string, so it is given a copy instead of the caller's
    // text.
    std::string copy = data;
    const bool sent = d.Send(&copy);
    d.m_nState = DEV_IDLE;
    return sent;
}

Variant CControlBase::ConnectToHost(Args args, HRESULT& hr) {
    CTREVODevice& d = TheDevice();
    std::string app;
    std::string session;
    hr = ConnectArgs(args, app, session);
    if (platform::FAILED(hr)) return {};
    // A second connect while one is pending is refused before RefusesConnect is asked.
    if (d.m_bConnectPending) {
        d.SetError(DEV_CONNECT_IN_PROGRESS);
        return Variant::Bool(false);
    }
    // For the printer, any state other than not connected is refused here with
    // DEV_CONNECTION_LOST.
    if (RefusesConnect()) return Variant::Bool(false);
    d.m_nState = DEV_CONNECTING;
    const bool ok = d.Connect(app, session);
    // When a connect fails to start, the control chooses the state; the terminal stays idle if its
    // host table still holds connections.
    if (!ok) d.m_nState = StateAfterFailedConnect();
    return Variant::Bool(ok);
}

bool CControlBase::DisconnectFromHost() {
    CTREVODevice& d = TheDevice();
    if (d.m_nState == DEV_NOT_CONNECTED) {
        d.SetError(DEV_NO_CONNECTION);
        return false;
    }
    if (d.m_nState == DEV_DISCONNECTING) {
        d.SetError(DEV_DISCONNECT_IN_PROGRESS);
        return false;
    }
    // The state is set before Disconnect is called, so a callback fired during the call sees a
    // disconnect in progress.
    d.m_nState = DEV_DISCONNECTING;
    return d.Disconnect();
}

std::string CControlBase::Receive(bool setState) {
    CTREVODevice& d = TheDevice();
    // Only the Around variants move the state; plain reads leave it untouched.
    if (setState) d.m_nState = DEV_RECEIVING;
    std::string message;
    // A failed read gives an empty string rather than partial data.
    if (!d.Receive(&message)) message.clear();
    if (setState) d.m_nState = DEV_IDLE;
    return message;
}

bool CControlBase::DisconnectSettled() {
    const CTREVODevice& d = TheDevice();
    // Without a current connection, or with one whose provider refused the disconnect, no
    // callback can end the wait: a host that stopped answering would hold it to its limit.
    return d.m_bDisconnected == 1 || d.m_nState == DEV_NOT_CONNECTED || !d.DisconnectCanCome();
}

// Called from both control destructors. The time spent is bounded by limitMs, since every pump is
// given only what remains of it.
void CControlBase::WaitForDisconnect(platform::DWORD limitMs) {
    CTREVODevice& d = TheDevice();
    // A connect still pending is given up, not waited for: its provider ends what it began,
    // and a host that never answers the connect would hold the control's end the whole wait.
    if (d.m_bConnectPending) d.DropPendingConnect();
    if (d.m_nState == DEV_NOT_CONNECTED) return;
    // Whenever the device is idle its connection is disconnected: also one whose connect
    // completes during the wait, which would otherwise keep the wait going to its limit.
    const auto idle = [&] { return d.m_nState == DEV_IDLE && !d.m_bConnectPending; };
    // Without a current loop nothing can be pumped, so the loop below tries one disconnect and
    // breaks.
    platform::EventLoop* loop = platform::EventLoop::Current();
    const platform::DWORD start = platform::CurrentClock().TickCount();
    // Each round first disconnects an idle device and then pumps for what is left of limitMs. For
    // example, with a 3000 ms limit and 1200 ms spent, the pump gets at most 1800 ms.
    for (;;) {
        if (idle()) static_cast<void>(DisconnectFromHost());
        const platform::DWORD spent = platform::CurrentClock().TickCount() - start;
        // DisconnectFromHost leaves the device idle only when it was refused: not again.
        if (!loop || DisconnectSettled() || idle() || spent >= limitMs) break;
        // A pump that ends otherwise (its time is up, the loop quits or is broken) ends the
        // wait: asked again, a quitting loop would return at once, round and round.
        if (!PumpWithinTheEnd(
                *loop, [&] { return DisconnectSettled() || idle(); }, limitMs - spent))
            break;
    }
    // Whatever the wait gave, the current connection is disconnected before the device goes.
    if (d.m_pConn && d.m_nState != DEV_NOT_CONNECTED) static_cast<void>(d.Disconnect());
}

// ---- Printer ----

CPrinterCtrl::CPrinterCtrl()
    : CControlBase(kPrinterMembers, printer_event::OnLock, printer_event::OnUnLock),
      m_device(m_events) {}

// Runs before m_device and the base are destroyed, so the connection can still be disconnected
// through the device.
CPrinterCtrl::~CPrinterCtrl() {
    WaitForDisconnect(kPrinterDestroyWaitMs);
}

Variant CPrinterCtrl::InvokeOwn(Op op, Args /*args*/, HRESULT& hr) {
    switch (op) {
        case Op::AboutBox:
            uikit::ShowMessage("Printer Control, Version 1.0", uikit::MessageIcon::Information);
            return {};
        default:
            hr = platform::DISP_E_MEMBERNOTFOUND;
            return {};
    }
}

// Returning true stops ConnectToHost, which then reports false with this error recorded.
bool CPrinterCtrl::RefusesConnect() {
    if (m_device.m_nState == DEV_NOT_CONNECTED) return false;
    m_device.SetError(DEV_CONNECTION_LOST);
    return true;
}

// ---- Terminal ----

CTerminalCtrl::CTerminalCtrl()
    : CControlBase(kTerminalMembers, terminal_event::OnLock, terminal_event::OnUnLock),
      m_device(m_events) {}

CTerminalCtrl::~CTerminalCtrl() {
    WaitForDisconnect(kTerminalDestroyWaitMs);
}

// Disconnects and pumps for up to the terminal's destroy wait. It then returns false whenever a
// connection existed, so ending the session is refused while one exists; with no connection it
// agrees.
bool CTerminalCtrl::QueryEndSession() {
    if (!m_device.m_pConn) return true;
    static_cast<void>(DisconnectFromHost());
    if (platform::EventLoop* loop = platform::EventLoop::Current()) {
        static_cast<void>(PumpWithinTheEnd(
            *loop, [&] { return DisconnectSettled(); }, kTerminalDestroyWaitMs));
    }
    return false;
}

DevState CTerminalCtrl::StateAfterFailedConnect() {
    return m_device.m_HostTable.IsEmpty() ? DEV_NOT_CONNECTED : DEV_IDLE;
}

Variant CTerminalCtrl::InvokeOwn(Op op, Args args, HRESULT& hr) {
    CTerminal& d = m_device;
    switch (op) {
        case Op::ReceiveVUVE: {
            // Reading a VUVE message holds the receiving state, as the Around reads do.
            d.m_nState = DEV_RECEIVING;
            std::string message;
            if (!d.ReceiveVUVEMessage(&message)) message.clear();
            d.m_nState = DEV_IDLE;
            return Variant::BStr(message);
        }
        case Op::ChangeSystem:
            return WithText(args, hr, [&](const std::string& endSystem) {
                // The checks run in order: a connection, an idle device, then an end system listed
                // under the current session. Only after all three pass is the state held at
                // connecting for the change.
                if (d.m_nState == DEV_NOT_CONNECTED) {
                    d.SetError(DEV_NO_CONNECTION);
                    return false;
                }
                if (d.m_nState != DEV_IDLE) {
                    d.SetError(DEV_BUSY);
                    return false;
                }
                if (!EndSystemOfSession(d.m_strSession, endSystem)) {
                    d.SetError(DEV_BAD_END_SYSTEM);
                    return false;
                }
                d.m_nState = DEV_CONNECTING;
                const bool changed = d.ChangeSystem(endSystem);
                // The device returns to idle whether or not the change succeeded.
                d.m_nState = DEV_IDLE;
                return changed;
            });
        case Op::LoopBackMessage:
            return WithText(args, hr, [&](const std::string& data) {
                // Loop-back needs an idle device; the check for a connection is made by the device
                // itself.
                if (d.m_nState != DEV_IDLE) {
                    d.SetError(DEV_BUSY);
                    return false;
                }
                return d.LoopBackMessage(data);
            });
        default:
            hr = platform::DISP_E_MEMBERNOTFOUND;
            return {};
    }
}

}  // namespace hostcontrol
