/*
 * Runs one ZEL connection over an asynchronous socket. Connect reads the route's settings, opens
 * the socket to the gateway (moving through the configured secondary gateways when a connect
 * fails) and sends a registration frame; the owner hears OnConnect(0) only when the gateway
 * acknowledges it. Incoming bytes become frames in m_reader, and each frame is dispatched by its
 * flags to heartbeat, registration, error or data handling, with data held in m_rx for the caller
 * to fetch. Outgoing text waits in m_pending until connected, then is framed one at a time into
 * m_unsent, which Flush drains and OnSend resumes. A shared timer registry sends heartbeats and,
 * when one goes unanswered, has the connection post its own close.
 */
#include "zel/SpImp.h"

#include <cstdarg>
#include <cstdio>
#include <span>

#include "brxapicfg/BRXConfig.h"
#include "brxconn/CMessage.h"
#include "platform/HostInfo.h"
#include "platform/WinsockError.h"
#include "zel/ZelTexts.h"

// Passes the source line to Log, so each log entry records where it was written.
#define ZLOG(level, ...) Log(level, __LINE__, __VA_ARGS__)

namespace zel {
namespace {

// Send buffer size in bytes, set on every new socket before it connects.
constexpr int kSendBuffer = 8192;
// Caps the socket reads done for one receive notice: after 64 reads OnReceive returns even if more
// data waits.
constexpr int kReadsPerNotice = 64;

// Socket errors that make a failed heartbeat send count as a lost connection (SendHeartBeat
// returns 1); other errors are not treated as lost.
bool HeartbeatFailure(int code) {
    switch (code) {
        case 10004:
        case 10013:
        case 10014:
        case 10022:
        case 10038:
        case 10040:
        case 10045:
        case 10050:
        case 10052:
        case 10053:
        case 10054:
        case 10055:
        case 10057:
        case 10058:
        case 10060:
        case 10065:
        case 10093:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Maps the code from a gateway error frame to the provider's result code. Code 262 maps to 0,
// which OnErrorFrame treats as the host being available again. Any unlisted code gives 1012.
BRXError MapGatewayError(int gatewayCode) {
    switch (gatewayCode) {
        case 257:
            return 1017;
        case 258:
        case 268:
            return 1016;
        case 259:
            return BRX_NO_HOST_AVAILABLE;
        case 260:
        case 261:
            return 1015;
        case 262:
            return 0;
        default:
            return 1012;
    }
}

namespace {

// Private message posted by Disconnect; its wParam carries the disconnect count, so OnMessage can
// drop a notice left over from an earlier connection.
constexpr platform::UINT kDisconnected = platform::WM_USER + 1;

}  // namespace

// Binds the socket and this object to the current thread's event loop; without a loop no message
// target is added, and Disconnect then posts no notice.
spimp::spimp(brxbt::ISocketOwner& owner)
    : platform::AsyncSocket(platform::EventLoop::Current()),
      m_owner(owner),
      m_loop(platform::EventLoop::Current()),
      m_log("ZELSP") {
    if (m_loop) m_target = m_loop->AddTarget(*this);
}

// Removes the message target, leaves the heartbeat registry, then closes the socket.
spimp::~spimp() {
    ZLOG(0, " Entering spimp::~spimp() \n");
    if (m_target) platform::RemoveTarget(m_target);
    ReleaseHeartbeat();
    Close();
}

// Formats into 1024 bytes, so longer messages are cut by vsnprintf; nothing is formatted when the
// log does not keep this level.
void spimp::Log(int level, int line, const char* format, ...) {
    if (!m_log.Keeps(level)) return;
    char text[1024];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_log.printLog(level, line, __FILE__, "%s", text);
}

// Each text is read from the string table on first call and kept in a static, so the returned
// pointer stays valid for the program's life.
const char* spimp::GetName() const {
    static const std::string text = ZelText(IDS_NAME);
    return text.c_str();
}
const char* spimp::GetVersion() const {
    static const std::string text = ZelText(IDS_VERSION);
    return text.c_str();
}
const char* spimp::GetRevision() const {
    static const std::string text = ZelText(IDS_REVISION);
    return text.c_str();
}
const char* spimp::GetProtocol() const {
    static const std::string text = ZelText(IDS_PROTOCOL);
    return text.c_str();
}

void spimp::LastErrorMessage(std::string& text) {
    text = ResultText(m_lastError);
}

// The state moves to 5 (failed) only before the registration was answered.
void spimp::SetState(int state) {
    // Example: in ZEL_CONNECTED, SetState(ZEL_FAILED) changes nothing; in ZEL_NOT_CONNECTED it
    // applies only while m_registrationSent is false. States above ZEL_FAILED are never set here.
    if (state > ZEL_FAILED) return;
    if (state == ZEL_FAILED && !((m_state == ZEL_NOT_CONNECTED && !m_registrationSent) ||
                                 m_state == ZEL_CONNECTING || m_state == ZEL_FAILED))
        return;
    m_state = state;
}

// The code is always recorded; the text is replaced only when the table has one, so otherwise the
// earlier reason stays in m_protocolText for the logs.
void spimp::TakeSocketError(int code) {
    m_protocolError = code;
    if (const char* text = SocketErrorText(code)) m_protocolText = text;
}

// ---- connecting ----

BRXError spimp::Connect(const char* route, const char* endSystem) {
    // Null arguments fail at once, before the route is changed.
    if (!route || !endSystem) {
        ZLOG(2, "spimp::Connect() : Invalid parameters passed \n");
        return m_lastError = BRX_NO_CONNECT;
    }
    m_route = route;
    // Only a fully disconnected connection may connect, and Init must find a usable configuration;
    // either failure returns BRX_NO_CONNECT with no socket opened.
    if (m_state != ZEL_NOT_CONNECTED || !Init()) return m_lastError = BRX_NO_CONNECT;
    // A kDisconnected notice still queued carries the old count, which no longer matches in
    // OnMessage.
    ++m_disconnects;  // the end of an earlier connection is no longer reported
    m_registrationSent = false;
    m_lastError = 0;
    // Each connect goes through the secondary gateways from the first.
    m_nextGateway = 1;
    (void)ConnectToGateway();
    // 0 when the connect finished and the registration went out at once, BRX_WAITING while either
    // is still in progress, otherwise a failure code; the final outcome reaches the owner through
    // OnConnect.
    return m_lastError;
}

// Only the local address, the server address and the Lniata are required; every other value falls
// back to a default (port 1413, heartbeat every 120 s, answer checked after 30 s, heartbeat on).
bool spimp::Init() {
    m_localAddress = platform::LocalIPv4Address();
    if (m_localAddress.empty()) {
        ZLOG(2, "Init() : cannot resolve the local host name\n");
        return false;
    }
    BRXConfig cfg;
    const std::string root = BRXConfig::kRoutesKey;
    unsigned long number = 0;
    if (cfg.GetValue(root, m_route, "ZEL Port", &number) == 0) {
        m_port = static_cast<std::uint32_t>(number);
    } else {
        m_port = 1413;
        ZLOG(1, "Unable to read value from registry for Port \n");
    }
    if (cfg.GetValue(root, m_route, "Server IP Address", &m_server) != 0 || m_server.empty()) {
        ZLOG(2, "Init() : no Server IP Address for route %s\n", m_route.c_str());
        return false;
    }
    unsigned long vorsHost = 0;
    (void)cfg.GetValue(root, m_route, "VORS Host", &vorsHost);
    ZLOG(0, "VORS Host = %lu\n", vorsHost);
    number = 0;
    (void)cfg.GetValue(root, m_route, "Secondary Gateways", &number);
    m_useSecondary = number != 0;
    std::string lniata;
    if (cfg.GetValue(root, m_route, "Lniata", &lniata) != 0) {
        ZLOG(2, "Init() : no Lniata for route %s\n", m_route.c_str());
        return false;
    }
    // The Lniata is stored as hex text: strtoul with base 16 reads "1A2B" as 0x1A2B, stops at the
    // first non-hex character and gives 0 when none is read.
    m_lniata = CLniata(static_cast<long>(std::strtoul(lniata.c_str(), nullptr, 16)));
    // The receiver starts from the configured Lniata; ProcessRecvdMessage copies a changed one
    // back.
    m_rx.lniata = m_lniata;
    // These timeouts are only checked for presence and logged when missing; the values read are
    // not kept.
    for (const char* name : {"Connection Timeout", "Send Timeout", "Recv Timeout"}) {
        if (cfg.GetValue(root, m_route, name, &number) != 0)
            ZLOG(1, "Unable to read value from registry for %s \n", name);
    }
    m_alias.clear();
    (void)cfg.GetValue(root, m_route, "Alias", &m_alias);
    // The alias goes into the registration frame and is cut to 127 characters.
    if (m_alias.size() > 127) m_alias.resize(127);
    m_useHeartbeat = true;
    if (cfg.GetValue(root, m_route, "Use Heart Beat Timer", &number) == 0)
        m_useHeartbeat = number != 0;
    // Intervals are stored in seconds: 90 becomes 90000 ms.
    m_heartbeatMs = cfg.GetValue(root, m_route, "Heart Beat Timer Interval", &number) == 0
                        ? static_cast<std::uint32_t>(number * 1000)
                        : 120000;
    m_checkMs = cfg.GetValue(root, m_route, "Check Heart Beat Timer Interval", &number) == 0
                    ? static_cast<std::uint32_t>(number * 1000)
                    : 30000;
    LoadRegionCommands();
    return true;
}

// A new socket and a connect to the gateway in use; false when it failed at once (the last
// error is then 1027).
bool spimp::ConnectToGateway() {
    if (!Create()) {
        const int error = platform::WSAGetLastError();
        ZLOG(2, "Cannot Create Socket, Error # %d  \n", error);
        TakeSocketError(error);
        m_lastError = 1027;
        return false;
    }
    // A socket that rejects the buffer size is closed again, so the caller gets either a
    // connecting socket or none.
    if (!Handle().SetSendBufferSize(kSendBuffer)) {
        TakeSocketError(platform::WSAGetLastError());
        m_lastError = 1027;
        Close();
        return false;
    }
    // Frames are small and answered one by one: each goes at once.
    (void)Handle().SetNoDelay(true);
    // Cleared so that no bytes left from an earlier socket mix into the new stream.
    m_reader.Reset();
    // An immediate connect goes straight to registration through OnConnect(0); on would-block the
    // outcome arrives later through OnConnect.
    if (platform::AsyncSocket::Connect(m_server, static_cast<std::uint16_t>(m_port))) {
        m_state = ZEL_CONNECTING;
        OnConnect(0);
        return true;
    }
    const int error = platform::WSAGetLastError();
    if (error == platform::WSAEWOULDBLOCK) {
        m_lastError = BRX_WAITING;
        ZLOG(0, "Connection in progress \n");
        m_state = ZEL_CONNECTING;
        return true;
    }
    ZLOG(2, "Connection to ip address %s, port # : %d failed, Error # : %d \n", m_server.c_str(),
         static_cast<int>(m_port), error);
    TakeSocketError(error);
    m_lastError = 1027;
    Close();
    return false;
}

// The next "Gateway<n>" of the route; past the last one the count starts again at 1.
bool spimp::GetSecondaryGateway() {
    BRXConfig cfg;
    std::string gateway;
    const std::string name = "Gateway" + std::to_string(m_nextGateway);
    // Example: with Gateway1 and Gateway2 set, two calls yield them in turn; the third finds no
    // Gateway3, resets the count to 1 and returns false, which ends the retry chain in OnConnect.
    if (cfg.GetValue(BRXConfig::kRoutesKey, m_route, name, &gateway) == 0 && !gateway.empty()) {
        ++m_nextGateway;
        // A gateway address is cut to 20 characters before it replaces the server.
        if (gateway.size() > 20) gateway.resize(20);
        m_server = gateway;
        return true;
    }
    m_nextGateway = 1;
    return false;
}

// A failed connect moves to the next secondary gateway when they are enabled; if that connect
// fails at once, the recursive call with error 1 tries the one after. When none is left,
// BRX_REFUSED goes to the owner. Success starts the registration, and the owner hears of the
// connect only with the gateway's acknowledgement.
void spimp::OnConnect(int error) {
    if (error != 0) {
        if (m_useSecondary && GetSecondaryGateway()) {
            if (!ConnectToGateway()) OnConnect(1);
            return;
        }
        m_lastError = BRX_REFUSED;
        TakeSocketError(error);
        ZLOG(2, "Connection refused to %s. Error #: %d, Reason :%s\n", m_server.c_str(), error,
             m_protocolText.c_str());
        Close();
        m_state = ZEL_NOT_CONNECTED;
        m_owner.OnConnect(BRX_REFUSED);
        return;
    }
    m_lastError = 0;
    m_state = ZEL_CONNECTING;
    Register();
}

void spimp::Register() {
    // Registration goes through the same m_unsent buffer as data, so a partly sent registration is
    // finished by OnSend; m_registrationSent keeps SetState from then moving a not-connected state
    // to failed.
    m_unsent = RegistrationFrame(m_lniata, m_alias);
    m_unsentFrom = 0;
    m_registrationSent = true;
    const int r = Flush();
    if (r == 0) {
        ZLOG(0, "ZELRegister():sent registration packet\n");
    } else if (r == BRX_WAITING) {
        m_lastError = BRX_WAITING;
    } else {
        m_lastError = 1027;
        TakeSocketError(r);
        ZLOG(2, "ZELRegister() : Send failed(): Error #: %d, Reason :%s\n", r,
             m_protocolText.c_str());
        m_owner.OnConnect(1027);
        SetState(ZEL_FAILED);
    }
}

// ---- receiving ----

void spimp::OnReceive(int error) {
    std::uint8_t buffer[4096];
    for (int reads = 0; error == 0 && reads < kReadsPerNotice; ++reads) {
        // Frames already whole go up first; a handler may pump the loop and come back here.
        while (auto frame = m_reader.Next()) {
            OnFrame(std::move(*frame));
            // A handler can close the socket (an error frame refusing the registration), so the
            // loop stops instead of reading a closed socket.
            if (!IsOpen()) return;
        }
        // A bad header cannot be resynchronised, so the connection is closed as aborted.
        if (m_reader.Failed()) {
            ZLOG(2, "ZELSP : OnReceive() : Invalid header received...\n");
            OnClose(platform::WSAECONNABORTED);
            return;
        }
        const int n = platform::AsyncSocket::Receive(buffer);
        if (n == 0) return;  // the close follows
        if (n < 0) {
            error = platform::WSAGetLastError();
            if (error == platform::WSAEWOULDBLOCK) return;
            break;
        }
        (void)m_reader.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
        // Logs how many header bytes are still missing when fewer than kFrameHeader bytes are
        // buffered.
        if (m_reader.Pending() > 0 && m_reader.Pending() < kFrameHeader)
            ZLOG(0, " %d More bytes to receive \n",
                 static_cast<int>(kFrameHeader - m_reader.Pending()));
    }
    // Reaching the read cap leaves error at 0 and returns; a nonzero error passed in skips the
    // loop and is reported like a failed read.
    if (error == 0) return;
    m_lastError = 1027;
    TakeSocketError(error);
    ZLOG(2, "On Receive() : Receive failed, Error #: %d, Reason: %s\n", error,
         m_protocolText.c_str());
    m_owner.OnReceive(1027);
    SetState(ZEL_FAILED);
}

void spimp::OnFrame(Frame frame) {
    // Flags are tested in order: heartbeat, clean registration ack, error flag, then data frames,
    // which carry none of FLAGS_NOT_DATA; anything else is logged and dropped.
    const std::uint16_t flags = frame.flags;
    if (flags & FLAG_HEARTBEAT) {
        if (m_heart) m_heart->Notify(CTimerRegistry::HEARTBEAT_ANSWERED);
        ZLOG(0, "ZELSP : OnReceive() : Heart Beat received...\n");
        return;
    }
    if ((flags & FLAG_REGISTRATION) && !(flags & FLAG_ERROR)) {
        // An ack outside ZEL_CONNECTING is ignored, so OnConnect(0) reaches the owner at most once
        // per registration.
        if (m_state != ZEL_CONNECTING) {
            ZLOG(1, "OnReceive():Registration ack received too late\n");
            return;
        }
        ZLOG(0, "OnReceive():Received Registration ack\n");
        m_state = ZEL_CONNECTED;
        m_owner.OnConnect(0);
        m_owner.OnResource(m_lniata.GetString(), 1);
        // The registry is joined once per connection; m_notice is kept here for OnNoHeartBeat to
        // post the close through.
        if (m_useHeartbeat && !m_heart && m_state == ZEL_CONNECTED) {
            ZLOG(0, "ZELSP : Get an Instance of Heart to send the HeartBeat...\n");
            m_heart = CTimerRegistry::GetInstance(this, m_heartbeatMs, m_checkMs);
            m_notice = Notice();
        }
        // Texts queued by Send during registration go out now, in order.
        SendPending();
        return;
    }
    if (flags & FLAG_REGISTRATION)
        ZLOG(2, "\n ZELCheckRegistration() :: Registration fails because error flag was set\n");
    if (flags & FLAG_ERROR) {
        OnErrorFrame(frame);
        return;
    }
    if (!(flags & FLAGS_NOT_DATA)) {
        // Traffic calls StartMain again, so heartbeats follow a quiet period.
        if (m_heart) m_heart->Notify(CTimerRegistry::TRAFFIC);
        ProcessRecvdMessage(frame.data);
        return;
    }
    ZLOG(1, "ZELSP : OnReceive() : Invalid packet received...\n");
}

void spimp::OnErrorFrame(const Frame& frame) {
    if (frame.data.size() < 2) {
        ZLOG(1, "ZELSP : OnReceive() : Invalid packet received...\n");
        return;
    }
    // The gateway code is the first two data bytes, low byte first, as a signed 16-bit value:
    // bytes 0x01 0x01 give 257, which maps to 1017.
    const auto code = static_cast<std::int16_t>(frame.data[0] | (frame.data[1] << 8));
    m_lastError = MapGatewayError(code);
    ZLOG(2, "Error received from Gateway, Error Code = %d\n", code);
    // During registration a nonzero code ends the connection and goes to OnConnect; a zero code
    // leaves the registration waiting.
    if (m_state == ZEL_CONNECTING) {
        // The registration is refused: the connection is over.
        if (m_lastError == 0) return;
        const BRXError refused = m_lastError;
        Close();
        m_state = ZEL_NOT_CONNECTED;
        m_owner.OnConnect(refused);
        return;
    }
    if (m_lastError == BRX_NO_HOST_AVAILABLE) {
        ZLOG(1, "OnSystemAvailable (FALSE) : Received Host Unavail from Gateway");
        m_owner.OnSystemAvailable(0);
    } else if (m_lastError == 0) {
        m_owner.OnSystemAvailable(1);
    } else {
        m_owner.OnReceive(m_lastError);
        ZLOG(2, "Received Error packet from gateway");
        SetState(ZEL_FAILED);
    }
}

void spimp::ProcessRecvdMessage(const std::vector<std::uint8_t>& data) {
    // m_rx decodes the data under the current VORS settings and returns what to do; this method
    // carries the outcome out: a changed Lniata is reported as a new resource, a printer reply is
    // sent, and the owner is told data waits.
    const CZelReceiver::Outcome out = m_rx.Process(data, CurrentVors());
    if (out.newLniata) {
        m_lniata = m_rx.lniata;
        ZLOG(0, "OnRecieve() : Called on resource with LNIATA %s\n", m_lniata.GetString().c_str());
        m_owner.OnResource(m_lniata.GetString(), 1);
    }
    // The raw bytes are dumped as EBCDIC only when level 0 is kept.
    if (m_log.Keeps(0)) {
        ZLOG(0, "Message before translation to ASCII\n");
        m_log.printLog(0, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()),
                       CHAR_EBCDIC);
    }
    if (out.note) ZLOG(out.dropped ? 1 : 0, "%s", out.note);
    if (out.printerAnswer >= 0) PrinterAnswer(out.printerAnswer);
    if (out.announce) {
        ZLOG(0, "OnReceive() : called callback->OnReceive() \n");
        m_owner.OnReceive(out.code);
    }
}

// Each receive form reads what m_rx has buffered; none touches the socket.
BRXError spimp::ReceiveMsg(char** data, int* length) {
    return m_rx.ReceiveBlock(data, length);
}

BRXError spimp::Receive(CMessage& message) {
    return m_rx.ReceiveMessage(message);
}

BRXError spimp::Receive(std::string& data) {
    ZLOG(0, "ReceiveMsg(CString) \n");
    const BRXError r = m_rx.ReceiveText(data);
    if (r != 0) ZLOG(0, "spimp::ReceiveMsg() : No mesg... \n");
    return r;
}

// ---- sending ----

BRXError spimp::Send(int length, const char* data) {
    // A negative length, or a null pointer with a positive length, is rejected; a null pointer
    // with length 0 gives an empty text.
    if (length < 0 || (!data && length > 0)) return BRX_INVALID_OPTION;
    std::vector<std::uint8_t> text(reinterpret_cast<const std::uint8_t*>(data),
                                   reinterpret_cast<const std::uint8_t*>(data) + length);
    // While registration or a send is under way the text is queued and the last error is returned
    // unchanged; in any other state the send fails with 1012.
    switch (m_state) {
        case ZEL_CONNECTED:
            return ZELSend(std::move(text));
        case ZEL_CONNECTING:
        case ZEL_SENDING:
        case ZEL_SEND_WAITING:
            m_pending.push_back(std::move(text));
            return m_lastError;
        default:
            return m_lastError = 1012;
    }
}

BRXError spimp::Send(CMessage& message) {
    std::string data;
    (void)message.GetData(data);
    return Send(static_cast<int>(data.size()), data.data());
}

BRXError spimp::Send(std::string& data) {
    return Send(static_cast<int>(data.size()), data.data());
}

BRXError spimp::ZELSend(std::vector<std::uint8_t> text) {
    // Only one frame is in flight at a time; SendPending resumes the queue once it is gone.
    if (!m_unsent.empty()) {
        // A frame is still on its way: this one follows it.
        m_pending.push_back(std::move(text));
        return m_lastError = BRX_WAITING;
    }
    const VorsSettings vors = CurrentVors();
    // With hostTrans 0, outgoing text is substituted while the printer flag is set; with hostTrans
    // 1, a region command in the text may switch the printer flag before translation.
    if (m_rx.printer && vors.hostTrans == 0) SubstituteOutgoing(text);
    if (vors.hostTrans == 1) {
        const PrinterSwitch s = FindRegionSwitch(text, vors);
        if (s != PrinterSwitch::None) m_rx.printer = s == PrinterSwitch::On;
    }
    Bytes data;
    if (m_rx.translate) {
        data = TranslateToEbcdic(text, m_rx.printer);
    } else {
        ZLOG(0, "ZELSend() : Not translating data...");
        data = std::move(text);
    }
    // Oversized data fails with 1012 and nothing is sent.
    if (data.size() > kMaxFrameLength - kLengthBase) {
        ZLOG(2, "ZELSend(): Unable to allocate memory..\n");
        return m_lastError = 1012;
    }
    m_unsent = BuildFrame(0, 0, data);
    m_unsentFrom = 0;
    const int r = Flush();
    if (r == 0) {
        m_lastError = 0;
        ZLOG(0, "Sent data to Server for Lniata %s\n", m_lniata.GetString().c_str());
    } else if (r == BRX_WAITING) {
        m_lastError = BRX_WAITING;
        // The rest of the frame stays in m_unsent for OnSend to finish.
        SetState(ZEL_SEND_WAITING);
    } else {
        m_lastError = 1027;
        TakeSocketError(r);
        ZLOG(2, "ZELSend(): Send failed. Error # : %d, Reason %s \n", r, m_protocolText.c_str());
        m_owner.OnSend(1027);
        SetState(ZEL_FAILED);
    }
    return m_lastError;
}

int spimp::Flush() {
    // Sends from m_unsentFrom onward, advancing by each partial count: a 100-byte frame sent as 60
    // bytes, then would-block, leaves m_unsentFrom at 60 and returns BRX_WAITING. Any other error
    // drops the frame and returns the socket error.
    while (m_unsentFrom < m_unsent.size()) {
        const int n = platform::AsyncSocket::Send(
            std::span<const std::uint8_t>(m_unsent).subspan(m_unsentFrom));
        if (n < 0) {
            const int error = platform::WSAGetLastError();
            if (error == platform::WSAEWOULDBLOCK) return BRX_WAITING;
            m_unsent.clear();
            m_unsentFrom = 0;
            return error;
        }
        m_unsentFrom += static_cast<std::size_t>(n);
    }
    m_unsent.clear();
    m_unsentFrom = 0;
    return 0;
}

void spimp::PrinterAnswer(int n) {
    // Sends one of two fixed replies, chosen by whether the receiver's printer answer is 0.
    if (n == 0) {
        (void)ZELSend({0x43, 0x01, 0x33, 0x38});
    } else {
        (void)ZELSend({0x14});
    }
}

void spimp::SendPending() {
    // Stops once a frame is left half sent or the state leaves ZEL_CONNECTED (ZELSend moving to
    // ZEL_SEND_WAITING), so queued texts keep their order.
    while (m_state == ZEL_CONNECTED && m_unsent.empty() && !m_pending.empty()) {
        std::vector<std::uint8_t> text = std::move(m_pending.front());
        m_pending.pop_front();
        (void)ZELSend(std::move(text));
    }
}

void spimp::OnSend(int error) {
    ZLOG(0, "OnSend() \n");
    // An error notice goes to OnConnect during registration and to OnSend otherwise; the state is
    // left unchanged.
    if (error != 0) {
        TakeSocketError(error);
        ZLOG(2, "Connection refused to %s. Error #: %d, Reason :%s\n", m_server.c_str(), error,
             m_protocolText.c_str());
        m_lastError = 1027;
        if (m_state == ZEL_CONNECTING) {
            m_owner.OnConnect(1027);
        } else {
            m_owner.OnSend(1027);
        }
        return;
    }
    // Finishes the frame left half sent, whether data, registration or heartbeat.
    if (!m_unsent.empty()) {
        const int r = Flush();
        if (r == BRX_WAITING) return;
        if (r != 0) {
            m_lastError = 1027;
            TakeSocketError(r);
            m_owner.OnSend(1027);
            SetState(ZEL_FAILED);
            return;
        }
        m_lastError = 0;
    }
    if (m_state == ZEL_SEND_WAITING || m_state == ZEL_SENDING) m_state = ZEL_CONNECTED;
    // No send completion is reported during registration; the owner waits for OnConnect instead.
    if (m_state != ZEL_CONNECTING) {
        m_owner.OnSend(m_lastError);
        ZLOG(0, "OnSend(): Sent Data successfully, ready to send more...\n");
    }
    SendPending();
}

// ---- heartbeat ----

int spimp::SendHeartBeat() {
    // A frame half sent must not be split by a heartbeat: try again at the next tick.
    if (!m_unsent.empty()) return 2;
    // Returns 0 after a send, 1 for a listed failure, 2 while the socket cannot take it now. A
    // partly sent heartbeat leaves its remainder in m_unsent, so the next data frame waits behind
    // it and OnSend finishes it.
    const auto& frame = HeartbeatFrame();
    const int n = platform::AsyncSocket::Send(frame);
    if (n >= 0) {
        if (static_cast<std::size_t>(n) < frame.size()) {
            m_unsent.assign(frame.begin() + n, frame.end());
            m_unsentFrom = 0;
        }
        ZLOG(0, "ZELSP : Successfully send the HeartBeat...\n");
        return 0;
    }
    const int error = platform::WSAGetLastError();
    if (error == platform::WSAEWOULDBLOCK || error == platform::WSAEINPROGRESS) return 2;
    if (HeartbeatFailure(error)) {
        m_heartbeatError = error;
        return 1;
    }
    // Other errors return 0, as after a send, so the check timer decides.
    return 0;
}

void spimp::OnNoHeartBeat() {
    ZLOG(2,
         "ZELSP : OnNoHeartBeat() : No HeartBeat Received Assuming Network Down. Closing "
         "Connection...\n");
    m_lastError = 1027;
    // The reason text comes from the error saved by the last failing heartbeat send, when the
    // table has one.
    if (const char* text = SocketErrorText(m_heartbeatError)) m_protocolText = text;
    // The close runs on this connection's own thread, after whatever is running now.
    (void)platform::AsyncSocket::PostClose(m_notice, platform::WSAECONNABORTED);
}

void spimp::ReleaseHeartbeat() {
    // Leaving may delete the registry when this was its last subscriber, so the pointer is cleared
    // right after.
    if (!m_heart) return;
    ZLOG(0, "ZELSP : Release the Insatnce of Heart used for sending the HeartBeat...\n");
    m_heart->Release(this);
    m_heart = nullptr;
}

// ---- closing ----

void spimp::OnClose(int error) {
    // The state is read before reset; buffers, queue and heartbeat are dropped before the owner is
    // called, so a callback that reconnects finds ZEL_NOT_CONNECTED and empty buffers.
    const int was = m_state;
    m_pending.clear();
    m_rx.Clear();
    m_unsent.clear();
    m_unsentFrom = 0;
    m_reader.Reset();
    m_state = ZEL_NOT_CONNECTED;
    ReleaseHeartbeat();
    Close();
    if (was == ZEL_CONNECTING) {
        // The registration's answer cannot come on the closed connection, whether the gateway
        // closed or reset it: the connect fails now.
        m_lastError = 1027;
        ZLOG(1, "OnClose(): Closed before the registration was answered..\n");
        m_owner.OnConnect(1027);
        return;
    }
    // An orderly close reports OnDisconnect(0); a close with an error reports 1027.
    if (error == 0) {
        m_lastError = 0;
        ZLOG(0, "OnClose(): Closed socket successfully..\n");
        m_owner.OnDisconnect(0);
        return;
    }
    m_lastError = 1027;
    ZLOG(1, "OnClose(): with error Closed socket successfully..\n");
    m_owner.OnDisconnect(1027);
}

BRXError spimp::Disconnect() {
    ZLOG(0, "spimp::DisConnect() : Disconnecting \n");
    // Closing here does not run OnClose, so the buffers and heartbeat are cleared directly.
    const bool open = m_state != ZEL_NOT_CONNECTED;
    Close();
    m_state = ZEL_NOT_CONNECTED;
    m_pending.clear();
    m_unsent.clear();
    m_unsentFrom = 0;
    m_reader.Reset();
    ReleaseHeartbeat();
    // A connection closed here gives no close notice: its end is reported once the caller
    // is done, as the gateway's close would be, so that a creator waiting for it goes on.
    if (open && m_target) (void)platform::PostMessage(m_target, kDisconnected, ++m_disconnects, 0);
    return 0;
}

platform::LRESULT spimp::OnMessage(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM) {
    // Delivered only when no Connect or Disconnect has changed the count since and the connection
    // is still closed.
    if (msg == kDisconnected && wParam == m_disconnects && m_state == ZEL_NOT_CONNECTED)
        m_owner.OnDisconnect(0);
    return 0;
}

// ---- options ----

BRXError spimp::SetOption(int option, const char* value) {
    // Options are handled by the receiver; for options 2 and 4 the new translate or binary setting
    // is logged once accepted.
    const BRXError r = m_rx.SetOption(option, value);
    if (r == 0 && option == 2)
        ZLOG(0, "%s", m_rx.translate ? "Translation is set on" : "Translation is set off");
    if (r == 0 && option == 4)
        ZLOG(0, "%s", m_rx.binary ? "Binary Mode is set to TRUE" : "Binary Mode is set to FALSE");
    return r;
}

BRXError spimp::GetOption(int option, char* value) {
    return m_rx.GetOption(option, value);
}

}  // namespace zel
