/*
 * Picks the state folder: TREVO_HOME when it is set and nonempty, otherwise
 * $HOME/.local/state/trevo, otherwise /var/lib/trevo. The registry, windows and run folders sit
 * below it. MachineRootWatch remembers both variables so a caller can tell when the root may have
 * moved.
 */
#include "platform/MachineRoot.h"

#include <cstdlib>

namespace platform {

std::filesystem::path MachineRoot() {
    if (const char* home = std::getenv("TREVO_HOME"); home && *home) return home;
    if (const char* user = std::getenv("HOME"); user && *user)
        return std::filesystem::path(user) / ".local" / "state" / "trevo";
    return std::filesystem::path("/var/lib/trevo");
}

std::filesystem::path RegistryDir() {
    return MachineRoot() / "registry";
}
std::filesystem::path WindowsDir() {
    return MachineRoot() / "windows";
}
std::filesystem::path RunDir() {
    return MachineRoot() / "run";
}

namespace {

// Compares and, when they differ, takes the variable's value (absent counts as empty).
bool Update(std::string& known, const char* now) {
    // An absent variable and an empty one compare the same, so unsetting an empty value is no
    // change.
    if (now ? known == now : known.empty()) return false;
    known = now ? now : "";
    return true;
}

}  // namespace

bool MachineRootWatch::Changed() {
    // Both updates run before the results are combined, so each stored value stays current even
    // when the other one changed.
    const bool home = Update(home_, std::getenv("TREVO_HOME"));
    const bool user = Update(user_, std::getenv("HOME"));
    // The first call reports a change whatever the variables hold.
    const bool first = !known_;
    known_ = true;
    return first || home || user;
}

}  // namespace platform
