// A thread that gives something up: while a GiveUpScope lives on a thread, nobody waits for the
// outcome of what that thread ends (a connection whose connect was given up, freed with its
// provider). An end exchange that would wait for a host's answer (a session's terminate) then
// leaves the wait to whoever can keep it without the caller, as it does once the program ends,
// and the thread goes on at once. Scopes nest; the state is the calling thread's own, one for
// every module loaded into the process.
#pragma once

namespace platform {

class GiveUpScope {
public:
    GiveUpScope() noexcept;
    ~GiveUpScope();
    GiveUpScope(const GiveUpScope&) = delete;
    GiveUpScope& operator=(const GiveUpScope&) = delete;
};

// True on a thread inside a GiveUpScope.
[[nodiscard]] bool GivingUp() noexcept;

}  // namespace platform
