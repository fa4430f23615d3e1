/*
 * Turns the program's arguments into one CommandLine. The first argument that is not a switch
 * becomes the instance id. The joined line is then searched for the remove, help and
 * new-service-name switches, in that order of precedence. InstanceIdFault checks an id code point
 * by code point as UTF-8, and ServiceModeRequested reads the start-as-service value.
 */
#include "shell/CommandLine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace shell {

namespace {

// The pieces of `text` between any of `delimiters`, empty pieces skipped.
std::vector<std::string> Pieces(std::string_view text, std::string_view delimiters) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(delimiters, at);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(text.find_first_of(delimiters, start), text.size());
        pieces.emplace_back(text.substr(start, end - start));
        at = end;
    }
    return pieces;
}

std::string TrimRight(std::string text) {
    // For all blanks, find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
    // erased: "   " becomes "".
    text.erase(text.find_last_not_of(" \t") + 1);
    return text;
}

// Where the first of the spellings starts in `line`, or npos.
std::size_t FindSwitch(const std::string& line, std::initializer_list<const char*> spellings) {
    std::size_t found = std::string::npos;
    for (const char* s : spellings) found = std::min(found, line.find(s));
    return found;
}

void RemoveServices(CommandLine& cl, std::string_view fromSwitch) {
    cl.action = CommandLine::Action::Remove;
    const std::vector<std::string> pieces = Pieces(fromSwitch, "/");
    // The piece list cannot be empty here: the text starts at a remove switch, whose name is the
    // first piece.
    const std::string& first = pieces.front();
    // "all" is looked for only in the switch's own piece, before the next slash. "/remove all"
    // matches, while "/remove/all" goes on to remove the id "all".
    if (first.find("all") != std::string::npos || first.find("ALL") != std::string::npos ||
        first.find("All") != std::string::npos) {
        cl.servicesToRemove.emplace_back(CommandLine::kServiceName);
        // That gives 100 names: the plain one, then "001" through "099" put in front of it.
        for (int n = 1; n <= 99; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "%03d%s", n, CommandLine::kServiceName);
            cl.servicesToRemove.emplace_back(name);
        }
        return;
    }
    const std::vector<std::string> id =
        pieces.size() > 1 ? Pieces(pieces[1], " ") : std::vector<std::string>{};
    // The id is the first word after the first slash past the switch, so "/remove/007 x" removes
    // "007" plus kServiceName. With no slash, only the plain name is removed.
    cl.servicesToRemove.push_back((id.empty() ? "" : id.front()) + CommandLine::kServiceName);
}

void NewServiceName(CommandLine& cl, std::string_view fromSwitch) {
    const std::vector<std::string> pieces = Pieces(fromSwitch, "/");
    // Example: "/ns/003 /Front Desk" splits into "ns", "003 " and "Front Desk". The id trims to
    // "003", and the service name becomes "003" followed by kServiceName.
    const std::string id = pieces.size() > 1 ? TrimRight(pieces[1]) : "";
    if (pieces.size() < 3 || id.empty() || pieces[2].empty()) {
        cl.action = CommandLine::Action::Refuse;
        cl.error = "/ns needs an instance number and a display name";
        return;
    }
    const std::string name = id + CommandLine::kServiceName;
    if (name.size() > CommandLine::kMaxServiceName ||
        pieces[2].size() > CommandLine::kMaxServiceName) {
        cl.action = CommandLine::Action::Refuse;
        cl.error = "/ns: the service name and the display name may have at most 199 characters";
        return;
    }
    cl.useInstanceServiceName = true;
    cl.serviceName = name;
    // The display name runs from the second slash to the next slash or to the end of the line,
    // later arguments included.
    cl.displayName = pieces[2];
}

// The code point that starts at `at` in `text`, `at` moved past it; nullopt (and `at`
// unchanged) for bytes that are no UTF-8: a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate or a code point past U+10FFFF.
std::optional<std::uint32_t> NextCodePoint(std::string_view text, std::size_t& at) {
    // The caller must keep at < text.size(), since the lead byte is read without a check.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint8_t low = 0x80;  // the range of the second byte
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;   // no overlong form
        if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;   // no overlong form
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return std::nullopt;
    }
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(at + i);
        // Only the second byte gets the narrowed range set for E0, ED, F0 and F4. Example: C3 A9
        // gives (0x03 << 6) | 0x29 = U+00E9.
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return std::nullopt;
        code = (code << 6) | (next & 0x3Fu);
    }
    at += length;
    return code;
}

// The characters (code points) of UTF-8 text: every byte but a continuation byte starts one.
std::size_t Characters(std::string_view text) {
    // Example: "é" stored as C3 A9 counts as 1. Bytes that are not valid UTF-8 still count, one
    // per non-continuation byte.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

std::string CommandLine::InstanceIdFault(std::string_view id) {
    // The checks run in order: encoding, then C0 controls, DEL and C1, then slashes. Length is
    // checked only after every code point has passed, and an empty id has no fault.
    for (std::size_t at = 0; at < id.size();) {
        const std::optional<std::uint32_t> code = NextCodePoint(id, at);
        if (!code) return "it is not valid UTF-8";
        if (*code < 0x20 || (*code >= 0x7F && *code <= 0x9F)) return "it holds a control character";
        if (*code == '/' || *code == '\\') return "it holds \"/\" or \"\\\"";
    }
    if (Characters(id) > kMaxInstanceId) return "it has more than 99 characters";
    return {};
}

CommandLine CommandLine::Parse(const std::vector<std::string>& args, bool isNt,
                               bool startAsService) {
    CommandLine cl;
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) line += ' ';
        line += arg;
        // Only the first argument that is non-empty and starts with neither '/' nor '-' becomes
        // the id.
        if (cl.instanceId.empty() && !arg.empty() && arg[0] != '/' && arg[0] != '-')
            cl.instanceId = arg;
    }
    // The length limit counts characters here, before the id's encoding has been checked.
    if (Characters(cl.instanceId) > kMaxInstanceId) {
        cl.action = Action::Refuse;
        cl.error = "The instance id may have at most 99 characters";
        return cl;
    }
    if (!cl.instanceId.empty()) cl.deviceCountValueName = cl.instanceId + "Devices Selected";

    const std::size_t remove = FindSwitch(line, {"/remove", "/REMOVE", "/Remove"});
    // Remove counts only when isNt is set, and it takes precedence over both help and /ns.
    if (isNt && remove != std::string::npos) {
        RemoveServices(cl, std::string_view(line).substr(remove));
        return cl;
    }
    if (line.find("/?") != std::string::npos) {
        cl.action = Action::Help;
        return cl;
    }
    const std::size_t ns = FindSwitch(line, {"/ns", "/NS"});
    // /ns counts only on NT in service mode. Otherwise the switch has no effect.
    if (isNt && startAsService && ns != std::string::npos)
        NewServiceName(cl, std::string_view(line).substr(ns));
    return cl;
}

bool ServiceModeRequested(std::optional<std::uint32_t> startAsService) {
    // Only the lowest byte counts: 1 and 0x101 ask for service mode, while 0x100 and a missing
    // value do not.
    return startAsService && (*startAsService & 0xFF) == 1;
}

}  // namespace shell
