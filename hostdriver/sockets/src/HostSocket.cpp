/*
 * Carries session records between the driver's sessions and a host over one TCP connection, using
 * two worker threads. SendMsg registers any awaited answer, queues the record and posts
 * m_sendQueueSem. The send thread acts on close requests raised by the network callbacks, opens
 * the connection when needed, stamps and writes records, and turns records it cannot deliver into
 * kHostUnreachable replies. OnReceive cuts the stream into records with m_reader and queues their
 * bodies. The receive thread hands each body to the session named by its routing option, expires
 * awaited answers and runs the insurance keep-alive check. Terminate sets m_quit, wakes and joins
 * both threads, then closes the connection and clears the queues.
 */
#include "hostdriver/HostSocket.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "hostdriver/PerfClock.h"
#include "hostdriver/SocketSessions.h"
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/Clock.h"
#include "platform/SocketAddress.h"
#include "platform/Text.h"
#include "platform/Wait.h"
#include "platform/WinsockError.h"
#include "quil/SessionOption.h"
#include "quil/StreamHeader.h"
#include "session/DriverAbi.h"

namespace quildrv {

namespace {

// Trace priorities. A message is written only when its priority is at or below the threshold and
// the threshold is not 0.
constexpr int kFatal = 100;
constexpr int kAlert = 200;
constexpr int kError = 400;
constexpr int kWarn = 500;
constexpr int kInfo = 700;
constexpr int kDebug = 800;

// Bytes read per Receive call in OnReceive.
constexpr std::size_t kReadBufferSize = 64 * 1024;
// Option type of the end-to-end option that StampEndToEnd rewrites.
constexpr std::uint8_t kOptionEndToEnd = 8;
// Record type (byte 2 of the session header) that HandleNoHostSituation answers only on ports
// 30051 and 30052.
constexpr std::uint8_t kTypeKeepAlive = 3;
// Record type that PassMFEObjectHisData logs as a keep-alive when the record carries no routing.
constexpr std::uint8_t kTypeSocketKeepAlive = 7;

// The option area of a record that starts at its session header, cut to the record.
std::span<const std::uint8_t> OptionArea(const std::uint8_t* record, std::size_t length) {
    // Byte 1 of the session header gives the area's start in its high nibble and its size in its
    // low nibble, both in 4-byte words; for example, 0x21 gives an area of 4 bytes starting at
    // byte 8. An area starting at or past the end is empty, and one running past the end is cut
    // short.
    if (record == nullptr || length < 2) return {};
    const std::size_t start = std::size_t{static_cast<std::uint8_t>(record[1] >> 4)} * 4;
    const std::size_t size = std::size_t{static_cast<std::uint8_t>(record[1] & 0x0F)} * 4;
    if (start >= length) return {};
    return {record + start, std::min(size, length - start)};
}

// Where the first option of a type starts within the record, or npos. The walk ends at an
// option of length 0 or 1 and never leaves the area.
std::size_t FindOption(const std::uint8_t* record, std::size_t length, std::uint8_t type) {
    const auto area = OptionArea(record, length);
    // The callback returns false to stop the walk at the first match, and true to go on.
    std::size_t found = std::string::npos;
    (void)quil::WalkOptions(area, [&](std::span<const std::uint8_t> option) {
        if (option[0] != type) return true;
        found = static_cast<std::size_t>(option.data() - record);
        return false;
    });
    return found;
}

// What the host's answer to a record (from its session header on) carries back: the record's
// routing and session kind; nothing for a record without routing.
std::optional<CAwaitedAnswers::Key> AnswerKey(const std::uint8_t* record, std::size_t length) {
    // A record without a routing option is not awaited. The kind is the low nibble of byte 0, so
    // two records with the same routing but different kinds have different keys.
    CAwaitedAnswers::Key key;
    if (!GetIndexFromOpt3Data(key.sequenceId, key.index, record, length)) return std::nullopt;
    key.kind = static_cast<std::uint8_t>(record[0] & 0x0F);
    return key;
}

}  // namespace

// Takes the sequence id and index from the routing option in the record's option area. Both
// outputs are left untouched when there is no routing option.
bool GetIndexFromOpt3Data(std::uint16_t& sequenceId, std::uint32_t& index,
                          const std::uint8_t* record, std::size_t length) {
    const auto routing = quil::RoutingOption::Find(OptionArea(record, length));
    if (!routing) return false;
    sequenceId = routing->sequenceId;
    index = routing->index;
    return true;
}

// Overwrites the 16-bit field at fieldOffset in the end-to-end option with now minus the 32-bit
// time stored at offset 2. Both values are cut to 16 bits, so the difference wraps: now 0x10005
// and a stored 0xFFFE give 7. outTime receives the stored time.
bool StampEndToEnd(std::uint8_t* record, std::size_t length, std::size_t fieldOffset,
                   std::uint32_t now, std::uint32_t* outTime) {
    const std::size_t at = FindOption(record, length, kOptionEndToEnd);
    // The option's own length (byte 1) must be at least 24. That keeps the two bytes at field
    // offset 6 (send) and 20 (receive) inside the option.
    if (at == std::string::npos || record[at + 1] < 24) return false;
    // The walk kept the option within the record; numbers inside it are little-endian.
    const std::span<std::uint8_t> option(record + at, record[at + 1]);
    std::uint32_t out = 0;
    if (!platform::ByteReader(option.subspan(2)).u32le(out)) return false;
    const auto delta = static_cast<std::uint16_t>(static_cast<std::uint16_t>(now) -
                                                  static_cast<std::uint16_t>(out));
    std::vector<std::uint8_t> bytes;
    platform::ByteWriter(bytes, option.size() - fieldOffset).u16le(delta);
    std::copy(bytes.begin(), bytes.end(),
              option.begin() + static_cast<std::ptrdiff_t>(fieldOffset));
    if (outTime != nullptr) *outTime = out;
    return true;
}

// Drops the stream header and stamps the end-to-end field at offset 20 with the receive time. A
// record no longer than the stream header gives an empty body.
std::vector<std::uint8_t> ReceivedRecordBody(std::span<const std::uint8_t> record,
                                             std::uint32_t now) {
    if (record.size() <= quil::kStreamHeaderSize) return {};
    std::vector<std::uint8_t> body(record.begin() + quil::kStreamHeaderSize, record.end());
    StampEndToEnd(body.data(), body.size(), 20, now);
    return body;
}

// m_reader splits the stream into records of at most kMaxRecordLength under kHostStreamRules.
// m_callback points at this object until Terminate clears it.
CHostSocket::CHostSocket() : m_reader(quil::kMaxRecordLength, kHostStreamRules) {
    UTKTools::CGuard guard(m_callbackLock);
    m_callback = this;
}

CHostSocket::~CHostSocket() {
    Terminate();
}

// Formats into a 1024-byte buffer, which vsnprintf truncates if the text is longer. The result is
// passed on as a "%s" argument so it is not formatted a second time.
void CHostSocket::Trace(int priority, const char* method, const char* format, ...) {
    if (TraceThreshold() == 0 || priority > TraceThreshold()) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    WriteSocketTrace(priority, method, "%s", text);
}

bool CHostSocket::Init(const char* host, std::uint32_t port) {
    m_host = host != nullptr ? host : "";
    m_port = port;
    SetTracePrefix();
    // Without the session registry nothing could be delivered, so Init fails before any thread
    // starts.
    m_sessions = CurrentSocketSessions();
    if (m_sessions == nullptr) return false;
    // The trace threshold is read by the send thread as it starts: reading it here would take
    // the entry lock of session 0 under the caller's front-end locks, while a receive thread
    // delivering to that session may be waiting for those.
    const char* method = "CHostSocket::Init";
    Trace(kDebug, method, "Init Host=\"%s\" Port=%d", m_host.c_str(), static_cast<int>(port));
    m_readBuffer.resize(kReadBufferSize);
    // Threads are started under m_stateLock, the lock SendMsg and QueueReceived hold while they
    // check m_quit and restart a thread.
    UTKTools::CGuard guard(m_stateLock);
    m_quit = false;
    if (!m_sendThread.Start(&CHostSocket::SendThreadProc, this)) {
        Trace(kFatal, method, "Unable to start SendThreadProc, returning false!");
        return false;
    }
    Trace(kInfo, method, "SendThreadProc started");
    // If this start fails, the send thread already started keeps running until Terminate.
    if (!m_recvThread.Start(&CHostSocket::RecvThreadProc, this)) {
        Trace(kFatal, method, "Unable to start RecvThreadProc, returning false!");
        return false;
    }
    Trace(kInfo, method, "RecvThreadProc started");
    Trace(kInfo, method, "returning true!");
    return true;
}

// Only the first call does the teardown. A later call clears m_callback again and returns.
void CHostSocket::Terminate() {
    const char* method = "CHostSocket::Terminate";
    {
        UTKTools::CGuard guard(m_callbackLock);
        m_callback = nullptr;
    }
    {
        UTKTools::CGuard guard(m_stateLock);
        if (m_terminated) {
            Trace(kDebug, method, "already called, returning!");
            return;
        }
        m_terminated = true;
        m_quit = true;
    }
    // Both threads are woken after m_quit is set, so each next checks m_quit and ends. The connect
    // condition is set so a send thread inside OpenSocket does not wait out kConnectWaitMs.
    m_sendQueueSem.Post();
    Trace(kDebug, method, "posting RecvQueueSem");
    m_recvQueueSem.Post();
    m_connectCondition.Set();
    // Stop joins both threads before the connection and queues they use are torn down.
    m_sendThread.Stop();
    m_recvThread.Stop();
    // The connection goes with the threads that used it.
    Close();
    {
        UTKTools::CGuard guard(m_sendQueueLock);
        // Records still in either queue are dropped without any reply.
        m_sendQueue.clear();
    }
    {
        UTKTools::CGuard guard(m_recvQueueLock);
        m_recvQueue.clear();
    }
    ResetTracePrefix();
    m_sessions = nullptr;
    Trace(kDebug, method, "returning!");
}

// A socket that is quitting refuses the record. Otherwise the send thread is restarted if it has
// ended (a no-op while it runs). When awaitAnswerMs is nonzero and the record has routing, its
// answer key is registered with a deadline awaitAnswerMs from now. The record is then queued and
// the thread woken.
int CHostSocket::SendMsg(std::vector<std::uint8_t> record, platform::DWORD awaitAnswerMs) {
    const char* method = "CHostSocket::SendMsg";
    {
        UTKTools::CGuard guard(m_stateLock);
        if (m_quit) {
            Trace(kError, method, "returning COMM_ERR_NOCONNECTION!");
            return COMM_ERR_NOCONNECTION;
        }
        if (!m_sendThread.Start(&CHostSocket::SendThreadProc, this)) {
            Trace(kError, method, "SendThreadProc failed to restart. returning COMM_SEND_FAILED");
            return COMM_SEND_FAILED;
        }
    }
    std::optional<CAwaitedAnswers::Key> awaited;
    if (awaitAnswerMs != 0 && record.size() > quil::kStreamHeaderSize)
        awaited = AnswerKey(record.data() + quil::kStreamHeaderSize,
                            record.size() - quil::kStreamHeaderSize);
    // Awaited before the record can go out, so that its answer cannot come first.
    if (awaited) m_awaited.Add(*awaited, platform::CurrentClock().NowMs() + awaitAnswerMs);
    // push_back may throw on allocation. The awaited entry added above is taken back, so nothing
    // waits for an answer to a record that was never queued.
    try {
        UTKTools::CGuard guard(m_sendQueueLock);
        m_sendQueue.push_back(std::move(record));
    } catch (...) {
        if (awaited) (void)m_awaited.Take(*awaited);
        Trace(kError, method, "returning COMM_ERR_OUTOFMEMORY!");
        return COMM_ERR_OUTOFMEMORY;
    }
    m_sendQueueSem.Post();
    Trace(kDebug, method, "returning COMM_NO_ERROR!");
    return COMM_NO_ERROR;
}

// Whether a record with this answer key is still in the send queue, not yet taken by the send
// thread.
bool CHostSocket::Queued(const CAwaitedAnswers::Key& key) {
    UTKTools::CGuard guard(m_sendQueueLock);
    return std::any_of(m_sendQueue.begin(), m_sendQueue.end(), [&](const auto& record) {
        if (record.size() <= quil::kStreamHeaderSize) return false;
        const auto queued = AnswerKey(record.data() + quil::kStreamHeaderSize,
                                      record.size() - quil::kStreamHeaderSize);
        return queued && *queued == key;
    });
}

bool CHostSocket::IsConnected() {
    UTKTools::CGuard guard(m_connectionLock);
    return m_connected;
}

void CHostSocket::SetConnected(bool connected) {
    UTKTools::CGuard guard(m_connectionLock);
    m_connected = connected;
}

bool CHostSocket::IsDottedAddress(const char* text) {
    return text != nullptr && platform::InetAddr(text).has_value();
}

void CHostSocket::RequestClose() {
    UTKTools::CGuard guard(m_closeLock);
    m_closeRequested = true;
}

// Runs on the send thread. Connect starts the connection, and OnConnect reports the outcome
// through the connected flag and m_connectCondition. The condition is reset before Connect so an
// earlier signal is not taken as this attempt's.
int CHostSocket::OpenSocket() {
    const char* method = "CHostSocket::OpenSocket";
    if (m_host.empty() || m_port == 0) {
        Trace(kError, method, "returning COMM_ERR_BADINPUT!");
        return COMM_ERR_BADINPUT;
    }
    if (IsConnected()) {
        Trace(kDebug, method, "Already connected! Returning COMM_NO_ERROR!");
        return COMM_NO_ERROR;
    }
    // The network thread is not running here (the connection is closed), so the reader is ours.
    m_reader.Reset();
    m_connectCondition.Reset();
    if (!Connect(m_host.c_str(), m_port)) {
        const int error = TakeLastError();
        Trace(kError, method, "Connect TCP error %d", error);
        // Errors from WSAHOST_NOT_FOUND through WSANO_DATA are name-lookup failures and are
        // reported as DNS errors.
        if (error >= platform::WSAHOST_NOT_FOUND && error <= platform::WSANO_DATA) {
            Trace(kError, method, "returning COMM_ERR_DNSERROR!");
            return COMM_ERR_DNSERROR;
        }
        Trace(kError, method, "returning COMM_CONNECT_FAILED!");
        return COMM_CONNECT_FAILED;
    }
    const platform::DWORD waited =
        platform::WaitForSingleObject(m_connectCondition, kConnectWaitMs);
    // A timeout, a failed wait, or OnConnect reporting an error all give COMM_CONNECT_FAILED.
    if (waited == platform::WAIT_OBJECT_0 && IsConnected()) {
        Trace(kDebug, method, "returning COMM_NO_ERROR!");
        return COMM_NO_ERROR;
    }
    Trace(kError, method, "returning COMM_CONNECT_FAILED!");
    return COMM_CONNECT_FAILED;
}

int CHostSocket::CloseSocket() {
    SetConnected(false);
    Close();
    // Nothing more is answered on this connection; a record still queued goes out on the next.
    m_awaited.GiveUpWritten();
    return COMM_NO_ERROR;
}

// On timeout, the number still awaited is logged and false is returned.
bool CHostSocket::WaitForAnswers(platform::DWORD timeoutMs) {
    if (m_awaited.WaitForNone(timeoutMs)) return true;
    Trace(kError, "CHostSocket::WaitForAnswers", "%u awaited answers did not come in %u ms",
          static_cast<unsigned>(m_awaited.Count()), static_cast<unsigned>(timeoutMs));
    return false;
}

// Any nonzero error means not connected. The condition is set either way, so OpenSocket stops
// waiting.
void CHostSocket::OnConnect(int error) {
    Trace(kDebug, "CHostSocket::OnConnect", "called! ErrorCode = %d", error);
    SetConnected(error == 0);
    m_connectCondition.Set();
    Trace(kDebug, "CHostSocket::OnConnect", "returning.");
}

// The close itself happens on the send thread. Posting its semaphore wakes it even when no record
// is queued.
void CHostSocket::AskToClose() {
    RequestClose();
    m_sendQueueSem.Post();
}

// The send thread turns this flag into CloseIfUnused, which closes only if nothing is awaited and
// no session uses the socket.
void CHostSocket::AskToCloseIfUnused() {
    {
        UTKTools::CGuard guard(m_closeLock);
        m_closeIfUnused = true;
    }
    m_sendQueueSem.Post();
}

void CHostSocket::CloseIfUnused() {
    // Looked at again here, where the connection is closed: a session that began on the
    // socket since it was asked keeps it open.
    if (!m_awaited.None() || !IsConnected() || m_sessions == nullptr || m_sessions->AnyOn(this))
        return;
    Trace(kInfo, "SendThreadProc", "no answer awaited and no session on the socket, closing");
    (void)CloseSocket();
}

// Marks the loss as coming from the host. After closing, the send thread then tells the sessions
// through ConnectionLostOn.
void CHostSocket::OnClose(int error) {
    Trace(kDebug, "CHostSocket::OnClose", "called! ErroCode=%d", error);
    {
        UTKTools::CGuard guard(m_closeLock);
        m_closeRequested = true;
        m_lostByHost = true;
    }
    m_sendQueueSem.Post();
}

// A receive error is handled like a close by the host. Otherwise each complete record m_reader
// produces from the bytes read is stripped of its stream header, stamped with the receive time and
// queued for the receive thread.
void CHostSocket::OnReceive(int error) {
    const char* method = "CHostSocket::OnReceive";
    if (error != 0) {
        {
            UTKTools::CGuard guard(m_closeLock);
            m_closeRequested = true;
            m_lostByHost = true;
        }
        m_sendQueueSem.Post();
        Trace(kError, method, "iErrorCode=%d. returning!", error);
        return;
    }
    const int n = Receive(m_readBuffer.data(), m_readBuffer.size());
    // A failed or empty Receive ends the call without asking for a close.
    if (n <= 0) return;
    const bool good = m_reader.Feed(
        std::span<const std::uint8_t>(m_readBuffer.data(), static_cast<std::size_t>(n)),
        [this](std::span<const std::uint8_t> record) {
            QueueReceived(ReceivedRecordBody(record, CPerfClock::Instance().Get()));
        });
    // A stream the reader rejects is closed by the send thread, which then sends each session's
    // keep-alive so they connect again.
    if (!good) {
        {
            UTKTools::CGuard guard(m_closeLock);
            m_closeRequested = true;
            m_streamBroken = true;
        }
        m_sendQueueSem.Post();
        Trace(kError, method, "%s! returning.",
              m_reader.error() == quil::RecordReader::Error::BadStreamHeader
                  ? "Invalid stream header"
                  : quil::RecordReader::ErrorText(m_reader.error()));
    }
}

// Restarts the receive thread if it has ended, unless quitting. The record is queued even if that
// start fails.
void CHostSocket::QueueReceived(std::vector<std::uint8_t> record) {
    const char* method = "CHostSocket::QueueReceived";
    {
        UTKTools::CGuard guard(m_stateLock);
        if (!m_quit && !m_recvThread.Start(&CHostSocket::RecvThreadProc, this))
            Trace(kError, method, "RecvThreadProc failed to start");
    }
    {
        UTKTools::CGuard guard(m_recvQueueLock);
        m_recvQueue.push_back(std::move(record));
    }
    // Counts records for InsuranceCheck, which treats any arrival since its last turn as activity.
    ++m_recordsReceived;
    Trace(kDebug, method, "posting RecvQueueSem");
    m_recvQueueSem.Post();
}

unsigned CHostSocket::SendThreadProc(void* argument) {
    return static_cast<CHostSocket*>(argument)->RunSendThread();
}

unsigned CHostSocket::RunSendThread() {
    const char* method = "SendThreadProc";
    // The trace threshold is read here at thread start and again before each send; the comment in
    // Init explains why it is not read there.
    UpdateTraceThreshold();
    for (;;) {
        m_sendAlive = 1;
        {
            UTKTools::CGuard guard(m_stateLock);
            if (m_quit) {
                Trace(kDebug, method, "terminating. pHostSock->m_bQuit == true");
                return 0;
            }
        }
        Trace(kDebug, method, "waiting!");
        if (m_sendQueueSem.Wait() != UTKTools::EWAIT_SIGNALED) {
            Trace(kError, method, "terminating. RC_ERROR");
            return 0;
        }
        Trace(kDebug, method, "RC_SIGNALLED!");
        // All four flags are read and cleared together under m_closeLock. A request raised after
        // this turn read them comes with its own post, so the next wakeup sees it.
        bool closeRequested = false;
        bool streamBroken = false;
        bool lostByHost = false;
        bool closeIfUnused = false;
        {
            UTKTools::CGuard guard(m_closeLock);
            closeRequested = m_closeRequested;
            streamBroken = m_streamBroken;
            lostByHost = m_lostByHost;
            closeIfUnused = m_closeIfUnused;
            m_closeRequested = false;
            m_streamBroken = false;
            m_lostByHost = false;
            m_closeIfUnused = false;
        }
        // An explicit close takes precedence over close-if-unused. After either, a queued record
        // below reopens the connection.
        if (closeRequested)
            (void)CloseSocket();
        else if (closeIfUnused)
            CloseIfUnused();
        if (lostByHost && m_sessions != nullptr) {
            // The sessions would learn of it only when they next send, and a printer only
            // answers: their clients hear of it now and connect again.
            Trace(kInfo, method, "connection closed by the host, telling its sessions");
            m_sessions->ConnectionLostOn(this);
        } else if (streamBroken && m_sessions != nullptr) {
            // The host reaches a session of a broken stream only once the session is heard
            // from on a new connection: each sends its keep-alive now, which connects again,
            // instead of after its quiet time.
            Trace(kInfo, method, "connecting again for the sessions of the broken stream");
            m_sessions->SendKeepAliveOn(this);
        }

        std::vector<std::uint8_t> record;
        {
            UTKTools::CGuard guard(m_sendQueueLock);
            // A wakeup with an empty queue was for the flags or for Terminate, and goes back to
            // the m_quit check.
            if (m_sendQueue.empty()) {
                Trace(kDebug, method, "List is Empty, continuing");
                continue;
            }
            record = std::move(m_sendQueue.front());
            m_sendQueue.pop_front();
        }
        {
            UTKTools::CGuard guard(m_stateLock);
            // Checked again after taking a record, so Terminate does not wait for a connect or
            // send. The record taken is dropped.
            if (m_quit) return 0;
        }
        // The insurance settings are read before each send until they are known, because the read
        // does not wait for a busy session.
        if (m_insuranceMode == kInsuranceUnread) ReadSocketInsurance();
        UpdateTraceThreshold();

        if (!IsConnected()) {
            Trace(kDebug, method, "calling OpenSocket");
            if (OpenSocket() != COMM_NO_ERROR) {
                Trace(kError, method, "OpenSocket failed, draining Send queue");
                // When the host cannot be reached, this record and every other queued record are
                // answered as unreachable. The queue is swapped out under the lock, so the lock is
                // not held while the replies are built.
                HandleNoHostSituation(record);
                std::deque<std::vector<std::uint8_t>> rest;
                {
                    UTKTools::CGuard guard(m_sendQueueLock);
                    rest.swap(m_sendQueue);
                }
                for (const auto& r : rest) HandleNoHostSituation(r);
                (void)CloseSocket();
                Trace(kError, method, "OpenSocket failed, Send queue drained");
                continue;
            }
            Trace(kDebug, method, "OpenSocket finished successfully");
        }
        RestartNetworkThread();
        // Stamps the send time at field offset 6 of the end-to-end option. The awaited entry is
        // marked written before the write, so a close from here on (GiveUpWritten) stops waiting
        // for its answer.
        if (record.size() > quil::kStreamHeaderSize) {
            StampEndToEnd(record.data() + quil::kStreamHeaderSize,
                          record.size() - quil::kStreamHeaderSize, 6, CPerfClock::Instance().Get());
            if (const auto key = AnswerKey(record.data() + quil::kStreamHeaderSize,
                                           record.size() - quil::kStreamHeaderSize))
                m_awaited.MarkWritten(*key);
        }

        // A failed first send answers the record as unsent and closes the socket. Any close
        // request pending at this point is cleared, since the connection has just been closed.
        const int sent = Send(record.data(), record.size());
        if (sent < 0) {
            const int error = TakeLastError();
            HandleNoHostSituation(record);
            (void)CloseSocket();
            UTKTools::CGuard guard(m_closeLock);
            m_closeRequested = false;
            Trace(kError, method, "Primary Send failed. Socket closed! Last TCP error = %d", error);
            continue;
        }
        // The rest of a record goes out once the socket can take it, within a bounded wait; a
        // record that cannot be finished ends the connection and is answered as unsent.
        const auto done = static_cast<std::size_t>(sent);
        // A partial send passes the rest to SendRest, which waits at most kSendRestWaitMs.
        if (done < record.size() &&
            !SendRest(record.data() + done, record.size() - done, kSendRestWaitMs)) {
            const int error = TakeLastError();
            HandleNoHostSituation(record);
            (void)CloseSocket();
            UTKTools::CGuard guard(m_closeLock);
            m_closeRequested = false;
            Trace(kAlert, method, "Retry Send failed. Socket closed! Last TCP error = %d", error);
        }
    }
}

// Builds a reply as if the host had sent it: the record's session header and option area (cut to
// the bytes present), with byte 2 set to 0xFF and kHostUnreachable appended. The reply is queued
// for the receive thread. Keep-alive records get no reply, except on ports 30051 and 30052.
void CHostSocket::HandleNoHostSituation(const std::vector<std::uint8_t>& wireRecord) {
    const char* method = "CHostSocket::HandleNoHostSituation";
    if (wireRecord.size() < quil::kRecordHeaderSize) return;
    const std::uint8_t* header = wireRecord.data() + quil::kStreamHeaderSize;
    const std::size_t available = wireRecord.size() - quil::kStreamHeaderSize;
    if (header[2] == kTypeKeepAlive && m_port != 30051 && m_port != 30052) return;
    // Header words plus option words; for example, byte 1 of 0x21 gives 3 words, so 12 bytes are
    // copied from the session header on.
    const std::size_t words = std::size_t{static_cast<std::uint8_t>(header[1] >> 4)} +
                              std::size_t{static_cast<std::uint8_t>(header[1] & 0x0F)};
    const std::size_t keep = std::min(words * 4, available);
    // If allocation fails the reply is dropped, and the receive thread is neither started nor
    // woken.
    try {
        std::vector<std::uint8_t> reply(header, header + keep);
        if (reply.size() > 2) reply[2] = 0xFF;
        reply.insert(reply.end(), std::begin(kHostUnreachable), std::end(kHostUnreachable));
        {
            UTKTools::CGuard guard(m_recvQueueLock);
            m_recvQueue.push_back(std::move(reply));
        }
    } catch (...) {
        Trace(kAlert, method, "Unable to allocate memory for HostUnavailMessage! returning.");
        return;
    }
    {
        UTKTools::CGuard guard(m_stateLock);
        if (!m_quit) (void)m_recvThread.Start(&CHostSocket::RecvThreadProc, this);
    }
    Trace(kDebug, method, "posting RecvQueueSem");
    m_recvQueueSem.Post();
    Trace(kDebug, method, "returning.");
}

unsigned CHostSocket::RecvThreadProc(void* argument) {
    return static_cast<CHostSocket*>(argument)->RunRecvThread();
}

bool CHostSocket::TakeRegistryCloseRequest() {
    return TakeCloseFlag() != 0;
}

// Each turn checks m_quit and any close request from outside, expires overdue awaited answers,
// then waits on m_recvQueueSem. The wait lasts until the next deadline or kReceiveWaitMs,
// whichever comes first.
unsigned CHostSocket::RunRecvThread() {
    const char* method = "RecvThreadProc";
    for (;;) {
        m_recvAlive = 1;
        {
            UTKTools::CGuard guard(m_stateLock);
            if (m_quit) {
                Trace(kInfo, method, "terminating. pHostSock->m_bQuit == true");
                return 0;
            }
        }
        if (TakeRegistryCloseRequest()) {
            Trace(kDebug, method, "Signalling socket to close");
            RequestClose();
            m_sendQueueSem.Post();
        }
        // Every turn, so that records coming one after the other do not put it off; the wait
        // ends at the next awaited answer's deadline, so that none is kept past it.
        ExpireAwaited();
        const platform::DWORD waitMs = ReceiveWaitMs();
        const auto waited = m_recvQueueSem.Wait(waitMs);
        if (waited == UTKTools::EWAIT_FAILED) {
            Trace(kError, method, "terminating. RC_ERROR");
            return 0;
        }
        if (waited == UTKTools::EWAIT_SIGNALED) {
            std::vector<std::uint8_t> record;
            {
                UTKTools::CGuard guard(m_recvQueueLock);
                // A post with an empty queue, as from Terminate, goes back to the m_quit check.
                if (m_recvQueue.empty()) continue;
                record = std::move(m_recvQueue.front());
                m_recvQueue.pop_front();
            }
            Trace(kDebug, method, "calling PassMFEObjectHisData!");
            PassMFEObjectHisData(record.data(), record.size());
            continue;
        }
        // A timeout shorter than kReceiveWaitMs was only for a deadline, so it does not count as a
        // quiet period for InsuranceCheck.
        if (waitMs < kReceiveWaitMs) continue;  // a deadline's turn, no quiet period
        {
            UTKTools::CGuard guard(m_stateLock);
            if (m_quit) {
                Trace(kInfo, method, "terminating. pHostSock->m_bQuit == true after RC_TIMEOUT");
                return 0;
            }
        }
        // m_insuranceMode is 1 once ReadSocketInsurance has read "TRUE".
        if (m_insuranceMode == 1) InsuranceCheck();
    }
}

// With nothing awaited the wait is kReceiveWaitMs. Otherwise it ends at the earliest deadline,
// capped at kReceiveWaitMs, and is 0 once that deadline has passed. For example, a deadline of
// 10500 at now 10200 gives 300 when kReceiveWaitMs is larger.
platform::DWORD CHostSocket::ReceiveWaitMs() {
    if (m_awaited.None()) return kReceiveWaitMs;
    const auto deadline = m_awaited.NextDeadline();
    if (!deadline) return kReceiveWaitMs;
    const std::uint64_t now = platform::CurrentClock().NowMs();
    return *deadline <= now ? 0
                            : static_cast<platform::DWORD>(
                                  std::min<std::uint64_t>(kReceiveWaitMs, *deadline - now));
}

// When expiry leaves nothing awaited, the socket is offered for closing if unused, as when the
// last answer arrives.
void CHostSocket::ExpireAwaited() {
    if (m_awaited.None()) return;
    const std::size_t expired = m_awaited.TakeExpired(platform::CurrentClock().NowMs());
    if (expired != 0 && m_awaited.None()) AskToCloseIfUnused();
    // The line the session logs when it waits itself, less the code it returns.
    for (std::size_t i = 0; i < expired; ++i)
        Trace(kError, "RecvThreadProc", "Did not receive response to TERMINATE, no longer awaited");
}

// Runs after each full quiet wait. Any record received resets the count. After m_insuranceInterval
// quiet periods a keep-alive is sent and the count set two below the interval, so two more quiet
// periods without a record close the socket. For example, with interval 15 the keep-alive goes at
// 15, the count drops to 13, and the close comes when it reaches 15 again.
void CHostSocket::InsuranceCheck() {
    const char* method = "RecvThreadProc";
    if (m_recordsReceived.exchange(0) != 0) {
        m_quietPeriods = 0;
        m_keepAliveSent = false;
        return;
    }
    if (TakeRegistryCloseRequest()) {
        Trace(kDebug, method,
              "Signalling socket to close, and resetting socket insurance counters");
        RequestClose();
        m_sendQueueSem.Post();
        m_quietPeriods = 0;
        m_keepAliveSent = false;
        return;
    }
    ++m_quietPeriods;
    if (m_quietPeriods < m_insuranceInterval) return;
    if (m_keepAliveSent) {
        Trace(
            kError, method,
            "Failed to receive the KA packet due to inactivity on the socket. Closing the socket");
        RequestClose();
        m_sendQueueSem.Post();
        m_recordsReceived = 0;
        m_quietPeriods = 0;
        m_keepAliveSent = false;
        return;
    }
    Trace(kInfo, method, "Sending KA packet due to inactivity on the socket.");
    m_quietPeriods = static_cast<std::uint16_t>(m_insuranceInterval - 2);
    m_keepAliveSent = true;
    SendSocketKeepAlive();
}

// A fixed record sent through SendMsg, with no answer awaited.
void CHostSocket::SendSocketKeepAlive() {
    std::vector<std::uint8_t> record = {0xFE, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x13, 0x30,
                                        0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    (void)SendMsg(std::move(record));
}

// Records without routing are logged and dropped. Otherwise any awaited entry for the key is
// taken, and the record goes to the session at the routing index only if that session's sequence
// id matches.
void CHostSocket::PassMFEObjectHisData(const std::uint8_t* record, std::size_t length) {
    const char* method = "CHostSocket::PassMFEObjectHisData";
    std::uint16_t sequenceId = 0;
    std::uint32_t index = 0;
    if (!GetIndexFromOpt3Data(sequenceId, index, record, length)) {
        Trace(kWarn, method, "a valid session index was not found. returning -1");
        if (length > 2 && record[2] == kTypeSocketKeepAlive)
            Trace(kDebug, method, "Type 7 KA Packet received");
        else
            Trace(kError, method, "error, opt3 data not found! returning");
        return;
    }
    Trace(kInfo, method, "returning valid session index %d", static_cast<int>(index));
    // An awaited answer counts as come whether or not its session is still there to take it.
    if (const auto key = AnswerKey(record, length); key && m_awaited.Take(*key)) {
        Trace(kDebug, method, "awaited answer received");
        if (m_awaited.None()) AskToCloseIfUnused();
    }
    // An index above INT32_MAX cannot name a session entry, so the record is dropped before any
    // entry is taken.
    if (m_sessions == nullptr || index > 0x7FFFFFFFu) return;
    const auto i = static_cast<std::int32_t>(index);
    Trace(kDebug, method, "calling GetHostSessionEntry");
    CSocketSession* session = m_sessions->SocketSessionEntry(i);
    if (session != nullptr) {
        if (session->SequenceId() == sequenceId) {
            Trace(kDebug, method, "calling OnHostData");
            session->OnHostData(record, static_cast<unsigned int>(length));
            Trace(kDebug, method, "OnHostData returned");
        } else {
            Trace(kWarn, method,
                  "Response opt3 seqnum id did not match. Discarding message! returning!");
        }
    }
    // Released even for a null entry or a mismatched sequence id, pairing every SocketSessionEntry
    // call.
    m_sessions->ReleaseHostSessionEntry(i);
}

// Reads one setting through the session at registry index 0, its front end and driver object.
bool CHostSocket::ReadSetting(const char* section, const char* key, char* buffer, unsigned int size,
                              const char** missing, bool wait) {
    // Copied once so the same registry is used to take and to release the entry. With wait false,
    // a busy entry 0 makes the call return false at once.
    CSocketSessions* sessions = m_sessions;
    if (sessions == nullptr) return false;
    bool answered = false;
    CSocketSession* session = nullptr;
    if (wait)
        session = sessions->SocketSessionEntry(0);
    else if (!sessions->TrySocketSessionEntry(0, session))
        return false;
    // missing receives the reason nothing was read; a non-null result from the session's
    // ReadSetting is that reason.
    if (session == nullptr) {
        if (missing) *missing = "pSession == NULL, returning 0";
    } else if (const char* link = session->ReadSetting(section, key, buffer, size)) {
        if (missing) *missing = link;
    } else {
        answered = true;
    }
    // Released on both paths that took the entry, including a null session.
    sessions->ReleaseHostSessionEntry(0);
    return answered;
}

void CHostSocket::ReadSocketInsurance() {
    // Read before every send until it is known: while a delivery holds the session, the send
    // goes on and the next one reads it (see GetTraceThreshold). Its interval, read once, is
    // waited for.
    char value[64];
    if (!ReadSetting("GLOBAL", "SVRSOCKETINSURANCE", value, sizeof value, nullptr, false)) return;
    // An empty value leaves m_insuranceMode as it was, so the next send reads it again.
    if (value[0] == '\0') return;
    if (!platform::EqualsNoCase(value, "TRUE")) {
        m_insuranceMode = 0;
        return;
    }
    m_insuranceMode = 1;
    std::uint16_t interval = 30;
    // The interval is counted in quiet periods: half the value read, with a floor of 5. For
    // example, 45 gives 22 and 6 gives 5; zero, non-numbers or values above 0x1FFFF keep 30.
    if (ReadSetting("GLOBAL", "INSURANCEINTERVAL", value, sizeof value) && value[0] != '\0') {
        const unsigned long seconds = std::strtoul(value, nullptr, 10);
        if (seconds != 0 && seconds <= 0x1FFFF)
            interval = static_cast<std::uint16_t>(std::max<unsigned long>(seconds / 2, 5));
    }
    m_insuranceInterval = interval;
}

// A busy session or an unrecognised name keeps current. Names match without regard to case.
int CHostSocket::GetTraceThreshold(int current) {
    // Read before every send: while a delivery holds the session, the send goes on with the
    // threshold it has (the next send reads it again) rather than wait for the delivery, which
    // may be waiting for a processor.
    char value[32];
    if (!ReadSetting(nullptr, "SOCKETLOGGINGTHRESHOLD", value, sizeof value, nullptr, false))
        return current;
    struct Level {
        const char* name;
        int value;
    };
    static constexpr Level kLevels[] = {{"OFF", 0},      {"FATAL", 100}, {"ALERT", 200},
                                        {"CRIT", 300},   {"ERROR", 400}, {"WARN", 500},
                                        {"NOTICE", 600}, {"INFO", 700},  {"DEBUG", 800}};
    for (const auto& level : kLevels)
        if (platform::EqualsNoCase(value, level.name)) return level.value;
    return current;
}

int CHostSocket::GetRCVBUFSize() {
    const char* method = "CHostSocket::GetRCVBUFSize";
    char value[32];
    const char* missing = nullptr;
    if (!ReadSetting(nullptr, "TCP_SO_RCVBUF_SIZE", value, sizeof value, &missing)) {
        if (missing != nullptr) Trace(kError, method, "%s", missing);
        return 0;
    }
    const long size = std::strtol(value, nullptr, 10);
    // Non-numeric, zero, negative, or values beyond INT32_MAX all give 0.
    const int result = size > 0 && size <= 0x7FFFFFFF ? static_cast<int>(size) : 0;
    Trace(kInfo, method, "cfg value is \"%s\", returning %d", value, result);
    return result;
}

}  // namespace quildrv
