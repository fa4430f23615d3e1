/*
 * Reads device settings from the application's registry tree and builds host links from them. A
 * CDeviceKey opens one path and keeps a sticky flag for a failed open or read. Callers read all
 * their values and then check AnyFailed once, and ReadIfUnset lets a defaults key fill only the
 * values still empty or zero. ReadHostLink and MakeHostLink read the Host and session values and
 * make a link unless the host cannot be read or is "None".
 */
#include "devices/DeviceKey.h"

#include "core/HostTrevo.h"
#include "core/Terminator.h"

namespace devices {

CDeviceKey::CDeviceKey(const std::string& strPath)
    : m_key(GlobalRegistry(), strPath, true), m_bFailed(!m_key.IsOpen()) {}

std::string CDeviceKey::DevicePath(const std::string& strDeviceKey) {
    return std::string(core::CHostTrevo::kApplicationKey) + "\\" + strDeviceKey;
}

std::string CDeviceKey::DefaultsPath(const std::string& strKind) {
    return std::string(core::CHostTrevo::kApplicationKey) + "\\Defaults\\Device\\" + strKind;
}

void CDeviceKey::Read(const char* pszName, std::string& value) {
    if (!IsOpen() || !GlobalRegistry().RegistryQueryString(pszName, &value, true, true))
        m_bFailed = true;
}

void CDeviceKey::Read(const char* pszName, std::uint32_t& value) {
    platform::DWORD v = value;
    if (!IsOpen() || !GlobalRegistry().RegistryQueryDWORD(pszName, &v, true, true))
        m_bFailed = true;
    value = v;
}

void CDeviceKey::ReadIfUnset(const char* pszName, std::string& value) {
    if (value.empty()) Read(pszName, value);
}

void CDeviceKey::ReadIfUnset(const char* pszName, std::uint32_t& value) {
    // Zero counts as unset, so a stored 0 is replaced whenever the defaults key holds a value.
    if (value == 0) Read(pszName, value);
}

void CDeviceKey::BuildTerminator() {
    if (IsOpen()) BuildTerminatorData(&GlobalRegistry());
}

bool ReadHostLink(const std::string& strDeviceKey, std::string& strHost, std::string& strSession) {
    CDeviceKey key(CDeviceKey::DevicePath(strDeviceKey));
    key.Read("Host", strHost);
    // The session is read only for a real host, and a failed session read does not change the
    // result.
    if (key.AnyFailed() || strHost == "None") return false;
    key.Read("Device Session", strSession);
    return true;
}

std::unique_ptr<core::CHostTrevo> MakeHostLink(const std::string& strDeviceKey,
                                               bool bInsertLineFeed,
                                               const std::string& strTerminator,
                                               std::string& strSession) {
    std::string strHost;
    if (!ReadHostLink(strDeviceKey, strHost, strSession)) return nullptr;
    return std::make_unique<core::CHostTrevo>(strDeviceKey, strHost, bInsertLineFeed, false,
                                              strTerminator, false, false);
}

}  // namespace devices
