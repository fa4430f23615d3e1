// The process's count of the live connections that use each section of the session file.
#include "quil2sp/SectionUse.h"

#include <map>

#include "platform/Text.h"

namespace QUIL2SessionNS {

namespace {

// The holder count of each section name, shared by every SectionUse in the process under its own
// lock. A name stays in the map only while its count is above zero.
struct Counts {
    platform::Mutex lock;
    std::map<std::string, unsigned> holders TREVO_GUARDED_BY(lock);
};

// A function-local static, built on first use.
Counts& SectionCounts() {
    static Counts counts;
    return counts;
}

}  // namespace

SectionUse::~SectionUse() {
    Release();
}

// Drops any section this object held, then holds the upper-cased name, so "abc" and "ABC" share
// one count. An empty name holds nothing and returns false. The result is true when another holder
// already had the section: the first taker moves the count from 0 to 1 and gets false, the second
// moves it from 1 to 2 and gets true.
bool SectionUse::Take(const std::string& section) {
    const std::string name = platform::ToUpperAscii(section);
    platform::Mutex::Guard guard(m_lock);
    ReleaseLocked();
    if (name.empty()) return false;
    Counts& counts = SectionCounts();
    // The counts lock is always taken after this object's m_lock.
    platform::Mutex::Guard countsGuard(counts.lock);
    m_section = name;
    return ++counts.holders[name] > 1;
}

void SectionUse::Release() {
    platform::Mutex::Guard guard(m_lock);
    ReleaseLocked();
}

void SectionUse::ReleaseLocked() {
    if (m_section.empty()) return;
    Counts& counts = SectionCounts();
    platform::Mutex::Guard countsGuard(counts.lock);
    // A count that falls to zero is erased.
    if (const auto it = counts.holders.find(m_section);
        it != counts.holders.end() && --it->second == 0)
        counts.holders.erase(it);
    m_section.clear();
}

}  // namespace QUIL2SessionNS
