// Many changes of one hive of the configuration store, applied together: under the hive's
// lock, in the order they were added, in one rewrite of the store's file. All or nothing:
// when a step fails, nothing is written and the failure is given back.
//
// Paths are from the hive's root ("Software\\A\\B"). A step that finds what it asks for
// already there changes nothing: creating a key that is there, deleting a value or a key
// tree that is not. Setting a value needs its key to be there (made by an earlier step or
// before): ERROR_FILE_NOT_FOUND otherwise. A bad name, type or size gives
// ERROR_INVALID_PARAMETER, a read-only store ERROR_ACCESS_DENIED.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace platform {

class StoreBatch {
public:
    explicit StoreBatch(HKEY hive = HKEY_LOCAL_MACHINE) : m_hive(hive) {}

    // Makes the key and every missing key above it.
    void CreateKey(std::string_view path);
    void SetString(std::string_view path, std::string_view name, std::string_view value);
    void SetDword(std::string_view path, std::string_view name, std::uint32_t value);
    void SetBinary(std::string_view path, std::string_view name,
                   std::span<const std::uint8_t> value);
    void SetMultiString(std::string_view path, std::string_view name,
                        const std::vector<std::string>& value);
    void SetValue(std::string_view path, std::string_view name, REGTYPE type,
                  std::span<const std::uint8_t> data);
    void DeleteValue(std::string_view path, std::string_view name);
    // Deletes the key with everything below it.
    void DeleteKeyTree(std::string_view path);

    std::size_t size() const noexcept { return m_steps.size(); }
    bool empty() const noexcept { return m_steps.empty(); }

    // Applies the steps; the batch keeps them (applying again gives the same tree).
    [[nodiscard]] LONG Apply() const;

private:
    enum class Kind { CreateKey, SetValue, DeleteValue, DeleteKeyTree };
    struct Step {
        Kind kind;
        std::string path;
        std::string name;
        REGTYPE type = REG_NONE;
        std::vector<std::uint8_t> data;
        bool valid = true;  // false for data that cannot be stored
    };

    static LONG Run(const Step& step, RegistryKey& root, bool& changed);

    HKEY m_hive;
    std::vector<Step> m_steps;
};

}  // namespace platform
