// Small reads and names that the configuration pages share. A page reads a key of the store
// through a platform::StoreKey of its own, opened with OpenToRead; a value that cannot be read
// counts as empty or 0 (or the default given).
#pragma once

#include <cstdint>
#include <string>

#include "platform/StoreKey.h"

namespace wizard {

// Opens HKEY_LOCAL_MACHINE\path for reading, as every open of the program's store: nothing is
// opened when the program's registry facade has no back end, and the first open settles the
// process's access level (CRegistryBase::AccessLevel). ERROR_SUCCESS when the key is open; a
// failure is traced when `log` is set.
[[nodiscard]] platform::LONG OpenToRead(platform::StoreKey& key, const std::string& path,
                                        bool log = false);

// A value of any type as text: its bytes up to the first zero; "" when it cannot be read (as
// every value while the access level is below read access).
std::string QueryString(const platform::StoreKey& key, const char* name);
// The same into `value`; false, `value` unchanged, when it cannot be read.
bool ReadString(const platform::StoreKey& key, const char* name, std::string& value);
// A value's first bytes (at most 4) over `value`; false, `value` unchanged, when it cannot be
// read.
bool ReadDword(const platform::StoreKey& key, const char* name, std::uint32_t& value);
// The same with `fallback` when it cannot be read.
std::uint32_t QueryDword(const platform::StoreKey& key, const char* name,
                         std::uint32_t fallback = 0);

// True when HKEY_LOCAL_MACHINE\path can be opened (a free device slot is one that cannot).
bool KeyExists(const std::string& path);

// "Device Type" of the scratch key; "" when there is none.
std::string ScratchDeviceType();
// "Maximum Devices Selectable" of the defaults key (16 when missing).
std::uint32_t MaxDevices();
// "Device NN" of slot n, after the instance id of a numbered service instance.
std::string DeviceKeyName(const std::string& instanceId, std::uint32_t n);
// "Devices Selected", after the instance id of a numbered service instance.
std::string DeviceCountName(const std::string& instanceId);

// True when the store can be written (access level 3); settles the level by opening the
// application key when nothing has opened a key yet.
bool StoreWritable();

// The device id of a page's device key: the key without its leading backslash.
std::string DeviceIdOf(const std::string& deviceKey);

}  // namespace wizard
