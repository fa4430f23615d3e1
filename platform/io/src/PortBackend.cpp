/*
 * Keeps an installed port backend in an atomic pointer; while it is null, CurrentPortBackend falls
 * back to the system backend.
 */
#include "platform/PortBackend.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<PortBackend*> g_installed{nullptr};

}  // namespace

PortBackend& CurrentPortBackend() {
    PortBackend* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : SystemPortBackend();
}

void SetPortBackend(PortBackend* backend) {
    g_installed.store(backend, std::memory_order_release);
}

}  // namespace platform
