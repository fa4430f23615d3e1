/*
 * Reads route settings from the configuration store, checks a terminal address's hexadecimal
 * digits group by group, and tests whether the machine's SOFTWARE key can be opened for writing.
 */
#include "brxdlg/RouteFields.h"

#include <cstddef>

#include "brxapicfg/BRXConfig.h"
#include "platform/StoreKey.h"
#include "platform/Text.h"

namespace brxdlg {
namespace {

bool Hex(const std::string& text, std::size_t from, std::size_t count) {
    return from + count <= text.size() &&
           platform::IsHexDigits(std::string_view(text).substr(from, count));
}

}  // namespace

std::string StoredText(const std::string& root, const std::string& key, const char* name) {
    std::string value;
    BRXConfig cfg;
    (void)cfg.GetValue(root, key, name, &value);
    return value;
}

unsigned long StoredNumber(const std::string& root, const std::string& key, const char* name) {
    unsigned long value = 0;
    BRXConfig cfg;
    (void)cfg.GetValue(root, key, name, &value);
    return value;
}

// The groups are checked in order and the first failure decides: "12A4ZF" passes the first two and
// returns messages.terminal, and any text shorter than 3 characters returns messages.line.
int CheckAddressDigits(const std::string& address, const AddressMessages& messages) {
    if (!Hex(address, 0, 3)) return messages.line;
    if (!Hex(address, 3, 1)) return messages.interchange;
    if (!Hex(address, 4, 2)) return messages.terminal;
    return 0;
}

bool StoreWritable() {
    platform::StoreKey key;
    return key.Open(platform::HKEY_LOCAL_MACHINE, "SOFTWARE", platform::StoreKey::Access::Write) ==
           platform::ERROR_SUCCESS;
}

}  // namespace brxdlg
