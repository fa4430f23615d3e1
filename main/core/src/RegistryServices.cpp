/*
 * Sends writes, key creation and key deletion to a configuration service through CRegManager,
 * while opens and reads still go through the base class's direct store handle. The path of the
 * open key is remembered in m_strKeyPath, which the open methods set, RegistryCreateKey extends
 * and RegistryClose clears; every request sent names that path.
 */
#include "core/RegistryServices.h"

#include "keyrelay/RegManager.h"

using namespace platform;

CRegistryServices::CRegistryServices() : CRegistryBase("CRegistryServices") {
    // Stores full access unconditionally, over any level an earlier open decided, so that the base
    // class's read checks pass.
    SetAccessLevel(ACCESS_FULL);
}

CRegistryServices::~CRegistryServices() = default;

bool CRegistryServices::RegistryOpen(const std::string& path, bool bLog) {
    CRegistryLock lock(m_lock);
    // Kept as given, including any leading backslash; only RegistryOpenAll strips it.
    m_strKeyPath = path;
    return OpenKey("RegistryOpen", path, bLog);
}

bool CRegistryServices::RegistryOpenAll(const std::string& path, bool bLog) {
    CRegistryLock lock(m_lock);
    m_strKeyPath = WithoutLeadingBackslash(path);
    return OpenKey("RegistryOpenAll", m_strKeyPath, bLog);
}

bool CRegistryServices::SendValue(const std::string& valueName, int transferType,
                                  const std::string* text, DWORD number) {
    CRegManager manager;
    manager.SetRegPathToModify(m_strKeyPath);
    manager.SetRegKeyToModify(valueName.c_str());
    if (text) {
        manager.SetStringToWrite(*text);
    } else {
        manager.SetDWORDDataToWrite(number);
    }
    manager.SetTFRType(transferType);
    // A result of zero from the service counts as success.
    return manager.SendToCfgSvrc() == 0;
}

bool CRegistryServices::WriteBytes(const std::string& valueName, DWORD /*type*/, const BYTE* data,
                                   std::size_t length, bool /*bRequired*/, bool /*bLog*/) {
    // Every byte write, of whatever type, goes as a string transfer; type, bRequired and bLog are
    // not used, so a failure returns false without being logged.
    const std::string bytes =
        length != 0 ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
    return SendValue(valueName, CRegManager::TFR_STRING, &bytes, 0);
}

bool CRegistryServices::RegistrySetDWORD(const std::string& valueName, DWORD data,
                                         bool /*bRequired*/, bool /*bLog*/) {
    CRegistryLock lock(m_lock);
    return SendValue(valueName, CRegManager::TFR_DWORD, nullptr, data);
}

bool CRegistryServices::RegistryCreateKey(const std::string& subKey, bool bLog) {
    CRegistryLock lock(m_lock);
    // The path now names the created key and stays so until RegistryClose, so later writes go to
    // the new key.
    m_strKeyPath += '\\';
    m_strKeyPath += WithoutLeadingBackslash(subKey);
    CRegManager manager;
    manager.SetRegPathToModify(m_strKeyPath);
    manager.SetRegKeyToModify(nullptr);
    manager.SetStringToWrite("");
    manager.SetTFRType(CRegManager::TFR_STRING);
    const int rc = manager.SendToCfgSvrc();
    if (rc == 0) return true;
    return RegistryError(Label("RegistryCreateKey", "RegCreateKeyEx"), subKey, rc, bLog);
}

bool CRegistryServices::RegistryDeleteKey(const std::string& subKey, bool /*bRequired*/,
                                          bool bLog) {
    CRegistryLock lock(m_lock);
    CRegManager manager;
    manager.SetRegPathToModify(m_strKeyPath + '\\' + WithoutLeadingBackslash(subKey));
    // Here a nonzero result counts as success, unlike SendToCfgSvrc, for which zero does.
    if (manager.DeleteRegKey() != 0) return true;
    // The service says only that the key was not deleted.
    return RegistryError(Label("RegistryDeleteKey", "DeleteRegKey"), subKey, ERROR_ACCESS_DENIED,
                         bLog);
}

bool CRegistryServices::RegistryClose() {
    CRegistryLock lock(m_lock);
    m_strKeyPath.clear();
    return CloseKey();
}
