/*
 * Keeps every registered logger alive in one process-wide map keyed by its address and counts the
 * live providers. When the count falls from one to zero the map is emptied, so the loggers last
 * until the last provider goes.
 */
#include "quil2sp/LoggerRegistry.h"

#include <unordered_map>

#include "notify/Notify.h"
#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

namespace quil2sp {

namespace {

struct Registry {
    platform::Mutex lock;
    std::unordered_map<const Notify*, std::shared_ptr<Notify>> loggers TREVO_GUARDED_BY(lock){10};
    std::size_t providers TREVO_GUARDED_BY(lock) = 0;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void LoggerRegistry::ProviderCreated() {
    Registry& r = TheRegistry();
    platform::Mutex::Guard guard(r.lock);
    ++r.providers;
}

void LoggerRegistry::ProviderGone() {
    Registry& r = TheRegistry();
    std::unordered_map<const Notify*, std::shared_ptr<Notify>> gone;
    {
        platform::Mutex::Guard guard(r.lock);
        // A call with no providers counted changes nothing. The loggers are swapped out under the
        // lock, and their references are dropped when gone leaves scope, after the lock is freed.
        if (r.providers == 0 || --r.providers > 0) return;
        gone.swap(r.loggers);
    }
}

void LoggerRegistry::Register(std::shared_ptr<Notify> logger) {
    if (!logger) return;
    Registry& r = TheRegistry();
    platform::Mutex::Guard guard(r.lock);
    const Notify* key = logger.get();
    // A logger that is already registered stays as it is.
    r.loggers.emplace(key, std::move(logger));
}

std::size_t LoggerRegistry::Size() {
    Registry& r = TheRegistry();
    platform::Mutex::Guard guard(r.lock);
    return r.loggers.size();
}

}  // namespace quil2sp
