// The system's record of a time span in seconds and microseconds (struct timeval), for the
// code that declares an outside library's calls taking one.
#pragma once

#include <sys/time.h>
