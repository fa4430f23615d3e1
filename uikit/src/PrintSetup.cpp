/*
 * Holds two process-wide hooks, for page setup and for listing font families, behind one mutex.
 * Each setter replaces its hook under the lock. RunPageSetup and FontFamilies copy the hook under
 * the lock and call it after the lock is released. With no hook installed, the setup is left
 * untouched and the font list is empty.
 */
#include "uikit/PrintSetup.h"

#include "platform/Mutex.h"

namespace uikit {

namespace {

struct PrintHooks {
    platform::Mutex lock;
    PageSetupRunner pageSetup TREVO_GUARDED_BY(lock);
    FontLister fonts TREVO_GUARDED_BY(lock);
};

PrintHooks& TheHooks() {
    static PrintHooks hooks;
    return hooks;
}

}  // namespace

void SetPageSetupRunner(PageSetupRunner runner) {
    PrintHooks& h = TheHooks();
    platform::Mutex::Guard lock(h.lock);
    h.pageSetup = std::move(runner);
}

void SetFontLister(FontLister lister) {
    PrintHooks& h = TheHooks();
    platform::Mutex::Guard lock(h.lock);
    h.fonts = std::move(lister);
}

void RunPageSetup(PageSetup& setup) {
    PageSetupRunner runner;
    {
        PrintHooks& h = TheHooks();
        platform::Mutex::Guard lock(h.lock);
        runner = h.pageSetup;
    }
    if (runner) runner(setup);
}

std::vector<std::string> FontFamilies() {
    FontLister lister;
    {
        PrintHooks& h = TheHooks();
        platform::Mutex::Guard lock(h.lock);
        lister = h.fonts;
    }
    return lister ? lister() : std::vector<std::string>{};
}

}  // namespace uikit
