/*
 * Drives a printer through the Formjet library's calls on one handle. OpenPort opens the printer
 * and starts a session, also setting the host name in kModeHostName mode, and stores the handle
 * only once all of that succeeded. ConfigurePort then sets the form in the other modes, and
 * ClosePort ends the session and closes the handle. WritePort hands the whole remainder to one
 * PrinterWrite per step, keeping a resume place like the serial port does. The m_iWritePending
 * flag it sets is what ReadPortWaitForReceive reports.
 */
#include "core/CommKDM.h"

#include <algorithm>

#include "core/TraceLog.h"
#include "formjet/Formjet.h"
#include "platform/Time.h"

namespace core {

namespace {
constexpr const char* kLabel = "CommKDM";
}  // namespace

CCommKDM::CCommKDM(const std::string& strFormName, const std::string& strPrinterName, int iMode)
    : CPortState(kLabel, {}, false),
      m_iMode(iMode),
      m_strFormName(strFormName),
      m_strPrinterName(strPrinterName) {
    TRACE_FORMAT(0, kLabel, "CCommKDM::CCommKDM():%s Form=%s Mode=%i", m_strPrinterName.c_str(),
                 m_strFormName.c_str(), m_iMode);
}

// Closes only when a handle is held, and ignores the result.
CCommKDM::~CCommKDM() {
    TRACE_FORMAT(0, kLabel, "CCommKDM::~CCommKDM():%s", m_strPrinterName.c_str());
    if (m_hPrinter) static_cast<void>(ClosePort());
}

// Traces the library's last error as text with the caller's name; the port's last error is not set
// here.
void CCommKDM::PrintErrorMsg(const std::string& strCaller) {
    const std::uint32_t code = FormjetGetLastError();
    char text[0x900] = {};
    FormjetFormatMessage(code, text, sizeof text);
    TRACE_FORMAT(2, kLabel, "CCommKDM::PrintErrorMsg Called from %s Error = %s", strCaller.c_str(),
                 text);
}

int CCommKDM::OpenPort() {
    const char* name = m_strPrinterName.c_str();
    FORMJET_HANDLE h = nullptr;
    // On failure no handle is kept, and the last error carries the library's code and its text.
    if (!PrinterOpen(name, &h)) {
        const std::uint32_t code = FormjetGetLastError();
        char text[256] = {};
        FormjetFormatMessage(code, text, sizeof text);
        TRACE_FORMAT(2, kLabel, "CCommKDM::OpenPort():PrinterOpen Port = %s Failed :(%s)", name,
                     name);
        SetLastError(TRACE_FORMAT(2, kLabel, "Error = %u(%s)", code, text));
        return 0;
    }
    TRACE_FORMAT(0, kLabel, "CCommKDM::OpenPort():PrinterOpen Successfull (%s)", name);
    // A session that cannot be made ready closes the printer again: no half-open handle
    // outlives OpenPort.
    auto giveUp = [&] {
        if (!PrinterClose(h))
            TRACE_FORMAT(2, kLabel, "CCommKDM::OpenPort(): PrinterClose():failed");
        // Always 0, so each failure path can return giveUp() directly.
        return 0;
    };
    if (!PrinterStartSession(h)) {
        SetLastError(TRACE_FORMAT(2, kLabel,
                                  "CCommKDM::OpenPort():PrinterStartSession(%s) Error = %u ", name,
                                  FormjetGetLastError()));
        return giveUp();
    }
    if (m_iMode == kModeHostName) {
        const FORMJET_NAME_RECORD host{kHostName};
        if (!AEASetHost(h, &host)) {
            SetLastError(
                TRACE_FORMAT(2, kLabel, "CCommKDM::OpenPort():()::AEASetHost (%s)Failed ", name));
            // The session was started, so it is ended before the printer is closed.
            static_cast<void>(PrinterEndSession(h));
            return giveUp();
        }
        TRACE_FORMAT(0, kLabel, "CCommKDM::OpenPort():()::AEASetHost(%s) SuccessFull ", name);
    }
    // The handle is stored only here, after every step succeeded; each failure above leaves
    // m_hPrinter as it was.
    m_hPrinter = h;
    TRACE_FORMAT(0, kLabel,
                 "CCommKDM::OpenPort():PrinterStartSession()::(%s) Printer Session Started", name);
    SetPortState(PORT_OPEN);
    return 1;
}

int CCommKDM::ConfigurePort() {
    // In host-name mode no form is set. The form name is cut to its first 260 characters before it
    // is passed.
    if (m_iMode != kModeHostName) {
        const std::string form = m_strFormName.substr(0, 260);
        const FORMJET_NAME_RECORD record{form.c_str()};
        if (!PrinterSetForm(m_hPrinter, 1, &record)) {
            SetLastError(TRACE_FORMAT(2, kLabel,
                                      "CCommKDM::ConfigureComPort():PrinterSetForm Failed(%s)",
                                      m_strPrinterName.c_str()));
            PrintErrorMsg("CCommKDM::ConfigureComPort()");
            return 0;
        }
        TRACE_FORMAT(0, kLabel, "CCommKDM::ConfigureComPort():PrinterSetForm():: Successfull(%s)",
                     m_strPrinterName.c_str());
    }
    SetPortState(PORT_AVAILABLE);
    return 1;
}

// Writes from the kept place, if any. A failed step returns at once. The deadline is checked only
// while bytes remain: the first timeout keeps the place and grants another kWriteSeconds, and the
// second forgets the place and fails.
int CCommKDM::WritePort(const CMessageBuffer& buffer) {
    if (buffer.Length() == 0) {
        TRACE_FORMAT(0, kLabel, "%s Buffer is empty", m_strPrinterName.c_str());
        return 1;
    }
    const std::span<const std::uint8_t> data = buffer.Data();
    std::uint32_t nWritten = 0;
    std::uint32_t nRemaining = 0;
    m_resume.Begin(data, nWritten, nRemaining);
    std::uint64_t deadline = platform::GetTickCount64() + kWriteSeconds * 1000;
    bool bSecondChance = false;
    for (;;) {
        if (!WriteStep(data.data(), nWritten, nRemaining)) return 0;
        if (nRemaining == 0) return 1;
        if (platform::GetTickCount64() < deadline) continue;
        if (!bSecondChance) {
            TRACE_FORMAT(2, kLabel, "%s Timeout - Second Chance", m_strPrinterName.c_str());
            bSecondChance = true;
            m_resume.Keep(data, nWritten, nRemaining);
            deadline = platform::GetTickCount64() + kWriteSeconds * 1000;
            continue;
        }
        SetLastError(TRACE_FORMAT(2, kLabel, "Timeout when writing to device"));
        m_resume.Reset();
        return 0;
    }
}

int CCommKDM::WriteStep(const std::uint8_t* data, std::uint32_t& nWritten,
                        std::uint32_t& nRemaining) {
    // Both flags are raised before the write. m_iWritePending drops only when PrinterWrite
    // succeeds, so after a failure ReadPortWaitForReceive reports 1 until a later write succeeds.
    // m_iReadStarted drops in ReadPort.
    m_iWritePending = 1;
    m_iReadStarted = 1;
    TRACE_FORMAT(0, kLabel, "Entering PrinterWrite()");
    const int ok = PrinterWrite(m_hPrinter, data + nWritten, nRemaining);
    TRACE_FORMAT(0, kLabel, "Exited PrinterWrite()");
    if (!ok) {
        // A FORMJET_IO_PENDING failure is recorded without the formatted library message.
        if (FormjetGetLastError() == FORMJET_IO_PENDING) {
            SetLastError(TRACE_FORMAT(2, kLabel, "IO_PENDING, %s", m_strPrinterName.c_str()));
        } else {
            SetLastError(
                TRACE_FORMAT(2, kLabel, "CCommKDM::WritePortOutput(): PrinterWrite failed"));
            PrintErrorMsg("CCommKDM::WritePortOutput()");
        }
        return 0;
    }
    TRACE_FORMAT(0, kLabel, "PrinterWrite():: Successfully Written to the printer");
    TRACE_FORMAT(0, kLabel, "CCommKDM::WritePortOutput(): AOK ");
    // One successful PrinterWrite counts the whole remainder as written.
    nWritten += nRemaining;
    nRemaining = 0;
    m_iWritePending = 0;
    return 1;
}

// A zero timeout always gives 0; otherwise the result is the pending-write flag, which is 1 from a
// write's start until its success.
int CCommKDM::ReadPortWaitForReceive(int iTimeout) const {
    return iTimeout == 0 ? 0 : m_iWritePending.load();
}

int CCommKDM::ReadPort(CMessageBuffer& buffer) {
    m_iReadStarted = 0;
    std::uint8_t data[kReadSize];
    std::uint32_t nRead = 0;
    TRACE_FORMAT(0, kLabel, "Entering PrinterRead()");
    const int ok = PrinterRead(m_hPrinter, data, kReadSize, &nRead);
    TRACE_FORMAT(0, kLabel, "Exited PrinterRead()");
    // Unlike CComm::PortRead, reading zero bytes counts as a failure here.
    if (!ok || nRead == 0) {
        TRACE_FORMAT(0, kLabel, "CCommKDM::ReadPort():Failed");
        PrintErrorMsg("CCommKDM::ReadPort()");
        return 0;
    }
    // A count above the block size is cut to it before appending.
    nRead = std::min(nRead, kReadSize);
    buffer.AppendData(std::span<const std::uint8_t>(data, nRead));
    TRACE_FORMAT(0, kLabel, "%i bytes read: Buffer Read:", static_cast<int>(nRead));
    TraceLog().TraceData(0, data, static_cast<int>(nRead));
    return 1;
}

// An end-session failure is only traced and the close goes on. A close failure returns 0 with the
// handle still held and the state unchanged. Without a handle, only the closed state is recorded.
int CCommKDM::ClosePort() {
    if (m_hPrinter) {
        if (!PrinterEndSession(m_hPrinter)) {
            TRACE_FORMAT(0, kLabel, "CCommKDM::ClosePort(): ::CloseHandle():");
        } else {
            TRACE_FORMAT(0, kLabel,
                         "CCommKDM::ClosePort():PrinterSessionClose():: PrinterSessionClosed");
        }
        if (!PrinterClose(m_hPrinter)) {
            SetLastError(TRACE_FORMAT(2, kLabel, "CCommKDM::ClosePort() ::CloseHandle():"));
            return 0;
        }
        TRACE_FORMAT(0, kLabel, "CCommKDM::ClosePort():PrinterClose() ::Printer Closed");
        m_hPrinter = nullptr;
    }
    SetPortState(PORT_CLOSED);
    return 1;
}

int CCommKDM::EndSession() {
    if (PrinterEndSession(m_hPrinter)) return 1;
    PrintErrorMsg("PrinterEndSession");
    return 0;
}

int CCommKDM::EjectForm() {
    if (PrinterEjectForm(m_hPrinter)) return 1;
    PrintErrorMsg("PrinterEjectForm");
    return 0;
}

// code is set only when the library call succeeds.
int CCommKDM::ReadStockCode(std::string& code) {
    char text[200] = {};
    if (!PrinterReadStockCode(m_hPrinter, text, sizeof text)) return 0;
    code = text;
    return 1;
}

// code is set only when the library call succeeds.
int CCommKDM::ReadBarCode(std::string& code) {
    char text[200] = {};
    if (!PrinterReadBarCode(m_hPrinter, text, sizeof text)) return 0;
    code = text;
    return 1;
}

// Goes straight to PrinterWrite, without the resume place or the pending flags, and returns its
// result.
int CCommKDM::WriteRaw(const std::uint8_t* data, std::uint32_t length) {
    return PrinterWrite(m_hPrinter, data, length);
}

}  // namespace core
