// Relays device and tray-icon status to every connected monitor over TCP.
//
// Threads: the callers of the exports only queue a copy and release a semaphore; the
// listener takes every monitor waiting at each wake-up, up to kRelayMaxMonitors connected
// at once and kRelayMaxMonitorsPerAddress from one peer address (one more is closed as it
// connects; a run of such refusals is printed once); the reader reads and drops what monitors
// send, notices those that close, and sends on the bytes that waited for room on a monitor;
// the dispatcher builds each queued record's packet and hands it to a snapshot of the
// monitors, never waiting for one (RelayClient.h), and closes a monitor whose bytes have
// waited kStallMs when that time comes. A monitor whose send fails or that stalls is dropped;
// the others still get the packet.
//
// Lock order: the list lock, then a monitor's own lock (RelayClient.h). No lock is held while
// a thread waits or removes a watch, since removing a watch waits for its running callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "RelayClient.h"
#include "platform/LoopThread.h"
#include "platform/Mutex.h"
#include "platform/Socket.h"
#include "platform/Sync.h"
#include "platform/Thread.h"
#include "statusrelay/VekaUtil.h"

namespace statusrelay {

class StatusRelay {
public:
    StatusRelay();
    ~StatusRelay();
    StatusRelay(const StatusRelay&) = delete;
    StatusRelay& operator=(const StatusRelay&) = delete;

    void SetCallbackWindow(platform::HWND window) { m_window.store(window); }
    // Starts the reader, dispatcher and listener threads once; the listener listens on
    // `address`, or gives up quietly when there is none or it cannot (records are still
    // taken and dropped). False when a thread could not be started.
    [[nodiscard]] bool Begin(const std::optional<platform::SocketAddress>& address);
    [[nodiscard]] bool QueueStatus(const DEVICESTATUS& status);
    [[nodiscard]] bool QueueIcon(const ICONSTATUS& icon);
    // Wakes and joins every thread and closes every monitor.
    void Stop();

private:
    void ListenOn(platform::EventLoop& loop, const std::optional<platform::SocketAddress>& address);
    void AcceptWaiting();
    void Admit(platform::Socket socket, const platform::SocketAddress& peer);
    // Prints a refusal unless the same was printed since a monitor last came in.
    void Refuse(std::size_t connected, std::optional<std::uint32_t> address);
    void OnClientEvents(const std::shared_ptr<RelayClient>& client, unsigned events);
    void Dispatch();
    // Drops the monitors that have stalled once the first may have: how long the dispatcher
    // may wait before it looks again.
    [[nodiscard]] platform::DWORD DropStalled();
    void Ship(std::span<const std::uint8_t> packet);
    // Drops the monitor for the outcome (Failed, Stalled), saying so for a stall.
    void Drop(const std::shared_ptr<RelayClient>& client, RelayClient::Outcome why);

    const platform::UINT m_updateMessage;
    std::atomic<platform::HWND> m_window{0};

    platform::Mutex m_lists;
    std::deque<DEVICESTATUS> m_statuses TREVO_GUARDED_BY(m_lists);
    std::deque<std::vector<std::uint8_t>> m_icons TREVO_GUARDED_BY(m_lists);
    std::vector<std::shared_ptr<RelayClient>> m_clients TREVO_GUARDED_BY(m_lists);

    platform::Semaphore m_statusReady{0, 0x7FFFFFFF};
    platform::Semaphore m_iconReady{0, 0x7FFFFFFF};
    platform::Event m_stop{platform::EventReset::Manual};

    platform::Listener m_listener;  // the listener thread's
    // The listener thread's: the refusals printed since a monitor last came in (for the cap
    // of all monitors), or since one came in from the address (for an address's cap).
    bool m_refusing = false;
    std::set<std::uint32_t> m_refusingAddresses;
    // The dispatcher's: when a monitor may have stalled first (ms of the current clock).
    std::optional<std::uint64_t> m_stallDueAt;
    platform::LoopThread m_reader{"relay reader"};
    platform::LoopThread m_listenerThread{"relay listener"};
    platform::Thread m_dispatcher{"relay dispatch"};
    bool m_begun = false;
};

}  // namespace statusrelay
