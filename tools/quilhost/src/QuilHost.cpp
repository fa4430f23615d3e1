/*
 * Runs a QUIL host on a loopback port. AcceptLoop takes connections and starts a ReadLoop thread
 * for each. ReadLoop cuts the byte stream into records, each with an FE 01 stream header and a
 * big-endian length, and gives every record to HandleRecord. HandleRecord checks it, records it as
 * an event and, unless the host is silent or holds it, answers it through AnswerNow, which picks
 * AnswerBegin, AnswerMaintain or AnswerTerminate by kind and type and hands each reply to
 * Transmit. Actions a test asks for go through SendTo under the connection's turn lock, so they
 * never come between a record and its answers. Every change is added with AddEvent and signalled
 * on m_changed.
 */
#include "quilhost/QuilHost.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <system_error>

#include "TextFormat.h"
#include "platform/Socket.h"
#include "platform/WinsockError.h"
#include "quilhost/HostCode.h"

namespace quilhost {

namespace {

// Reads and accepts block for at most this long, so a close request or Stop is noticed within
// about 100 ms, and so is Stop's join of the accept thread.
constexpr int kPollMs = 100;  // how often blocked reads and accepts look at stop requests
// A send that cannot finish within five seconds fails, and the caller gets false.
constexpr int kSendTimeoutMs = 5000;

// Pairs a session-error code with the standard text StandardErrorText returns for it.
struct StandardText {
    const char* code;
    const char* text;
};

// Searched in order by StandardErrorText. A code not in the table has no standard text, and
// callers then fall back to the code followed by "- ".
constexpr StandardText kStandardTexts[] = {
    {"7QS07", "7QS07- STAGING IN EFFECT FOR THIS SESSION SERVICE WILL"},
    {"7QS02", "7QS02- UNABLE TO ACCESS HOST SESSION"},
    {"7QS04", "7QS04- UNABLE TO READ HOST SESSION RECORD"},
    {"7QC04", "7QC04- PROXY INTERNAL ERROR"},
    {"7QS06", "7QS06- RA8S"},
    {"7QC06", "7QC06- RA8S"},
    {"7QC01", "7QC01- CENTRAL SITE OUTAGE"},
    {"7QC02", "7QC02- HOST UNAVAILABLE"},
    {"7QS05", "7QS05- SECURITY VIOLATION, CRAS NOT ALLOWED"},
    {"7QP01", "7QP01- SESSION VERSION INCORRECT"},
    {"7QP02", "7QP02- SESSION HEADER INVALID"},
    {"7QS03", "7QS03- UNABLE TO OBTAIN HOST SESSION"},
    {"7QC03", "7QC03- UNABLE TO INSERT OPTION"},
    {"7QS11", "7QS11- OAA IN PROGRESS DUE TO PROTOCOL CHANGE"},
};

// Big-endian bytes of a session identifier: the first setting, 0x00000101, gives 00 00 01 01.
std::array<std::uint8_t, 4> SessionIdBytes(std::uint32_t id) {
    return {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
            static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
}

// True for an empty span as well. A begin uses an all-zero terminal to ask for a pooled address,
// and an all-zero session identifier keeps the begin from resuming a session.
bool IsZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

// Shared between the accepting thread, the connection's reader and any thread sending to it. The
// shared_ptr keeps it alive while a sender still uses it after ReapFinished has dropped it from
// m_connections.
struct QuilHost::Connection {
    int id = 0;
    platform::Socket socket;
    // Held while a received record is recorded and answered, and while the host sends on its
    // own, so that answers to a record go out before anything sent after it was seen.
    platform::Mutex turnMutex;
    // Serialises writes on the socket against the reader's close. Because `open` is read under it,
    // a send that starts after the close returns false instead of writing to a closed socket.
    platform::Mutex sendMutex;
    // Set to false by the reader, under sendMutex, just before it closes the socket.
    bool open TREVO_GUARDED_BY(sendMutex) = true;
    // Set by CloseConnection or Stop from other threads. The reader checks it on each pass, at the
    // latest after one kPollMs receive timeout.
    std::atomic<bool> closeRequested{false};
    // When set, the reader sets a zero linger before closing, so the socket is reset instead of
    // closed normally, and the Closed event says "reset by the host".
    std::atomic<bool> reset{false};
    // Set by EndConnection. ReapFinished then joins the reader and drops the connection, and
    // WaitForClosed counts it as closed.
    bool finished = false;  // under m_mutex: the reader is done with it
    std::thread reader;
};

// One host session. Its number is its position in m_sessions plus one, and it stays there even
// after it ends, so numbers are never reused.
struct QuilHost::Session {
    int number = 0;
    // The connection last seen for the session. Begins and maintain records update it, so SendTo
    // follows a session to a new connection.
    int connection = 0;
    std::array<std::uint8_t, 3> terminal{};
    std::array<std::uint8_t, 4> sessionId{};
    std::vector<std::uint8_t> optionArea;  // echoed in everything sent to the session
    // Cleared when a terminate arrives or the host sends one. SessionByIdentity then skips the
    // session, so a later begin with the same identity starts a new one.
    bool active = true;
    // Each entry is one queued reply: its segments go out as separate kind-1 type-0 records in
    // answer to one data message.
    std::deque<std::vector<std::vector<std::uint8_t>>> replies;
    // First in, first out: CheckPrintAnswer matches each type-2 answer against the oldest request
    // and then removes it.
    std::deque<std::vector<std::uint8_t>> printRequests;  // sent, not yet answered
};

// A begin held while HoldBegins is on, with the records of its session that came after it on the
// same connection.
struct QuilHost::HeldBegin {
    std::shared_ptr<Connection> conn;
    std::vector<HostRecord> records;  // the begin, then what came for its session
    // Once set, Hold adds nothing more to this entry, so the terminate is always the last record.
    bool ended = false;               // its terminate came
};

// The host's lock; once released, the trace lines made under it go to the sink.
class TREVO_SCOPED_CAPABILITY QuilHost::EventLock {
public:
    // Locks m_mutex directly. Every change made under this lock that queues trace lines is
    // delivered when the lock is released.
    explicit EventLock(QuilHost& host) TREVO_ACQUIRE(host.m_mutex) : m_host(host) {
        m_host.m_mutex.Lock();
    }
    // The check for lines is made while the lock is still held, and delivery happens after
    // unlocking. This lets the sink call back into the host without deadlocking on m_mutex.
    ~EventLock() TREVO_RELEASE() {
        const bool deliver = !m_host.m_undelivered.empty();
        m_host.m_mutex.Unlock();
        if (deliver) m_host.DeliverTrace();
    }
    EventLock(const EventLock&) = delete;
    EventLock& operator=(const EventLock&) = delete;

private:
    QuilHost& m_host;
};

struct QuilHost::ListenerState {
    platform::Listener listener;
};

// The counters start from the settings and are never reset by Stop. A restarted host keeps
// numbering sessions, pooled terminals and connections from where it stopped.
QuilHost::QuilHost(HostSettings settings)
    : m_settings(settings),
      m_nextSessionId(settings.firstSessionId),
      m_nextPooled(settings.firstPooledTerminal) {}

QuilHost::~QuilHost() {
    Stop();
}

bool QuilHost::Start() {
    return Start("127.0.0.1", 0);
}

bool QuilHost::Start(std::string_view address, std::uint16_t port) {
    if (m_listener) return false;
    const auto ip = platform::InetAddr(address);
    if (!ip || (*ip >> 24) != 127) return false;  // loopback only
    auto state = std::make_unique<ListenerState>();
    if (!state->listener.Listen(platform::SocketAddress{*ip, port})) return false;
    // The port actually bound, which differs from `port` when 0 asked for any free port.
    m_port = state->listener.Port();
    m_listener = std::move(state);
    {
        EventLock lock(*this);
        HostEvent e;
        e.line = Format("listening on %s:%u", platform::InetNtoa(*ip).c_str(), unsigned(m_port));
        AddEvent(std::move(e));
    }
    // If the accept thread cannot start, the listener is closed and dropped, so Start can be
    // called again.
    try {
        m_acceptThread = std::thread([this] { AcceptLoop(); });
    } catch (const std::system_error&) {
        m_listener->listener.Close();
        m_listener.reset();
        return false;
    }
    return true;
}

// Order matters. The accept thread is joined first so it cannot add or reap connections while the
// readers are stopped. Then every reader is asked to close and is joined, which gives each a
// Closed event.
void QuilHost::Stop() {
    m_stopping = true;
    if (m_acceptThread.joinable()) m_acceptThread.join();
    std::vector<std::shared_ptr<Connection>> connections;
    {
        EventLock lock(*this);
        for (auto& [id, conn] : m_connections) connections.push_back(conn);
    }
    // The flags are set outside m_mutex and before any join, so all readers close in parallel
    // within about one poll interval instead of one after another.
    for (auto& conn : connections) conn->closeRequested = true;
    for (auto& conn : connections)
        if (conn->reader.joinable()) conn->reader.join();
    {
        EventLock lock(*this);
        // Every reader has been joined, so connections that were never reaped are dropped here and
        // WaitForConnectionsHeld(0) holds.
        m_connections.clear();
        m_changed.notify_all();
    }
    if (m_listener) m_listener->listener.Close();
    // Started again, it is the same host restarted: what it recorded stays.
    m_listener.reset();
    // Cleared last, so a later Start's accept loop and readers are not stopped at once.
    m_stopping = false;
}

void QuilHost::SetTraceSink(std::function<void(const std::string&)> sink) {
    EventLock lock(*this);
    m_sink = std::move(sink);
}

// Only one thread calls the sink at a time. Lines queued by other threads while it runs are picked
// up by the loop below, so every line goes out in the order it was made.
void QuilHost::DeliverTrace() {
    // Marks the thread that is calling the sink. If the sink calls back into the host, that call's
    // EventLock returns here at once instead of locking m_delivering again, and its lines are sent
    // on the loop's next pass.
    thread_local const QuilHost* t_delivering = nullptr;
    if (t_delivering == this) return;  // a sink's call into the host: the loop below goes on
    // Lines that other threads queue while this one delivers stay in m_undelivered until this loop
    // takes them.
    platform::Mutex::Guard delivering(m_delivering);
    t_delivering = this;
    struct Done {
        ~Done() { t_delivering = nullptr; }
    } done;
    for (;;) {
        std::vector<std::string> lines;
        std::function<void(const std::string&)> sink;
        {
            platform::Mutex::Guard lock(m_mutex);
            if (m_undelivered.empty()) return;
            lines.swap(m_undelivered);
            // The sink is copied so it can be called after m_mutex is released. A sink set or
            // changed meanwhile applies from the next batch.
            sink = m_sink;
        }
        if (sink)
            for (const auto& line : lines) sink(line);
    }
}

// Builds a line only for Received and Sent events that have none yet. Other kinds get their line
// when they are made, and an event with a line is left as it is.
void QuilHost::DescribeEvent(HostEvent& e) {
    if (!e.line.empty()) return;
    if (e.kind == EventKind::Received) {
        e.line = Format("#%d <- ", e.connection) + Describe(e.record);
        if (e.session) e.line += Format(" [session %d]", e.session);
        if (e.ack)
            e.line += Format(" ack tsn=%c %c status=%c", e.ack->tsn, e.ack->third, e.ack->status);
    } else if (e.kind == EventKind::Sent) {
        e.line = Format("#%d -> ", e.connection) + Describe(e.record);
    }
}

// m_described is mutable, so const readers such as Events can finish the lines of events added
// since the last call.
void QuilHost::DescribeEvents() const {
    for (; m_described < m_events.size(); ++m_described) DescribeEvent(m_events[m_described]);
}

// With a sink set, the line is made at once and queued for delivery when the caller's EventLock is
// released. The running totals count every event, so counted waits stay right after old events are
// dropped.
void QuilHost::AddEvent(HostEvent event) {
    if (m_sink) {
        DescribeEvent(event);
        m_undelivered.push_back(event.line);
    }
    if (event.kind == EventKind::Received) ++m_receivedTotal;
    if (event.ack) ++m_acksTotal;
    // Trimming example: with maxEvents 100000 and 100000 events held, 50001 are erased before the
    // push, leaving 50000. m_described is moved down by the same amount and never below zero.
    if (m_settings.maxEvents > 0 && m_events.size() >= m_settings.maxEvents) {
        const std::size_t dropped = m_events.size() / 2 + 1;
        m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(dropped));
        m_described -= std::min(m_described, dropped);
    }
    m_events.push_back(std::move(event));
    m_changed.notify_all();
}

std::vector<HostEvent> QuilHost::Events() const {
    platform::Mutex::Guard lock(m_mutex);
    DescribeEvents();
    return m_events;
}

std::vector<std::string> QuilHost::Trace() const {
    platform::Mutex::Guard lock(m_mutex);
    DescribeEvents();
    std::vector<std::string> lines;
    for (const auto& e : m_events) lines.push_back(e.line);
    return lines;
}

// `done` runs under m_mutex on the whole held list, after lines have been made, so it can look at
// lines. It must not call back into the host.
bool QuilHost::WaitFor(const std::function<bool(const std::vector<HostEvent>&)>& done,
                       int timeoutMs) const {
    platform::Mutex::Guard lock(m_mutex);
    return lock.WaitFor(m_changed, timeoutMs, [&]() TREVO_REQUIRES(m_mutex) {
        DescribeEvents();
        return done(m_events);
    });
}

// Counts m_receivedTotal rather than the held events, so the count stays right after trimming has
// dropped events.
bool QuilHost::WaitForReceived(std::size_t count, int timeoutMs) const {
    platform::Mutex::Guard lock(m_mutex);
    return lock.WaitFor(m_changed, timeoutMs,
                        [&]() TREVO_REQUIRES(m_mutex) { return m_receivedTotal >= count; });
}

bool QuilHost::WaitForAcknowledgements(std::size_t count, int timeoutMs) const {
    platform::Mutex::Guard lock(m_mutex);
    return lock.WaitFor(m_changed, timeoutMs,
                        [&]() TREVO_REQUIRES(m_mutex) { return m_acksTotal >= count; });
}

// Sessions are never removed and are numbered from 1, so session `number` exists once there are at
// least that many.
bool QuilHost::WaitForSession(int number, int timeoutMs) const {
    platform::Mutex::Guard lock(m_mutex);
    return lock.WaitFor(m_changed, timeoutMs, [&]() TREVO_REQUIRES(m_mutex) {
        return static_cast<int>(m_sessions.size()) >= number;
    });
}

// False for a number not given out yet. A connection counts as closed once it is finished, or once
// ReapFinished has dropped it from the map after it finished.
bool QuilHost::WaitForClosed(int connection, int timeoutMs) const {
    platform::Mutex::Guard lock(m_mutex);
    return lock.WaitFor(m_changed, timeoutMs, [&]() TREVO_REQUIRES(m_mutex) {
        if (connection < 1 || connection >= m_nextConnection) return false;
        const auto it = m_connections.find(connection);
        return it == m_connections.end() || it->second->finished;  // forgotten once finished
    });
}

std::size_t QuilHost::ConnectionsHeld() const {
    platform::Mutex::Guard lock(m_mutex);
    return m_connections.size();
}

bool QuilHost::WaitForConnectionsHeld(std::size_t count, int timeoutMs) const {
    platform::Mutex::Guard lock(m_mutex);
    return lock.WaitFor(m_changed, timeoutMs,
                        [&]() TREVO_REQUIRES(m_mutex) { return m_connections.size() <= count; });
}

void QuilHost::SetSilent(bool silent) {
    EventLock lock(*this);
    m_silent = silent;
}

// Negative delays are stored as 0, which PauseForDelay treats as no pause.
void QuilHost::SetDelay(int milliseconds) {
    EventLock lock(*this);
    m_delayMs = std::max(0, milliseconds);
}

void QuilHost::SetEcho(bool echo) {
    EventLock lock(*this);
    m_echo = echo;
}

// Each call replaces both values: HoldBegins(true) with no terminal holds every terminal and
// clears any earlier filter. Entries already in m_held stay until they are answered.
void QuilHost::HoldBegins(bool hold, std::string_view terminal) {
    EventLock lock(*this);
    m_holdBegins = hold;
    m_holdTerminal = terminal;
}

// Each connection appears once, in the order of its first held entry. The list is taken under
// m_mutex and then used without it, so callers can take a turn lock without breaking the lock
// order.
std::vector<std::shared_ptr<QuilHost::Connection>> QuilHost::HeldOn(int connection) {
    std::vector<std::shared_ptr<Connection>> connections;
    EventLock lock(*this);
    for (const auto& h : m_held)
        if ((connection == 0 || h.conn->id == connection) &&
            std::find(connections.begin(), connections.end(), h.conn) == connections.end())
            connections.push_back(h.conn);
    return connections;
}

// For each connection the turn lock is taken before m_mutex, as the lock order requires. Between
// HeldOn and the turn lock the reader may add records to an entry, and those records are answered
// with it.
std::size_t QuilHost::AnswerHeldBegins(int connection) {
    std::size_t answered = 0;
    for (const auto& conn : HeldOn(connection)) {
        // Taken in the connection's turn, so that a terminate that comes meanwhile is either
        // held with its begin or answered after it.
        platform::Mutex::Guard turn(conn->turnMutex);
        // Entries are moved out of m_held under the lock and answered after it is released,
        // because AnswerNow and Transmit take m_mutex themselves.
        std::vector<HeldBegin> taken;
        {
            EventLock lock(*this);
            const auto of = [&](const HeldBegin& h) { return h.conn == conn; };
            // What the client held on a connection it has closed is dropped, unanswered.
            if (!conn->finished)
                std::copy_if(m_held.begin(), m_held.end(), std::back_inserter(taken), of);
            // Erased even when the connection has finished, so entries held on a closed connection
            // do not stay in m_held.
            m_held.erase(std::remove_if(m_held.begin(), m_held.end(), of), m_held.end());
        }
        for (const HeldBegin& h : taken) {
            int opened = 0;
            // The begin is answered first so that the follow-up records find the session it opened
            // or resumed. `opened` stays 0 when the begin was refused, and the follow-ups then
            // keep their own identity.
            AnswerNow(conn, h.records.front(), &opened);
            // What came for the begin's session carries the identity the client had before
            // the answer: it is of the session the begin opened, its terminate ends that one.
            for (std::size_t i = 1; i < h.records.size(); ++i) {
                // Example: a begin with an all-zero session identifier that is given 00 00 01 01.
                // Its held data still names the zero identity, and it is rewritten here so
                // SessionByIdentity finds the new session.
                HostRecord rec = h.records[i];
                {
                    EventLock lock(*this);
                    if (const Session* s = FindSession(opened)) {
                        rec.terminal = s->terminal;
                        rec.sessionId = s->sessionId;
                    }
                }
                AnswerNow(conn, rec);
            }
        }
        answered += taken.size();
    }
    return answered;
}

// Only entries whose terminate came are taken. Their earlier records are dropped and only the
// terminate is answered, with the record's own identity, since no session was opened for it.
std::size_t QuilHost::AnswerHeldTerminates(int connection) {
    std::size_t answered = 0;
    for (const auto& conn : HeldOn(connection)) {
        // In the connection's turn, as the begins' answers are.
        platform::Mutex::Guard turn(conn->turnMutex);
        std::vector<HostRecord> terminates;
        {
            EventLock lock(*this);
            const auto ended = [&](const HeldBegin& h) { return h.conn == conn && h.ended; };
            // What the client held on a connection it has closed is dropped, unanswered.
            for (const HeldBegin& h : m_held)
                if (ended(h) && !conn->finished) terminates.push_back(h.records.back());
            std::erase_if(m_held, ended);
            if (!terminates.empty())
                Note(conn->id, 0, Format("#%d terminate answered alone", conn->id));
        }
        for (const HostRecord& rec : terminates)
            if (AnswerNow(conn, rec)) ++answered;
    }
    return answered;
}

// Called under m_mutex before any answer. A true result means HandleRecord sends nothing now, and
// the record is kept in m_held.
bool QuilHost::Hold(const std::shared_ptr<Connection>& conn, const HostRecord& rec) {
    if (rec.type == 7) return false;  // the connection's own keep-alive, of no session
    // A begin is kind 0 with type 0 or 3. Other kind-0 records are not begins here and are only
    // held when they belong to a held session.
    if (rec.kind == 0 && (rec.type == 0 || rec.type == 3)) {
        // The terminal filter compares the begin's six-hex-digit text with m_holdTerminal; an
        // empty filter matches every terminal.
        if (!m_holdBegins || (!m_holdTerminal.empty() && rec.TerminalText() != m_holdTerminal))
            return false;
        m_held.push_back({conn, {rec}, false});
        Note(conn->id, 0, Format("#%d begin held", conn->id));
        return true;
    }
    // A record joins an entry only on the same connection and with the exact terminal and session
    // identifier of the held begin. A record for any other session is answered as usual.
    for (auto& h : m_held)
        if (h.conn == conn && !h.ended && h.records.front().terminal == rec.terminal &&
            h.records.front().sessionId == rec.sessionId) {
            h.records.push_back(rec);
            h.ended = rec.kind == 2;
            if (h.ended) Note(conn->id, 0, Format("#%d terminate held", conn->id));
            return true;
        }
    return false;
}

// Reads the delay under m_mutex but sleeps without it, so other threads can still record and send.
// The connection's turn lock stays held during the sleep.
void QuilHost::PauseForDelay() const {
    int delay = 0;
    {
        platform::Mutex::Guard lock(m_mutex);
        delay = m_delayMs;
    }
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

std::string QuilHost::StandardErrorText(std::string_view code) {
    for (const auto& t : kStandardTexts)
        if (code == t.code) return t.text;
    return {};
}

// Applies to one begin only: AnswerBegin takes and clears it. A second call before a begin arrives
// replaces the first.
void QuilHost::AnswerNextBegin(std::uint8_t type, std::vector<std::uint8_t> payload,
                               bool openSession) {
    HostRecord answer;
    answer.type = type;
    answer.payload = std::move(payload);
    EventLock lock(*this);
    m_nextBegin = std::move(answer);
    m_nextBeginOpens = openSession;
}

// Text falls back first to the code's standard text, then to the code followed by "- ". If
// ToHostCode cannot convert it, the payload is empty.
void QuilHost::RefuseNextBegin(std::string code, std::string text, std::uint8_t type, bool keep) {
    if (text.empty()) text = StandardErrorText(code);
    if (text.empty()) text = code + "- ";
    AnswerNextBegin(type, ToHostCode(text).value_or(std::vector<std::uint8_t>{}), keep);
}

void QuilHost::QueueReply(int session, std::vector<std::vector<std::uint8_t>> segments) {
    EventLock lock(*this);
    if (Session* s = FindSession(session)) s->replies.push_back(std::move(segments));
}

// Numbers are 1-based positions in m_sessions. 0, negative numbers and numbers past the end give
// null, and an ended session is still found.
QuilHost::Session* QuilHost::FindSession(int number) {
    if (number < 1 || number > static_cast<int>(m_sessions.size())) return nullptr;
    return m_sessions[static_cast<std::size_t>(number - 1)].get();
}

// A HostRecord is filled only to reuse its TerminalText and SessionIdText formatting.
std::vector<HostSessionInfo> QuilHost::Sessions() const {
    platform::Mutex::Guard lock(m_mutex);
    std::vector<HostSessionInfo> out;
    for (const auto& s : m_sessions) {
        HostRecord r;
        r.terminal = s->terminal;
        r.sessionId = s->sessionId;
        out.push_back({s->number, s->connection, r.TerminalText(), r.SessionIdText(), s->active});
    }
    return out;
}

// Connections are taken out under the lock and their readers joined after it is released. Each
// reader takes m_mutex for its last Closed event, so joining under the lock could deadlock.
void QuilHost::ReapFinished() {
    std::vector<std::shared_ptr<Connection>> finished;
    {
        EventLock lock(*this);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (it->second->finished) {
                finished.push_back(std::move(it->second));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& conn : finished)
        if (conn->reader.joinable()) conn->reader.join();
    // Signals waiters such as WaitForConnectionsHeld, because dropping entries changes
    // m_connections without an event.
    if (!finished.empty()) {
        EventLock lock(*this);
        m_changed.notify_all();
    }
}

// Marks the reader as done and records why. The next ReapFinished pass joins it and drops it.
void QuilHost::EndConnection(Connection& conn, const std::string& reason) {
    conn.finished = true;
    HostEvent e;
    e.kind = EventKind::Closed;
    e.connection = conn.id;
    e.line = Format("#%d ", conn.id) + reason;
    AddEvent(std::move(e));
}

void QuilHost::AcceptLoop() {
    // Each pass first reaps finished connections, then waits up to kPollMs for a new one, so a
    // stop request is seen within about one poll.
    while (!m_stopping) {
        ReapFinished();
        platform::Socket client;
        platform::SocketAddress peer;
        if (!m_listener->listener.Accept(client, kPollMs, &peer)) {
            // A timeout only means no client came and the loop goes on. Any other accept error
            // ends accepting for good, while open connections keep being served.
            if (platform::WSAGetLastError() == platform::WSAETIMEDOUT) continue;
            EventLock lock(*this);
            HostEvent e;
            e.line =
                Format("accept failed, error %d; no more connections", platform::WSAGetLastError());
            AddEvent(std::move(e));
            return;
        }
        auto conn = std::make_shared<Connection>();
        conn->socket = std::move(client);
        {
            EventLock lock(*this);
            // Numbers come from a counter that Stop does not reset. They start at 1 and are never
            // reused, which WaitForClosed depends on.
            conn->id = m_nextConnection++;
            m_connections[conn->id] = conn;
            HostEvent e;
            e.kind = EventKind::Accepted;
            e.connection = conn->id;
            e.line = Format("#%d accepted %s", conn->id, peer.ToString().c_str());
            AddEvent(std::move(e));
        }
        try {
            auto body = [this, conn] { ReadLoop(conn); };
            conn->reader =
                m_settings.startThread ? m_settings.startThread(body) : std::thread(body);
        } catch (const std::system_error& failure) {
            // No reader for it: the client is told by the close, and the host goes on.
            conn->socket.Close();
            EventLock lock(*this);
            HostEvent e;
            e.kind = EventKind::Problem;
            e.connection = conn->id;
            e.problems.push_back(
                Format("cannot start a reader (error %d); closing", failure.code().value()));
            e.line = Format("#%d !! ", conn->id) + e.problems.back();
            AddEvent(std::move(e));
            EndConnection(*conn, "closed by the host");
        }
    }
}

// Collects bytes until a whole record is held, hands it to HandleRecord on this thread, and stops
// on a bad header, a close, a receive error, an idle partial record or a close request. Records
// from one connection are therefore handled one at a time, in order.
void QuilHost::ReadLoop(const std::shared_ptr<Connection>& conn) {
    using Clock = std::chrono::steady_clock;
    const auto idleLimit = std::chrono::milliseconds(m_settings.recordIdleTimeoutMs);
    auto problem = [&](const std::string& text) {
        EventLock lock(*this);
        HostEvent e;
        e.kind = EventKind::Problem;
        e.connection = conn->id;
        e.problems.push_back(text);
        e.line = Format("#%d !! ", conn->id) + text;
        AddEvent(std::move(e));
    };

    // What has been received and not yet taken as records: bytes [start, end) of `buffer`.
    // Each receive takes what the client has sent so far, up to the room left, so a burst
    // of records costs one receive.
    constexpr std::size_t kReadSize = 4096;
    std::vector<std::uint8_t> buffer(kReadSize);
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint32_t length = 0;  // of the record begun, once its stream header is in
    auto lastBytes = Clock::now();
    std::string reason;
    for (;;) {
        if (conn->closeRequested || m_stopping) {
            reason = "closed by the host";
            break;
        }
        const std::size_t held = end - start;
        // The header is parsed once per record: `length` stays non-zero until that record has been
        // handed over. The first two bytes must be FE 01, and bytes 4 to 7 hold the big-endian
        // length of the whole record.
        if (length == 0 && held >= 8) {
            const std::uint8_t* head = buffer.data() + start;
            if (head[0] != 0xFE || head[1] != 1) {
                problem(
                    Format("stream header starts %02X %02X, not FE 01; closing", head[0], head[1]));
                reason = "closed after a bad stream header";
                break;
            }
            length = (std::uint32_t{head[4]} << 24) | (std::uint32_t{head[5]} << 16) |
                     (std::uint32_t{head[6]} << 8) | head[7];
            // The length includes the 8-byte stream header. Anything under 20 or over
            // maxRecordLength, which is 1 MiB by default, closes the connection instead of waiting
            // for more bytes.
            if (length < 20 || length > m_settings.maxRecordLength) {
                problem(Format("stream length %u is %s; closing", length,
                               length < 20 ? "below 20" : "above the limit"));
                reason = "closed after a bad stream length";
                break;
            }
        }
        // Several records in one receive are handled one after another without a new read. For
        // example, 200 bytes holding records of 80 and 120 bytes give two HandleRecord calls.
        if (length != 0 && held >= length) {
            const auto first = buffer.begin() + static_cast<std::ptrdiff_t>(start);
            HandleRecord(conn, std::vector<std::uint8_t>(first, first + length));
            start += length;
            length = 0;
            // When nothing is left over, the buffer positions reset so the next read starts at the
            // front without a copy.
            if (start == end) start = end = 0;
            continue;
        }
        // More bytes are needed: the part held moves to the front, with room for the rest of
        // the record begun (or a read's worth).
        if (start > 0) {
            std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(start),
                      buffer.begin() + static_cast<std::ptrdiff_t>(end), buffer.begin());
            end = held;
            start = 0;
        }
        // Example: a 5000-byte record with 100 bytes held after the move gives a buffer of
        // max(4096, 5000, 101) = 5000, so one receive can finish it. end+1 always leaves at least
        // one free byte.
        buffer.resize(std::max<std::size_t>({kReadSize, length, end + 1}));
        const int r = conn->socket.Receive(
            std::span<std::uint8_t>(buffer.data() + end, buffer.size() - end), kPollMs);
        if (r > 0) {
            end += static_cast<std::size_t>(r);
            lastBytes = Clock::now();
            continue;
        }
        const bool inHeader = length == 0;
        // A zero-byte receive means the client closed. With no partial data it is a normal close;
        // otherwise a problem names whether it came inside the header or inside the record.
        if (r == 0) {
            if (held == 0) {
                reason = "closed by the client";
            } else {
                problem(inHeader ? "connection closed inside a stream header"
                                 : "connection closed inside a record");
                reason = "closed inside a record";
            }
            break;
        }
        if (platform::WSAGetLastError() != platform::WSAETIMEDOUT) {
            reason = "receive failed";
            break;
        }
        // The idle limit applies only while part of a record is held. A connection that sits
        // between records with nothing held is never closed for being idle.
        if (held > 0 && Clock::now() - lastBytes >= idleLimit) {
            problem(inHeader ? "idle inside a stream header; closing"
                             : "idle inside a record; closing");
            reason = "closed by the host";
            break;
        }
    }

    {
        // Under sendMutex, so no send is halfway through when the socket closes, and every later
        // send sees `open` is false.
        platform::Mutex::Guard send(conn->sendMutex);
        conn->open = false;
        if (conn->reset) (void)conn->socket.SetLinger(true, 0);
        conn->socket.Close();
    }
    // The Closed event is recorded only after the socket is closed. Waiters on WaitForClosed
    // therefore see a connection that is really shut.
    EventLock lock(*this);
    if (conn->reset) reason = "reset by the host";
    EndConnection(*conn, reason);
}

void QuilHost::HandleRecord(const std::shared_ptr<Connection>& conn,
                            std::vector<std::uint8_t> wire) {
    // The turn lock is held through recording and answering. A SendTo for this connection waits
    // for it, so the answers to a record go out before anything the host sends after that record
    // was seen.
    platform::Mutex::Guard turn(conn->turnMutex);
    DecodedRecord d = DecodeRecord(wire);
    CheckClientRecord(d.record, d.problems);
    const HostRecord& rec = d.record;
    bool answer = false;
    {
        EventLock lock(*this);
        Session* session = SessionByIdentity(rec);
        // Runs before the event is recorded, so the Received event already lists any mismatch with
        // the pending print-address request.
        if (rec.type == 2) CheckPrintAnswer(session, rec, d.problems);
        // Replies carry the routing the client sent last: it is taken before the record is
        // shown as received, so a test that saw it can count on the host's next reply.
        if (session != nullptr && rec.kind == 1 && !rec.optionArea.empty())
            session->optionArea = rec.optionArea;
        HostEvent e;
        e.kind = EventKind::Received;
        e.connection = conn->id;
        if (session != nullptr) e.session = session->number;
        // Only type-0 records that are not terminates are decoded for an acknowledgement, and only
        // a successful decode counts toward WaitForAcknowledgements.
        if (rec.type == 0 && rec.kind != 2) e.ack = DecodeAcknowledgement(rec.payload);
        e.record = rec;
        e.problems = d.problems;
        AddEvent(std::move(e));  // described when its line is asked for
        for (const auto& p : d.problems) {
            HostEvent pe;
            pe.kind = EventKind::Problem;
            pe.connection = conn->id;
            pe.problems.push_back(p);
            pe.line = Format("#%d !! ", conn->id) + p;
            AddEvent(std::move(pe));
        }
        // Judged with the event shown: a test that saw the record and changes the hold then
        // changes it for the next one.
        answer = wire.size() >= 20 && !m_silent && !Hold(conn, rec);
    }
    // Answered after m_mutex is released, because AnswerNow pauses for the delay and sends. The
    // turn lock is still held, so the order of answers is kept.
    if (answer) AnswerNow(conn, rec);
}

// A reply with the session's identity and its stored option area, so a routing option the client
// sent comes back in every reply.
HostRecord QuilHost::ReplyTo(const Session& s, std::uint8_t kind, std::uint8_t type) const {
    HostRecord r;
    r.kind = kind;
    r.type = type;
    r.terminal = s.terminal;
    r.sessionId = s.sessionId;
    r.optionArea = s.optionArea;
    return r;
}

void QuilHost::Note(int connection, int session, std::string line) {
    HostEvent e;
    e.connection = connection;
    e.session = session;
    e.line = std::move(line);
    AddEvent(std::move(e));
}

QuilHost::Session* QuilHost::SessionByIdentity(const HostRecord& rec) {
    for (auto& s : m_sessions)
        if (s->active && s->terminal == rec.terminal && s->sessionId == rec.sessionId)
            return s.get();
    return nullptr;
}

// Takes the oldest queued reply, if any, and turns each of its segments into one kind-1 type-0
// record. For example, a queued reply of three segments gives three records in a row.
void QuilHost::TakeReply(Session& s, std::vector<HostRecord>& out) const {
    if (s.replies.empty()) return;
    for (auto& segment : s.replies.front()) {
        HostRecord d = ReplyTo(s, 1, 0);
        d.payload = std::move(segment);
        out.push_back(std::move(d));
    }
    s.replies.pop_front();
}

// The echo is used only when no reply is queued, echo is on and the payload is not empty.
// Otherwise the queued reply is taken, and with none queued nothing is added.
void QuilHost::ReplyToData(Session& s, const HostRecord& rec, std::vector<HostRecord>& out) const {
    if (!s.replies.empty() || !m_echo || rec.payload.empty()) {
        TakeReply(s, out);
        return;
    }
    HostRecord echo = ReplyTo(s, 1, 0);
    echo.payload = rec.payload;
    out.push_back(std::move(echo));
}

int QuilHost::AnswerBegin(int connection, const HostRecord& rec, Session* session,
                          std::vector<HostRecord>& out) {
    // The scripted answer is taken and cleared whether or not it is used, so it applies to one
    // begin only.
    std::optional<HostRecord> scripted = std::move(m_nextBegin);
    m_nextBegin.reset();
    // Without opening a session, the scripted answer goes back as kind 0 with the begin's own
    // identity and option area. No session is made, and 0 tells AnswerNow no session was answered.
    if (scripted && !m_nextBeginOpens) {
        HostRecord refusal = std::move(*scripted);
        refusal.kind = 0;
        refusal.terminal = rec.terminal;
        refusal.sessionId = rec.sessionId;
        refusal.optionArea = rec.optionArea;
        Note(connection, 0, Format("#%d begin refused", connection));
        out.push_back(std::move(refusal));
        return 0;
    }
    // A begin that names a live session by its identity resumes it; any other starts one.
    const bool resumed = session != nullptr && !IsZero(rec.sessionId);
    if (!resumed) {
        auto s = std::make_unique<Session>();
        s->number = static_cast<int>(m_sessions.size()) + 1;
        s->sessionId = SessionIdBytes(m_nextSessionId++);
        if (IsZero(rec.terminal)) {
            s->terminal = m_nextPooled;
            // Counts the three bytes up as one big-endian number with carry: 1A 2B 01 becomes 1A
            // 2B 02, and 1A 2B FF becomes 1A 2C 00.
            for (std::size_t i = m_nextPooled.size(); i-- > 0 && ++m_nextPooled[i] == 0;) {
            }
        } else {
            s->terminal = rec.terminal;
        }
        session = s.get();
        m_sessions.push_back(std::move(s));
    }
    session->connection = connection;
    session->optionArea = rec.optionArea;
    HostRecord ids;
    ids.terminal = session->terminal;
    ids.sessionId = session->sessionId;
    Note(connection, session->number,
         Format("#%d session %d %s ta=%s sid=%s", connection, session->number,
                resumed ? "resumed" : "begun", ids.TerminalText().c_str(),
                ids.SessionIdText().c_str()));
    // Without a scripted answer, the reply is an empty record of the begin's own type. With one,
    // it carries the scripted type and payload with the session's identity.
    HostRecord answer = ReplyTo(*session, 0, scripted ? scripted->type : rec.type);
    if (scripted) {
        answer.payload = std::move(scripted->payload);
        // A print-address request in answer to the begin is answered like any other.
        if (answer.type == 2) session->printRequests.push_back(answer.payload);
    }
    out.push_back(std::move(answer));
    // A data begin that carries a payload is answered like a data message after the begin's own
    // answer: with a queued reply or an echo.
    if (rec.type == 0 && !rec.payload.empty()) ReplyToData(*session, rec, out);
    return session->number;
}

int QuilHost::AnswerMaintain(int connection, const HostRecord& rec, Session* session,
                             std::vector<HostRecord>& out) {
    // A record for no live session gets a type-4 session error of the same kind, carrying the
    // standard 7QS02 text and the record's own identity.
    if (session == nullptr) {
        HostRecord r;
        r.kind = rec.kind;
        r.type = 4;
        r.terminal = rec.terminal;
        r.sessionId = rec.sessionId;
        r.optionArea = rec.optionArea;
        r.payload = ToHostCode(StandardErrorText("7QS02")).value_or(std::vector<std::uint8_t>{});
        Note(connection, 0,
             Format("#%d no session ta=%s sid=%s", connection, rec.TerminalText().c_str(),
                    rec.SessionIdText().c_str()));
        out.push_back(std::move(r));
        return 0;
    }
    session->connection = connection;
    if (!rec.optionArea.empty()) session->optionArea = rec.optionArea;
    // Keep-alives are answered with kind 1 type 3 and data with ReplyToData. Any other type
    // updates the session's connection and option area but gets no answer.
    if (rec.type == 3)
        out.push_back(ReplyTo(*session, 1, 3));
    else if (rec.type == 0)
        ReplyToData(*session, rec, out);
    return session->number;
}

// Every terminate is confirmed with its own identity, whether or not it names a live session. Only
// a live session is marked ended and noted.
int QuilHost::AnswerTerminate(int connection, const HostRecord& rec, Session* session,
                              std::vector<HostRecord>& out) {
    HostRecord r;
    r.kind = 2;
    r.type = 0;
    r.terminal = rec.terminal;
    r.sessionId = rec.sessionId;
    r.optionArea = rec.optionArea;
    out.push_back(std::move(r));
    if (session == nullptr) return 0;
    session->active = false;
    Note(connection, session->number,
         Format("#%d session %d ended by the client", connection, session->number));
    return session->number;
}

bool QuilHost::AnswerNow(const std::shared_ptr<Connection>& conn, const HostRecord& rec,
                         int* answeredFor) {
    PauseForDelay();

    std::vector<HostRecord> out;
    int number = 0;
    // Answered outside m_mutex and with no session. The option area and options are stripped from
    // the copy that goes back.
    if (rec.type == 7) {  // the connection's own keep-alive goes back as it came
        HostRecord echo = rec;
        echo.optionArea.clear();
        echo.options.clear();
        out.push_back(std::move(echo));
    } else {
        EventLock lock(*this);
        Session* session = SessionByIdentity(rec);
        // Kind 0 with a type other than 0 or 3, and every kind 1, goes to AnswerMaintain. A record
        // of any other kind gets nothing, and the call returns true.
        if (rec.kind == 0 && (rec.type == 0 || rec.type == 3))
            number = AnswerBegin(conn->id, rec, session, out);
        else if (rec.kind == 0 || rec.kind == 1)
            number = AnswerMaintain(conn->id, rec, session, out);
        else if (rec.kind == 2)
            number = AnswerTerminate(conn->id, rec, session, out);
    }
    if (answeredFor != nullptr) *answeredFor = number;
    bool sent = true;
    // Every reply is tried even after a failed send. The result is true only if all of them went
    // out.
    for (const auto& r : out) sent = Transmit(conn, number, r) && sent;
    return sent;
}

bool QuilHost::Transmit(const std::shared_ptr<Connection>& conn, int session,
                        const HostRecord& rec) {
    // The Sent event is added before the write and decoded from the encoded bytes, so the trace
    // shows what goes out. A send that fails is still shown as sent.
    const std::vector<std::uint8_t> wire = EncodeRecord(rec);
    {
        EventLock lock(*this);
        HostEvent e;
        e.kind = EventKind::Sent;
        e.connection = conn->id;
        e.session = session;
        // Shown as decoded from the bytes that go out.
        e.record = DecodeRecord(wire).record;
        AddEvent(std::move(e));  // described when its line is asked for
    }
    platform::Mutex::Guard send(conn->sendMutex);
    return conn->open && conn->socket.SendAll(wire, kSendTimeoutMs);
}

// Fails for an unknown session number or when the session's connection is no longer held. It does
// not check whether the session has ended, so a terminated session can still be sent to while its
// connection is open.
bool QuilHost::SendTo(int session, HostRecord rec) {
    std::shared_ptr<Connection> conn;
    {
        EventLock lock(*this);
        const Session* s = FindSession(session);
        if (s == nullptr) return false;
        const auto it = m_connections.find(s->connection);
        if (it == m_connections.end()) return false;
        conn = it->second;
        rec.terminal = s->terminal;
        rec.sessionId = s->sessionId;
        // An option area given by the caller wins; otherwise the session's stored one is used.
        if (rec.optionArea.empty()) rec.optionArea = s->optionArea;
    }
    // The turn lock is taken after m_mutex is released, keeping the lock order. It makes this send
    // wait for an answer in progress on the same connection.
    platform::Mutex::Guard turn(conn->turnMutex);
    return Transmit(conn, session, rec);
}

bool QuilHost::SendData(int session, std::span<const std::uint8_t> payload, std::uint8_t type) {
    HostRecord r;
    r.kind = 1;
    r.type = type;
    r.payload.assign(payload.begin(), payload.end());
    return SendTo(session, std::move(r));
}

bool QuilHost::SendSegments(int session, const std::vector<std::vector<std::uint8_t>>& segments,
                            std::uint8_t type) {
    // Type 2 goes through SendPrintAddress, so each segment is queued as a request awaiting its
    // answer. The loop stops at the first failure, and later segments are not sent.
    for (const auto& seg : segments)
        if (!(type == 2 ? SendPrintAddress(session, seg) : SendData(session, seg, type)))
            return false;
    return true;
}

bool QuilHost::SendKeepAlive(int session) {
    return SendData(session, {}, 3);
}

bool QuilHost::SendPrintAddress(int session, std::span<const std::uint8_t> address) {
    {
        EventLock lock(*this);
        Session* s = FindSession(session);
        if (s == nullptr) return false;
        // Queued before the send so an answer that arrives quickly finds its request. It stays
        // queued even if the send then fails.
        s->printRequests.emplace_back(address.begin(), address.end());
    }
    return SendData(session, address, 2);
}

void QuilHost::CheckPrintAnswer(Session* session, const HostRecord& rec,
                                std::vector<std::string>& problems) {
    // The client answers a print-address request by sending its text straight back.
    if (session == nullptr || session->printRequests.empty()) {
        problems.push_back("print-address answer without a request");
        return;
    }
    if (session->printRequests.front() != rec.payload)
        problems.push_back("print-address answer differs from the request \"" +
                           ShowHostCode(session->printRequests.front()) + "\"");
    session->printRequests.pop_front();
}

bool QuilHost::SendNotification(int session, std::string_view lniata, std::string_view host,
                                std::string_view code) {
    // The terminal at offset 7, the host name at offset 15 up to "//", then the code.
    std::string text = "NOTIFY ";
    text += lniata;
    text += "  ";
    text += host;
    text += "//";
    text += code;
    const auto payload = ToHostCode(text);
    // Fails if the text cannot be converted with ToHostCode or lniata is not exactly six
    // characters; nothing is then sent. The end-of-message byte is added after conversion.
    if (!payload || lniata.size() != 6) return false;
    std::vector<std::uint8_t> bytes = *payload;
    bytes.push_back(kEomComplete);
    return SendData(session, bytes, 1);
}

bool QuilHost::SendSessionError(int session, std::string_view code, std::string_view text,
                                std::uint8_t type, int kind) {
    std::string full(text);
    if (full.empty()) full = StandardErrorText(code);
    if (full.empty()) full = std::string(code) + "- ";
    const auto payload = ToHostCode(full);
    if (!payload) return false;
    HostRecord r;
    // A negative kind becomes 1. Any other value is cast to a byte as given.
    r.kind = static_cast<std::uint8_t>(kind < 0 ? 1 : kind);
    r.type = type;
    r.payload = *payload;
    return SendTo(session, std::move(r));
}

// The session is marked ended only after the terminate went out. If the send fails, the session
// stays live.
bool QuilHost::TerminateSession(int session) {
    HostRecord r;
    r.kind = 2;
    r.type = 0;
    if (!SendTo(session, std::move(r))) return false;
    EventLock lock(*this);
    if (Session* s = FindSession(session)) s->active = false;
    return true;
}

// The raw bytes are neither encoded nor decoded. The event line gives only their count.
bool QuilHost::SendRaw(int connection, std::span<const std::uint8_t> bytes) {
    std::shared_ptr<Connection> conn;
    {
        EventLock lock(*this);
        const auto it = m_connections.find(connection);
        if (it == m_connections.end()) return false;
        conn = it->second;
    }
    platform::Mutex::Guard turn(conn->turnMutex);
    {
        EventLock lock(*this);
        HostEvent e;
        e.kind = EventKind::Sent;
        e.connection = connection;
        e.line = Format("#%d -> %u raw bytes", connection, unsigned(bytes.size()));
        AddEvent(std::move(e));
    }
    platform::Mutex::Guard send(conn->sendMutex);
    return conn->open && conn->socket.SendAll(bytes, kSendTimeoutMs);
}

// Only sets flags. The reader closes the socket within about one poll and records the Closed
// event, so the caller must wait with WaitForClosed to see it done. A connection already dropped
// gives false.
bool QuilHost::CloseConnection(int connection, bool reset) {
    EventLock lock(*this);
    const auto it = m_connections.find(connection);
    if (it == m_connections.end()) return false;
    it->second->reset = reset;
    it->second->closeRequested = true;
    return true;
}

}  // namespace quilhost
