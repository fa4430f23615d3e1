// What a printer device reads from its key in the configuration store, and reads again from
// the printers' defaults key when any of those reads failed: its type and name, the line of
// a printer on a port, and what its host link takes (the inserted line feed and the
// terminator data). Each kind reads its own values in their places among these.
//
// Threads: the user-interface thread, which builds the devices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/Comm.h"
#include "core/HostTrevo.h"

namespace devices {

class CDeviceKey;

struct CDevicePrinterSettings {
    // Which line values are read, after "Device Name".
    enum class eLine {
        None,
        Serial,       // "Port" and the serial settings
        SerialOnCOM,  // "Port", and the serial settings when the port is a "COM" port
    };

    // One pass over a key: the device's own reads every value, the defaults' only those
    // still empty (strings) or 0 (numbers).
    class CPass {
    public:
        CPass(CDeviceKey& key, bool bDefaults) : m_key(key), m_bDefaults(bDefaults) {}
        [[nodiscard]] bool Defaults() const noexcept { return m_bDefaults; }
        void Read(const char* pszName, std::string& value);
        void Read(const char* pszName, std::uint32_t& value);
        // Reads the value in either pass, set or not.
        void ReadAlways(const char* pszName, std::string& value);
        void ReadAlways(const char* pszName, std::uint32_t& value);

    private:
        CDeviceKey& m_key;
        bool m_bDefaults;
    };

    // A kind's departures: its line, its own values read after the line (before "Insert
    // Line Feed") and after "Terminator Data", and a step between the two keys.
    struct CKind {
        eLine line = eLine::None;
        std::function<void(CPass&)> readBeforeLineFeed;
        std::function<void(CPass&)> readAfterTerminator;
        std::function<void(CDevicePrinterSettings&)> afterDeviceKey;
    };

    // Reads the device's key, then the defaults when a read failed.
    static CDevicePrinterSettings Read(const std::string& strDeviceKey, const CKind& kind);

    // The device's host link (none when its "Host" is "None"); strSession gets its session.
    std::unique_ptr<core::CHostTrevo> MakeHostLink(const std::string& strDeviceKey,
                                                   std::string& strSession) const;
    // The port on the line read.
    std::unique_ptr<core::CComm> MakeComm() const;

    std::string strType, strName;
    std::string strPort, strEmulation, strFlowControl, strParity, strStopBits;
    std::uint32_t dwBaudRate = 0;
    std::uint32_t dwDataBits = 0;
    std::uint32_t dwInsertLineFeed = 0;
    std::string strTerminator;

private:
    void ReadPass(CPass& pass, CDeviceKey& key, const CKind& kind);
};

}  // namespace devices
