/*
 * A per-thread nesting count: GivingUp is true while any GiveUpScope is alive on the calling
 * thread.
 */
#include "platform/GiveUp.h"

namespace platform {

namespace {

thread_local int t_givingUp = 0;

}  // namespace

GiveUpScope::GiveUpScope() noexcept {
    ++t_givingUp;
}

GiveUpScope::~GiveUpScope() {
    --t_givingUp;
}

bool GivingUp() noexcept {
    return t_givingUp > 0;
}

}  // namespace platform
