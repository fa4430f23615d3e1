/*
 * Implements one Arlo connection over an asynchronous socket on the current event loop. Connect
 * first reaches the load balancer, retrying the fallback host once for the listed connect errors,
 * sends the request after a one-second timer pause, and reads a reply that grants a host, port,
 * token and LNIATA. When that connection closes cleanly, OnClose connects to the granted host,
 * where ARLOConfig sends a configuration packet and ReceiveConfiguration waits for the answer.
 * Once idle, Send frames packets into m_sendQueue for AttemptSend, while ReceiveFrontEnd
 * reassembles packets with CProcessBase and DeliverMessage decodes them into m_receiveQueue for
 * ReceiveMsg. m_connectState tracks the handshake step and m_connectionState the BRX state.
 * Failures pass through CheckConnect or SocketFailure, which report to the owner's OnConnect or
 * OnDisconnect.
 */
#include "arlo/SPImp.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "arlo/ArloErrors.h"
#include "arlo/FrontEndText.h"
#include "brxbt/BTHeader.h"
#include "brxbt/BTState.h"
#include "brxconn/CMessage.h"
#include "platform/HostInfo.h"
#include "platform/SocketAddress.h"
#include "platform/Text.h"
#include "platform/WinsockError.h"

namespace arlo {
namespace {

// The event-loop timer id for the pause before the load balancer request.
constexpr platform::UINT_PTR kLoadBalancerPause = 1;
constexpr platform::UINT kLoadBalancerPauseMs = 1000;
// The packet header is excluded from the length that AttemptSend writes into bytes 1 and 2.
constexpr std::size_t kPacketHeader = 4;
// A data packet's bytes before its data: the packet header, kind, token and terminal address.
constexpr std::size_t kDataHeader = 12;
// The connection state while a disconnect packet is on its way.
constexpr int kDisconnecting = 5;
// The packet kind of the disconnect packet.
constexpr std::uint8_t kDisconnectPacket = 0x05;

// The identity the load balancer is told: the host's first IPv4 address as eight hex digits.
std::string Identity() {
    const std::string dotted = platform::LocalIPv4Address();
    const auto ip = platform::InetAddr(dotted);
    // The identity is empty when the host has no IPv4 address or its text does not parse.
    if (dotted.empty() || !ip) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%08X", *ip);
    return text;
}

std::vector<std::uint8_t> PacketStart(std::uint8_t kind, const Grant& grant) {
    // Bytes 1 and 2 are left as zero here; AttemptSend fills in the length just before the packet
    // goes out.
    std::vector<std::uint8_t> p{0x02, 0, 0, 0x05, kind};
    p.insert(p.end(), grant.token.begin(), grant.token.end());
    return p;
}

bool IsTrue(const char* value) {
    // A null value counts as false, and the match ignores case.
    return value && platform::EqualsNoCase(value, "TRUE");
}

}  // namespace

SPimp::SPimp(brxbt::ISocketOwner& owner)
    : platform::AsyncSocket(platform::EventLoop::Current()),
      m_owner(owner),
      m_loop(platform::EventLoop::Current()) {
    // The target exists only when there is a current event loop, and it receives the pause timer.
    if (m_loop) m_target = m_loop->AddTarget(*this);
}

SPimp::~SPimp() {
    if (m_connectionState != BRX_NOT_CONNECTED)
        Trace(
            "Did not clean up session before exiting!  Please disconnect before destroying "
            "object!");
    // The idle timer is destroyed before the timer thread is released and the socket closed, so
    // its callback cannot run during teardown.
    m_idle.reset();  // no idle notice after this
    if (m_holdsIdleThread) ReleaseTimerThread();
    if (m_target) platform::RemoveTarget(m_target);
    Close();
}

void SPimp::Trace(const char* format, ...) {
    // Until Connect has made a route trace, m_trace is null and nothing is traced.
    if (!m_trace || !m_trace->IsActive()) return;
    std::va_list args;
    va_start(args, format);
    m_trace->VTraceLine(0, format, args);
    va_end(args);
}

// ---- connecting ----

BRXError SPimp::Connect(const char* route, const char*) {
    // Connect is allowed only from BRX_NOT_CONNECTED. Each call builds a new route trace. The
    // timer thread is acquired at most once per object and is released only in the destructor.
    m_lastError = 0;
    if (m_connectionState != BRX_NOT_CONNECTED) return BRX_REFUSED;
    m_route = route ? route : "";
    m_trace = std::make_unique<CRouteTrace>(m_route);
    Trace("Connect()");
    if (!m_holdsIdleThread) {
        m_holdsIdleThread = AcquireTimerThread();
        if (!m_holdsIdleThread) Trace("Could not start the idle time-out service");
    }
    m_connectionState = BRX_CONNECTING;
    m_lb = std::make_unique<CLBClient>(CLBClient::Sending);
    // Without route settings the state returns to BRX_NOT_CONNECTED and Connect returns at once,
    // with no owner notice.
    if (!m_lb->LoadRouteSettings(m_route)) {
        m_connectionState = BRX_NOT_CONNECTED;
        m_lb.reset();
        return m_lastError = BRX_INVALID_CONFIGURATION;
    }
    m_lbName = m_lb->loadBalancerName;
    m_fallbackName = m_lb->fallbackName;
    m_lbPort = m_lb->loadBalancerPort;
    m_localPort = static_cast<std::uint16_t>(m_lb->localPort);
    m_idleEnabled = m_lb->idleTimeoutEnabled;
    m_idleTimeoutMs = m_lb->idleTimeoutMs;
    m_identity = Identity();
    if (m_identity.empty()) Trace("gethostbyname( ) returned NULL for host '%s' \n", "");
    m_lb->SetIdentity(m_identity);
    // A connect that fails at once is answered here, not through OnConnect as well.
    m_inConnect = true;
    (void)ConnectTo(m_lbName, m_lbPort);
    // The return value is 0 when the connect completed at once, BRX_WAITING when it is pending, or
    // the error recorded while the failure was handled.
    m_inConnect = false;
    return m_lastError;
}

// Makes the socket anew on the local port and starts a connect; false when it failed at
// once (the failure then has been handled).
bool SPimp::ConnectTo(const std::string& host, std::uint32_t port) {
    // A failed Create goes through SocketFailure; while m_inConnect is set, the owner is not
    // called.
    if (!Create(m_localPort)) {
        Trace("Could not CREATE socket");
        SocketFailure(platform::WSAGetLastError());
        Trace("Connect() :  State : BRX_NOT_CONNECTED");
        return false;
    }
    (void)Handle().SetNoDelay(true);
    if (platform::AsyncSocket::Connect(host, static_cast<std::uint16_t>(port))) return true;
    const int error = platform::WSAGetLastError();
    // On a non-blocking socket this is the normal pending case, and OnConnect follows later.
    if (error == platform::WSAEWOULDBLOCK) {
        Trace("Load Balancer Waiting on Connect");
        m_lastError = BRX_WAITING;
        return true;
    }
    // An immediate error goes through CheckConnect, which may move on to the fallback host.
    CheckConnect(error);
    return false;
}

void SPimp::OnConnect(int error) {
    Trace("OnConnect()");
    // The handshake runs under the short interval; ReceiveConfiguration switches to the long one.
    if (m_idleEnabled) StartIdle(true);
    CheckConnect(error);
    // Only the connection to the granted host sends the configuration at this point. On the load
    // balancer connection the first OnSend starts the pause timer instead.
    if (m_lastError == 0 && m_connectState == LB_REPLY_RECEIVED) ARLOConfig();
}

void SPimp::StartIdle(bool shortInterval) {
    // The timer object is reused across connections, and registering an existing timer does
    // nothing.
    if (!m_idle) m_idle = std::make_unique<CIdleTimer>(*this);
    m_idle->SetShortInterval(shortInterval);
    (void)m_idle->RegisterTimer();
    m_idle->SetTimerActive(true);
    m_idle->RestartTimer();
    // The close notice is saved under m_noticeLock, because OnDisconnect reads it from the idle
    // service's thread.
    platform::Mutex::Guard lock(m_noticeLock);
    m_notice = Notice();
}

void SPimp::CheckConnect(int code) {
    // Success clears both error fields and changes no state.
    if (code == 0) {
        m_lastError = 0;
        m_protocolError = 0;
        return;
    }
    m_protocolError = code;
    WinsockError(code);
    // The connect is over (a fallback's connect arms the time-out anew): a time-out left
    // armed would tell a disconnect of a connection that never was.
    if (m_idle) m_idle->SetTimerActive(false);
    const int connectState = m_connectState;
    m_connectionState = BRX_NOT_CONNECTED;
    m_connectState = CONNECT_NONE;
    if (!m_lb) m_lb = std::make_unique<CLBClient>(CLBClient::Sending);
    Trace("Error %d on Connect for %s %d \n", code, m_lbName.c_str(), static_cast<int>(m_lbPort));
    Trace("%sError %d on Connect for Load Balancer\n", "", code);
    // The fallback is tried only when the connect to the load balancer itself failed, as judged by
    // the state saved before the reset, only once until Disconnect clears m_fallbackTried, and
    // only for the listed codes.
    const bool toLoadBalancer = connectState == CONNECT_NONE;
    const bool fallbackCode = code == 10022 || code == 10060 || code == 10061 || code == 10064 ||
                              code == 10065 || code == 11001 || code == 11004;
    if (toLoadBalancer && !m_fallbackTried && fallbackCode) {
        Trace("%sTrying fallback LB due to error %d on Connect for Primary Load Balancer\n", "",
              code);
        m_fallbackTried = true;
        CLBClient settings(CLBClient::Sending);
        // The fallback name is read again from the settings. A name of "Error" or an empty name
        // means there is no fallback.
        if (settings.LoadRouteSettings(m_route)) m_fallbackName = settings.fallbackName;
        m_lbName = m_fallbackName;
        if (m_lbName != "Error" && !m_lbName.empty()) {
            m_connectionState = BRX_CONNECTING;
            (void)ConnectTo(m_lbName, m_lbPort);
            return;
        }
    }
    m_lb.reset();
    // Inside Connect the owner is not called, because Connect returns m_lastError itself.
    if (!m_inConnect) m_owner.OnConnect(m_lastError);
}

void SPimp::OnSend(int error) {
    if (error != 0) {
        if (error == platform::WSAENETDOWN) Trace("Network was Down on Connect");
        SocketFailure(error);
        return;
    }
    // The first writable notice on the load balancer connection starts the one-second timer rather
    // than sending.
    if (m_connectState == CONNECT_NONE && m_connectionState == BRX_CONNECTING) {
        // The load balancer is connected: the request goes after a pause.
        (void)platform::SetTimer(m_target, kLoadBalancerPause, kLoadBalancerPauseMs);
        return;
    }
    Trace("OnSend Called, Now Calling AttemptSend");
    AttemptSend();
}

platform::LRESULT SPimp::OnMessage(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM) {
    // The timer is made one-shot by killing it. The state is checked again because the connection
    // may have failed during the pause.
    if (msg == platform::WM_TIMER && wParam == kLoadBalancerPause) {
        (void)platform::KillTimer(m_target, kLoadBalancerPause);
        if (m_connectState == CONNECT_NONE && m_connectionState == BRX_CONNECTING)
            SendLoadBalancerRequest();
    }
    return 0;
}

void SPimp::SendLoadBalancerRequest() {
    if (!m_lb) m_lb = std::make_unique<CLBClient>(CLBClient::Sending);
    m_lb->SetIdentity(m_identity);
    Trace("Sending Load Balancer Packet");
    // Data the load balancer sent before it was asked for anything.
    std::uint8_t early[256];
    // Up to 256 bytes that the load balancer sent before the request are read and thrown away. The
    // first time, before any fallback, this counts as a connect failure, which may lead to the
    // fallback; otherwise the request is not sent at all.
    const int waiting = platform::AsyncSocket::Receive(early);
    if (waiting > 0) {
        if (m_earlyDataA && !m_fallbackTried) {
            m_earlyDataA = false;
            m_lb = std::make_unique<CLBClient>(CLBClient::Sending);
            CheckConnect(platform::WSAEHOSTDOWN);
        } else {
            m_earlyDataB = false;
        }
        return;
    }
    // The request may take several sends. On WSAEWOULDBLOCK, m_lb keeps its place, and the pause
    // timer armed by the next OnSend brings control back here.
    for (auto out = m_lb->NextTransfer(); !out.empty(); out = m_lb->NextTransfer()) {
        const int n = platform::AsyncSocket::Send(out);
        if (n < 0) {
            if (platform::WSAGetLastError() == platform::WSAEWOULDBLOCK) return;  // OnSend goes on
            Trace("Socket Error Sending LB Packet");
            m_lb.reset();
            SocketFailure(platform::WSAGetLastError());
            return;
        }
        m_lb->TransferDone(static_cast<std::size_t>(n));
    }
    Trace("Load Balancer Packet Sent");
    // This state sends the next OnReceive to ReceiveLoadBalancerReply. m_lb is dropped here, so
    // the reply is read by a new Receiving client.
    m_connectState = COMPLETE_LB_SEND;
    m_lb.reset();
}

void SPimp::OnReceive(int error) {
    if (error != 0) {
        SocketFailure(error);
        return;
    }
    // Receive notices in any other state are ignored, and the data stays in the socket.
    switch (m_connectState) {
        case COMPLETE_LB_SEND:
            ReceiveLoadBalancerReply();
            break;
        case COMPLETE_ARLO_SEND:
            ReceiveConfiguration();
            break;
        case CONNECT_COMPLETE:
            if (m_connectionState == BRX_IDLE) {
                ReceiveFrontEnd();
            } else if (m_connectionState == kDisconnecting) {
                DiscardUntilClose();
            }
            break;
        default:
            break;
    }
}

// After the disconnect packet nothing more is handed up, but what the front end sent
// meanwhile is read and dropped: the socket tells of its close only once nothing is left
// unread.
void SPimp::DiscardUntilClose() {
    std::uint8_t buffer[4096];
    // Each notice reads at most 16 buffers of 4096 bytes; whatever is left is read on the next
    // notice.
    for (int reads = 0; reads < 16; ++reads) {
        if (platform::AsyncSocket::Receive(buffer) <= 0) return;  // the close or error follows
    }
}

void SPimp::ReceiveLoadBalancerReply() {
    if (!m_lb) m_lb = std::make_unique<CLBClient>(CLBClient::Receiving);
    // A receive of zero bytes means the peer closed, and it is treated as WSAECONNRESET.
    while (!m_lb->IsComplete() && !m_lb->Failed()) {
        const auto into = m_lb->NextTransfer();
        const int n = platform::AsyncSocket::Receive(into);
        if (n < 0 && platform::WSAGetLastError() == platform::WSAEWOULDBLOCK) return;
        if (n <= 0) {
            SocketFailure(n == 0 ? platform::WSAECONNRESET : platform::WSAGetLastError());
            return;
        }
        m_lb->TransferDone(static_cast<std::size_t>(n));
    }
    if (m_lb->IsComplete()) {
        Trace("Load Balancer Receive Complete");
        m_grant = m_lb->Verdict().grant;
        // After a grant the socket stays open. The load balancer's clean close then reaches
        // OnClose, which connects to the granted host.
        m_connectState = LB_REPLY_RECEIVED;
        m_lb.reset();
        return;
    }
    const ReplyVerdict verdict = m_lb->Verdict();
    m_lb.reset();
    m_protocolError = verdict.result;
    // The refusal's result is turned back into the load balancer's own code by subtracting
    // kRefusalBase, and the failure is reported through OnConnect.
    const ErrorText e = LoadBalancerErrorText(verdict.result - kRefusalBase, verdict.codeText);
    m_lastError = e.error;
    m_lastErrorMessage = e.text;
    m_protocolErrorMessage = verdict.errorMessage;
    ResetConnection();
    Close();
    m_owner.OnConnect(m_lastError);
}

// The configuration answer, read through its packet header: kind 1 accepts the connection,
// kind 4 refuses it with a session error.
void SPimp::ReceiveConfiguration() {
    // The configuration flag makes kind 1 complete the packet. m_process survives WSAEWOULDBLOCK,
    // so reading resumes on the next notice.
    if (!m_process) m_process = std::make_unique<CProcessBase>(true);
    while (!m_process->IsComplete() && !m_process->IsError()) {
        if (!ReceiveIntoProcess()) return;
    }
    const std::unique_ptr<CProcessBase> answer = std::move(m_process);
    // Anything other than a completed configuration packet, whether an error or another completed
    // kind, goes to HostError.
    if (answer->IsComplete() && answer->IsConfiguration()) {
        Trace("Received Good ARLO Config %x %x %s\n", m_grant.token[0], m_grant.token[1],
              m_grant.lniata.GetString().c_str());
        m_connectState = CONNECT_COMPLETE;
        m_connectionState = BRX_IDLE;
        if (m_idleEnabled) StartIdle(false);
        m_owner.OnConnect(0);
        // Besides the successful OnConnect, the owner learns the granted LNIATA as a resource.
        m_owner.OnResource(m_grant.lniata.GetString(), 1);
        return;
    }
    HostError(answer->ResultCode(), answer->CodeText(), true);
    m_disconnectReason = m_lastError;
    m_connectState = CONNECT_NONE;
    m_owner.OnConnect(m_lastError);
}

bool SPimp::ReceiveIntoProcess() {
    // Returns false both on WSAEWOULDBLOCK, so the caller waits for the next notice, and on a
    // failure that has already been handled.
    const int n = platform::AsyncSocket::Receive(m_process->NextTransfer());
    if (n < 0 && platform::WSAGetLastError() == platform::WSAEWOULDBLOCK) return false;
    if (n <= 0) {
        m_process.reset();
        SocketFailure(n == 0 ? platform::WSAECONNRESET : platform::WSAGetLastError());
        return false;
    }
    m_process->TransferDone(static_cast<std::size_t>(n));
    return true;
}

void SPimp::ReceiveFrontEnd() {
    // Each receive notice restarts the long idle interval.
    if (m_idleEnabled && m_idle) {
        m_idle->SetShortInterval(false);
        m_idle->RestartTimer();
    }
    // Every complete message is handed up before the next is read; the handler may pump the
    // loop and come back here, so nothing of the loop's state is kept across it.
    for (;;) {
        // The state is checked again on every pass, because the owner's handler may have
        // disconnected in the meantime.
        if (m_connectState != CONNECT_COMPLETE || m_connectionState != BRX_IDLE) return;
        if (!m_process) m_process = std::make_unique<CProcessBase>(false);
        if (!ReceiveIntoProcess()) return;
        // A session error ends the connection state and is reported through OnReceive, with the
        // reason kept for a later OnClose.
        if (m_process->IsError()) {
            const std::unique_ptr<CProcessBase> failed = std::move(m_process);
            HostError(failed->ResultCode(), "", true);
            m_protocolErrorMessage = failed->ErrorText();
            m_connectState = CONNECT_NONE;
            m_connectionState = BRX_NOT_CONNECTED;
            m_disconnectReason = m_lastError;
            m_owner.OnReceive(m_lastError);
            return;
        }
        // A partial packet keeps reading until WSAEWOULDBLOCK, with m_process kept for the next
        // notice.
        if (!m_process->IsComplete()) continue;
        const std::unique_ptr<CProcessBase> done = std::move(m_process);
        if (done->IsDroppedKind()) continue;
        DeliverMessage(done->Message());
    }
}

void SPimp::DeliverMessage(CMessage& packet) {
    std::string bytes;
    (void)packet.GetData(bytes);
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    // A first byte of 0xFE or 0xFC marks a transport packet.
    const bool transport = !data.empty() && (data[0] == 0xFE || data[0] == 0xFC);
    BRXError error = 0;
    CMessage message(512, 32767);
    if (m_binary) {
        // In binary mode transport packets pass through raw unless translation is on. A text
        // packet is always decoded and reported with BT_TEXT_RECEIVED.
        bool decode = m_translate;
        if (!transport) {
            // A text ends binary mode. Translation comes back when the transport switches
            // binary mode off, after its termination packet has gone out untranslated.
            m_binary = false;
            decode = true;
            error = brxbt::BT_TEXT_RECEIVED;
        }
        if (!decode) {
            (void)message.AddData(data.data(), static_cast<int>(data.size()));
        } else {
            DecodeFrontEndText(data, message, 0, 0);
        }
    } else {
        if (transport) {
            Trace(
                "OnReceive(): Received binary data when in non-binary mode. Drop the data. "
                "Don't process / firs OnReceive() to the upper layer.");
            return;
        }
        // Without translation, text is copied through CopyFrontEndText up to its terminator. A
        // decoded text that begins with '/' is reported as BRX_VUVE_MESSAGE.
        if (!m_translate) {
            CopyFrontEndText(data, message, 0, 0);
        } else {
            DecodeFrontEndText(data, message, 0, 0);
            unsigned char first = 0;
            if (message.GetCharAt(0, &first) == CMessage::MSG_OK && first == '/')
                error = BRX_VUVE_MESSAGE;
        }
    }
    std::string out;
    (void)message.GetData(out);
    m_receiveQueue.emplace_back(out.begin(), out.end());
    // The message is queued before the owner is told, so the handler can read it with ReceiveMsg.
    m_owner.OnReceive(error);
}

void SPimp::OnClose(int error) {
    Trace("OnClose() nErrorCode=%d m_ConnectState=%d m_DisconnectError=%d m_ProcessingState=%d\n",
          error, m_connectState, m_disconnectReason.load(), 0);
    if (m_idle) m_idle->SetTimerActive(false);
    Trace("Close Notification Received from Remote Host");
    Close();
    // The load balancer closing cleanly after its reply is the expected step, and the granted host
    // is connected next.
    if (m_connectState == LB_REPLY_RECEIVED && error == 0) {
        ARLOConnect();
        return;
    }
    // The states are saved before the reset so that the right notice can be chosen.
    const int connectState = m_connectState;
    const int connectionState = m_connectionState;
    // The connection is over: a new Connect may start.
    m_connectState = CONNECT_NONE;
    m_connectionState = BRX_NOT_CONNECTED;
    m_process.reset();
    m_lb.reset();
    // A close during the handshake is reported as BRX_NO_CONNECT. A close after our disconnect
    // packet reports reason 0, and any other close reports the stored reason, such as a session
    // error or an idle time-out.
    if (connectState == COMPLETE_ARLO_SEND || connectState == COMPLETE_LB_SEND ||
        (connectState == CONNECT_NONE && connectionState == BRX_CONNECTING)) {
        m_lastError = BRX_NO_CONNECT;
        m_owner.OnConnect(BRX_NO_CONNECT);
    } else if (connectionState == kDisconnecting) {
        m_owner.OnDisconnect(0);
    } else {
        m_owner.OnDisconnect(m_disconnectReason.load());
    }
}

// Works like ConnectTo without the fallback. Failures go through SocketFailure, which reports them
// through OnConnect because the handshake is not complete.
void SPimp::ARLOConnect() {
    Trace("Connecting to ARLO");
    if (!Create(m_localPort)) {
        SocketFailure(platform::WSAGetLastError());
        return;
    }
    (void)Handle().SetNoDelay(true);  // acknowledgements and segments go at once
    if (platform::AsyncSocket::Connect(m_grant.dnsName, static_cast<std::uint16_t>(m_grant.port)))
        return;
    const int error = platform::WSAGetLastError();
    if (error == platform::WSAEWOULDBLOCK) {
        m_lastError = BRX_WAITING;
        return;
    }
    SocketFailure(error);
}

void SPimp::ARLOConfig() {
    std::vector<std::uint8_t> p = PacketStart(0x01, m_grant);
    static constexpr char kKeepAlive[] = "KEEPALIVE=YES";
    // The text is sent without its trailing zero. Once it is fully sent, AttemptSend moves the
    // state to COMPLETE_ARLO_SEND.
    p.insert(p.end(), kKeepAlive, kKeepAlive + sizeof kKeepAlive - 1);
    Trace("Sending ARLO Config Packet");
    Queue(std::move(p));
}

// ---- traffic ----

BRXError SPimp::Send(int length, const char* data) {
    // Data is sent only in BRX_IDLE. The packet holds the start bytes, the three LNIATA octets and
    // the payload; a translated payload is encoded and always ends with a terminator.
    Trace("SendMsg()");
    if (length < 0 || (!data && length > 0)) return BRX_INVALID_OPTION;
    if (m_connectionState != BRX_IDLE) return m_lastError = BRX_NO_CONNECT;
    std::vector<std::uint8_t> p = PacketStart(0x02, m_grant);
    p.push_back(m_grant.lniata.GetOctet1());
    p.push_back(m_grant.lniata.GetOctet2());
    p.push_back(m_grant.lniata.GetOctet3());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    if (m_translate) {
        CMessage coded;
        EncodeFrontEndText(coded,
                           std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(length)));
        std::string c;
        (void)coded.GetData(c);
        p.insert(p.end(), c.begin(), c.end());
    } else {
        p.insert(p.end(), bytes, bytes + length);
    }
    // The body is everything after the 4-byte header, and 0xFFFF is the largest length its two
    // length bytes can hold.
    if (p.size() - kPacketHeader > 0xFFFF) return m_lastError = BRX_INVALID_OPTION;
    Trace("Sending Out Command / Data");
    m_lastError = 0;
    Queue(std::move(p));
    // Still queued: OnSend(0) follows once it is out.
    if (m_lastError == 0 && !m_sendQueue.empty()) return BRX_WAITING;
    return m_lastError;
}

BRXError SPimp::Send(CMessage& message) {
    std::string data;
    (void)message.GetData(data);
    return Send(static_cast<int>(data.size()), data.data());
}

BRXError SPimp::Send(std::string& data) {
    return Send(static_cast<int>(data.size()), data.data());
}

void SPimp::Queue(std::vector<std::uint8_t> packet) {
    m_sendQueue.push_back(std::move(packet));
    AttemptSend();
}

void SPimp::AttemptSend() {
    while (!m_sendQueue.empty()) {
        if (m_sending.empty()) {
            // The head is copied and stays in the queue until its last byte is out, which
            // DropUnsent relies on. The length is written into the copy from its actual size.
            m_sending = m_sendQueue.front();
            const std::size_t body = m_sending.size() - kPacketHeader;
            m_sending[1] = static_cast<std::uint8_t>(body >> 8);
            m_sending[2] = static_cast<std::uint8_t>(body);
            m_sent = 0;
        }
        // A short send keeps the rest; the socket says when it can take more.
        while (m_sent < m_sending.size()) {
            const int n = platform::AsyncSocket::Send(
                std::span<const std::uint8_t>(m_sending).subspan(m_sent));
            if (n < 0) {
                const int error = platform::WSAGetLastError();
                // m_sending and m_sent are kept, so OnSend resumes at the next unsent byte.
                if (error == platform::WSAEWOULDBLOCK) return;
                m_sending.clear();
                m_sent = 0;
                WinsockError(error);
                // After a hard error the partial copy is discarded. The owner hears of the error
                // unless a disconnect is under way.
                if (m_connectionState != kDisconnecting) m_owner.OnSend(m_lastError);
                return;
            }
            m_sent += static_cast<std::size_t>(n);
        }
        m_sending.clear();
        m_sent = 0;
        m_sendQueue.pop_front();
        m_lastError = 0;
        // Finishing the configuration packet advances the handshake.
        if (m_connectState == LB_REPLY_RECEIVED) m_connectState = COMPLETE_ARLO_SEND;
        // Packets sent while connecting or disconnecting, such as the configuration and disconnect
        // packets, are not reported to the owner.
        if (m_connectionState != kDisconnecting && m_connectionState != BRX_CONNECTING)
            m_owner.OnSend(0);
    }
}

BRXError SPimp::ReceiveMsg(char** data, int* length) {
    if (m_receiveQueue.empty()) return BRX_NO_DATA;
    // The pointer handed out points into m_handedOut and stays valid until the next successful
    // call replaces it. Null output pointers are allowed.
    m_handedOut = std::move(m_receiveQueue.front());
    m_receiveQueue.pop_front();
    if (data) *data = reinterpret_cast<char*>(m_handedOut.data());
    if (length) *length = static_cast<int>(m_handedOut.size());
    return 0;
}

BRXError SPimp::Receive(CMessage& message) {
    char* data = nullptr;
    int length = 0;
    const BRXError rc = ReceiveMsg(&data, &length);
    if (rc == 0) (void)message.AddData(reinterpret_cast<unsigned char*>(data), length);
    return rc;
}

BRXError SPimp::Receive(std::string& data) {
    char* bytes = nullptr;
    int length = 0;
    const BRXError rc = ReceiveMsg(&bytes, &length);
    if (rc == 0) data.assign(bytes, static_cast<std::size_t>(length));
    return rc;
}

BRXError SPimp::ReleaseWaitingMessages() {
    // Messages already handed out through ReceiveMsg are not affected.
    m_receiveQueue.clear();
    DropUnsent();
    return 0;
}

// Only what has not begun is dropped. A packet some of whose bytes are on the wire is
// finished, or the front end would read what follows as the rest of it and lose the framing;
// an acknowledgement still goes, or the host sends its message once more. An acknowledgement
// is a data packet that carries a transport header of kind 0xFD and nothing else (the
// transport's termination packet is of that kind too, and goes as well). The disconnect
// packet goes too: the front end closes the connection on it, and the disconnect ends then.
void SPimp::DropUnsent() {
    std::deque<std::vector<std::uint8_t>> kept;
    for (std::size_t i = 0; i < m_sendQueue.size(); ++i) {
        std::vector<std::uint8_t>& p = m_sendQueue[i];
        // Only the head of the queue can have begun, and only when some of its bytes were sent.
        const bool begun = i == 0 && m_sent > 0;
        // An acknowledgement must be exactly the data header plus the transport header, of packet
        // kind 0x02, with kInboundAck as its first transport byte.
        const bool acknowledgement = p.size() == kDataHeader + brxbt::kHeaderLength &&
                                     p[4] == 0x02 && p[kDataHeader] == brxbt::kInboundAck;
        const bool disconnect = p.size() > 4 && p[4] == kDisconnectPacket;
        if (begun || acknowledgement || disconnect) kept.push_back(std::move(p));
    }
    m_sendQueue = std::move(kept);
    // A head that was copied but had no byte sent may itself have been dropped, so its copy is
    // discarded.
    if (m_sent == 0) m_sending.clear();  // a head that is kept is copied again
}

BRXError SPimp::Disconnect() {
    // Only an idle connection sends the disconnect packet, and it stays in kDisconnecting until
    // OnClose reports OnDisconnect(0). In every state the buffers, error texts and retry flags are
    // reset, and BRX_NO_CONNECT is always returned.
    if (m_connectionState == BRX_IDLE) {
        m_connectionState = kDisconnecting;
        // The disconnect packet goes after what is left to send.
        DropUnsent();
        Queue(PacketStart(kDisconnectPacket, m_grant));
    }
    m_lb.reset();
    m_process.reset();
    m_receiveQueue.clear();
    m_protocolError = 0;
    m_disconnectReason = 0;
    m_fallbackTried = false;
    m_earlyDataA = m_earlyDataB = true;
    m_lastErrorMessage = m_protocolErrorMessage = "Not Available";
    if (m_idle) m_idle->SetTimerActive(false);
    return BRX_NO_CONNECT;
}

void SPimp::OnDisconnect(int reason) {
    Trace("OnDisconnect() retcode=%d m_iLastError=%d m_DisconnectError=%d\n", reason, 0,
          m_disconnectReason.load());
    // This is called by the idle timer on the sweeper's thread. The reason is stored and a close
    // is posted through the notice saved in StartIdle, so OnClose later reports the reason.
    m_disconnectReason = reason;
    platform::AsyncSocket::CloseNotice notice;
    {
        platform::Mutex::Guard lock(m_noticeLock);
        notice = m_notice;
    }
    (void)platform::AsyncSocket::PostClose(notice, 0);
}

// ---- errors ----

void SPimp::WinsockError(int code) {
    const ErrorText e = WinsockErrorText(code);
    m_lastError = e.error;
    m_lastErrorMessage = e.text;
    // The protocol message changes only when the code has a name.
    if (const char* name = WinsockName(code)) m_protocolErrorMessage = name;
}

void SPimp::HostError(int resultCode, const std::string& codeText, bool session) {
    m_protocolError = resultCode;
    ErrorText e;
    // For example, a process result of kSessionErrorBase + 42 with session set gives
    // SessionErrorText(42, …).
    if (resultCode == kRefusedWithoutCode) {
        e = {1025, BRXErrorText(1025)};
    } else if (session) {
        e = SessionErrorText(resultCode - kSessionErrorBase, codeText);
    } else {
        e = LoadBalancerErrorText(resultCode - kRefusalBase, codeText);
    }
    m_lastError = e.error;
    m_lastErrorMessage = e.text;
}

void SPimp::SocketFailure(int code) {
    m_protocolError = code;
    WinsockError(code);
    // Whether to report through OnConnect or OnDisconnect is decided before the reset clears the
    // handshake state. Inside Connect no notice is sent.
    const bool connecting = m_connectState != CONNECT_COMPLETE;
    ResetConnection();
    Close();
    if (connecting) {
        if (!m_inConnect) m_owner.OnConnect(m_lastError);
    } else {
        m_owner.OnDisconnect(m_lastError);
    }
}

// The receive queue is left alone, so messages already delivered can still be read.
void SPimp::ResetConnection() {
    m_connectionState = BRX_NOT_CONNECTED;
    m_connectState = CONNECT_NONE;
    m_lb.reset();
    m_process.reset();
    m_sending.clear();
    m_sendQueue.clear();
    m_sent = 0;
    if (m_idle) m_idle->SetTimerActive(false);
}

// ---- options ----

BRXError SPimp::SetOption(int option, const char* value) {
    // Only options 2 and 4 carry a text; another option's value may be a number in place of
    // the pointer (the device type is one), which is never read as text.
    if (option != 2 && option != 4) return BRX_INVALID_OPTION;
    // A value other than TRUE or FALSE, including null, is invalid.
    const bool isTrue = IsTrue(value);
    const bool isFalse = value && platform::EqualsNoCase(value, "FALSE");
    if (option == 2) {
        Trace("SPimp::SetOption(BRX_TRANSLATE)");
        // Translation cannot change in binary mode. Setting binary mode turns translation and
        // accumulation off, and clearing it turns them back on.
        if (m_binary || (!isTrue && !isFalse)) return BRX_INVALID_OPTION;
        m_translate = isTrue;
        return 0;
    }
    if (option == 4) {
        Trace("SPimp::SetOption(BRX_BINARY_MODE)");
        if (!isTrue && !isFalse) return BRX_INVALID_OPTION;
        m_binary = isTrue;
        m_translate = m_accumulate = !isTrue;
        return 0;
    }
    return BRX_INVALID_OPTION;
}

BRXError SPimp::GetOption(int option, char* value) {
    if (!value) return BRX_INVALID_OPTION;
    if (option == 2) {
        // The caller's buffer must hold at least 6 bytes, enough for "FALSE".
        std::strcpy(value, m_translate ? "TRUE" : "FALSE");
    } else if (option == 4) {
        std::strcpy(value, m_binary ? "TRUE" : "FALSE");
    } else {
        return BRX_INVALID_OPTION;
    }
    return 0;
}

BRXError SPimp::GetServiceProviderOption(int option, char* value) {
    if (!value) return BRX_INVALID_OPTION;
    // The buffer must hold "Invalid Option", which is 15 bytes. Unknown options still return 0.
    const char* text = "Invalid Option";
    if (option == 1) text = m_accumulate ? "TRUE" : "FALSE";
    if (option == 2) text = m_translate ? "TRUE" : "FALSE";
    if (option == 3) text = "Unknown";
    std::strcpy(value, text);
    return 0;
}

int SPimp::SetServiceProviderOption(int option, const char* value) {
    if (option == 1) {
        Trace("SPimp::SetSPOption(BRX_EOMI_ACCUMULATE)");
        // Any value other than TRUE, including null, sets the option to false. Unknown options are
        // ignored, and the result is always 0.
        m_accumulate = IsTrue(value);
    } else if (option == 2) {
        Trace("SPimp::SetSPOption(BRX_TRANSLATE)");
        m_translate = IsTrue(value);
    }
    return 0;
}

}  // namespace arlo
