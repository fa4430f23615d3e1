// A live connection's hold on its section of the session file. The process keeps a count of
// the holders of each section (named case-insensitively, as the ini engine names them), so
// that a connect of one session does not clear a section another session's connection of
// this process still reads and writes. A holder holds at most one section, and lets it go
// when it takes another, when asked to, and at its end.
//
// Threads: any; the holder's own lock is taken before the process's count's lock, both
// leaves.
#pragma once

#include <string>

#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

namespace QUIL2SessionNS {

class SectionUse {
public:
    SectionUse() = default;
    ~SectionUse();
    SectionUse(const SectionUse&) = delete;
    SectionUse& operator=(const SectionUse&) = delete;

    // Counts this holder in as a user of `section`, letting go of what it held before; true
    // when another holder uses the section too.
    [[nodiscard]] bool Take(const std::string& section) TREVO_EXCLUDES(m_lock);
    // Lets go of the section held, if any.
    void Release() TREVO_EXCLUDES(m_lock);

private:
    void ReleaseLocked() TREVO_REQUIRES(m_lock);

    platform::Mutex m_lock;
    std::string m_section TREVO_GUARDED_BY(m_lock);  // upper case; empty when none is held
};

}  // namespace QUIL2SessionNS
