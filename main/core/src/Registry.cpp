/*
 * Reads and writes values under HKEY_LOCAL_MACHINE through one of two back ends, chosen from the
 * "Reg Access Method" value, which is read once and cached until ForgetAccessMethod:
 * CRegistryDirect for 0 and CRegistryServices for 1. CRegistryBase holds the open key, a
 * fixed-size transfer buffer and a lock. Opening tries full access, then read access, and records
 * the first access level it learns in a process-wide atomic that later reads and writes check.
 * CRegistry forwards each call to its back end and returns false when it has none. CRegistryScope
 * opens a key for a scope and closes it when the scope ends.
 */
#include "core/Registry.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "core/RegistryDirect.h"
#include "core/RegistryServices.h"
#include "core/TraceLog.h"
#include "platform/EventLoop.h"
#include "platform/Mutex.h"

using namespace platform;

namespace {

// Shared by every registry object in the process: opens record it through DecideAccessLevel, and
// the read and write methods refuse to work below the level they need.
std::atomic<int> g_accessLevel{CRegistryBase::ACCESS_UNDECIDED};

// The "Reg Access Method" once read; taken before the trace log's lock.
platform::Mutex g_methodLock;
std::optional<DWORD> g_method TREVO_GUARDED_BY(g_methodLock);

// Decides the level once: the first caller that knows it wins.
void DecideAccessLevel(int level) {
    // The exchange fails, leaving the value as it is, once any caller has stored a level; after
    // that only SetAccessLevel changes it.
    int undecided = CRegistryBase::ACCESS_UNDECIDED;
    g_accessLevel.compare_exchange_strong(undecided, level);
}

}  // namespace

// ---- CRegistryBase ----

CRegistryBase::CRegistryBase(const char* className) : m_className(className) {}

int CRegistryBase::AccessLevel() {
    return g_accessLevel.load();
}

void CRegistryBase::SetAccessLevel(int level) {
    g_accessLevel.store(level);
}

// Removes a single leading backslash, so a name starting with two keeps the second one; an empty
// name stays empty.
std::string CRegistryBase::WithoutLeadingBackslash(const std::string& name) {
    return (!name.empty() && name.front() == '\\') ? name.substr(1) : name;
}

// For class "CRegistryDirect", operation "RegistryOpen" and call "RegOpenKeyEx" this gives
// "CRegistryDirect::RegistryOpen(): RegOpenKeyEx():".
std::string CRegistryBase::Label(const char* operation, const char* call) const {
    std::string label = m_className;
    label += "::";
    label += operation;
    label += "(): ";
    label += call;
    label += "():";
    return label;
}

// Callers hold m_lock. Write access is tried first and read access second, so the handle is as
// strong as the store allows; either one succeeding returns true.
bool CRegistryBase::OpenKey(const char* operation, const std::string& path, bool bLog) {
    StoreKey key;
    const LONG full = key.Open(HKEY_LOCAL_MACHINE, path, StoreKey::Access::Write);
    const LONG read =
        full == ERROR_SUCCESS ? full : key.Open(HKEY_LOCAL_MACHINE, path, StoreKey::Access::Read);
    // The key open before closes itself; a failed open leaves none open.
    m_hKey = std::move(key);
    if (full == ERROR_SUCCESS) {
        DecideAccessLevel(ACCESS_FULL);
        return true;
    }
    if (read == ERROR_SUCCESS) {
        // Only a refusal for lack of access tells the level; a key that was missing a moment
        // ago tells nothing.
        if (full == ERROR_ACCESS_DENIED) DecideAccessLevel(ACCESS_READ);
        return true;
    }
    // Neither open worked: only a refusal of read access means no access at all, while any other
    // error, such as a missing key, leaves the level undecided.
    if (read == ERROR_ACCESS_DENIED) DecideAccessLevel(ACCESS_NONE);
    // The error reported is the one from the read attempt.
    return RegistryError(Label(operation, "RegOpenKeyEx"), path, read, bLog);
}

bool CRegistryBase::CloseKey() {
    return m_hKey.Close() == ERROR_SUCCESS;
}

bool CRegistryBase::RegistryOpen(const std::string& path, bool bLog) {
    CRegistryLock lock(m_lock);
    return OpenKey("RegistryOpen", path, bLog);
}

bool CRegistryBase::RegistryOpenAll(const std::string& path, bool bLog) {
    CRegistryLock lock(m_lock);
    return OpenKey("RegistryOpenAll", WithoutLeadingBackslash(path), bLog);
}

bool CRegistryBase::RegistryClose() {
    CRegistryLock lock(m_lock);
    return CloseKey();
}

bool CRegistryBase::RegistryQueryEx(const std::string& valueName, bool bLog) {
    // Callers hold m_lock. m_dwSize ends as the value's length on success, as the length needed
    // when the value is too long, and as kBufferSize after any other error.
    m_dwSize = kBufferSize;
    REGTYPE type = REG_NONE;  // taken and not checked
    std::vector<std::uint8_t> value;
    LONG rc = m_hKey.GetValue(valueName, type, value);
    // A value longer than the buffer is treated as ERROR_MORE_DATA and nothing is copied, so the
    // buffer keeps the previous read's bytes.
    if (rc == ERROR_SUCCESS && value.size() > kBufferSize) {
        rc = ERROR_MORE_DATA;
        m_dwSize = static_cast<DWORD>(value.size());
    }
    if (rc == ERROR_SUCCESS) {
        // Bytes of the buffer past the value keep what they held.
        if (!value.empty()) std::memcpy(m_byBuffer, value.data(), value.size());
        // The later query methods take this length to bound what they copy or scan.
        m_dwSize = static_cast<DWORD>(value.size());
        return true;
    }
    const std::string label = Label("RegistryQueryEx", "RegQueryValueEx");
    if (rc == ERROR_MORE_DATA) {
        // This trace is written even when bLog is false; RegistryError then logs a second time
        // only if bLog is set.
        TraceLog().TraceFormat(CTraceLog::LEVEL_ERROR, __FILE__, __LINE__, label,
                               "Output buffer is too small. Need %li bytes.",
                               static_cast<long>(m_dwSize));
    }
    return RegistryError(label, valueName, rc, bLog);
}

bool CRegistryBase::RegistryQueryBinary(const std::string& valueName, BYTE* data, DWORD length,
                                        bool bRequired, bool bLog) {
    CRegistryLock lock(m_lock);
    // Below read access the call fails whatever bRequired says, and nothing is logged.
    if (AccessLevel() < ACCESS_READ) return false;
    // A missing or unreadable value returns true when the value is optional, and *data keeps what
    // it held.
    if (!RegistryQueryEx(valueName, bLog)) return !bRequired;
    // At most what the transfer buffer holds; bytes past the value are what it held before.
    if (data) std::memcpy(data, m_byBuffer, std::min(length, kBufferSize));
    return true;
}

bool CRegistryBase::RegistryQueryDWORD(const std::string& valueName, DWORD* data, bool bRequired,
                                       bool bLog) {
    CRegistryLock lock(m_lock);
    if (AccessLevel() < ACCESS_READ) return false;
    if (!RegistryQueryEx(valueName, bLog)) return !bRequired;
    // A shorter value fills only the first bytes; a longer one gives no more than a DWORD holds.
    if (data) std::memcpy(data, m_byBuffer, std::min<DWORD>(m_dwSize, sizeof *data));
    return true;
}

bool CRegistryBase::RegistryQueryString(const std::string& valueName, std::string* data,
                                        bool bRequired, bool bLog) {
    CRegistryLock lock(m_lock);
    if (AccessLevel() < ACCESS_READ) return false;
    if (!RegistryQueryEx(valueName, bLog)) return !bRequired;
    // The text ends at its first zero byte or with the value, whichever comes first: a value
    // stored without a terminating zero does not pick up what an earlier read left behind.
    const auto* begin = m_byBuffer;
    const auto* end = std::find(begin, begin + m_dwSize, BYTE{0});
    if (data)
        data->assign(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
    return true;
}

bool CRegistryBase::RegistrySetBinary(const std::string& valueName, const BYTE* data, DWORD length,
                                      bool bRequired, bool bLog) {
    CRegistryLock lock(m_lock);
    // A null data pointer writes an empty binary value.
    return WriteBytes(valueName, REG_BINARY, data, data ? length : 0, bRequired, bLog);
}

bool CRegistryBase::RegistrySetString(const std::string& valueName, const std::string& data,
                                      bool bRequired, bool bLog) {
    CRegistryLock lock(m_lock);
    // The size is that of the characters alone, so no terminating zero byte is written.
    return WriteBytes(valueName, REG_SZ, reinterpret_cast<const BYTE*>(data.data()), data.size(),
                      bRequired, bLog);
}

// Always returns false, so that callers can return its result directly; bLog decides only whether
// anything is traced.
bool CRegistryBase::RegistryError(const std::string& operation, const std::string& name, LONG error,
                                  bool bLog) {
    if (bLog) {
        const std::string label = operation + " RegistryError(): '" + name + "', Error: ";
        TraceLog().FormatErrorText(__FILE__, __LINE__, label, static_cast<DWORD>(error));
        // A store file that does not parse: say where, so that it can be mended.
        if (error == static_cast<LONG>(ERROR_REGISTRY_CORRUPT))
            TraceLog().TraceString(CTraceLog::LEVEL_ERROR, __FILE__, __LINE__, label,
                                   RegLastProblem());
    }
    return false;
}

// ---- CRegistry ----

const char* const CRegistry::kApplicationKey =
    "Software\\The TREVO Group\\Common TREVO API\\Applications\\TREVO VEKA";

namespace {

// Both ids are obtained from RegisterWindowMessage the first time Messages runs, which the
// CRegistry constructor forces, and are kept for the rest of the process.
struct RegisteredMessages {
    unsigned delRegValue = RegisterWindowMessage("DelRegValue");
    unsigned modifyRegValue = RegisterWindowMessage("ModifyRegValue");
};

const RegisteredMessages& Messages() {
    static const RegisteredMessages messages;
    return messages;
}

// g_methodLock is held across the read and the trace, so concurrent first callers read the value
// once. A missing key, an unreadable value or a value of any length other than four bytes gives 0;
// the bytes 01 00 00 00 give 1.
DWORD AccessMethod() {
    platform::Mutex::Guard guard(g_methodLock);
    if (g_method) return *g_method;
    DWORD method = 0;
    StoreKey key;
    REGTYPE type = REG_NONE;
    std::vector<std::uint8_t> value;
    // Four bytes of any type count, lowest first.
    if (key.Open(HKEY_LOCAL_MACHINE, CRegistry::kApplicationKey) == ERROR_SUCCESS &&
        key.GetValue("Reg Access Method", type, value) == ERROR_SUCCESS && value.size() == 4)
        method = static_cast<DWORD>(value[0]) | static_cast<DWORD>(value[1]) << 8 |
                 static_cast<DWORD>(value[2]) << 16 | static_cast<DWORD>(value[3]) << 24;
    // Written at error level on each fresh read only; cached calls return before this point.
    TraceLog().TraceFormat(CTraceLog::LEVEL_ERROR, __FILE__, __LINE__, "CRegistry:CRegistry() ",
                           "Setting registry type %d", static_cast<int>(method));
    // Cached even when it is 0 from a failed read, so the store is not asked again until
    // ForgetAccessMethod.
    g_method = method;
    return method;
}

}  // namespace

CRegistry::CRegistry() {
    (void)Messages();
    // The back end is fixed when the object is built; ForgetAccessMethod affects only registries
    // built after it.
    switch (AccessMethod()) {
        case 0:
            m_pRegistry = std::make_unique<CRegistryDirect>();
            break;
        case 1:
            m_pRegistry = std::make_unique<CRegistryServices>();
            break;
        // Any other method leaves m_pRegistry empty, and every forwarding method below then
        // returns false.
        default:
            break;
    }
}

CRegistry::~CRegistry() = default;

unsigned CRegistry::DelRegValueMessage() {
    return Messages().delRegValue;
}

unsigned CRegistry::ModifyRegValueMessage() {
    return Messages().modifyRegValue;
}

void CRegistry::ForgetAccessMethod() {
    platform::Mutex::Guard guard(g_methodLock);
    g_method.reset();
}

bool CRegistry::RegistryOpen(const std::string& path, bool bLog) {
    return m_pRegistry && m_pRegistry->RegistryOpen(path, bLog);
}
bool CRegistry::RegistryOpenAll(const std::string& path, bool bLog) {
    return m_pRegistry && m_pRegistry->RegistryOpenAll(path, bLog);
}
bool CRegistry::RegistryQueryBinary(const std::string& valueName, BYTE* data, DWORD length,
                                    bool bRequired, bool bLog) {
    return m_pRegistry &&
           m_pRegistry->RegistryQueryBinary(valueName, data, length, bRequired, bLog);
}
bool CRegistry::RegistryQueryDWORD(const std::string& valueName, DWORD* data, bool bRequired,
                                   bool bLog) {
    return m_pRegistry && m_pRegistry->RegistryQueryDWORD(valueName, data, bRequired, bLog);
}
bool CRegistry::RegistryQueryString(const std::string& valueName, std::string* data, bool bRequired,
                                    bool bLog) {
    return m_pRegistry && m_pRegistry->RegistryQueryString(valueName, data, bRequired, bLog);
}
bool CRegistry::RegistrySetBinary(const std::string& valueName, const BYTE* data, DWORD length,
                                  bool bRequired, bool bLog) {
    return m_pRegistry && m_pRegistry->RegistrySetBinary(valueName, data, length, bRequired, bLog);
}
bool CRegistry::RegistrySetDWORD(const std::string& valueName, DWORD data, bool bRequired,
                                 bool bLog) {
    return m_pRegistry && m_pRegistry->RegistrySetDWORD(valueName, data, bRequired, bLog);
}
bool CRegistry::RegistrySetString(const std::string& valueName, const std::string& data,
                                  bool bRequired, bool bLog) {
    return m_pRegistry && m_pRegistry->RegistrySetString(valueName, data, bRequired, bLog);
}
bool CRegistry::RegistryCreateKey(const std::string& subKey, bool bLog) {
    return m_pRegistry && m_pRegistry->RegistryCreateKey(subKey, bLog);
}
bool CRegistry::RegistryDeleteKey(const std::string& subKey, bool bRequired, bool bLog) {
    return m_pRegistry && m_pRegistry->RegistryDeleteKey(subKey, bRequired, bLog);
}
bool CRegistry::RegistryClose() {
    return m_pRegistry && m_pRegistry->RegistryClose();
}

// Built on the first call, which is when the access method is first read, and never deleted, so it
// stays usable from other statics' destructors at exit.
CRegistry& GlobalRegistry() {
    static CRegistry* const registry = new CRegistry;
    return *registry;
}

// ---- CRegistryScope ----

CRegistryScope::CRegistryScope(CRegistry& registry, const std::string& path, bool bLog, bool bAll)
    : m_registry(registry),
      m_bOpen(bAll ? registry.RegistryOpenAll(path, bLog) : registry.RegistryOpen(path, bLog)) {}

CRegistryScope::~CRegistryScope() {
    // The key is the store's own handle, which closes without fail.
    if (m_bOpen) static_cast<void>(m_registry.RegistryClose());
}

// Clearing m_bOpen before closing keeps the destructor from closing the key again; a second Close
// returns true without touching the registry.
bool CRegistryScope::Close() {
    if (!m_bOpen) return true;
    m_bOpen = false;
    return m_registry.RegistryClose();
}
