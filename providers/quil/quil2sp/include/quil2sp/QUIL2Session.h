// The QUIL2SP session's way into the Session library: a library session (CSessionBase)
// that keeps the library's per-session values in the session file (an ini file with one
// section per session), answers the driver's configuration questions from its owner's
// configuration (the route) and the global key of the provider, sends the library's log
// lines to the provider's logger, and hands the library's event callbacks, which arrive on
// the library's threads, to one worker thread that drives the owner one event at a time.
//
// The session file: the value "SESSFILE" of HKEY_LOCAL_MACHINE "SOFTWARE\The TREVO
// Group\Common TREVO API\Service Providers\QUIL2\Global", else session.txt in the Windows
// folder of the machine root; created readable and writable by every account.
//
// Threads: the library calls the callbacks on its own threads; the owner calls Connect,
// Send, Receive and Disconnect on its caller's thread. The destructor ends the worker and
// must not run on it. Lock order: the owner's session lock, the context lock and the event
// lock are leaves; none is held while calling out.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/MachineRoot.h"
#include "platform/Mutex.h"
#include "platform/Thread.h"
#include "platform/ThreadSafety.h"
#include "quil2sp/AdapterOwner.h"
#include "quil2sp/GlobalValues.h"
#include "quil2sp/SectionUse.h"
#include "quil2sp/WorkerEvents.h"
#include "quilprov/Log.h"
#include "session/SessionBase.h"

namespace QUIL2SessionNS {

inline constexpr const char* kGlobalKey =
    "SOFTWARE\\The TREVO Group\\Common TREVO API\\Service Providers\\QUIL2\\Global";

class QUIL2Session : public SessionNS::CSessionBase {
public:
    explicit QUIL2Session(IAdapterOwner* owner);
    ~QUIL2Session() override;

    void SetLogger(quilprov::Log log) TREVO_EXCLUDES(m_logLock);
    // Starts the worker (once).
    void StartWorker();
    // The library's disconnect asked for by the owner has returned (`error` 0) or failed: the
    // worker reports it to the owner as it reports a disconnect of the library's own.
    void ReportDisconnected(int error = 0);

    // The section of this session in the session file.
    std::string SectionName() const;
    // The session file's full path, looked up anew (and the file created when missing).
    std::string SessionFileName();
    // Before a connect to `host` (the route's host): a section kept from a session with
    // another host (one that did not end cleanly while the route led elsewhere) is cleared,
    // as that session's end would have cleared it; the section then records `host`. A
    // section that names no host was kept for its active host, if it has one. A section
    // that a live connection of another session of this process uses is left alone. From
    // here to LeaveSection (or the adapter's end) this session's connection counts as using
    // its section. Pooled addresses' sections are the session object's own and are left
    // alone.
    void KeepSectionFor(const std::string& host);
    // This session's connection has ended (or never began): it uses its section no more.
    void LeaveSection() { m_sectionUse.Release(); }
    // The session's stable identity (the section of a pooled terminal address).
    std::uint32_t Identity() const noexcept { return m_identity; }
    std::string SessionContext() const TREVO_EXCLUDES(m_contextLock);
    bool WorkerRunning() const noexcept { return m_worker.Started() && !m_workerDone.load(); }

    using CSessionBase::OnGetCfgInfo;
    using CSessionBase::OnGetSessionData;
    using CSessionBase::OnStoreCfgInfo;
    using CSessionBase::OnStoreSessionChanges;

    // Slots 0-9 (the library's callbacks).
    void OnReceive(int value) override;
    void OnHostAvailable(bool available) override;
    void OnConnect(int error) override;
    void OnDisconnect(int error) override;
    void OnHostAddress(char* address, bool available) override;
    void OnStoreSessionChanges(const char* key, const char* data, unsigned int length) override;
    void OnURLNotification(char* text, int value) override;
    void OnGetSessionData(const char* key, char* data, unsigned int* size) override;
    bool OnGetCfgInfo(const char* section, const char* key, char* data,
                      unsigned int* size) override;
    bool OnStoreCfgInfo(const char* section, const char* key, const char* value,
                        unsigned int length) override;

protected:
    // Slots 10-17.
    void OnLogDbgData(unsigned char* data, int length) override;
    void OnLogEBCDICData(unsigned char* data, int length) override;
    void OnLogASCIIData(unsigned char* data, int length) override;
    void OnLogVA(EPRIORITY priority, const char* where, const char* format, va_list args) override
        __attribute__((format(printf, 4, 0)));
    void OnLogEBCDIC(EPRIORITY priority, const char* where, unsigned long length,
                     unsigned char* data) override;
    void OnLogASCII(EPRIORITY priority, const char* where, unsigned long length,
                    unsigned char* data) override;
    char* SetLocalContext(char* buffer, unsigned int size, const char* text) override;
    void UpdateContext() override;

    // Slots 40-53.
    int GetConfigFileName(UTKString::CString& name) override;
    void ClearEntryFromSessionFile(const char* section, const char* file) override;
    void Log(EPRIORITY priority, const char* where, const char* format, ...) override
        __attribute__((format(printf, 4, 5)));
    void LogEBCDIC(EPRIORITY priority, const char* where, unsigned long length,
                   const unsigned char* data) override;
    void LogASCII(EPRIORITY priority, const char* where, unsigned long length,
                  const unsigned char* data) override;
    const char* BuildLocalContext(char* buffer, unsigned int size, const char* text) override;
    void ResetSessionContext() override;

private:
    void ThreadProc();
    void Act(const WorkerEvent& event);
    quilprov::Log Logger() const TREVO_EXCLUDES(m_logLock);
    // Reads a text value of the global key (all access, read access after a refusal).
    bool ReadGlobal(const char* name, std::string& value);
    // The session file's name as found now; `folder` is the folder of the default file (to
    // make when missing), else empty.
    std::string FindSessionFile(std::filesystem::path& folder);
    // The default session file and its folder, under the machine root as it is now.
    void DefaultSessionFile(std::filesystem::path& folder, std::string& name);
    // Reads a key of the session's section from the session file found now (made when
    // missing, and kept as the last one found); gives back the section's name.
    std::string ReadSessionValue(const char* key, char* value, std::uint32_t size,
                                 std::string& file);
    // Deletes every value of the global key: false when it could not be opened for writing.
    bool RemoveGlobalValues();
    // Makes a missing session file (and the folder given, when not empty), shared by every
    // account that uses the system (readable and writable by their group whatever the umask
    // says); a file that is there keeps its mode.
    void CreateSessionFile(const std::string& name, const std::filesystem::path& folder);
    void SetContext(std::string text) TREVO_EXCLUDES(m_contextLock);

    WorkerEvents m_events;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_workerDone{false};
    mutable platform::Mutex m_contextLock;
    std::string m_context TREVO_GUARDED_BY(m_contextLock) = "NOT SET";
    mutable platform::Mutex m_logLock;
    quilprov::Log m_log TREVO_GUARDED_BY(m_logLock);
    platform::Mutex m_fileLock;
    std::string m_sessionFileName TREVO_GUARDED_BY(m_fileLock);  // the last one found
    // The default file's path, built again only when what the machine root is made from
    // changes (a leaf lock: nothing else is taken under it).
    platform::Mutex m_defaultLock;
    platform::MachineRootWatch m_rootWatch TREVO_GUARDED_BY(m_defaultLock);
    std::filesystem::path m_defaultFolder TREVO_GUARDED_BY(m_defaultLock);
    std::string m_defaultName TREVO_GUARDED_BY(m_defaultLock);
    GlobalValues m_globals{kGlobalKey};
    SectionUse m_sectionUse;  // while this session's connection is live
    std::atomic<IAdapterOwner*> m_owner;
    std::atomic<int> m_terminating{0};
    const std::uint32_t m_identity;
    platform::Thread m_worker{"QUIL2Session"};
};

}  // namespace QUIL2SessionNS
