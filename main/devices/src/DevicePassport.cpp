/*
 * Reads scanned documents from a serial reader and passes their text on. The constructor reads a
 * route flag that chooses raw mode, then the port, opens the port at fixed settings when it is a
 * COM port and starts a read thread. The read thread gathers bytes until a read comes back empty,
 * and HandleDocument then passes the bytes on as raw text or parses them into fields. HandOver
 * writes the result to a file and types it into the window set through SetPassportWindow. That
 * window pointer is shared by all devices and guarded by g_csWindow.
 */
#include "devices/DevicePassport.h"

#include <cstdio>

#include "core/OperatorQuestion.h"
#include "core/TraceLog.h"
#include "devices/DeviceKey.h"
#include "devices/PassportZone.h"
#include "platform/Mutex.h"
#include "platform/Path.h"

namespace devices {

namespace {

constexpr const char* kRouteKey = "SOFTWARE\\The TREVO Group\\Common TREVO API\\Routes\\Zel Route";
constexpr const char* kLabel = "CDevicePassport::CDevicePassport(...):";

platform::Mutex g_csWindow;
// Shared by every passport device and only set or read under g_csWindow.
std::shared_ptr<IPassportWindow> g_pWindow TREVO_GUARDED_BY(g_csWindow);

}  // namespace

void SetPassportWindow(std::shared_ptr<IPassportWindow> pWindow) {
    platform::Mutex::Guard lock(g_csWindow);
    g_pWindow = std::move(pWindow);
}

std::shared_ptr<IPassportWindow> GetPassportWindow() {
    platform::Mutex::Guard lock(g_csWindow);
    // A copy is returned, so the window stays alive while it is used outside the lock.
    return g_pWindow;
}

CDevicePassport::CDevicePassport(const std::string& strDeviceKey) {
    TRACE_FORMAT(0, kLabel, "Construct '%s'", strDeviceKey.c_str());
    std::uint32_t dwVorsHost = 0;
    {
        CDeviceKey route(kRouteKey);
        route.Read("VORS Host", dwVorsHost);
    }
    // Only a VORS Host value of exactly 1 turns raw mode on.
    m_bRawMode = dwVorsHost == 1;
    std::string strType, strName, strEmulation, strFlow, strParity, strStop;
    std::uint32_t dwBaud = 0, dwData = 0;
    {
        CDeviceKey key(CDeviceKey::DevicePath(strDeviceKey));
        key.Read("Device Type", strType);
        key.Read("Device Name", strName);
        key.Read("Port", m_strPort);
        // Serial values and the output file name are read only for a port whose name starts with
        // "COM"; other ports leave m_strFileName empty, so no file is written.
        if (m_strPort.compare(0, 3, "COM") == 0) {
            key.Read("Baud Rate", dwBaud);
            key.Read("Data Bits", dwData);
            key.Read("Emulation", strEmulation);
            key.Read("Flow Control", strFlow);
            key.Read("Parity", strParity);
            key.Read("Stop Bits", strStop);
            key.Read("File Name", m_strFileName);
        }
    }
    // The reader works at 9600 8N1 with Xon/Xoff; the configured values are only noted.
    TRACE_FORMAT(0, kLabel, "'%s', Port=%s configured %u,%u,%s,%s (used 9600,8,NONE,1)",
                 strDeviceKey.c_str(), m_strPort.c_str(), dwBaud, dwData, strParity.c_str(),
                 strStop.c_str());
    const bool bOpen = m_strPort.compare(0, 3, "COM") == 0 && OpenPort();
    // The device has no host link and no session; its output goes only to the file and the window.
    PreCreateDevice(strDeviceKey, strName, "", strType, nullptr);
    if (!bOpen) SetLastError("Failed to open " + m_strPort);
    // The read thread is started even when the port did not open, and then it ends at once because
    // m_pLine is null.
    if (!StartReceiveThread([this] { ReadThread(); }))
        SetLastError(TRACE_LAST_ERROR("CDevicePassport::CDevicePassport(...): AfxBeginThread():"));
}

CDevicePassport::~CDevicePassport() {
    TRACE_FORMAT(0, "CDevicePassport::~CDevicePassport():", "Destruct '%s'",
                 m_strDeviceKey.c_str());
    // Cancel ends a pending read, so StopThreads can join the read thread before the line is
    // closed.
    if (m_pLine) m_pLine->Cancel();
    StopThreads();
    ClosePort();
}

bool CDevicePassport::OpenPort() {
    std::unique_ptr<platform::SerialLine> line =
        platform::CurrentPortBackend().OpenSerial(m_strPort);
    if (!line) {
        TRACE_LAST_ERROR("CDevicePassport::OpenPort(): CreateFile():");
        return false;
    }
    platform::Dcb dcb;
    dcb.BaudRate = 9600;
    dcb.fBinary = true;
    dcb.ByteSize = 8;
    dcb.Parity = platform::NOPARITY;
    dcb.StopBits = platform::ONESTOPBIT;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = 100;
    dcb.XoffLim = 100;
    dcb.fOutX = dcb.fInX = true;
    platform::CommTimeouts timeouts;
    timeouts.ReadIntervalTimeout = platform::MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = kQuietMs;
    // 19200 / 9600 gives a write timeout of 2 ms per byte.
    timeouts.WriteTotalTimeoutMultiplier = 19200 / 9600;
    // If any setup step fails, the local line is destroyed, m_pLine stays null and the caller
    // treats the port as not open.
    if (!line->SetCommMask(platform::EV_RXCHAR) || !line->SetupComm(4096, 4096) ||
        !line->PurgeComm(platform::PURGE_TXABORT | platform::PURGE_RXABORT |
                         platform::PURGE_TXCLEAR | platform::PURGE_RXCLEAR) ||
        !line->SetCommTimeouts(timeouts) || !line->SetCommState(dcb)) {
        TRACE_LAST_ERROR("CDevicePassport::OpenPort(): SetCommState():");
        return false;
    }
    // A failed DTR raise is ignored, and the port still counts as open.
    static_cast<void>(line->EscapeCommFunction(platform::SETDTR));
    m_pLine = std::move(line);
    return true;
}

void CDevicePassport::ClosePort() {
    if (!m_pLine) return;
    // Each close step's result is ignored, so the line is always released.
    static_cast<void>(m_pLine->SetCommMask(0));
    static_cast<void>(m_pLine->EscapeCommFunction(platform::CLRDTR));
    static_cast<void>(m_pLine->PurgeComm(platform::PURGE_TXABORT | platform::PURGE_RXABORT |
                                         platform::PURGE_TXCLEAR | platform::PURGE_RXCLEAR));
    m_pLine.reset();
}

void CDevicePassport::ReadThread() {
    // A box about a file error ends when the device is shut down.
    core::CQuestionCancel cancel(&ThreadStopEvent());
    std::string document;
    char block[kReadBlock];
    while (m_pLine && ReceiveFromDeviceThreadIsRunning()) {
        platform::DWORD nRead = 0;
        if (!m_pLine->ReadFile(block, sizeof block, nRead)) break;  // cancelled or failed
        if (nRead > 0) {
            // Bytes beyond kDocumentLimit are dropped. With 10 bytes of room and 64 read, only 10
            // are kept, and once the buffer is full each later read adds nothing until the
            // document ends.
            const std::size_t room = kDocumentLimit - document.size();
            document.append(block, nRead < room ? nRead : room);
            continue;
        }
        // An empty read marks the end of a document; with nothing gathered it is only a quiet
        // spell.
        if (document.empty()) continue;
        HandleDocument(document);
        // Every handled buffer is counted, one that fails to parse included.
        ++m_nDocuments;
        document.clear();
    }
}

void CDevicePassport::HandleDocument(const std::string& buffer) {
    if (m_bRawMode) {
        // Raw mode skips the parser and passes the bytes on as RawPassport formats them.
        HandOver(RawPassport(buffer));
        return;
    }
    CPassportFields fields;
    const int result = ParsePassportZone(buffer, fields);
    if (result != PASSPORT_OK) {
        TRACE_FORMAT(0, "CDevicePassport::ParseMRZ():", "'%s', Not a document (%d)",
                     m_strDeviceKey.c_str(), result);
        return;
    }
    HandOver(FormatPassport(fields));
}

void CDevicePassport::HandOver(const std::string& text) {
    // A file name of "" or "." turns file output off, and the "wb" open replaces the file each
    // time, so it holds only the latest document.
    if (!m_strFileName.empty() && m_strFileName != ".") {
        const std::string path = platform::MapPath(m_strFileName).string();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        char message[600];
        if (!file) {
            std::snprintf(message, sizeof message, "Error in Opening the File : %s",
                          m_strFileName.c_str());
            TRACE_STRING(2, "CDevicePassport::HandOver():", message);
            // A file error does not stop the window hand-over that follows.
            core::OperatorMessageBox(message, "Error", core::MB_SYSTEMMODAL_OK);
        } else {
            const bool bWritten = std::fwrite(text.data(), 1, text.size(), file) == text.size();
            const bool bFlushed = std::fflush(file) == 0;
            // fclose runs even after a failed flush, and either failure counts as not written.
            const bool bClosed = std::fclose(file) == 0 && bFlushed;
            if (!bWritten || !bClosed) {
                std::snprintf(message, sizeof message, "Error in writing the File : %s",
                              m_strFileName.c_str());
                TRACE_STRING(2, "CDevicePassport::HandOver():", message);
                core::OperatorMessageBox(message, "Error", core::MB_SYSTEMMODAL_OK);
            }
        }
    }
    const std::shared_ptr<IPassportWindow> window = GetPassportWindow();
    if (!window) return;
    // The text goes to the window one byte at a time.
    for (const char c : text) {
        if (!window->SendChar(static_cast<std::uint8_t>(c))) {
            TRACE_FORMAT(0, "CDevicePassport::HandOver():", "'%s', The window is gone",
                         m_strDeviceKey.c_str());
            platform::Mutex::Guard lock(g_csWindow);
            // The shared window is cleared only if it is still the one that failed, so a newer
            // window set meanwhile is kept; the rest of the text is dropped.
            if (g_pWindow == window) g_pWindow.reset();
            return;
        }
    }
}

}  // namespace devices
