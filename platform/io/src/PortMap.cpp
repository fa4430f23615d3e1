/*
 * Maps COM and LPT names to device paths and keeps per-port serial defaults in the registry. A
 * name is resolved first through in-process overrides guarded by the state mutex. Next come the
 * TREVO_PORTMAP environment variable and the port map key. Last is /dev/ttyS or /dev/lp with the
 * port number minus one. Enumeration merges the ports found under sysfs with every name whose
 * mapped path exists. Settings are read over built-in defaults and written back as DWORD values
 * that round-trip through the same encoding.
 */
#include "platform/PortMap.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <utility>

#include "platform/Mutex.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/ThreadSafety.h"

namespace platform {

namespace {

// Process-wide override table; SetPortPath and ClearPortPaths change it, and every lookup reads it
// under the lock.
struct MapState {
    Mutex lock;
    // Canonical name ("COM1") -> device.
    std::map<std::string, std::string> paths TREVO_GUARDED_BY(lock);
};

// A function-local static, so the state is built on first use.
MapState& state() {
    static MapState s;
    return s;
}

// Example: Serial 3 gives "COM3" and Parallel 1 gives "LPT1".
std::string canonical(const PortId& id) {
    return (id.kind == PortKind::Serial ? "COM" : "LPT") + std::to_string(id.number);
}

// Looks the port up in TREVO_PORTMAP ("NAME=path;NAME=path").
std::string environmentPath(const std::string& port) {
    const char* env = std::getenv("TREVO_PORTMAP");
    if (!env) return {};
    std::string_view rest(env);
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        // The last entry has no ';', so rest becomes empty and the loop ends.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const std::size_t eq = entry.find('=');
        // Entries without '=' are skipped.
        if (eq == std::string_view::npos) continue;
        // Names are parsed case-insensitively, so "com2=/dev/ttyUSB0" answers a lookup of COM2; an
        // unparsable name never matches.
        const auto id = ParsePortName(entry.substr(0, eq));
        if (id && canonical(*id) == port) return std::string(entry.substr(eq + 1));
    }
    return {};
}

constexpr const char* kPortMapKey = "Software\\The TREVO Group\\Common TREVO API\\Port Map";
constexpr const char* kSettingsKey = "Software\\The TREVO Group\\Common TREVO API\\Port Settings";

// The device the store names for a port ("COM1"="/dev/ttyUSB0" under the port map key).
std::string storePath(const std::string& port) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPortMapKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char path[1024];
    DWORD size = sizeof path;
    DWORD type = 0;
    const LONG rc =
        RegQueryValueEx(key, port.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    // A failed query or a non-string value gives an empty path, so the caller moves on to the next
    // source.
    if (rc != ERROR_SUCCESS || type != REG_SZ || size == 0) return {};
    // strnlen drops the terminating null and anything after it, and stops at size if no null is
    // stored.
    return std::string(path, ::strnlen(path, size));
}

// value is written only for a 4-byte REG_DWORD that was read, so a failed read leaves the caller's
// default.
bool readDword(HKEY key, const char* name, DWORD& value) {
    DWORD type = 0;
    DWORD size = sizeof value;
    DWORD read = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof read)
        return false;
    value = read;
    return true;
}

// Flow control as the settings key keeps it: 0 none, 1 RTS/CTS, 2 Xon/Xoff.
DWORD flowOf(const Dcb& dcb) {
    // RTS/CTS wins when both kinds are set.
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) return 1;
    if (dcb.fOutX || dcb.fInX) return 2;
    return 0;
}

// Any flow other than 1 or 2 clears both kinds and leaves RTS enabled.
void applyFlow(Dcb& dcb, DWORD flow) {
    dcb.fOutxCtsFlow = flow == 1;
    dcb.fRtsControl = flow == 1 ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutX = dcb.fInX = flow == 2;
}

// Used for a missing settings key or value: 9600 baud, 8 data bits, no parity, one stop bit.
Dcb builtInDefaults() {
    Dcb dcb;
    dcb.BaudRate = 9600;
    dcb.fBinary = true;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}

std::string readFirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// "ttyS3" with prefix "ttyS" gives 3.
std::optional<unsigned> trailingNumber(const std::string& name, std::string_view prefix) {
    // The name must be longer than the prefix, so "ttyS" alone gives nothing.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    unsigned n = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        // A digit is refused once n exceeds 100000, which keeps n far below overflow.
        if (!std::isdigit(static_cast<unsigned char>(name[i])) || n > 100000) return std::nullopt;
        n = n * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return n;
}

}  // namespace

std::optional<PortId> ParsePortName(std::string_view name) {
    // Four to six characters: three letters and one to three digits.
    if (name.size() < 4 || name.size() > 6) return std::nullopt;
    const std::string head = ToUpperAscii(name.substr(0, 3));
    PortKind kind;
    if (head == "COM")
        kind = PortKind::Serial;
    else if (head == "LPT")
        kind = PortKind::Parallel;
    else
        return std::nullopt;
    unsigned n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
        n = n * 10 + static_cast<unsigned>(name[i] - '0');
    }
    // Example: "lpt12" gives Parallel 12, while "COM0", "COM07" and "COM257" are rejected.
    if (n < 1 || n > 256 || name[3] == '0') return std::nullopt;
    return PortId{kind, n};
}

std::string PortDevicePath(std::string_view name) {
    const auto id = ParsePortName(name);
    if (!id) return {};
    const std::string port = canonical(*id);
    {
        Mutex::Guard hold(state().lock);
        // An override wins over the environment and the store.
        if (auto it = state().paths.find(port); it != state().paths.end()) return it->second;
    }
    if (std::string env = environmentPath(port); !env.empty()) return env;
    if (std::string stored = storePath(port); !stored.empty()) return stored;
    // Fallback: COM1 is /dev/ttyS0 and LPT2 is /dev/lp1.
    return (id->kind == PortKind::Serial ? "/dev/ttyS" : "/dev/lp") +
           std::to_string(id->number - 1);
}

// Replaces the override, or removes it for an empty path, and returns the previous path; an
// invalid name returns empty and changes nothing.
std::string SetPortPath(std::string_view name, const std::string& path) {
    const auto id = ParsePortName(name);
    if (!id) return {};
    Mutex::Guard hold(state().lock);
    std::string before;
    if (const auto it = state().paths.find(canonical(*id)); it != state().paths.end()) {
        before = std::move(it->second);
        state().paths.erase(it);
    }
    if (!path.empty()) state().paths[canonical(*id)] = path;
    return before;
}

void ClearPortPaths() {
    Mutex::Guard hold(state().lock);
    state().paths.clear();
}

std::vector<std::string> EnumerateMachinePorts(const std::filesystem::path& sysClass) {
    std::map<unsigned, bool> serial, parallel;
    std::error_code ec;
    // The error_code form makes a missing sysfs directory yield no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(sysClass / "tty", ec)) {
        const auto n = trailingNumber(entry.path().filename().string(), "ttyS");
        // A ttyS node without a UART reports type 0.
        if (n && *n < 256) {
            const std::string type = readFirstLine(entry.path() / "type");
            // Example: ttyS3 with a non-zero type becomes COM4.
            if (!type.empty() && type != "0") serial[*n + 1] = true;
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(sysClass / "printer", ec)) {
        const auto n = trailingNumber(entry.path().filename().string(), "lp");
        // Printer nodes count without a type check; lp0 becomes LPT1.
        if (n && *n < 256) parallel[*n + 1] = true;
    }
    // Each name is resolved as PortDevicePath does, but without the /dev fallback, so only mapped
    // paths that exist add ports.
    for (unsigned n = 1; n <= 256; ++n) {
        for (const PortKind kind : {PortKind::Serial, PortKind::Parallel}) {
            const std::string port = canonical(PortId{kind, n});
            std::string path;
            {
                Mutex::Guard hold(state().lock);
                if (auto it = state().paths.find(port); it != state().paths.end())
                    path = it->second;
            }
            if (path.empty()) path = environmentPath(port);
            if (path.empty()) path = storePath(port);
            if (!path.empty() && std::filesystem::exists(path, ec))
                (kind == PortKind::Serial ? serial : parallel)[n] = true;
        }
    }
    std::vector<std::string> ports;
    // std::map keeps numbers sorted, so COM ports come first in ascending order, then LPT, each
    // with a trailing colon.
    for (const auto& [n, present] : serial) ports.push_back("COM" + std::to_string(n) + ":");
    for (const auto& [n, present] : parallel) ports.push_back("LPT" + std::to_string(n) + ":");
    return ports;
}

// A port's settings live under "Port Settings\\COMn" as DWORD values "Baud Rate",
// "Data Bits", "Parity" (0-4), "Stop Bits" (0 one, 1 one and a half, 2 two) and
// "Flow Control"; what is missing there keeps its built-in default.
bool GetPortDefaults(std::string_view name, Dcb& dcb) {
    const auto id = ParsePortName(name);
    if (!id) return false;
    // Starting from the built-in defaults means each missing or out-of-range value keeps its
    // default.
    Dcb result = builtInDefaults();
    HKEY key = nullptr;
    const std::string sub = std::string(kSettingsKey) + "\\" + canonical(*id);
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, sub.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD value = 0;
        if (readDword(key, "Baud Rate", value)) result.BaudRate = value;
        if (readDword(key, "Data Bits", value) && value <= 255)
            result.ByteSize = static_cast<std::uint8_t>(value);
        if (readDword(key, "Parity", value) && value <= SPACEPARITY) {
            result.Parity = static_cast<std::uint8_t>(value);
            // fParity is set for any parity other than none.
            result.fParity = value != NOPARITY;
        }
        if (readDword(key, "Stop Bits", value) && value <= TWOSTOPBITS)
            result.StopBits = static_cast<std::uint8_t>(value);
        if (readDword(key, "Flow Control", value) && value <= 2) applyFlow(result, value);
        RegCloseKey(key);
    }
    // A missing settings key still succeeds with the built-in defaults.
    dcb = result;
    return true;
}

bool SetPortDefaults(std::string_view name, const Dcb& dcb) {
    const auto id = ParsePortName(name);
    if (!id) return false;
    HKEY key = nullptr;
    const std::string sub = std::string(kSettingsKey) + "\\" + canonical(*id);
    // The key is created if absent.
    LONG rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return false;
    }
    // Flow is stored as 0-2 through flowOf, the form GetPortDefaults reads back.
    const struct {
        const char* name;
        DWORD value;
    } values[] = {{"Baud Rate", dcb.BaudRate},
                  {"Data Bits", dcb.ByteSize},
                  {"Parity", dcb.Parity},
                  {"Stop Bits", dcb.StopBits},
                  {"Flow Control", flowOf(dcb)}};
    for (const auto& v : values) {
        rc = RegSetValueEx(key, v.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.value),
                           sizeof v.value);
        // Stops at the first failed write, leaving the values before it written.
        if (rc != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return false;
    }
    return true;
}

}  // namespace platform
