/*
 * Parses a zero-terminated host notification in mode 1 or 2. It reads the terminal address at a
 * fixed offset and the host name from a later offset up to a double slash. In mode 1 only, it
 * keeps a code when the text after the slashes, without an optional end-of-message byte, is 9.
 */
#include "quilprov/NotificationMsg.h"

#include <algorithm>
#include <string_view>

#include "platform/Text.h"

namespace quilprov {

namespace {

constexpr std::size_t kLniataAt = 7;
constexpr std::size_t kLniataLength = 6;
constexpr std::size_t kHostAt = 15;
constexpr std::uint8_t kEndOfMessage = 0x15;

}  // namespace

CNotificationMsg::CNotificationMsg(std::span<const std::uint8_t> data, int mode) {
    // Any other mode leaves every field at its default.
    if (mode != 1 && mode != 2) return;
    // The text ends at a zero byte, as the host's text does.
    const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
    const std::string_view text(reinterpret_cast<const char*>(data.data()),
                                static_cast<std::size_t>(end - data.begin()));

    // substr clamps, so a 10-character text yields only the three characters at offsets 7 to 9 as
    // the address.
    if (text.size() > kLniataAt) m_lniata = std::string(text.substr(kLniataAt, kLniataLength));
    // Texts of 15 characters or fewer carry no host.
    if (text.size() <= kHostAt) return;

    const std::string_view rest = text.substr(kHostAt);
    const std::size_t slashes = rest.find("//");
    // Without a double slash, npos makes the whole rest the host.
    m_host = platform::ToUpperAscii(rest.substr(0, slashes));
    if (mode != 1 || slashes == std::string_view::npos) return;

    std::string_view after = rest.substr(slashes + 2);
    if (!after.empty() && static_cast<std::uint8_t>(after.back()) == kEndOfMessage)
        after.remove_suffix(1);
    if (after == "9") {
        m_codeFlag = true;
        // The copy starts at the slashes themselves and takes as many bytes as m_code holds.
        std::copy_n(rest.begin() + static_cast<std::ptrdiff_t>(slashes), m_code.size(),
                    m_code.begin());
    }
}

}  // namespace quilprov
