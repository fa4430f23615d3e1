/*
 * Connects the driver's storage and logging callbacks to two process-wide INI files and a logger.
 * The configuration file is located at construction and names the session file through GLOBAL
 * SESSFILE. Session values go to the state object under m_StateLock and are mirrored either to the
 * session file, under the session id or route name, or to the configuration file under the route
 * name. Configuration values go to the configuration object under m_ConfigLock and to the
 * configuration file. The logging callbacks forward to the logger, prefixed by a context that
 * UpdateContext and ResetSessionContext maintain.
 */
#include "session/Session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/MachineRoot.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace SessionNS {

using P = UTKLogger::CPriority;

namespace {

// Used with only the session number, before the state's host, port and LNIATA are known.
constexpr const char* kUnknownContext = "[%u:?????????????:?????:??????]";

// Hands a value to the driver: at most *length - 1 characters and a terminator.
void Answer(const UTKString::CString& value, char* buffer, unsigned long* length) {
    // Callers must pass a *length of at least 1. With *length 5, "HELLOWORLD" yields "HELL" and
    // sets *length to 4, while "HI" yields "HI" and 2. An empty value yields an empty string and
    // 0.
    if (value.empty()) {
        buffer[0] = '\0';
        *length = 0;
        return;
    }
    const unsigned long n = value.length() < *length ? value.length() : *length - 1;
    std::memcpy(buffer, value.c_str(), n);
    buffer[n] = '\0';
    *length = n;
}

UTKString::CString Counted(const char* value, unsigned long length) {
    UTKString::CString text;
    if (value != nullptr) {
        // Stops at the first NUL within length. The length is clamped to the 32-bit range that
        // strnlen takes.
        const std::uint32_t n = UTKString::strnlen(
            value, length > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<std::uint32_t>(length));
        text.reserve(n + 1);
        for (std::uint32_t i = 0; i < n; ++i) {
            text += value[i];
        }
    }
    return text;
}

// A missing or empty section, the route's own name in any case, or GLOBAL all mean the
// configuration object may answer.
bool IsOwnSection(const char* section, const char* route) {
    return section == nullptr || *section == '\0' || platform::EqualsNoCase(section, route) ||
           platform::EqualsNoCase(section, "GLOBAL");
}

}  // namespace

CSession::CSession(UTKLogger::CLogger& logger) : m_pLogger(&logger) {
    // ReadConfigFileCache throws COMM_ERR_NOCFGFILE when no configuration file is found, so a
    // CSession cannot be built without one.
    ResetSessionContext();
    ReadConfigFileCache();
}

CSession::~CSession() {
    // The driver object goes (and its callbacks end) before the context and logger do.
    Terminate();
}

UTKTools::CConfigFileAdapter& CSession::ConfigFile() {
    // A function-local static, so every CSession in the process shares this one adapter, created
    // on the first call.
    static UTKTools::CConfigFileAdapter* file = new UTKTools::CConfigFileAdapter;
    return *file;
}

UTKTools::CConfigFileAdapter& CSession::SessionFile() {
    // Shared in the same way as ConfigFile; ReadConfigFileCache sets its file name.
    static UTKTools::CConfigFileAdapter* file = new UTKTools::CConfigFileAdapter;
    return *file;
}

int CSession::GetConfigFileName(UTKString::CString& name) {
    name = "";
    std::error_code error;
    // When the variable is set it alone decides: a name that is not a regular file returns 0
    // without searching the folders.
    if (const char* configured = std::getenv("SESSION_CFG_FILE")) {
        if (std::filesystem::is_regular_file(platform::MapPath(configured), error)) {
            name = configured;
            return 1;
        }
        return 0;
    }
    // The current folder, then the machine's Windows folder (there is no system folder).
    const std::filesystem::path current = std::filesystem::current_path(error);
    for (const std::filesystem::path& folder : {current, platform::WindowsDir()}) {
        // An empty path, which current_path gives on error, is skipped. Filesystem errors go to
        // error instead of being thrown.
        if (folder.empty()) {
            continue;
        }
        const std::filesystem::path candidate = folder / "SESSION.INI";
        if (std::filesystem::is_regular_file(candidate, error)) {
            name = candidate.string().c_str();
            return 1;
        }
    }
    return 0;
}

void CSession::ReadConfigFileCache() {
    UTKString::CString name;
    if (GetConfigFileName(name) == 0) {
        throw CAPIException(COMM_ERR_NOCFGFILE,
                            "CSession::OnReadSessionConfig: Unable to locate configuration file!");
    }
    ConfigFile().SetFileName(name);
    (void)ConfigFile().Read();
    UTKString::CString sessionFile;
    ConfigFile().GetString("GLOBAL", "SESSFILE", sessionFile, "");
    // SESSFILE is cut to 1023 characters and then at its first semicolon, so "sess.txt;old" names
    // sess.txt. An empty result falls back to session.txt.
    std::string text(sessionFile.c_str(),
                     sessionFile.length() < 1023 ? sessionFile.length() : 1023);
    text = text.substr(0, text.find(';'));
    SessionFile().SetFileName(text.empty() ? "session.txt" : text.c_str());
}

void CSession::RefreshConfigFileCache() {
    // There is nothing to refresh until ReadConfigFileCache has set a file name.
    if (ConfigFile().GetFileName().empty()) {
        return;
    }
    if (ConfigFile().Refresh() == UTKTools::CConfigFileAdapter::E_REFRESH_FAILURE) {
        Fail("CSession::RefreshConfigFileCache", P::FATAL, COMM_ERR_NOCFGFILE, true,
             "Could not refresh the config file cache. Returning COMM_ERR_NOCFGFILE");
    }
}

void CSession::FillSessionConfigFromConfigFileCache() {
    Log(P::DEBUG, "CSession::FillSessionConfigFromConfigFileCache", "Filling Config!");
    UTKTools::CGuard guard(m_ConfigLock);
    if (m_pConfig != nullptr) {
        m_pConfig->Fill(ConfigFile());
    }
}

UTKString::CString CSession::SessionSection() {
    // A nonzero session id becomes the section name in decimal, so 42 gives "42". Otherwise the
    // route name is used, so callers must hold m_ConfigLock with m_pConfig set.
    if (GetSessionID() != 0) {
        char section[16];
        std::snprintf(section, sizeof section, "%lu", GetSessionID());
        return section;
    }
    return m_pConfig->GetRouteName();
}

void CSession::OnStoreSessionChanges(const char* key, const char* value, unsigned long length) {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSession::OnStoreSessionChanges");
    if (key == nullptr) {
        Log(P::ERROR, context, "called! KeyName is NULL. Returning");
        return;
    }
    // Copied first so the value is terminated and no longer than length before either lock is
    // taken.
    const UTKString::CString text = Counted(value, length);
    {
        // The state is updated and m_StateLock released before m_ConfigLock is taken, so the two
        // locks are not held together here.
        UTKTools::CGuard guard(m_StateLock);
        if (m_pState != nullptr) {
            m_pState->SetString(key, text.c_str(), static_cast<int>(text.length()));
        }
    }
    {
        UTKTools::CGuard guard(m_ConfigLock);
        if (m_pConfig != nullptr) {
            // With no session file named, a numbered session keeps the value only in its state,
            // and an unnumbered one writes it to the configuration file under the route name.
            if (*m_pConfig->GetSessionFile() == '\0') {
                if (GetSessionID() != 0) {
                    Log(P::WARN, context, "No session file! Returning");
                    return;
                }
                ConfigFile().WriteString(m_pConfig->GetRouteName(), key, text.c_str());
                (void)ConfigFile().Write();
            } else {
                (void)SessionFile().Refresh();
                // The session file is refreshed just before each write, and the write results are
                // ignored.
                SessionFile().WriteString(SessionSection().c_str(), key, text.c_str());
                (void)SessionFile().Write();
            }
        }
    }
    Log(P::INFO, context, "Returning");
}

void CSession::OnGetSessionData(const char* key, char* buffer, unsigned long* length) {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSession::OnGetSessionData");
    // The length must be nonzero because Answer writes its terminator at index *length - 1 at
    // most.
    if (key == nullptr || buffer == nullptr || length == nullptr || *length == 0) {
        Log(P::ERROR, context,
            key == nullptr      ? "called! KeyName is NULL. Returning"
            : buffer == nullptr ? "called! Data is NULL. Returning"
                                : "called! BufferSize is NULL or 0. Returning");
        return;
    }
    Log(P::DEBUG, context, "called! %s", key);
    UTKString::CString value;
    bool fromState = false;
    {
        UTKTools::CGuard guard(m_StateLock);
        // Any state object answers, even with an empty value. The files are consulted only when no
        // state exists.
        if (m_pState != nullptr) {
            value = m_pState->GetString(key);
            fromState = true;
        }
    }
    if (!fromState) {
        UTKTools::CGuard configGuard(m_ConfigLock);
        if (m_pConfig != nullptr) {
            if (*m_pConfig->GetSessionFile() == '\0') {
                if (GetSessionID() != 0) {
                    Log(P::WARN, context, "No session file. Returning");
                } else {
                    (void)OnGetCfgInfo(m_pConfig->GetRouteName(), key, buffer, length);
                    return;
                }
            } else {
                (void)SessionFile().Refresh();
                SessionFile().GetString(SessionSection().c_str(), key, value, "");
                // m_StateLock is taken inside m_ConfigLock here, so a value read from the file is
                // cached in any state object created since the first check.
                UTKTools::CGuard stateGuard(m_StateLock);
                if (!value.empty() && m_pState != nullptr) {
                    m_pState->SetString(key, value.c_str(), static_cast<int>(value.length()));
                }
            }
        }
    }
    Answer(value, buffer, length);
    Log(P::INFO, context, "Returning %s=\"%s\"", key, buffer);
}

void CSession::ClearEntryFromSessionFile(const char* section, const char*) {
    if (section == nullptr) {
        return;
    }
    (void)SessionFile().Refresh();
    std::int32_t state = 0;
    SessionFile().GetLong(section, "STATE", state, 0);
    // A section whose STATE is 1 is kept. The file is written only when RemoveSection reports a
    // removal, and the second argument is not used.
    if (state != 1 && SessionFile().RemoveSection(section) != 0) {
        (void)SessionFile().Write();
    }
}

bool CSession::OnGetCfgInfo(const char* section, const char* key, char* buffer,
                            unsigned long* length) {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSession::OnGetCfgInfo");
    if (key == nullptr || buffer == nullptr || length == nullptr || *length == 0) {
        Log(P::ERROR, context, "KeyName is NULL. Returning false");
        return false;
    }
    UTKString::CString value;
    UTKString::CString route;
    {
        UTKTools::CGuard guard(m_ConfigLock);
        if (m_pConfig != nullptr) {
            route = m_pConfig->GetRouteName();
            // Sections other than this route's own or GLOBAL are read straight from the
            // configuration file.
            if (!IsOwnSection(section, route.c_str())) {
                ConfigFile().GetString(section, key, value, "");
            } else {
                value = m_pConfig->GetString(key);
                // The configuration object answers first. When it gives nothing, an explicitly
                // named section is then tried in the file.
                if (value.empty() && section != nullptr && *section != '\0') {
                    ConfigFile().GetString(section, key, value, "");
                }
            }
        }
    }
    Log(P::DEBUG, context, "[%s] %s = \"%s\"", route.c_str(), key, value.c_str());
    Answer(value, buffer, length);
    Log(P::INFO, context, "Returning %s=\"%s\"", key, buffer);
    // Returns true whenever the arguments are valid, even when there is no configuration object
    // and the answer is empty.
    return true;
}

bool CSession::OnStoreCfgInfo(const char* section, const char* key, const char* value,
                              unsigned long length) {
    char context[256];
    BuildLocalContext(context, sizeof context, "CSession::OnStoreCfgInfo");
    if (key == nullptr) {
        Log(P::ERROR, context, "KeyName is NULL. Returning false");
        return false;
    }
    const UTKString::CString text = Counted(value, length);
    // "REMOVEALL" with no value takes every value of the section out of the file; the
    // configuration object keeps what it holds until the next connect fills it again.
    const bool removeAll = text.empty() && platform::EqualsNoCase(key, "REMOVEALL");
    UTKString::CString fileSection = section != nullptr ? section : "";
    UTKTools::CGuard guard(m_ConfigLock);
    if (m_pConfig != nullptr) {
        // Only the route's own sections update the configuration object. Its failures are logged,
        // and the file write still goes ahead.
        if (!removeAll && IsOwnSection(section, m_pConfig->GetRouteName())) {
            try {
                m_pConfig->SetString(key, text.c_str(), static_cast<int>(text.length()));
            } catch (const CExceptionBase& e) {
                Log(P::ERROR, context, "m_pConfig->SetString failed: (%d)%s",
                    static_cast<int>(e.error()), e.what());
            } catch (...) {
                Log(P::ERROR, context, "m_pConfig->SetString failed.");
            }
        }
        if (fileSection.empty()) {
            // A missing section defaults to the route name in the file.
            fileSection = m_pConfig->GetRouteName();
        }
    }
    // With neither a section nor a configuration object, nothing is written and the call still
    // reports success.
    if (fileSection.empty()) {
        Log(P::ERROR, context, "Returning true");
        return true;
    }
    if (removeAll) {
        (void)ConfigFile().RemoveSection(fileSection.c_str());
    } else if (ConfigFile().WriteString(fileSection.c_str(), key, text.c_str()) == 0) {
        Log(P::ERROR, context, "Unable to write string. Section %s. Returning false",
            fileSection.c_str());
        return false;
    }
    // A removal and a write alike must be saved with a result of E_WRITE_WRITTEN, otherwise false
    // is returned.
    if (ConfigFile().Write() != UTKTools::CConfigFileAdapter::E_WRITE_WRITTEN) {
        Log(P::ERROR, context, "Unable to write to file. Section %s. Returning false",
            fileSection.c_str());
        return false;
    }
    Log(P::INFO, context, "Written to file. Section %s. Returning true", fileSection.c_str());
    return true;
}

void CSession::Log(EPRIORITY priority, const char* context, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // m_pLogger is loaded atomically on each call.
    m_pLogger.load()->LogVA(priority, context, format, args);
    va_end(args);
}

void CSession::LogEBCDIC(EPRIORITY priority, const char* context, unsigned long length,
                         const unsigned char* bytes) {
    m_pLogger.load()->LogHex(priority, context, static_cast<std::uint32_t>(length), bytes,
                             UTKLogger::CLogger::HEX_XLATE_EBCDIC, 16);
}

void CSession::LogASCII(EPRIORITY priority, const char* context, unsigned long length,
                        const unsigned char* bytes) {
    m_pLogger.load()->LogHex(priority, context, static_cast<std::uint32_t>(length), bytes,
                             UTKLogger::CLogger::HEX_XLATE_ASCII, 16);
}

void CSession::OnLogDbgData(unsigned char* text, int length) {
    if (text == nullptr || length <= 0) {
        return;
    }
    // The bytes are copied so they gain a terminator. They are passed as a %s argument, so any
    // percent signs in them are printed rather than read as directives.
    const std::string line(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    m_pLogger.load()->Log(P::INFO, "", "%s", line.c_str());
}

void CSession::OnLogEBCDICData(unsigned char* bytes, int length) {
    if (length > 0) {
        LogEBCDIC(P::INFO, "", static_cast<unsigned long>(length), bytes);
    }
}

void CSession::OnLogASCIIData(unsigned char* bytes, int length) {
    if (length > 0) {
        LogASCII(P::INFO, "", static_cast<unsigned long>(length), bytes);
    }
}

void CSession::OnLogVA(EPRIORITY priority, const char* context, const char* format, va_list args) {
    m_pLogger.load()->LogVA(priority, context, format, args);
}

void CSession::OnLogEBCDIC(EPRIORITY priority, const char* context, unsigned long length,
                           unsigned char* bytes) {
    LogEBCDIC(priority, context, length, bytes);
}

void CSession::OnLogASCII(EPRIORITY priority, const char* context, unsigned long length,
                          unsigned char* bytes) {
    LogASCII(priority, context, length, bytes);
}

const char* CSession::BuildLocalContext(char* buffer, unsigned int size, const char* method) {
    return m_Context.BuildLocal(buffer, size, method);
}

char* CSession::SetLocalContext(char* buffer, unsigned int size, const char* method) {
    char local[256];
    try {
        m_Context.BuildLocal(local, sizeof local, method);
    } catch (const CExceptionBase&) {
        // Too long with the session's prefix: the method alone.
        std::snprintf(local, sizeof local, "%s", method != nullptr ? method : "");
    }
    // The buffer is zeroed and then filled, truncated to size - 1 characters. A null buffer or a
    // zero size is returned untouched.
    if (buffer != nullptr && size != 0) {
        std::memset(buffer, 0, size);
        std::snprintf(buffer, size, "%s", local);
    }
    return buffer;
}

void CSession::UpdateContext() {
    UTKTools::CGuard guard(m_StateLock);
    if (m_pState != nullptr) {
        // The prefix is built from the session number and the state's host name, port and LNIATA
        // while m_StateLock is held. Without a state, the previous prefix stays.
        m_Context.SetSession("[%u:%s:%u:%s]", m_SessionNumber, m_pState->GetHostName(),
                             m_pState->GetPort(), m_pState->GetLNIATA());
    }
}

void CSession::ResetSessionContext() {
    m_Context.SetSession(kUnknownContext, m_SessionNumber);
}

}  // namespace SessionNS
