// The values of the provider's global key in the store, as the adapter reads them: the key
// opened with all access (for reading after a refusal for lack of rights) and the value
// read. What one read found is kept, by value name, for as long as the store's copy of its
// hive stays the same (platform::RegHiveVersion): the session file is looked up at every
// session-file operation, several times a message, and a kept read costs no call on the
// system while the store has not changed.
//
// Threads: any; one lock, a leaf, held only while looking at what is kept.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/Mutex.h"
#include "platform/Registry.h"

namespace QUIL2SessionNS {

// What reading one value found; the caller logs from it.
struct GlobalRead {
    bool refused = false;  // all access was refused for lack of rights (read access tried)
    platform::LONG open = platform::ERROR_SUCCESS;
    // The read of the value; ERROR_INVALID_DATA for a value neither text nor number.
    platform::LONG query = platform::ERROR_SUCCESS;
    std::string value;  // a number as its decimal text

    bool Found() const noexcept {
        return open == platform::ERROR_SUCCESS && query == platform::ERROR_SUCCESS;
    }
};

class GlobalValues {
public:
    explicit GlobalValues(const char* key) : m_key(key) {}

    GlobalRead Read(const char* name);

private:
    // The read itself, from the store.
    GlobalRead LookUp(const char* name) const;

    struct Kept {
        std::uint64_t version = 0;
        GlobalRead read;
    };

    // Names kept at most; past it what is kept starts again empty.
    static constexpr std::size_t kMaxNames = 64;

    const char* const m_key;
    platform::Mutex m_lock;
    std::unordered_map<std::string, Kept> m_kept TREVO_GUARDED_BY(m_lock);
};

}  // namespace QUIL2SessionNS
