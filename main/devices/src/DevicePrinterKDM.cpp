/*
 * Drives a form printer through a CCommKDM session that the send thread opens for each printer
 * message and closes after its last buffer. A shared session token is taken before a closed port
 * is opened and given back when the session closes or is abandoned. Form settings, including a
 * per-form line-feed value under kFormsKey, are read before the send thread starts. Each head
 * buffer is cut at its first NUL, and its edge line feeds and spaces are held back and moved
 * between segments through three white-space strings, guided by the host link's segment flags. The
 * processed text replaces the head's data before it is written.
 */
#include "devices/DevicePrinterKDM.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/TraceLog.h"
#include "devices/DeviceKey.h"
#include "devices/DevicePrinterSettings.h"
#include "devices/PrinterSessionToken.h"
#include "platform/Time.h"
#include "platform/Wait.h"

namespace devices {

namespace {

// The form name is appended to this path to find the form's own settings.
constexpr const char* kFormsKey =
    "Software\\The TREVO Group\\TREVODeviceManager\\Devices\\QT5200 Printer\\Forms\\";

bool IsCrLf(char c) {
    return c == '\r' || c == '\n';
}

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

CDevicePrinterKDM::CDevicePrinterKDM(const std::string& strDeviceKey)
    : CDevicePrinterKDM(strDeviceKey, "CDevicePrinterKDM", NoThreads{}) {
    StartThreads();
}

// FFPresent is read only when this class's own label is given, so a class built with another label
// does not read it.
CDevicePrinterKDM::CDevicePrinterKDM(const std::string& strDeviceKey, const char* pszClass,
                                     NoThreads)
    : m_pszClass(pszClass) {
    ReadSettings(strDeviceKey, std::string(pszClass) == "CDevicePrinterKDM");
}

void CDevicePrinterKDM::ReadSettings(const std::string& strDeviceKey, bool bReadFFPresent) {
    CDevicePrinterSettings::CKind kind;
    kind.readBeforeLineFeed = [&](CDevicePrinterSettings::CPass& pass) {
        // The non-defaults pass reads all four values with Read. The defaults pass reads FormType
        // with ReadAlways, and FFPresent only when no device alias is set.
        if (!pass.Defaults()) {
            pass.Read("Form", m_strForm);
            if (bReadFFPresent) pass.Read("FFPresent", m_dwFFPresent);
            pass.Read("FormType", m_dwFormType);
            pass.Read("Device Alias", m_strDeviceAlias);
            return;
        }
        pass.Read("Form", m_strForm);
        pass.Read("Device Alias", m_strDeviceAlias);
        pass.ReadAlways("FormType", m_dwFormType);
        if (bReadFFPresent && m_strDeviceAlias.empty()) pass.ReadAlways("FFPresent", m_dwFFPresent);
    };
    kind.afterDeviceKey = [&](CDevicePrinterSettings& settings) {
        // The form's own value wins.
        CDeviceKey form(kFormsKey + m_strForm);
        if (form.IsOpen()) form.Read("Insert Line Feed", settings.dwInsertLineFeed);
    };
    const CDevicePrinterSettings settings = CDevicePrinterSettings::Read(strDeviceKey, kind);
    m_dwInsertLineFeed = settings.dwInsertLineFeed;
    char text[16];
    // FormType is cut to its last two digits, zero-padded and followed by four spaces, so 1234
    // gives "34    " and 7 gives "07    ".
    std::snprintf(text, sizeof text, "%02d    ", static_cast<int>(m_dwFormType % 100));
    m_strFormType = text;
    std::string strSession;
    std::unique_ptr<core::CHostTrevo> pHost = settings.MakeHostLink(strDeviceKey, strSession);
    if (pHost) pHost->MarkPrinterSessionDevice();
    PreCreateDevice(strDeviceKey, settings.strName, strSession, settings.strType, std::move(pHost));
    m_pComm = std::make_unique<core::CCommKDM>(m_strForm, m_strDeviceAlias, 1);
    if (m_pHost) m_pHost->SetDeviceStatus(core::NORMAL_STATUS);
}

void CDevicePrinterKDM::StartThreads() {
    // Only a send thread is started, and a failure is recorded as the last error.
    if (!StartSendThread([this] { SendThread(); }))
        SetLastError(
            TRACE_LAST_ERROR(TraceLabel(m_pszClass, m_pszClass).WithTail(" AfxBeginThread():")));
}

CDevicePrinterKDM::~CDevicePrinterKDM() {
    const std::string label = std::string(m_pszClass) + "::~" + m_pszClass + "():";
    TRACE_FORMAT(0, label, "'%s'", m_strDeviceKey.c_str());
    // The threads stop before the session closes, and an exception from closing is traced rather
    // than let out of the destructor.
    StopThreads();
    try {
        CloseSession();
    } catch (const std::exception& e) {
        TRACE_EXCEPTION(e, label, "Exception:");
    }
}

// --- Host messages ----------------------------------------------------------------------

void CDevicePrinterKDM::VerdictToDevice() {
    SendToDeviceThreadWakeUp(true);
    // On the first segment of a message, the host is also answered with REQUEST_FOR_TEMPORARY_HOLD
    // once the send thread has been woken.
    if (m_pHost && m_pHost->g_iFirstSegment) {
        m_pHost->SetDeviceStatus(core::REQUEST_FOR_TEMPORARY_HOLD);
        SendToHost(m_pHost->MsgAckToHostCreateTNV(core::REQUEST_FOR_TEMPORARY_HOLD));
    }
}

void CDevicePrinterKDM::VerdictIgnore() {
    // Taking the flag clears it, so one rejected protected message leads to one request for a host
    // reset.
    if (m_pHost && m_pHost->TakeProtectedRejected()) SendToHost(m_pHost->RequestForHostReset());
    SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
}

void CDevicePrinterKDM::VerdictRepeat() {
    if (m_pHost) {
        m_pHost->SetDeviceStatus(core::TSN_OUT_OF_SEQUENCE);
        SendToHost(m_pHost->MsgAckToHostCreate());
    }
}

// --- The session ------------------------------------------------------------------------

bool CDevicePrinterKDM::OpenSession() {
    // Returns false only when the token cannot be taken or the port cannot be opened or
    // configured, and each failure after the token was taken gives it back. An open port skips the
    // token. m_bSessionOpen becomes true only when the port is PORT_AVAILABLE, yet the call
    // returns true in any other state.
    platform::Mutex::Guard lock(m_csDevice);
    m_bSessionOpen = false;
    platform::Sleep(100);
    if (m_pComm->GetPortState() == core::PORT_CLOSED) {
        TRACE_FORMAT(0, TraceLabel(m_pszClass, "SendToDevice"),
                     "'%s', Before EnterCriticalSection(g_crt)", m_strDeviceKey.c_str());
        // The check passed with the token reports whether the send thread has stopped.
        if (!CPrinterSessionToken::Shared().Take(this,
                                                 [this] { return !SendToDeviceThreadIsRunning(); }))
            return false;
        TRACE_FORMAT(0, TraceLabel(m_pszClass, "SendToDevice"),
                     "'%s', After EnterCriticalSection(g_crt)", m_strDeviceKey.c_str());
        if (!m_pComm->OpenPort()) {
            SetLastError(m_pComm->GetLastError());
            CPrinterSessionToken::Shared().Give(this);
            return false;
        }
        if (!m_pComm->ConfigurePort()) {
            static_cast<void>(m_pComm->EndSession());
            SetLastError(m_pComm->GetLastError());
            static_cast<void>(m_pComm->ClosePort());
            CPrinterSessionToken::Shared().Give(this);
            return false;
        }
    }
    if (m_pComm->GetPortState() == core::PORT_AVAILABLE) m_bSessionOpen = true;
    return true;
}

bool CDevicePrinterKDM::CloseSession() {
    // The token is given back whether or not the close succeeds. A port that is already closed
    // leaves the token and the device state alone.
    platform::Mutex::Guard lock(m_csDevice);
    if (m_pComm->GetPortState() != core::PORT_CLOSED) {
        static_cast<void>(m_pComm->EndSession());
        if (!m_pComm->ClosePort()) {
            SetLastError(m_pComm->GetLastError());
            CPrinterSessionToken::Shared().Give(this);
            return false;
        }
        CPrinterSessionToken::Shared().Give(this);
        SetDeviceStateUnlessOffline(core::DEVICE_ONLINE_AVAILABLE);
    }
    m_bSessionOpen = false;
    return true;
}

void CDevicePrinterKDM::AbandonSession() {
    // Ends, closes and gives the token back without looking at the port state; a failed close is
    // only recorded.
    platform::Mutex::Guard lock(m_csDevice);
    static_cast<void>(m_pComm->EndSession());
    if (!m_pComm->ClosePort()) SetLastError(m_pComm->GetLastError());
    m_bSessionOpen = false;
    CPrinterSessionToken::Shared().Give(this);
}

// --- White space ------------------------------------------------------------------------

void CDevicePrinterKDM::StripTopLF(std::string& text) {
    // Leading CR and LF bytes are dropped outright, and at most kWhiteSpaceArea - 1 trailing ones
    // move into m_strCurrWhiteSpace in reverse. For "AB\r\n\n", the text becomes "AB" and the held
    // bytes are "\n\n\r".
    std::size_t start = 0;
    while (start < text.size() && IsCrLf(text[start])) ++start;
    text.erase(0, start);
    std::size_t end = text.size();
    while (end > 0 && IsCrLf(text[end - 1]) && text.size() - end < kWhiteSpaceArea - 1) --end;
    // Held last byte first.
    m_strCurrWhiteSpace.assign(text.rbegin(),
                               text.rbegin() + static_cast<std::ptrdiff_t>(text.size() - end));
    text.resize(end);
}

void CDevicePrinterKDM::CollectWS(std::string& text) {
    // Holds up to kWhiteSpaceArea - 1 trailing white-space bytes in their own order, replacing
    // whatever was held before.
    m_strTopWhiteSpace.clear();
    std::size_t end = text.size();
    while (end > 0 && IsSpace(text[end - 1]) && text.size() - end < kWhiteSpaceArea - 1) --end;
    m_strCurrWhiteSpace = text.substr(end);
    text.resize(end);
    TRACE_FORMAT(0, TraceLabel(m_pszClass, "CollectWS"), "'%s'", m_strDeviceKey.c_str());
}

void CDevicePrinterKDM::StripBottomLF(std::string& text) {
    // Drops every trailing white-space byte, with no limit.
    std::size_t end = text.size();
    while (end > 0 && IsSpace(text[end - 1])) --end;
    text.resize(end);
    TRACE_FORMAT(0, TraceLabel(m_pszClass, "StripBottomLF"), "'%s'", m_strDeviceKey.c_str());
}

void CDevicePrinterKDM::RestoreWS(std::string& text) {
    // Except on the last segment, up to kWhiteSpaceArea - 1 leading CR and LF bytes move into
    // m_strTopWhiteSpace. The top bytes are then joined before the previous held bytes, and the
    // result is cut to kWhiteSpaceArea - 1 bytes. It is kept as the new previous white space and
    // put in front of the text.
    if (m_pHost && !m_pHost->g_iLastSegment) {
        std::size_t start = 0;
        while (start < text.size() && IsCrLf(text[start]) && start < kWhiteSpaceArea - 1) ++start;
        m_strTopWhiteSpace = text.substr(0, start);
        text.erase(0, start);
        TRACE_FORMAT(0,
                     TraceLabel(m_pszClass, std::strcmp(m_pszClass, "CDevicePrinterKDM") == 0
                                                ? "StripTopLF"
                                                : "StripTopLF1"),
                     "'%s'", m_strDeviceKey.c_str());
    }
    m_strPrevWhiteSpace = (m_strTopWhiteSpace + m_strPrevWhiteSpace).substr(0, kWhiteSpaceArea - 1);
    text.insert(0, m_strPrevWhiteSpace);
    TRACE_FORMAT(0, TraceLabel(m_pszClass, "RestoreWS"), "'%s'", m_strDeviceKey.c_str());
}

// --- Printing ---------------------------------------------------------------------------

bool CDevicePrinterKDM::CheckBeforePrint(std::string&) {
    // Reads the stock code only on the first segment of an FF Bar form with FFPresent 1, and
    // always allows the print.
    if (m_pHost->g_iFirstSegment && m_dwFFPresent == 1 &&
        (m_strForm == "A4 FF Bar" || m_strForm == "8.5x11 FF Bar")) {
        std::string code;
        static_cast<void>(m_pComm->ReadStockCode(code));  // never fails the print
    }
    return true;
}

bool CDevicePrinterKDM::SendToDevice() {
    // With no head or no host there is nothing to do. A head that fills the work area, or that is
    // not written within kWriteTries tries, is dropped and the session abandoned. An intermediate
    // buffer leaves the session open, while the last one is followed by optional feeds and a form
    // eject before the session closes.
    const TraceLabel label(m_pszClass, "SendToDevice");
    const char* key = m_strDeviceKey.c_str();
    core::CMessageBuffer* head = TakeHeadBuffer();
    if (!head || !m_pHost) return true;
    if (!OpenSession()) {
        DropHeadUnwritten();
        return false;
    }
    const auto bytes = head->Data();
    if (bytes.size() >= kWorkArea) {
        SetLastError(TRACE_FORMAT(2, label, "'%s', %i bytes do not fit the work area", key,
                                  static_cast<int>(bytes.size())));
        DropHeadUnwritten();
        AbandonSession();
        return false;
    }
    std::string work(bytes.begin(), bytes.end());
    // The text ends at the first NUL byte, and a buffer without one is used whole.
    work.resize(work.find('\0') == std::string::npos ? work.size() : work.find('\0'));
    if (!CheckBeforePrint(work)) return false;

    // The first segment forgets the previous white space, drops leading line feeds and holds its
    // trailing ones in m_strCurrWhiteSpace.
    if (m_pHost->g_iFirstSegment) {
        m_strPrevWhiteSpace.clear();
        TRACE_FORMAT(0, label, "'%s', BeforStripLF:", key);
        StripTopLF(work);
        TRACE_FORMAT(0, label, "'%s', AfterStripLF:", key);
        m_pHost->ClearFirstSegmentWhiteSpace();
    }
    if (m_pHost->m_bCollectWhiteSpace && !m_pHost->g_iFirstSegment) CollectWS(work);
    // The look at the flag clears it in the same step: a message judged meanwhile that
    // starts a printer message keeps its mark.
    if (m_pHost->TakeFirstSegment()) {
        // The bytes held from the first segment become the white space restored before a later
        // segment.
        m_strPrevWhiteSpace = m_strCurrWhiteSpace;
        m_strCurrWhiteSpace.clear();
    }
    // The last segment drops all trailing white space and gets the held white space back in front.
    if (m_pHost->g_iLastSegment) {
        m_strTopWhiteSpace.clear();
        StripBottomLF(work);
        RestoreWS(work);
    }
    if (m_pHost->g_iEverySegOAB && !m_pHost->g_iFirstSegment) {
        RestoreWS(work);
        // This copy is cut to kWhiteSpaceArea bytes, one more than RestoreWS keeps.
        m_strPrevWhiteSpace = m_strCurrWhiteSpace.substr(0, kWhiteSpaceArea);
    }
    // The processed text takes the head's place, so that it is what is written next.
    const int iType = m_pHost->IsCompleteMessage() ? 1 : 0;
    head->SetData(std::span(reinterpret_cast<const std::uint8_t*>(work.data()), work.size()),
                  iType);
    TRACE_FORMAT(0, "CCommKDM::WritePortOutput(): Buffer remaining:", "'%s'", key);

    bool bWritten = false;
    // Each failed write waits 1 s before the next try. A stopping send thread ends the tries, and
    // the buffer then counts as not written.
    for (int i = 0; i < kWriteTries && SendToDeviceThreadIsRunning(); ++i) {
        if (m_pComm->WritePort(*head)) {
            bWritten = true;
            break;
        }
        platform::Sleep(1000);
    }
    if (!bWritten) {
        SetLastError(m_pComm->GetLastError());
        DropHeadUnwritten();
        AbandonSession();
        return false;
    }
    m_timeSendToDevice = platform::CurrentTime();
    CountDeviceSent(head->Length());
    // Type 0 is set when the host link reports the message incomplete, and it marks an
    // intermediate buffer.
    if (head->Type() == 0) {
        TRACE_FORMAT(0, label, "'%s', Written intermediate buffer in message:", key);
        ReleaseHeadBuffer();
        return true;
    }
    if (WritesBlankContinuousFeeds() &&
        (m_strForm == "A4 Blank Continuous" || m_strForm == "8.5x11 Blank Continuous")) {
        // For the blank continuous forms, three line feeds and a closing NUL (four bytes in all)
        // are written, and the result is not checked.
        static const std::uint8_t kFeeds[] = {'\n', '\n', '\n', '\0'};
        static_cast<void>(m_pComm->WriteRaw(kFeeds, sizeof kFeeds));
    }
    ReleaseHeadBuffer();
    if (!m_pComm->EjectForm()) {
        AbandonSession();
        return false;
    }
    TRACE_FORMAT(0, label, "'%s', Written last buffer in message:", key);
    return CloseSession();
}

void CDevicePrinterKDM::SendWritten(const core::CSendLoopStyle&) {
    if (!m_pHost) return;
    // A written buffer is acknowledged to the host with NORMAL_STATUS.
    m_pHost->SetDeviceStatus(core::NORMAL_STATUS);
    SendToHost(m_pHost->MsgAckToHostCreateTNV(core::NORMAL_STATUS));
}

void CDevicePrinterKDM::SendFailed(const core::CSendLoopStyle&) {
    SetDeviceState(core::DEVICE_OFFLINE);
    if (!m_pHost) return;
    m_pHost->SetDeviceStatus(core::DEVICE_UNABLE_TO_ACCEPT_DATA);
    SendToHost(m_pHost->MsgAckToHostCreateTNV(core::DEVICE_UNABLE_TO_ACCEPT_DATA));
}

void CDevicePrinterKDM::SendToDeviceOutputOver(core::eTimeOutResult eResult) {
    // A message the host left open is given up with its session.
    if (eResult == core::TIMEOUT_INCOMPLETE_MSG) CloseSession();
    // The device is set online-available whatever the time-out reason.
    SetDeviceState(core::DEVICE_ONLINE_AVAILABLE);
}

void CDevicePrinterKDM::SendThread() {
    core::CSendLoopStyle style;
    style.bOfflineOnlySleeps = true;
    style.bStopSkipsRound = false;
    SendToDeviceThreadLoop(style);
}

}  // namespace devices
