#include "DeviceRoad.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/ComRegistry.h"
#include "platform/DynamicLibrary.h"
#include "platform/Registry.h"
#include "quilhost/HostCode.h"
#include "support/FakeClockScope.h"
#include "support/Hex.h"
#include "support/RoadStore.h"
#include "support/StoreSeed.h"

namespace deviceroads {

namespace {

// The sixteen TSN letters in host code.
constexpr std::uint8_t kTsn[16] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8,
                                   0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7};
constexpr auto kWait = std::chrono::seconds(20);

// The host code of an ASCII letter A to Z.
char HostLetter(std::uint8_t code) {
    if (code >= 0xC1 && code <= 0xC9) return static_cast<char>('A' + (code - 0xC1));
    if (code >= 0xD1 && code <= 0xD9) return static_cast<char>('J' + (code - 0xD1));
    if (code >= 0xE2 && code <= 0xE9) return static_cast<char>('S' + (code - 0xE2));
    return 0;
}

}  // namespace

const char* const kDevice = "Device 01";

namespace {

// The device's temporary-hold record ("Temp Hold"); -1 while there is none.
long StoredHold() {
    const auto value = support::GetDword(AppKey(kDevice), "Temp Hold");
    return value ? static_cast<long>(*value) : -1;
}

}  // namespace

std::string AppKey(const std::string& sub) {
    std::string key = "Software\\The TREVO Group\\Common TREVO API\\Applications\\TREVO VEKA";
    return sub.empty() ? key : key + "\\" + sub;
}

void PutDevice(const std::string& type) {
    const std::string key = AppKey(kDevice);
    PutString(key, "Device Type", type);
    PutString(key, "Device Name", "Road");
    PutDword(key, "Enabled", 1);
    PutDword(key, "Insert Line Feed", 0);
    PutString(key, "Terminator Data", "");
    PutString(key, "Host", "HOST");
    PutString(key, "Device Session", "S1");
    support::WriteLoopbackSession("TREVO VEKA", "S1", "HOST", "ROAD");
}

void DeviceRoad::SetUp() {
    unsetenv("DISPLAY");
    ASSERT_EQ(platform::RegisterServer(platform::MapLibraryName("BRXAPI")), platform::S_OK)
        << platform::ComLastErrorText();
    ASSERT_NE(support::Loopback(), nullptr);
    support::Loopback()->Reset();
    support::Loopback()->SetConnectResult(0);
}

void DeviceRoad::TearDown() {
    Stop();
    support::Loopback()->Reset();
}

void DeviceRoad::Stop() {
    if (!m_runner.joinable()) return;
    // The host drops its line first, so that no disconnect waits for it.
    if (host) host->Drop(0);
    host = nullptr;
    m_program.RequestClose();
    EXPECT_TRUE(support::Eventually([&] { return m_ended.load(); }, std::chrono::seconds(60)));
    m_runner.join();
}

bool DeviceRoad::StartProgram() {
    m_runner = std::thread([this] {
        static_cast<void>(m_program.Run({}));
        m_ended = true;
    });
    return support::Eventually([&] { return m_program.Running(); }, kWait);
}

bool DeviceRoad::Start() {
    if (!StartProgram()) return false;
    if (!support::Eventually([] { return support::Loopback()->Live() == 1; }, kWait)) return false;
    host = support::Loopback()->Last();
    host->FromOwnThread(true);
    host->CompleteConnect(0);
    host->AssignResource("0a1b2c");
    if (!Reset()) return false;
    // Once the device shows green, the program releases a temporary hold left from before
    // it started (it acknowledges the held message and refuses the next one), and records
    // that no hold is left: the road begins after that, so that no hold of its own is taken
    // for one left from before.
    return support::Eventually([] { return StoredHold() == 0; }, kWait);
}

bool DeviceRoad::Reset() {
    std::size_t at = host->Sent().size();
    m_next = 0;
    host->Deliver(std::string("\xC3\xD9\x4E"));
    return WaitAck(at);
}

bool DeviceRoad::WaitSent(std::size_t n) const {
    return support::Eventually([&] { return host->Sent().size() >= n; }, kWait);
}

bool DeviceRoad::IsAck(const std::string& message) {
    // "C", the TSN letter, "2" or "0", the status, the end of message; a letter outside the
    // host's table goes with a shift byte before it.
    return (message.size() == 5 || message.size() == 6) && message.front() == '\xC3' &&
           message.back() == '\x4E';
}

std::string DeviceRoad::SentText() const {
    std::string text = "the host got:";
    for (const std::string& message : host->Sent()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
        text += "\n  " + support::ToHex({bytes, message.size()});
    }
    return text;
}

bool DeviceRoad::WaitAck(std::size_t& index) const {
    for (; WaitSent(index + 1); ++index)
        if (IsAck(host->Sent().at(index))) return true;
    return false;
}

Ack DeviceRoad::AckOf(std::size_t index) const {
    const std::string ack = host->Sent().at(index);
    Ack out;
    if (!IsAck(ack)) return out;
    out.tsn = HostLetter(static_cast<std::uint8_t>(ack[ack.size() - 4]));
    const auto status = static_cast<std::uint8_t>(ack[ack.size() - 2]);
    out.status = status >= 0xF0 && status <= 0xF9 ? static_cast<char>('0' + (status - 0xF0)) : '?';
    return out;
}

std::string DeviceRoad::Text(int number, char tsn) {
    return std::string("BB") + tsn + "MSG " + std::to_string(number) + " END";
}

Ack DeviceRoad::Send(int number) {
    Ack ack;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::uint8_t tsn = kTsn[m_next];
        const auto text = quilhost::ToHostCode(m_text(number, HostLetter(tsn)));
        if (!text || text->empty()) return ack;
        std::string message{static_cast<char>(text->front()), static_cast<char>(tsn)};
        message.append(text->begin() + 1, text->end());
        message.push_back('\x4E');
        std::size_t at = host->Sent().size();
        host->Deliver(message);
        if (!WaitAck(at)) return ack;
        ack = AckOf(at);
        // A temporary hold comes before the acknowledgement: the host waits for it, and
        // confirms a reply ("W*") that comes meanwhile with "E" and the TSN.
        for (std::size_t next = at + 1; ack.status == '5' && WaitSent(next + 1); ++next) {
            const std::string sent = host->Sent().at(next);
            if (sent.rfind("\xE6\x5C", 0) == 0) {
                host->Deliver(std::string{'\xC5', static_cast<char>(tsn), '\x4E'});
            } else if (IsAck(sent)) {
                ack = AckOf(next);
            }
        }
        ack.sent = HostLetter(tsn);
        if (ack.status == '7' && attempt == 0) {
            // The device asks for a reset: the sequence starts again at A.
            if (!Reset()) return ack;
            continue;
        }
        if (ack.status == '0') m_next = (m_next + 1) % 16;
        return ack;
    }
    return ack;
}

int DeviceRoad::SendAroundAReset(int perReset) {
    int number = 0;
    for (int round = 0; round < 2; ++round) {
        if (round == 1 && !Reset()) {
            ADD_FAILURE() << "the second reset was not answered";
            return number;
        }
        for (int i = 0; i < perReset; ++i) {
            SCOPED_TRACE("message " + std::to_string(number + 1));
            const Ack ack = Send(++number);
            EXPECT_EQ(ack.status, '0') << SentText();
            EXPECT_EQ(ack.tsn, ack.sent) << SentText();
            if (ack.status != '0') return number;
        }
    }
    return number;
}

}  // namespace deviceroads
