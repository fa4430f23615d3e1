/*
 * Rewrites a host and port through a dial map: text entries separated by ';' or ',', each of the
 * form host:port=host:port. MapEndpoint checks the entries in order and returns the target of the
 * first whose source has exactly the same port and the same host, ignoring case. Malformed entries
 * are skipped, and with no match the endpoint is returned unchanged. The two-argument form takes
 * its map from platform::DialMap.
 */
#include "hostdriver/EndpointMap.h"

#include <charconv>
#include <optional>

#include "platform/DialMap.h"
#include "platform/Text.h"

namespace quildrv {

namespace {

// Splits at the last colon, so "a:b:80" gives host "a:b" and port 80. A missing colon, an empty
// host, an empty or non-numeric port, trailing characters or a port above 65535 all give nullopt.
std::optional<Endpoint> ParseEndpoint(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view digits = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (ec != std::errc() || end != digits.data() + digits.size() || port > 65535)
        return std::nullopt;
    return Endpoint{std::string(text.substr(0, colon)), static_cast<std::uint16_t>(port)};
}

}  // namespace

Endpoint MapEndpoint(std::string_view host, std::uint16_t port, std::string_view map) {
    while (!map.empty()) {
        const auto cut = map.find_first_of(";,");
        const std::string_view entry = map.substr(0, cut);
        // An empty piece, as between ";;", has no '=' and is skipped below.
        map = cut == std::string_view::npos ? std::string_view{} : map.substr(cut + 1);
        const auto eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        const auto from = ParseEndpoint(entry.substr(0, eq));
        const auto to = ParseEndpoint(entry.substr(eq + 1));
        // Cheap filters before the case-insensitive compare: the source port must equal the port
        // and the host lengths must match.
        if (!from || !to || from->port != port || from->host.size() != host.size()) continue;
        if (platform::EqualsNoCase(from->host, host)) return *to;
    }
    // No entry matched, so the input comes back as it was.
    return Endpoint{std::string(host), port};
}

Endpoint MapEndpoint(std::string_view host, std::uint16_t port) {
    return MapEndpoint(host, port, platform::DialMap());
}

}  // namespace quildrv
