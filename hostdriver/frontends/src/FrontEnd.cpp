/*
 * Keeps the table of front-end makers by device type and the services CMFEBase gives every front
 * end. Events, logs, configuration and session values all pass through the driver link
 * `m_pHostDrvInt`, and most of them do nothing while it is unset. Configuration texts and numbers
 * are cached under `m_cacheLock`. LIDs are made here, either random or derived from the LNIATA and
 * the computer name.
 */
#include "hostdriver/FrontEnd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "hostdriver/HostSession.h"
#include "platform/HostInfo.h"
#include "platform/Memory.h"
#include "platform/Mutex.h"
#include "toolkit/Random.h"

namespace quildrv {

namespace {

constexpr EPRIORITY kError = UTKLogger::CPriority::ERROR;

struct MakerTable {
    explicit MakerTable(std::map<std::string, FrontEndMaker> builtIn)
        : makers(std::move(builtIn)) {}
    platform::Mutex mutex;
    std::map<std::string, FrontEndMaker> makers TREVO_GUARDED_BY(mutex);
};

// The function-local static is built once, on first use and thread-safely, already holding the
// built-in makers.
MakerTable& Makers() {
    static MakerTable table([] {
        std::map<std::string, FrontEndMaker> builtIn;
        AddBuiltInFrontEnds(builtIn);
        return builtIn;
    }());
    return table;
}

}  // namespace

// Puts the built-in makers in again, replacing any maker registered under one of their device
// types.
void RegisterBuiltInFrontEnds() {
    std::map<std::string, FrontEndMaker> builtIn;
    AddBuiltInFrontEnds(builtIn);
    for (auto& [devType, maker] : builtIn) RegisterFrontEndMaker(devType, std::move(maker));
}

CMFEInt::~CMFEInt() = default;

void RegisterFrontEndMaker(const std::string& devType, FrontEndMaker maker) {
    MakerTable& table = Makers();
    platform::Mutex::Guard lock(table.mutex);
    table.makers[devType] = std::move(maker);
}

// The maker is copied out under the lock and run after the lock is released. An unknown device
// type, or a maker that throws, gives null.
CMFEBase* MakeFrontEnd(const std::string& devType) {
    FrontEndMaker maker;
    {
        MakerTable& table = Makers();
        platform::Mutex::Guard lock(table.mutex);
        const auto it = table.makers.find(devType);
        if (it == table.makers.end()) return nullptr;
        maker = it->second;
    }
    try {
        return maker();
    } catch (...) {
        return nullptr;
    }
}

int CMFEBase::SetHostDrvInterface(CDriverLink* driver) {
    // A pointer that fails the 20-byte read check clears the link and gives 1. Otherwise the link
    // is kept and the result is 0.
    if (platform::IsBadReadPtr(driver, 20)) {
        m_pHostDrvInt = nullptr;
        return 1;
    }
    m_pHostDrvInt = driver;
    return 0;
}

int CMFEBase::SetAccumulateMsg(bool accumulate) {
    m_bAccumulate = accumulate;
    return 0;
}

// The event forwarders drop an event whose delivery throws, with one log line.
#define QUILDRV_GUARDED_EVENT(METHOD, CALL)                           \
    if (m_pHostDrvInt == nullptr) return;                             \
    try {                                                             \
        m_pHostDrvInt->CALL;                                          \
    } catch (...) {                                                   \
        char ctx[256] = {};                                           \
        char name[64] = {};                                           \
        std::snprintf(name, sizeof name, "%s::" METHOD, m_className); \
        SetLocalContext(ctx, sizeof ctx, name);                       \
        Log(kError, ctx, "exception caught!");                        \
    }

void CMFEBase::OnDisconnect(int code) {
    QUILDRV_GUARDED_EVENT("OnDisconnect", OnDisconnect(code))
}

void CMFEBase::OnSysUnavail(bool available) {
    QUILDRV_GUARDED_EVENT("OnSysUnavail", OnHostAvailable(available))
}

void CMFEBase::OnResource(const char* lniata) {
    QUILDRV_GUARDED_EVENT("OnResource", OnHostAddress(const_cast<char*>(lniata), true))
}

#undef QUILDRV_GUARDED_EVENT

void CMFEBase::OnReceive(int code) {
    // Unlike the three forwarders above, this one does not catch, so a throw from the link reaches
    // the caller.
    if (m_pHostDrvInt != nullptr) m_pHostDrvInt->OnReceive(code);
}

char* CMFEBase::GetActiveHost() {
    if (m_pHostDrvInt == nullptr) return nullptr;
    // The buffer is terminated at its last byte whatever length the link writes back. The result
    // is a strdup copy that the caller frees, or null when there is no link or the value is empty.
    char value[128] = {};
    unsigned int length = sizeof value;
    m_pHostDrvInt->OnGetSessionData("ACTIVEHOST", value, &length);
    value[sizeof value - 1] = '\0';
    if (length == 0 || value[0] == '\0') return nullptr;
    return ::strdup(value);
}

// Begins the session again on its own host and the front end's port, then sends a keep-alive,
// ignoring both results. The result is true only for a null session.
bool CMFEBase::RestartSession(CHostSession* session) {
    if (session == nullptr) return true;
    const std::string host = session->HostSystem();
    (void)session->BeginSession(host.c_str(), static_cast<std::uint32_t>(GetPort()));
    (void)session->SendKeepAlive();
    return false;
}

void CMFEBase::Log(EPRIORITY priority, const char* context, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogVA(priority, context, format, args);
    va_end(args);
}

void CMFEBase::LogVA(EPRIORITY priority, const char* context, const char* format, va_list args) {
    if (m_pHostDrvInt != nullptr) m_pHostDrvInt->LogVA(priority, context, format, args);
}

void CMFEBase::LogEBCDIC(EPRIORITY priority, const char* context, unsigned long length,
                         const unsigned char* data) {
    if (m_pHostDrvInt != nullptr) m_pHostDrvInt->LogEBCDIC(priority, context, length, data);
}

void CMFEBase::LogASCII(EPRIORITY priority, const char* context, unsigned long length,
                        const unsigned char* data) {
    if (m_pHostDrvInt != nullptr) m_pHostDrvInt->LogASCII(priority, context, length, data);
}

char* CMFEBase::SetLocalContext(char* buffer, unsigned int size, const char* method) {
    if (m_pHostDrvInt != nullptr) return m_pHostDrvInt->SetLocalContext(buffer, size, method);
    // Without a link, the context text comes from PlaceholderContext.
    return PlaceholderContext(buffer, size, method);
}

void CMFEBase::CopyLniata(const char* text) {
    platform::Mutex::Guard lock(m_cacheLock);
    m_lniataText = text != nullptr ? text : "";
}

std::string CMFEBase::FrontEndLniata() {
    platform::Mutex::Guard lock(m_cacheLock);
    return m_lniataText;
}

std::string CMFEBase::Config(const char* section, const char* key, unsigned int size) {
    if (m_pHostDrvInt == nullptr || size == 0) return {};
    std::string value(size, '\0');
    unsigned int length = size;
    if (!m_pHostDrvInt->OnGetCfgInfo(section, key, value.data(), &length)) return {};
    // The string starts as `size` NULs, so strlen stops inside it. At most size-1 characters are
    // kept; with size 2, "1" fits but "10" becomes "1".
    value.resize(std::min<std::size_t>(std::strlen(value.c_str()), size - 1));
    return value;
}

std::string CMFEBase::RouteOrGlobal(const char* key, unsigned int size) {
    // The route-level value (null section) comes first. An empty one, absent or not, falls back to
    // the GLOBAL section.
    std::string value = Config(nullptr, key, size);
    return value.empty() ? Config("GLOBAL", key, size) : value;
}

std::string CMFEBase::SessionValue(const char* key, unsigned int size) {
    if (m_pHostDrvInt == nullptr) return {};
    constexpr unsigned int kLimit = 64 * 1024;
    for (;;) {
        std::string value(size, '\0');
        unsigned int length = size;
        m_pHostDrvInt->OnGetSessionData(key, value.data(), &length);
        value.resize(std::min<std::size_t>(std::strlen(value.c_str()), size - 1));
        // A value that fills the buffer (size-1 characters) may be cut, so the read is repeated at
        // double the size, up to 64 KiB. For example, size 100 with 99 characters read retries at
        // 200; at 64 KiB whatever fits is returned.
        if (value.size() + 1 < size || size >= kLimit) return value;
        size = std::min(size * 2, kLimit);
    }
}

void CMFEBase::StoreSessionValue(const char* key, std::string_view value) {
    if (m_pHostDrvInt == nullptr) return;
    // The copy gives the link a NUL-terminated text, which a string_view need not be.
    const std::string copy(value);
    m_pHostDrvInt->OnStoreSessionChanges(key, copy.c_str(), static_cast<unsigned int>(copy.size()));
}

const char* CMFEBase::CachedText(const char* key, unsigned int size) {
    {
        platform::Mutex::Guard lock(m_cacheLock);
        const auto it = m_texts.find(key);
        if (it != m_texts.end()) return it->second->c_str();
    }
    // Configuration is read outside the lock, and the cache is checked again afterwards, so a text
    // cached meanwhile by another thread wins. An absent key is cached as an empty text.
    // ForgetCachedTexts clears only the key map, not `m_cachedTexts`.
    std::string value = Config(nullptr, key, size);
    platform::Mutex::Guard lock(m_cacheLock);
    const auto it = m_texts.find(key);
    if (it != m_texts.end()) return it->second->c_str();
    const std::string* kept = &m_cachedTexts.emplace_back(std::move(value));
    m_texts.emplace(key, kept);
    return kept->c_str();
}

void CMFEBase::ForgetCachedTexts() {
    platform::Mutex::Guard lock(m_cacheLock);
    m_texts.clear();
}

int CMFEBase::CachedNumber(const char* key, int absent) {
    {
        platform::Mutex::Guard lock(m_cacheLock);
        const auto it = m_numbers.find(key);
        if (it != m_numbers.end()) return it->second;
    }
    const std::string text = Config(nullptr, key, 16);
    char* end = nullptr;
    // An empty text, or one with no leading digits, gives `absent`; "12ab" gives 12. At most 15
    // characters are read.
    const long number = text.empty() ? absent : std::strtol(text.c_str(), &end, 10);
    const int value = (!text.empty() && end == text.c_str()) ? absent : static_cast<int>(number);
    platform::Mutex::Guard lock(m_cacheLock);
    // emplace keeps a value already stored by another thread, so every caller sees the first value
    // cached.
    return m_numbers.emplace(key, value).first->second;
}

void CMFEBase::SetCachedNumber(const char* key, int value) {
    platform::Mutex::Guard lock(m_cacheLock);
    // Overwrites any cached value, including one read from configuration.
    m_numbers[key] = value;
}

void CMFEBase::Trace(EPRIORITY priority, const char* method, const char* format, ...) {
    char name[96] = {};
    // The context name is "class::method", cut to 95 characters.
    std::snprintf(name, sizeof name, "%s::%s", m_className, method);
    char ctx[256] = {};
    SetLocalContext(ctx, sizeof ctx, name);
    va_list args;
    va_start(args, format);
    LogVA(priority, ctx, format, args);
    va_end(args);
}

std::uint32_t CMFEBase::NewLid(const char* lniata) {
    // With GLOBAL THINCLIENT "1", the LID is the same for the same LNIATA and computer. Otherwise
    // it is two random 16-bit halves; high 0x1234 and low 0xABCD give 0x1234ABCD.
    if (Config("GLOBAL", "THINCLIENT", 2) == "1")
        return ThinClientLid(lniata != nullptr ? lniata : "", ComputerName());
    const auto low = static_cast<std::uint32_t>(UTKTools::CRandom::Get() & 0xFFFF);
    const auto high = static_cast<std::uint32_t>(UTKTools::CRandom::Get() & 0xFFFF);
    return high << 16 | low;
}

std::uint32_t ThinClientLid(std::string_view lniata, std::string_view computerName) {
    std::uint32_t hash = 2166136261u;
    // Each byte is XORed in and then multiplied. The zero byte mixed between the two texts makes
    // ("AB","C") and ("A","BC") hash apart.
    const auto mix = [&hash](unsigned char c) {
        hash ^= c;
        hash *= 16777619u;
    };
    for (const char c : lniata) mix(static_cast<unsigned char>(c));
    mix(0);
    for (const char c : computerName) mix(static_cast<unsigned char>(c));
    return hash;
}

std::string ComputerName() {
    std::string out = platform::HostName();
    // Only the host name's first 12 characters are kept.
    if (out.size() > 12) out.resize(12);
    return out;
}

}  // namespace quildrv
