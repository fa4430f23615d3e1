// The values of one route ("SOFTWARE\The TREVO Group\Common TREVO API\Routes\<route>" of
// HKEY_LOCAL_MACHINE), through the configuration library. A value that cannot be read counts
// as absent; a failed write is not an error to the caller. A route without a name has no
// values.
//
// A value stored in another type than the one it is read as (a text "Remote Port", a number
// "Remote IP Address") is what a person wrote by hand: it reads as absent too, a RouteConfig
// made with a log names it there (one line for each read), and NumberOrDefault never writes
// its default over it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quilprov/Log.h"

namespace quilprov {

inline constexpr const char* kRoutesRoot = "SOFTWARE\\The TREVO Group\\Common TREVO API\\Routes";

class RouteConfig {
public:
    explicit RouteConfig(std::string route, Log log = {})
        : m_route(std::move(route)), m_log(std::move(log)) {}

    std::optional<std::string> Text(const char* name) const;
    std::optional<std::uint32_t> Number(const char* name) const;
    // The number stored under `name`, else `fallback`, which is then written into the route
    // when it has no value of that name at all.
    std::uint32_t NumberOrDefault(const char* name, std::uint32_t fallback) const;
    // Whether the route has no value of that name at all, in any type.
    bool Missing(const char* name) const;
    void SetText(const char* name, const std::string& value) const;
    void SetNumber(const char* name, std::uint32_t value) const;
    void Delete(const char* name) const;

    const std::string& Route() const noexcept { return m_route; }

private:
    // How a read ended: with the value, or without one (none could be read), or on a value
    // stored in another type.
    enum class Found { Value, Missing, OtherType };

    Found ReadText(const char* name, std::string& value) const;
    Found ReadNumber(const char* name, std::uint32_t& value) const;
    // The store's result of a read as Found, naming a value of another type in the log.
    Found Outcome(long rc, const char* name, const char* type) const;

    std::string m_route;
    Log m_log;
};

}  // namespace quilprov
