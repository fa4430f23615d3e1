// The whole road of a host message, for the benchmarks that drive it from outside: a host
// simulator sends a protected message over loopback TCP, the QUILSP provider takes it, the
// real host control hands it to veka's device, the device writes it out, and the
// acknowledgement goes back to the host; one message outstanding per device. Also the
// machine's own road for the same bytes (a loopback TCP round trip) and a client for the
// named pipe device.
//
// Threads: each DeviceHost and each LoopbackRoundTrip is driven by one thread at a time;
// ChainProgram runs the program on a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Program.h"
#include "platform/NamedPipe.h"
#include "quilhost/QuilHost.h"
#include "support/Loopback.h"

namespace bench {

using ChainClock = std::chrono::steady_clock;

// A protected message of `length` bytes in host code: "B", the TSN, letters, end of message.
std::vector<std::uint8_t> ChainMessage(std::size_t length, std::uint8_t tsn);

// Messages carried in a measurement, its time and each message's round trip.
struct Figures {
    std::size_t messages = 0;
    double seconds = 0;
    std::vector<double> latencies;  // microseconds

    double Rate() const { return seconds > 0 ? static_cast<double>(messages) / seconds : 0; }
    double Percentile(double p);
    // Adds another measurement made at the same time.
    void Add(const Figures& other);
};

// One device's host: sends one message at a time and waits for its acknowledgement.
class DeviceHost {
public:
    [[nodiscard]] bool Start() { return m_host.Start(); }
    std::uint16_t Port() const { return m_host.Port(); }
    // Waits for the device's session and resets its sequence.
    [[nodiscard]] bool Begin();
    // One message of `length` bytes (the next TSN) and its acknowledgement.
    [[nodiscard]] bool RoundTrip(std::size_t length);
    // Round trips for the time given.
    Figures Run(std::size_t length, double seconds);
    // The status of the last acknowledgement ('0': the device took the message).
    char LastStatus() const;
    void Stop() { m_host.Stop(); }

private:
    // The simulator keeps a window of its latest events only: the road needs the counts and
    // the last acknowledgement, and a long window makes the host's own bookkeeping (events
    // copied, memory touched for the first time) a part of every message's time.
    static constexpr std::size_t kEventsKept = 256;
    static quilhost::HostSettings Settings() {
        quilhost::HostSettings settings;
        settings.maxEvents = kEventsKept;
        return settings;
    }
    const std::vector<std::uint8_t>& Next(std::size_t length);

    quilhost::QuilHost m_host{Settings()};
    std::size_t m_acks = 0;
    std::size_t m_next = 0;
    std::map<std::size_t, std::vector<std::vector<std::uint8_t>>> m_messages;
};

// Runs the given hosts at once.
Figures Together(const std::vector<DeviceHost*>& hosts, std::size_t length, double seconds);

// The machine's own road for the same bytes: a loopback TCP connection to a thread that
// sends every message back.
class LoopbackRoundTrip {
public:
    explicit LoopbackRoundTrip(std::size_t length);
    ~LoopbackRoundTrip();
    LoopbackRoundTrip(const LoopbackRoundTrip&) = delete;
    LoopbackRoundTrip& operator=(const LoopbackRoundTrip&) = delete;

    // One message there and back.
    [[nodiscard]] bool RoundTrip();

private:
    std::size_t m_length;
    support::SocketPair m_pair;
    bool m_open = false;
    std::vector<std::uint8_t> m_message;
    std::vector<std::uint8_t> m_answer;
    std::thread m_echo;
};

// Loopback round trips for the time given.
Figures PingPong(std::size_t length, double seconds);

// A named pipe device's client: reads every message as soon as it comes while `reading`,
// and otherwise keeps the pipe open without reading (a client that hangs).
class PipeClient {
public:
    explicit PipeClient(std::string pipeName) : m_name(std::move(pipeName)) {}
    ~PipeClient();
    PipeClient(const PipeClient&) = delete;
    PipeClient& operator=(const PipeClient&) = delete;

    [[nodiscard]] bool Open() { return m_client.Open(m_name, 30000); }
    void Start();
    void Hang() { m_reading = false; }

private:
    std::string m_name;
    platform::NamedPipeClient m_client;
    std::atomic<bool> m_reading{true};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The program between the hosts and the devices, on a thread of its own from Start until
// it goes. Its devices and routes must be in the store first.
class ChainProgram {
public:
    ChainProgram();
    ~ChainProgram();
    ChainProgram(const ChainProgram&) = delete;
    ChainProgram& operator=(const ChainProgram&) = delete;

    // Registers the host control and starts the program.
    [[nodiscard]] bool Start();

private:
    shell::AppState m_state;
    app::CProgram m_program;
    std::thread m_runner;
};

// The store's entries for an interface queue device that writes each message as a record
// to the queue file `queueFile` in C:\SPL (the folder is made).
bool WriteQueueFileDevice(const std::string& device, const std::string& session,
                          const std::string& queueFile);

enum class DeviceKind {
    InterfaceQueue,  // records to a queue file of its own
    NamedPipe,       // to a pipe of its own, whose client reads every message at once
    // A durable file of its own per message, numbered: a name stamped with the time allows
    // one message a millisecond, fewer than a fast disk takes.
    File,
};

// Devices "Device 01" on, of the kinds given (at most the program's sixteen), each on a route
// and a host of its own, and the program between them.
class Road {
public:
    explicit Road(std::vector<DeviceKind> kinds) : m_kinds(std::move(kinds)) {}
    // The program closes first, then the pipes' clients, then the hosts.
    ~Road();
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    // Writes the store, starts the program and the pipes' clients, and begins every device's
    // session; false (and why on stderr) when any of it fails.
    [[nodiscard]] bool Start();
    DeviceHost& Host(std::size_t i) { return *m_hosts[i]; }

private:
    std::vector<DeviceKind> m_kinds;
    std::vector<std::unique_ptr<DeviceHost>> m_hosts;
    std::vector<std::unique_ptr<PipeClient>> m_clients;
    std::unique_ptr<ChainProgram> m_program;
};

}  // namespace bench
