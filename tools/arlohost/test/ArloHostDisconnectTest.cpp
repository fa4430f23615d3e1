// The front end and a workstation's disconnect packet: it closes the connection, or, told not
// to, records the packet and leaves the connection to the workstation: what comes behind the
// packet is still read, and the host can still send.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "arlohost/ArloHost.h"
#include "platform/Socket.h"
#include "platform/SocketAddress.h"

namespace arlohost {
namespace {

constexpr int kWithinMs = 10000;
// The disconnect packet with the token the load balancer grants, and a text data packet.
const std::vector<std::uint8_t> kDisconnect{0x02, 0x00, 0x05, 0x05, 0x05, 0x11, 0x22, 0x33, 0x44};
const std::vector<std::uint8_t> kText{0x02, 0x00, 0x09, 0x05, 0x02, 0x11, 0x22,
                                      0x33, 0x44, 0x1A, 0x2B, 0x01, 0xC1};

TEST(ArloHostDisconnectTest, TheFrontEndClosesAfterTheDisconnectPacketUnlessToldNotTo) {
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "closing" : "leaving the connection open");
        ArloHost host;
        ASSERT_TRUE(host.Start());
        host.SetCloseOnDisconnect(close);
        platform::Socket workstation;
        ASSERT_TRUE(workstation.Create());
        ASSERT_TRUE(
            workstation.Connect(platform::SocketAddress::Loopback(host.FrontEndPort()), kWithinMs));
        ASSERT_TRUE(workstation.SendAll(kDisconnect, kWithinMs));
        ASSERT_TRUE(host.WaitFor([&] { return host.Packets().size() == 1; }, kWithinMs));
        std::uint8_t byte = 0;
        if (close) {
            EXPECT_EQ(workstation.Receive({&byte, 1}, kWithinMs), 0) << "no close came";
            EXPECT_TRUE(host.WaitFor([&] { return host.IsClosed(1); }, kWithinMs));
            continue;
        }
        // Once the packet behind it is read, the disconnect packet's turn is over.
        ASSERT_TRUE(workstation.SendAll(kText, kWithinMs));
        ASSERT_TRUE(host.WaitFor([&] { return host.Packets().size() == 2; }, kWithinMs));
        EXPECT_FALSE(host.IsClosed(1));
        ASSERT_TRUE(host.SendBody(1, {0x01}));
        EXPECT_GT(workstation.Receive({&byte, 1}, kWithinMs), 0) << "the host's send did not come";
        EXPECT_TRUE(host.Problems().empty());
    }
}

}  // namespace
}  // namespace arlohost
