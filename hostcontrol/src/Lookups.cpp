/*
 * Answers questions about the BRX configuration store. Whether an application, a session, or an
 * end system under a session exists is found by enumerating sub-keys. The default session, default
 * end system and route are read from stored values. A lookup that fails gives false or an empty
 * string rather than an error.
 */
#include "hostcontrol/Lookups.h"

#include "brxapicfg/BRXConfig.h"
#include "platform/Text.h"

namespace hostcontrol {
namespace {

// Sub-keys are read by index until the first error; the store holds far fewer.
constexpr int kMaxSubKeys = 1 << 20;

template <typename Match>
bool AnySubKey(const std::string& key, Match match) {
    BRXConfig config;
    std::string name;
    // Enumeration stops at the first index that errors, which also ends the search when the key
    // itself is missing.
    for (int index = 0; index < kMaxSubKeys; ++index) {
        if (config.EnumKey(key, &name, index) != 0) return false;
        if (match(name)) return true;
    }
    return false;
}

std::string SessionKey(const std::string& session) {
    // Builds the per-session key, the sessions key joined to the session name with a backslash,
    // under which that session's end systems are listed.
    return std::string(BRXConfig::kSessionsKey) + "\\" + session;
}

std::string Value(const std::string& key, const std::string& subKey, const char* name) {
    std::string value;
    if (BRXConfig().GetValue(key, subKey, name, &value) != 0) value.clear();
    return value;
}

}  // namespace

bool ApplicationExists(const std::string& application) {
    return AnySubKey(BRXConfig::kApplicationsKey, [&](const std::string& name) {
        // Application names match without regard to case, while the session and end-system names
        // below must match exactly.
        return platform::EqualsNoCase(name, application);
    });
}

bool SessionExists(const std::string& session) {
    return AnySubKey(BRXConfig::kSessionsKey,
                     [&](const std::string& name) { return name == session; });
}

bool EndSystemOfSession(const std::string& session, const std::string& endSystem) {
    return AnySubKey(SessionKey(session),
                     [&](const std::string& name) { return name == endSystem; });
}

std::string DefaultSessionOf(const std::string& application) {
    std::string session;
    if (BRXConfig().GetDefaultSession(application, &session) != 0) session.clear();
    return session;
}

std::string DefaultEndSystemOf(const std::string& session) {
    return Value(BRXConfig::kSessionsKey, session, "Default EndSystem");
}

std::string RouteOf(const std::string& session, const std::string& endSystem) {
    return Value(SessionKey(session), endSystem, "Route Name");
}

}  // namespace hostcontrol
