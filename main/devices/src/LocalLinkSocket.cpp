/*
 * Sends a text question with a code to a local program over a socket and returns the number
 * carried in that program's answer header. The target address comes from a replaceable endpoint
 * held under a mutex, or else from this host's own IPv4 address on kLocalLinkPort.
 * CLocalLinkSocket runs Connect, Send and Receive in that order, keeps a connection across calls
 * on one object, and closes it when the object is destroyed.
 */
#include "devices/LocalLinkSocket.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/OperatorQuestion.h"
#include "core/TraceLog.h"
#include "linkpacket/LinkPacketHeader.h"
#include "platform/HostInfo.h"
#include "platform/Mutex.h"
#include "platform/WinsockError.h"

namespace devices {

namespace {

constexpr int kConnectTimeoutMs = 10000;
constexpr int kSendTimeoutMs = 10000;
// How often a wait for the answer looks at its cancel event.
constexpr int kAnswerPollMs = 100;

platform::Mutex g_csEndpoint;
LocalLinkEndpoint g_endpoint TREVO_GUARDED_BY(g_csEndpoint);

// Yields no address when the host reports no local IPv4 address or its text does not parse.
std::optional<platform::SocketAddress> OwnAddress() {
    const std::string dotted = platform::LocalIPv4Address();
    if (dotted.empty()) return std::nullopt;
    const std::optional<std::uint32_t> ip = platform::InetAddr(dotted);
    if (!ip) return std::nullopt;
    return platform::SocketAddress{*ip, kLocalLinkPort};
}

}  // namespace

std::optional<platform::SocketAddress> LocalLinkAddress() {
    LocalLinkEndpoint endpoint;
    {
        platform::Mutex::Guard lock(g_csEndpoint);
        endpoint = g_endpoint;
    }
    // The endpoint is copied under the lock and called outside it, so the endpoint never runs
    // while the mutex is held.
    return endpoint ? endpoint() : OwnAddress();
}

LocalLinkEndpoint SetLocalLinkEndpoint(LocalLinkEndpoint endpoint) {
    platform::Mutex::Guard lock(g_csEndpoint);
    // Swapping hands back the previous endpoint so a caller can restore it; an empty endpoint
    // makes LocalLinkAddress fall back to OwnAddress.
    std::swap(g_endpoint, endpoint);
    return endpoint;
}

std::vector<std::uint8_t> MakeLocalLinkRequest(const std::string& text, std::uint32_t code) {
    const std::size_t n = std::min(text.size(), kLocalLinkMaxText);
    // Text past kLocalLinkMaxText is dropped, and the extra byte is the terminating zero: "hi"
    // gives kHeaderSize + 3 bytes.
    const auto total = static_cast<std::uint32_t>(linkpacket::kHeaderSize + n + 1);
    const auto header =
        linkpacket::Encode(linkpacket::MakeHeader(linkpacket::PacketKind::Request, total, code));
    // Header, text and the terminating zero, laid into a request of the whole size.
    std::vector<std::uint8_t> request(total, 0);
    std::copy(header.begin(), header.end(), request.begin());
    std::copy_n(text.begin(), n, request.begin() + static_cast<std::ptrdiff_t>(header.size()));
    return request;
}

CLocalLinkSocket::~CLocalLinkSocket() {
    m_socket.Close();
}

int CLocalLinkSocket::SendAndWait(const std::string& text, std::uint32_t code,
                                  platform::Waitable* pCancel) {
    if (!Connect()) return -1;
    if (!Send(text, code)) return -1;
    return Receive(pCancel);
}

bool CLocalLinkSocket::Connect() {
    if (m_bConnected) return true;
    const std::optional<platform::SocketAddress> address = LocalLinkAddress();
    m_bConnected = address && m_socket.Create() && m_socket.Connect(*address, kConnectTimeoutMs);
    if (!m_bConnected) {
        TRACE_FORMAT(2, "CLocalLinkSocket::Connect():", "No local link program at %s",
                     address ? address->ToString().c_str() : "(no address)");
        m_socket.Close();
    }
    return m_bConnected;
}

bool CLocalLinkSocket::Send(const std::string& text, std::uint32_t code) {
    const std::vector<std::uint8_t> request = MakeLocalLinkRequest(text, code);
    return m_socket.SendAll(request, kSendTimeoutMs);
}

int CLocalLinkSocket::Receive(platform::Waitable* pCancel) {
    std::array<std::uint8_t, linkpacket::kHeaderSize> answer{};
    std::size_t got = 0;
    while (got < answer.size()) {
        // The cancel event is tested without waiting before each read, so a cancel is seen within
        // one poll period.
        if (pCancel && platform::WaitForSingleObject(*pCancel, 0) == platform::WAIT_OBJECT_0)
            return -1;
        const int n =
            m_socket.Receive(std::span(answer).subspan(got), pCancel ? kAnswerPollMs : -1);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || platform::WSAGetLastError() != platform::WSAETIMEDOUT) {
            return -1;  // the program went away before its whole answer
        }
    }
    const std::optional<linkpacket::LinkPacketHeader> header = linkpacket::Decode(answer);
    // Only the fixed-size header is read, and a header that does not decode maps to
    // kUnacceptedAnswer.
    return header ? linkpacket::AnswerResult(*header) : linkpacket::kUnacceptedAnswer;
}

void InstallLocalLinkRoute() {
    core::SetLocalLinkAsker([](const std::string& text, std::uint32_t code) {
        CLocalLinkSocket socket;
        return socket.SendAndWait(text, code, core::CQuestionCancel::Current());
    });
}

}  // namespace devices
