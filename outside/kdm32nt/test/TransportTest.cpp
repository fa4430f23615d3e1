// The transport's client against a bare server socket.
#include "kdm32nt/Transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/Socket.h"

namespace kdm32nt {
namespace {

constexpr int kDeadlineMs = 5000;

// Holds the transport's thread in the first reply until let go.
class HeldSink final : public IReplySink {
public:
    void OnReply(const Reply&) override {
        std::unique_lock<std::mutex> lock(m_lock);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kDeadlineMs),
                                  [&] { return m_entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

std::optional<Query> ReadQuery(platform::Socket& socket) {
    FrameReader reader;
    std::uint8_t chunk[256];
    for (int reads = 0; reads < 64; ++reads) {
        if (auto body = reader.Next()) return DecodeQuery(*body);
        const int got = socket.Receive(chunk, kDeadlineMs);
        if (got <= 0) return std::nullopt;
        reader.Feed(std::span(chunk, static_cast<std::size_t>(got)));
    }
    return std::nullopt;
}

TEST(TcpTransport, AConnectionTheManagerClosedIsMadeAgainForTheNextQuery) {
    platform::Listener listener;
    ASSERT_TRUE(listener.Listen(platform::SocketAddress::Loopback(0)));
    HeldSink sink;
    TcpTransport transport(sink, [&] { return listener.Address(); });
    struct ReleaseAtEnd {
        HeldSink& sink;
        ~ReleaseAtEnd() { sink.Release(); }
    } releaseAtEnd{sink};

    Query first;
    first.sequence = 1;
    first.deviceName = "PTR1";
    ASSERT_TRUE(transport.SendQuery(first));
    platform::Socket served;
    ASSERT_TRUE(listener.Accept(served, kDeadlineMs));
    ASSERT_EQ(ReadQuery(served), first);
    Reply reply;
    reply.sequence = 1;
    ASSERT_TRUE(served.SendAll(*EncodeReply(reply), kDeadlineMs));
    // The manager goes away while the transport's reader is still busy with its reply.
    ASSERT_TRUE(sink.WaitEntered());
    served.Close();

    Query second = first;
    second.sequence = 2;
    EXPECT_TRUE(transport.SendQuery(second));
    platform::Socket again;
    ASSERT_TRUE(listener.Accept(again, kDeadlineMs));
    EXPECT_EQ(ReadQuery(again), second);
}

}  // namespace
}  // namespace kdm32nt
