/*
 * Keeps one process-wide PassportReaderWindow value behind a mutex, so that a setter and getter on
 * any threads exchange whole copies under the same lock.
 */
#include "core/PassportReaderWindow.h"

#include "platform/Mutex.h"

namespace core {

namespace {

platform::Mutex g_lock;
PassportReaderWindow g_target TREVO_GUARDED_BY(g_lock);

}  // namespace

void SetPassportReaderWindow(const PassportReaderWindow& target) {
    platform::Mutex::Guard guard(g_lock);
    g_target = target;
}

PassportReaderWindow GetPassportReaderWindow() {
    platform::Mutex::Guard guard(g_lock);
    return g_target;
}

}  // namespace core
