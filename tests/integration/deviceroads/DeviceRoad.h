// One device kind on the whole road: veka (headless, on a thread of the test) with one
// device on a route to the loopback provider, where the test plays the host, and the far end
// of the device (a printer simulator, a print server, a folder). The host resets the
// sequence and sends protected messages one at a time, each after the acknowledgement of the
// one before, as a host does; a device that asks for a reset gets one and the message again.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "app/Program.h"
#include "support/LoopbackProvider.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

namespace deviceroads {

// The store key of the test's device and the path of a value's key below the application.
extern const char* const kDevice;
std::string AppKey(const std::string& sub = "");
using support::PutDword;
using support::PutString;
// The values every device has: type, name, its host "HOST" on session "S1" (a loopback
// route), no line feeds and no terminator.
void PutDevice(const std::string& type);

// An acknowledgement as the host read it: its TSN letter (ASCII; 0 when it has none) and
// status character.
struct Ack {
    char sent = 0;  // the TSN letter of the message it answers
    char tsn = 0;
    char status = 0;
};

class DeviceRoad : public support::TempRootTest {
public:
    // A host message from its number and TSN letter: its C1 ("A" or "B") and its text.
    using TextMaker = std::function<std::string(int number, char tsn)>;
    // "B", then the text: "B", the letter and "MSG <number> END" (a printer answers with the
    // letter it reads second, as the host's messages to ticket printers carry it).
    static std::string Text(int number, char tsn);

protected:
    void SetUp() override;
    void TearDown() override;

    // Starts veka on the store written so far and connects its device's line; then the host
    // resets the sequence (the reset's acknowledgement is awaited).
    [[nodiscard]] bool Start();
    // Only starts veka, for a device without a host.
    [[nodiscard]] bool StartProgram();
    // The host resets the sequence ("CR") and waits for its acknowledgement.
    [[nodiscard]] bool Reset();
    // Sends protected message `number` with the next TSN. Its acknowledgement, after the
    // temporary hold a device may ask for first (a reply the device sends the host meanwhile
    // is confirmed, as the host does, which ends the hold); a device that answers with a
    // reset request (status "7") gets the reset and the message again, once.
    Ack Send(int number);
    // The host sends `perReset` protected messages, resets the sequence and sends as many
    // again, each message with a number from 1 on; every acknowledgement must have status
    // "0" and its own message's TSN. How many were sent.
    int SendAroundAReset(int perReset);
    // The texts of the messages from now on (a device kind that reads its messages'
    // contents needs its own); Text by default.
    void UseTexts(TextMaker text) { m_text = std::move(text); }
    // Stops veka (bounded); the device's output is whole afterwards.
    void Stop();

    support::LoopbackConnection* host = nullptr;

private:
    // Waits until the host got n messages.
    bool WaitSent(std::size_t n) const;
    // Whether a message to the host is an acknowledgement; waits for the first one from
    // index on (index becomes its place).
    static bool IsAck(const std::string& message);
    bool WaitAck(std::size_t& index) const;
    // Every message the host got, in hex, for a failure's message.
    std::string SentText() const;
    Ack AckOf(std::size_t index) const;

    shell::AppState m_state;
    app::CProgram m_program{m_state, nullptr};
    std::thread m_runner;
    std::atomic<bool> m_ended{false};
    int m_next = 0;
    TextMaker m_text = Text;
};

}  // namespace deviceroads
