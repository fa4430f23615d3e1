/*
 * Wraps one dispatch control made from kClassId and turns host-link calls into dispatch ids with
 * typed arguments. Create makes the control and ties the object to the event loop current on the
 * calling thread, registering it as a message target of that loop. Each call to the control goes
 * through Invoke, which calls the control directly on that loop's thread. From any other thread it
 * queues a Request in m_pending, posts kRunHandedWork and blocks until OnMessage, run by the loop
 * thread, has drained the queue. Until Create succeeds, Invoke returns E_POINTER.
 */
#include "core/HostCtrl.h"

#include <array>
#include <cstdio>

#include "core/TraceLog.h"
#include "platform/ComRegistry.h"
#include "platform/Event.h"
#include "platform/SocketAddress.h"

namespace core {

namespace {

// The message that tells the owning thread that work was handed to it.
constexpr platform::UINT kRunHandedWork = platform::WM_APP + 0x115;

using platform::DispatchKind;
using platform::Variant;

}  // namespace

// The class id that Create passes to CreateInstanceByClassId.
const platform::Guid CHostCtrl::kClassId{
    0x5A17C0D7, 0x9B2E, 0x4C61, {0xA3, 0xF4, 0x2D, 0x8E, 0x6B, 0x10, 0xC7, 0xA5}};

// One piece of work handed to the owning thread, and how far it got.
struct CHostCtrl::Request {
    // Only one side moves a request out of Pending, under cs: the owner thread to Running and then
    // Done, or the waiting caller to Dropped. Whoever changes Pending first decides whether the
    // work runs.
    enum State { Pending, Running, Done, Dropped };
    // Points at the caller's function, which lives only while the caller waits in
    // RunOnControlThread. For that reason the caller never returns while the state is Running.
    const std::function<void()>* work = nullptr;
    platform::Mutex cs;
    State state TREVO_GUARDED_BY(cs) = Pending;
    // Manual reset, so once set it stays signalled for both the first wait and the second wait in
    // RunOnControlThread.
    platform::Event done{platform::EventReset::Manual};
};

CHostCtrl::CHostCtrl() = default;

// Unregisters the window, so the loop no longer routes kRunHandedWork to a destroyed object.
CHostCtrl::~CHostCtrl() {
    if (m_pLoop && m_hWnd) m_pLoop->RemoveTarget(m_hWnd);
}

// A second call fails without touching the existing control. On failure m_strCreateError holds
// "(hr) text", which GetLastErrorMessage returns.
bool CHostCtrl::Create(platform::HWND hParent, std::uint32_t nID) {
    if (m_pControl) {
        m_strCreateError = "(0) The control has been created already.";
        return false;
    }
    m_hParent = hParent;
    m_nID = nID;
    std::shared_ptr<platform::IDispatch> control;
    const platform::HRESULT hr = platform::CreateInstanceByClassId(kClassId, &control);
    if (platform::FAILED(hr) || !control) {
        // snprintf cuts a longer error text to 599 characters plus the terminator.
        char text[600];
        std::snprintf(text, sizeof text, "(%d) %s", static_cast<int>(hr),
                      platform::ComLastErrorText().c_str());
        m_strCreateError = text;
        return false;
    }
    m_pControl = std::move(control);
    m_strCreateError.clear();
    // With no current loop, m_pLoop stays null, OnOwnerThread is always true and every call runs
    // on the caller's thread.
    m_pLoop = platform::EventLoop::Current();
    if (m_pLoop) m_hWnd = m_pLoop->AddTarget(*this);
    return true;
}

bool CHostCtrl::OnOwnerThread() const {
    return !m_pLoop || m_pLoop->IsLoopThread();
}

// Returns false only when the request is dropped before it starts: the post failed, or pCancel was
// signalled or the wait failed while the request was still Pending. Once the owner has set
// Running, the caller waits for Done and returns true.
bool CHostCtrl::RunOnControlThread(const std::function<void()>& work, platform::Waitable* pCancel) {
    if (OnOwnerThread() || !m_hWnd) {
        work();
        return true;
    }
    // Shared by the queue and the caller, so a request the caller dropped and left behind can
    // still be popped and skipped by the owner.
    auto request = std::make_shared<Request>();
    request->work = &work;
    {
        platform::Mutex::Guard lock(m_csPending);
        m_pending.push_back(request);
    }
    auto drop = [&] {
        platform::Mutex::Guard lock(request->cs);
        if (request->state != Request::Pending) return false;
        request->state = Request::Dropped;
        return true;
    };
    // If drop fails here, the owner already took the request while draining for an earlier post,
    // so the caller must wait as usual.
    if (!platform::PostMessage(m_hWnd, kRunHandedWork, 0, 0) && drop()) return false;
    std::array<platform::Waitable*, 2> objects{&request->done, pCancel};
    // Without pCancel only the done event is waited on, so the null second slot is never passed.
    const std::size_t count = pCancel ? 2 : 1;
    const platform::DWORD rc = platform::WaitForMultipleObjects(
        std::span<platform::Waitable* const>(objects.data(), count), false, platform::INFINITE);
    // WAIT_OBJECT_0 is the done event, the first in the array; any other result is the cancel
    // event or a failed wait.
    if (rc == platform::WAIT_OBJECT_0) return true;
    if (drop()) return false;
    // The owner has begun the work: it refers to the caller's values, so wait for its end.
    static_cast<void>(platform::WaitForSingleObject(request->done, platform::INFINITE));
    return true;
}

// One posted message drains every queued request, so several callers can be served by one message
// and later messages may find the queue empty.
platform::LRESULT CHostCtrl::OnMessage(platform::UINT msg, platform::WPARAM, platform::LPARAM) {
    if (msg != kRunHandedWork) return 0;
    for (;;) {
        std::shared_ptr<Request> request;
        {
            platform::Mutex::Guard lock(m_csPending);
            if (m_pending.empty()) break;
            request = std::move(m_pending.front());
            m_pending.pop_front();
        }
        {
            platform::Mutex::Guard lock(request->cs);
            // Dropped requests are skipped; their caller has already returned false.
            if (request->state != Request::Pending) continue;
            request->state = Request::Running;
        }
        (*request->work)();
        platform::Mutex::Guard lock(request->cs);
        request->state = Request::Done;
        request->done.Set();
    }
    return 0;
}

// hr starts as E_FAIL. If RunOnControlThread drops the request because the post failed, call never
// runs and E_FAIL is returned. A failure is traced and empties result.
platform::HRESULT CHostCtrl::Invoke(platform::DISPID id, DispatchKind kind,
                                    std::span<const Variant> args, Variant* result) {
    if (!m_pControl) {
        TRACE_FORMAT(2, "CHostCtrl::InvokeHelper():", "Dispatch id %d: no control",
                     static_cast<int>(id));
        return platform::E_POINTER;
    }
    platform::HRESULT hr = platform::E_FAIL;
    auto call = [&] { hr = m_pControl->Invoke(id, kind, args, result); };
    if (OnOwnerThread()) {
        call();
    } else {
        static_cast<void>(RunOnControlThread(call, nullptr));
    }
    if (platform::FAILED(hr)) {
        TRACE_FORMAT(2, "CHostCtrl::InvokeHelper():", "Dispatch id %d failed: 0x%08X",
                     static_cast<int>(id), static_cast<unsigned>(hr));
        if (result) result->Clear();
    }
    return hr;
}

// True only when the call succeeds and its result converts to a true boolean; any failure reads as
// false.
bool CHostCtrl::CallBool(platform::DISPID id, std::span<const Variant> args) {
    Variant result;
    if (platform::FAILED(Invoke(id, DispatchKind::Method, args, &result))) return false;
    bool value = false;
    return platform::SUCCEEDED(result.ToBool(value)) && value;
}

// Gives an empty string when the call fails. The text conversion's own result is ignored, so a
// failed conversion also gives whatever ToBStr left.
std::string CHostCtrl::CallString(platform::DISPID id, DispatchKind kind) {
    Variant result;
    std::string text;
    if (platform::SUCCEEDED(Invoke(id, kind, {}, &result))) {
        static_cast<void>(result.ToBStr(text));
    }
    return text;
}

std::string CHostCtrl::GetResource() {
    return CallString(DISPID_RESOURCE, DispatchKind::PropertyGet);
}

// Gives 0 when the property read fails.
std::int16_t CHostCtrl::GetLastError() {
    Variant result;
    std::int16_t code = 0;
    if (platform::SUCCEEDED(Invoke(DISPID_LASTERROR, DispatchKind::PropertyGet, {}, &result))) {
        static_cast<void>(result.ToI2(code));
    }
    return code;
}

bool CHostCtrl::SendString(const std::string& szData) {
    const std::array<Variant, 1> args{Variant::BStr(szData)};
    return CallBool(DISPID_SENDSTRING, args);
}

bool CHostCtrl::DisconnectFromHost() {
    return CallBool(DISPID_DISCONNECTFROMHOST, {});
}

std::string CHostCtrl::ReceiveString() {
    return CallString(DISPID_RECEIVESTRING, DispatchKind::Method);
}

std::string CHostCtrl::GetLastErrorMessage() {
    // Without a control the error to tell is why it could not be made.
    if (!m_pControl) return m_strCreateError;
    return CallString(DISPID_GETLASTERRORMESSAGE, DispatchKind::Method);
}

bool CHostCtrl::TranslateMessages(bool bTrlMsg) {
    const std::array<Variant, 1> args{Variant::Bool(bTrlMsg)};
    return CallBool(DISPID_TRANSLATEMESSAGES, args);
}

bool CHostCtrl::ConnectToHost(const std::string& szAppName, const std::string& szSession,
                              bool blShared) {
    const std::array<Variant, 3> args{Variant::BStr(szAppName), Variant::BStr(szSession),
                                      Variant::Bool(blShared)};
    return CallBool(DISPID_CONNECTTOHOST, args);
}

bool CHostCtrl::Lock() {
    return CallBool(DISPID_LOCK, {});
}

// Passes pvData by reference so the control fills it in place; the call's HRESULT is discarded and
// a null pointer does nothing.
void CHostCtrl::ReceiveBString(Variant* pvData) {
    if (!pvData) return;
    const std::array<Variant, 1> args{Variant::ByRef(*pvData)};
    static_cast<void>(Invoke(DISPID_RECEIVEBSTRING, DispatchKind::Method, args, nullptr));
}

// False when the control gave no byte array. For example {'h','i',0} gives "hi", and {'a',0,'b',0}
// gives "a\0b".
bool CHostCtrl::ReceiveBString(std::string& bytes) {
    Variant data;
    ReceiveBString(&data);
    std::vector<std::uint8_t> array;
    if (platform::FAILED(data.GetByteArray(array))) return false;
    // The array holds the message and one zero after it; zeros inside are the message's.
    if (!array.empty() && array.back() == 0) array.pop_back();
    bytes.assign(array.begin(), array.end());
    return true;
}

// Accepts only text that InetAddr converts and whose value does not have all 32 bits set.
bool CHostCtrl::IsValidHostAddress(const char* pszAddress) {
    if (!pszAddress) return false;
    const auto address = platform::InetAddr(pszAddress);
    return address && *address != 0xFFFFFFFFu;
}

}  // namespace core
