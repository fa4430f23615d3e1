/*
 * Implements the driver object. ConnectToHost reads DRVLOGINTERFACE and DEVTYPE through the
 * session's configuration, builds and initialises the front end once, then starts its session. The
 * other operations forward to that front end inside try blocks, so an exception becomes a fixed
 * return code instead of leaving the module. Every log line goes through LogVA, which either hands
 * the format to the session's OnLogVA or, in simple mode, builds "letter context>message\n" itself
 * and passes the bytes to OnLogDbgData. Without a session pointer, logging and every callback do
 * nothing, and SetLocalContext falls back to PlaceholderContext.
 */
#include "hostdriver/HostDrvInt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/Memory.h"
#include "platform/Text.h"

namespace quildrv {

namespace {

// Room for the context text that each operation has SetLocalContext fill before its first log
// line.
constexpr unsigned kContextSize = 256;
constexpr EPRIORITY kFatal = UTKLogger::CPriority::FATAL;
constexpr EPRIORITY kError = UTKLogger::CPriority::ERROR;
constexpr EPRIORITY kInfo = UTKLogger::CPriority::INFO;
constexpr EPRIORITY kDebug = UTKLogger::CPriority::DEBUG;

const char* const kNoFrontEnd = "No MFE interface. returning COMM_ERR_RECONNECT!";

// The message of a simple-mode line, formatted into a buffer that grows until it fits.
__attribute__((format(printf, 2, 0))) bool FormatGrowing(std::vector<char>& out, const char* format,
                                                         va_list args) {
    // Starts at 1024 bytes. vsnprintf reports the length it needed without the terminator, so a
    // 1500-character message retries once at 1501. A negative answer doubles the size instead.
    // After 64 attempts or a failed allocation the answer is false, and LogVA drops the line.
    std::size_t size = 1024;
    for (int attempt = 0; attempt < 64; ++attempt) {
        try {
            out.assign(size, '\0');
        } catch (const std::bad_alloc&) {
            return false;
        }
        va_list copy;
        // Each attempt formats from a fresh copy, because vsnprintf consumes the va_list it is
        // given and args must stay usable for the retry.
        va_copy(copy, args);
        const int n = std::vsnprintf(out.data(), size, format, copy);
        va_end(copy);
        if (n < 0) {
            size *= 2;
        } else if (static_cast<std::size_t>(n) >= size) {
            size = static_cast<std::size_t>(n) + 1;
        } else {
            return true;
        }
    }
    return false;
}

}  // namespace

// Priorities map to letters in steps of 100 from 0 to 800; any other value, e.g. 250, prints as
// 'U'.
char PriorityLetter(int priority) noexcept {
    switch (priority) {
        case 0:
            return 'O';
        case 100:
            return 'F';
        case 200:
            return 'A';
        case 300:
            return 'C';
        case 400:
            return 'E';
        case 500:
            return 'W';
        case 600:
            return 'N';
        case 700:
            return 'I';
        case 800:
            return 'D';
        default:
            return 'U';
    }
}

CHostDrvInt::CHostDrvInt(CApiBaseInterface* api) {
    // The pointer is kept only when 4 bytes can be read at it. Otherwise m_pApi stays null, logs
    // and callbacks are silent, and ConnectToHost answers COMM_CONNECT_FAILED.
    if (!platform::IsBadReadPtr(api, 4)) m_pApi = api;
}

CHostDrvInt::~CHostDrvInt() {
    char ctx[kContextSize] = {};
    // The context is filled before the front end is deleted, so both log lines still use the
    // session's context.
    SetLocalContext(ctx, sizeof ctx, "CHostDrvInt::~CHostDrvInt");
    Log(kDebug, ctx, "called!");
    try {
        delete m_pMFEInt;
    } catch (...) {
        Log(kError, ctx, "exception caught!");
    }
    // Cleared even when the front end's destructor threw, so the pointer never refers to a deleted
    // object.
    m_pMFEInt = nullptr;
    Log(kDebug, ctx, "completed!");
}

int CHostDrvInt::ConnectToHost() {
    char ctx[kContextSize] = {};
    SetLocalContext(ctx, sizeof ctx, "CHostDrvInt::ConnectToHost");
    Log(kDebug, ctx, "called!");
    // Without a session no configuration can be read, so this answers COMM_CONNECT_FAILED instead
    // of the COMM_ERR_BADAPIOPTION an empty DEVTYPE would give.
    if (m_pApi == nullptr) return COMM_CONNECT_FAILED;

    char value[32] = {};
    unsigned int length = sizeof value;
    // Simple mode needs a non-empty DRVLOGINTERFACE equal to "SIMPLE" ignoring case; a missing key
    // or any other value selects prioritised mode. The mode is set again on each connect, and the
    // "called!" line above still used the previous mode.
    const bool simple = OnGetCfgInfo(nullptr, "DRVLOGINTERFACE", value, &length) && length > 0 &&
                        platform::EqualsNoCase(value, "SIMPLE");
    m_logMode = simple ? kSimple : kPrioritized;

    std::memset(value, 0, sizeof value);
    length = sizeof value;
    (void)OnGetCfgInfo(nullptr, "DEVTYPE", value, &length);
    // Forces termination in case the callback filled all 32 bytes.
    value[sizeof value - 1] = '\0';
    if (value[0] == '\0') {
        Log(kError, ctx, "Missing DEVTYPE: returning COMM_ERR_BADAPIOPTION");
        return COMM_ERR_BADAPIOPTION;
    }
    DeviceType type = kTerminal;
    // Unlike DRVLOGINTERFACE, the match is case-sensitive: "terminal" is refused as invalid.
    if (std::strcmp(value, "TERMINAL") == 0) {
        type = kTerminal;
    } else if (std::strcmp(value, "PRINTER") == 0) {
        type = kPrinter;
    } else {
        Log(kError, ctx, "Invalid DEVTYPE: returning COMM_ERR_BADAPIOPTION");
        return COMM_ERR_BADAPIOPTION;
    }

    // The front end is built only once. A later connect still checks DEVTYPE but reuses the
    // existing front end, and m_deviceType keeps the type chosen first.
    if (m_pMFEInt == nullptr) {
        m_deviceType = type;
        // The front end is chosen from the DEVTYPE text itself, which is already known to be
        // "TERMINAL" or "PRINTER".
        m_pMFEInt = MakeFrontEnd(value);
        if (m_pMFEInt == nullptr) {
            Log(kFatal, ctx, "Couldn't allocate MFE Interface: returning COMM_ERR_OUTOFMEMORY!");
            return COMM_ERR_OUTOFMEMORY;
        }
        bool initialised = false;
        try {
            (void)m_pMFEInt->SetHostDrvInterface(this);
            initialised = m_pMFEInt->Init();
        } catch (...) {
            Log(kError, ctx, "exception caught!");
        }
        // A failed or throwing Init deletes the front end, so the next ConnectToHost builds and
        // initialises a new one.
        if (!initialised) {
            delete m_pMFEInt;
            m_pMFEInt = nullptr;
            Log(kError, ctx, "Couldn't initialize MFE Interface: returning COMM_CONNECT_FAILED!");
            return COMM_CONNECT_FAILED;
        }
    }

    int rc = COMM_CONNECT_FAILED;
    try {
        rc = m_pMFEInt->BeginSession();
    } catch (...) {
        Log(kError, ctx, "exception caught!");
        Log(kError, ctx, "returning COMM_CONNECT_FAILED!");
        return COMM_CONNECT_FAILED;
    }
    // COMM_NO_ERROR and COMM_WAITING are logged at INFO and every other code at ERROR; the code
    // itself is returned unchanged.
    Log(rc == COMM_NO_ERROR || rc == COMM_WAITING ? kInfo : kError, ctx,
        "m_pMFEInt->BeginSession() returned. returning %d!", rc);
    return rc;
}

// The common frame of the logged operations that answer a code: "called!", the text for a
// missing front end, the front end's answer with its "returned" line, or the text for an
// exception.
#define QUILDRV_FORWARD_CODE(NAME, CALL, RETURNED, NO_FE_TEXT, NO_FE_RC, EXC_TEXT, EXC_RC) \
    char ctx[kContextSize] = {};                                                           \
    SetLocalContext(ctx, sizeof ctx, "CHostDrvInt::" NAME);                                \
    Log(kDebug, ctx, "called!");                                                           \
    if (m_pMFEInt == nullptr) {                                                            \
        Log(kError, ctx, "%s", NO_FE_TEXT);                                                \
        return NO_FE_RC;                                                                   \
    }                                                                                      \
    try {                                                                                  \
        const int rc = m_pMFEInt->CALL;                                                    \
        Log(rc == 0 ? kInfo : kError, ctx, RETURNED, rc, rc);                              \
        return rc;                                                                         \
    } catch (...) {                                                                        \
        Log(kError, ctx, "exception caught!");                                             \
        Log(kError, ctx, "%s", EXC_TEXT);                                                  \
        return EXC_RC;                                                                     \
    }

// The missing front end gives COMM_ERR_RECONNECT, while a throwing EndSession answers
// COMM_NO_ERROR, unlike the other forwarded operations.
int CHostDrvInt::DisconnectFromHost() {
    QUILDRV_FORWARD_CODE("DisconnectFromHost", EndSession(),
                         "m_pMFEInt->EndSession() returned %d. returning %d", kNoFrontEnd,
                         COMM_ERR_RECONNECT, "returning COMM_NO_ERROR!", COMM_NO_ERROR)
}

// A throwing send answers COMM_SEND_FAILED; the data and length go to the front end unchecked.
int CHostDrvInt::SendToHost(const unsigned char* data, unsigned int length) {
    QUILDRV_FORWARD_CODE("SendToHost", SendToHost(data, length),
                         "m_pMFEInt->SendToHost() returned %d. returning %d", kNoFrontEnd,
                         COMM_ERR_RECONNECT, "returning COMM_SEND_FAILED", COMM_SEND_FAILED)
}

// The output pointers are passed straight to the front end, and a throw answers COMM_ERR_UNKNOWN.
int CHostDrvInt::RecvFromHost(unsigned char** data, unsigned int* length) {
    QUILDRV_FORWARD_CODE("RecvFromHost", RecvFromHost(data, length),
                         "m_pMFEInt->RecvFromHost() returned %d. returning %d", kNoFrontEnd,
                         COMM_ERR_RECONNECT, "returning COMM_ERR_UNKNOWN!", COMM_ERR_UNKNOWN)
}

// Forwards to the front end's SetAccumulateMsg under the session's name for the operation.
int CHostDrvInt::SetAccumulationMode(bool accumulate) {
    QUILDRV_FORWARD_CODE("SetAccumulationMode", SetAccumulateMsg(accumulate),
                         "m_pMFEInt->SetAccumulateMsg() returned %d. returning %d", kNoFrontEnd,
                         COMM_ERR_RECONNECT, "returning COMM_ERR_UNKNOWN!", COMM_ERR_UNKNOWN)
}

// Every failure here, whether a missing front end or an exception, answers COMM_ERR_RECONNECT.
int CHostDrvInt::EnqueueDataToChain(const unsigned char* data, unsigned int length) {
    QUILDRV_FORWARD_CODE("EnqueueDataToChain", AddBufferToChain(data, length),
                         "m_pMFEInt->AddBufferToChain returned %d. returning %d",
                         "NO MFE interface. returning COMM_ERR_RECONNECT!", COMM_ERR_RECONNECT,
                         "returning COMM_ERR_RECONNECT!", COMM_ERR_RECONNECT)
}

#undef QUILDRV_FORWARD_CODE

// Follows the same frame as the macro, but with a bool answer: false both for a missing front end
// and for an exception.
bool CHostDrvInt::SetDriverOption(int option, int value) {
    char ctx[kContextSize] = {};
    SetLocalContext(ctx, sizeof ctx, "CHostDrvInt::SetDriverOption");
    Log(kDebug, ctx, "called!");
    if (m_pMFEInt == nullptr) {
        Log(kError, ctx, "No MFE interface. returning false!");
        return false;
    }
    try {
        const bool ok = m_pMFEInt->SetDrvOptions(option, value);
        if (ok)
            Log(kInfo, ctx, "m_pMFEInt->SetDrvOptions returned true. returning true");
        else
            Log(kError, ctx, "m_pMFEInt->SetDrvOptions returned false. returning false");
        return ok;
    } catch (...) {
        Log(kError, ctx, "exception caught!");
        Log(kError, ctx, "returning false!");
        return false;
    }
}

// Unlike the macro's operations, a missing front end answers COMM_ERR_NOCONNECTION, and so does an
// exception.
int CHostDrvInt::BackGroundConnect(unsigned char* argument) {
    char ctx[kContextSize] = {};
    SetLocalContext(ctx, sizeof ctx, "CHostDrvInt::BackGroundConnect");
    Log(kDebug, ctx, "called!");
    if (m_pMFEInt == nullptr) {
        Log(kError, ctx, "No MFE interface. returning COMM_ERR_NOCONNECTION");
        return COMM_ERR_NOCONNECTION;
    }
    try {
        const int rc = m_pMFEInt->BackGroundConnect(argument);
        Log(rc == 0 ? kInfo : kError, ctx, "returning %d!", rc);
        return rc;
    } catch (...) {
        // Nothing thrown may leave the module.
        Log(kError, ctx, "exception caught!");
        return COMM_ERR_NOCONNECTION;
    }
}

// Passes back whatever pointer the front end answers, without logging it. Null means either no
// front end or an exception.
QUILOptionsState* CHostDrvInt::GetElementState(int element, QUILOptionsState* state) {
    char ctx[kContextSize] = {};
    SetLocalContext(ctx, sizeof ctx, "CHostDrvInt::GetElementState");
    Log(kDebug, ctx, "called!");
    if (m_pMFEInt == nullptr) {
        Log(kError, ctx, "No MFE interface. returning NULL!");
        return nullptr;
    }
    try {
        return m_pMFEInt->GetElementState(element, state);
    } catch (...) {
        Log(kError, ctx, "exception caught!");
        Log(kError, ctx, "returning NULL!");
        return nullptr;
    }
}

bool CHostDrvInt::SetElementState(int element, void* data) {
    char ctx[kContextSize] = {};
    SetLocalContext(ctx, sizeof ctx, "CHostDrvInt::SetElementState");
    Log(kDebug, ctx, "called!");
    if (m_pMFEInt == nullptr) {
        // The missing front end is logged at DEBUG here, where the other operations use ERROR.
        Log(kDebug, ctx, "No MFE interface. returning false!");
        return false;
    }
    try {
        const bool ok = m_pMFEInt->SetElementState(element, data);
        Log(ok ? kInfo : kError, ctx,
            ok ? "m_pMFEInt->SetElementState returned true."
               : "m_pMFEInt->SetElementState returned false.");
        return ok;
    } catch (...) {
        Log(kError, ctx, "exception caught!");
        Log(kError, ctx, "returning false!");
        return false;
    }
}

// The six operations below have no log frame; an exception of the front end is answered with
// the value for a missing front end, so that nothing thrown leaves the module.
bool CHostDrvInt::IsHostAvailable() {
    try {
        return m_pMFEInt != nullptr && m_pMFEInt->IsHostAvailable();
    } catch (...) {
        return false;
    }
}

bool CHostDrvInt::IsConnected() {
    try {
        return m_pMFEInt != nullptr && m_pMFEInt->IsConnected();
    } catch (...) {
        return false;
    }
}

const char* CHostDrvInt::GetHostAddr() {
    try {
        // The host address answered to the session is the front end's LNIATA text.
        return m_pMFEInt != nullptr ? m_pMFEInt->GetLNIATA() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

const char* CHostDrvInt::GetDriverSessionInfo() {
    try {
        if (m_pMFEInt != nullptr) return m_pMFEInt->GetSessionData();
    } catch (...) {
    }
    // The fixed session info is used both without a front end and when the front end throws.
    return "PROTOCOL=QUIL";
}

void CHostDrvInt::WorkHostQueue() {
    try {
        if (m_pMFEInt != nullptr) m_pMFEInt->WorkHostQueue();
    } catch (...) {
    }
}

void CHostDrvInt::LogEBCDIC(EPRIORITY priority, const char* context, unsigned long length,
                            const unsigned char* data) {
    if (m_pApi == nullptr) return;
    auto* bytes = const_cast<unsigned char*>(data);
    // The mode is read on every call, because ConnectToHost may change it while the driver's
    // threads log. Simple mode passes only the bytes and drops priority and context. The
    // const_cast is needed because the session's callbacks take non-const pointers.
    if (m_logMode == kPrioritized)
        m_pApi->OnLogEBCDIC(priority, context, length, bytes);
    else
        m_pApi->OnLogEBCDICData(bytes, static_cast<int>(length));
}

void CHostDrvInt::LogASCII(EPRIORITY priority, const char* context, unsigned long length,
                           const unsigned char* data) {
    if (m_pApi == nullptr) return;
    auto* bytes = const_cast<unsigned char*>(data);
    if (m_logMode == kPrioritized)
        m_pApi->OnLogASCII(priority, context, length, bytes);
    else
        m_pApi->OnLogASCIIData(bytes, static_cast<int>(length));
}

void CHostDrvInt::Log(EPRIORITY priority, const char* context, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Collects the variadic arguments and leaves all the work to LogVA.
    LogVA(priority, context, format, args);
    va_end(args);
}

void CHostDrvInt::LogVA(EPRIORITY priority, const char* context, const char* format, va_list args) {
    if (m_pApi == nullptr) return;
    // In prioritised mode the session does the formatting itself from the format and arguments.
    if (m_logMode == kPrioritized) {
        m_pApi->OnLogVA(priority, context, format, args);
        return;
    }
    std::vector<char> message;
    if (!FormatGrowing(message, format, args)) return;
    // The fixed parts of the line are the letter, the space, '>', the newline and the terminator,
    // five characters within the 8 allowed. Example: context "Ctx" and message "called!" need 18
    // bytes, and the line "D Ctx>called!\n" has n = 14.
    const std::size_t need = std::strlen(message.data()) + std::strlen(context) + 8;
    std::vector<char> line;
    try {
        line.assign(need, '\0');
    } catch (const std::bad_alloc&) {
        return;
    }
    const int n = std::snprintf(line.data(), need, "%c %s>%s\n", PriorityLetter(priority), context,
                                message.data());
    if (n <= 0) return;
    // n excludes the terminator, so the session receives the line without one.
    m_pApi->OnLogDbgData(reinterpret_cast<unsigned char*>(line.data()), n);
}

void CHostDrvInt::OnReceive(int code) {
    if (m_pApi != nullptr) m_pApi->OnReceive(code);
}

void CHostDrvInt::OnHostAvailable(bool available) {
    if (m_pApi != nullptr) m_pApi->OnHostAvailable(available);
}

void CHostDrvInt::OnConnect(int code) {
    if (m_pApi != nullptr) m_pApi->OnConnect(code);
}

void CHostDrvInt::OnDisconnect(int code) {
    if (m_pApi != nullptr) m_pApi->OnDisconnect(code);
}

void CHostDrvInt::OnHostAddress(char* text, bool available) {
    if (m_pApi != nullptr) m_pApi->OnHostAddress(text, available);
}

void CHostDrvInt::OnStoreSessionChanges(const char* key, const char* data, unsigned int length) {
    char ctx[kContextSize] = {};
    SetLocalContext(ctx, sizeof ctx, "CHostDrvInt::OnStoreSessionChanges");
    Log(kDebug, ctx, "called!");
    // A null key is logged and dropped before reaching the session; data and length are not
    // checked.
    if (key == nullptr) {
        Log(kError, ctx, "szKeyName is NULL!");
        return;
    }
    if (m_pApi != nullptr) m_pApi->OnStoreSessionChanges(key, data, length);
}

void CHostDrvInt::OnURLNotification(char* text, int value) {
    if (m_pApi != nullptr) m_pApi->OnURLNotification(text, value);
}

void CHostDrvInt::OnGetSessionData(const char* key, char* buffer, unsigned int* length) {
    if (m_pApi != nullptr) m_pApi->OnGetSessionData(key, buffer, length);
}

bool CHostDrvInt::OnGetCfgInfo(const char* section, const char* key, char* buffer,
                               unsigned int* length) {
    // Answers false without a session, which ConnectToHost treats as a missing value.
    return m_pApi != nullptr && m_pApi->OnGetCfgInfo(section, key, buffer, length);
}

bool CHostDrvInt::OnStoreCfgInfo(const char* section, const char* key, const char* value,
                                 unsigned int length) {
    return m_pApi != nullptr && m_pApi->OnStoreCfgInfo(section, key, value, length);
}

char* CHostDrvInt::SetLocalContext(char* buffer, unsigned int size, const char* method) {
    // Without a session the context comes from PlaceholderContext, so the log frames still get a
    // filled buffer.
    if (m_pApi != nullptr) return m_pApi->SetLocalContext(buffer, size, method);
    return PlaceholderContext(buffer, size, method);
}

}  // namespace quildrv
