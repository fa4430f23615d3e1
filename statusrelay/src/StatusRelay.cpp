#include "StatusRelay.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "RelayPackets.h"
#include "platform/Clock.h"
#include "platform/SocketAddress.h"
#include "platform/WinsockError.h"

namespace statusrelay {

namespace {

// Monitors connecting at once wait in the system's queue for the listener; a short queue
// makes the system drop the connects beyond it, which come again only a second or more later.
// The largest backlog asks for the system's own limit.
constexpr int kListenBacklog = std::numeric_limits<int>::max();
constexpr std::size_t kReceiveSize = 1024;

}  // namespace

StatusRelay::StatusRelay() : m_updateMessage(platform::RegisterWindowMessage("ZUDUpdateDevices")) {}

StatusRelay::~StatusRelay() {
    Stop();
}

bool StatusRelay::Begin(const std::optional<platform::SocketAddress>& address) {
    if (m_begun) return true;
    // The reader first: the listener hands it every monitor it accepts.
    const bool started = m_reader.Start([](platform::EventLoop&) {}) &&
                         m_dispatcher.Start([this] { Dispatch(); }) &&
                         m_listenerThread.Start([this, address](platform::EventLoop& loop) {
                             ListenOn(loop, address);
                         });
    if (!started) {
        std::printf("CreateThread failed with error %d\n",
                    static_cast<int>(platform::GetLastError()));
        std::fflush(stdout);
        Stop();
        m_stop.Reset();
        return false;
    }
    m_begun = true;
    return true;
}

bool StatusRelay::QueueStatus(const DEVICESTATUS& status) {
    {
        platform::Mutex::Guard lock(m_lists);
        m_statuses.push_back(status);
    }
    return m_statusReady.Release();
}

bool StatusRelay::QueueIcon(const ICONSTATUS& icon) {
    std::vector<std::uint8_t> packet = BuildIconPacket(icon);
    {
        platform::Mutex::Guard lock(m_lists);
        m_icons.push_back(std::move(packet));
    }
    return m_iconReady.Release();
}

void StatusRelay::Stop() {
    m_stop.Set();
    // The dispatcher and the listener use the reader's loop: they end first.
    m_dispatcher.Join();
    m_listenerThread.Stop();
    m_reader.Stop();
    m_listener.Close();
    platform::Mutex::Guard lock(m_lists);
    m_clients.clear();
    m_begun = false;
}

void StatusRelay::ListenOn(platform::EventLoop& loop,
                           const std::optional<platform::SocketAddress>& address) {
    m_refusing = false;
    m_refusingAddresses.clear();
    platform::Socket& raw = m_listener.Raw();
    const bool ready = address && raw.Create() && raw.SetReuseAddress(true) && raw.Bind(*address) &&
                       raw.Listen(kListenBacklog) && raw.SetNonBlocking(true) &&
                       loop.AddWatch(raw.Fd(), platform::EventLoop::Readable,
                                     [this](unsigned) { AcceptWaiting(); });
    // A listener that cannot listen gives up quietly, but its loop idles on until Stop: a loop
    // that ended by itself would leave Stop a loop that is gone.
    if (!ready) m_listener.Close();
}

void StatusRelay::AcceptWaiting() {
    // Until nothing waits: the listener does not block, so the accept then fails.
    while (!m_stop.IsSet()) {
        platform::Socket socket;
        platform::SocketAddress peer;
        if (!m_listener.Raw().Accept(socket, -1, &peer)) return;
        Admit(std::move(socket), peer);
    }
}

void StatusRelay::Admit(platform::Socket socket, const platform::SocketAddress& peer) {
    std::size_t connected = 0, fromPeer = 0;
    {
        platform::Mutex::Guard lock(m_lists);
        connected = m_clients.size();
        for (const auto& client : m_clients) fromPeer += client->Peer().ip == peer.ip ? 1 : 0;
    }
    // The socket closes as it goes.
    if (connected >= kRelayMaxMonitors) return Refuse(connected, std::nullopt);
    if (fromPeer >= kRelayMaxMonitorsPerAddress) return Refuse(fromPeer, peer.ip);
    m_refusing = false;
    m_refusingAddresses.erase(peer.ip);
    if (!socket.SetNonBlocking(true)) return;
    auto client = std::make_shared<RelayClient>(std::move(socket), peer, m_reader.Loop());
    if (!m_reader.Loop().AddWatch(
            client->Fd(), platform::EventLoop::Readable,
            [this, client](unsigned events) { OnClientEvents(client, events); })) {
        std::printf("WSARecv() failed with error %d\n", static_cast<int>(platform::GetLastError()));
        std::fflush(stdout);
        return;  // only this monitor is lost
    }
    {
        // The reader may have dropped it already.
        platform::Mutex::Guard lock(m_lists);
        if (!client->Closed()) m_clients.push_back(client);
    }
    (void)platform::PostMessage(m_window.load(), m_updateMessage, 0, 0);
}

void StatusRelay::Refuse(std::size_t connected, std::optional<std::uint32_t> address) {
    bool printed = false;
    if (!address) {
        printed = m_refusing;
        m_refusing = true;
    } else {
        printed = !m_refusingAddresses.insert(*address).second;
        // Only the addresses that fill their share can be refused: the others are forgotten.
        platform::Mutex::Guard lock(m_lists);
        std::erase_if(m_refusingAddresses, [&](std::uint32_t ip) TREVO_REQUIRES(m_lists) {
            return std::count_if(m_clients.begin(), m_clients.end(), [&](const auto& client) {
                       return client->Peer().ip == ip;
                   }) < static_cast<std::ptrdiff_t>(kRelayMaxMonitorsPerAddress);
        });
    }
    if (printed) return;
    if (address)
        std::printf("Monitor refused: %zu monitors connected already from %s\n", connected,
                    platform::InetNtoa(*address).c_str());
    else
        std::printf("Monitor refused: %zu monitors connected already\n", connected);
    std::fflush(stdout);
}

void StatusRelay::OnClientEvents(const std::shared_ptr<RelayClient>& client, unsigned events) {
    using platform::EventLoop;
    if ((events & EventLoop::Writable) != 0) {
        const RelayClient::Outcome flushed = client->Flush();
        if (flushed == RelayClient::Outcome::Failed || flushed == RelayClient::Outcome::Stalled)
            return Drop(client, flushed);
    }
    if ((events & (EventLoop::Readable | EventLoop::Error | EventLoop::HangUp)) == 0) return;
    std::uint8_t discard[kReceiveSize];
    const int got = client->Receive(discard);
    if (got > 0) return;  // what monitors send has no meaning
    if (got == 0) {
        std::printf("Closing socket %d\n", client->Fd());
    } else {
        const int error = platform::WSAGetLastError();
        if (error == platform::WSAEWOULDBLOCK) return;
        std::printf("I/O operation failed with error %d\n", error);
    }
    std::fflush(stdout);
    Drop(client, RelayClient::Outcome::Failed);
}

void StatusRelay::Dispatch() {
    platform::Waitable* const objects[] = {&m_statusReady, &m_iconReady, &m_stop};
    m_stallDueAt.reset();
    while (!m_stop.IsSet()) {
        const platform::DWORD woke =
            platform::WaitForMultipleObjects(objects, false, DropStalled());
        if (woke == platform::WAIT_TIMEOUT) continue;
        std::vector<std::uint8_t> packet;
        if (woke == platform::WAIT_OBJECT_0) {
            DEVICESTATUS status;
            {
                platform::Mutex::Guard lock(m_lists);
                if (m_statuses.empty()) continue;
                status = m_statuses.front();
                m_statuses.pop_front();
            }
            packet = BuildStatusPacket(status);
        } else if (woke == platform::WAIT_OBJECT_0 + 1) {
            platform::Mutex::Guard lock(m_lists);
            if (m_icons.empty()) continue;
            packet = std::move(m_icons.front());
            m_icons.pop_front();
        } else {
            return;
        }
        Ship(packet);
    }
}

void StatusRelay::Ship(std::span<const std::uint8_t> packet) {
    std::vector<std::shared_ptr<RelayClient>> clients;
    {
        platform::Mutex::Guard lock(m_lists);
        clients = m_clients;
    }
    for (const auto& client : clients) {
        if (m_stop.IsSet()) return;
        switch (client->Queue(packet)) {
            case RelayClient::Outcome::Kept:
                break;
            case RelayClient::Outcome::Waiting:
                // The first byte that waits now is due last: one due earlier keeps its time.
                if (!m_stallDueAt) m_stallDueAt = platform::CurrentClock().NowMs() + kStallMs;
                break;
            case RelayClient::Outcome::Failed:
                Drop(client, RelayClient::Outcome::Failed);
                break;
            case RelayClient::Outcome::Stalled:
                Drop(client, RelayClient::Outcome::Stalled);
                break;
        }
    }
}

platform::DWORD StatusRelay::DropStalled() {
    if (!m_stallDueAt) return platform::INFINITE;
    const std::uint64_t now = platform::CurrentClock().NowMs();
    if (now < *m_stallDueAt) return static_cast<platform::DWORD>(*m_stallDueAt - now);
    std::vector<std::shared_ptr<RelayClient>> clients;
    {
        platform::Mutex::Guard lock(m_lists);
        clients = m_clients;
    }
    m_stallDueAt.reset();
    for (const auto& client : clients) {
        const std::optional<std::uint64_t> since = client->WaitingSince();
        if (!since) continue;
        if (now >= *since + kStallMs) {  // one queued after `now` was read has not waited
            Drop(client, RelayClient::Outcome::Stalled);
        } else if (!m_stallDueAt || *since + kStallMs < *m_stallDueAt) {
            m_stallDueAt = *since + kStallMs;
        }
    }
    return m_stallDueAt ? static_cast<platform::DWORD>(*m_stallDueAt - now) : platform::INFINITE;
}

void StatusRelay::Drop(const std::shared_ptr<RelayClient>& client, RelayClient::Outcome why) {
    const bool stalled = why == RelayClient::Outcome::Stalled;
    if (!client->Close(stalled)) return;
    if (stalled) {
        std::printf("Monitor %s closed: its bytes waited unsent for %llu s\n",
                    client->Peer().ToString().c_str(),
                    static_cast<unsigned long long>(kStallMs / 1000));
        std::fflush(stdout);
    }
    {
        platform::Mutex::Guard lock(m_lists);
        std::erase(m_clients, client);
    }
    // The socket closes when the last holder lets go of the monitor.
    m_reader.Loop().RemoveWatch(client->Fd());
}

}  // namespace statusrelay
