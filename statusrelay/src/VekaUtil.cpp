// The module's exports over one process-wide relay, made when the module is loaded and
// stopped (every thread joined) when it is unloaded.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "StatusRelay.h"
#include "platform/Export.h"
#include "platform/SocketAddress.h"
#include "platform/StoreKey.h"

namespace {

statusrelay::StatusRelay g_relay;

// The address the store names: nothing when it names none (no value, one that is no string,
// or an empty one).
std::optional<std::string> StoredAddress() {
    platform::StoreKey key;
    platform::REGTYPE type = platform::REG_NONE;
    std::vector<std::uint8_t> data;
    if (key.Open(platform::HKEY_LOCAL_MACHINE, kRelayKey) != platform::ERROR_SUCCESS ||
        key.GetValue(kRelayAddressValue, type, data) != platform::ERROR_SUCCESS ||
        type != platform::REG_SZ)
        return std::nullopt;
    std::string text(data.begin(), std::find(data.begin(), data.end(), std::uint8_t{0}));
    if (text.empty()) return std::nullopt;
    return text;
}

// All local addresses on port 2373, unless the environment or else the store names one
// address. Nothing, with the reason printed, for a value that is no address or port.
std::optional<platform::SocketAddress> ListenAddress() {
    platform::SocketAddress out = platform::SocketAddress::Any(kRelayDefaultPort);
    std::optional<std::string> address;
    if (const char* text = std::getenv(kRelayAddressVariable); text != nullptr)
        address = text;
    else
        address = StoredAddress();
    if (address) {
        const auto ip = platform::InetAddr(*address);
        if (!ip) {
            std::printf("Invalid listen address %s\n", address->c_str());
            return std::nullopt;
        }
        out.ip = *ip;
    }
    if (const char* text = std::getenv(kRelayPortVariable); text != nullptr) {
        char* end = nullptr;
        const unsigned long port = std::strtoul(text, &end, 10);
        if (*text == '\0' || *end != '\0' || port > 0xFFFF) {
            std::printf("Invalid listen port %s\n", text);
            return std::nullopt;
        }
        out.port = static_cast<std::uint16_t>(port);
    }
    return out;
}

}  // namespace

extern "C" {

TREVO_EXPORT int SetCallbackInterface(platform::HWND window) {
    g_relay.SetCallbackWindow(window);
    return 1;
}

TREVO_EXPORT int BeginListening() {
    try {
        const auto address = ListenAddress();
        std::fflush(stdout);
        return g_relay.Begin(address) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

TREVO_EXPORT int SendDeviceStatus(DEVICESTATUS status) {
    try {
        return g_relay.QueueStatus(status) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

TREVO_EXPORT int SendDeviceIconStatus(ICONSTATUS icon) {
    try {
        return g_relay.QueueIcon(icon) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

TREVO_EXPORT void SendEbcdicData() {}
TREVO_EXPORT void SendAsciiData() {}

}  // extern "C"
