#include "DriverUnloader.h"

#include "platform/ProgramEnd.h"
#include "platform/Wait.h"
#include "session/DriverAbi.h"

namespace SessionNS::detail {

namespace {

// The answers the driver awaits; 0 for a driver that tells none.
int AwaitedAnswers(platform::DynamicLibrary& library) {
    PFN_DLLAwaitedAnswers awaited = nullptr;
    const platform::SymbolBinding binding[] = {
        platform::BindSymbol(kDriverExportAwaitedAnswers, awaited)};
    return library.Bind(binding) ? awaited() : 0;
}

void EndAndClose(platform::DynamicLibrary& library) {
    PFN_DLLTerminate terminate = nullptr;
    const platform::SymbolBinding binding[] = {
        platform::BindSymbol(kDriverExportDLLTerminate, terminate)};
    if (library.Bind(binding)) (void)terminate();
    library.Close();
}

}  // namespace

bool ReleaseDrivers(DriverTable& table, bool all) {
    bool kept = false;
    for (auto it = table.libraries.begin(); it != table.libraries.end();) {
        if (!all && AwaitedAnswers(*it->second) > 0) {
            kept = true;
            ++it;
            continue;
        }
        EndAndClose(*it->second);
        it = table.libraries.erase(it);
    }
    return kept;
}

CDriverUnloader::~CDriverUnloader() {
    m_stop.Set();
    std::unique_ptr<platform::Thread> thread;
    {
        platform::Mutex::Guard guard(m_lock);
        thread = std::move(m_thread);
    }
    thread.reset();  // joined
    (void)Look(true);
}

void CDriverUnloader::Wake() {
    platform::Mutex::Guard guard(m_lock);
    if (m_looking) return;  // its next look sees the library
    // A thread that has ended its looks returns without taking a lock: joined at once.
    m_thread.reset();
    auto thread = std::make_unique<platform::Thread>("driver-unload");
    if (!thread->Start([this] { Run(); })) return;  // kept until the next session's end
    m_thread = std::move(thread);
    m_looking = true;
}

void CDriverUnloader::Run() {
    for (;;) {
        if (platform::WaitForSingleObject(m_stop, kLookEveryMs) == platform::WAIT_OBJECT_0) break;
        if (!Look(platform::ProgramEnding())) return;
    }
    platform::Mutex::Guard guard(m_lock);
    m_looking = false;
}

bool CDriverUnloader::Look(bool all) {
    // Wake is called under the session-count lock: a library kept before this look is seen
    // by it, one kept after the thread's end was decided here starts a new thread.
    UTKTools::CGuard count(m_table.sessionCountMutex);
    bool kept = false;
    if (m_table.sessionCount == 0) {
        UTKTools::CGuard libraries(m_table.librariesMutex);
        kept = ReleaseDrivers(m_table, all);
    }
    if (!kept) {
        platform::Mutex::Guard guard(m_lock);
        m_looking = false;
    }
    return kept;
}

CDriverUnloader& DriverUnloader() {
    static CDriverUnloader unloader(Drivers());
    return unloader;
}

}  // namespace SessionNS::detail
