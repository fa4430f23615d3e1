/*
 * Holds read-only tables that map numeric ids to text, and a process-wide registry of them by
 * module name. A table is built from entries, and Finish then sorts them so Find can binary-search
 * by id. Load copies a found text into a string or into a caller's buffer. The registry stores
 * shared pointers, so a table a caller got from ForModule stays usable after it is unregistered or
 * replaced.
 */
#include "platform/StringTable.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

namespace platform {

namespace {

struct Registry {
    Mutex lock;
    // std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, std::shared_ptr<const StringTable>, std::less<>> tables
        TREVO_GUARDED_BY(lock);
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

StringTable::StringTable(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) Add(e.id, e.text);
    Finish();
}

StringTable::StringTable(const std::vector<Entry>& entries) {
    for (const Entry& e : entries) Add(e.id, e.text);
    Finish();
}

void StringTable::Add(std::uint32_t id, std::string_view text) {
    m_entries.emplace_back(id, std::string(text));
}

void StringTable::Finish() {
    // The sort is stable, so among entries with the same id the one added first comes first.
    // unique then keeps only that one, and later duplicates are dropped.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_entries.erase(std::unique(m_entries.begin(), m_entries.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    m_entries.end());
}

std::optional<std::string_view> StringTable::Find(std::uint32_t id) const {
    // Depends on Finish having sorted the entries by id.
    const auto it =
        std::lower_bound(m_entries.begin(), m_entries.end(), id,
                         [](const auto& e, std::uint32_t key) { return e.first < key; });
    if (it == m_entries.end() || it->first != id) return std::nullopt;
    return std::string_view(it->second);
}

bool StringTable::Load(std::uint32_t id, std::string& out) const {
    const auto text = Find(id);
    if (!text) {
        // A missing id also clears `out`, so the caller never sees old text.
        out.clear();
        return false;
    }
    out.assign(*text);
    return true;
}

std::uint32_t StringTable::Load(std::uint32_t id, char* buffer, std::uint32_t size) const {
    if (buffer == nullptr || size == 0) return 0;
    const auto text = Find(id);
    // At most size - 1 bytes are copied, which leaves room for the zero: with size 4, "hello"
    // becomes "hel" and 3 is returned. A missing id writes an empty string and returns 0.
    const std::size_t n = text ? std::min<std::size_t>(text->size(), size - 1) : 0;
    if (n > 0) std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

void StringTable::Register(std::string_view module, StringTable table) {
    // The shared pointer is built before the lock is taken. A table already registered for the
    // module is replaced.
    auto shared = std::make_shared<const StringTable>(std::move(table));
    Registry& registry = TheRegistry();
    const Mutex::Guard guard(registry.lock);
    registry.tables[std::string(module)] = std::move(shared);
}

void StringTable::Unregister(std::string_view module) {
    Registry& registry = TheRegistry();
    const Mutex::Guard guard(registry.lock);
    if (const auto it = registry.tables.find(module); it != registry.tables.end())
        registry.tables.erase(it);
}

std::shared_ptr<const StringTable> StringTable::ForModule(std::string_view module) {
    Registry& registry = TheRegistry();
    const Mutex::Guard guard(registry.lock);
    const auto it = registry.tables.find(module);
    return it == registry.tables.end() ? nullptr : it->second;
}

}  // namespace platform
