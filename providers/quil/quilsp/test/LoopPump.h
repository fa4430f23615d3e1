// The provider's tests run their event loop through the shared loop pump.
#pragma once

#include "support/LoopPump.h"

namespace quilsp::test {

using support::LoopPump;

}  // namespace quilsp::test
