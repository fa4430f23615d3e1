/*
 * Reads and writes the registry's text format: a header line, then [hive\path] lines, each
 * followed by "name"=value lines holding quoted text, dword: data or hex: data. Parse runs a
 * one-pass Parser over the bytes, which builds keys through AddParsedSubkey and AddParsedValue in
 * file order and finds repeated keys through a map keyed by parent and folded name. Parse then
 * sorts every key's sub-keys, because FindSubkey and AddSubkey search them by binary search.
 * Serialize walks the tree depth-first, writing each key's values before its sub-keys, in the
 * forms the Parser accepts. Names compare without regard to ASCII case throughout.
 */
#include "platform/RegistryFile.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "platform/ByteReader.h"
#include "platform/Text.h"

namespace platform {

namespace {

// Serialize always writes this header; Run also accepts kOldHeader on the first line.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";

bool IsControl(unsigned char c) noexcept {
    // Bytes below space, and DEL, count as control bytes; ValidKeyName and ValidValueName reject
    // names that contain them.
    return c < 0x20 || c == 0x7F;
}

// Only bytes 0x20 to 0x7E count, so REG_SZ data with tabs, line breaks or any byte above 0x7E is
// written in the hex(<type>) form rather than quoted.
bool IsPrintable(std::span<const std::uint8_t> data) noexcept {
    return std::all_of(data.begin(), data.end(),
                       [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; });
}

std::string_view TrimLeft(std::string_view s) noexcept {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) noexcept {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Reads a quoted text at the start of `s` (past its opening quote), undoing \\ and \".
bool ReadQuoted(std::string_view& s, std::string& out, std::string& error) {
    // Starts at 1 because s[0] is the opening quote; on success s is left just past the closing
    // quote, e.g. "a\"b"=1 gives out a"b and leaves s as =1.
    std::size_t i = 1;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        if (c == '\\') {
            // A backslash at the very end, or one before any character other than a backslash or a
            // quote, fails.
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) {
                error = "unknown escape in quoted text (only \\\\ and \\\" are allowed)";
                return false;
            }
            out.push_back(s[++i]);
        } else {
            out.push_back(c);
        }
    }
    error = "quoted text without its closing quote";
    return false;
}

// More than eight digits are refused before parsing, so the 64-bit result always fits in 32 bits.
bool ReadHexNumber(std::string_view digits, std::uint32_t& value) noexcept {
    std::uint64_t number = 0;
    if (digits.size() > 8 || !ParseHex(digits, number)) return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

// Appends to out rather than replacing it, so HexData can feed it one line after another, and the
// size limit counts the bytes from all those lines together.
bool ReadHexList(std::string_view s, std::vector<std::uint8_t>& out, std::string& error) {
    s = TrimRight(TrimLeft(s));
    // A blank list means no bytes, e.g. hex: alone gives empty data.
    if (s.empty()) return true;
    for (;;) {
        s = TrimLeft(s);
        std::uint8_t byte = 0;
        if (!DecodeHexBytes(s, std::span(&byte, 1))) {
            error = "expected two hexadecimal digits in the byte list";
            return false;
        }
        if (out.size() >= kMaxValueSize) {
            error = "value larger than the store allows";
            return false;
        }
        out.push_back(byte);
        s = TrimLeft(s.substr(2));
        if (s.empty()) return true;
        // After each two digits only the end, spaces or a comma may follow, so 01 02 fails with
        // the comma error.
        if (s.front() != ',') {
            error = "expected a comma between bytes";
            return false;
        }
        s.remove_prefix(1);
    }
}

// A key's parent and folded name, and the same without a copy of the name for looking up.
struct ChildName {
    // Compared by address, so keys with the same name under different parents stay apart.
    const RegistryKey* parent;
    std::string name;
};

struct ChildView {
    const RegistryKey* parent;
    std::string_view name;
};

// Both overloads give the same hash for equal parent and name, which the transparent lookup needs;
// the parent's hash is multiplied before it is XORed with the name's hash.
struct ChildHash {
    using is_transparent = void;
    std::size_t operator()(const ChildView& c) const noexcept {
        return std::hash<std::string_view>{}(c.name) ^
               (std::hash<const void*>{}(c.parent) * 0x9E3779B97F4A7C15ull);
    }
    std::size_t operator()(const ChildName& c) const noexcept {
        return (*this)(ChildView{c.parent, c.name});
    }
};

// is_transparent in both functors lets m_children.find take a ChildView while the map stores
// ChildName keys.
struct ChildEqual {
    using is_transparent = void;
    static ChildView View(const ChildView& c) noexcept { return c; }
    static ChildView View(const ChildName& c) noexcept { return {c.parent, c.name}; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const noexcept {
        const ChildView x = View(a);
        const ChildView y = View(b);
        return x.parent == y.parent && x.name == y.name;
    }
};

// Holds the state of one parse: the reader position, the current line number, the key that values
// go into and the path of the previous [key] line. Run stops at the first error, and whatever was
// read before that error stays in the tree.
class Parser {
public:
    Parser(std::span<const std::uint8_t> text, std::string_view hive, RegistryKey& root,
           std::vector<std::string>* notes)
        : m_reader(text), m_hive(hive), m_root(root), m_notes(notes) {}

    bool Run(std::string& error) {
        if (m_reader.size() > kMaxRegistryFileSize) {
            error = "line 0: file larger than the store allows";
            return false;
        }
        std::span<const std::uint8_t> bom;
        // A UTF-8 byte order mark before the header is skipped; its bytes are not used.
        if (m_reader.remaining() >= 3 && m_reader.rest()[0] == 0xEF && m_reader.rest()[1] == 0xBB &&
            m_reader.rest()[2] == 0xBF) {
            (void)m_reader.bytes(3, bom);
        }
        std::string_view line;
        // Trailing spaces and tabs after the header are allowed, but nothing may come before it
        // except the byte order mark.
        if (!NextLine(line) || (TrimRight(line) != kHeader && TrimRight(line) != kOldHeader)) {
            error = "line 1: expected the header line \"" + std::string(kHeader) + "\"";
            return false;
        }
        while (NextLine(line)) {
            std::string_view s = TrimRight(TrimLeft(line));
            // Blank lines and lines starting with ; are skipped anywhere, including between a key
            // and its values.
            if (s.empty() || s.front() == ';') continue;
            bool ok = true;
            if (s.front() == '[') {
                ok = Section(s);
            } else if (s.front() == '"' || s.front() == '@') {
                ok = Value(s);
            } else {
                m_error = "expected a [key] line or a \"name\"=value line";
                ok = false;
            }
            // Section, Value and their helpers leave the reason in m_error. The line number
            // printed is the last one read, which for a continued byte list is the continuation
            // line.
            if (!ok) {
                char where[32];
                std::snprintf(where, sizeof where, "line %zu: ", m_lineNumber);
                error = where + m_error;
                return false;
            }
        }
        return true;
    }

private:
    // The next line without its line break (and a carriage return before it).
    bool NextLine(std::string_view& line) {
        // An empty reader means the end of input, so a file ending in a line break yields no extra
        // empty line.
        if (m_reader.empty()) return false;
        const auto rest = m_reader.rest();
        const auto end = std::find(rest.begin(), rest.end(), std::uint8_t{'\n'});
        const auto length = static_cast<std::size_t>(end - rest.begin());
        std::span<const std::uint8_t> bytes;
        (void)m_reader.bytes(length, bytes);
        (void)m_reader.skip(end == rest.end() ? 0 : 1);
        line = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // One carriage return is removed, so CRLF files read the same as LF files.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++m_lineNumber;
        return true;
    }

    bool Section(std::string_view s) {
        if (s.back() != ']') return Fail("a [key] line must end with ']'");
        s = s.substr(1, s.size() - 2);
        if (!s.empty() && s.front() == '-') return Fail("removing keys is not supported here");
        const std::size_t cut = s.find('\\');
        // The first part must match the hive name without regard to case; e.g. with hive HKLM,
        // [hklm\Soft] passes and [HKCU\Soft] fails.
        if (!NamesEqual(s.substr(0, cut), m_hive)) return Fail("key outside this hive");
        // A line naming only the hive puts the following values on the root and clears m_depth, so
        // the next line shares no levels.
        if (cut == std::string_view::npos) {
            m_current = &m_root;
            m_depth = 0;
            return true;
        }
        // The writer puts each key right after its parent or one of its siblings: the names
        // this line shares with the one before are taken from that one, and only the others
        // are looked up (or made) by their parent and name. Each line costs time in
        // proportion to its length, whatever the order of the keys.
        const std::string_view rest = s.substr(cut + 1);
        RegistryKey* key = &m_root;
        std::size_t depth = 0;
        std::size_t begin = 0;
        bool sharing = true;
        for (;;) {
            const std::size_t next = rest.find('\\', begin);
            // When next is npos, next - begin wraps around and substr takes the rest of the line.
            const std::string_view name = rest.substr(begin, next - begin);
            // Empty parts, as in [HKLM\A\\B] or a trailing backslash, fail here.
            if (!ValidKeyName(name)) return Fail("invalid key name in the path");
            if (depth >= kMaxKeyDepth) return Fail("keys nested too deeply");
            // m_folded is reused across parts and lines, so no new string is built for each part.
            m_folded.assign(name);
            for (char& c : m_folded) c = ToLowerAscii(c);
            // Once one level differs, sharing stays false for all deeper levels; e.g. after
            // [H\A\B\C], the line [H\A\X\C] shares only A, and both X and C are looked up.
            sharing = sharing && depth < m_depth && m_path[depth].folded == m_folded;
            if (sharing) {
                key = m_path[depth].key;
            } else {
                // The map finds a key that comes back after other keys, e.g. [H\A] again after
                // [H\B], which sharing alone would miss. Because names are folded, [H\a] also
                // finds [H\A], and the first spelling is kept.
                const auto it = m_children.find(ChildView{key, m_folded});
                if (it != m_children.end()) {
                    key = it->second;
                } else {
                    // New keys are appended unsorted; Parse sorts them all once at the end.
                    RegistryKey* child = &key->AddParsedSubkey(name);
                    m_children.emplace(ChildName{key, m_folded}, child);
                    key = child;
                }
                // m_path only grows. Entries past the new m_depth are stale but never read,
                // because sharing requires depth < m_depth.
                if (depth == m_path.size()) m_path.emplace_back();
                m_path[depth].folded = m_folded;
                m_path[depth].key = key;
            }
            ++depth;
            if (next == std::string_view::npos) break;
            begin = next + 1;
        }
        m_depth = depth;
        m_current = key;
        return true;
    }

    bool Value(std::string_view s) {
        if (!m_current) return Fail("a value before the first [key] line");
        const std::size_t line = m_lineNumber;  // a byte list may go on over the next lines
        RegistryValue value;
        // @ is the unnamed value, so its name stays empty.
        if (s.front() == '@') {
            s.remove_prefix(1);
        } else if (!ReadQuoted(s, value.name, m_error)) {
            return false;
        }
        if (!ValidValueName(value.name)) return Fail("invalid value name");
        s = TrimLeft(s);
        if (s.empty() || s.front() != '=') return Fail("expected '=' after the value name");
        s = TrimLeft(s.substr(1));
        if (!s.empty() && s.front() == '"') {
            std::string text;
            if (!ReadQuoted(s, text, m_error)) return false;
            // Only spaces or tabs may follow the closing quote.
            if (!TrimLeft(s).empty()) return Fail("text after the closing quote");
            if (text.size() > kMaxValueSize) return Fail("value larger than the store allows");
            value.type = REG_SZ;
            value.data.assign(text.begin(), text.end());
        } else if (s.substr(0, 6) == "dword:") {
            std::uint32_t number = 0;
            // The data is stored low byte first, e.g. dword:00000102 gives the bytes 02 01 00 00.
            if (!ReadHexNumber(s.substr(6), number))
                return Fail("expected one to eight hexadecimal digits after dword:");
            value.type = REG_DWORD;
            value.data = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                          static_cast<std::uint8_t>(number >> 16),
                          static_cast<std::uint8_t>(number >> 24)};
        } else if (s.substr(0, 3) == "hex") {
            s.remove_prefix(3);
            value.type = REG_BINARY;
            // Plain hex: gives REG_BINARY; hex(n): sets the type to n, read as up to eight
            // hexadecimal digits.
            if (!s.empty() && s.front() == '(') {
                const std::size_t close = s.find(')');
                if (close == std::string_view::npos ||
                    !ReadHexNumber(s.substr(1, close - 1), value.type))
                    return Fail("expected hex(<type>): with a hexadecimal type");
                s.remove_prefix(close + 1);
            }
            if (s.empty() || s.front() != ':') return Fail("expected ':' after hex");
            s.remove_prefix(1);
            if (!HexData(s, value.data)) return false;
        } else {
            return Fail("expected \"text\", dword: or hex: data");
        }
        // On a repeated name, matched without regard to case, AddParsedValue overwrites the
        // earlier type and data and returns the held value, so only a note is made and parsing
        // goes on.
        if (const RegistryValue* held = m_current->AddParsedValue(std::move(value)))
            Note(line, "value \"" + held->name + "\" given twice in one key; the last one is kept");
        return true;
    }

    // Nothing is recorded when notes is null. Notes are capped at kMaxNotes, and the last slot
    // gets a summary instead of the note; e.g. with a cap of 3, two notes are kept as given, the
    // third becomes the summary and later ones are dropped.
    void Note(std::size_t line, const std::string& what) {
        if (!m_notes || m_notes->size() >= RegistryFile::kMaxNotes) return;
        char where[32];
        std::snprintf(where, sizeof where, "line %zu: ", line);
        m_notes->push_back(where +
                           (m_notes->size() + 1 < RegistryFile::kMaxNotes
                                ? what
                                : std::string("more values given twice, not named one by one")));
    }

    // A byte list, continued on the following lines while a line ends with ",\".
    bool HexData(std::string_view s, std::vector<std::uint8_t>& out) {
        // A trailing backslash continues the list on the next line, and what precedes it must end
        // with a comma unless it is empty; e.g. "01,02,\" then "  03" gives 01 02 03, and a line
        // holding only "\" adds nothing.
        for (;;) {
            s = TrimRight(s);
            const bool more = !s.empty() && s.back() == '\\';
            if (more) {
                s = TrimRight(s.substr(0, s.size() - 1));
                if (!s.empty()) {
                    if (s.back() != ',') return Fail("a continued byte list must end with \",\\\"");
                    s.remove_suffix(1);
                }
            }
            if (!ReadHexList(s, out, m_error)) return false;
            if (!more) return true;
            // A continuation line is used whatever it holds: a blank one adds no bytes, and a ;
            // comment line is not skipped, so it fails as a byte list.
            if (!NextLine(s)) return Fail("byte list continued past the end of the file");
        }
    }

    // Always returns false, so callers can write return Fail(...).
    bool Fail(const char* what) {
        m_error = what;
        return false;
    }

    ByteReader m_reader;
    std::string_view m_hive;
    RegistryKey& m_root;
    std::vector<std::string>* m_notes;
    // Null until the first [key] line, which Value checks.
    RegistryKey* m_current = nullptr;
    std::size_t m_lineNumber = 0;
    std::string m_error;
    // The keys of the last [key] line, level by level (the first m_depth are in use).
    struct Level {
        std::string folded;
        RegistryKey* key = nullptr;
    };
    std::vector<Level> m_path;
    std::size_t m_depth = 0;
    // Scratch buffer for the folded form of the current path part.
    std::string m_folded;
    // Every key read so far, by its parent and folded name.
    std::unordered_map<ChildName, RegistryKey*, ChildHash, ChildEqual> m_children;
};

// Escapes only backslash and double quote, the two escapes ReadQuoted accepts.
void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// AppendKey and AppendSubkeys call each other to walk the tree depth-first.
void AppendSubkeys(std::string& out, const RegistryKey& key, std::string& path);

void AppendValue(std::string& out, const RegistryValue& value) {
    // lineStart lets the column count include the name and the type prefix, so wrapping depends on
    // the whole line's width.
    const std::size_t lineStart = out.size();
    if (value.name.empty()) {
        out.push_back('@');
    } else {
        AppendQuoted(out, value.name);
    }
    out.push_back('=');
    char head[24];
    if (value.type == REG_SZ && IsPrintable(value.data)) {
        AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                           value.data.size()));
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        // Rebuilds the number low byte first, the reverse of the parser; DWORD data of any length
        // other than four is written in the hex(<type>) form.
        const std::uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                     (static_cast<std::uint32_t>(value.data[3]) << 24);
        std::snprintf(head, sizeof head, "dword:%08x", number);
        out += head;
    } else {
        if (value.type == REG_BINARY) {
            out += "hex:";
        } else {
            std::snprintf(head, sizeof head, "hex(%x):", value.type);
            out += head;
        }
        // After a comma the line breaks once it passes 76 characters, and each continuation line
        // starts at column 2 after two spaces. A break always follows a comma, as HexData
        // requires.
        std::size_t column = out.size() - lineStart;
        for (std::size_t i = 0; i < value.data.size(); ++i) {
            std::snprintf(head, sizeof head, "%02x", value.data[i]);
            out += head;
            column += 2;
            if (i + 1 < value.data.size()) {
                out.push_back(',');
                ++column;
                if (column > 76) {
                    out += "\\\n  ";
                    column = 2;
                }
            }
        }
    }
    out.push_back('\n');
}

// Writes a key and the keys below it; `path` is the key's path, given back unchanged.
void AppendKey(std::string& out, const RegistryKey& key, std::string& path) {
    // Writes the header line and values, then a blank line, then the sub-keys, so every key
    // follows its parent or a sibling, the order Section's sharing draws on.
    out += '[';
    out += path;
    out += "]\n";
    for (const auto& value : key.values()) AppendValue(out, value);
    out.push_back('\n');
    AppendSubkeys(out, key, path);
}

void AppendSubkeys(std::string& out, const RegistryKey& key, std::string& path) {
    // The path grows by a backslash and the name for each sub-key and is cut back to its old
    // length afterwards, so one string serves the whole walk.
    const std::size_t length = path.size();
    for (const auto& sub : key.subkeys()) {
        path += '\\';
        path += sub->name();
        AppendKey(out, *sub, path);
        path.resize(length);
    }
}

}  // namespace

namespace {

// Lower-cases ASCII letters only; the result is the key used in m_valueIndex.
std::string Folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = ToLowerAscii(c);
    return out;
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) noexcept {
    return EqualsNoCase(a, b);
}

bool ValidKeyName(std::string_view name) noexcept {
    // Key names must be non-empty, no longer than kMaxKeyNameLength, and free of backslashes,
    // which separate path parts, and of control bytes.
    if (name.empty() || name.size() > kMaxKeyNameLength) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '\\' || IsControl(static_cast<unsigned char>(c));
    });
}

// Unlike a key name, an empty value name is allowed; it is the @ value.
bool ValidValueName(std::string_view name) noexcept {
    if (name.size() > kMaxValueNameLength) return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

// Binary search, so it finds names only while m_subkeys stays sorted by LessNoCase, as AddSubkey
// and SortSubkeys keep it.
RegistryKey* RegistryKey::FindSubkey(std::string_view name) noexcept {
    const auto it = std::lower_bound(m_subkeys.begin(), m_subkeys.end(), name,
                                     [](const std::unique_ptr<RegistryKey>& k, std::string_view n) {
                                         return LessNoCase(k->m_name, n);
                                     });
    return (it != m_subkeys.end() && NamesEqual((*it)->m_name, name)) ? it->get() : nullptr;
}

const RegistryKey* RegistryKey::FindSubkey(std::string_view name) const noexcept {
    return const_cast<RegistryKey*>(this)->FindSubkey(name);
}

// Returns the existing sub-key when a name matches without regard to case, keeping its first
// spelling; otherwise inserts at the sorted position.
RegistryKey& RegistryKey::AddSubkey(std::string_view name) {
    const auto it = std::lower_bound(m_subkeys.begin(), m_subkeys.end(), name,
                                     [](const std::unique_ptr<RegistryKey>& k, std::string_view n) {
                                         return LessNoCase(k->m_name, n);
                                     });
    if (it != m_subkeys.end() && NamesEqual((*it)->m_name, name)) return **it;
    return **m_subkeys.insert(it, std::make_unique<RegistryKey>(std::string(name)));
}

bool RegistryKey::RemoveSubkey(std::string_view name) {
    // Linear scan, so it works whether or not the sub-keys are sorted; erasing keeps the order of
    // the others and destroys the whole subtree with its unique_ptr.
    const auto it = std::find_if(m_subkeys.begin(), m_subkeys.end(),
                                 [&](const auto& k) { return NamesEqual(k->m_name, name); });
    if (it == m_subkeys.end()) return false;
    m_subkeys.erase(it);
    return true;
}

const RegistryValue* RegistryKey::FindValue(std::string_view name) const noexcept {
    // Folded allocates and this method is noexcept, so a failed allocation is reported as not
    // found.
    try {
        const auto it = m_valueIndex.find(Folded(name));
        return it == m_valueIndex.end() ? nullptr : &m_values[it->second];
    } catch (...) {
        return nullptr;
    }
}

bool RegistryKey::SetValue(std::string_view name, REGTYPE type,
                           std::span<const std::uint8_t> data) {
    // m_valueIndex maps folded names to positions in m_values, which keeps insertion order;
    // try_emplace adds an index entry only for a new name.
    const auto [it, added] = m_valueIndex.try_emplace(Folded(name), m_values.size());
    if (added) {
        m_values.push_back({std::string(name), type, {data.begin(), data.end()}});
        return true;
    }
    RegistryValue& value = m_values[it->second];
    // Returns false when type and data are unchanged and true on any add or change; a changed
    // value keeps its first spelling of the name.
    if (value.type == type &&
        std::equal(value.data.begin(), value.data.end(), data.begin(), data.end()))
        return false;
    value.type = type;
    value.data.assign(data.begin(), data.end());
    return true;
}

const RegistryValue* RegistryKey::AddParsedValue(RegistryValue value) {
    // Uses the same index as SetValue, but a duplicate overwrites type and data and returns the
    // held value so the parser can note it.
    const auto [it, added] = m_valueIndex.try_emplace(Folded(value.name), m_values.size());
    if (!added) {
        RegistryValue& held = m_values[it->second];
        held.type = value.type;
        held.data = std::move(value.data);
        return &held;
    }
    m_values.push_back(std::move(value));
    return nullptr;
}

bool RegistryKey::RemoveValue(std::string_view name) {
    const auto it = m_valueIndex.find(Folded(name));
    if (it == m_valueIndex.end()) return false;
    const std::size_t at = it->second;
    m_valueIndex.erase(it);
    // Erasing shifts later values down by one, so indexes above at are decremented; e.g. removing
    // index 1 from 0, 1, 2 turns 2 into 1.
    m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(at));
    for (auto& entry : m_valueIndex) {
        if (entry.second > at) --entry.second;
    }
    return true;
}

RegistryKey& RegistryKey::AddParsedSubkey(std::string_view name) {
    // Appends without searching or sorting: the Parser avoids duplicates through its own map, and
    // Parse calls SortSubkeys afterwards.
    return *m_subkeys.emplace_back(std::make_unique<RegistryKey>(std::string(name)));
}

void RegistryKey::SortSubkeys() {
    // A file the writer made has every key's sub-keys in order already.
    const auto less = [](const auto& a, const auto& b) { return LessNoCase(a->m_name, b->m_name); };
    // The is_sorted check skips the sort for keys already in order; each level below is then
    // sorted by recursion.
    if (!std::is_sorted(m_subkeys.begin(), m_subkeys.end(), less))
        std::sort(m_subkeys.begin(), m_subkeys.end(), less);
    for (auto& sub : m_subkeys) sub->SortSubkeys();
}

bool RegistryFile::Parse(std::span<const std::uint8_t> text, std::string_view hive,
                         RegistryKey& root, std::string& error, std::vector<std::string>* notes) {
    Parser parser(text, hive, root, notes);
    const bool ok = parser.Run(error);
    // Sorts even when Run failed, so the part read before the error can still be searched with
    // FindSubkey.
    root.SortSubkeys();
    return ok;
}

std::string RegistryFile::Serialize(const RegistryKey& root, std::string_view hive) {
    std::string out(kHeader);
    // The header is followed by an empty line.
    out += "\n\n";
    std::string path(hive);
    // The root gets its own [hive] line only when it has values; otherwise its sub-keys are
    // written directly, each with its full path.
    if (!root.values().empty()) {
        AppendKey(out, root, path);
    } else {
        AppendSubkeys(out, root, path);
    }
    return out;
}

}  // namespace platform
