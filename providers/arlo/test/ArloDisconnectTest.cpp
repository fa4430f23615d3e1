// What is still to send when the workstation disconnects or lets its waiting messages go,
// against a front end that has stopped reading: the packet whose bytes have begun to go is
// finished, acknowledgements still go, the rest is dropped, and the front end reads every
// packet whole.
#include <algorithm>

#include "ArloFixture.h"

namespace arlo::test {
namespace {

using support::FromHex;
using support::RandomBytes;
using support::SendBlock;
using support::ToHex;
using Blocks = std::vector<std::vector<std::uint8_t>>;

// The most data an untranslated data packet carries.
constexpr std::size_t kLargest = 0xFFFF - 8;

struct Filled {
    Blocks sent;
    std::size_t atOnce = 0;  // how many went out before one stayed queued
};

class ArloDisconnectTest : public ArloFixture {
protected:
    ~ArloDisconnectTest() override { host.HoldReading(false); }

    // Untranslated text blocks of about the largest size go to a front end that has stopped
    // reading, until one stays queued, and then as many again: far more than the sockets can
    // take meanwhile, so that one block is in part on the wire when the test goes on. Each
    // block is one letter repeated, so that a packet cut anywhere shows.
    Filled FillTheSocket(Creator& c) {
        char off[] = "FALSE";
        EXPECT_EQ(c.SetOption(2, off), 0);
        host.HoldReading(true);
        Filled f;
        std::size_t queued = 0;  // how many had been sent when one stayed queued
        // The system's socket buffers hold a few megabytes at most.
        for (std::size_t i = 0; i < 400; ++i) {
            f.sent.emplace_back(kLargest - i, static_cast<std::uint8_t>('A' + i % 26));
            const BRXError rc = SendBlock(c, f.sent.back());
            if (rc == BRX_WAITING && queued == 0) queued = f.sent.size();
            if (rc != BRX_WAITING) {
                EXPECT_EQ(rc, 0);
            }
            if (queued > 0 && f.sent.size() == 2 * queued) {
                f.atOnce = queued - 1;
                return f;
            }
        }
        ADD_FAILURE() << "the blocks went out at once";
        return f;
    }

    // The data of the text packets the front end read, in order.
    Blocks TextsRead() const {
        Blocks out;
        for (const auto& p : host.Packets())
            if (p.wire.size() > 12 && p.wire[4] == 0x02 && p.wire[12] != 0xFF && p.wire[12] != 0xFD)
                out.emplace_back(p.wire.begin() + 12, p.wire.end());
        return out;
    }

    // The front end read the first of the blocks sent, whole and in order: at least those
    // that went out at once, and not all, for those that had not begun are dropped; then
    // `after`.
    void ExpectRead(const Filled& f, const Blocks& after) const {
        Blocks read = TextsRead();
        ASSERT_GE(read.size(), after.size());
        ASSERT_TRUE(std::equal(after.rbegin(), after.rend(), read.rbegin()));
        read.resize(read.size() - after.size());
        EXPECT_GE(read.size(), f.atOnce);
        EXPECT_LT(read.size(), f.sent.size());
        for (std::size_t i = 0; i < read.size() && i < f.sent.size(); ++i)
            EXPECT_TRUE(read[i] == f.sent[i]) << "block " << i << " of " << read.size();
    }
};

TEST_F(ArloDisconnectTest, ThePacketUnderWayAndTheAcknowledgementGoBeforeTheDisconnect) {
    arlohost::Faults patient;
    patient.retransmitMs = 60000;  // the host waits out the hold for its acknowledgement
    host.SetFaults(patient);
    Creator c;
    ConnectUp(c);
    const Filled f = FillTheSocket(c);
    ASSERT_FALSE(HasFailure());

    // A message of the host arrives while nothing more can go: its acknowledgement waits.
    // The text behind it ends binary mode (the termination packet waits too) and tells that
    // the workstation has read both.
    BinaryOn(c);
    ASSERT_TRUE(host.SendBinary(1, RandomBytes(300, 3), 1, {0x50, 0x51}));
    ASSERT_TRUE(host.SendBody(1, arlohost::DataBody(2, FromHex("C8 C9 4E"))));
    ASSERT_TRUE(Until([&] { return c.Has("receive 1039"); }));
    ASSERT_EQ(c.Disconnect(), BRX_NO_CONNECT);

    host.HoldReading(false);
    ASSERT_TRUE(Until([&] { return c.Has("disconnect 0"); }))
        << ::testing::PrintToString(host.Problems());
    EXPECT_TRUE(host.IsClosed(1));
    ExpectRead(f, {});
    const auto packets = host.Packets();
    ASSERT_GE(packets.size(), 3u);
    // The transport packet that a data packet near the end carries.
    const auto carried = [&](std::size_t back) -> std::string {
        const auto& w = packets[packets.size() - back].wire;
        if (w.size() != 12 + 11) return std::to_string(w.size()) + " bytes";
        return ToHex(std::vector<std::uint8_t>(w.begin() + 12, w.end()));
    };
    EXPECT_EQ(carried(3), "FD 50 00 00 00 01 01 51 00 00 00");  // the final acknowledgement
    EXPECT_EQ(carried(2), "FD 50 00 00 00 00 00 51 00 00 00");  // binary mode's end
    EXPECT_EQ(ToHex(packets.back().wire), "02 00 05 05 05 11 22 33 44");
    EXPECT_EQ(host.Acknowledged(), 1);
    EXPECT_TRUE(host.Problems().empty()) << ::testing::PrintToString(host.Problems());
}

// Messages let go after the disconnect keep its packet: the front end still gets it and
// closes, and the disconnect ends.
TEST_F(ArloDisconnectTest, MessagesReleasedAfterTheDisconnectKeepItsPacket) {
    Creator c;
    ConnectUp(c);
    const Filled f = FillTheSocket(c);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(c.Disconnect(), BRX_NO_CONNECT);
    ASSERT_EQ(c.ReleaseWaitingMessages(), 0);

    host.HoldReading(false);
    ASSERT_TRUE(Until([&] { return c.Has("disconnect 0"); }))
        << ::testing::PrintToString(host.Problems());
    EXPECT_TRUE(host.IsClosed(1));
    ExpectRead(f, {});
    EXPECT_EQ(ToHex(host.Packets().back().wire), "02 00 05 05 05 11 22 33 44");
}

TEST_F(ArloDisconnectTest, ReleasedMessagesLeaveThePacketUnderWayWhole) {
    Creator c;
    ConnectUp(c);
    const Filled f = FillTheSocket(c);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(c.ReleaseWaitingMessages(), 0);
    // It goes at once when what the front end took meanwhile let the packet under way end.
    const std::vector<std::uint8_t> after(100, 'z');
    const BRXError rc = SendBlock(c, after);
    ASSERT_TRUE(rc == BRX_WAITING || rc == 0) << rc;

    host.HoldReading(false);
    // The front end's last packet is the one sent after the release (the configuration
    // packet comes first, so the packets asked for begin at the last one that went at once).
    ASSERT_TRUE(Until([&] {
        const auto last = host.PacketsAfter(f.atOnce);
        return !last.empty() && last.back().wire.size() == 12 + after.size() &&
               std::equal(after.begin(), after.end(), last.back().wire.begin() + 12);
    })) << TextsRead().size()
        << ::testing::PrintToString(host.Problems());
    ExpectRead(f, {after});
    EXPECT_TRUE(host.Problems().empty()) << ::testing::PrintToString(host.Problems());
}

}  // namespace
}  // namespace arlo::test
