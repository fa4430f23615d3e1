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
    if (m_looking) {
        m_woken = true;
        return;
    }
    // A thread that has ended its looks returns without taking a lock: joined at once.
    m_thread.reset();
    auto thread = std::make_unique<platform::Thread>("driver-unload");
    if (!thread->Start([this] { Run(); })) return;  // kept until the next session's end
    m_thread = std::move(thread);
    m_looking = true;
    m_woken = false;
}

void CDriverUnloader::Run() {
    for (;;) {
        if (platform::WaitForSingleObject(m_stop, kLookEveryMs) == platform::WAIT_OBJECT_0) break;
        if (Look(platform::ProgramEnding())) continue;
        // Ends unless a library was kept since the look; decided under the lock Wake takes.
        platform::Mutex::Guard guard(m_lock);
        if (!m_woken) {
            m_looking = false;
            return;
        }
        m_woken = false;
    }
    platform::Mutex::Guard guard(m_lock);
    m_looking = false;
}

bool CDriverUnloader::Look(bool all) {
    UTKTools::CGuard count(m_table.sessionCountMutex);
    if (m_table.sessionCount != 0) return false;
    UTKTools::CGuard libraries(m_table.librariesMutex);
    return ReleaseDrivers(m_table, all);
}

CDriverUnloader& DriverUnloader() {
    static CDriverUnloader unloader(Drivers());
    return unloader;
}

}  // namespace SessionNS::detail
