// The back end that reads and writes the configuration store itself. A successful create
// makes the new key the open one (the old one is closed first).
#pragma once

#include "core/Registry.h"

class CRegistryDirect : public CRegistryBase {
public:
    CRegistryDirect();
    ~CRegistryDirect() override;

    bool RegistrySetDWORD(const std::string& valueName, platform::DWORD data, bool bRequired,
                          bool bLog) override;
    bool RegistryCreateKey(const std::string& subKey, bool bLog) override;
    bool RegistryDeleteKey(const std::string& subKey, bool bRequired, bool bLog) override;

private:
    // Copies the data into the transfer buffer and writes it. A value longer than the
    // transfer buffer is refused (logged, false).
    bool WriteBytes(const std::string& valueName, platform::DWORD type, const platform::BYTE* data,
                    std::size_t length, bool bRequired, bool bLog) override TREVO_REQUIRES(m_lock);
    bool RegistrySetValueEx(const std::string& valueName, platform::DWORD type, bool bLog)
        TREVO_REQUIRES(m_lock);
};
