// A test's own program end: none has begun when the scope opens, and whatever the test began
// is forgotten when it closes, so that no other test finds the program ending.
#pragma once

#include "platform/ProgramEnd.h"

namespace support {

class ProgramEndScope {
public:
    ProgramEndScope() { platform::ResetProgramEnd(); }
    ~ProgramEndScope() { platform::ResetProgramEnd(); }
    ProgramEndScope(const ProgramEndScope&) = delete;
    ProgramEndScope& operator=(const ProgramEndScope&) = delete;
};

}  // namespace support
