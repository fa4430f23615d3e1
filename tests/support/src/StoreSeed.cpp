/*
 * Reads and writes typed values in the store under HKEY_LOCAL_MACHINE. The Put helpers and
 * CreateKey turn a refused write into a non-fatal gtest failure naming what was refused and under
 * which key. WriteStoreValue returns the result code for callers that handle it themselves.
 * Readers return nullopt for a missing key or value and keep the stored bytes unchanged in
 * StoredValue. GetText renders a DWORD as decimal and drops one trailing NUL from any other value.
 */
#include "support/StoreSeed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "platform/StoreKey.h"

namespace support {

namespace {

std::span<const std::uint8_t> AsBytes(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

void Check(platform::LONG rc, std::string_view what, std::string_view key, std::string_view name) {
    if (rc != platform::ERROR_SUCCESS)
        ADD_FAILURE() << "the store refused " << what << " '" << name << "' under '" << key
                      << "': result " << rc;
}

std::optional<std::uint32_t> DwordOf(const StoredValue& value) {
    // Only a REG_DWORD of exactly four bytes counts as a number.
    if (value.type != platform::REG_DWORD || value.bytes.size() != 4) return std::nullopt;
    std::uint32_t v = 0;
    // The bytes are copied in host byte order.
    std::memcpy(&v, value.bytes.data(), 4);
    return v;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const StoredValue& value) {
    // The bytes are streamed as they are, including any NUL.
    return out << "type " << value.type << " '" << value.bytes << "' (" << value.bytes.size()
               << " bytes)";
}

platform::LONG WriteStoreValue(std::string_view key, std::string_view name, platform::REGTYPE type,
                               std::string_view bytes) {
    platform::StoreKey k;
    // Create makes the key when it is missing, so a value can be written under a new key.
    if (const platform::LONG rc = k.Create(platform::HKEY_LOCAL_MACHINE, key);
        rc != platform::ERROR_SUCCESS)
        return rc;
    return k.SetValue(name, type, AsBytes(bytes));
}

void PutValue(std::string_view key, std::string_view name, platform::REGTYPE type,
              std::string_view bytes) {
    Check(WriteStoreValue(key, name, type, bytes), "the value", key, name);
}

void PutString(std::string_view key, std::string_view name, std::string_view value) {
    std::string bytes(value);
    bytes.push_back('\0');
    PutValue(key, name, platform::REG_SZ, bytes);
}

void PutDword(std::string_view key, std::string_view name, std::uint32_t value) {
    // Bytes are laid out least significant first: 0x01020304 becomes 04 03 02 01.
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                           static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
    PutValue(key, name, platform::REG_DWORD, std::string_view(bytes, 4));
}

void CreateKey(std::string_view key) {
    platform::StoreKey k;
    Check(k.Create(platform::HKEY_LOCAL_MACHINE, key), "the key", key, "");
}

std::optional<StoredValue> GetValue(std::string_view key, std::string_view name) {
    platform::StoreKey k;
    if (k.Open(platform::HKEY_LOCAL_MACHINE, key) != platform::ERROR_SUCCESS) return std::nullopt;
    StoredValue value;
    std::vector<std::uint8_t> data;
    if (k.GetValue(name, value.type, data) != platform::ERROR_SUCCESS) return std::nullopt;
    value.bytes.assign(data.begin(), data.end());
    return value;
}

std::optional<std::string> GetBytes(std::string_view key, std::string_view name) {
    auto value = GetValue(key, name);
    if (!value) return std::nullopt;
    return std::move(value->bytes);
}

std::optional<std::uint32_t> GetDword(std::string_view key, std::string_view name) {
    const auto value = GetValue(key, name);
    return value ? DwordOf(*value) : std::nullopt;
}

std::optional<std::string> GetText(std::string_view key, std::string_view name) {
    auto value = GetValue(key, name);
    if (!value) return std::nullopt;
    // A DWORD is shown as a number: 0x01020304 gives "16909060".
    if (const auto number = DwordOf(*value)) return std::to_string(*number);
    // Only one trailing NUL is removed; "abc\0" gives "abc".
    if (!value->bytes.empty() && value->bytes.back() == '\0') value->bytes.pop_back();
    return std::move(value->bytes);
}

bool KeyExists(std::string_view key) {
    platform::StoreKey k;
    return k.Open(platform::HKEY_LOCAL_MACHINE, key) == platform::ERROR_SUCCESS;
}

std::vector<std::string> ValueNames(std::string_view key) {
    std::vector<std::string> names;
    platform::StoreKey k;
    if (k.Open(platform::HKEY_LOCAL_MACHINE, key) == platform::ERROR_SUCCESS)
        static_cast<void>(k.ValueNames(names));
    return names;
}

}  // namespace support
