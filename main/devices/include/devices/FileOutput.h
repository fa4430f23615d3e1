// The output side of the file device: either one fixed file that each host message is
// written to (appended or overwriting), or one new file per host message, named by a
// number ("<name>.001") or a time stamp ("<name>20240305140709045.TXT"). A writer thread
// writes what the device's send thread hands over, and reports how the write went. A
// time-stamped name is one per millisecond: a device that needs another name in the same
// millisecond waits for the clock to move on (outside the program-wide name lock) rather than
// looking at the folder again and again.
//
// A new file is written as a temporary file under the machine root and moved to its name
// only once the whole message is in it, so a reader never sees half a message. The writer
// makes the next message's temporary file as soon as a message is done, while the device
// waits for its host, rather than when the message comes.
//
// Threads: HandOver and FileRelease run on the device's send thread, the writers on the
// writer thread. Lock order: m_csHandOver (held by the writer for a whole write), then the
// program-wide name lock, then m_csDone; the trace log is innermost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "devices/DeviceReport.h"
#include "platform/CriticalSection.h"
#include "platform/Event.h"
#include "platform/File.h"
#include "platform/Mutex.h"
#include "platform/Thread.h"
#include "platform/Time.h"

namespace devices {

struct CFileSettings {
    std::string strFileLocation;    // folder of the files (a Windows path)
    std::string strFileName;        // base name (single) or prefix (multiple)
    std::string strSingleFileType;  // extension of the single file
    bool bMultipleFiles = false;
    std::int32_t iMultipleFileLimit = 0;  // bound of the numbered extensions
    bool bSingleFileAppend = false;
    std::uint32_t dwMaximumFileSize = 0;  // bytes; checked after each write
    std::uint32_t dwExtnType = 0;         // 1: time-stamped names; otherwise numbered
    std::string strTempFileName;          // "File00.Tmp", under the machine root
};

class CFileOutput {
public:
    enum class eHandOver { WRITTEN, FAILED, TIMED_OUT };

    // How long the send thread waits for the writer.
    static constexpr platform::DWORD kHandOverWaitMs = 10000;
    // How often a name is tried before the search for a free one gives up (names that are
    // neither numbered one by one nor time-stamped repeat for ever).
    static constexpr int kMaxNameTries = 1000;

    CFileOutput(IDeviceReport& report, CFileSettings settings);
    // Stops the writer and closes an open file without committing it.
    ~CFileOutput();
    CFileOutput(const CFileOutput&) = delete;
    CFileOutput& operator=(const CFileOutput&) = delete;

    [[nodiscard]] bool StartWriter();
    void StopWriter();

    // Hands one buffer to the writer and waits for it (at most kHandOverWaitMs).
    eHandOver HandOver(const std::string& data, bool bLast);
    // Gives up an output left incomplete: the file is closed without commit and the
    // message gathered so far is dropped.
    void FileRelease();

    // The writers, for a caller other than the writer thread: each holds the hand-over lock
    // for its write, as the writer does.
    [[nodiscard]] bool SendToMultipleFiles(const std::string& data, bool bLast)
        TREVO_EXCLUDES(m_csHandOver);
    [[nodiscard]] bool SendToSingleFile(const std::string& data, bool bLast)
        TREVO_EXCLUDES(m_csHandOver);
    std::string BuildFileName(int iFileNumber) const;
    // The same, with the time stamp given (for a time-stamped name).
    std::string BuildFileName(int iFileNumber, const platform::SystemTime& stamp) const;
    // The writers' steps (writer thread).
    [[nodiscard]] bool FileFind(const std::string& name);
    [[nodiscard]] bool FileOpen(const std::string& name) TREVO_REQUIRES(m_csHandOver);
    [[nodiscard]] bool FileClose(bool bCommit) TREVO_REQUIRES(m_csHandOver);
    [[nodiscard]] bool FileWrite(const std::string& data) TREVO_REQUIRES(m_csHandOver);

    const CFileSettings& Settings() const noexcept { return m_settings; }
    // Whether the next message's temporary file was made ahead (after the writer's last
    // message); waits for a write still under way.
    bool TemporaryReady() TREVO_EXCLUDES(m_csHandOver);

    // The program-wide number of the next numbered file (starts at 1).
    static int FileNumber();
    static void SetFileNumber(int iFileNumber);
    // The next temporary file name: "File%02d.Tmp", or with the instance identifier in
    // front ("%sFile%02d.Tmp"); each call takes a new number, from 0.
    static std::string TakeTemporaryFileName(const std::string& strInstanceId);
    // How many times any file device of the program has looked whether a file exists.
    static std::uint64_t Looks() noexcept;

private:
    void WriterLoop();
    std::string Key() const { return m_report.ReportKey(); }
    // The writers proper, under the hand-over lock.
    bool SendToMultipleFilesLocked(const std::string& data, bool bLast)
        TREVO_REQUIRES(m_csHandOver);
    bool SendToSingleFileLocked(const std::string& data, bool bLast) TREVO_REQUIRES(m_csHandOver);
    bool FindFreeName(std::string& name) TREVO_REQUIRES(m_csHandOver, s_csNames);
    void ReleaseName() TREVO_REQUIRES(m_csHandOver);
    // Shows that `target` can be made in its folder, and leaves nothing under it; false
    // (reported) when it cannot.
    bool ProveName(const std::filesystem::path& temporary, const std::filesystem::path& target)
        TREVO_REQUIRES(m_csHandOver);
    // Makes the temporary file afresh in m_file (one left there is deleted first).
    bool MakeTemporary() TREVO_REQUIRES(m_csHandOver);
    // Makes the next message's temporary file ahead of it, when no file is open; a file made
    // ahead and not used is closed and deleted by the next close.
    void PrepareTemporary() TREVO_REQUIRES(m_csHandOver);
    void DropTemporary() TREVO_REQUIRES(m_csHandOver);
    std::filesystem::path TemporaryPath() const;
    // Reports the failed call of an open as the last error and logs the name; false.
    bool OpenFailed(const char* call) TREVO_REQUIRES(m_csHandOver);

    // The numbered files of all file devices of the program, and the names of the new files
    // being written (so that two devices writing to one folder never pick the same name).
    // The lock is recursive: FileOpen takes it again to reserve the name found under it.
    static platform::CriticalSection s_csNames;
    static int s_iFileNumber TREVO_GUARDED_BY(s_csNames);
    static std::set<std::string> s_reservedNames TREVO_GUARDED_BY(s_csNames);  // mapped paths

    IDeviceReport& m_report;
    const CFileSettings m_settings;

    // Writer-thread state.
    platform::File m_file TREVO_GUARDED_BY(m_csHandOver);
    bool m_bFileOpen TREVO_GUARDED_BY(m_csHandOver) = false;
    // m_file is the next message's temporary file, made ahead and still empty (multiple).
    bool m_bTemporaryReady TREVO_GUARDED_BY(m_csHandOver) = false;
    // The full (Windows) name of the file being written.
    std::string m_strTarget TREVO_GUARDED_BY(m_csHandOver);
    // The new file's name, kept from other devices.
    std::string m_strReserved TREVO_GUARDED_BY(m_csHandOver);
    // Buffers of the current message (multiple).
    std::string m_strAccumulation TREVO_GUARDED_BY(m_csHandOver);
    // A buffer of the current message failed (multiple).
    bool m_bMessageFailed TREVO_GUARDED_BY(m_csHandOver) = false;
    // The time stamp of the last name this device took.
    platform::SystemTime m_lastStamp TREVO_GUARDED_BY(m_csHandOver);

    // The hand-over. The writer holds its lock through a whole write.
    platform::Mutex m_csHandOver;
    std::string m_strPending TREVO_GUARDED_BY(m_csHandOver);
    bool m_bPendingLast TREVO_GUARDED_BY(m_csHandOver) = false;
    bool m_bPending TREVO_GUARDED_BY(m_csHandOver) = false;
    std::uint64_t m_nHandOver TREVO_GUARDED_BY(m_csHandOver) = 0;
    platform::Event m_eventData{platform::EventReset::Auto};
    platform::Mutex m_csDone TREVO_ACQUIRED_AFTER(m_csHandOver, s_csNames);
    std::uint64_t m_nDone TREVO_GUARDED_BY(m_csDone) = 0;
    bool m_bDoneResult TREVO_GUARDED_BY(m_csDone) = false;
    platform::Event m_eventDone{platform::EventReset::Auto};

    platform::Thread m_writer{"FileWriter"};
};

}  // namespace devices
