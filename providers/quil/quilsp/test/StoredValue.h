// A route value as the store keeps it, its type and its bytes: written in any type, and read
// back whole, so that a test sees that nothing has written over it. With the lines of the log
// that name a value as stored in another type.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "notify/Notify.h"
#include "platform/StoreKey.h"
#include "quilprov/RouteConfig.h"
#include "support/Hex.h"

namespace quilsp::test {

struct StoredValue {
    platform::REGTYPE type = platform::REG_NONE;
    std::vector<std::uint8_t> bytes;

    bool operator==(const StoredValue&) const = default;
};

inline void PrintTo(const StoredValue& value, std::ostream* out) {
    *out << "type " << value.type << ": " << support::ToHex(value.bytes);
}

inline StoredValue TextValue(std::string_view text) {
    return {platform::REG_SZ, std::vector<std::uint8_t>(text.begin(), text.end())};
}

inline StoredValue NumberValue(std::uint32_t value) {
    return {platform::REG_DWORD,
            {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

inline std::string RouteKey(const std::string& route) {
    return std::string(quilprov::kRoutesRoot) + "\\" + route;
}

inline bool Store(const std::string& route, const char* name, const StoredValue& value) {
    platform::StoreKey key;
    return key.Create(platform::HKEY_LOCAL_MACHINE, RouteKey(route)) == platform::ERROR_SUCCESS &&
           key.SetValue(name, value.type, value.bytes) == platform::ERROR_SUCCESS &&
           key.Close() == platform::ERROR_SUCCESS;
}

inline std::optional<StoredValue> Stored(const std::string& route, const char* name) {
    platform::StoreKey key;
    StoredValue value;
    if (key.Open(platform::HKEY_LOCAL_MACHINE, RouteKey(route)) != platform::ERROR_SUCCESS ||
        key.GetValue(name, value.type, value.bytes) != platform::ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// The lines of the route's log that name the value as stored in another type.
inline int OtherTypeLines(const std::string& route, const char* name) {
    const std::string logger = "[" + route + "]";
    const std::string says = "\"" + std::string(name) + "\" is not stored as";
    std::istringstream log(Notify::ReadLog());
    int lines = 0;
    for (std::string line; std::getline(log, line);)
        if (line.find(logger) != std::string::npos && line.find(says) != std::string::npos) ++lines;
    return lines;
}

}  // namespace quilsp::test
