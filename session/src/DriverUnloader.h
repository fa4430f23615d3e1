// The driver libraries that the last session's end leaves loaded because their hosts' answers
// to the ends of sessions are still awaited (a session's end given up hands its answer to the
// driver, which would drop it if it were ended now). A thread of the library's own looks at
// them every kLookEveryMs and ends and closes each once it awaits nothing, as long as no
// session has begun meanwhile: a new session uses the loaded driver as it is, and the end of
// the last session looks again. As the program ends they are ended at the next look (their
// end waits for the answers within the end's time). The thread runs only while a library is
// kept: it ends once none is (or a session has begun), and the next library kept starts
// another. When the unloader itself goes, with the process or the library, it ends what is
// left.
//
// Lock order: as the sessions' end, the table's session-count lock, then its libraries lock,
// then the unloader's own; nothing waits for a host under them outside the program's end.
#pragma once

#include <memory>

#include "DriverTable.h"
#include "platform/Event.h"
#include "platform/Mutex.h"
#include "platform/Thread.h"
#include "platform/ThreadSafety.h"

namespace SessionNS::detail {

// Ends and closes the table's driver libraries, all of them (`all`), or those that await no
// answer; true when one is kept. The caller holds the table's libraries lock.
bool ReleaseDrivers(DriverTable& table, bool all);

class CDriverUnloader {
public:
    static constexpr platform::DWORD kLookEveryMs = 50;

    explicit CDriverUnloader(DriverTable& table) : m_table(table) {}
    // Stops the thread, then ends and closes every library left when no session is live.
    ~CDriverUnloader();
    CDriverUnloader(const CDriverUnloader&) = delete;
    CDriverUnloader& operator=(const CDriverUnloader&) = delete;

    // A library was kept: it is looked at from now on.
    void Wake() TREVO_EXCLUDES(m_lock);

private:
    void Run() TREVO_EXCLUDES(m_lock);
    // One look: true while a library is still kept and no session is live; otherwise the
    // thread's end is decided.
    bool Look(bool all) TREVO_EXCLUDES(m_lock);

    DriverTable& m_table;
    platform::Mutex m_lock;
    // The thread of the libraries kept now; one that has ended waits to be joined.
    std::unique_ptr<platform::Thread> m_thread TREVO_GUARDED_BY(m_lock);
    // Whether that thread still looks (it has not yet decided to end).
    bool m_looking TREVO_GUARDED_BY(m_lock) = false;
    platform::Event m_stop{platform::EventReset::Manual};
};

// The process's one unloader, made on first use.
CDriverUnloader& DriverUnloader();

}  // namespace SessionNS::detail
