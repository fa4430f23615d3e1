/*
 * Reads a port printer's settings from its device key. If any read there failed, it then fills
 * only the values still unset from a shared defaults key. ReadPass runs once per pass with a CPass
 * that switches between plain reads and read-if-unset. The CKind hooks let a printer kind read
 * extra values at fixed points in the pass. The finished settings then build the host link and the
 * comm object.
 */
#include "devices/DevicePrinterSettings.h"

#include "devices/DeviceKey.h"

namespace devices {

void CDevicePrinterSettings::CPass::Read(const char* pszName, std::string& value) {
    if (m_bDefaults) {
        m_key.ReadIfUnset(pszName, value);
    } else {
        m_key.Read(pszName, value);
    }
}

void CDevicePrinterSettings::CPass::Read(const char* pszName, std::uint32_t& value) {
    if (m_bDefaults) {
        m_key.ReadIfUnset(pszName, value);
    } else {
        m_key.Read(pszName, value);
    }
}

// ReadAlways ignores the pass mode, so a defaults pass overwrites the value even when the device
// key set it.
void CDevicePrinterSettings::CPass::ReadAlways(const char* pszName, std::string& value) {
    m_key.Read(pszName, value);
}

void CDevicePrinterSettings::CPass::ReadAlways(const char* pszName, std::uint32_t& value) {
    m_key.Read(pszName, value);
}

void CDevicePrinterSettings::ReadPass(CPass& pass, CDeviceKey& key, const CKind& kind) {
    pass.Read("Device Type", strType);
    pass.Read("Device Name", strName);
    if (kind.line != eLine::None) {
        pass.Read("Port", strPort);
        // Serial values are read for a serial line, or for any line whose port name begins with
        // COM, for example "COM3" on a kind that is not serial.
        if (kind.line == eLine::Serial || strPort.compare(0, 3, "COM") == 0) {
            pass.Read("Baud Rate", dwBaudRate);
            pass.Read("Data Bits", dwDataBits);
            pass.Read("Emulation", strEmulation);
            pass.Read("Flow Control", strFlowControl);
            pass.Read("Parity", strParity);
            pass.Read("Stop Bits", strStopBits);
        }
    }
    if (kind.readBeforeLineFeed) kind.readBeforeLineFeed(pass);
    pass.Read("Insert Line Feed", dwInsertLineFeed);
    // The terminator is built only on the device-key pass, before its terminator data is read.
    if (!pass.Defaults()) key.BuildTerminator();
    pass.Read("Terminator Data", strTerminator);
    if (kind.readAfterTerminator) kind.readAfterTerminator(pass);
}

CDevicePrinterSettings CDevicePrinterSettings::Read(const std::string& strDeviceKey,
                                                    const CKind& kind) {
    CDevicePrinterSettings settings;
    bool bFailed;
    {
        CDeviceKey key(CDeviceKey::DevicePath(strDeviceKey));
        CPass pass(key, false);
        settings.ReadPass(pass, key, kind);
        // Failure is taken before the key goes out of scope. afterDeviceKey runs once, on the
        // device values alone, before any defaults are read.
        bFailed = key.AnyFailed();
    }
    if (kind.afterDeviceKey) kind.afterDeviceKey(settings);
    if (bFailed) {
        CDeviceKey defaults(CDeviceKey::DefaultsPath("TREVO Printer"));
        CPass pass(defaults, true);
        settings.ReadPass(pass, defaults, kind);
    }
    return settings;
}

std::unique_ptr<core::CHostTrevo> CDevicePrinterSettings::MakeHostLink(
    const std::string& strDeviceKey, std::string& strSession) const {
    return devices::MakeHostLink(strDeviceKey, dwInsertLineFeed != 0, strTerminator, strSession);
}

std::unique_ptr<core::CComm> CDevicePrinterSettings::MakeComm() const {
    return std::make_unique<core::CComm>(strPort, dwBaudRate, dwDataBits, strStopBits, strEmulation,
                                         strFlowControl, strParity);
}

}  // namespace devices
