// The back end that reads the configuration store itself and hands every write, key creation
// and key deletion to the configuration service. Requests name the key by m_strKeyPath: the
// path of the last open, one level longer for each create, empty after a close.
#pragma once

#include "core/Registry.h"

class CRegistryServices : public CRegistryBase {
public:
    // Sets the process-wide access level to full access.
    CRegistryServices();
    ~CRegistryServices() override;

    bool RegistryOpen(const std::string& path, bool bLog) override;
    bool RegistryOpenAll(const std::string& path, bool bLog) override;
    // Writes report nothing: false is all the caller learns of a refused request.
    bool RegistrySetDWORD(const std::string& valueName, platform::DWORD data, bool bRequired,
                          bool bLog) override;
    bool RegistryCreateKey(const std::string& subKey, bool bLog) override;
    bool RegistryDeleteKey(const std::string& subKey, bool bRequired, bool bLog) override;
    bool RegistryClose() override;

private:
    // The bytes travel as text of their full length: a zero byte does not end them.
    bool WriteBytes(const std::string& valueName, platform::DWORD type, const platform::BYTE* data,
                    std::size_t length, bool bRequired, bool bLog) override TREVO_REQUIRES(m_lock);
    bool SendValue(const std::string& valueName, int transferType, const std::string* text,
                   platform::DWORD number) TREVO_REQUIRES(m_lock);

    std::string m_strKeyPath TREVO_GUARDED_BY(m_lock);
};
