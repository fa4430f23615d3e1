// The adapter's storage: the session file with one section per session, and the answers to
// the driver's configuration questions.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "brxapicfg/BRXConfig.h"
#include "platform/MachineRoot.h"
#include "platform/Profile.h"
#include "platform/SharedFiles.h"
#include "platform/StoreKey.h"
#include "platform/Text.h"
#include "platform/Win32Error.h"
#include "quil/RoutePort.h"
#include "quil2sp/QUIL2Session.h"

namespace QUIL2SessionNS {

namespace {

using P = UTKLogger::CPriority;

// Used only in log lines here; together with kGlobalBelowProviders it names the global values'
// key.
constexpr const char* kProvidersRoot =
    "SOFTWARE\\The TREVO Group\\Common TREVO API\\Service Providers";
constexpr const char* kGlobalBelowProviders = "\\QUIL2\\Global";
// Session values are read into buffers of this many characters plus the terminator.
constexpr std::uint32_t kSessionValueChars = 255;
// The host a session's section was kept for.
constexpr const char* kHostKey = "HOSTBASE";
// The host the driver dials first.
constexpr const char* kActiveHostKey = "ACTIVEHOST";

// Hands a value back the way the library asks for: cut to size - 1 and terminated, the
// size set to what was copied; an empty value is an empty text of size 0.
void HandBack(const std::string& value, char* data, unsigned int* size) {
    // An empty value and a buffer of size 0 both give size 0; the buffer is emptied only when it
    // has a byte.
    if (value.empty() || *size == 0) {
        if (*size > 0) data[0] = '\0';
        *size = 0;
        return;
    }
    // One byte is kept for the terminator: "ABCDEF" with size 4 copies "ABC" and sets size 3, so
    // the size handed back never counts the terminator.
    const std::size_t n = std::min<std::size_t>(value.size(), *size - 1);
    std::memcpy(data, value.data(), n);
    data[n] = '\0';
    *size = static_cast<unsigned int>(n);
}

}  // namespace

// Reads through m_globals, so an unchanged store is not opened again. On failure value is left as
// it was, and only a success returns true.
bool QUIL2Session::ReadGlobal(const char* name, std::string& value) {
    const char* where = "CQUILSession::GetSessionFileName";
    const GlobalRead read = m_globals.Read(name);
    // The system's texts of errors are made only for lines that are kept.
    const bool logged = Logger().Keeps(quilprov::kTrace);
    // The refusal is logged whenever the read carries it, whether that read was kept or fresh.
    if (read.refused)
        Log(P::DEBUG, where,
            "Registry Access Denied - Attempting to open key with less rights \"%s\\%s\"",
            kProvidersRoot, kGlobalBelowProviders);
    if (read.open != platform::ERROR_SUCCESS) {
        if (logged)
            Log(P::DEBUG, where, "Could not open registry key \"%s\" error %d (%s)", kGlobalKey,
                static_cast<int>(read.open),
                platform::SystemErrorText(static_cast<platform::DWORD>(read.open)).c_str());
        return false;
    }
    if (read.query != platform::ERROR_SUCCESS) {
        if (logged)
            Log(P::DEBUG, where, "Could not get registry string \"%s\\%s\" error %d (%s)",
                kGlobalKey, name, static_cast<int>(read.query),
                platform::SystemErrorText(static_cast<platform::DWORD>(read.query)).c_str());
        return false;
    }
    value = read.value;
    Log(P::DEBUG, where, "Got configuration string \"%s\\%s\" as \"%s\"", kGlobalKey, name,
        value.c_str());
    return true;
}

// Makes the file of this name only when it is not there yet, making the folder first when one is
// given. A failure is logged, not returned.
void QUIL2Session::CreateSessionFile(const std::string& name, const std::filesystem::path& folder) {
    const char* where = "CQUILSession::GetSessionFileName";
    // Where the ini engine keeps the file of this name.
    const std::filesystem::path path = platform::ProfilePath(name.c_str());
    // With no path for the name, nothing is made or logged.
    if (path.empty()) return;
    std::error_code missing;
    // An error while looking counts as absent, so making the file is tried and any failure is
    // logged.
    if (std::filesystem::exists(path, missing)) return;  // there already: it keeps its mode
    if (!folder.empty()) {
        std::error_code ignored;
        // Failures are ignored here; the making of the file below reports its own.
        std::filesystem::create_directories(folder, ignored);
    }
    // Every account that uses the system reads and writes it; a file that is there keeps its
    // mode.
    switch (platform::MakeSharedFile(path)) {
        case platform::NewSharedFile::Failed:
            Log(P::ERROR, where, "Could not create the session file \"%s\" errno %d", path.c_str(),
                errno);
            break;
        case platform::NewSharedFile::NotShared:
            Log(P::ERROR, where,
                "Could not make the session file \"%s\" writable by every account errno %d",
                path.c_str(), errno);
            break;
        default:
            break;
    }
}

// A configured SESSFILE name leaves folder empty, so CreateSessionFile makes no folder for it. A
// missing or empty name takes the default together with its folder.
std::string QUIL2Session::FindSessionFile(std::filesystem::path& folder) {
    const char* where = "CQUILSession::GetSessionFileName";
    std::string name;
    folder.clear();
    if (!ReadGlobal("SESSFILE", name) || name.empty()) {
        DefaultSessionFile(folder, name);
        Log(P::DEBUG, where, "Could not get the session file name: %s%s\\%s", kProvidersRoot,
            kGlobalBelowProviders, "SESSFILE");
        Log(P::DEBUG, where, "Set session file name to default: %s", name.c_str());
    }
    return name;
}

void QUIL2Session::DefaultSessionFile(std::filesystem::path& folder, std::string& name) {
    platform::Mutex::Guard guard(m_defaultLock);
    // The default (session.txt in the Windows folder) is worked out again only when m_rootWatch
    // reports a change; otherwise the kept folder and name are handed back. m_defaultLock ensures
    // no thread sees half an update.
    if (m_rootWatch.Changed()) {
        m_defaultFolder = platform::WindowsDir();
        m_defaultName = (m_defaultFolder / "session.txt").string();
    }
    folder = m_defaultFolder;
    name = m_defaultName;
}

// Finds the name, makes the file when it is absent, and records the name for
// ClearEntryFromSessionFile.
std::string QUIL2Session::SessionFileName() {
    std::filesystem::path folder;
    std::string name = FindSessionFile(folder);
    CreateSessionFile(name, folder);
    platform::Mutex::Guard guard(m_fileLock);
    m_sessionFileName = name;
    return name;
}

// Reads the value into value, at most size - 1 characters. file receives the file's name, and the
// section that was read is returned.
std::string QUIL2Session::ReadSessionValue(const char* key, char* value, std::uint32_t size,
                                           std::string& file) {
    std::filesystem::path folder;
    file = FindSessionFile(folder);
    std::string section = SectionName();
    // The read finds the file as it is now (every write of any process shows at once; an
    // edit by hand within the millisecond): one that is there needs no making. A missing one
    // (or one that cannot be read) is made, or its failure logged, and read then, as if it
    // had been made first.
    bool read = false;
    (void)platform::GetPrivateProfileString(section.c_str(), key, "", value, size, file.c_str(),
                                            read);
    // Only a failed first read makes the file and reads again.
    if (!read) {
        CreateSessionFile(file, folder);
        (void)platform::GetPrivateProfileString(section.c_str(), key, "", value, size,
                                                file.c_str());
    }
    // Recorded under m_fileLock, as SessionFileName does, for ClearEntryFromSessionFile.
    platform::Mutex::Guard guard(m_fileLock);
    m_sessionFileName = file;
    return section;
}

// The section is the first six characters of the owner's LNIATA. For the pooled LNIATA, compared
// ignoring case, it is "0X" and the identity as eight hex digits, so pooled sessions do not share
// one: identity 26 gives "0X0000001A". With no owner the LNIATA is empty.
std::string QUIL2Session::SectionName() const {
    IAdapterOwner* owner = m_owner;
    const std::string lniata = owner != nullptr ? owner->ConfigLniata().substr(0, 6) : "";
    char section[16] = {};
    if (platform::EqualsNoCase(lniata, quil::kPooledLniata))
        std::snprintf(section, sizeof section, "0X%.8X", m_identity);
    else
        std::snprintf(section, sizeof section, "%s", lniata.c_str());
    return section;
}

void QUIL2Session::OnStoreSessionChanges(const char* key, const char* data, unsigned int length) {
    const char* where = "CQUILSession::OnStoreSessionChanges";
    Log(P::DEBUG, where, "called!");
    // A null key stores nothing, and a null data stores an empty value. length bounds the text, so
    // data need not be terminated.
    if (key == nullptr) return;
    const std::string file = SessionFileName();
    const std::string section = SectionName();
    const std::string value = data != nullptr ? std::string(data, strnlen(data, length)) : "";
    Log(P::DEBUG, where,
        "SectionName: \"%s\", KeyName: \"%s\", SessionDataChange: \"%s\", SessionFileName: "
        "\"%s\"",
        section.c_str(), key, value.c_str(), file.c_str());
    (void)platform::WritePrivateProfileString(section.c_str(), key, value.c_str(), file.c_str());
    IAdapterOwner* owner = m_owner;
    // Only the key "RID", matched case-sensitively, also goes to the owner, and only when it
    // differs from the owner's RID ignoring case.
    if (owner == nullptr || std::strcmp(key, "RID") != 0) return;
    Log(P::DEBUG, "QUIL2Session::OnStoreSessionChanges", "RID to store = \"%s\"", value.c_str());
    if (!platform::EqualsNoCase(value, owner->Rid().c_str())) owner->SetRid(value);
}

// Deletes every value of kGlobalKey. The first failed open, list or delete stops it with false,
// and the close must succeed too.
bool QUIL2Session::RemoveGlobalValues() {
    platform::StoreKey key;
    std::vector<std::string> names;
    if (key.Open(platform::HKEY_LOCAL_MACHINE, kGlobalKey, platform::StoreKey::Access::Write) !=
            platform::ERROR_SUCCESS ||
        key.ValueNames(names) != platform::ERROR_SUCCESS)
        return false;
    for (const std::string& name : names)
        if (key.DeleteValue(name) != platform::ERROR_SUCCESS) return false;
    return key.Close() == platform::ERROR_SUCCESS;
}

void QUIL2Session::OnGetSessionData(const char* key, char* data, unsigned int* size) {
    const char* where = "CQUILSession::OnGetSessionData";
    Log(P::DEBUG, where, "called!");
    if (key == nullptr) {
        Log(P::ERROR, where, "called! KeyName is NULL. Returning");
        return;
    }
    if (data == nullptr) {
        Log(P::ERROR, where, "called! Data is NULL. Returning");
        return;
    }
    // Each bad argument leaves data and size untouched.
    if (size == nullptr || *size == 0) {
        Log(P::ERROR, where, "called! BufferSize is NULL or 0. Returning");
        return;
    }
    std::string file;
    // The value is read into a 256-byte buffer and then cut again to the caller's size by
    // HandBack.
    char value[kSessionValueChars + 1] = {};
    const std::string section = ReadSessionValue(key, value, sizeof value, file);
    Log(P::DEBUG, where,
        "SectionName: \"%s\", KeyName: \"%s\", szData: \"%s\", SessionFileName: \"%s\"",
        section.c_str(), key, value, file.c_str());
    HandBack(value, data, size);
    Log(P::INFO, where, "Returning %s=\"%s\"", key, data);
}

// Decides whether this session's section may carry over to a connect to host. A pooled session, or
// one with no owner, only releases its section use, and a section a live connection holds is left
// alone. Otherwise a section kept for a different host is cleared before HOSTBASE is set to host.
void QUIL2Session::KeepSectionFor(const std::string& host) {
    const char* where = "CQUILSession::KeepSectionFor";
    IAdapterOwner* owner = m_owner;
    if (owner == nullptr ||
        platform::EqualsNoCase(owner->ConfigLniata().substr(0, 6), quil::kPooledLniata)) {
        m_sectionUse.Release();
        return;
    }
    const std::string section = SectionName();
    // A successful Take leaves the section untouched, since, as the log line says, a live
    // connection uses it.
    if (m_sectionUse.Take(section)) {
        Log(P::INFO, where,
            "Kept Section \"%s\" for a connect to \"%s\": a live connection uses it",
            section.c_str(), host.c_str());
        return;
    }
    // An empty host neither clears nor marks the section.
    if (host.empty()) return;
    std::string file;
    char kept[kSessionValueChars + 1] = {};
    (void)ReadSessionValue(kHostKey, kept, sizeof kept, file);
    if (platform::EqualsNoCase(kept, host)) return;
    // A section written before it named its host was kept for the host it was active with.
    if (kept[0] == '\0') (void)ReadSessionValue(kActiveHostKey, kept, sizeof kept, file);
    // Only a known, different host clears the section; with HOSTBASE and ACTIVEHOST both empty,
    // HOSTBASE is simply written. For example, ACTIVEHOST "H1" with host "H2" clears the section
    // and then writes HOSTBASE=H2.
    if (kept[0] != '\0' && !platform::EqualsNoCase(kept, host)) {
        (void)platform::WritePrivateProfileString(section.c_str(), nullptr, nullptr, file.c_str());
        Log(P::INFO, where, "Host changed from \"%s\" to \"%s\": cleared Section \"%s\"", kept,
            host.c_str(), section.c_str());
    }
    (void)platform::WritePrivateProfileString(section.c_str(), kHostKey, host.c_str(),
                                              file.c_str());
}

void QUIL2Session::ClearEntryFromSessionFile(const char* section, const char* file) {
    const char* where = "CQUILSession::ClearEntryFromSessionFile";
    Log(P::DEBUG, where, "called!");
    // The section cleared is this session's own, in the file name last recorded by SessionFileName
    // or ReadSessionValue. The section and file passed in appear only in the log line, and nothing
    // is cleared before a name has been recorded.
    const std::string mine = SectionName();
    std::string name;
    {
        platform::Mutex::Guard guard(m_fileLock);
        name = m_sessionFileName;
    }
    if (!name.empty())
        (void)platform::WritePrivateProfileString(mine.c_str(), nullptr, nullptr, name.c_str());
    Log(P::INFO, where, "Cleared Session file \"%s\", Section \"%s\"", file != nullptr ? file : "",
        section != nullptr ? section : "");
}

// Answers from the owner's configuration when section is null, empty or the owner's route name,
// and from the global values for "GLOBAL"; any other section answers with an empty value. Returns
// true whenever key is given.
bool QUIL2Session::OnGetCfgInfo(const char* section, const char* key, char* data,
                                unsigned int* size) {
    const char* where = "CQUILSession::OnGetCfgInfo";
    Log(P::DEBUG, where, "called!");
    if (key == nullptr) {
        Log(P::ERROR, where, "KeyName is NULL. Returning false");
        return false;
    }
    std::string value;
    IAdapterOwner* owner = m_owner;
    const bool route =
        section == nullptr || section[0] == '\0' ||
        (owner != nullptr && platform::EqualsNoCase(section, owner->RouteName().c_str()));
    if (owner == nullptr) {
        Log(P::ERROR, where, "No parent set!");
    } else if (route) {
        value = owner->ConfigValue(key);
        Log(P::DEBUG, where, "[%s] %s = \"%s\"", section != nullptr ? section : "", key,
            value.c_str());
    } else if (platform::EqualsNoCase(section, "GLOBAL")) {
        // A failed global read hands back an empty value, not an error.
        if (!ReadGlobal(key, value)) value.clear();
    } else {
        Log(P::DEBUG, where, "Unrecognized branch: [%s] %s = \"\"", section, key);
    }
    // Without both data and size nothing is handed back, yet true is still returned.
    if (data != nullptr && size != nullptr) {
        HandBack(value, data, size);
        Log(P::INFO, where, "Returning %s=\"%s\"", key, data);
    }
    return true;
}

// Stores into the owner's configuration for a route section, chosen as in OnGetCfgInfo, or into
// the global values for "GLOBAL"; any other section stores nothing.
bool QUIL2Session::OnStoreCfgInfo(const char* section, const char* key, const char* value,
                                  unsigned int length) {
    const char* where = "CQUILSession::OnStoreCfgInfo";
    Log(P::DEBUG, where, "called!");
    if (key == nullptr) {
        Log(P::ERROR, where, "KeyName is NULL. Returning false");
        return false;
    }
    IAdapterOwner* owner = m_owner;
    if (owner == nullptr) Log(P::ERROR, where, "No parent set!");
    const std::string text = value != nullptr ? std::string(value, strnlen(value, length)) : "";
    // "REMOVEALL" with no value takes every value of the section out.
    const bool removeAll = text.empty() && platform::EqualsNoCase(key, "REMOVEALL");
    // Exceptions from the stores are logged and swallowed, so the caller gets true whenever key is
    // given.
    try {
        const bool route =
            section == nullptr || section[0] == '\0' ||
            (owner != nullptr && platform::EqualsNoCase(section, owner->RouteName().c_str()));
        // REMOVEALL with a value is stored as an ordinary key.
        if (route && removeAll) {
            if (owner != nullptr) owner->RemoveConfigValues();
        } else if (removeAll && platform::EqualsNoCase(section, "GLOBAL")) {
            Log(P::DEBUG, where,
                RemoveGlobalValues() ? "Removed configuration strings \"%s%s\""
                                     : "Could not remove configuration strings \"%s%s\"",
                kProvidersRoot, kGlobalBelowProviders);
        } else if (route) {
            if (owner != nullptr) owner->SetConfigValue(key, text.c_str());
        } else if (platform::EqualsNoCase(section, "GLOBAL")) {
            // A SetValue result of 0 counts as stored; either way the result is only logged.
            const bool stored =
                BRXConfig().SetValue(BRXConfig::kProvidersKey, "QUIL2\\Global", key, text) == 0;
            Log(P::DEBUG, where,
                stored ? "Set configuration string \"%s%s\\%s\" to \"%s\""
                       : "Could not set configuration string \"%s%s\\%s\" to \"%s\"",
                kProvidersRoot, kGlobalBelowProviders, key, text.c_str());
        }
    } catch (const SessionNS::CExceptionBase& e) {
        Log(P::ERROR, where, "m_Config.SetString failed: (%d)%s", static_cast<int>(e.error()),
            e.what());
    } catch (...) {
        Log(P::ERROR, where, "m_Config.SetString failed.");
    }
    Log(P::DEBUG, where, "Returning true");
    return true;
}

}  // namespace QUIL2SessionNS
