/*
 * Keeps one process-wide pointer to the current CSocketSessions, stored and read atomically; it is
 * null until SetCurrentSocketSessions stores one.
 */
#include "hostdriver/SocketSessions.h"

#include <atomic>

namespace quildrv {

namespace {

std::atomic<CSocketSessions*> g_current{nullptr};

}  // namespace

CSocketSessions* CurrentSocketSessions() {
    return g_current.load();
}

void SetCurrentSocketSessions(CSocketSessions* sessions) {
    g_current.store(sessions);
}

}  // namespace quildrv
