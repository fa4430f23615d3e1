/*
 * Writes values and creates and deletes keys directly in the store through the base class's open
 * key handle. Each write copies its bytes into the shared transfer buffer under m_lock and then
 * sets the value from that buffer. Writes, creates and deletes are refused unless the access level
 * recorded by an earlier open is full.
 */
#include "core/RegistryDirect.h"

#include <cstring>
#include <span>
#include <utility>

using namespace platform;

namespace {

// The second try of a create the store refused for lack of access: a key that is there
// opens with the access the store allows (read access, since full access was refused); one
// that is not there keeps the refusal.
LONG OpenWithAccessAllowed(StoreKey& key, const StoreKey& parent, const std::string& name) {
    const LONG rc = key.OpenBelow(parent, name, StoreKey::Access::Read);
    // A missing key is reported as the original refusal and not as not-found.
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_ACCESS_DENIED;
    return rc;
}

}  // namespace

CRegistryDirect::CRegistryDirect() : CRegistryBase("CRegistryDirect") {}

CRegistryDirect::~CRegistryDirect() = default;

bool CRegistryDirect::WriteBytes(const std::string& valueName, DWORD type, const BYTE* data,
                                 std::size_t length, bool bRequired, bool bLog) {
    // Refused without logging, unlike create and delete, which pass their refusal to
    // RegistryError.
    if (AccessLevel() < ACCESS_FULL) return false;
    if (length > kBufferSize) {
        // More than the transfer buffer holds: refused, never cut or overrun.
        return RegistryError(Label("RegistrySetValueEx", "RegSetValueEx"), valueName,
                             ERROR_INSUFFICIENT_BUFFER, bLog);
    }
    // Zeroing first means no byte of an earlier, longer value is left in the buffer past the new
    // one.
    std::memset(m_byBuffer, 0, sizeof m_byBuffer);
    if (length) std::memcpy(m_byBuffer, data, length);
    m_dwSize = static_cast<DWORD>(length);
    if (RegistrySetValueEx(valueName, type, bLog)) return true;
    // A failed set returns true when the value is optional; RegistryError has still been called.
    return !bRequired;
}

bool CRegistryDirect::RegistrySetValueEx(const std::string& valueName, DWORD type, bool bLog) {
    const LONG rc = m_hKey.SetValue(valueName, type, std::span<const BYTE>(m_byBuffer, m_dwSize));
    if (rc == ERROR_SUCCESS) return true;
    return RegistryError(Label("RegistrySetValueEx", "RegSetValueEx"), valueName, rc, bLog);
}

bool CRegistryDirect::RegistrySetDWORD(const std::string& valueName, DWORD data, bool bRequired,
                                       bool bLog) {
    CRegistryLock lock(m_lock);
    // Stored lowest byte first: 0x12345678 becomes 78 56 34 12.
    const BYTE bytes[4] = {static_cast<BYTE>(data), static_cast<BYTE>(data >> 8),
                           static_cast<BYTE>(data >> 16), static_cast<BYTE>(data >> 24)};
    return WriteBytes(valueName, REG_DWORD, bytes, 4, bRequired, bLog);
}

bool CRegistryDirect::RegistryCreateKey(const std::string& subKey, bool bLog) {
    CRegistryLock lock(m_lock);
    const std::string name = WithoutLeadingBackslash(subKey);
    const std::string label = Label("RegistryCreateKey", "RegCreateKeyEx");
    if (AccessLevel() < ACCESS_FULL) return RegistryError(label, name, ERROR_ACCESS_DENIED, bLog);
    StoreKey created;
    LONG rc = created.CreateBelow(m_hKey, name);
    // When creating is refused, an existing key is opened for reading instead, so that reads below
    // it can go on.
    if (rc == ERROR_ACCESS_DENIED) rc = OpenWithAccessAllowed(created, m_hKey, name);
    if (rc != ERROR_SUCCESS) return RegistryError(label, name, rc, bLog);
    // The key open before closes itself.
    m_hKey = std::move(created);
    return true;
}

// bRequired is ignored: any failure returns false.
bool CRegistryDirect::RegistryDeleteKey(const std::string& subKey, bool /*bRequired*/, bool bLog) {
    CRegistryLock lock(m_lock);
    const std::string name = WithoutLeadingBackslash(subKey);
    const std::string label = Label("RegistryDeleteKey", "RegDeleteKey");
    if (AccessLevel() < ACCESS_FULL) return RegistryError(label, name, ERROR_ACCESS_DENIED, bLog);
    const LONG rc = m_hKey.DeleteSubkey(name);
    if (rc != ERROR_SUCCESS) return RegistryError(label, name, rc, bLog);
    return true;
}
