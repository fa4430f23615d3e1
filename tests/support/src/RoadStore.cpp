/*
 * Seeds store entries for QUIL routes and for file, named-pipe and serial printer devices under
 * one application key. Each writer chains its writes with &&, so the first refused write stops the
 * rest and the function returns false; values written before it stay. Text values carry their NUL,
 * and numbers are four-byte DWORDs. Every device gets the common values written by Device.
 */
#include "support/RoadStore.h"

#include "platform/Registry.h"
#include "support/StoreSeed.h"

namespace support {

namespace {

const std::string kApi = "Software\\The TREVO Group\\Common TREVO API";
const std::string kApp = kApi + "\\Applications\\TREVO VEKA";

}  // namespace

bool PutStoreValue(const std::string& key, const char* name, platform::DWORD type, const void* data,
                   platform::DWORD size) {
    // Succeeds only on ERROR_SUCCESS; the data is passed on as exactly `size` bytes.
    return WriteStoreValue(key, name, type,
                           std::string_view(static_cast<const char*>(data), size)) ==
           platform::ERROR_SUCCESS;
}

namespace {

bool Text(const std::string& key, const char* name, const std::string& value) {
    // The size adds 1 so that the terminating NUL from c_str is stored too: "HOST" is written as
    // five bytes.
    return PutStoreValue(key, name, platform::REG_SZ, value.c_str(),
                         static_cast<platform::DWORD>(value.size() + 1));
}

bool Number(const std::string& key, const char* name, std::uint32_t value) {
    // The four bytes of value are stored as they lie in memory.
    return PutStoreValue(key, name, platform::REG_DWORD, &value, 4);
}

bool Device(const std::string& device, const std::string& type, const std::string& session) {
    const std::string key = kApp + "\\" + device;
    // Common device values: enabled, named after the device itself, host "HOST" (the end system
    // WriteQuilRoute names), no line feed and an empty terminator.
    return Text(key, "Device Type", type) && Number(key, "Enabled", 1) &&
           Text(key, "Device Name", device) && Text(key, "Host", "HOST") &&
           Text(key, "Device Session", session) && Number(key, "Insert Line Feed", 0) &&
           Text(key, "Terminator Data", "");
}

}  // namespace

bool WriteQuilRoute(const std::string& device, const std::string& session, std::uint16_t port,
                    const std::string& lniata, std::uint32_t keepAliveSeconds) {
    const std::string route = kApi + "\\Routes\\" + device;
    bool ok = Text(kApi + "\\Service Providers\\QUIL", "DLL Name", "QUILSP.DLL") &&
              Text(kApp, "Default Session", session) && Text(route, "Service Provider", "QUIL") &&
              Text(route, "Device", "PRINTER") && Text(route, "Remote IP Address", "127.0.0.1") &&
              Number(route, "Remote Port", port) && Text(route, "LNIATA", lniata) &&
              Text(route, "URL Queue", ".") &&
              Text(kApi + "\\Sessions\\" + session, "Default EndSystem", "HOST") &&
              Text(kApi + "\\Sessions\\" + session + "\\HOST", "Route Name", device);
    // A zero keep-alive writes neither timeout, so the entries are absent; otherwise both get the
    // same value, e.g. 30 gives an idle timeout of 30 and a response timeout of 30.
    if (ok && keepAliveSeconds > 0)
        ok = Number(route, "KA Idle Timeout", keepAliveSeconds) &&
             Number(route, "KA Response Timeout", keepAliveSeconds);
    return ok;
}

bool WriteFileDevice(const std::string& device, const std::string& session, const std::string& name,
                     FileNames names) {
    const std::string key = kApp + "\\" + device;
    // Numbered: room for every message a long run writes.
    const bool bNumbered = names == FileNames::Numbered;
    return Device(device, "File", session) && Text(key, "File Location", "C:\\OUT") &&
           Text(key, "File Name", name) && Number(key, "Multiple Files", 1) &&
           Number(key, "Multiple File Limit", bNumbered ? 100000000 : 999) &&
           Number(key, "Single File Append", 0) && Text(key, "Single File Type", "TXT") &&
           Number(key, "Maximum File Size", 1000000) &&
           Number(key, "Extn. Type", bNumbered ? 0 : 1);
}

bool WritePipeDevice(const std::string& device, const std::string& session,
                     const std::string& pipe) {
    return Device(device, "Named Pipe", session) && Text(kApp + "\\" + device, "Pipe Name", pipe);
}

bool WriteSerialPrinter(const std::string& device, const std::string& session,
                        const std::string& port) {
    const std::string key = kApp + "\\" + device;
    return Device(device, "Printer", session) && Text(key, "Port", port) &&
           Number(key, "Baud Rate", 9600) && Number(key, "Data Bits", 8) &&
           Text(key, "Stop Bits", "1") && Text(key, "Parity", "None") &&
           Text(key, "Flow Control", "None") && Text(key, "Emulation", "");
}

}  // namespace support
