/*
 * Converts RIDs and LIDs to and from two hexadecimal digits per byte, and reads and rewrites
 * ";"-ended entry lists. Every list function builds on ForEachEntry, which hands each entry's name
 * (its text before the first "/") to a visitor. FindEntry matches whole names, and EntryOf,
 * RemoveEntry, ReplaceEntry and AddListName use it, so a search for "HOST1" never hits "HOST10".
 * The functions keep no state and return new strings, except AddListName and TakeFirstName, which
 * edit the list they are given.
 */
#include "hostdriver/HostTexts.h"

#include <cstdio>

#include "platform/Text.h"

namespace quildrv {

namespace {

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> BytesFromText(std::string_view text) {
    std::array<std::uint8_t, N> out{};
    // A text that DecodeHexBytes refuses gives nothing.
    if (!platform::DecodeHexBytes(text, out)) return std::nullopt;
    return out;
}

template <std::size_t N>
std::string BytesText(const std::array<std::uint8_t, N>& bytes) {
    std::string out;
    char two[3];
    for (const std::uint8_t b : bytes) {
        // Exactly two upper-case digits per byte, so a RID {0x01,0xAB,0x00} becomes "01AB00".
        std::snprintf(two, sizeof two, "%2.2X", b);
        out += two;
    }
    return out;
}

// Calls visit(start, name) for each ";"-ended entry in order (the name is the text before
// the entry's first "/") until it answers false.
template <class Visit>
void ForEachEntry(std::string_view list, Visit visit) {
    std::size_t start = 0;
    // An empty list is never visited. An empty entry between ";;" is visited with an empty name,
    // and a last entry without ';' is visited before the walk stops.
    while (start < list.size()) {
        const std::size_t end = list.find(';', start);
        const std::string_view entry = list.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // "HOST1/STATE=2/LID=0A000001/RID=01AB00;" is visited with the name "HOST1".
        if (!visit(start, entry.substr(0, entry.find('/'))) || end == std::string_view::npos)
            return;
        start = end + 1;
    }
}

}  // namespace

std::string RidText(const Rid& rid) {
    return BytesText(rid);
}

std::string LidText(const Lid& lid) {
    return BytesText(lid);
}

std::optional<Rid> RidFromText(std::string_view text) {
    return BytesFromText<3>(text);
}

std::optional<Lid> LidFromText(std::string_view text) {
    return BytesFromText<4>(text);
}

std::uint32_t LidNumber(const Lid& lid) {
    // {0x0A,0x00,0x00,0x01} gives 0x0A000001.
    return std::uint32_t{lid[0]} << 24 | std::uint32_t{lid[1]} << 16 | std::uint32_t{lid[2]} << 8 |
           lid[3];
}

std::size_t FindEntry(std::string_view list, std::string_view host) {
    // An empty host never matches, not even the empty entries of ";;".
    if (host.empty()) return std::string_view::npos;
    std::size_t found = std::string_view::npos;
    ForEachEntry(list, [&](std::size_t start, std::string_view name) {
        if (!platform::EqualsNoCase(name, host)) return true;
        found = start;
        return false;
    });
    return found;
}

std::string_view EntryOf(std::string_view list, std::string_view host) {
    const std::size_t at = FindEntry(list, host);
    if (at == std::string_view::npos) return {};
    const std::size_t end = list.find(';', at);
    return list.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at + 1);
}

std::optional<std::string> EntryField(std::string_view entry, std::string_view key) {
    std::size_t at = 0;
    // A key is only looked for right after a '/', so the host name at the start of the entry is
    // never taken for a key, and keys compare with case. EntryField("H/STATE=2/LID=0A;", "STATE")
    // gives "2".
    while ((at = entry.find('/', at)) != std::string_view::npos) {
        ++at;
        // The '=' must follow the key at once, so "LID" does not match "LIDX=".
        if (entry.substr(at, key.size()) == key && entry.substr(at + key.size(), 1) == "=") {
            const std::size_t from = at + key.size() + 1;
            const std::size_t to = entry.find_first_of("/;", from);
            return std::string(entry.substr(
                from, to == std::string_view::npos ? std::string_view::npos : to - from));
        }
    }
    return std::nullopt;
}

std::string RemoveEntry(std::string_view list, std::string_view host) {
    std::string out(list);
    // Each pass searches again from the start after the erase, so every duplicate entry of the
    // host goes.
    for (std::size_t at = FindEntry(out, host); at != std::string::npos;
         at = FindEntry(out, host)) {
        const std::size_t end = out.find(';', at);
        // A last entry without ';' is erased to the end of the list.
        out.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
    return out;
}

std::string ReplaceEntry(std::string_view list, std::string_view host, std::string_view entry) {
    std::string out = RemoveEntry(list, host);
    // Keeps the remaining entries apart from the new one; `entry` brings its own ';', as
    // OtherHostEntry's output does.
    if (!out.empty() && out.back() != ';') out += ';';
    out += entry;
    return out;
}

std::vector<std::string> EntryHosts(std::string_view list) {
    std::vector<std::string> hosts;
    ForEachEntry(list, [&](std::size_t, std::string_view name) {
        if (!name.empty()) hosts.emplace_back(name);
        return true;
    });
    return hosts;
}

std::string OtherHostEntry(std::string_view host, int state, const Lid& lid, const Rid& rid) {
    std::string entry(host);
    entry +=
        "/STATE=" + std::to_string(state) + "/LID=" + LidText(lid) + "/RID=" + RidText(rid) + ";";
    return entry;
}

bool AddListName(std::string& list, std::string_view name, std::size_t limit) {
    if (name.empty() || name.find_first_of(";/") != std::string_view::npos ||
        FindEntry(list, name) != std::string_view::npos)
        return false;
    // A list whose last entry lacks its ";" (written by hand, say) keeps that entry apart.
    const bool closeLast = !list.empty() && list.back() != ';';
    // `limit` bounds the whole resulting list: "A" plus "HOST2" needs 1+1+5+1=8 bytes and becomes
    // "A;HOST2;".
    if (list.size() + (closeLast ? 1 : 0) + name.size() + 1 > limit) return false;
    if (closeLast) list += ';';
    list += name;
    list += ';';
    return true;
}

std::optional<std::string> TakeFirstName(std::string& list) {
    while (!list.empty()) {
        const std::size_t end = list.find(';');
        std::string name = list.substr(0, end);
        // Empty entries are dropped and the loop goes on, so ";;H1;H2;" gives "H1" and leaves
        // "H2;".
        list.erase(0, end == std::string::npos ? std::string::npos : end + 1);
        if (!name.empty()) return name;
    }
    return std::nullopt;
}

}  // namespace quildrv
