// A key of the configuration store opened from C++: typed reads and writes of its values,
// closed when the object goes. Every call gives back the store's Win32 result
// (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...); a read of a value of
// another type gives ERROR_INVALID_DATA, and a call on a key that is not open
// ERROR_INVALID_HANDLE.
//
// Strings are stored as their bytes, without a terminating zero; a string read back loses
// the terminating zeros a writer may have stored. A multi-string is its strings, each with
// its zero, and one more zero at the end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace platform {

class StoreKey {
public:
    enum class Access { Read, Write };

    StoreKey() = default;
    ~StoreKey();
    StoreKey(StoreKey&& other) noexcept;
    StoreKey& operator=(StoreKey&& other) noexcept;
    StoreKey(const StoreKey&) = delete;
    StoreKey& operator=(const StoreKey&) = delete;

    // Opens `path` ("A\\B", "" for `parent` itself) below an open key or a hive; a key open
    // before in `*this` is closed first.
    [[nodiscard]] LONG Open(HKEY parent, std::string_view path, Access access = Access::Read);
    // Opens the key for writing, creating it and any missing key above it.
    [[nodiscard]] LONG Create(HKEY parent, std::string_view path);
    // The same below this key.
    [[nodiscard]] LONG OpenBelow(const StoreKey& parent, std::string_view path,
                                 Access access = Access::Read);
    [[nodiscard]] LONG CreateBelow(const StoreKey& parent, std::string_view path);
    // Closes the key now; ERROR_SUCCESS also when none was open.
    [[nodiscard]] LONG Close();

    bool IsOpen() const noexcept { return m_key != nullptr; }
    HKEY Handle() const noexcept { return m_key; }

    [[nodiscard]] LONG GetString(std::string_view name, std::string& value) const;
    [[nodiscard]] LONG GetDword(std::string_view name, std::uint32_t& value) const;
    [[nodiscard]] LONG GetBinary(std::string_view name, std::vector<std::uint8_t>& value) const;
    [[nodiscard]] LONG GetMultiString(std::string_view name, std::vector<std::string>& value) const;
    // A value as stored, of any type.
    [[nodiscard]] LONG GetValue(std::string_view name, REGTYPE& type,
                                std::vector<std::uint8_t>& data) const;

    [[nodiscard]] LONG SetString(std::string_view name, std::string_view value);
    [[nodiscard]] LONG SetDword(std::string_view name, std::uint32_t value);
    [[nodiscard]] LONG SetBinary(std::string_view name, std::span<const std::uint8_t> value);
    [[nodiscard]] LONG SetMultiString(std::string_view name, const std::vector<std::string>& value);
    [[nodiscard]] LONG SetValue(std::string_view name, REGTYPE type,
                                std::span<const std::uint8_t> data);

    [[nodiscard]] LONG DeleteValue(std::string_view name);
    // Deletes a sub-key that has no sub-keys of its own.
    [[nodiscard]] LONG DeleteSubkey(std::string_view name);

    // The names of the sub-keys (in name order) and of the values (in the order made).
    [[nodiscard]] LONG SubkeyNames(std::vector<std::string>& names) const;
    [[nodiscard]] LONG ValueNames(std::vector<std::string>& names) const;

    // The bytes of a string and of a multi-string as this key stores them.
    static std::vector<std::uint8_t> StringBytes(std::string_view value);
    static std::vector<std::uint8_t> MultiStringBytes(const std::vector<std::string>& value);

private:
    HKEY m_key = nullptr;
};

}  // namespace platform
