// Command lines given to veka: the parameters (the input split at its zero bytes) parse
// without harm, and an instance id is taken only when it is text that can name things: no
// control byte, "/" or "\", nothing but whole UTF-8 sequences and at most 99 characters, so
// that two taken ids joined are taken too while they fit, and one cut inside a sequence is not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    for (std::size_t at = 0; at <= input.size() && args.size() < 16;) {
        const std::size_t end = std::min(input.find('\0', at), input.size());
        args.emplace_back(input.substr(at, end - at));
        at = end + 1;
    }
    const shell::CommandLine cl = shell::CommandLine::Parse(args, true, true);
    const std::string& id = cl.instanceId;
    if (!shell::CommandLine::InstanceIdFault(id).empty()) return 0;
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') std::abort();
    }
    // Two taken ids joined are taken too, unless they are longer than an id may be.
    const std::string twice = id + id;
    const auto characters =
        static_cast<std::size_t>(std::count_if(twice.begin(), twice.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    if ((characters <= shell::CommandLine::kMaxInstanceId) !=
        shell::CommandLine::InstanceIdFault(twice).empty())
        std::abort();
    // A cut that leaves a lead byte without its followers is refused.
    for (std::size_t cut = 1; cut < id.size(); ++cut) {
        const auto next = static_cast<unsigned char>(id[cut]);
        const bool inside = (next & 0xC0) == 0x80;
        if (inside == shell::CommandLine::InstanceIdFault(id.substr(0, cut)).empty()) std::abort();
    }
    return 0;
}
