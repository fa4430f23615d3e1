// One print server of the test's own for the whole test program: started in a temporary
// folder of the program's own when a test first asks for it, stopped and removed after the
// last test. Tests make their queues on it through CupsQueues, which names them for the test
// alone, so that one server serves every test without one seeing another's queues or jobs.
//
// Ask for it on the test's own thread before the threads that print start: the client library
// looks its server up once per thread.
#pragma once

#include "support/TestCupsd.h"

namespace support {

// The program's server, started at the first call; null when this machine cannot run one
// (TestCupsd::Available() is false: the caller skips) or it did not start (a failure is
// recorded).
TestCupsd* SharedCupsd();

}  // namespace support
