/*
 * Finds the TCP port of the local server. The port starts at its default. A path is built from
 * BaseDrive and BaseDirectory in the "KELM Applications" section of trevo.ini, falling back to
 * "C:" and "\\trevo", and the properties file below that path is scanned for the first TCPPort
 * key. The default stays when there is no path, no file or no such key.
 */
#include "arlo/LocalServerPort.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace arlo {
namespace {

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    // Strips spaces, tabs and carriage returns at both ends; for example "  TCPPort \r" becomes
    // "TCPPort", and a line of blanks becomes empty.
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

void GetLocalServerPort(std::uint32_t* port) {
    if (!port) return;
    *port = kDefaultLocalServerPort;
    // These buffer sizes cap the profile values at 8 and 98 characters.
    char drive[9] = {};
    char folder[99] = {};
    (void)platform::GetPrivateProfileString("KELM Applications", "BaseDrive", "C:", drive,
                                            sizeof drive, "trevo.ini");
    (void)platform::GetPrivateProfileString("KELM Applications", "BaseDirectory", "\\trevo", folder,
                                            sizeof folder, "trevo.ini");
    const auto path =
        platform::MapPath(std::string(drive) + folder + "\\apps\\TAVRIX\\jserver.properties");
    if (path.empty()) return;
    std::ifstream file(path);
    std::string line;
    while (file && std::getline(file, line)) {
        // Long lines are cut to 1023 characters before the key is looked for.
        if (line.size() > 1023) line.resize(1023);
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The key is matched without regard to case and after trimming, so " tcpport = 5000" sets
        // the port to 5000.
        if (!platform::EqualsNoCase(Trim(line.substr(0, eq)).c_str(), "TCPPort")) continue;
        const std::string value = Trim(line.substr(eq + 1));
        // An empty value keeps the default. strtoul stops at the first non-digit, so "5000x" gives
        // 5000 and "x" gives 0. The first matching line ends the search either way.
        if (!value.empty())
            *port = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        return;
    }
}

}  // namespace arlo
