/*
 * Reads the host's identity from the system and turns it into Win32-style values: the host name
 * via gethostname, a computer name taken from its first label, the first IPv4 address the host
 * name resolves to, and a version parsed from the uname kernel release. Each query reads the host
 * name afresh. On failure it sets the last error and returns an empty string or false.
 */
#include "platform/HostInfo.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/Text.h"
#include "platform/Win32Error.h"

namespace platform {

namespace {

bool ReadHostName(std::string& out) {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte less than the buffer is offered, so the zeroed last byte still ends the string even
    // when a long name comes back without a terminator.
    if (::gethostname(name, sizeof name - 1) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    out = name;
    return true;
}

}  // namespace

std::string ComputerNameFromHostName(std::string_view hostName) {
    // With no dot, find gives npos and the whole name is kept; for example "build01.lab.local"
    // becomes "BUILD01".
    hostName = hostName.substr(0, hostName.find('.'));
    hostName = hostName.substr(0, kMaxComputerNameLength);
    return ToUpperAscii(hostName);
}

std::string HostName() {
    std::string host;
    if (!ReadHostName(host)) return {};
    return host;
}

std::string ComputerName() {
    std::string host;
    if (!ReadHostName(host)) return {};
    return ComputerNameFromHostName(host);
}

std::string LocalIPv4Address() {
    std::string host;
    if (!ReadHostName(host)) return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return {};
    }
    std::string text;
    for (const addrinfo* a = found; a != nullptr && text.empty(); a = a->ai_next) {
        // Entries shorter than a sockaddr_in are skipped, and the copy into a local struct avoids
        // reading through a pointer of the wrong type.
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
        sockaddr_in address;
        std::memcpy(&address, a->ai_addr, sizeof address);
        char dotted[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof dotted)) text = dotted;
    }
    ::freeaddrinfo(found);
    // Reached with no text when every entry was skipped or failed to convert.
    if (text.empty()) SetLastError(ERROR_FILE_NOT_FOUND);
    return text;
}

// The parts are zeroed first, so a stop leaves the later parts at 0; for example
// "6.8.0-45-generic" gives 6, 8, 0 (stopping at the '-') and "5.15" gives 5, 15, 0. A part too
// large for 32 bits is held at UINT32_MAX.
void ParseKernelRelease(std::string_view release, OsVersion& out) {
    std::uint32_t* parts[] = {&out.major, &out.minor, &out.build};
    for (std::uint32_t* part : parts) *part = 0;
    std::size_t i = 0;
    for (std::uint32_t* part : parts) {
        std::uint64_t value = 0;
        std::size_t digits = 0;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(release[i] - '0');
            if (value > UINT32_MAX) value = UINT32_MAX;
            ++i;
            ++digits;
        }
        if (digits == 0) return;
        *part = static_cast<std::uint32_t>(value);
        if (i >= release.size() || release[i] != '.') return;
        ++i;
    }
}

bool QueryOsVersion(OsVersion& out) {
    utsname names{};
    if (::uname(&names) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    // Cleared first so that fields uname does not supply are not left from an earlier call.
    out = OsVersion{};
    out.platformId = kPlatformWin32Nt;
    out.release = names.release;
    ParseKernelRelease(out.release, out);
    return true;
}

}  // namespace platform
