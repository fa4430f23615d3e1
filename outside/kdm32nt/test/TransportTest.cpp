// The transport's client against a bare server socket.
#include "kdm32nt/Transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Socket.h"
#include "support/FakeClockScope.h"

namespace kdm32nt {
namespace {

constexpr int kDeadlineMs = 5000;

// Writes down the sequence of each reply; while held (as it is from the start unless made
// otherwise) it holds the transport's thread in each reply until let go.
class HeldSink final : public IReplySink {
public:
    explicit HeldSink(bool held = true) : m_released(!held) {}
    void OnReply(const Reply& reply) override {
        std::unique_lock<std::mutex> lock(m_lock);
        m_sequences.push_back(reply.sequence);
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
    // The sequences of the replies taken, once there are n of them (or the deadline passed).
    std::vector<std::uint64_t> WaitReplies(std::size_t n) {
        std::unique_lock<std::mutex> lock(m_lock);
        (void)m_changed.wait_for(lock, std::chrono::milliseconds(kDeadlineMs),
                                 [&] { return m_sequences.size() >= n; });
        return m_sequences;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released;
    std::vector<std::uint64_t> m_sequences;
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

Query QueryOf(std::uint64_t sequence) {
    Query query;
    query.sequence = sequence;
    query.deviceName = "PTR1";
    return query;
}

std::vector<std::uint8_t> ReplyBytes(std::uint64_t sequence) {
    Reply reply;
    reply.sequence = sequence;
    return *EncodeReply(reply);
}

// How the manager ends the connection of the first query, once its reply went out.
enum class End {
    // It closes the connection while the transport's reader waits for more.
    ClosedWhileIdle,
    // It sends one more reply and resets the connection while the reader is held in the
    // first: the next query's send fails on it (the reply waiting unread keeps the connection
    // looking alive), or goes on a new connection.
    ResetUnderAHeldReader,
    // It announces a frame longer than any, then a good reply on the same stream.
    BrokenLength,
};

// The transport lets go of a connection the manager ended: its watch goes at once (a
// reader that kept it would spin on the hung-up socket, or read on in a broken stream),
// nothing more of it reaches the sink, and the next query goes on a new connection.
TEST(TcpTransport, AConnectionTheManagerEndedIsLetGo) {
    const struct {
        const char* name;
        End end;
    } cases[] = {{"closed while idle", End::ClosedWhileIdle},
                 {"reset under a held reader", End::ResetUnderAHeldReader},
                 {"broken length", End::BrokenLength}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Listener listener;
        ASSERT_TRUE(listener.Listen(platform::SocketAddress::Loopback(0)));
        const bool held = c.end == End::ResetUnderAHeldReader;
        HeldSink sink(held);
        TcpTransport transport(sink, [&] { return listener.Address(); });
        struct ReleaseAtEnd {
            HeldSink& sink;
            ~ReleaseAtEnd() { sink.Release(); }
        } releaseAtEnd{sink};

        ASSERT_TRUE(transport.SendQuery(QueryOf(1)));
        platform::Socket served;
        ASSERT_TRUE(listener.Accept(served, kDeadlineMs));
        ASSERT_EQ(ReadQuery(served), QueryOf(1));
        ASSERT_TRUE(served.SendAll(ReplyBytes(1), kDeadlineMs));
        ASSERT_EQ(sink.WaitReplies(1), std::vector<std::uint64_t>{1});
        EXPECT_EQ(transport.WatchedConnections(), 1u);

        switch (c.end) {
            case End::ClosedWhileIdle:
                served.Close();
                break;
            case End::ResetUnderAHeldReader: {
                ASSERT_TRUE(served.SendAll(ReplyBytes(9), kDeadlineMs));
                ASSERT_TRUE(served.SetLinger(true, 0));
                served.Close();
                // A send that fails lets go of the connection before it returns; the end of
                // its watch waits for the reader's release. (A query that finds the reset
                // first goes on a new connection, which the manager then closes.)
                auto second =
                    std::async(std::launch::async, [&] { return transport.SendQuery(QueryOf(2)); });
                // Nothing returns from here before the release: the future's end waits for
                // the query.
                const auto returned = [&] {
                    return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                };
                EXPECT_TRUE(support::Eventually(
                    [&] { return transport.WatchedConnections() == 0 || returned(); }));
                std::optional<bool> early;  // the query's result while the reader was held
                if (returned()) early = second.get();
                if (early == false) {
                    EXPECT_EQ(transport.WatchedConnections(), 0u);
                }
                sink.Release();
                if (early ? *early : second.get()) {
                    platform::Socket other;
                    ASSERT_TRUE(listener.Accept(other, kDeadlineMs));
                    EXPECT_EQ(ReadQuery(other), QueryOf(2));
                }
                break;
            }
            case End::BrokenLength: {
                std::vector<std::uint8_t> bytes = {0x7F, 0xFF, 0xFF, 0xFF};
                const auto reply = ReplyBytes(9);
                bytes.insert(bytes.end(), reply.begin(), reply.end());
                ASSERT_TRUE(served.SendAll(bytes, kDeadlineMs));
                break;
            }
        }
        EXPECT_TRUE(support::Eventually([&] { return transport.WatchedConnections() == 0; }));

        ASSERT_TRUE(transport.SendQuery(QueryOf(3)));
        platform::Socket again;
        ASSERT_TRUE(listener.Accept(again, kDeadlineMs));
        ASSERT_EQ(ReadQuery(again), QueryOf(3));
        ASSERT_TRUE(again.SendAll(ReplyBytes(3), kDeadlineMs));
        EXPECT_EQ(sink.WaitReplies(2), (std::vector<std::uint64_t>{1, 3}));
        EXPECT_EQ(transport.WatchedConnections(), 1u);
    }
}

}  // namespace
}  // namespace kdm32nt
