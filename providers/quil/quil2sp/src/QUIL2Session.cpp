// The adapter's life, its worker and the library's event callbacks. The session file and
// the configuration answers are in QUIL2SessionFile.cpp, the log slots in QUIL2SessionLog.cpp.
#include "quil2sp/QUIL2Session.h"

#include <cassert>
#include <chrono>

#include "platform/Text.h"
#include "platform/Time.h"
#include "quil/RoutePort.h"
#include "quil2sp/ConnectResult.h"

namespace QUIL2SessionNS {

namespace {

using P = UTKLogger::CPriority;

// How often the worker looks at its stop flag when nothing wakes it.
constexpr std::chrono::milliseconds kWorkerWake{1000};

// Counts from 1 across every session of the process; SectionName uses it to name a pooled
// session's section.
std::uint32_t NextIdentity() {
    static std::atomic<std::uint32_t> next{0};
    return ++next;
}

}  // namespace

QUIL2Session::QUIL2Session(IAdapterOwner* owner) : m_owner(owner), m_identity(NextIdentity()) {}

QUIL2Session::~QUIL2Session() {
    // The worker may be in the owner; it is ended here and cannot end itself.
    assert(!m_worker.Started() || m_worker.Id() != platform::GetCurrentThreadId());
    // The order matters: the stop flag and the stop event wake the worker out of Take, Terminate
    // runs before m_terminating makes BuildLocalContext hand back empty text, and the owner is
    // cleared only after the join, since Act reads it.
    m_stop = true;
    m_events.Post(kEventStop);
    Terminate();
    m_terminating = 1;
    (void)m_worker.Join();
    m_owner = nullptr;
}

void QUIL2Session::SetLogger(quilprov::Log log) {
    platform::Mutex::Guard guard(m_logLock);
    m_log = std::move(log);
}

quilprov::Log QUIL2Session::Logger() const {
    platform::Mutex::Guard guard(m_logLock);
    return m_log;
}

void QUIL2Session::StartWorker() {
    if (m_worker.Started()) return;
    // m_workerDone is set only after ThreadProc returns, whichever way it ends.
    if (!m_worker.Start([this] {
            ThreadProc();
            m_workerDone = true;
        })) {
        Logger().Line(quilprov::kError, "\\QUIL2SP\\QUIL2Session", 100,
                      "m_QUIL2Session.Connect thread failed to start");
    }
}

void QUIL2Session::ThreadProc() {
    if (m_stop) return;
    for (;;) {
        // The bounded wait means a stop flag set without any event is still seen within
        // kWorkerWake, one second.
        const std::optional<WorkerEvent> event = m_events.Take(kWorkerWake);
        if (event && !m_stop) Act(*event);
        if (m_stop) return;
    }
}

void QUIL2Session::Act(const WorkerEvent& event) {
    // The owner is read once, so a clear made during one event does not split it.
    IAdapterOwner* owner = m_owner;
    switch (event.index) {
        case kEventReceive:
            if (owner != nullptr) owner->ProcessReceive(event.value, m_stop);
            break;
        case kEventConnect:
            if (owner == nullptr) break;
            owner->CompleteConnect(MapConnectResult(event.value), m_stop);
            // A connect value of 0 is success, and only then is the resource event fired, after
            // the connect completes.
            if (event.value == 0) owner->FireResource(m_stop);
            break;
        case kEventDisconnect:
            if (owner != nullptr) owner->FireDisconnect(event.value, m_stop);
            break;
        case kEventHostAddress: {
            const std::string address = platform::ToUpperAscii(event.text);
            // The address is compared upper-cased; the pooled LNIATA as an address changes no RID.
            if (address == quil::kPooledLniata || owner == nullptr) break;
            owner->SetRid(address);
            owner->FireResource(m_stop);
            break;
        }
        case kEventStop:
            m_stop = true;
            break;
        default:
            break;
    }
}

void QUIL2Session::OnReceive(int value) {
    Log(P::INFO, "QUIL2Session::OnReceive", "ReleaseSemaphore");
    m_events.Post(kEventReceive, value);
    // Sleep(0) gives up the rest of the time slice, giving other threads, the worker among them, a
    // chance to run.
    platform::Sleep(0);
}

// Goes through the same queue as a library disconnect, so the worker handles both alike.
void QUIL2Session::ReportDisconnected(int error) {
    m_events.Post(kEventDisconnect, error);
}

// Posts nothing: the host-available announcement is dropped.
void QUIL2Session::OnHostAvailable(bool) {}

void QUIL2Session::OnConnect(int error) {
    Log(P::INFO, "QUIL2Session::OnConnect", "ReleaseSemaphore RetCode %d", error);
    m_events.Post(kEventConnect, error);
}

void QUIL2Session::OnDisconnect(int error) {
    Log(P::INFO, "QUIL2Session::OnDisconnect", "ReleaseSemaphore");
    m_events.Post(kEventDisconnect, error);
}

void QUIL2Session::OnHostAddress(char* address, bool) {
    Log(P::INFO, "QUIL2Session::OnHostAddress", "ReleaseSemaphore");
    m_events.Post(kEventHostAddress, 0, address != nullptr ? address : "");
}

void QUIL2Session::OnURLNotification(char*, int) {}

// Reports 0 and leaves the name unchanged.
int QUIL2Session::GetConfigFileName(UTKString::CString&) {
    return 0;
}

}  // namespace QUIL2SessionNS
