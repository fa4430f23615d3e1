/*
 * Implements the end-to-end harness. Free helpers build host messages and read acknowledgements.
 * The fixture registers the test control, and Attach must run first: it makes the device's host
 * connection, subscribes a sink that forwards the control's events to the device, connects, and
 * resets the link, setting host and the device pointer for later calls. Deliver, Send and AnswerTo
 * play the host, and all waiting goes through PumpUntil, which drives the test's event loop under
 * a real-time bound. AnswerTo also reads the Notify trace written since the message.
 */
#include "DeviceHarness.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "core/Registry.h"
#include "notify/Notify.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/RegistryFile.h"
#include "support/Hex.h"
#include "support/LoopPump.h"
#include "support/StoreSeed.h"

namespace devkinds {

namespace {

std::uint8_t Ebcdic(char c) {
    if (c >= 'A' && c <= 'I') return static_cast<std::uint8_t>(0xC1 + (c - 'A'));
    if (c >= 'J' && c <= 'R') return static_cast<std::uint8_t>(0xD1 + (c - 'J'));
    if (c >= 'S' && c <= 'Z') return static_cast<std::uint8_t>(0xE2 + (c - 'S'));
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(0xF0 + (c - '0'));
    if (c == '?') return 0x6F;
    return 0x40;  // space
}

// Only digit bytes map back. Every other byte gives '?', the same value the callers return for an
// acknowledgement of the wrong length.
char Ascii(std::uint8_t e) {
    return e >= 0xF0 && e <= 0xF9 ? static_cast<char>('0' + (e - 0xF0)) : '?';
}

}  // namespace

std::string Hex(std::string_view hex) {
    const auto bytes = support::FromHex(hex);
    return {bytes.begin(), bytes.end()};
}

// For example, HostMessage("C2 C1", "AB") gives the bytes C2 C1 C1 C2 4E.
std::string HostMessage(std::string_view c1c2, std::string_view text) {
    std::string m = Hex(c1c2);
    for (char c : text) m += static_cast<char>(Ebcdic(c));
    return m + "\x4E";
}

// An acknowledgement must be exactly 5 bytes, with the status at index 3 and the type at index 2.
// For C3 7C F2 F0 4E the status is '0' and the type is '2'.
char AckStatus(const std::string& ack) {
    return ack.size() == 5 ? Ascii(static_cast<std::uint8_t>(ack[3])) : '?';
}

char AckType(const std::string& ack) {
    return ack.size() == 5 ? Ascii(static_cast<std::uint8_t>(ack[2])) : '?';
}

// Passes the control's events to the device, as the application's view does.
class DeviceEndToEnd::Sink final : public platform::IEventSink {
public:
    explicit Sink(core::CDevice& device) : m_device(device) {}
    // Only the first argument is read, as a bool. With no argument or a failed conversion it stays
    // false, so the device gets 0. OnReceive passes nothing, and unknown ids are ignored.
    void OnEvent(platform::DISPID id, std::span<const platform::Variant> args) override {
        namespace ev = support::printer_event;
        bool flag = false;
        if (!args.empty()) (void)args[0].ToBool(flag);
        const long l = flag ? 1 : 0;
        switch (id) {
            case ev::OnReceive:
                m_device.OnHostReceive();
                break;
            case ev::OnResource:
                m_device.OnResource(l);
                break;
            case ev::OnConnect:
                m_device.OnConnect(l);
                break;
            case ev::OnDisconnect:
                m_device.OnDisconnect(l);
                break;
            case ev::OnSend:
                m_device.OnSend(l);
                break;
            case ev::OnSystemAvailable:
                m_device.OnSystemAvailable(l);
                break;
            case ev::OnLock:
                m_device.OnLock(l);
                break;
            case ev::OnUnLock:
                m_device.OnUnLock(l);
                break;
            default:
                break;
        }
    }

private:
    core::CDevice& m_device;
};

void DeviceEndToEnd::SetUp() {
    // Every test starts with an undecided registry access level, and the test stops if the control
    // cannot be registered.
    CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_UNDECIDED);
    ASSERT_EQ(support::RegisterTestPrinterControl(), platform::S_OK);
}

void DeviceEndToEnd::TearDown() {
    // A zero cookie means Attach never subscribed the sink, so there is nothing to unsubscribe.
    if (m_cookie != 0) (void)ctrl.Control()->EventSource()->Unadvise(m_cookie);
}

std::string DeviceEndToEnd::DeviceKey(const char* device) {
    return std::string(core::CHostTrevo::kApplicationKey) + "\\" + device;
}

void DeviceEndToEnd::PutSerialLine(const std::string& key, const char* port) {
    PutString(key, "Port", port);
    PutDword(key, "Baud Rate", 9600);
    PutDword(key, "Data Bits", 8);
    PutString(key, "Emulation", "");
    PutString(key, "Flow Control", "None");
    PutString(key, "Parity", "None");
    PutString(key, "Stop Bits", "1");
    PutDword(key, "Insert Line Feed", 0);
    PutString(key, "Terminator Data", "");
}

void DeviceEndToEnd::PutControlFrameRoute() {
    const std::string route = std::string(core::CHostTrevo::kRoutesKey) + "\\Device 01";
    PutString(route, "Service Provider", "QUIL");
    PutString(route, "Remote IP Address", "10.0.0.1");
}

void DeviceEndToEnd::PutString(const std::string& key, const char* name, const std::string& value) {
    support::PutValue(key, name, platform::REG_SZ, value);  // without a terminating zero
}

void DeviceEndToEnd::PutDword(const std::string& key, const char* name, std::uint32_t value) {
    support::PutDword(key, name, value);
}

bool DeviceEndToEnd::PumpUntil(const std::function<bool()>& cond) {
    // Real time, so that a test on a fake clock is bounded too.
    constexpr auto kLimit = std::chrono::seconds(20);
    // A clock that nobody moves by hand advances by itself: the loop waits on it, a step at
    // a time, and counts as waiting meanwhile.
    if (m_clock == nullptr && platform::CurrentClock().IsManual()) {
        // Each step waits up to kPacedStepMs. A timeout here returns false without adding a
        // failure, unlike the other branch.
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (!cond()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            (void)loop.PumpUntil(cond, kPacedStepMs);
        }
        return true;
    }
    // Otherwise the loop is woken every millisecond for what the device's threads do.
    const auto done = support::PumpUntil(
        loop,
        [&] {
            // The fake clock moves one millisecond before every check, so a pause of n ms ends
            // after about n polls.
            if (m_clock) m_clock->Advance(1);
            return cond();
        },
        kLimit, std::chrono::milliseconds(1));
    // A timeout is reported with support::PumpUntil's message, and the caller still gets false.
    if (!done) ADD_FAILURE() << done.message();
    return static_cast<bool>(done);
}

void DeviceEndToEnd::Attach(core::CDevice& device) {
    // Each ASSERT returns only from Attach. The order is: create, subscribe, connect, host
    // completes, resource assigned, wait for CONNECTED, then reset.
    ASSERT_TRUE(device.CreateHostConnection(&ctrl, 1, 0)) << device.GetLastError();
    host = support::HostSideOf(*ctrl.Control());
    ASSERT_NE(host, nullptr);
    m_pDevice = &device;
    m_sink = std::make_shared<Sink>(device);
    ASSERT_EQ(ctrl.Control()->EventSource()->Advise(m_sink, &m_cookie), platform::S_OK);
    ASSERT_TRUE(device.HostConnect()) << device.GetLastError();
    ASSERT_TRUE(host->CompleteConnect(true));
    ASSERT_TRUE(host->AssignResource("0A1B2C"));
    ASSERT_TRUE(PumpUntil(
        [&] { return device.GetHost()->GetConnectionState() == core::CONNECTION_CONNECTED; }));
    // A route that sends control frames has the link say so to the host first.
    const std::size_t before = host->Sent().size();
    Deliver(Hex("C3 D9 4E"));  // reset: the sequence starts at A
    ASSERT_EQ(WaitSent(before + 1).size(), before + 1);
}

void DeviceEndToEnd::Deliver(const std::string& message) {
    ASSERT_TRUE(host->Deliver(message));
}

char DeviceEndToEnd::Send(const std::string& message) {
    const std::size_t before = host->Sent().size();
    Deliver(message);
    const auto sent = WaitSent(before + 1);
    // Reads the first acknowledgement after the count. If none came within the bound, the result
    // is '?'.
    return sent.size() > before ? AckStatus(sent[before]) : '?';
}

std::string DeviceEndToEnd::AnswerTo(const std::string& message) {
    const std::size_t sentBefore = host->Sent().size();
    const std::size_t logBefore = Notify::ReadLog().size();
    // A send thread at rest that the message wakes is let come to rest again first.
    const bool bAsleep = m_pDevice->SendToDeviceThreadIsAsleep();
    Deliver(message);
    if (bAsleep) {
        EXPECT_TRUE(PumpUntil([&] { return m_pDevice->SendToDeviceThreadIsAsleep(); }));
    }
    std::string answer;
    const auto add = [&](const std::string& step) {
        answer += (answer.empty() ? "" : "; ") + step;
    };
    const auto sent = host->Sent();
    // Every acknowledgement from sentBefore on is added in send order, before any trace step.
    for (std::size_t i = sentBefore; i < sent.size(); ++i)
        add("ack " + support::ToHex(
                         {reinterpret_cast<const std::uint8_t*>(sent[i].data()), sent[i].size()}));
    // Only log text appended since logBefore is scanned.
    std::istringstream log(Notify::ReadLog().substr(logBefore));
    struct Step {
        const char* label;
        const char* text;
        const char* step;
    };
    static const Step kSteps[] = {
        {"CDevice::SetDeviceState()", "DEVICE_ONLINE_AVAILABLE", "available"},
        {"CDevice::SetDeviceState()", "DEVICE_ONLINE_BUSY", "busy"},
        {"CDevice::SetDeviceState()", "DEVICE_OFFLINE", "offline"},
        {"CDevice::DoChangeChange()", "", "change"},
    };
    for (std::string line; std::getline(log, line);) {
        // A line matching several entries adds each of them in table order. The empty text of
        // "change" matches any line holding that label.
        for (const Step& s : kSteps) {
            if (line.find(s.label) != std::string::npos && line.find(s.text) != std::string::npos)
                add(s.step);
        }
    }
    return answer;
}

std::vector<std::string> DeviceEndToEnd::AnswersToEachVerdict() {
    std::vector<std::string> answers;
    // In order: an unprotected message, a protected one out of sequence, a repeat of letter A, and
    // the change signal "CS". The answers come back in that order.
    for (const char* hex : {"C8 C5 D3 5F", "C2 C3 C8 4E", "C2 C1 C8 4E", "C3 E2 4E"})
        answers.push_back(AnswerTo(Hex(hex)));
    return answers;
}

std::vector<std::string> DeviceEndToEnd::WaitSent(std::size_t n) {
    // On timeout this reports the count reached and returns fewer than n messages.
    EXPECT_TRUE(PumpUntil([&] { return host->Sent().size() >= n; }))
        << "sent " << host->Sent().size() << " of " << n;
    return host->Sent();
}

}  // namespace devkinds
