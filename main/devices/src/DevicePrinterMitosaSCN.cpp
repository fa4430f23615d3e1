/*
 * Drives a serially connected printer on behalf of a host link. Host messages arrive in
 * ReceiveFromHost and are sorted by their first byte and first two characters into an immediate
 * acknowledgement, a printer command, a PECTAB load or a coupon job, whose framed text is queued
 * for the send thread. The send thread writes the head buffer to the port. The receive thread
 * acknowledges each block to the printer, cuts complete replies out of m_ReceiveBuffer and passes
 * them to ProcessMessageFromDevice, which answers the host according to m_eMessageKind. A third
 * thread resends a pending host reply when m_pending says it is due; job state is guarded by
 * m_csCoupon, and replies for the host collect in m_outbox and are sent only after that lock is
 * released.
 */
#include "devices/DevicePrinterMitosaSCN.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/OperatorQuestion.h"
#include "core/TraceLog.h"
#include "core/VekaStrings.h"
#include "devices/CouponFrames.h"
#include "devices/DevicePrinterSettings.h"
#include "devices/LocalLinkSocket.h"
#include "platform/Time.h"
#include "platform/Wait.h"

namespace devices {

namespace {

constexpr const char* kClass = "CDevicePrinterMitosaSCN";
// Written to the printer by the port's ready step (see AttachPort); the bytes are sent as they
// stand.
constexpr std::array<std::uint8_t, 7> kInitialisation = {0x1B, 0x5B, 0x33, 0x3B, 0x33, 0x2F, 0x7B};

// C1 of a host message as it comes (EBCDIC letters).
constexpr std::uint8_t kEbcdicB = 0xC2;
// A kEbcdicC message is only acknowledged, and a kEbcdicE message confirms the reply last sent
// with SendPending.
constexpr std::uint8_t kEbcdicC = 0xC3;
constexpr std::uint8_t kEbcdicE = 0xC5;

}  // namespace

// Settings are read first so the host link and comm object exist. The port steps are then attached
// before anything can open the port, and the state is reset before the three threads start and
// read it.
CDevicePrinterMitosaSCN::CDevicePrinterMitosaSCN(const std::string& strDeviceKey)
    : m_store(m_registry, strDeviceKey) {
    TRACE_FORMAT(0, "CDevicePrinterMitosaSCN::CDevicePrinterMitosaSCN(..):",
                 "Version 1.4 Construct '%s'", strDeviceKey.c_str());
    // "Answer Back" is read from the device's key only.
    std::uint32_t dwAnswerBack = 0;
    // The lambda writes into dwAnswerBack by reference, so it must run inside Read while this
    // local is alive; it reads only on a pass that is not the defaults pass.
    CDevicePrinterSettings::CKind kind;
    kind.line = CDevicePrinterSettings::eLine::Serial;
    kind.readBeforeLineFeed = [&](CDevicePrinterSettings::CPass& pass) {
        if (!pass.Defaults()) pass.Read("Answer Back", dwAnswerBack);
    };
    const CDevicePrinterSettings settings = CDevicePrinterSettings::Read(strDeviceKey, kind);
    std::string strSession;
    std::unique_ptr<core::CHostTrevo> pHost = settings.MakeHostLink(strDeviceKey, strSession);
    m_pComm = settings.MakeComm();
    AttachPort();
    // The host link is moved in here, so pHost is empty afterwards; the code reaches the link
    // through m_pHost and tests it for null.
    PreCreateDevice(strDeviceKey, settings.strName, strSession, settings.strType, std::move(pHost));
    if (m_pHost) m_pHost->SetDeviceStatus(core::NORMAL_STATUS);
    m_strHostText.reserve(kHostTextInitialSize);
    ResetPrinter();

    const TraceLabel label(
        "CDevicePrinterMitosaSCN::CDevicePrinterMitosaSCN(..): AfxBeginThread():");
    // A failed start only records the last error and construction goes on, so the object can exist
    // with fewer than three threads running.
    if (!StartSendThread([this] { SendThread(); })) SetLastError(TRACE_LAST_ERROR(label));
    if (!StartReceiveThread([this] { ReceiveFromDeviceThreadLoop(); }))
        SetLastError(TRACE_LAST_ERROR(label));
    m_pHostTimeoutThread = std::make_unique<platform::Thread>("HostTimeout");
    if (!m_pHostTimeoutThread->Start([this] { HostTimeoutThread(); }))
        SetLastError(TRACE_LAST_ERROR(label));
}

// Threads are stopped and joined before the port is closed, so none of them is still using m_pComm
// when it closes.
CDevicePrinterMitosaSCN::~CDevicePrinterMitosaSCN() {
    TRACE_FORMAT(0, "CDevicePrinterMitosaSCN::~CDevicePrinterMitosaSCN():", "Destruct '%s'",
                 m_strDeviceKey.c_str());
    StopThreads();
    // Clearing the flag ends HostTimeoutThread's loop even before its stop request is seen.
    m_bHostTimeoutRunning = false;
    if (m_pHostTimeoutThread) {
        m_pHostTimeoutThread->Stop();
        static_cast<void>(m_pHostTimeoutThread->Join());
    }
    platform::CriticalSection::Guard port(m_port.Lock());
    if (m_pComm->GetPortState() != core::PORT_CLOSED) static_cast<void>(m_pComm->PortClose());
}

// Unlike the destructor, the wait for the time-out thread is bounded by kShutDownWaitMs; if it
// runs out, the thread is only traced and left unjoined.
void CDevicePrinterMitosaSCN::ShutDown() {
    CDevice::ShutDown();
    m_bHostTimeoutRunning = false;
    if (!m_pHostTimeoutThread) return;
    m_pHostTimeoutThread->Stop();
    if (platform::WaitForSingleObject(*m_pHostTimeoutThread, kShutDownWaitMs) !=
        platform::WAIT_OBJECT_0) {
        TRACE_FORMAT(2, "CDevicePrinterMitosaSCN::ShutDown(): ::WaitForSingleObject():",
                     "'%s', Failed to end HostTimeout thread", m_strDeviceKey.c_str());
        return;
    }
    static_cast<void>(m_pHostTimeoutThread->Join());
}

// --- The host road -----------------------------------------------------------------------

void CDevicePrinterMitosaSCN::VerdictAckOnly() {
    SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
    SendAckNow();
}

// The host link judges the message first, and its verdict is returned unchanged unless it asks for
// the buffer to go to the device and the host to be acked. Only then do c1 and the first two
// characters choose the path. Paths that handle the message here return IGNORE_BUFFER_FROM_HOST
// after sending what they need themselves.
core::eDeviceAction CDevicePrinterMitosaSCN::ReceiveFromHost() {
    std::string msg;
    if (!TakeHostMessage(TraceLabel(kClass, "ReceiveFromHost"), msg))
        return core::IGNORE_BUFFER_FROM_HOST;
    // c1 is taken before MsgFromHost sees msg. An empty message gets 0, which matches no letter,
    // so it takes the default branch below.
    const std::uint8_t c1 = msg.empty() ? 0 : static_cast<std::uint8_t>(msg[0]);
    core::eDeviceAction verdict = m_pHost->MsgFromHost(msg);

    // A reset that needs only an ack instead clears the printer state and asks the printer for
    // status; the status reply then acks the host.
    if (verdict == core::ACK_HOST_ONLY && m_pHost->m_bResetReceived) {
        FlushAndAskStatus();
        return core::IGNORE_BUFFER_FROM_HOST;
    }
    // Done whatever the verdict: an acknowledgement held back for the confirmed reply is sent now,
    // and an empty result sends nothing.
    if (c1 == kEbcdicE) {
        const std::string ack = m_pending.Confirm();
        TRACE_FORMAT(0, "CDevicePrinter::ReceiveFromHost():", "E Msg Received : Pending Ack :%s",
                     ack.c_str());
        if (!ack.empty()) SendToHost(ack);
    }
    if (verdict != core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST) return verdict;
    // Any letter other than B, C or E is text added to the job without starting it. A job can
    // therefore arrive over several messages, and the next B message that reaches the end of this
    // method appends its text and starts the job.
    switch (c1) {
        case kEbcdicC:
            return core::ACK_HOST_ONLY;
        case kEbcdicB:
            break;
        case kEbcdicE:
            return core::IGNORE_BUFFER_FROM_HOST;
        default:
            AppendHostText(msg);
            return core::ACK_HOST_ONLY;
    }
    // R1 asks for the stored SCN: the host is acked at once, then answered with a D reply that
    // stays pending until an E message confirms it.
    if (msg.compare(0, 2, "R1") == 0) {
        m_pHost->SetDeviceStatus(core::NORMAL_STATUS);
        SendAckNow();
        // Example: if the next letter is X and ReadScn returns "0001", the reply is
        // "DXAW*PEMRSOK7QSC0001".
        std::string reply = std::string("D") + NextSequenceLetter() + "AW*PEMRSOK7QSC" + ReadScn();
        static_cast<void>(m_pHost->MsgFromATB2(reply, false));
        SendPending(reply);
        return core::IGNORE_BUFFER_FROM_HOST;
    }
    const std::string head = msg.substr(0, 2);
    // These four commands go to the printer as they are, tracked as KIND_HOST_COMMAND so that the
    // printer's reply is relayed to the host.
    if (head == "PS" || head == "PC" || head == "AA" || head == "CT") {
        SendPrinterCommand(head, KIND_HOST_COMMAND);
        return core::IGNORE_BUFFER_FROM_HOST;
    }
    // Any other B message is the last piece of a job: the host is acked before the text is
    // appended and the job starts.
    m_pHost->MaintainTSNThenHold();
    SendAckNow();
    AppendHostText(msg);
    StartJob();
    return core::IGNORE_BUFFER_FROM_HOST;
}

// The abort flag is raised only while the state is reset and is cleared before the port is claimed
// again, so the PS command below can still be written.
void CDevicePrinterMitosaSCN::FlushAndAskStatus() {
    TRACE_FORMAT(0, "Before Flush CDevicePrinterMitosaSCN::ReceiveFromHost():", "'%s'",
                 m_strDeviceKey.c_str());
    m_pComm->SetAbortWrite(true);
    ResetPrinter();
    TRACE_FORMAT(0, "CDevicePrinter::OnHostReceive():", "After m_pHost->FlushDeviceBuffer()");
    m_pComm->SetAbortWrite(false);
    // The result is ignored: the status command is queued even if the port could not be held.
    static_cast<void>(PrinterATB2Get(CDevicePrinterPort::eHolder::Send));
    SendPrinterCommand("PS", KIND_STATUS);
}

// Command, kind and count are stored under m_csCoupon before the frame is queued, so a reply or
// time-out sees the right kind. Starting at 1 allows two resends in RetryAfterNoReply (1→2, 2→3,
// then abort).
void CDevicePrinterMitosaSCN::SendPrinterCommand(const std::string& command, int eKind) {
    {
        platform::Mutex::Guard lock(m_csCoupon);
        m_strPrinterMessage = command;
        m_nRetryCount = 1;
        m_eMessageKind = eKind;
    }
    MsgToATB2Create(command);
    WakeBoth();
}

void CDevicePrinterMitosaSCN::AppendHostText(const std::string& text) {
    platform::Mutex::Guard lock(m_csCoupon);
    // The buffer grows as far as the new piece needs.
    m_strHostText += text;
}

// Raising the generation makes a pending Ask return no answer. Text starting "PT" is a PECTAB load
// and "TK" a coupon job; any other text stays in m_strHostText with nothing sent.
void CDevicePrinterMitosaSCN::StartJob() {
    platform::Mutex::Guard lock(m_csCoupon);
    // A question about the job before this one changes nothing once answered.
    ++m_nGeneration;
    if (m_strHostText.compare(0, 2, "PT") == 0) {
        m_eMessageKind = KIND_PECTAB;
        m_nRetryCount = 1;
        // The code is stored before the frame is queued, so it is kept even if the printer never
        // answers.
        StorePectabTransactionCode();
        MsgToATB2Create(m_strHostText);
        WakeBoth();
    } else if (m_strHostText.compare(0, 2, "TK") == 0) {
        m_eMessageKind = KIND_COUPON;
        // Only the first coupon is printed here; the later ones follow from m_job.OnReply as each
        // reply arrives.
        m_job.SplitHostText(m_strHostText, *this);
        m_job.BuildCoupons(*this);
        m_job.PrintCurrentCoupon(*this);
    }
}

void CDevicePrinterMitosaSCN::StorePectabTransactionCode() {
    // The code is the five characters at 12–16, so shorter text stores nothing. Example: for a
    // 20-character text, character 5 and characters 12 to 16 are passed.
    if (m_strHostText.size() < 17) return;
    m_store.StorePectabCode(m_strHostText[5], m_strHostText.substr(12, 5));
}

void CDevicePrinterMitosaSCN::SendAckNow() {
    if (m_pHost) SendToHost(m_pHost->MsgAckToHostCreate());
}

void CDevicePrinterMitosaSCN::SendPending(const std::string& reply) {
    // The send time lets HostTimeoutThread resend the reply until an E message confirms it; a
    // reply containing "ERR" puts the device offline.
    m_pending.Set(reply, platform::CurrentTime());
    SendToHost(reply);
    SetDeviceState(reply.find("ERR") != std::string::npos ? core::DEVICE_OFFLINE
                                                          : core::DEVICE_ONLINE_AVAILABLE);
}

void CDevicePrinterMitosaSCN::QueueToHost(const std::string& text, bool bPending) {
    // Called while m_csCoupon is held; SendEach later sends the entries in order after the lock is
    // released, and the flag marks a reply sent as pending.
    m_outbox.emplace_back(text, bPending);
}

void CDevicePrinterMitosaSCN::QueueAck() {
    QueueToHost(m_pHost->MsgAckToHostCreate(), false);
}

std::vector<std::pair<std::string, bool>> CDevicePrinterMitosaSCN::TakeOutbox() {
    std::vector<std::pair<std::string, bool>> out;
    // The swap leaves m_outbox empty, so no entry is sent twice.
    out.swap(m_outbox);
    return out;
}

void CDevicePrinterMitosaSCN::SendEach(const std::vector<std::pair<std::string, bool>>& out) {
    for (const auto& [text, bPending] : out) {
        if (bPending) {
            SendPending(text);
        } else {
            SendToHost(text);
        }
    }
}

// --- Framing and the port ----------------------------------------------------------------

void CDevicePrinterMitosaSCN::MsgToATB2Create(const std::string& text) {
    // Text that cannot be framed is dropped without a trace, and no retry state changes.
    const auto frame =
        MakeCouponFrame({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (!frame) return;
    // Without a host link the second argument is false.
    QueueHostFrame(*frame, m_pHost && m_pHost->IsCompleteMessage());
    TRACE_FORMAT(0, TraceLabel(kClass, "MsgToATB2Create"), "'%s'", m_strDeviceKey.c_str());
    TraceLog().TraceData(0, frame->data(), static_cast<int>(frame->size()));
}

// The send thread writes the frame and the receive thread starts waiting for the reply.
void CDevicePrinterMitosaSCN::WakeBoth() {
    SendToDeviceThreadWakeUp(true);
    ReceiveFromDeviceThreadWakeUp(true);
}

// The ready step empties the receive buffer so that bytes from before are not taken as a reply,
// then writes kInitialisation; a failed write only records the error.
void CDevicePrinterMitosaSCN::AttachPort() {
    CDevicePrinterPort::CSteps steps;
    steps.ready = [this] {
        {
            platform::Mutex::Guard buffer(m_csReceiveBuffer);
            m_ReceiveBuffer.clear();
        }
        TRACE_FORMAT(0, TraceLabel(kClass, "PrinterATB2Get"), "'%s', Sending initialisation string",
                     m_strDeviceKey.c_str());
        core::CMessageBuffer init;
        init.SetData(kInitialisation);
        if (!m_pComm->PortWrite(init)) SetLastError(m_pComm->GetLastError());
    };
    m_port.Attach(*m_pComm, std::move(steps));
}

// When Hold reports a freshly opened port, the printer gets kInitialisationPauseMs before it is
// used; the pause ends early if the thread is stopping. A Failed hold returns false and the caller
// gives up.
bool CDevicePrinterMitosaSCN::PrinterATB2Get(CDevicePrinterPort::eHolder holder) {
    // The thread holds the port only once the printer had its time for the initialisation.
    const CDevicePrinterPort::eHold hold = m_port.Hold(holder, false);
    if (hold == CDevicePrinterPort::eHold::Failed) return false;
    if (hold == CDevicePrinterPort::eHold::Opened) {
        Pause(kInitialisationPauseMs);
        ReceiveFromDeviceThreadWakeUp(true);
    }
    m_port.MarkHeld(holder);
    return true;
}

void CDevicePrinterMitosaSCN::ClearBusy(CDevicePrinterPort::eHolder holder) {
    m_port.LetGo(holder);
}

void CDevicePrinterMitosaSCN::PortHealthCheck() {
    // m_csPortCheck keeps checks from overlapping. A good probe sets the device available unless
    // it is offline, so a check alone never brings an offline device back.
    platform::Mutex::Guard check(m_csPortCheck);
    m_port.WhenFree([this] {
        if (!m_pComm->PortStatus()) {
            SetLastError(m_pComm->GetLastError());
        } else {
            SetDeviceStateUnlessOffline(core::DEVICE_ONLINE_AVAILABLE);
        }
    });
}

void CDevicePrinterMitosaSCN::ResetPrinter() {
    platform::Mutex::Guard lock(m_csCoupon);
    ResetPrinterLocked();
}

// Expects m_csCoupon to be held. Raising the generation makes any operator question still open for
// the old job return no answer.
void CDevicePrinterMitosaSCN::ResetPrinterLocked() {
    TRACE_FORMAT(0, TraceLabel(kClass, "ResetPrinter"), "Reset Printer called");
    DropHeadUnlessInUse();
    m_strHostText.clear();
    m_job.Clear();
    ++m_nGeneration;
    m_eMessageKind = KIND_NONE;
    m_bAwaitingReply = false;
    m_strPrinterMessage.clear();
    m_nRetryCount = 0;
}

// --- The send thread ---------------------------------------------------------------------

void CDevicePrinterMitosaSCN::SendFailed(const core::CSendLoopStyle&) {
    {
        // The host sends a job it hears failed again, whole: the text of this try goes, or
        // the next try would be added to it and the job printed twice.
        platform::Mutex::Guard lock(m_csCoupon);
        if (m_eMessageKind == KIND_PECTAB || m_eMessageKind == KIND_COUPON) m_strHostText.clear();
    }
    // Without a host link nothing is reported, but the send claim on the port is released either
    // way.
    if (m_pHost) {
        m_pHost->SetDeviceStatus(core::DEVICE_UNABLE_TO_ACCEPT_DATA);
        SetDeviceState(core::DEVICE_OFFLINE);
        SendAckNow();
    }
    ClearBusy(CDevicePrinterPort::eHolder::Send);
}

void CDevicePrinterMitosaSCN::SendToDeviceOutputOver(core::eTimeOutResult) {
    PortHealthCheck();
}

void CDevicePrinterMitosaSCN::SendThread() {
    core::CSendLoopStyle style;
    style.bMoreToCome = true;
    style.bStopSkipsRound = false;
    style.dwPauseMs = 10;
    SendToDeviceThreadLoop(style);
}

// Returns true when nothing is queued. If the port cannot be held or written, the frame is dropped
// unwritten and false is returned.
bool CDevicePrinterMitosaSCN::SendToDevice() {
    // Only the send-thread loop writes: the device is busy from here to the outcome.
    SetDeviceState(core::DEVICE_ONLINE_BUSY);
    const TraceLabel label(kClass, "SendToDevice");
    core::CMessageBuffer* head = TakeHeadBuffer();
    if (!head) return true;
    TRACE_FORMAT(0, label, "'%s'", m_strDeviceKey.c_str());
    if (!PrinterATB2Get(CDevicePrinterPort::eHolder::Send)) {
        DropHeadUnwritten();
        return false;
    }
    if (!m_pComm->PortWrite(*head)) {
        TRACE_FORMAT(0, label, "Error Occured:WakingReceiveThread ");
        ReceiveFromDeviceThreadWakeUp(true);
        SetLastError(m_pComm->GetLastError());
        DropHeadUnwritten();
        return false;
    }
    // The reply window in ReceiveTimeOut is measured from this write.
    m_bAwaitingReply = true;
    m_timeSendToDevice = platform::CurrentTime();
    m_timeLastWrite = m_timeSendToDevice;
    TRACE_FORMAT(0, label, "Written Data:WakingReceiveThread ");
    ReceiveFromDeviceThreadWakeUp(true);
    CountWritten(label, *head);
    // A head of type 0 keeps the send claim on the port after the write; any other type releases
    // it.
    if (head->Type() != 0) ClearBusy(CDevicePrinterPort::eHolder::Send);
    ReleaseHeadBuffer();
    return true;
}

// --- The receive thread ------------------------------------------------------------------

std::optional<platform::DWORD> CDevicePrinterMitosaSCN::ReceiveRoundOver(bool bReceived) {
    // A failed round puts the device offline and releases the receive claim, and a 100 instead of
    // 10 is returned as the pause before the next round.
    if (!bReceived) {
        if (m_pHost) m_pHost->SetDeviceStatus(core::DEVICE_UNABLE_TO_ACCEPT_DATA);
        SetDeviceState(core::DEVICE_OFFLINE);
        ClearBusy(CDevicePrinterPort::eHolder::Receive);
    }
    switch (ReceiveTimeOut()) {
        case core::TIMEOUT_OFFLINE:
        case core::TIMEOUT_INCOMPLETE_MSG:
            PortHealthCheck();
            ReceiveFromDeviceThreadGoToSleep();
            Pause(500);
            // A reply still awaited after the 500 pause leads to a resend or an abort, unless the
            // receive thread is stopping.
            if (m_bAwaitingReply && ReceiveFromDeviceThreadIsRunning()) RetryAfterNoReply();
            break;
        case core::TIMEOUT_COMPLETE_MSG:
            PortHealthCheck();
            ReceiveFromDeviceThreadGoToSleep();
            break;
        default:
            break;
    }
    // A port that fails at once is not tried again without a pause.
    return bReceived ? 10 : 100;
}

// Times are in platform::CurrentTime units. Example: with a write at 100 and the last data at 90,
// an awaited reply times out once now exceeds 130; with no reply awaited and data at 90, the
// message counts as complete after 93.
core::eTimeOutResult CDevicePrinterMitosaSCN::ReceiveTimeOut() {
    if (GetDeviceState() == core::DEVICE_OFFLINE) {
        TRACE_FORMAT(0, TraceLabel(kClass, "ReceiveFromDeviceThreadTimeOut"),
                     "'%s', TIMEOUT_OFFLINE", m_strDeviceKey.c_str());
        return core::TIMEOUT_OFFLINE;
    }
    // An awaited reply is given its time from the write it answers, or from the last data.
    const std::int64_t now = platform::CurrentTime();
    if (!m_bAwaitingReply) {
        if (now > m_timeReceiveFromDevice + 3) {
            TRACE_FORMAT(0, TraceLabel(kClass, "ReceiveFromDeviceThreadTimeOut"),
                         "'%s', TIMEOUT_COMPLETE_MSG", m_strDeviceKey.c_str());
            return core::TIMEOUT_COMPLETE_MSG;
        }
    } else if (now > std::max<std::int64_t>(m_timeReceiveFromDevice, m_timeLastWrite) + 30) {
        TRACE_FORMAT(0, TraceLabel(kClass, "ReceiveFromDeviceThreadTimeOut"),
                     "'%s', TIMEOUT_INCOMPLETE_MSG", m_strDeviceKey.c_str());
        return core::TIMEOUT_INCOMPLETE_MSG;
    }
    return core::TIMEOUT_NONE;
}

// m_pCouponLock lets Ask, called from m_job, release this lock while the operator is asked.
void CDevicePrinterMitosaSCN::RetryAfterNoReply() {
    const TraceLabel label(kClass, "ReceiveFromDeviceThread");
    // Only a host message makes the printer await a reply: without a host link there is none.
    if (!m_pHost) return;
    platform::Mutex::Guard lock(m_csCoupon);
    m_pCouponLock = &lock;
    switch (m_eMessageKind) {
        case KIND_STATUS:
        case KIND_HOST_COMMAND:
        case KIND_PECTAB:
            if (m_nRetryCount < 3) {
                TRACE_FORMAT(0, label, "Retrying again");
                // The lock is dropped while the port is claimed because the claim can pause;
                // PECTAB resends skip the claim.
                if (m_eMessageKind != KIND_PECTAB) {
                    lock.Unlock();
                    static_cast<void>(PrinterATB2Get(CDevicePrinterPort::eHolder::Send));
                    lock.Lock();
                }
                ++m_nRetryCount;
                MsgToATB2Create(m_eMessageKind == KIND_PECTAB ? m_strHostText
                                                              : m_strPrinterMessage);
                WakeBoth();
            } else {
                TRACE_FORMAT(0, label, "Aborting");
                // After the third try the job is abandoned: the host is told the device cannot
                // accept data and is acked.
                m_bAwaitingReply = false;
                m_pHost->SetDeviceStatus(core::DEVICE_UNABLE_TO_ACCEPT_DATA);
                ResetPrinterLocked();
                QueueAck();
            }
            break;
        case KIND_COUPON:
            m_job.OnNoReply(*this);
            break;
        default:
            break;
    }
    // Cleared before the lock goes, and the outbox is taken under the lock but sent after it.
    m_pCouponLock = nullptr;
    const std::vector<std::pair<std::string, bool>> out = TakeOutbox();
    lock.Unlock();
    SendEach(out);
}

bool CDevicePrinterMitosaSCN::ReceiveFromDevice() {
    const TraceLabel label(kClass, "ReceiveFromDevice");
    if (!PrinterATB2Get(CDevicePrinterPort::eHolder::Receive)) return false;
    // Per the traces, 0 means data, 2 a port error, and anything else a time-out.
    switch (m_pComm->PortReadWaitForReceive(kReceiveWaitMs)) {
        case 0: {
            TRACE_FORMAT(0, label, "'%s', PORT_RECEIVED", m_strDeviceKey.c_str());
            core::CMessageBuffer block;
            if (!m_pComm->PortRead(block)) {
                SetLastError(m_pComm->GetLastError());
                return false;
            }
            const auto bytes = block.Data();
            block.TraceBuffer();
            if (bytes.empty()) break;
            TRACE_FORMAT(0, label, "'%s', Received Data", m_strDeviceKey.c_str());
            m_timeReceiveFromDevice = platform::CurrentTime();
            // A block starting with kCouponIgnoredLead only refreshes the data time; it is neither
            // acked nor buffered.
            if (bytes[0] == kCouponIgnoredLead) break;
            core::CMessageBuffer ack;
            ack.SetData(std::array<std::uint8_t, 1>{kCouponAck});
            // Every other block is acked to the printer with kCouponAck before it is buffered; a
            // failed ack only records the error.
            if (!m_pComm->PortWrite(ack)) SetLastError(m_pComm->GetLastError());
            WakeBoth();
            CountDeviceReceived(bytes.size());
            {
                platform::Mutex::Guard lock(m_csReceiveBuffer);
                m_ReceiveBuffer.insert(m_ReceiveBuffer.end(), bytes.begin(), bytes.end());
            }
            if (!SendRepliesToHost()) {
                if (m_pHost) SetLastError(m_pHost->GetLastError());
                return false;
            }
            break;
        }
        case 2:
            TRACE_FORMAT(0, label, "'%s', PORT_ERROR", m_strDeviceKey.c_str());
            SetLastError(m_pComm->GetLastError());
            return false;
        default:
            TRACE_FORMAT(0, label, "'%s', PORT Timeout", m_strDeviceKey.c_str());
            break;
    }
    // Each round that returns true releases the receive claim, time-outs included; false returns
    // leave that to ReceiveRoundOver.
    ClearBusy(CDevicePrinterPort::eHolder::Receive);
    return true;
}

bool CDevicePrinterMitosaSCN::SendRepliesToHost() {
    for (;;) {
        std::optional<std::string> reply;
        {
            platform::Mutex::Guard lock(m_csReceiveBuffer);
            // The buffer lock is held only while cutting, so ProcessMessageFromDevice takes
            // m_csCoupon without holding it.
            reply = CutCouponReply(m_ReceiveBuffer);
        }
        if (!reply) return true;
        TRACE_FORMAT(0, "Recieve Printer Message : CDevicePrinterMitosaSCN::SendToHost():",
                     "'%s', Buffer:", m_strDeviceKey.c_str());
        TraceLog().TraceData(0, reinterpret_cast<const std::uint8_t*>(reply->data()),
                             static_cast<int>(reply->size()));
        ProcessMessageFromDevice(*reply);
    }
}

void CDevicePrinterMitosaSCN::ProcessMessageFromDevice(const std::string& reply) {
    const TraceLabel label(kClass, "ProcessMessageFromDevice");
    // Replies are only awaited for host messages: without a host link there is none.
    if (!m_pHost) return;
    platform::Mutex::Guard lock(m_csCoupon);
    m_pCouponLock = &lock;
    const int kind = m_eMessageKind;
    TRACE_FORMAT(0, label, "'%s', case MSG type %d", m_strDeviceKey.c_str(), kind);
    m_bAwaitingReply = false;
    TraceLog().TraceData(0, reinterpret_cast<const std::uint8_t*>(reply.data()),
                         static_cast<int>(reply.size()));

    const bool bOK = CCouponJob::IsGood(reply);
    const bool bERR = CCouponJob::IsError(reply);
    const char code = CCouponJob::ErrorCode(reply);
    // A reply made for the host: its acknowledgement waits for the host's confirmation.
    const auto replyToHost = [&](char cStatus, const std::string& text) TREVO_REQUIRES(m_csCoupon) {
        m_pHost->SetDeviceStatus(cStatus);
        const std::string ack = m_pHost->MsgAckToHostCreate();
        ResetPrinterLocked();
        m_pending.HoldAck(ack);
        QueueToHost(text, true);
    };
    switch (kind) {
        case KIND_STATUS:
            // A status reply that is neither good nor an error changes nothing but the awaited
            // flag; the kind stays KIND_STATUS.
            if (bOK) {
                m_eMessageKind = KIND_NONE;
                m_pHost->SetDeviceStatus(core::NORMAL_STATUS);
                QueueAck();
                SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
                ResetPrinterLocked();
            } else if (bERR) {
                m_eMessageKind = KIND_NONE;
                m_pHost->SetDeviceStatus(core::DEVICE_UNABLE_TO_ACCEPT_DATA);
                QueueAck();
                ResetPrinterLocked();
                SetDeviceState(core::DEVICE_OFFLINE);
            }
            break;
        case KIND_HOST_COMMAND:
        case KIND_PECTAB:
            // A host command's reply is always relayed, a PECTAB reply only when good. Example:
            // for reply "ABCDEF" with next letter X, the text is "W*DXAW*PEMDEF".
            if (kind == KIND_HOST_COMMAND || bOK) {
                m_eMessageKind = KIND_NONE;
                replyToHost(core::NORMAL_STATUS, std::string("W*D") + NextSequenceLetter() +
                                                     "AW*PEM" +
                                                     (reply.size() > 3 ? reply.substr(3) : ""));
            } else if (bERR && (code == '8' || code == '9')) {
                m_eMessageKind = KIND_NONE;
                replyToHost(code == '8' ? core::NORMAL_STATUS : core::DEVICE_UNABLE_TO_ACCEPT_DATA,
                            std::string("W*D") + NextSequenceLetter() + "AW*TTSERR" + code +
                                (reply.size() > 7 ? reply.substr(7) : ""));
            } else if (bERR) {
                m_eMessageKind = KIND_NONE;
                m_pHost->SetDeviceStatus(core::DEVICE_UNABLE_TO_ACCEPT_DATA);
                QueueAck();
                ResetPrinterLocked();
            }
            break;
        case KIND_COUPON:
            m_job.OnReply(reply, *this);
            break;
        default:
            TRACE_FORMAT(0, label, "'%s', MSG status none ERROR", m_strDeviceKey.c_str());
            break;
    }
    m_pCouponLock = nullptr;
    const std::vector<std::pair<std::string, bool>> out = TakeOutbox();
    lock.Unlock();
    SendEach(out);
}

// --- The host time-out thread ------------------------------------------------------------

void CDevicePrinterMitosaSCN::HostTimeoutThread() {
    // Checks every 100, and the stop event ends the wait early.
    while (m_bHostTimeoutRunning && !m_pHostTimeoutThread->StopRequested()) {
        if (const std::optional<std::string> again = m_pending.Due(platform::CurrentTime())) {
            SendToHost(*again);
            TRACE_FORMAT(0, "CDevice::HostTimeoutCheckThread():", "'%s', Timeout period Occured",
                         m_strDeviceKey.c_str());
        }
        static_cast<void>(platform::WaitForSingleObject(m_pHostTimeoutThread->StopEvent(), 100));
    }
    TRACE_FORMAT(0, "CDevice::HostTimeoutCheckThread():", "'%s', Exiting Thread",
                 m_strDeviceKey.c_str());
}

// Returns early when the thread's stop event is signalled.
void CDevicePrinterMitosaSCN::Pause(platform::DWORD dwMs) {
    static_cast<void>(platform::WaitForSingleObject(ThreadStopEvent(), dwMs));
}

// --- The job's side ----------------------------------------------------------------------

std::string CDevicePrinterMitosaSCN::ReadScn() {
    return m_store.ReadScn();
}

void CDevicePrinterMitosaSCN::AdvanceScn() {
    m_store.AdvanceScn();
}

void CDevicePrinterMitosaSCN::StoreScnFromReply(const std::string& reply) {
    m_store.StoreScnFromReply(reply);
}

std::string CDevicePrinterMitosaSCN::RetrievePectabCode(char chPectab) {
    std::string code = m_store.RetrievePectabCode(chPectab);
    TRACE_FORMAT(0, "CDevicePrinterMitosaSCN::RetrievePectabTransactionCode():",
                 "chPectab=%c, szResult=%s", chPectab, code.c_str());
    return code;
}

char CDevicePrinterMitosaSCN::NextSequenceLetter() {
    // The user-interface thread and the receive thread both take letters.
    char current = m_chSequence;
    char next;
    // If another thread takes a letter between the load and the exchange, current is reloaded and
    // the letter worked out again, so no two callers get the same letter.
    do {
        next = current;
        devices::NextSequenceLetter(next);
    } while (!m_chSequence.compare_exchange_weak(current, next));
    return next;
}

// Called from the job with m_csCoupon held through m_pCouponLock. Queued host texts are sent
// before the lock is dropped for the question, which the stop event can cancel. No answer is
// returned if the job was reset or restarted meanwhile or the receive thread is stopping.
std::optional<int> CDevicePrinterMitosaSCN::Ask(std::uint32_t nStringId, std::uint32_t style) {
    const std::uint64_t generation = m_nGeneration;
    platform::Mutex::Guard* lock = m_pCouponLock;
    std::vector<std::pair<std::string, bool>> out = TakeOutbox();
    if (lock) lock->Unlock();
    SendEach(out);
    int answer;
    {
        core::CQuestionCancel cancel(&ThreadStopEvent());
        answer = core::AskOperator(core::LoadVekaString(nStringId), style);
    }
    if (lock) lock->Lock();
    if (generation != m_nGeneration || !ReceiveFromDeviceThreadIsRunning()) return std::nullopt;
    return answer;
}

// Clearing the buffer keeps leftovers from earlier replies from being cut as this coupon's reply.
void CDevicePrinterMitosaSCN::PrintCoupon(const std::string& coupon) {
    SetDeviceState(core::DEVICE_ONLINE_BUSY);
    m_eMessageKind = KIND_COUPON;
    {
        platform::Mutex::Guard lock(m_csReceiveBuffer);
        m_ReceiveBuffer.clear();
    }
    MsgToATB2Create(coupon);
    WakeBoth();
    SetDeviceState(core::DEVICE_ONLINE_BUSY);
}

// Expects m_csCoupon to be held. The ack is built before the reset; with bHoldAck it waits for the
// host's confirmation, and otherwise it is queued ahead of the D message.
void CDevicePrinterMitosaSCN::FinishJob(char cStatus, const std::string& strDMessage,
                                        bool bHoldAck) {
    m_bAwaitingReply = false;
    m_pHost->SetDeviceStatus(cStatus);
    const std::string ack = m_pHost->MsgAckToHostCreate();
    TRACE_FORMAT(0, "CDevicePrinterMitosaSCN::ProcessMessageFromDevice():", "DMessage %s",
                 strDMessage.c_str());
    if (bHoldAck) {
        ResetPrinterLocked();
        m_pending.HoldAck(ack);
        QueueToHost(strDMessage, true);
    } else {
        QueueToHost(ack, false);
        QueueToHost(strDMessage, true);
        ResetPrinterLocked();
    }
}

}  // namespace devices
