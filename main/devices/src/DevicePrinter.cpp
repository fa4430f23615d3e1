/*
 * Drives a serial printer that prints host text, with an optional port initialisation and a
 * bag-tag text mode. OnHostReceive counts each host word, judges it in ReceiveFromHost and hands
 * the verdict on, and on a CR word it first opens and initialises a closed port. The send thread's
 * SendToDevice takes the head buffer, opens and initialises a closed port under m_port's lock,
 * writes the buffer and keeps it on failure. SendFailed can then make the thread sleep until a
 * later host word clears m_bWaitingAfterFailure. Word counters tie each verdict to the buffer
 * taken, so only a word that came after the take ends that wait.
 */
#include "devices/DevicePrinter.h"

#include <array>

#include "core/TraceLog.h"
#include "devices/DevicePrinterSettings.h"
#include "platform/Time.h"
#include "platform/Wait.h"

namespace devices {

namespace {

constexpr const char* kOnHostReceive = "CDevicePrinter::OnHostReceive():";
constexpr const char* kSend = "CDevicePrinter::SendToDevice():";
// The thread sleeps this long after the initialisation string and again after the form string,
// while it holds the port lock.
constexpr platform::DWORD kInitialisationPauseMs = 2000;
constexpr std::uint8_t kEbcdicB = 0xC2;
constexpr std::uint8_t kEbcdicC = 0xC3;
constexpr std::uint8_t kEbcdicR = 0xD9;

// Lengths are given explicitly so that zero bytes inside the strings are kept.
const std::string kInitialisation(
    "\x02\x73\x1B\x0B\x20\x20\x0F\x10\x1B\x5B\x32\x3B\x32\x2F\x7B"
    "\x1B\x12\x03\x59",
    19);
const std::string kSheetFeeder(
    "\x1B\x40\x1B[0;1!u\x1B[2;2/{\x1B"
    "C?\x1B[115r\x1BO\x1B[0;0;0;0;0;0#u\x1BN\x05\x00\x1B[1;1!u\x1B[2$p",
    58);
const std::string kTractor(
    "\x1B\x40\x1B[0;1!u\x1B"
    "C?\x1B[115r\x1BO\x1B[0;0;0;0;0;0#u\x1BN\x05\x00\x1B[1;1!u\x1B[6$p",
    51);

}  // namespace

CDevicePrinter::CDevicePrinter(const std::string& strDeviceKey, bool bPortInitialisation)
    : m_bPortInitialisation(bPortInitialisation) {
    TRACE_FORMAT(0, "CDevicePrinter::CDevicePrinter(..):", "Construct '%s'", strDeviceKey.c_str());
    // ReadSettings makes the host link, calls PreCreateDevice and attaches the port before the
    // send thread starts.
    ReadSettings(strDeviceKey);
    if (!StartSendThread([this] { SendThread(); }))
        SetLastError(TRACE_LAST_ERROR("CDevicePrinter::CDevicePrinter(..): AfxBeginThread():"));
}

void CDevicePrinter::ReadSettings(const std::string& strDeviceKey) {
    CDevicePrinterSettings::CKind kind;
    kind.line = CDevicePrinterSettings::eLine::SerialOnCOM;
    if (m_bPortInitialisation) {
        // Bin Choice is read only with port initialisation on, since only InitialisePrinter uses
        // it; otherwise it stays empty.
        kind.readAfterTerminator = [this](CDevicePrinterSettings::CPass& pass) {
            pass.Read("Bin Choice", m_strBinChoice);
        };
    }
    const CDevicePrinterSettings settings = CDevicePrinterSettings::Read(strDeviceKey, kind);
    std::string strSession;
    std::unique_ptr<core::CHostTrevo> pHost = settings.MakeHostLink(strDeviceKey, strSession);
    PreCreateDevice(strDeviceKey, settings.strName, strSession, settings.strType, std::move(pHost));
    m_pComm = settings.MakeComm();
    AttachPort();
}

CDevicePrinter::~CDevicePrinter() {
    TRACE_FORMAT(0, "CDevicePrinter::~CDevicePrinter():", "Destruct '%s'", m_strDeviceKey.c_str());
    // Threads stop before the device is released, so no write can still be running.
    StopThreads();
    ReleaseDevice();
}

// --- Host messages ----------------------------------------------------------------------

void CDevicePrinter::Acknowledge(char cStatus) {
    // Without a host link there is nobody to answer, so the status is not set either.
    if (!m_pHost) return;
    m_pHost->SetDeviceStatus(cStatus);
    SendToHost(m_pHost->MsgAckToHostCreate());
}

void CDevicePrinter::AcknowledgeWritten(char cStatus) {
    if (!m_pHost) return;
    m_pHost->SetDeviceStatus(cStatus);
    SendToHost(MsgAckForWritten());
}

core::eDeviceAction CDevicePrinter::ReceiveFromHost() {
    // Only bag-tag mode builds printer text here; otherwise the base class handles the word.
    if (!m_bBagTag) return CDevice::ReceiveFromHost();
    std::string text;
    if (!TakeHostMessage("CDevice::ReceiveFromHost():", text)) return core::IGNORE_BUFFER_FROM_HOST;
    const core::eDeviceAction verdict = m_pHost->MsgFromHost(text);
    // Any verdict other than send-and-ack goes back unchanged, and nothing is queued.
    if (verdict != core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST) return verdict;
    const bool bComplete = m_pHost->IsCompleteMessage();
    const std::optional<std::string> out =
        MessagePrinterCreate(text, m_pHost->GetHostC1() == kEbcdicB);
    if (out) {
        QueueHostMessage(*out, bComplete);
    } else {
        // A suppressed "CT" page is not printed, but the host is still acknowledged at once.
        SendToHost(m_pHost->MsgAckToHostCreate());
    }
    return verdict;
}

std::optional<std::string> CDevicePrinter::MessagePrinterCreate(const std::string& text,
                                                                bool bEndsDocument) {
    std::string out;
    out.reserve(text.size() + 2);
    // Example at document start: "AC?B" becomes ";AB". Later pieces of the same document are
    // copied unchanged.
    if (m_bStartOfDocument) {
        out += ';';
        m_bStartOfDocument = false;
        if (text.compare(0, 2, "CT") == 0) m_bCT = true;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Each "C?" pair is dropped, while a lone "C" at the end is kept.
            if (text[i] == 'C' && i + 1 < text.size() && text[i + 1] == '?') {
                ++i;
                continue;
            }
            out += text[i];
        }
    } else {
        out += text;
    }
    // The flag is captured before the end-of-document reset, so the last page of a "CT" document
    // is suppressed as well.
    const bool bCT = m_bCT;
    if (bEndsDocument) {
        // A form feed closes the document, and the next text starts a new one.
        out += '\x0C';
        m_bStartOfDocument = true;
        m_bLastPage = true;
        m_bCT = false;
    }
    // The trace shows text[1] and text[2], or a space where the text is too short.
    TRACE_FORMAT(0, "CDevicePrinter::MessagePrinterCreate():", "'%s', Ascii C1C2=%c%c",
                 m_strDeviceKey.c_str(), text.size() > 1 ? text[1] : ' ',
                 text.size() > 2 ? text[2] : ' ');
    TraceLog().TraceData(0, reinterpret_cast<const std::uint8_t*>(out.data()),
                         static_cast<int>(out.size()));
    if (bCT) return std::nullopt;
    return out;
}

void CDevicePrinter::OnHostReceive() {
    const char* const key = m_strDeviceKey.c_str();
    // The word number is taken before judging and is later compared with m_nWordsAtTake of the
    // buffer the send thread took.
    const std::uint64_t nWord = ++m_nHostWords;
    const core::eDeviceAction verdict = ReceiveFromHost();
    if (m_pHost && m_pHost->GetHostC1() == kEbcdicC && m_pHost->GetHostC2() == kEbcdicR) {
        TRACE_FORMAT(0, kOnHostReceive, "CR Received %s", key);
        // The port is looked at under its lock only while closed: an open port may be in a
        // long write of the send thread. Once taken, the lock is held to the end.
        if (m_pComm->GetPortState() == core::PORT_CLOSED && m_bPortInitialisation) {
            platform::CriticalSection::Guard port(m_port.Lock());
            // The state is checked again under the lock, since the send thread may have opened the
            // port meanwhile. A failure to open or initialise answers the host and skips the
            // verdict.
            if (m_pComm->GetPortState() == core::PORT_CLOSED &&
                (!GetDevice() || !InitialisePrinter())) {
                // The reset is answered here: no flush is left pending for the next write.
                m_pHost->ClearResetSeen();
                Acknowledge(core::DEVICE_UNABLE_TO_ACCEPT_DATA);
                GetStatisticsForDeviceHost();
                return;
            }
            ActOnHostVerdict(verdict, nWord);
            return;
        }
    }
    ActOnHostVerdict(verdict, nWord);
}

bool CDevicePrinter::EndWaitAfterFailure(std::uint64_t nWord) {
    // Example: a buffer taken after 5 words keeps waiting on word 5, and word 6 ends the wait.
    // exchange lets only one caller see true.
    return nWord > m_nWordsAtTake && m_bWaitingAfterFailure.exchange(false);
}

void CDevicePrinter::ActOnHostVerdict(core::eDeviceAction verdict, std::uint64_t nWord) {
    // The word is stored so the Verdict methods can read it from m_nVerdictWord.
    m_nVerdictWord = nWord;
    AnswerHostVerdict(verdict);
}

void CDevicePrinter::VerdictToDevice() {
    m_pComm->ForgetStoppedWrite();
    TRACE_FORMAT(0, kOnHostReceive, "SEND_BUFFER_TO_DEVICE_AND_ACK_HOST:");
    // A new message is a new attempt for a buffer kept after a failure too; the message the
    // send thread took already may have failed before it gets here.
    static_cast<void>(EndWaitAfterFailure(m_nVerdictWord));
    SendToDeviceThreadWakeUp(true);
    // Each new message starts with a fresh retry count.
    m_iRetryCounter = 0;
}

void CDevicePrinter::VerdictAckOnly() {
    m_pComm->SetFlushWrite(false);
    bool bFlushed = true;
    // A flush runs only after a reset and at most once per taken buffer, since SendToDevice sets
    // m_bFlushAllowed again on each take.
    if (m_pHost && m_pHost->m_bResetSeen && m_bFlushAllowed) {
        m_pComm->SetFlushWrite(true);
        bFlushed = FlushDeviceBuffer(1);
        // On a failed flush the host is told the device cannot take data, the reset stays seen and
        // the device state is left unchanged.
        if (!bFlushed) Acknowledge(core::DEVICE_UNABLE_TO_ACCEPT_DATA);
        m_bFlushAllowed = false;
    }
    TRACE_FORMAT(0, kOnHostReceive, "After m_pHost->FlushDeviceBuffer()");
    m_pComm->SetFlushWrite(false);
    if (!bFlushed) return;
    if (m_pHost) {
        m_pHost->ClearResetSeen();
        SendToHost(m_pHost->MsgAckToHostCreate());
    }
    SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
}

void CDevicePrinter::VerdictIgnore() {
    SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
    TRACE_FORMAT(0, kOnHostReceive, "Ignoring Buffer from host");
    // The thread is woken only if this word ended a wait after failure.
    if (EndWaitAfterFailure(m_nVerdictWord)) SendToDeviceThreadWakeUp(true);
}

void CDevicePrinter::VerdictRepeat() {
    // A repeated word is answered as out of sequence, with no change of state.
    Acknowledge(core::TSN_OUT_OF_SEQUENCE);
}

bool CDevicePrinter::InitialisePrinter() {
    const char* const key = m_strDeviceKey.c_str();
    TRACE_FORMAT(0, kOnHostReceive, "'%s', Sending initialisation string", key);
    core::CMessageBuffer init;
    init.SetData(kInitialisation);
    // Both callers hold the port lock. Only a failure of this first string marks the printer as
    // not initialised; the form string's result is ignored.
    if (!m_pComm->PortWrite(init)) {
        SetLastError(m_pComm->GetLastError());
        return false;
    }
    platform::Sleep(kInitialisationPauseMs);
    TRACE_FORMAT(0, kOnHostReceive, "'%s', Sending Form Initialisation", key);
    // "Manual Sheet Feeder" sends no form string, "Tractor Feeder" sends kTractor, and any other
    // choice, an empty one included, sends kSheetFeeder.
    if (m_strBinChoice != "Manual Sheet Feeder") {
        core::CMessageBuffer form;
        form.SetData(m_strBinChoice == "Tractor Feeder" ? kTractor : kSheetFeeder);
        static_cast<void>(m_pComm->PortWrite(form));
        platform::Sleep(kInitialisationPauseMs);
    }
    TRACE_FORMAT(0, kOnHostReceive, "'%s', Completed Port initialisation", key);
    return true;
}

// --- The send thread --------------------------------------------------------------------

void CDevicePrinter::SendRoundBegins() {
    m_iRetryCounter = 0;
}

void CDevicePrinter::SendWritten(const core::CSendLoopStyle&) {
    KeepHeadBuffer();
    // A written buffer is answered with NORMAL_STATUS through the written-message ack.
    AcknowledgeWritten(core::NORMAL_STATUS);
}

void CDevicePrinter::SendFailed(const core::CSendLoopStyle&) {
    // A kept buffer waits for the host's next word. The flag is set before the answer, since
    // that word may come at once; when it has come (the flag is cleared) before the thread
    // sleeps, the thread goes on.
    m_bWaitingAfterFailure = !m_handOff.IsEmpty();
    // After a reset the failure is not reported to the host and the device state is kept.
    if (!m_pHost || !m_pHost->m_bResetSeen) {
        if (m_pHost) m_pHost->SetDeviceStatus(core::DEVICE_UNABLE_TO_ACCEPT_DATA);
        SetDeviceState(core::DEVICE_OFFLINE);
        if (m_pHost) SendToHost(MsgAckForWritten());
    }
    KeepHeadBuffer();
    // The thread sleeps only when a buffer was kept, and pSleepsUntilWoken lets it go on once a
    // host word clears the flag.
    if (m_bWaitingAfterFailure) SendToDeviceThreadGoToSleep();
}

void CDevicePrinter::SendToDeviceOutputOver(core::eTimeOutResult) {
    // The device is released after each output round; a later write opens the port again when it
    // finds it closed.
    ReleaseDevice();
    SetDeviceStateUnlessOffline(core::DEVICE_ONLINE_AVAILABLE);
}

void CDevicePrinter::SendThread() {
    core::CSendLoopStyle style;
    style.bOfflineOnlySleeps = true;
    style.bMoreToCome = true;
    // Message buffers may follow one another, writes may sleep, and a round times out after 3
    // seconds.
    style.iTimeOutSeconds = 3;
    style.bWriteMaySleep = true;
    style.dwPauseMs = 10;
    style.pSleepsUntilWoken = &m_bWaitingAfterFailure;
    SendToDeviceThreadLoop(style);
    // The device is released once the loop ends, also when the thread is stopped.
    ReleaseDevice();
}

bool CDevicePrinter::SendToDevice() {
    const char* const key = m_strDeviceKey.c_str();
    TRACE_FORMAT(0, kSend, "'%s'", key);
    // Each take allows one flush in VerdictAckOnly and records how many host words had come in by
    // then.
    m_bFlushAllowed = true;
    m_nWordsAtTake = m_nHostWords.load();
    core::CMessageBuffer* head = TakeHeadBuffer();
    // A null head means the queue was flushed after the wake, and that counts as success.
    if (!head) return true;  // flushed meanwhile
    platform::CriticalSection::Guard port(m_port.Lock());
    if (m_pComm->GetPortState() == core::PORT_CLOSED) {
        // When the port cannot be opened, the buffer is kept only with port initialisation on;
        // otherwise it is dropped unwritten.
        if (!GetDevice()) {
            if (m_bPortInitialisation) {
                KeepHeadBuffer();
            } else {
                DropHeadUnwritten();
            }
            return false;
        }
        if (m_bPortInitialisation && !InitialisePrinter()) {
            KeepHeadBuffer();
            port.Unlock();  // the answer may wait for the user-interface thread
            AcknowledgeWritten(core::DEVICE_UNABLE_TO_ACCEPT_DATA);
            return false;
        }
    }
    if (!m_pComm->PortWrite(*head)) {
        SetLastError(m_pComm->GetLastError());
        // m_iRetryCounter counts failed writes; SendRoundBegins and each new message reset it.
        TRACE_FORMAT(2, kSend, "%d Retry Counter", ++m_iRetryCounter);
        if (m_pHost && m_pHost->m_bResetSeen) m_pComm->ForgetStoppedWrite();
        KeepHeadBuffer();
        return false;
    }
    m_timeSendToDevice = platform::CurrentTime();
    CountDeviceSent(head->Length());
    if (head->Type() != 0) {
        TRACE_FORMAT(0, kSend, "'%s', Last buffer in message", key);
    } else {
        TRACE_FORMAT(0, kSend, "'%s', Intermediate buffer in message", key);
    }
    // The head is released only after a full write has been counted.
    ReleaseHeadBuffer();
    return true;
}

}  // namespace devices
