#include "devices/FileOutput.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <span>
#include <system_error>
#include <utility>

#include "core/TraceLog.h"
#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "platform/MachineRoot.h"
#include "platform/Path.h"
#include "platform/Time.h"
#include "platform/Wait.h"
#include "platform/Win32Error.h"

namespace devices {

namespace {

namespace fs = std::filesystem;

std::atomic<int> g_iTemporaryNumber{0};
std::atomic<std::uint64_t> g_nLooks{0};

// Returns once the local time has left the millisecond of `stamp`. On the real clock that is
// less than a millisecond of reading the clock, which makes no system call; a clock that
// moves only when told to is waited on until it moves.
void WaitForAnotherMillisecond(const platform::SystemTime& stamp) {
    platform::IClock& clock = platform::CurrentClock();
    const std::int64_t wall = clock.WallMs();
    if ((wall % 1000 + 1000) % 1000 != stamp.wMilliseconds) return;  // it has moved on
    if (clock.IsManual()) {
        while (clock.WallMs() == wall) platform::Sleep(1);
        return;
    }
    // Bounded, should the wall clock stand.
    const std::uint64_t limit = clock.NowNs() + 2 * platform::IClock::kNsPerMs;
    while (clock.WallMs() == wall && clock.NowNs() < limit) {
    }
}

// The same outside the program-wide name lock (held once); gives the time it then reads.
platform::SystemTime NextStamp(const platform::SystemTime& stamp, platform::CriticalSection& names)
    TREVO_REQUIRES(names) {
    names.Unlock();
    WaitForAnotherMillisecond(stamp);
    names.Lock();
    return platform::GetLocalTime();
}

std::string WithSeparator(const std::string& folder) {
    return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void TraceBytes(const std::string& s) {
    TraceLog().TraceData(0, reinterpret_cast<const std::uint8_t*>(s.data()),
                         static_cast<int>(s.size()));
}

}  // namespace

platform::CriticalSection CFileOutput::s_csNames;
int CFileOutput::s_iFileNumber = 1;
std::set<std::string> CFileOutput::s_reservedNames;

CFileOutput::CFileOutput(IDeviceReport& report, CFileSettings settings)
    : m_report(report), m_settings(std::move(settings)) {}

CFileOutput::~CFileOutput() {
    StopWriter();
    platform::Mutex::Guard lock(m_csHandOver);
    // The message in progress is given up. FileClose logs and stores its own failure; the
    // device going away has no one to give the result to.
    (void)FileClose(false);
}

bool CFileOutput::StartWriter() {
    return m_writer.Start([this] { WriterLoop(); });
}

void CFileOutput::StopWriter() {
    m_writer.Stop();
    m_writer.Join();
}

int CFileOutput::FileNumber() {
    platform::CriticalSection::Guard lock(s_csNames);
    return s_iFileNumber;
}

void CFileOutput::SetFileNumber(int iFileNumber) {
    platform::CriticalSection::Guard lock(s_csNames);
    s_iFileNumber = iFileNumber;
}

std::uint64_t CFileOutput::Looks() noexcept {
    return g_nLooks.load(std::memory_order_relaxed);
}

std::string CFileOutput::TakeTemporaryFileName(const std::string& strInstanceId) {
    char name[64];
    std::snprintf(name, sizeof name, "File%02d.Tmp", g_iTemporaryNumber++);
    return strInstanceId + name;
}

// --- The hand-over between the send thread and the writer ------------------------------

CFileOutput::eHandOver CFileOutput::HandOver(const std::string& data, bool bLast) {
    std::uint64_t nThis;
    {
        platform::Mutex::Guard lock(m_csHandOver);  // waits for a write still under way
        m_strPending = data;
        m_bPendingLast = bLast;
        m_bPending = true;
        nThis = ++m_nHandOver;
    }
    m_eventData.Set();
    const std::uint64_t start = platform::GetTickCount64();
    for (;;) {
        {
            platform::Mutex::Guard lock(m_csDone);
            if (m_nDone >= nThis) return m_bDoneResult ? eHandOver::WRITTEN : eHandOver::FAILED;
        }
        const std::uint64_t spent = platform::GetTickCount64() - start;
        if (spent >= kHandOverWaitMs) return eHandOver::TIMED_OUT;
        (void)platform::WaitForSingleObject(m_eventDone,
                                            static_cast<platform::DWORD>(kHandOverWaitMs - spent));
    }
}

void CFileOutput::WriterLoop() {
    const std::array<platform::Waitable*, 2> wake{&m_eventData, &m_writer.StopEvent()};
    while (!m_writer.StopRequested()) {
        if (platform::WaitForMultipleObjects(wake, false, platform::INFINITE) !=
            platform::WAIT_OBJECT_0)
            continue;
        bool bResult;
        {
            platform::Mutex::Guard lock(m_csHandOver);  // held through the write
            if (!m_bPending) continue;
            const std::string data = std::move(m_strPending);
            const bool bLast = m_bPendingLast;
            const std::uint64_t nThis = m_nHandOver;
            m_bPending = false;
            bResult = m_settings.bMultipleFiles ? SendToMultipleFilesLocked(data, bLast)
                                                : SendToSingleFileLocked(data, bLast);
            {
                platform::Mutex::Guard done(m_csDone);
                m_nDone = nThis;
                m_bDoneResult = bResult;
            }
            m_eventDone.Set();
            // The next message's temporary file is made while the device waits for it.
            if (bResult && bLast && m_settings.bMultipleFiles) PrepareTemporary();
        }
        if (!bResult) (void)platform::WaitForSingleObject(m_writer.StopEvent(), 1000);
    }
}

void CFileOutput::FileRelease() {
    platform::Mutex::Guard lock(m_csHandOver);
    TRACE_FORMAT(0, "CDeviceFile::FileRelease():", "'%s'", Key().c_str());
    if (m_report.ReportIsBusy()) m_report.ReportAvailable();
    // FileClose logs and stores its own failure; the release has no caller to give it to.
    (void)FileClose(false);
    // What was gathered of the message is dropped with it, never put in front of the next.
    m_strAccumulation.clear();
    m_bMessageFailed = false;
}

// --- The writers -------------------------------------------------------------------------

bool CFileOutput::SendToSingleFile(const std::string& data, bool bLast) {
    platform::Mutex::Guard lock(m_csHandOver);
    return SendToSingleFileLocked(data, bLast);
}

bool CFileOutput::SendToMultipleFiles(const std::string& data, bool bLast) {
    platform::Mutex::Guard lock(m_csHandOver);
    return SendToMultipleFilesLocked(data, bLast);
}

bool CFileOutput::SendToSingleFileLocked(const std::string& data, bool bLast) {
    static constexpr const char* kLabel = "CDeviceFile::SendToSingleFile():";
    TRACE_FORMAT(0, kLabel, "'%s'", Key().c_str());
    if (!m_bFileOpen) {
        const std::string name = WithSeparator(m_settings.strFileLocation) +
                                 m_settings.strFileName + "." + m_settings.strSingleFileType;
        if (!FileOpen(name)) return false;
        if (m_settings.bSingleFileAppend ? !m_file.SeekToEnd() : !m_file.Seek(0)) {
            m_report.ReportLastError(
                TRACE_LAST_ERROR("CDeviceFile::SendToSingleFile(): ::SetFilePointer():"));
            // Nothing was written yet and the failure is reported: the close only tidies up.
            (void)FileClose(false);
            return false;
        }
        if (!m_settings.bSingleFileAppend && !m_file.Resize(0)) {
            m_report.ReportLastError(
                TRACE_LAST_ERROR("CDeviceFile::SendToSingleFile(): ::SetEndOfFile():"));
            // Nothing was written yet and the failure is reported: the close only tidies up.
            (void)FileClose(false);
            return false;
        }
    }
    if (bLast) TRACE_FORMAT(0, kLabel, "'%s', Last buffer in message", Key().c_str());
    if (!FileWrite(data)) {
        // The write failed and is reported as the result: the close only tidies up.
        (void)FileClose(false);
        return false;
    }
    m_report.ReportTime();
    m_report.ReportSent(data.size());
    if (bLast) {
        // The file stays open across the buffers of one message.
        m_report.ReportAvailable();
        if (!FileClose(true)) return false;
    }
    return true;
}

bool CFileOutput::SendToMultipleFilesLocked(const std::string& data, bool bLast) {
    static constexpr const char* kLabel = "CDeviceFile::SendToMultipleFiles():";
    TRACE_FORMAT(0, kLabel, "'%s'", Key().c_str());
    // A message that failed part way is not written at all: its later buffers fail too,
    // and the next message starts afresh.
    const auto fail = [&]() TREVO_REQUIRES(m_csHandOver) {
        m_strAccumulation.clear();
        m_bMessageFailed = !bLast;
        m_report.ReportTime();
        return false;
    };
    if (m_bMessageFailed) {
        TRACE_FORMAT(0, kLabel, "'%s', Rest of a failed message dropped", Key().c_str());
        return fail();
    }
    if (!m_bFileOpen) {
        platform::CriticalSection::Guard names(s_csNames);
        std::string name;
        if (!FindFreeName(name)) return fail();
        if (!FileOpen(name)) {
            TRACE_FORMAT(2, kLabel, "Can not open file: '%s'", name.c_str());
            return fail();
        }
    }
    if (bLast) {
        TRACE_FORMAT(0, kLabel, "'%s', Last buffer in message", Key().c_str());
        m_strAccumulation += data;
        if (!FileWrite(m_strAccumulation)) {
            // The write failed and is reported as the result; the file is never named.
            (void)FileClose(false);
            return fail();
        }
        const std::size_t nBytes = m_strAccumulation.size();
        m_strAccumulation.clear();
        if (!FileClose(true)) return fail();  // the file did not get its name
        m_report.ReportSent(nBytes);
        m_report.ReportAvailable();
    } else {
        m_strAccumulation += data;
        TRACE_FORMAT(0, kLabel, "'%s', Added to accumulation:", Key().c_str());
        TraceBytes(data);
    }
    m_report.ReportTime();
    return true;
}

bool CFileOutput::FindFreeName(std::string& name) {
    static constexpr const char* kLabel = "CDeviceFile::SendToMultipleFiles():";
    const bool bStamped = m_settings.dwExtnType == 1;
    bool bWrapped = false;
    platform::SystemTime stamp = bStamped ? platform::GetLocalTime() : platform::SystemTime{};
    // This device's last name is taken: no need to look for it again.
    if (bStamped && stamp == m_lastStamp) stamp = NextStamp(stamp, s_csNames);
    name = BuildFileName(s_iFileNumber, stamp);
    for (int nTries = 1;; ++nTries) {
        const bool bTaken =
            FileFind(name) || s_reservedNames.count(platform::MapPath(name).string()) != 0;
        if (!bTaken) {
            if (bStamped) m_lastStamp = stamp;
            return true;
        }
        TRACE_FORMAT(0, kLabel, "'%s', Found File FileNumber: %d", Key().c_str(), s_iFileNumber);
        if (m_settings.dwExtnType == 0) {
            TRACE_FORMAT(0, kLabel, "'%s', File Extension Increment mode detected", Key().c_str());
            ++s_iFileNumber;
            if (s_iFileNumber >= m_settings.iMultipleFileLimit) {
                if (bWrapped) {
                    m_report.ReportLastError(TRACE_FORMAT(2, kLabel,
                                                          "m_dwMultipleFileLimit %d exceeded",
                                                          m_settings.iMultipleFileLimit));
                    return false;
                }
                bWrapped = true;
                s_iFileNumber = 0;
                TRACE_FORMAT(0, kLabel, "'%s', Setting FileNumber to 0", Key().c_str());
            }
        } else {
            TRACE_FORMAT(2, kLabel, "'%s', File Extension Increment mode NOT detected",
                         Key().c_str());
            // A numbered name repeats; a time-stamped one changes once the clock moves on.
            if (nTries >= kMaxNameTries) {
                m_report.ReportLastError(TRACE_FORMAT(2, kLabel, "'%s', No free file name: '%s'",
                                                      Key().c_str(), name.c_str()));
                return false;
            }
            if (bStamped) stamp = NextStamp(stamp, s_csNames);
        }
        name = BuildFileName(s_iFileNumber, stamp);
    }
}

void CFileOutput::ReleaseName() {
    if (m_strReserved.empty()) return;
    platform::CriticalSection::Guard names(s_csNames);
    s_reservedNames.erase(m_strReserved);
    m_strReserved.clear();
}

std::string CFileOutput::BuildFileName(int iFileNumber) const {
    return BuildFileName(iFileNumber, platform::GetLocalTime());
}

std::string CFileOutput::BuildFileName(int iFileNumber, const platform::SystemTime& t) const {
    std::string name = WithSeparator(m_settings.strFileLocation) + m_settings.strFileName;
    char suffix[64];
    if (m_settings.dwExtnType == 1) {
        std::snprintf(suffix, sizeof suffix, "%04d%02d%02d%02d%02d%02d%03d.TXT", t.wYear, t.wMonth,
                      t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    } else {
        std::snprintf(suffix, sizeof suffix, ".%03d", iFileNumber);
    }
    return name + suffix;
}

bool CFileOutput::FileFind(const std::string& name) {
    TRACE_FORMAT(0, "CDeviceFile::FileFind():", "'%s', szFileLocationNameType=%s", Key().c_str(),
                 name.c_str());
    g_nLooks.fetch_add(1, std::memory_order_relaxed);
    const fs::path path = platform::MapPath(name);
    std::error_code ec;
    const bool bExists = !path.empty() && fs::exists(path, ec);
    if (path.empty() || ec) {
        const platform::DWORD error =
            path.empty() ? platform::GetLastError() : platform::FromErrno(ec.value());
        m_report.ReportLastError(
            TRACE_ERROR_TEXT("CDeviceFile::FileFind(): ::FindFirstFile():", error));
        return false;
    }
    return bExists;
}

bool CFileOutput::FileOpen(const std::string& name) {
    static constexpr const char* kLabel = "CDeviceFile::FileOpen():";
    TRACE_FORMAT(0, kLabel, "'%s'", Key().c_str());
    m_strTarget = name;
    const fs::path target = platform::MapPath(name);
    const auto failed = [this]() TREVO_REQUIRES(m_csHandOver) {
        return OpenFailed("CDeviceFile::FileOpen(): ::CreateFile():");
    };
    if (target.empty()) return failed();
    if (m_settings.bMultipleFiles) {
        const fs::path temporary = TemporaryPath();
        std::error_code ec;
        // The data goes to the temporary file, which gets the name once the message is whole.
        // One made ahead is used while it is still there; else it is made now, and its folder
        // only when the file cannot be made without it.
        const bool bReady = std::exchange(m_bTemporaryReady, false);
        if (!bReady || !fs::exists(temporary, ec)) {
            if (bReady) (void)m_file.Close();
            if (!MakeTemporary() &&
                !(platform::CreateDirectories(temporary.parent_path()) && MakeTemporary()))
                return failed();
        }
        if (!ProveName(temporary, target)) {
            (void)m_file.Close();
            fs::remove(temporary, ec);
            return false;
        }
        platform::CriticalSection::Guard names(s_csNames);
        m_strReserved = target.string();
        s_reservedNames.insert(m_strReserved);
    } else if (!m_file.Open(target, platform::File::Disposition::OpenAlways)) {
        return failed();
    }
    m_bFileOpen = true;
    return true;
}

bool CFileOutput::MakeTemporary() {
    const fs::path temporary = TemporaryPath();
    std::error_code ec;
    fs::remove(temporary, ec);
    return m_file.Open(temporary, platform::File::Disposition::CreateAlways);
}

void CFileOutput::PrepareTemporary() {
    if (m_bFileOpen || m_bTemporaryReady) return;
    // A failure here is met again, and reported, by the message that needs the file.
    m_bTemporaryReady = MakeTemporary();
}

bool CFileOutput::TemporaryReady() {
    platform::Mutex::Guard lock(m_csHandOver);
    return m_bTemporaryReady;
}

void CFileOutput::DropTemporary() {
    if (!m_bTemporaryReady) return;
    m_bTemporaryReady = false;
    (void)m_file.Close();
    std::error_code ec;
    fs::remove(TemporaryPath(), ec);
}

fs::path CFileOutput::TemporaryPath() const {
    return platform::MachineRoot() / m_settings.strTempFileName;
}

bool CFileOutput::OpenFailed(const char* call) {
    m_report.ReportLastError(TRACE_LAST_ERROR(call));
    TRACE_FORMAT(2, "CDeviceFile::FileOpen():", "szFileLocationNameType=%s", m_strTarget.c_str());
    return false;
}

bool CFileOutput::ProveName(const fs::path& temporary, const fs::path& target) {
    constexpr const char* kCreate = "CDeviceFile::FileOpen(): ::CreateFile():";
    // The new name proves that the folder takes files. It is given to the temporary file for
    // that instant, which asks the disk for nothing more; a file made and deleted for it each
    // message would.
    std::error_code ec;
    if (platform::CreateHardLink(target, temporary)) {
        fs::remove(target, ec);
        if (!ec) return true;
        // Left there, the name would show the message while it is being written.
        platform::SetLastError(platform::FromErrno(ec.value()));
        return OpenFailed("CDeviceFile::FileOpen(): ::DeleteFile():");
    }
    if (platform::GetLastError() == platform::ERROR_ALREADY_EXISTS) {
        platform::SetLastError(platform::ERROR_FILE_EXISTS);
        return OpenFailed(kCreate);
    }
    // Else (a missing folder, a file system that keeps one name per file, a folder that
    // refuses) an empty file is made under the name, with the folder (one level) when it is
    // missing, and its failure is the one reported.
    platform::File probe;
    if (!probe.Open(target, platform::File::Disposition::CreateNew)) {
        if (platform::GetLastError() == platform::ERROR_FILE_EXISTS) return OpenFailed(kCreate);
        (void)platform::CreateDirectory(target.parent_path());
        if (!probe.Open(target, platform::File::Disposition::CreateNew)) return OpenFailed(kCreate);
    }
    // An empty file left under the name would look like a message delivered.
    const bool bClosed = probe.Close();
    if (!bClosed)
        m_report.ReportLastError(TRACE_LAST_ERROR("CDeviceFile::FileOpen(): ::CloseHandle():"));
    fs::remove(target, ec);
    return bClosed;
}

bool CFileOutput::FileClose(bool bCommit) {
    TRACE_FORMAT(0, "CDeviceFile::FileClose():", "'%s'", Key().c_str());
    bool bResult = true;
    if (m_bFileOpen) {
        if (bCommit && !m_file.Flush()) {
            m_report.ReportLastError(
                TRACE_LAST_ERROR("CDeviceFile::FileClose(): ::FlushFileBuffers():"));
            bResult = false;
        }
        // A close that failed may have lost what was written: the message does not get its
        // name. The file is let go all the same.
        if (!m_file.Close()) {
            m_report.ReportLastError(
                TRACE_LAST_ERROR("CDeviceFile::FileClose(): ::CloseHandle():"));
            bResult = false;
        }
        if (bCommit && bResult && m_settings.bMultipleFiles) {
            const fs::path temporary = TemporaryPath();
            if (!platform::MoveFile(temporary, platform::MapPath(m_strTarget), false)) {
                m_report.ReportLastError(
                    TRACE_LAST_ERROR("CDeviceFile::FileClose(): ::MoveFile():"));
                bResult = false;
            }
        }
    }
    ReleaseName();
    m_bFileOpen = false;
    DropTemporary();
    return bResult;
}

bool CFileOutput::FileWrite(const std::string& data) {
    static constexpr const char* kLabel = "CDeviceFile::FileWrite():";
    TRACE_FORMAT(0, kLabel, "'%s', Written %i bytes", Key().c_str(), static_cast<int>(data.size()));
    TraceBytes(data);
    if (!m_file.Write(Bytes(data))) {
        m_report.ReportLastError(TRACE_LAST_ERROR("CDeviceFile::FileWrite(): ::WriteFile():"));
        return false;
    }
    const std::int64_t size = m_file.Size();
    if (size < 0) return true;
    if (static_cast<std::uint64_t>(size) > m_settings.dwMaximumFileSize) {
        m_report.ReportLastError(TRACE_FORMAT(2, kLabel, "Reached maximum file size %d",
                                              static_cast<int>(m_settings.dwMaximumFileSize)));
        return false;
    }
    return true;
}

}  // namespace devices
