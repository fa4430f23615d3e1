#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceHarness.h"
#include "devices/DeviceNamedPipe.h"
#include "platform/NamedPipe.h"
#include "platform/WholeLines.h"

namespace devkinds {
namespace {

using devices::CDeviceNamedPipe;

constexpr const char* kPipe = "\\\\.\\PIPE\\TrevoOut";

// A client program of the pipe: it reads every message on a thread of its own until the
// pipe goes.
class Client {
public:
    Client() {
        EXPECT_TRUE(m_pipe.Open(kPipe, 10000)) << platform::GetLastError();
        m_reader = std::thread([this] {
            while (!m_stop) {
                std::vector<std::uint8_t> message;
                if (m_pipe.ReadMessage(message, 50)) {
                    std::lock_guard lock(m_cs);
                    m_messages.emplace_back(message.begin(), message.end());
                } else if (platform::GetLastError() != platform::ERROR_TIMEOUT) {
                    break;  // the pipe went
                }
            }
        });
    }
    ~Client() {
        m_stop = true;
        m_reader.join();
    }
    void Say(const std::string& text) {
        EXPECT_TRUE(
            m_pipe.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
    }
    std::vector<std::string> Messages() {
        std::lock_guard lock(m_cs);
        return m_messages;
    }

private:
    platform::NamedPipeClient m_pipe;
    std::atomic<bool> m_stop{false};
    std::mutex m_cs;
    std::vector<std::string> m_messages;
    std::thread m_reader;
};

class NamedPipeDeviceTest : public DeviceEndToEnd {
protected:
    void SetUp() override {
        DeviceEndToEnd::SetUp();
        const std::string key = DeviceKey();
        PutString(key, "Device Type", "Named Pipe");
        PutString(key, "Device Name", "Pipe");
        PutString(key, "Pipe Name", "TrevoOut");
        PutDword(key, "Insert Line Feed", 0);
        PutString(key, "Terminator Data", "<END>");
        PutString(key, "Host", "HOST");
        PutString(key, "Device Session", "S1");
    }
};

TEST_F(NamedPipeDeviceTest, ClientsGetWholeMessagesAndCloseTheirTurn) {
    auto device = std::make_unique<CDeviceNamedPipe>("Device 01");
    EXPECT_EQ(device->PipeName(), kPipe);
    Attach(*device);
    {
        Client first;
        EXPECT_EQ(Send(HostMessage("C1 C1", "ONE ")), '0');
        EXPECT_EQ(Send(HostMessage("C1 C2", "TWO ")), '0');
        EXPECT_EQ(Send(HostMessage("C2 C3", "END")), '0');
        ASSERT_TRUE(PumpUntil([&] { return first.Messages().size() == 1; }));
        EXPECT_EQ(first.Messages()[0], "ONE TWO END<END>");
        EXPECT_EQ(device->GetDeviceState(), core::DEVICE_ONLINE_AVAILABLE);
        first.Say("close");
        ASSERT_TRUE(PumpUntil([&] { return device->GetDeviceState() == core::DEVICE_OFFLINE; }));
    }
    {
        Client second;  // the next client opens the pipe of the same name
        EXPECT_EQ(Send(HostMessage("C2 C4", "NEXT")), '0');
        ASSERT_TRUE(PumpUntil([&] { return second.Messages().size() == 1; }));
        EXPECT_EQ(second.Messages()[0], "NEXT<END>");
        second.Say(std::string("ClOsE\0", 6));
        ASSERT_TRUE(PumpUntil([&] { return device->GetDeviceState() == core::DEVICE_OFFLINE; }));
    }
    // Nobody has the pipe open: the device cannot take the message.
    EXPECT_EQ(Send(HostMessage("C2 C5", "GONE")), '4');
    // The host starts over; the refused message is not sent with the next one.
    Client third;
    EXPECT_EQ(Send(Hex("C3 D9 4E")), '0');
    EXPECT_EQ(Send(HostMessage("C2 C1", "LAST")), '0');
    ASSERT_TRUE(PumpUntil([&] { return third.Messages().size() == 1; }));
    EXPECT_EQ(third.Messages(), std::vector<std::string>{"LAST<END>"});
    // ShutDown ends both threads of the device without waiting for a client.
    device->ShutDown();
}

// Clients that open the pipe and drop it at once leave nothing in the way of the one that
// waits: the host's message reaches it and is acknowledged.
TEST_F(NamedPipeDeviceTest, ClientsThatDropAtOnceDoNotKeepTheMessageFromALiveOne) {
    auto device = std::make_unique<CDeviceNamedPipe>("Device 01");
    Attach(*device);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 3; ++i) {
            platform::NamedPipeClient dropped;
            ASSERT_TRUE(dropped.Open(kPipe, 10000)) << platform::GetLastError();
        }
        Client live;
        const std::string text = "LIVE" + std::to_string(round);
        const std::string sequence = "C2 C" + std::to_string(round + 1);
        EXPECT_EQ(Send(HostMessage(sequence, text)), '0');
        ASSERT_TRUE(PumpUntil([&] { return live.Messages().size() == 1; }));
        EXPECT_EQ(live.Messages()[0], text + "<END>");
        live.Say("CLOSE");
        ASSERT_TRUE(PumpUntil([&] { return device->GetDeviceState() == core::DEVICE_OFFLINE; }));
    }
    device->ShutDown();
}

// A message longer than the pipe can carry in one piece is refused whole: the host is told
// ('4'), and why is in the log and the device's last error. One the system lets the pipe
// carry (net.core.wmem_max) reaches the client whole, and the pipe carries the next either way.
TEST_F(NamedPipeDeviceTest, ALongMessageIsCarriedWholeOrRefusedSayingWhy) {
    using platform::NamedPipeServer;
    auto device = std::make_unique<CDeviceNamedPipe>("Device 01");
    Attach(*device);
    Client client;
    const auto afterReset = [&](const std::string& text) {
        EXPECT_EQ(Send(Hex("C3 D9 4E")), '0');
        return Send(HostMessage("C2 C1", text));
    };
    const auto refused = [](std::size_t size, const char* limit) {
        return "Message of " + std::to_string(size) +
               " bytes refused: longer than the pipe can carry in one piece " + limit;
    };

    // With its terminator one byte more than any pipe carries.
    EXPECT_EQ(afterReset(std::string(NamedPipeServer::kMaxMessageSize - 4, 'H')), '4');
    const std::string why = refused(NamedPipeServer::kMaxMessageSize + 1, "(4194304 bytes)");
    EXPECT_EQ(device->GetLastError(), why);
    EXPECT_NE(platform::WholeLines::Of(root.ReadFile("log/veka.log").value_or("")).find(why),
              std::string::npos);

    std::size_t systemLimit = 0;
    std::ifstream("/proc/sys/net/core/wmem_max") >> systemLimit;
    const std::string text(999000, 'L');
    if (afterReset(text) == '0') {
        ASSERT_TRUE(PumpUntil([&] { return client.Messages().size() == 1; }));
        EXPECT_EQ(client.Messages()[0], text + "<END>");
    } else {
        EXPECT_LT(2 * systemLimit, text.size() + 8192) << "the system lets the pipe carry it";
        EXPECT_EQ(device->GetLastError(),
                  refused(text.size() + 5, "on this system (net.core.wmem_max)"));
    }
    EXPECT_EQ(afterReset("NEXT"), '0');
    ASSERT_TRUE(PumpUntil([&] {
        const auto messages = client.Messages();
        return !messages.empty() && messages.back() == "NEXT<END>";
    }));
    device->ShutDown();
}

// A client that never reads holds the send thread in its bounded wait for the reading; a
// shutdown ends that wait and both threads at once instead of waiting it out.
TEST_F(NamedPipeDeviceTest, ShutDownDoesNotWaitForAClientThatNeverReads) {
    auto device = std::make_unique<CDeviceNamedPipe>("Device 01");
    Attach(*device);
    platform::NamedPipeClient idle;
    ASSERT_TRUE(idle.Open(kPipe, 10000));
    Deliver(HostMessage("C2 C1", "UNREAD"));
    ASSERT_TRUE(PumpUntil([&] { return host->Waiting() == 0; }));
    const auto start = std::chrono::steady_clock::now();
    device->ShutDown();
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(devices::CPipe::kFlushWaitMs / 2));
    EXPECT_FALSE(device->SendToDeviceThreadIsRunning());
    EXPECT_FALSE(device->ReceiveFromDeviceThreadIsRunning());
}

// What the pipe does with each verdict that needs no write.
TEST_F(NamedPipeDeviceTest, EachVerdictIsAnsweredAsThePipeDoes) {
    PutControlFrameRoute();
    auto device = std::make_unique<CDeviceNamedPipe>("Device 01");
    Attach(*device);
    Client client;
    ASSERT_EQ(Send(HostMessage("C2 C1", "ONE")), '0');
    ASSERT_TRUE(PumpUntil([&] { return device->SendToDeviceThreadIsAsleep(); }));
    // A repeat is not answered; the change of host comes after the state.
    EXPECT_EQ(AnswersToEachVerdict(),
              (std::vector<std::string>{"busy; available", "ack C3 C1 F2 F1 4E; busy; available",
                                        "busy", "busy; available; change"}));
    device->ShutDown();
}

}  // namespace
}  // namespace devkinds
