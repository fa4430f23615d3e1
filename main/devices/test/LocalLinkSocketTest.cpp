/*
 * Checks the request bytes that MakeLocalLinkRequest builds and the result
 * CLocalLinkSocket::SendAndWait returns for what a peer program sends back. The fixture's Serve
 * listens on loopback, points the local link endpoint at that address and runs one peer thread.
 * That thread reads the 11-byte header, then the rest of the request by the length the header
 * decodes to, keeps the whole request in m_request and replies with the given bytes. Tests join
 * m_thread before reading m_request, since only that thread writes it.
 */
#include "devices/LocalLinkSocket.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/OperatorQuestion.h"
#include "linkpacket/LinkPacketHeader.h"
#include "platform/Event.h"
#include "support/Hex.h"
#include "support/LocalLinkEndpointScope.h"
#include "support/OperatorScopes.h"

namespace devices {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(LocalLinkRequestTest, TheQuestionFollowsTheHeaderCutTo512BytesAndEndedByANul) {
    EXPECT_EQ(MakeLocalLinkRequest("", 0x1001),
              support::FromHex("E9 03 4D 0C 00 00 00 01 10 00 00 00"));
    const Bytes long600 = MakeLocalLinkRequest(std::string(600, 'x'), 0x1000);
    // Eleven header bytes, the question cut to 512 characters and the closing NUL make 524.
    ASSERT_EQ(long600.size(), 11u + 512 + 1);
    EXPECT_EQ(Bytes(long600.begin() + 3, long600.begin() + 7), support::FromHex("0C 02 00 00"));
    EXPECT_EQ(long600.back(), 0);
    EXPECT_EQ(long600[11 + 511], 'x');
}

// A local link program on a loopback port: takes one request and answers with the bytes
// given (none: closes at once; nothing at all: keeps silent until the test ends).
class LocalLinkPeerTest : public ::testing::Test {
protected:
    // m_done is set before the join, so a silent peer parked in its 20-second wait returns at
    // once; the endpoint scope is dropped only after the peer thread is gone.
    void TearDown() override {
        m_done.Set();
        if (m_thread.joinable()) m_thread.join();
        m_endpoint.reset();
    }
    // Port 0 lets the system pick a free port. An empty answer makes the peer send nothing and
    // close; nullopt keeps the connection open without a reply.
    void Serve(std::optional<Bytes> answer) {
        ASSERT_TRUE(m_listener.Listen(platform::SocketAddress::Loopback(0)));
        const platform::SocketAddress address = m_listener.Address();
        m_endpoint.emplace([address] { return address; });
        m_thread = std::thread([this, answer] {
            platform::Socket peer;
            if (!m_listener.Accept(peer, 10000)) return;
            std::array<std::uint8_t, 11> header{};
            if (peer.ReceiveAll(header, 10000) != 11) return;
            const auto h = linkpacket::Decode(header);
            // If the header does not decode, no body is read and the request holds the header
            // alone.
            Bytes rest(h ? h->totalLength - 11 : 0);
            if (!rest.empty() && peer.ReceiveAll(rest, 10000) != static_cast<int>(rest.size()))
                return;
            m_request.assign(header.begin(), header.end());
            m_request.insert(m_request.end(), rest.begin(), rest.end());
            m_bGot = true;
            if (!answer) {
                static_cast<void>(platform::WaitForSingleObject(m_done, 20000));
                return;
            }
            static_cast<void>(peer.SendAll(*answer, 10000));
        });
    }
    static Bytes Answer(std::uint16_t magic, char kind, std::uint32_t length, std::uint32_t code) {
        linkpacket::LinkPacketHeader h{magic, static_cast<std::uint8_t>(kind), length, code};
        const auto b = linkpacket::Encode(h);
        return {b.begin(), b.end()};
    }
    int Ask(platform::Waitable* cancel = nullptr) {
        CLocalLinkSocket socket;
        return socket.SendAndWait("Retry Printing ?", 0x1001, cancel);
    }

    platform::Listener m_listener;
    std::thread m_thread;
    platform::Event m_done{platform::EventReset::Manual};
    std::optional<support::LocalLinkEndpointScope> m_endpoint;
    Bytes m_request;
    std::atomic<bool> m_bGot{false};
};

TEST_F(LocalLinkPeerTest, TheAnswersCodeIsTheButton) {
    Serve(Answer(1001, 'A', 11, 1));
    EXPECT_EQ(Ask(), 1);
    m_thread.join();
    EXPECT_EQ(m_request, MakeLocalLinkRequest("Retry Printing ?", 0x1001));
}

TEST_F(LocalLinkPeerTest, AnAnswerThatDoesNotCountGivesCancel) {
    struct Case {
        Bytes answer;
        int result;
    };
    // A bad length, magic or kind gives 2. A length of 1024 is accepted and its code is returned
    // even though only the 11 header bytes arrive. A connection closed before a full header gives
    // -1.
    const Case cases[] = {
        {Answer(1001, 'A', 1025, 1), 2},
        {Answer(1000, 'A', 11, 1), 2},
        {Answer(1001, 'M', 11, 1), 2},
        {Answer(1001, 'A', 1024, 7), 7},
        {Bytes{0xE9, 0x03, 'A'}, -1},  // closed before 11 bytes
        {Bytes{}, -1},                 // closed at once
    };
    for (const Case& c : cases) {
        m_listener.Close();
        Serve(c.answer);
        EXPECT_EQ(Ask(), c.result) << support::ToHex(c.answer);
        // Joined before the next Serve assigns m_thread, since assigning to a joinable std::thread
        // terminates the program.
        m_thread.join();
    }
}

TEST_F(LocalLinkPeerTest, NoProgramListeningGivesMinusOne) {
    ASSERT_TRUE(m_listener.Listen(platform::SocketAddress::Loopback(0)));
    const platform::SocketAddress address = m_listener.Address();
    // Opening and then closing a listener leaves a loopback port that nobody listens on, so the
    // connect fails.
    m_listener.Close();
    m_endpoint.emplace([address] { return address; });
    EXPECT_EQ(Ask(), -1);
    m_endpoint.emplace([] { return std::nullopt; });
    EXPECT_EQ(Ask(), -1);
}

TEST_F(LocalLinkPeerTest, AWaitForTheAnswerEndsWhenCancelled) {
    Serve(std::nullopt);
    platform::Event cancel{platform::EventReset::Manual};
    // The stopper waits in 1 ms steps, up to about 10 s, until the peer holds the request; m_done
    // is unset here, so each wait lasts its full millisecond. Because cancel is set only then, the
    // -1 comes from the cancelled wait for the answer and not from a failed send.
    std::thread stopper([&] {
        // The question is on its way once the peer has it.
        for (int i = 0; i < 10000 && !m_bGot; ++i)
            static_cast<void>(platform::WaitForSingleObject(m_done, 1));
        cancel.Set();
    });
    EXPECT_EQ(Ask(&cancel), -1);
    stopper.join();
}

TEST_F(LocalLinkPeerTest, InServiceModeDevicesQuestionsGoThroughTheLink) {
    Serve(Answer(1001, 'A', 11, 1));
    InstallLocalLinkRoute();
    {
        const support::ServiceModeScope serviceMode(1);
        EXPECT_EQ(core::AskOperator("Retry Printing ?", core::MB_SYSTEMMODAL_OKCANCEL), 1);
    }
    core::SetLocalLinkAsker({});
    m_thread.join();
    EXPECT_EQ(m_request, MakeLocalLinkRequest("Retry Printing ?", 0x1001));
}

}  // namespace
}  // namespace devices
