/*
 * Reads and writes named values under this route's key of the configuration store (kRoutesRoot,
 * m_route) through BRXConfig. Each read is sorted by Outcome into three results: a value was
 * found, it is missing, or it is stored as the other kind. With an empty route, every read reports
 * Missing and every write or delete does nothing. Text and Number give nullopt for anything but a
 * found value. NumberOrDefault writes its fallback back only for a missing value.
 */
#include "quilprov/RouteConfig.h"

#include "brxapicfg/BRXConfig.h"
#include "platform/Win32Error.h"

namespace quilprov {

// Maps the store's code: ERROR_SUCCESS gives Value, ERROR_INVALID_DATA gives OtherType and is
// logged, and any other code counts as Missing.
RouteConfig::Found RouteConfig::Outcome(long rc, const char* name, const char* type) const {
    if (rc == platform::ERROR_SUCCESS) return Found::Value;
    if (rc != platform::ERROR_INVALID_DATA) return Found::Missing;
    QLOG(m_log, kError, "Route value \"%s\" is not stored as a %s: taken as missing, left as it is",
         name, type);
    return Found::OtherType;
}

RouteConfig::Found RouteConfig::ReadText(const char* name, std::string& value) const {
    if (m_route.empty()) return Found::Missing;
    return Outcome(BRXConfig().GetValue(kRoutesRoot, m_route, name, &value), name, "text");
}

RouteConfig::Found RouteConfig::ReadNumber(const char* name, std::uint32_t& value) const {
    if (m_route.empty()) return Found::Missing;
    unsigned long number = 0;
    const Found found =
        Outcome(BRXConfig().GetValue(kRoutesRoot, m_route, name, &number), name, "number");
    // The value is assigned whatever the outcome, so callers must go by the returned Found and not
    // by the value.
    value = static_cast<std::uint32_t>(number);
    return found;
}

std::optional<std::string> RouteConfig::Text(const char* name) const {
    std::string value;
    if (ReadText(name, value) != Found::Value) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> RouteConfig::Number(const char* name) const {
    std::uint32_t value = 0;
    if (ReadNumber(name, value) != Found::Value) return std::nullopt;
    return value;
}

std::uint32_t RouteConfig::NumberOrDefault(const char* name, std::uint32_t fallback) const {
    std::uint32_t value = 0;
    const Found found = ReadNumber(name, value);
    if (found == Found::Value) return value;
    // Only a missing value is written back. A value stored as text stays untouched, as the log
    // line in Outcome says, and the fallback is just returned.
    if (found == Found::Missing) SetNumber(name, fallback);
    return fallback;
}

bool RouteConfig::Missing(const char* name) const {
    std::uint32_t value = 0;
    // This reads the value as a number, so a value stored as text reports OtherType and does not
    // count as missing here.
    return ReadNumber(name, value) == Found::Missing;
}

void RouteConfig::SetText(const char* name, const std::string& value) const {
    if (!m_route.empty()) (void)BRXConfig().SetValue(kRoutesRoot, m_route, name, value);
}

void RouteConfig::SetNumber(const char* name, std::uint32_t value) const {
    if (!m_route.empty())
        (void)BRXConfig().SetValue(kRoutesRoot, m_route, name, static_cast<unsigned long>(value));
}

void RouteConfig::Delete(const char* name) const {
    if (!m_route.empty()) (void)BRXConfig().DeleteValue(kRoutesRoot, m_route, name);
}

}  // namespace quilprov
