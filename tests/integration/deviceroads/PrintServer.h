// One print server of the test's own for the whole test program, in a machine root of its
// own, started when a test first asks for it and stopped after the last test.
#pragma once

#include "support/TestCupsd.h"

namespace deviceroads {

// The running server; null when this machine cannot run one (the caller skips) or it did not
// start (a failure is recorded).
support::TestCupsd* PrintServer();

}  // namespace deviceroads
