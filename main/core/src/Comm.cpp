/*
 * Drives a serial or parallel port through a line-service object that the constructor picks by the
 * port's name. That object is absent when the name is neither kind or the COM settings are
 * refused, and then each port call that checks for it fails. Callers open, configure, write and
 * read, then close; each step records the port state with SetPortState and failures with
 * SetLastError. A write runs WriteStep until all bytes are out or a deadline, an abort or the
 * program's end stops it, and a timed-out write leaves its place in m_resume for the next write of
 * the same bytes. PortReadWaitForReceive may read bytes ahead into m_readAhead, and PortRead hands
 * those out first.
 */
#include "core/Comm.h"

#include <algorithm>
#include <cstdio>

#include "TimeText.h"
#include "core/OperatorQuestion.h"
#include "core/TraceLog.h"
#include "core/Version.h"
#include "platform/ProgramEnd.h"
#include "platform/Time.h"
#include "ports/LptLineservice.h"
#include "ports/PDM.h"

namespace core {

namespace {

constexpr const char* kLabel = "Comm";
// Each writePortT call waits at most this long, and the same value is set as the line's total
// write timeout constant.
constexpr std::uint32_t kWriteTimeoutMs = 1000;

// One CVersion for every port, built on first use, for WriteStep's OS version check.
CVersion& SharedVersion() {
    static CVersion version;
    return version;
}

}  // namespace

// Data bits outside 4 to 8 become 8. Stop bits "1.5" map to 1 and "2" to 2; any other text leaves
// the CCommSettings default, as do unknown flow-control and parity names. The refusal is decided
// on the mapped values: 7 data bits with "1.5" give iStopBits 1 and are refused, and so are 5 data
// bits with "2".
CCommSettings CComm::MapSettings(std::uint32_t dwDataBits, const std::string& strStopBits,
                                 const std::string& strFlowControl, const std::string& strParity) {
    CCommSettings s;
    s.dwDataBits = dwDataBits >= 4 && dwDataBits <= 8 ? dwDataBits : 8;
    if (strStopBits == "1.5")
        s.iStopBits = 1;
    else if (strStopBits == "2")
        s.iStopBits = 2;
    if (strFlowControl == "Hardware")
        s.iFlowControl = 1;
    else if (strFlowControl == "Xon/Xoff")
        s.iFlowControl = 2;
    if (strParity == "Even")
        s.iParity = 2;
    else if (strParity == "Odd")
        s.iParity = 1;
    else if (strParity == "Mark")
        s.iParity = 3;
    s.bRefused = (s.dwDataBits == 5 && s.iStopBits == 2) || (s.dwDataBits >= 6 && s.iStopBits == 1);
    return s;
}

CComm::CComm(const std::string& strPortName, std::uint32_t dwBaudRate, std::uint32_t dwDataBits,
             const std::string& strStopBits, const std::string& strEmulation,
             const std::string& strFlowControl, const std::string& strParity)
    : CPortState(kLabel, strPortName, true),
      m_strPortName(strPortName),
      m_dwBaudRate(dwBaudRate),
      m_dwDataBits(dwDataBits),
      m_strStopBits(strStopBits),
      m_strEmulation(strEmulation),
      m_strFlowControl(strFlowControl),
      m_strParity(strParity) {
    TRACE_FORMAT(0, kLabel, "Construct '%s'", m_strPortName.c_str());
    if (IsCom()) {
        const CCommSettings s = MapSettings(dwDataBits, strStopBits, strFlowControl, strParity);
        if (s.bRefused) {
            char caption[128];
            std::snprintf(caption, sizeof caption, "%s COM PORT SETTINGS ERROR",
                          m_strPortName.c_str());
            OperatorMessageBox(
                "The use of 5 data bits with 2 stop bits is an invalid combination, as is 6, 7 "
                "or 8 data bits with 1.5 stop bits.",
                caption, MB_SYSTEMMODAL_OK | MB_ICONWARNING);
            // A refused setting leaves m_pLineservice empty, so later calls report it missing; the
            // warning box is the only report here.
            return;
        }
        auto pdm = std::make_unique<PDM>(
            m_strPortName.c_str(), dwBaudRate, static_cast<ENUM_DATABITS>(s.dwDataBits),
            static_cast<ENUM_STOPBITS>(s.iStopBits), static_cast<ENUM_FLOWCONTROL>(s.iFlowControl),
            static_cast<ENUM_PARITY>(s.iParity));
        pdm->setReadIntervalTimeout(0xFFFFFFFFu);
        pdm->setWriteTotalTimeoutConstant(kWriteTimeoutMs);
        m_pLineservice = std::move(pdm);
    } else if (IsLpt()) {
        auto lpt = std::make_unique<LptLineservice>(m_strPortName.c_str());
        lpt->setReadIntervalTimeout(0xFFFFFFFFu);
        lpt->setWriteTotalTimeoutConstant(kWriteTimeoutMs);
        m_pLineservice = std::move(lpt);
    }
}

// A failure to close is ignored.
CComm::~CComm() {
    TRACE_FORMAT(0, kLabel, "Destruct '%s'", m_strPortName.c_str());
    if (m_pLineservice) static_cast<void>(m_pLineservice->closePort());
}

// The last error is cleared first so a successful open leaves none, and bytes read ahead earlier
// are dropped.
int CComm::PortOpen() {
    SetLastError(std::string());
    if (!m_pLineservice) {
        SetLastError(TRACE_FORMAT(2, kLabel, "CComm::PortOpen(): lineservice NULL:"));
        return 0;
    }
    if (!m_pLineservice->openPort()) {
        SetLastError(TRACE_FORMAT(2, kLabel, "CComm::PortOpen(): lineservice->openPort(): failed"));
        return 0;
    }
    m_readAhead.clear();
    SetPortState(PORT_OPEN);
    return 1;
}

// Only the recorded state changes; the line itself is not touched.
int CComm::PortConfigure() {
    TRACE_FORMAT(0, kLabel, "%s PortConfigure", m_strPortName.c_str());
    SetPortState(PORT_AVAILABLE);
    return 1;
}

int CComm::PortClose() {
    if (!m_pLineservice) {
        SetLastError(TRACE_FORMAT(2, kLabel, "CComm::PortClose(): lineservice NULL"));
        return 0;
    }
    if (!m_pLineservice->closePort()) {
        SetLastError(TRACE_FORMAT(2, kLabel, "CComm::PortClose(): lineservice->closePort: failed"));
        return 0;
    }
    // The last error is cleared only when the close succeeds.
    SetLastError(std::string());
    SetPortState(PORT_CLOSED);
    return 1;
}

// Returns 0 only when clearing the port's error fails. A status text that comes back with success
// is still recorded as the last error, but the result stays 1. The text is released with
// ::operator delete on every path that reaches it.
int CComm::PortStatus() {
    if (!m_pLineservice) {
        SetLastError(TRACE_FORMAT(2, kLabel, "CComm::PortStatus(): lineservice NULL"));
        return 0;
    }
    const int ok = m_pLineservice->clearPortStatusError();
    char* status = m_pLineservice->getLastPortStatus();
    int result = 1;
    if (!ok) {
        if (status) {
            SetLastError(TRACE_FORMAT(
                2, kLabel, "CComm::PortStatus(): lineservice->clearPortStatusError: %s", status));
        } else {
            SetLastError(TRACE_FORMAT(2, kLabel, "%s%s",
                                      "CComm::PortStatus(): lineservice->clearPortStatusError(): ",
                                      "bad handle or ClearCommError() failed"));
        }
        result = 0;
    } else if (status) {
        SetLastError(TRACE_FORMAT(
            2, kLabel, "CComm::PortStatus(): lineservice->getLastPortStatus: %s", status));
    }
    ::operator delete(status);
    return result;
}

// --- Writing ----------------------------------------------------------------------------

int CComm::PortWrite(const CMessageBuffer& buffer) {
    // An empty buffer counts as written, and nothing is sent.
    if (buffer.Length() == 0) {
        TRACE_FORMAT(0, kLabel, "%s Buffer is empty", m_strPortName.c_str());
        return 1;
    }
    if (IsCom()) {
        // Only a COM port flushes and checks its status after a complete write. A port that is
        // neither COM nor LPT fails.
        const int result = WriteLoop(buffer);
        return result ? FlushStep() : result;
    }
    if (IsLpt()) return WriteLoop(buffer);
    SetLastError(TRACE_FORMAT(2, kLabel, "Unknown port '%s'", m_strPortName.c_str()));
    return 0;
}

// The deadline is kWriteSeconds after the start by the tick count. With m_bFlushWrite it is the
// start itself, so a single step that leaves bytes already times out. The CurrentTime values serve
// only the traces.
int CComm::WriteLoop(const CMessageBuffer& buffer) {
    const std::span<const std::uint8_t> data = buffer.Data();
    const std::int64_t start = platform::CurrentTime();
    const std::uint64_t startMs = platform::GetTickCount64();
    const std::uint64_t deadlineMs = m_bFlushWrite ? startMs : startMs + kWriteSeconds * 1000;
    const std::int64_t timeOutAfter = m_bFlushWrite ? start : start + kWriteSeconds;

    // A write cut short goes on where it stopped, but only with the bytes it was writing.
    std::uint32_t nWritten = 0;
    std::uint32_t nRemaining = 0;
    m_resume.Begin(data, nWritten, nRemaining);

    for (;;) {
        if (m_bAbortWrite) {
            TRACE_FORMAT(0, kLabel, "%s Write aborted", m_strPortName.c_str());
            m_resume.Reset();
            return 0;
        }
        // A line that takes no bytes does not hold the program's end: the message stays
        // unwritten (so unacknowledged), and the host sends it again after the next start.
        if (platform::ProgramEnding()) {
            SetLastError(TRACE_FORMAT(2, kLabel, "%s Write given up: the program ends",
                                      m_strPortName.c_str()));
            m_resume.Reset();
            return 0;
        }
        // A failed step returns without keeping or resetting the write's place.
        if (!WriteStep(data.data(), nWritten, nRemaining)) {
            TRACE_FORMAT(2, kLabel, " %s timeCurrent=%s timeTimeOutAfter=%s", m_strPortName.c_str(),
                         FormatTime(platform::CurrentTime()).c_str(),
                         FormatTime(timeOutAfter).c_str());
            return 0;
        }
        if (nRemaining == 0) return 1;
        // The deadline is checked only after a step that left bytes. On timeout the place is kept:
        // if 60 of 100 bytes were out, the next PortWrite of the same 100 bytes starts at byte 60
        // with 40 remaining.
        if (platform::GetTickCount64() >= deadlineMs) {
            const std::int64_t now = platform::CurrentTime();
            TRACE_FORMAT(2, kLabel,
                         " %s Received=%d, timeCurrent=%s timeTimeOutAfter=%s timeSpan=%02i",
                         m_strPortName.c_str(), static_cast<int>(nWritten), FormatTime(now).c_str(),
                         FormatTime(timeOutAfter).c_str(), static_cast<int>(now - start));
            SetLastError(TRACE_FORMAT(2, kLabel, "Timeout when writing to device"));
            m_resume.Keep(data, nWritten, nRemaining);
            return 0;
        }
    }
}

int CComm::WriteStep(const std::uint8_t* data, std::uint32_t& nWritten, std::uint32_t& nRemaining) {
    const char* name = m_strPortName.c_str();
    // When CVersion reports VERSION_WIN95 and an LPT port's status check fails, nothing is written
    // and nWritten stays where it was.
    if (IsLpt() && SharedVersion().GetOSVersion() == CVersion::VERSION_WIN95 && !PortStatus()) {
        return 1;  // the loop goes on until its deadline
    }
    if (!m_pLineservice) {
        SetLastError(TRACE_FORMAT(2, kLabel, "CComm::PortWriteOutput(): lineservice NULL:"));
        return 0;
    }
    TRACE_FORMAT(0, kLabel, "%s Entering WritePortT", name);
    std::uint32_t nNow = 0;
    // The library takes a non-const pointer but does not write to it.
    const int ok = m_pLineservice->writePortT(const_cast<std::uint8_t*>(data + nWritten),
                                              nRemaining, &nNow, kWriteTimeoutMs);
    TRACE_FORMAT(0, kLabel, "%s Exited   WritePortT", name);
    if (!ok) {
        SetLastError(
            TRACE_FORMAT(2, kLabel, "CComm::PortWriteOutput(): lineservice->writePort: failed"));
        return 0;
    }
    // A count above the request is cut to it, so nRemaining cannot wrap below zero.
    nNow = std::min(nNow, nRemaining);
    // Writing zero bytes is still success; WriteLoop tries again until its deadline.
    if (nNow == 0) {
        TRACE_FORMAT(0, kLabel, "%s Buffer not written", name);
    } else {
        TRACE_FORMAT(0, kLabel, "%s Buffer written:", name);
        TraceLog().TraceData(0, data + nWritten, static_cast<int>(nNow));
        if (nNow < nRemaining) TRACE_FORMAT(0, kLabel, "%s Buffer write is incomplete", name);
    }
    nWritten += nNow;
    nRemaining -= nNow;
    TRACE_FORMAT(0, kLabel, "%s Written=%d, Total Written=%d, Total Remaining=%d", name,
                 static_cast<int>(nNow), static_cast<int>(nWritten), static_cast<int>(nRemaining));
    return 1;
}

// Without a line service it fails without setting a last error. Otherwise the result is that of
// PortStatus after the flush.
int CComm::FlushStep() {
    if (!m_pLineservice) return 0;
    if (!m_pLineservice->flushBuffer()) {
        SetLastError(
            TRACE_FORMAT(2, kLabel, "CComm::PortWriteOutput(): lineservice->flushBuffer: failed"));
        return 0;
    }
    return PortStatus();
}

// --- Reading ----------------------------------------------------------------------------

bool CComm::ReadOnce(std::vector<std::uint8_t>& out, std::uint32_t dwTimeoutMs) {
    std::uint8_t block[kReadBlock];
    std::uint32_t nRead = 0;
    if (!m_pLineservice->readPortT(block, sizeof block, &nRead, dwTimeoutMs) || nRead == 0) {
        return false;
    }
    out.insert(out.end(), block, block + std::min<std::size_t>(nRead, sizeof block));
    return true;
}

// Returns 2 when the port status fails, 0 when bytes are waiting (already read ahead, or read now
// into m_readAhead), and 1 when nothing came within dwMs. PortStatus checks for a missing line
// service before ReadOnce uses it.
int CComm::PortReadWaitForReceive(std::uint32_t dwMs) {
    if (!PortStatus()) return 2;
    if (!m_readAhead.empty()) return 0;
    return ReadOnce(m_readAhead, dwMs) ? 0 : 1;
}

int CComm::PortRead(CMessageBuffer& buffer) {
    if (!m_pLineservice) {
        SetLastError(TRACE_FORMAT(2, kLabel, "CComm::PortRead(): lineservice NULL"));
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    // Bytes read ahead come first, and m_readAhead is left empty.
    bytes.swap(m_readAhead);
    // Once input came, what follows at once belongs with it; a quiet line is waited for
    // in two passes.
    const std::uint64_t deadline = platform::GetTickCount64() + kWriteSeconds * 1000;
    for (int pass = 0; pass < 2; ++pass) {
        // While nothing has come, each read waits kReadWaitMs. Once bytes are there, reads wait
        // zero and only drain what is already in, so a quiet line costs at most two waits.
        while (ReadOnce(bytes, bytes.empty() ? kReadWaitMs : 0)) {
        }
        if (!bytes.empty() || platform::GetTickCount64() > deadline) break;
    }
    buffer.AppendData(bytes);
    if (bytes.empty()) {
        TRACE_FORMAT(0, kLabel, "%s 0 bytes read into buffer", m_strPortName.c_str());
    } else {
        TRACE_FORMAT(0, kLabel, "%s %i bytes read into buffer:", m_strPortName.c_str(),
                     static_cast<int>(bytes.size()));
        TraceLog().TraceData(0, bytes.data(), static_cast<int>(bytes.size()));
    }
    // The result is 1 even when no bytes came.
    return 1;
}

}  // namespace core
