/*
 * Runs one host session over a shared host socket. It turns front-end settings into a session
 * header with options, frames outgoing records, and reads the host's answers to move between
 * begin, maintain and terminate. BeginSession only prepares the header, state and options;
 * SendToHost and SendKeepAlive call it again while the state is still begin and then hand the
 * record to BuildAndSend, so a begin travels with the first send. OnHostData, on the receive
 * thread, replaces the session's header and options with the host's, acts on the received kind and
 * type, and passes data to the end-of-message strategy, which calls back Deliver, AskNextPart or
 * RejectSegment. The header, state, options and LNIATA text change only under the header lock,
 * which nested calls on the same thread take again.
 */
#include "hostdriver/HostSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostdriver/DriverLink.h"
#include "hostdriver/EOMStrategy.h"
#include "hostdriver/FrontEndCallback.h"
#include "hostdriver/HostCode.h"
#include "hostdriver/HostSocket.h"
#include "hostdriver/HostSocketList.h"
#include "hostdriver/KeepAliveTimer.h"
#include "hostdriver/OptionsData.h"
#include "hostdriver/PerfClock.h"
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/Clock.h"
#include "platform/GiveUp.h"
#include "platform/Memory.h"
#include "platform/ProgramEnd.h"
#include "platform/Text.h"
#include "platform/Wait.h"
#include "toolkit/QorTran.h"
#include "toolkit/Random.h"

namespace quildrv {

namespace {

constexpr EPRIORITY kFatal = UTKLogger::CPriority::FATAL;
constexpr EPRIORITY kError = UTKLogger::CPriority::ERROR;
constexpr EPRIORITY kWarn = UTKLogger::CPriority::WARN;
constexpr EPRIORITY kInfo = UTKLogger::CPriority::INFO;
constexpr EPRIORITY kDebug = UTKLogger::CPriority::DEBUG;

constexpr std::uint8_t kOptRouting = 3;
constexpr std::uint8_t kOptDebug = 7;
constexpr std::uint8_t kOptEndToEnd = 8;
// Received records longer than this are cut to 2048 bytes in the wire dump, while sent records are
// dumped whole.
constexpr std::size_t kWireLogLimit = 2048;
// A received record starts with a 12-byte session header, followed by the option bytes that header
// announces and then the data.
constexpr std::size_t kHeaderBytes = 12;

// Type 255 counts as a session error too, next to the two named error types. Such an answer keeps
// a begin from reaching maintain.
bool IsSessionError(std::uint8_t type) {
    return type == quil::kMsgSessionError || type == quil::kMsgSessionError2 || type == 255;
}

// A header as the driver starts it: version 1, three header words, no options, type 0 and
// every flag of byte 3 clear (the codec keeps 0 in bits 3-1 when it is given 7).
quil::CSessionHeader NewHeader() {
    quil::CSessionHeader header;
    header.SetReservedTriple(7);
    return header;
}

// Most significant byte first, so 0x0102A0FF gives {01, 02, A0, FF}.
std::array<std::uint8_t, 4> LidBytesOf(std::uint32_t lid) {
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(lid >> (24 - 8 * i));
    return bytes;
}

// On these two ports BeginSession adds no pool option and does not stop early for a session
// already in maintain.
bool IsCurrentPort(std::uint32_t port) {
    return port == 30031 || port == 30051;
}

// Numbers inside options are little-endian. Overwrites the option bytes from `at` on with
// what `put` writes, never past the end of the option area.
template <typename Put>
void Overwrite(std::span<std::uint8_t> options, std::size_t at, Put put) {
    std::vector<std::uint8_t> bytes;
    platform::ByteWriter writer(bytes, options.size() - at);
    put(writer);
    std::copy(bytes.begin(), bytes.end(), options.begin() + static_cast<std::ptrdiff_t>(at));
}

// The body of the routing option: this session's sequence id and its registry index.
void PutRouting(platform::ByteWriter& w, std::uint16_t sequenceId, int registryIndex) {
    w.u16le(sequenceId);
    w.u32le(static_cast<std::uint32_t>(registryIndex));
}

bool HexToRid(const char* text, std::array<std::uint8_t, 3>& rid) {
    // A null configured LNIATA fails here, and BeginSession then reports COMM_ERR_BADAPIOPTION.
    return text != nullptr && platform::DecodeHexBytes(text, rid);
}

struct CannedText {
    const char* text;
    int result;
    bool prefix;  // the code alone names the error
};

// CannedError compares the whole translated host message with each text, so an entry such as
// "7QS08- " matches only a message that is exactly that code. The matching entry's number becomes
// the connect result.
constexpr CannedText kCannedErrors[] = {
    {"7QS07- STAGING IN EFFECT FOR THIS SESSION SERVICE WILL", 0, false},
    {"7QS02- UNABLE TO ACCESS HOST SESSION", 1035, false},
    {"7QS04- UNABLE TO READ HOST SESSION RECORD", 1037, false},
    {"7QC04- PROXY INTERNAL ERROR", 1044, false},
    {"7QS06- RA8S", 1039, false},
    {"7QC06- RA8S", 1039, false},
    {"7QC01- CENTRAL SITE OUTAGE", 1041, false},
    {"7QC02- HOST UNAVAILABLE", 1042, false},
    {"7QS05- SECURITY VIOLATION, CRAS NOT ALLOWED", 1038, false},
    {"7QP01- SESSION VERSION INCORRECT", 1032, false},
    {"7QP02- SESSION HEADER INVALID", 1033, false},
    {"7QS03- UNABLE TO OBTAIN HOST SESSION", 1036, false},
    {"7QC03- UNABLE TO INSERT OPTION", 1043, false},
    {"7QS11- OAA IN PROGRESS DUE TO PROTOCOL CHANGE", 0, false},
    {"7QS08- ", 0, false},
    {"7QS09- ", 0, false},
    {"7QS10- ", 0, false},
};

// One pool option: which value goes where (offset within the option, width).
struct PoolValue {
    const char* (CMFECallback::*getter)();
    std::size_t offset;
    std::size_t width;
    const char* missing;  // the log text when the value is missing
};

struct PoolOption {
    const char* poolType;
    std::uint8_t type;
    std::uint8_t length;
    std::uint8_t byte2;  // 0: the first value starts at 2
    // Entries that are not given are zero, and the first null getter ends AddPoolOption's loop.
    PoolValue values[3];
};

// Looked up by exact pool type. Each value is translated to host code and copied at its offset,
// cut to its width: TOTALHOST9 gives a 20-byte option of type 9 with byte 2 set to 3, the pool
// name in bytes 4-11, the city code in 12-15 and the partition in 16-19.
const PoolOption kPoolOptions[] = {
    {"AGENCY",
     5,
     8,
     0,
     {{&CMFECallback::GetBasePCC, 2, 6, "Could not get BasePCC: returning COMM_CONNECT_FAILED!"}}},
    {"EXTHOST5",
     5,
     16,
     0,
     {{&CMFECallback::GetPoolName, 2, 6, "Could not get POOLNAME: returning COMM_CONNECT_FAILED!"},
      {&CMFECallback::GetKeyName, 8, 8, "Couldn't get KEYNAME: returning COMM_CONNECT_FAILED!"}}},
    {"EXTAGENCY",
     5,
     12,
     0,
     {{&CMFECallback::GetBasePCC, 2, 5, "!pBasePCC: returning COMM_CONNECT_FAILED!"},
      {&CMFECallback::GetBranchPCC, 7, 5, "!pBranchPCC: returning COMM_CONNECT_FAILED!"}}},
    {"HOST9",
     9,
     12,
     1,
     {{&CMFECallback::GetPoolName, 4, 8, "!pName: returning COMM_CONNECT_FAILED!"}}},
    {"EXTHOST9",
     9,
     20,
     2,
     {{&CMFECallback::GetPoolName, 4, 8, "!pName: returning COMM_CONNECT_FAILED!"},
      {&CMFECallback::GetKeyName, 12, 8, "!pKeyName: returning COMM_CONNECT_FAILED!"}}},
    {"TOTALHOST9",
     9,
     20,
     3,
     {{&CMFECallback::GetPoolName, 4, 8, "!pName: returning COMM_CONNECT_FAILED!"},
      {&CMFECallback::GetCityCode, 12, 4, "!pCity: returning COMM_CONNECT_FAILED!"},
      {&CMFECallback::GetPartition, 16, 4, "!pPartition: returning COMM_CONNECT_FAILED!"}}},
};

}  // namespace

CHostSession::CHostSession(CMFECallback* frontEnd) {
    // A front end is kept only when four bytes at its address can be read. Without one, the
    // session logs nothing and BeginSession fails.
    if (!platform::IsBadReadPtr(frontEnd, 4)) m_frontEnd = frontEnd;
    m_sequenceId = static_cast<std::uint16_t>(UTKTools::CRandom::Get());
    m_header = NewHeader();
    m_strategy = &CEOMStrategy::Original();
    if (m_frontEnd != nullptr) {
        char value[32] = {};
        unsigned int length = sizeof value;
        (void)m_frontEnd->OnGetCfgInfo(nullptr, "EOMHandlerStrategy", value, &length);
        // The front end may fill all 32 bytes, so the last byte is forced to zero before the
        // compare. Any value but ALLOWEMBEDDED, in any letter case, keeps the original strategy.
        value[sizeof value - 1] = '\0';
        if (platform::EqualsNoCase(value, "ALLOWEMBEDDED")) m_strategy = &CEOMStrategy::Embedded();
    }
}

CHostSession::~CHostSession() {
    // Once the timer is unlisted, the keep-alive thread, which sends while holding the list lock,
    // can no longer reach this session after it is destroyed.
    m_keepAlive.Unregister();
}

bool CHostSession::Init() {
    // Fails, with a fatal log line, only when the host socket registry cannot be had.
    if (GetSocketRegistry() != nullptr) return true;
    char ctx[256] = {};
    Context(ctx, "CHostSession::Init");
    Log(kFatal, ctx, "Unable to allocate CHostSocketList! returning false!");
    return false;
}

void CHostSession::Context(char* buffer, const char* method) {
    // Every caller passes a 256-byte buffer. Without a front end the placeholder context is
    // written instead.
    if (m_frontEnd != nullptr)
        m_frontEnd->SetLocalContext(buffer, 256, method);
    else
        PlaceholderContext(buffer, 256, method);
}

void CHostSession::Log(EPRIORITY priority, const char* context, const char* format, ...) {
    // Without a front end nothing is logged, wire dumps and errors included.
    if (m_frontEnd == nullptr) return;
    va_list args;
    va_start(args, format);
    m_frontEnd->LogVA(priority, context, format, args);
    va_end(args);
}

void CHostSession::LogWire(const char* text, const std::uint8_t* data, std::size_t length,
                           bool received) {
    if (m_frontEnd == nullptr) return;
    char ctx[256] = {};
    Context(ctx, received ? "CHostSession::OnHostData" : "CHostSession::Send");
    bool debugging = false;
    {
        UTKTools::CGuard guard(m_headerLock);
        debugging = m_option7;
    }
    // When the debugging option is present, wire dumps are logged at FATAL priority instead of
    // INFO.
    const EPRIORITY priority = debugging ? kFatal : kInfo;
    // Only received records are cut at kWireLogLimit, and the first log line then says so.
    if (received && length > kWireLogLimit) {
        Log(priority, ctx, "%s. Data log truncated for brevity.", text);
        length = kWireLogLimit;
    } else {
        Log(priority, ctx, "%s", text);
    }
    m_frontEnd->LogEBCDIC(priority, ctx, length, data);
}

CHostSocket* CHostSession::Socket() const {
    CHostSocketList* sockets = CurrentSocketRegistry();
    // The socket is looked up by index on each call, so this is null before the first BeginSession
    // and when there is no registry.
    return sockets != nullptr ? sockets->SocketAt(m_socketIndex.load()) : nullptr;
}

std::string CHostSession::HostSystem() const {
    CHostSocket* socket = Socket();
    return socket != nullptr ? socket->GetHostAddress() : "NO HOST SYSTEM";
}

std::uint16_t CHostSession::SessionState() {
    UTKTools::CGuard guard(m_headerLock);
    return m_state;
}

void CHostSession::SetSessionState(std::uint16_t state) {
    UTKTools::CGuard guard(m_headerLock);
    // Only the low four bits are kept, so 0x12 becomes 2.
    m_state = static_cast<std::uint16_t>(state & 0x0F);
}

std::array<std::uint8_t, 4> CHostSession::LidBytes() {
    UTKTools::CGuard guard(m_headerLock);
    return m_header.SessionId();
}

void CHostSession::ResetSocket() {
    if (CHostSocket* socket = Socket()) socket->AskToClose();
}

std::array<std::uint8_t, 3> CHostSession::Rid() {
    UTKTools::CGuard guard(m_headerLock);
    return m_header.TerminalAddressBytes();
}

void CHostSession::UpdateOptionWords() {
    // Keeps the header's option count equal to m_optionsLength. Each change to the options is
    // followed by this call before a header is written.
    m_header.SetOptionBytes(m_optionsLength);
}

void CHostSession::AddOption(std::uint8_t type, std::uint8_t length) {
    // A type already present is left as it is, and an option that would take the area past 60
    // bytes is dropped silently. Routing 8, end-to-end 24 and debugging 4 make 36, which leaves
    // room for a pool option of up to 20.
    if (FindOptionOffset(m_options.data(), m_optionsLength, type) >= 0) return;
    if (m_optionsLength + length > kMaxOptionsData) return;
    std::uint8_t* option = m_options.data() + m_optionsLength;
    std::memset(option, 0, length);
    option[0] = type;
    option[1] = length;
    // Only the routing option gets a body here, from the current sequence id and registry index;
    // every other option starts zeroed.
    if (type == kOptRouting)
        Overwrite(m_options, m_optionsLength + 2, [&](platform::ByteWriter& w) {
            PutRouting(w, m_sequenceId.load(), m_registryIndex.load());
        });
    m_optionsLength += length;
    RereadOptionFlags();
    UpdateOptionWords();
}

void CHostSession::RemoveOption(std::uint8_t type) {
    const int at = FindOptionOffset(m_options.data(), m_optionsLength, type);
    if (at < 0) return;
    const std::size_t start = static_cast<std::size_t>(at);
    const std::size_t length = m_options[start + 1];
    // Later options shift down over the removed one and the freed tail is zeroed, so bytes past
    // the length stay zero. Removing a 24-byte option at offset 8 from 36 bytes moves the last 4
    // bytes to offset 8 and leaves 12.
    std::memmove(m_options.data() + start, m_options.data() + start + length,
                 m_optionsLength - start - length);
    m_optionsLength -= length;
    std::memset(m_options.data() + m_optionsLength, 0, m_options.size() - m_optionsLength);
    RereadOptionFlags();
    UpdateOptionWords();
}

void CHostSession::RereadOptionFlags() {
    // The flags record whether options 8 and 7 are present, so senders and receivers can test them
    // without a search. Every change to the area is followed by this call.
    m_option8 = FindOptionOffset(m_options.data(), m_optionsLength, kOptEndToEnd) >= 0;
    m_option7 = FindOptionOffset(m_options.data(), m_optionsLength, kOptDebug) >= 0;
}

void CHostSession::NewSequenceId() {
    // The new id is stored before the lock is taken and is only then written into the routing
    // option, which is updated in place.
    m_sequenceId = static_cast<std::uint16_t>(UTKTools::CRandom::Get());
    UTKTools::CGuard guard(m_headerLock);
    const int at = FindOptionOffset(m_options.data(), m_optionsLength, kOptRouting);
    if (at < 0) return;
    const auto start = static_cast<std::size_t>(at);
    // A routing option whose length is not 8 is taken as damaged data, and the whole area is
    // cleared instead of rewritten.
    if (m_options[start + 1] != 8) {
        char ctx[256] = {};
        Context(ctx, "CHostSession::UpdateOption3");
        Log(kError, ctx, "Possible options data corruption: opt=%d len=%d, resetting options data",
            m_options[start], m_options[start + 1]);
        m_options.fill(0);
        m_optionsLength = 0;
        RereadOptionFlags();
        UpdateOptionWords();
        return;
    }
    Overwrite(m_options, start + 2, [&](platform::ByteWriter& w) {
        PutRouting(w, m_sequenceId.load(), m_registryIndex.load());
    });
}

// Returns COMM_CONNECT_FAILED for a missing or unknown pool type, a missing value or no room left,
// and COMM_ERR_TRANLATION_FAILED when a value cannot be translated. The option is built in a local
// buffer first, so a failure before the final copy leaves the session's options untouched.
int CHostSession::AddPoolOption(const char* ctx) {
    const char* poolType = m_frontEnd->GetPoolType();
    if (poolType == nullptr || *poolType == '\0') {
        Log(kError, ctx, "Could not get POOLTYPE: returning COMM_CONNECT_FAILED!");
        return COMM_CONNECT_FAILED;
    }
    const PoolOption* pool = nullptr;
    for (const auto& p : kPoolOptions)
        if (std::strcmp(p.poolType, poolType) == 0) pool = &p;
    if (pool == nullptr) {
        Log(kError, ctx, "Invalid POOLTYPE: returning COMM_CONNECT_FAILED!");
        return COMM_CONNECT_FAILED;
    }
    std::array<std::uint8_t, 20> option{};
    option[0] = pool->type;
    option[1] = pool->length;
    if (pool->byte2 != 0) option[2] = pool->byte2;
    for (const PoolValue& v : pool->values) {
        if (v.getter == nullptr) break;
        const char* value = (m_frontEnd->*v.getter)();
        if (value == nullptr || *value == '\0') {
            Log(kError, ctx, "%s: %s", pool->poolType, v.missing);
            return COMM_CONNECT_FAILED;
        }
        std::uint8_t* out = nullptr;
        std::uint32_t outLength = 0;
        const auto rc = Translator().ClientToQFE(reinterpret_cast<const std::uint8_t*>(value),
                                                 static_cast<std::uint32_t>(std::strlen(value)),
                                                 &out, &outLength, 0, QorTranNS::CQorTran::EOM_NONE,
                                                 static_cast<std::uint32_t>(std::strlen(value)));
        if (rc != QorTranNS::CQorTran::QORTRAN_SUCCESS &&
            rc != QorTranNS::CQorTran::QORTRAN_OUTPUT_TRUNCATED) {
            QorTranNS::CQorTran::DeallocateLastMessage(&out);
            Log(kError, ctx, "%s: translation failed: returning COMM_ERR_TRANLATION_FAILED!",
                pool->poolType);
            return COMM_ERR_TRANLATION_FAILED;
        }
        // A value longer than its field is cut, and a shorter one leaves zeros: a 3-byte pool name
        // in an 8-byte field ends in 5 zero bytes.
        std::memcpy(option.data() + v.offset, out, std::min<std::size_t>(outLength, v.width));
        QorTranNS::CQorTran::DeallocateLastMessage(&out);
    }
    UTKTools::CGuard guard(m_headerLock);
    // The option is appended under the header lock. BeginSession brings the header's option count
    // up to date afterwards.
    if (m_optionsLength + pool->length > kMaxOptionsData) return COMM_CONNECT_FAILED;
    std::memcpy(m_options.data() + m_optionsLength, option.data(), pool->length);
    m_optionsLength += pool->length;
    return COMM_NO_ERROR;
}

void CHostSession::EnsureKeepAliveTimer() {
    // Listing happens once, but the reset runs on every call, so this also restarts the quiet-time
    // count after an answer.
    m_keepAlive.Register();
    m_keepAlive.Reset();
}

// Prepares the session for a begin without sending anything. It picks the socket, resolves the
// terminal address and state, and rebuilds the header and options. The record itself goes out with
// the next BuildAndSend.
int CHostSession::BeginSession(const char* host, std::uint32_t port) {
    char ctx[256] = {};
    Context(ctx, "CHostSession::BeginSession");
    Log(kDebug, ctx, "called!");
    if (m_frontEnd == nullptr || host == nullptr) return COMM_CONNECT_FAILED;
    CHostSocketList* sockets = GetSocketRegistry();
    const std::uint32_t index = sockets != nullptr ? sockets->GetHostSocket(host, port) : kNoSocket;
    if (index == kNoSocket) {
        Log(kError, ctx, "Could not get host socket object: returning COMM_CONNECT_FAILED!");
        return COMM_CONNECT_FAILED;
    }
    m_socketIndex = index;
    m_port = port;

    std::array<std::uint8_t, 3> rid{};
    // A stored RID from the front end comes first and is freed here after its three bytes are
    // copied. Otherwise the configured LNIATA text is decoded as hex.
    if (unsigned char* stored = m_frontEnd->GetRID(host)) {
        std::memcpy(rid.data(), stored, 3);
        std::free(stored);
    } else if (!HexToRid(m_frontEnd->GetConfiguredLNIATA(), rid)) {
        Log(kError, ctx, "Could not get LNIATA: COMM_ERR_BADAPIOPTION!");
        return COMM_ERR_BADAPIOPTION;
    }
    const char* defaultHost = m_frontEnd->GetDefaultHost();
    // The flag marks the session of the front end's default host. Only that session reports
    // connect results from a begin's answer or a lost begin.
    m_defaultFlag = defaultHost != nullptr && std::strcmp(host, defaultHost) == 0 ? 1 : 0;
    const bool endToEnd = m_frontEnd->GetEndToEndLogging();
    const bool debugging = m_frontEnd->GetDebug();
    const bool segmentOverride = m_frontEnd->GetSegmentOverride();

    int state = 0;
    // Other ports take the host's state, ask for the session's own state when the host gives 5,
    // and start over at begin when that state is 2: host 5 followed by session 2 gives 0. Port
    // 30051 asks for the session's state directly.
    if (port != 30051) {
        state = m_frontEnd->GetHostState(host);
        if (state == 5) state = m_frontEnd->GetHostSessionState(host, this);
        if (state == 2) state = 0;
    } else {
        state = m_frontEnd->GetHostSessionState(host, this);
    }

    // A keep-alive timer that is already listed is only made active again. A failed allocation
    // also fails the front end's connect.
    if (m_frontEnd->GetKeepAlive()) {
        if (!m_keepAlive.Listed()) {
            try {
                EnsureKeepAliveTimer();
            } catch (const std::bad_alloc&) {
                m_frontEnd->OnConnect(COMM_ERR_OUTOFMEMORY, true);
                Log(kError, ctx,
                    "Could not allocate CKeepAliveTimer: returning COMM_ERR_OUTOFMEMORY!");
                return COMM_ERR_OUTOFMEMORY;
            }
        } else {
            m_keepAlive.SetActive(true);
        }
    }

    const std::uint32_t lid = m_frontEnd->GetLID(host);
    // Each begin takes a new random sequence id before the routing option is written with it.
    m_sequenceId = static_cast<std::uint16_t>(UTKTools::CRandom::Get());
    {
        UTKTools::CGuard guard(m_headerLock);
        m_state = static_cast<std::uint16_t>(state & 0x0F);
        m_header = NewHeader();
        m_header.SetKind(static_cast<std::uint8_t>(m_state));
        m_header.SetSegmentOverride(segmentOverride);
        m_header.SetPooled(m_defaultFlag > 0);
        m_header.SetTerminalAddressBytes(rid);
        m_header.SetSessionIdBytes(LidBytesOf(lid));
        std::snprintf(m_ridText, sizeof m_ridText, "%2.2X%2.2X%2.2X", rid[0], rid[1], rid[2]);
        m_options.fill(0);
        m_optionsLength = 0;
        AddOption(kOptRouting, 8);
        if (endToEnd) AddOption(kOptEndToEnd, 24);
        if (debugging) AddOption(kOptDebug, 4);
        // On other ports, a session the front end still holds in maintain keeps that kind and gets
        // no pool option, so its next send carries a maintain header.
        if (!IsCurrentPort(port) && m_state == kMaintain) {
            UpdateOptionWords();
            Log(kInfo, ctx, "m_shSessState == SESSION_MAINTAIN. returning COMM_NO_ERROR!");
            return COMM_NO_ERROR;
        }
    }
    if (!IsCurrentPort(port)) {
        {
            UTKTools::CGuard guard(m_headerLock);
            m_header.SetKind(quil::kSessionBegin);
        }
        // Other ports add the pool option after the lock is let go, because AddPoolOption takes
        // the lock itself. A failure here is returned as the begin's result.
        const int rc = AddPoolOption(ctx);
        if (rc != COMM_NO_ERROR) return rc;
    }
    {
        UTKTools::CGuard guard(m_headerLock);
        UpdateOptionWords();
    }
    Log(kInfo, ctx, "returning COMM_NO_ERROR!");
    return COMM_NO_ERROR;
}

// Frames one record: bytes 0-1 are FE 01, bytes 2-3 are zero and bytes 4-7 hold the big-endian
// total length, followed by the session header, the options and the data.
int CHostSession::BuildAndSend(const std::uint8_t* data, std::uint32_t length, bool keepAlive,
                               const char* ctx, platform::DWORD socketAwaitsAnswerMs) {
    CHostSocket* socket = Socket();
    if (socket == nullptr) return COMM_ERR_UNKNOWN;
    std::vector<std::uint8_t> record;
    try {
        std::size_t options = 0;
        {
            UTKTools::CGuard guard(m_headerLock);
            options = m_optionsLength;
        }
        // Only the reservation can throw. An allocation failure returns COMM_ERR_OUTOFMEMORY
        // before anything is built.
        record.reserve(20 + options + length);
    } catch (const std::bad_alloc&) {
        Log(kError, ctx, "Unable to allocate memeory for stream: returning COMM_ERR_OUTOFMEMORY!");
        return COMM_ERR_OUTOFMEMORY;
    }
    record.resize(8);
    record[0] = 0xFE;
    record[1] = 0x01;
    {
        UTKTools::CGuard guard(m_headerLock);
        // The header's kind is set from the state on each send, so a state changed by a front end
        // or by an answer takes effect on the next record.
        m_header.SetKind(static_cast<std::uint8_t>(m_state));
        UpdateOptionWords();
        m_header.Write(record);
        if (keepAlive) {
            // A keep-alive replaces only the type byte of the written header. It still carries the
            // options, and its callers pass no data.
            record[8 + 2] = quil::kMsgKeepAlive;
        } else {
            // End-to-end timing stamps the current performance-clock count as the out time in the
            // option's first four body bytes, and HandleOptionsOnReceipt later reads it back.
            if (m_option8) {
                const int at = FindOptionOffset(m_options.data(), m_optionsLength, kOptEndToEnd);
                if (at >= 0 && m_options[static_cast<std::size_t>(at) + 1] >= 24)
                    Overwrite(
                        m_options, static_cast<std::size_t>(at) + 2,
                        [](platform::ByteWriter& w) { w.u32le(CPerfClock::Instance().Get()); });
            }
            // The debugging counter goes up by one for each record that is not a keep-alive, and
            // it wraps from 65535 to 0.
            if (m_option7) {
                const int at = FindOptionOffset(m_options.data(), m_optionsLength, kOptDebug);
                if (at >= 0 && m_options[static_cast<std::size_t>(at) + 1] >= 4) {
                    const std::size_t counter = static_cast<std::size_t>(at) + 2;
                    platform::ByteReader r(
                        std::span<const std::uint8_t>(m_options).subspan(counter));
                    std::uint16_t count = 0;
                    if (r.u16le(count))
                        Overwrite(m_options, counter, [&](platform::ByteWriter& w) {
                            w.u16le(static_cast<std::uint16_t>(count + 1));
                        });
                }
            }
        }
        // The options are copied into the record after the stamps, under the same lock, so the
        // record carries the stamped values.
        record.insert(record.end(), m_options.begin(),
                      m_options.begin() + static_cast<std::ptrdiff_t>(m_optionsLength));
    }
    if (length > 0 && data != nullptr) record.insert(record.end(), data, data + length);
    const auto total = static_cast<std::uint32_t>(record.size());
    // The total counts every byte, the 8 prefix bytes included, so a record of 300 bytes gets 00
    // 00 01 2C.
    for (int i = 0; i < 4; ++i)
        record[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(total >> (24 - 8 * i));
    LogWire("NARLO Data as it will appear on the wire!", record.data(), record.size(), false);
    try {
        // The socket takes the record, and an exception from it becomes COMM_SEND_FAILED.
        return socket->SendMsg(std::move(record), socketAwaitsAnswerMs);
    } catch (...) {
        Log(kError, ctx, "Exception caught!");
        return COMM_SEND_FAILED;
    }
}

int CHostSession::SendToHost(const std::uint8_t* data, std::uint32_t length) {
    char ctx[256] = {};
    Context(ctx, "CHostSession::SendToHost");
    Log(kDebug, ctx, "called!");
    const std::uint32_t port = m_port.load();
    CHostSocket* socket = Socket();
    // Except on port 30051, each send first takes the host state, LID and RID from the front end
    // again, so the record follows what the front end holds now. The RID block is freed after use.
    if (m_frontEnd != nullptr && port != 30051 && socket != nullptr) {
        const char* host = socket->GetHostAddress();
        int state = m_frontEnd->GetHostState(host);
        if (state == 5) state = m_frontEnd->GetHostSessionState(host, this);
        if (state == 2) state = 0;
        const std::uint32_t lid = m_frontEnd->GetLID(host);
        unsigned char* rid = m_frontEnd->GetRID(host);
        UTKTools::CGuard guard(m_headerLock);
        m_state = static_cast<std::uint16_t>(state & 0x0F);
        m_header.SetSessionIdBytes(LidBytesOf(lid));
        if (rid != nullptr) m_header.SetTerminalAddressBytes({rid[0], rid[1], rid[2]});
        std::free(rid);
    }
    if (socket == nullptr) {
        Log(kDebug, ctx, "returning COMM_ERR_UNKNOWN");
        return COMM_ERR_UNKNOWN;
    }
    // A session still in begin runs BeginSession with the socket's own host and port, so the data
    // goes out under a freshly built begin header.
    if (SessionState() == kBegin) {
        const std::string host = socket->GetHostAddress();
        const int rc = BeginSession(host.c_str(), socket->GetPort());
        if (rc != COMM_NO_ERROR) return rc;
    }
    const int rc = BuildAndSend(data, length, false, ctx);
    if (rc == COMM_NO_ERROR) return rc;
    const int frontEndPort = m_frontEnd != nullptr ? m_frontEnd->GetPort() : 0;
    // Front ends on ports 30050-30052 get only the error code.
    if (frontEndPort >= 30050 && frontEndPort <= 30052) return rc;
    Log(kError, ctx, "HostSend failed with err code %d Shipping back canned msg to APP", rc);
    // Other front ends also receive the canned host-unreachable message as if it came from the
    // host, RID first. CannedError recognises that message as COMM_ERR_HOST_UNREACHABLE.
    const std::array<std::uint8_t, 3> rid = Rid();
    std::vector<std::uint8_t> message(rid.begin(), rid.end());
    message.insert(message.end(), std::begin(kHostUnreachable), std::end(kHostUnreachable));
    Deliver(std::move(message));
    return rc;
}

int CHostSession::SendKeepAlive() {
    char ctx[256] = {};
    Context(ctx, "CHostSession::SendKeepAlive");
    Log(kDebug, ctx, "called!");
    CHostSocket* socket = Socket();
    if (socket == nullptr) return COMM_ERR_UNKNOWN;
    // As in SendToHost, a session still in begin begins first, so the keep-alive record carries
    // the begin.
    if (SessionState() == kBegin) {
        const std::string host = socket->GetHostAddress();
        const int rc = BeginSession(host.c_str(), socket->GetPort());
        if (rc != COMM_NO_ERROR) return rc;
    }
    const int rc = BuildAndSend(nullptr, 0, true, ctx);
    Log(rc == 0 ? kInfo : kError, ctx, "returning %d!", rc);
    return rc;
}

int CHostSession::EndSession(bool wait) {
    char ctx[256] = {};
    Context(ctx, "CHostSession::EndSession");
    Log(kDebug, ctx, "called!");
    // The timer is made inactive rather than unlisted, so no keep-alive follows the terminate.
    if (m_keepAlive.Listed()) m_keepAlive.SetActive(false);
    {
        UTKTools::CGuard guard(m_headerLock);
        m_state = kTerminate;
        // The terminate goes out with the data type, whatever type the last answer left in the
        // header.
        m_header.SetErr(quil::kMsgData);
    }
    // On a connection that is down nobody can answer the TERMINATE before the record has
    // connected again: it is sent, and a stop does not wait for the answer.
    CHostSocket* socket = Socket();
    const bool answerable = socket != nullptr && socket->IsConnected();
    // As the program ends, its devices are ended one after the other, and an end that is given
    // up has nobody waiting for it: the socket awaits the answer in the caller's stead (as
    // long as the caller would have, every session's at once) and the session goes as soon as
    // its TERMINATE is on its way.
    const bool ending = platform::ProgramEnding();
    const bool handedOver = wait && answerable && (ending || platform::GivingUp());
    // The auto-reset event is cleared before the send, so a set left by an earlier terminate
    // answer cannot end this wait at once.
    m_endOfSession.Reset();
    const int rc = BuildAndSend(nullptr, 0, false, ctx, handedOver ? kTerminateWaitMs : 0);
    if (rc != COMM_NO_ERROR) return rc;
    if (handedOver) {
        Log(kInfo, ctx, "%s: the host socket awaits the response to TERMINATE",
            ending ? "Program ending" : "Given up");
        return COMM_NO_ERROR;
    }
    // Only a caller that waits on a connected socket blocks, for up to kTerminateWaitMs.
    // OnHostData sets the event when the terminate answer arrives, and a timeout returns
    // COMM_ERR_UNKNOWN.
    if (wait && answerable &&
        platform::WaitForSingleObject(m_endOfSession, kTerminateWaitMs) !=
            platform::WAIT_OBJECT_0) {
        Log(kError, ctx, "Did not receive response to TERMINATE, returning COMM_ERR_UNKNOWN");
        return COMM_ERR_UNKNOWN;
    }
    return COMM_NO_ERROR;
}

void CHostSession::StoreRidLid(const quil::CSessionHeader& header) {
    if (m_frontEnd == nullptr) return;
    // The three RID bytes and the four LID bytes are passed as raw bytes with their lengths.
    m_frontEnd->OnStoreSessionChanges(
        "RID", reinterpret_cast<const char*>(header.TerminalAddressBytes().data()), 3, this);
    m_frontEnd->OnStoreSessionChanges(
        "LID", reinterpret_cast<const char*>(header.SessionId().data()), 4, this);
}

void CHostSession::TellLniata() {
    if (m_frontEnd == nullptr) return;
    char text[7];
    {
        // The text is copied under the lock, and the front end is called only after the lock is
        // let go.
        UTKTools::CGuard guard(m_headerLock);
        std::memcpy(text, m_ridText, sizeof text);
    }
    m_frontEnd->OnResource(text);
}

int CHostSession::CannedError(const std::uint8_t* data, std::size_t length) {
    // The driver's own host-unreachable message is recognised by its bytes, before any
    // translation.
    if (length == sizeof kHostUnreachable &&
        std::memcmp(data, kHostUnreachable, sizeof kHostUnreachable) == 0)
        return COMM_ERR_HOST_UNREACHABLE;
    if (length == 0) return COMM_ERR_UNKNOWN;
    // Other messages are translated to client text, which must equal a canned text exactly. An
    // empty message gives COMM_ERR_UNKNOWN, and a failed translation gives
    // COMM_ERR_TRANLATION_FAILED.
    const std::optional<std::string> message = ToClientText({data, length});
    if (!message) return COMM_ERR_TRANLATION_FAILED;
    for (const auto& canned : kCannedErrors)
        if (*message == canned.text) return canned.result;
    return COMM_ERR_UNKNOWN;
}

void CHostSession::HandleOptionsOnReceipt(const char* ctx) {
    UTKTools::CGuard guard(m_headerLock);
    // Runs only when option 8 is present and is at least 24 bytes long.
    if (!m_option8) return;
    const int at = FindOptionOffset(m_options.data(), m_optionsLength, kOptEndToEnd);
    if (at < 0 || m_options[static_cast<std::size_t>(at) + 1] < 24) return;
    const auto start = static_cast<std::size_t>(at);
    const std::span<const std::uint8_t> option =
        std::span<const std::uint8_t>(m_options).subspan(start);
    const std::uint32_t now = CPerfClock::Instance().Get();
    std::uint32_t out = 0;
    if (!platform::ByteReader(option.subspan(2)).u32le(out)) return;
    // The round-trip delta is now minus the out time stamped at send, kept in 16 bits: now 70000
    // with out 69000 gives 1000, while a gap of 70000 gives 4464.
    const auto delta = static_cast<std::uint16_t>(now - out);
    // Written into the last two bytes of the 24-byte option, which is the cln_rout_delta field of
    // the table below.
    Overwrite(m_options, start + 22, [&](platform::ByteWriter& w) { w.u16le(delta); });
    Log(kInfo, ctx, "cln_rout_delta(%d) = Get(%d) - cln_out_time(%d)", delta, now, out);
    // The timing fields follow one another from the third byte of the option on.
    struct Field {
        const char* name;
        bool wide;
    };
    // Four wide and four narrow fields make 22 bytes, the whole body of a 24-byte option. A read
    // that runs out stops the listing.
    static constexpr Field kFields[] = {
        {"cln_out_time", true},   {"cln_qout_delta", false}, {"fep_quot_delta", false},
        {"srv_out_delta", true},  {"fep_rin_delta", false},  {"fep_rout_delta", true},
        {"cln_rin_delta", false}, {"cln_rout_delta", false},
    };
    platform::ByteReader fields(option.subspan(2));
    for (const Field& f : kFields) {
        std::uint32_t wide = 0;
        std::uint16_t narrow = 0;
        const bool read = f.wide ? fields.u32le(wide) : fields.u16le(narrow);
        if (!read) break;
        Log(kInfo, ctx, "\t%s\t-----> %u", f.name, f.wide ? wide : std::uint32_t{narrow});
    }
}

void CHostSession::Deliver(std::vector<std::uint8_t> message) {
    char ctx[256] = {};
    Context(ctx, "CHostSession::Deliver");
    HandleOptionsOnReceipt(ctx);
    // The timing option is handled even without a front end; only the handing over is skipped.
    if (m_frontEnd == nullptr) return;
    // The message is copied into a malloc block with one extra zero byte, and the length passed
    // leaves that byte out.
    auto* block = static_cast<unsigned char*>(std::malloc(message.size() + 1));
    if (block == nullptr) {
        Log(kError, ctx, "Bad recv buffer on alloc: COMM_ERR_RECONNECT! returning!");
        // A failed allocation asks the front end to reconnect instead of dropping the message
        // silently.
        m_frontEnd->OnReceive(COMM_ERR_RECONNECT);
        return;
    }
    std::memcpy(block, message.data(), message.size());
    block[message.size()] = 0;
    m_frontEnd->OnHostData(block, static_cast<unsigned int>(message.size()), this);
}

void CHostSession::OnConnectionLost() {
    char ctx[256] = {};
    Context(ctx, "CHostSession::OnConnectionLost");
    const std::uint16_t state = SessionState();
    if (state == kBegin) {
        // A begin still queued goes out on the next connection, and its answer is the
        // connect's outcome.
        CHostSocket* socket = Socket();
        // The queued begin is found by sequence id, registry index and begin kind.
        if (socket != nullptr &&
            socket->Queued({SequenceId(), static_cast<std::uint32_t>(RegistryIndex()),
                            static_cast<std::uint8_t>(kBegin)})) {
            Log(kInfo, ctx,
                "connection closed by the host before the begin was sent: it goes out "
                "on the next connection");
            return;
        }
        // The answer of a begin written cannot come on the closed connection: the connect its
        // front end waits for fails now (the default session's, as the answer would have
        // ended it), so that its client tries again instead of waiting for the next keep-alive.
        Log(kError, ctx,
            "connection closed by the host before the begin was answered: "
            "COMM_CONNECTION_RESET!");
        // Only the default session's connect is failed, because only its begin answer would have
        // reported one.
        if (m_frontEnd != nullptr && m_defaultFlag > 0)
            m_frontEnd->OnConnect(COMM_CONNECTION_RESET, true);
        return;
    }
    // A session in terminate, or in any other state, hears nothing of the loss. A maintained
    // session is told to reconnect.
    if (state != kMaintain) return;
    Log(kError, ctx, "connection closed by the host: COMM_ERR_RECONNECT!");
    if (m_frontEnd != nullptr) m_frontEnd->OnReceive(COMM_ERR_RECONNECT);
}

void CHostSession::OnHostData(const std::uint8_t* record, std::uint32_t length) {
    char ctx[256] = {};
    Context(ctx, "CHostSession::OnHostData");
    Log(kDebug, ctx, "entered");
    quil::CSessionHeader received;
    // A record that does not read as a session header, or that is shorter than its announced
    // options, is dropped before anything in the session changes.
    if (record == nullptr || !received.Read({record, length})) {
        Log(kError, ctx, "record of %u bytes has no session header, dropped", length);
        return;
    }
    const std::size_t optionBytes = received.OptionBytes();
    if (length < kHeaderBytes + optionBytes) {
        Log(kError, ctx, "record of %u bytes is shorter than its %u option bytes, dropped", length,
            static_cast<unsigned>(optionBytes));
        return;
    }
    // Any well-formed record counts as traffic and restarts the keep-alive count.
    if (m_keepAlive.Listed()) m_keepAlive.Reset();
    LogWire("Data From Host off the wire - STREAM_HEADER", record, length, true);

    const std::uint8_t state = received.Kind();
    const std::uint8_t type = received.Err();
    const std::string rid = received.TerminalAddress();
    {
        UTKTools::CGuard guard(m_headerLock);
        // The host's header becomes the session's, so its RID, LID and flags go out with the next
        // record.
        m_header = received;
        // Only a print-address request's type goes back out (with its answer); the client's
        // own records sent meanwhile must not carry an error or keep-alive type.
        if (type != quil::kMsgPrintAddress) m_header.SetErr(quil::kMsgData);
        // The options area is replaced by the host's. An invalid area is cut at its first bad
        // option and the tail zeroed, and then the flags and option count are recomputed.
        m_options.fill(0);
        std::memcpy(m_options.data(), record + kHeaderBytes, optionBytes);
        m_optionsLength = optionBytes;
        const auto log = [&](int priority, const char* text) {
            Log(static_cast<EPRIORITY>(priority), ctx, "%s", text);
        };
        if (!ValidateOptionsData(m_options.data(), m_optionsLength, log)) {
            m_optionsLength = CorrectOptionsData(m_options.data(), m_optionsLength, log);
            std::memset(m_options.data() + m_optionsLength, 0, m_options.size() - m_optionsLength);
        }
        RereadOptionFlags();
        UpdateOptionWords();
    }
    const std::uint8_t* data = record + kHeaderBytes + optionBytes;
    const std::uint32_t dataLength =
        length - static_cast<std::uint32_t>(kHeaderBytes + optionBytes);
    // The host name is read once, before the state branches, for the host-state calls below.
    const std::string host = HostSystem();

    if (state == kBegin) {
        // A begin answer of any non-error type moves the session to maintain and tells the front
        // end so for this host.
        if (!IsSessionError(type)) {
            {
                UTKTools::CGuard guard(m_headerLock);
                m_state = kMaintain;
            }
            if (m_frontEnd) m_frontEnd->SetHostState(kMaintain, host.c_str());
        }
        // The stored state digit is '1' after a successful begin and '0' after an error answer.
        char digit[2] = {static_cast<char>('0' + SessionState()), 0};
        char text[7];
        {
            UTKTools::CGuard guard(m_headerLock);
            // The received terminal address becomes the LNIATA text, cut to six characters.
            std::snprintf(m_ridText, sizeof m_ridText, "%s", rid.c_str());
            std::memcpy(text, m_ridText, sizeof text);
        }
        if (m_frontEnd) m_frontEnd->CopyLniata(text);
        if (m_frontEnd) m_frontEnd->OnStoreSessionChanges("STATE", digit, 1, this);
        Log(kInfo, ctx, "m_SessHdr.err = %d", type);
        if (!IsSessionError(type)) {
            StoreRidLid(received);
            if (m_frontEnd && m_frontEnd->GetKeepAlive()) EnsureKeepAliveTimer();
            TellLniata();
            // Only the default session reports the connect, and it does not report one for a
            // print-address answer.
            if (m_defaultFlag > 0 && type != quil::kMsgPrintAddress && m_frontEnd)
                m_frontEnd->OnConnect(COMM_NO_ERROR, true);
        } else if (m_defaultFlag > 0) {
            Log(kInfo, ctx, "uiPort = %d", static_cast<int>(m_port.load()));
            // For the default session, an error answer's text picks the connect result from the
            // canned errors, and RID and LID are stored only when that result is COMM_NO_ERROR. A
            // session that is not the default gets only the state digit and LNIATA.
            const int result = CannedError(data, dataLength);
            if (result == COMM_NO_ERROR)
                StoreRidLid(received);
            else
                Log(kError, ctx, "CONNECT FAILED with error %d", result);
            TellLniata();
            if (m_frontEnd) m_frontEnd->OnConnect(result, true);
        }
        return;
    }

    if (state == kTerminate) {
        // A data or keep-alive answer to terminate returns the session to begin, ready to begin
        // again. Any other type goes to the front end's error handler and leaves the state at
        // terminate.
        if (type == quil::kMsgData || type == quil::kMsgKeepAlive) {
            {
                UTKTools::CGuard guard(m_headerLock);
                m_state = kBegin;
            }
            if (m_frontEnd) m_frontEnd->SetHostState(kBegin, host.c_str());
        } else if (m_frontEnd) {
            (void)m_frontEnd->OnHandleError(this, data, dataLength);
        }
        if (m_keepAlive.Listed()) m_keepAlive.SetActive(false);
        Log(kInfo, ctx, "SESSION_TERMINATE. returning");
        // Whatever the answer, keep-alive is paused and a waiting EndSession is released.
        m_endOfSession.Set();
        return;
    }

    const auto resetType = [this] {
        UTKTools::CGuard guard(m_headerLock);
        m_header.SetErr(quil::kMsgData);
    };
    // A URL message reaches the front end with its data. The type is reset first, so the client's
    // next record does not carry it.
    if (type == quil::kMsgUrl && m_frontEnd) {
        resetType();
        m_frontEnd->OnURLAddress(data, dataLength);
        HandleOptionsOnReceipt(ctx);
        Log(kInfo, ctx, "UMSG_URL. returning");
        return;
    }
    if (type == quil::kMsgPrintAddress && m_frontEnd) {
        // The data is copied before it is sent back. The header still carries the print-address
        // type during the send, so the echo goes out with that type, and only then is the type
        // reset.
        std::vector<std::uint8_t> copy(data, data + dataLength);
        (void)SendToHost(copy.data(), dataLength);
        resetType();
        m_frontEnd->OnURLAddress(copy.data(), dataLength);
        HandleOptionsOnReceipt(ctx);
        Log(kInfo, ctx, "PRINT_URL. returning");
        return;
    }
    if (type == quil::kMsgKeepAlive) {
        // A keep-alive answer lists and restarts the timer, then goes on through delivery like
        // data.
        EnsureKeepAliveTimer();
    } else if (IsSessionError(type) && m_frontEnd) {
        // A session error that the front end handles restores the received state and ends here.
        // One it does not handle goes on to delivery.
        if (m_frontEnd->OnHandleError(this, data, dataLength)) {
            {
                UTKTools::CGuard guard(m_headerLock);
                m_state = state;
                m_header.SetErr(quil::kMsgData);
            }
            m_frontEnd->SetHostState(state, host.c_str());
            Log(kInfo, ctx, "SESSION ERROR of %d. returning", type);
            return;
        }
    } else {
        resetType();
    }

    bool ridChanged = false;
    char text[7];
    std::snprintf(text, sizeof text, "%s", rid.c_str());
    {
        UTKTools::CGuard guard(m_headerLock);
        // The address is compared with the stored LNIATA text. A change is stored under the lock,
        // and the front end is told after the lock is let go.
        if (std::strcmp(text, m_ridText) != 0) {
            std::memcpy(m_ridText, text, sizeof text);
            ridChanged = true;
        }
    }
    // A new address, or a front end that holds another one, is told before the delivery.
    if (m_frontEnd && (ridChanged || m_frontEnd->FrontEndLniata() != text)) {
        // A changed RID is also stored. A front end that holds another LNIATA is only brought up
        // to date.
        if (ridChanged)
            m_frontEnd->OnStoreSessionChanges(
                "RID", reinterpret_cast<const char*>(received.TerminalAddressBytes().data()), 3,
                this);
        m_frontEnd->CopyLniata(text);
        TellLniata();
    }

    // A record without data still has its timing option handled.
    if (dataLength == 0) {
        HandleOptionsOnReceipt(ctx);
        Log(kInfo, ctx, "no data. returning");
        return;
    }
    // The front end is asked about accumulation for every record, so its answer may differ between
    // segments.
    const bool accumulating = m_frontEnd != nullptr && m_frontEnd->GetAccumulateMsg();
    // The strategy calls back MessageRid, Accumulation, Deliver, AskNextPart or RejectSegment.
    m_strategy->Process(*this, data, dataLength, accumulating);
    Log(kInfo, ctx, "returning");
}

bool CHostSession::SetSessionOptions(int option, int value) {
    char ctx[256] = {};
    Context(ctx, "CHostSession::SetSessionOptions");
    Log(kDebug, ctx, "called!");
    // The whole switch runs under the header lock, and NewSequenceId takes that lock again on the
    // same thread.
    UTKTools::CGuard guard(m_headerLock);
    switch (option) {
        case 2:
        case 3: {
            // Option 2 adds or removes the 24-byte end-to-end option, and option 3 the 4-byte
            // debugging option. Values other than 0 and 1 are refused.
            const std::uint8_t type = option == 2 ? kOptEndToEnd : kOptDebug;
            if (value == 1) {
                AddOption(type, option == 2 ? 24 : 4);
            } else if (value == 0) {
                RemoveOption(type);
                if (option == 2) Log(kInfo, ctx, "OPTIONUPDATE: RemoveOption8");
            } else {
                Log(kError, ctx,
                    option == 2
                        ? "QUIL_END_TO_END_DBG: Invalid iDrvValue parameter %d! returning false"
                        : "QUIL_DEBUGGING_OPTION: Invalid iDrvValue parameter %d! returning false",
                    value);
                return false;
            }
            break;
        }
        case 4:
            // Option 4 sets the header's segment override and returns at once.
            if (value == 1) {
                m_header.SetSegmentOverride(true);
                Log(kInfo, ctx, "MSG_SIZE_OVERRIDE = OVERRIDE_DEF_MSG_SIZE! returning true");
                return true;
            }
            if (value == 0) {
                m_header.SetSegmentOverride(false);
                Log(kInfo, ctx, "MSG_SIZE_OVERRIDE = DEFAULT_MSG_SIZE! returning true");
                return true;
            }
            Log(kError, ctx, "MSG_SIZE_OVERRIDE: Invalid iDrvValue %d! returning false", value);
            return false;
        case 5:
            // Option 5 takes a new sequence id and rewrites the routing option with it.
            NewSequenceId();
            break;
        default:
            Log(kError, ctx, "Invalid iDrvOption parameter %d! returning false", option);
            return false;
    }
    Log(kInfo, ctx, "returning true");
    return true;
}

const char* CHostSession::GetSessionData() {
    CHostSocket* socket = Socket();
    if (socket == nullptr) {
        // Without a socket an empty string is returned.
        m_sessionInfo.clear();
        return m_sessionInfo.c_str();
    }
    // The returned pointer stays valid until the next call, because the text lives in
    // m_sessionInfo. Fields are run together, as in RID=0A0B0CLID=00000001, with HOSTSYS= and the
    // host address last.
    char text[256];
    {
        UTKTools::CGuard guard(m_headerLock);
        const auto& rid = m_header.TerminalAddressBytes();
        const auto& lid = m_header.SessionId();
        std::snprintf(
            text, sizeof text,
            "PROTOCOL=QUIL/RID=%2.2X%2.2X%2.2XLID=%2.2X%2.2X%2.2X%2.2XLNIATA=%sHOSTSYS=%s", rid[0],
            rid[1], rid[2], lid[0], lid[1], lid[2], lid[3], m_ridText, socket->GetHostAddress());
    }
    m_sessionInfo = text;
    return m_sessionInfo.c_str();
}

QUILOptionsState* CHostSession::GetElementState(int element, QUILOptionsState* state) {
    char ctx[256] = {};
    Context(ctx, "CHostSession::GetElementState");
    // Only element 0, the options area, is known. A null state or an empty area also gives null.
    if (element != 0) {
        Log(kError, ctx, "Request made for an unrecognized element type (%d)", element);
        return nullptr;
    }
    if (state == nullptr) return nullptr;
    UTKTools::CGuard guard(m_headerLock);
    if (m_optionsLength == 0) return nullptr;
    std::size_t length = m_optionsLength;
    // The length is capped at 60 with a warning before the copy, and the rest of the caller's area
    // is zeroed.
    if (length > kMaxOptionsData) {
        Log(kWarn, ctx, "option data size is (%d)", static_cast<int>(length));
        length = kMaxOptionsData;
    }
    std::memset(state->data, 0, sizeof state->data);
    std::memcpy(state->data, m_options.data(), length);
    state->length = static_cast<std::uint32_t>(length);
    return state;
}

bool CHostSession::SetElementState(int element, const void* data) {
    char ctx[256] = {};
    Context(ctx, "CHostSession::SetElementState");
    if (element != 0) {
        Log(kError, ctx, "Request made to set an unrecognized element type (%d)", element);
        return false;
    }
    UTKTools::CGuard guard(m_headerLock);
    // The old options are cleared first, so a null pointer just clears them, and a repaired input
    // leaves only what survived the repair.
    m_options.fill(0);
    m_optionsLength = 0;
    RereadOptionFlags();
    UpdateOptionWords();
    if (data == nullptr) {
        Log(kInfo, ctx, "OPTIONUPDATE: options data cleared");
        return true;
    }
    std::uint32_t given = 0;
    // The input is a 32-bit length in native byte order followed by that many option bytes. The
    // length is capped at 64 before the copy.
    std::memcpy(&given, data, sizeof given);
    std::array<std::uint8_t, 64> bytes{};
    const std::size_t length = std::min<std::size_t>(given, bytes.size());
    std::memcpy(bytes.data(), static_cast<const std::uint8_t*>(data) + sizeof given, length);
    const auto log = [&](int priority, const char* text) {
        Log(static_cast<EPRIORITY>(priority), ctx, "%s", text);
    };
    // An invalid area is cut at its first bad option and then held to 60 bytes. A given length of
    // 100 reads 64 bytes, which fail the check, and CorrectOptionsData clamps them to 60 before
    // cutting.
    std::size_t keep = length;
    if (!ValidateOptionsData(bytes.data(), length, log))
        keep = CorrectOptionsData(bytes.data(), length, log);
    keep = std::min(keep, kMaxOptionsData);
    std::memcpy(m_options.data(), bytes.data(), keep);
    m_optionsLength = keep;
    Log(kInfo, ctx, "OPTIONUPDATE: %d bytes of option data set", static_cast<int>(keep));
    RereadOptionFlags();
    UpdateOptionWords();
    Log(kInfo, ctx,
        m_option7 ? "opt 7 found and set. returning!" : "opt 7 not found and unset. returning!");
    Log(kInfo, ctx,
        m_option8 ? "opt 8 found and set. returning!" : "opt 8 not found and unset. returning!");
    return true;
}

void CHostSession::LogKeepAliveUnanswered(std::uint32_t start, std::uint32_t now) {
    // Called by the keep-alive thread with the list lock held. The line records the timer's start,
    // the present count and the session's flags.
    Log(UTKLogger::CPriority::DEBUG, "KeepAliveThrdProc",
        "No response received, resetting timer! TimerCount=%u, CurrentCount=%u "
        "Default=%d, Port=%d Active=%d C20Outstanding=%d",
        start, now, DefaultFlag(), static_cast<int>(Port()), IsActive() ? 1 : 0,
        C20Outstanding() ? 1 : 0);
}

void CHostSession::SendKeepAliveProbe() {
    static constexpr std::uint8_t kPrinterStatusRequest[5] = {0xC3, 0x6F, 0xF2, 0xF0, 0x4E};
    // On port 30051, an active session that is not the default one, or that has C20Outstanding
    // set, sends this fixed status request as data instead of a keep-alive. Both paths begin the
    // session first when it is still in begin.
    const bool printerRequest =
        Port() == 30051 && IsActive() && (DefaultFlag() == 0 || C20Outstanding());
    if (printerRequest)
        (void)SendToHost(kPrinterStatusRequest, sizeof kPrinterStatusRequest);
    else
        (void)SendKeepAlive();
}

bool CHostSession::MayStopKeepAlive() {
    CMFECallback* frontEnd = FrontEnd();
    // Without a front end the timer may stop. On port 30051 the front end decides, and on any
    // other port this returns false.
    return frontEnd == nullptr || (Port() == 30051 && frontEnd->AgreesToStopKeepAlive(this));
}

void CHostSession::AskNextPart() {
    // Sent as one data byte through SendToHost, so a session still in begin begins first.
    static constexpr std::uint8_t kNextPart = 0x6D;
    (void)SendToHost(&kNextPart, 1);
}

void CHostSession::RejectSegment(int lastByte) {
    constexpr int kErrBadMessage = 1053;
    char ctx[256] = {};
    Context(ctx, "CEOMStrategy::Process");
    Log(kError, ctx, "Invalid EOM (%d)", lastByte);
    // The partial message is dropped and its memory released before the front end hears error
    // 1053.
    m_accumulation.clear();
    m_accumulation.shrink_to_fit();
    if (m_frontEnd != nullptr) m_frontEnd->OnReceive(kErrBadMessage);
}

const char* CHostSession::ReadSetting(const char* section, const char* key, char* buffer,
                                      unsigned int size) {
    // Returns null on success and a short text naming what is missing otherwise. The buffer is
    // zeroed first and its last byte forced to zero after the read, so size must be at least 1.
    CMFECallback* frontEnd = m_frontEnd;
    CDriverLink* driver = frontEnd != nullptr ? frontEnd->GetHostDrvInterface() : nullptr;
    if (frontEnd == nullptr) return "pMFE == NULL, returning 0";
    if (driver == nullptr) return "pInt == NULL, returning 0";
    std::memset(buffer, 0, size);
    unsigned int length = size;
    (void)driver->OnGetCfgInfo(section, key, buffer, &length);
    buffer[size - 1] = '\0';
    return nullptr;
}

}  // namespace quildrv
