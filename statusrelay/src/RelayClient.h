// One monitor of the relay: its socket and the bytes that wait for room on it.
//
// The dispatcher hands it each packet (Queue) and never waits for it: what the socket does
// not take at once waits, in order, and the reader's loop sends it on when the socket has room
// (Flush); the loop watches the socket for room only while bytes wait. A monitor whose oldest
// waiting byte has waited kStallMs is stalled: the dispatcher looks for those when the first
// of them is due (WaitingSince), and Queue and Flush tell it too.
//
// Lock order: the relay's list lock, then the client's lock, then the loop's own lock: asking
// the loop for watch events never waits for a callback, so it is done under the client's lock,
// which keeps the asking in the order the bytes came and went. Removing the watch waits for a
// running callback: never under this lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Mutex.h"
#include "platform/Socket.h"
#include "platform/SocketAddress.h"

namespace statusrelay {

// How long a byte may wait unsent before its monitor is closed.
inline constexpr std::uint64_t kStallMs = 10000;

class RelayClient {
public:
    enum class Outcome {
        Kept,     // all sent, or nothing to do (closed)
        Waiting,  // bytes wait for room
        Failed,   // the socket failed
        Stalled,  // its oldest byte has waited kStallMs
    };

    RelayClient(platform::Socket socket, const platform::SocketAddress& peer,
                platform::EventLoop& loop);
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    int Fd() const noexcept { return m_socket.Fd(); }
    const platform::SocketAddress& Peer() const noexcept { return m_peer; }

    // The dispatcher: sends the packet as far as the socket takes it now and keeps the rest,
    // behind what waits already.
    [[nodiscard]] Outcome Queue(std::span<const std::uint8_t> packet);
    // The reader's loop, when the socket has room: sends on what waits (Stalled when its
    // oldest byte has waited kStallMs already).
    [[nodiscard]] Outcome Flush();
    // When the oldest byte that waits was queued (ms of the current clock); nothing when none
    // waits.
    [[nodiscard]] std::optional<std::uint64_t> WaitingSince();
    // The reader's loop: one receive of what the monitor sent (platform::Socket::Receive).
    [[nodiscard]] int Receive(std::span<std::uint8_t> buffer) { return m_socket.Receive(buffer); }
    // Ends its traffic: what waits is forgotten; a stalled monitor's connection is reset when
    // it closes, so the system does not keep its bytes either. False when it was closed
    // already. The socket closes when the last holder lets go.
    bool Close(bool reset);
    [[nodiscard]] bool Closed();

private:
    // The bytes before `end` (a count of all bytes ever kept), and after the mark before,
    // were queued at `since` (ms of the current clock).
    struct Mark {
        std::uint64_t end = 0;
        std::uint64_t since = 0;
    };
    // What waits is kept in pieces of this size, so that it never moves and a piece that was
    // sent is soon used again.
    static constexpr std::size_t kPiece = 64 * 1024;

    void Keep(std::span<const std::uint8_t> bytes, std::uint64_t now) TREVO_REQUIRES(m_lock);
    // Sends what waits until the socket is full; false when it failed.
    [[nodiscard]] bool SendWaiting() TREVO_REQUIRES(m_lock);
    [[nodiscard]] bool Stalled(std::uint64_t now) const TREVO_REQUIRES(m_lock);

    platform::Socket m_socket;
    const platform::SocketAddress m_peer;
    platform::EventLoop& m_loop;

    platform::Mutex m_lock;
    // What waits: the bytes of the pieces, those of the first from m_sent on, in the order
    // they were queued, and when they were queued (one mark for all the bytes of one
    // millisecond); no mark when nothing waits.
    std::deque<std::vector<std::uint8_t>> m_pieces TREVO_GUARDED_BY(m_lock);
    std::size_t m_sent TREVO_GUARDED_BY(m_lock) = 0;
    std::uint64_t m_kept TREVO_GUARDED_BY(m_lock) = 0;   // bytes ever kept
    std::uint64_t m_taken TREVO_GUARDED_BY(m_lock) = 0;  // of those, sent
    std::deque<Mark> m_marks TREVO_GUARDED_BY(m_lock);
    bool m_closed TREVO_GUARDED_BY(m_lock) = false;
};

}  // namespace statusrelay
