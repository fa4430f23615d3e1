// Direct access to the test's machine-root store (HKEY_LOCAL_MACHINE), beside the code under
// test: seeding values before it runs and reading back what it wrote. A write the store
// refuses fails the calling test, naming the key, the value and the store's result.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace support {

// A value as stored: its type and its bytes.
struct StoredValue {
    platform::REGTYPE type = platform::REG_NONE;
    std::string bytes;
    bool operator==(const StoredValue&) const = default;
};
std::ostream& operator<<(std::ostream& out, const StoredValue& value);

// The store's result (ERROR_SUCCESS, ...) of writing one value, the key made when missing.
[[nodiscard]] platform::LONG WriteStoreValue(std::string_view key, std::string_view name,
                                             platform::REGTYPE type, std::string_view bytes);

// Writes a value of any type with exactly these bytes.
void PutValue(std::string_view key, std::string_view name, platform::REGTYPE type,
              std::string_view bytes);
// A string stored with its terminating zero, as the program's own writers store it.
void PutString(std::string_view key, std::string_view name, std::string_view value);
void PutDword(std::string_view key, std::string_view name, std::uint32_t value);
// Makes the key (and any missing key above it) with no value.
void CreateKey(std::string_view key);

// The value as stored; nothing when the key or the value is missing.
std::optional<StoredValue> GetValue(std::string_view key, std::string_view name);
// Only the bytes.
std::optional<std::string> GetBytes(std::string_view key, std::string_view name);
// A four-byte DWORD; nothing when missing or of another type or size.
std::optional<std::uint32_t> GetDword(std::string_view key, std::string_view name);
// As text: a four-byte DWORD in decimal, anything else its bytes less one terminating zero.
std::optional<std::string> GetText(std::string_view key, std::string_view name);
bool KeyExists(std::string_view key);
// The names of the key's values in the order made; none when the key is missing.
std::vector<std::string> ValueNames(std::string_view key);

}  // namespace support
