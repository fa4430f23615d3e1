/*
 * Sets up and times whole-chain benchmarks. Road writes each device's store entries and route,
 * starts one DeviceHost per device, runs the program on a thread of its own, opens a PipeClient
 * for each pipe device, and then has every host Begin. A DeviceHost then sends rotating messages
 * of one length and counts acknowledgements, and Run and Together time those round trips into
 * Figures, with one thread per host. LoopbackRoundTrip and PingPong time the same loop over a
 * loopback TCP connection to an echo thread, as a baseline. Figures holds message counts, elapsed
 * seconds and per-message latencies in microseconds.
 */
#include "bench/FullChain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <utility>

#include "platform/ComRegistry.h"
#include "platform/DynamicLibrary.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/Win32Error.h"
#include "support/RoadStore.h"

namespace bench {

namespace {

// Wait in milliseconds for each expected acknowledgement, shared by Begin and RoundTrip.
constexpr int kAckWaitMs = 30000;
// Sixteen values for the message's second byte; DeviceHost::Next builds one message per value and
// rotates through them.
constexpr std::uint8_t kTsn[16] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8,
                                   0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7};

}  // namespace

// For lengths of 3 or more the result is exactly `length` bytes: 0xC2, the tsn, filler cycling
// through nine values from 0xC1, then 0x4E. For example, length 5 gives C2, tsn, C3, C4, 4E,
// because the filler value is 0xC1 plus the current size modulo 9.
std::vector<std::uint8_t> ChainMessage(std::size_t length, std::uint8_t tsn) {
    std::vector<std::uint8_t> m{0xC2, tsn};
    while (m.size() < length - 1) m.push_back(static_cast<std::uint8_t>(0xC1 + m.size() % 9));
    m.push_back(0x4E);
    return m;
}

// Sorts `latencies` in place and picks index floor(p·n), clamped to the last element. With 10
// samples, p = 0.5 picks index 5 and p = 1.0 picks index 9. An empty set gives 0.
double Figures::Percentile(double p) {
    if (latencies.empty()) return 0;
    std::sort(latencies.begin(), latencies.end());
    return latencies[std::min(latencies.size() - 1,
                              static_cast<std::size_t>(p * static_cast<double>(latencies.size())))];
}

void Figures::Add(const Figures& other) {
    messages += other.messages;
    // Runs merged here overlap in time, so the longest one stands for the whole; summing their
    // seconds would understate the rate.
    seconds = std::max(seconds, other.seconds);
    latencies.insert(latencies.end(), other.latencies.begin(), other.latencies.end());
}

bool DeviceHost::Begin() {
    // The first session may take up to a minute to appear. Its first acknowledgement must arrive
    // before the opening three-byte message goes out.
    if (!m_host.WaitForSession(1, 60000) || !m_host.WaitForAcknowledgements(1, kAckWaitMs))
        return false;
    // m_acks is the running acknowledgement total expected: two once Begin has sent its message,
    // and one more for each round trip.
    m_acks = 2;
    return m_host.SendData(1, std::vector<std::uint8_t>{0xC3, 0xD9, 0x4E}) &&
           m_host.WaitForAcknowledgements(m_acks, kAckWaitMs);
}

const std::vector<std::uint8_t>& DeviceHost::Next(std::size_t length) {
    // Messages are built once per length on first use, and later calls only read them, so the
    // returned reference stays put. m_next is shared across all lengths.
    std::vector<std::vector<std::uint8_t>>& messages = m_messages[length];
    if (messages.empty())
        for (const std::uint8_t tsn : kTsn) messages.push_back(ChainMessage(length, tsn));
    const std::vector<std::uint8_t>& next = messages[m_next];
    m_next = (m_next + 1) % messages.size();
    return next;
}

bool DeviceHost::RoundTrip(std::size_t length) {
    // The send must succeed before the expected total is raised, so a failed send does not leave
    // the count ahead.
    return m_host.SendData(1, Next(length)) && m_host.WaitForAcknowledgements(++m_acks, kAckWaitMs);
}

Figures DeviceHost::Run(std::size_t length, double seconds) {
    Figures f;
    const ChainClock::time_point start = ChainClock::now();
    const ChainClock::time_point end = start + std::chrono::duration_cast<ChainClock::duration>(
                                                   std::chrono::duration<double>(seconds));
    // Stops early at the first failed round trip. `seconds` is then the time really spent, not the
    // time asked for.
    while (ChainClock::now() < end) {
        const ChainClock::time_point t0 = ChainClock::now();
        if (!RoundTrip(length)) break;
        f.latencies.push_back(
            std::chrono::duration<double, std::micro>(ChainClock::now() - t0).count());
        ++f.messages;
    }
    f.seconds = std::chrono::duration<double>(ChainClock::now() - start).count();
    return f;
}

// WaitFor is given a zero wait and a predicate that always returns true, so it only inspects the
// events already present. The result is the status of the newest event carrying an
// acknowledgement, or '?' if there is none.
char DeviceHost::LastStatus() const {
    char status = '?';
    static_cast<void>(m_host.WaitFor(
        [&status](const std::vector<quilhost::HostEvent>& events) {
            const auto last = std::find_if(events.rbegin(), events.rend(),
                                           [](const quilhost::HostEvent& e) { return e.ack; });
            if (last != events.rend()) status = last->ack->status;
            return true;
        },
        0));
    return status;
}

// Each thread writes only its own slot of `each`. The results are merged only after every thread
// has joined, so no Figures object is shared while the runs are going.
Figures Together(const std::vector<DeviceHost*>& hosts, std::size_t length, double seconds) {
    std::vector<Figures> each(hosts.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < hosts.size(); ++i)
        threads.emplace_back([&, i] { each[i] = hosts[i]->Run(length, seconds); });
    for (auto& t : threads) t.join();
    Figures all;
    for (const Figures& f : each) all.Add(f);
    return all;
}

LoopbackRoundTrip::LoopbackRoundTrip(std::size_t length)
    : m_length(length),
      m_pair(support::ConnectedPair()),
      m_message(ChainMessage(length, kTsn[0])),
      m_answer(length) {
    // If either end cannot turn off send delay, RoundTrip fails on every call. The echo thread
    // still starts, so the destructor can always join it.
    m_open = m_pair.client.SetNoDelay(true) && m_pair.server.SetNoDelay(true);
    m_echo = std::thread([this] {
        std::vector<std::uint8_t> buffer(m_length);
        // Echoes exactly m_length bytes at a time. A short read or a failed send ends the thread.
        while (m_pair.server.ReceiveAll(buffer) == static_cast<int>(m_length) &&
               m_pair.server.SendAll(buffer)) {
        }
    });
}

LoopbackRoundTrip::~LoopbackRoundTrip() {
    // Shutting the client down makes the echo thread's next receive fail, which lets the join
    // return.
    static_cast<void>(m_pair.client.Shutdown(platform::ShutdownHow::Both));
    m_echo.join();
}

bool LoopbackRoundTrip::RoundTrip() {
    // The answer must come back whole within 10 seconds.
    return m_open && m_pair.client.SendAll(m_message) &&
           m_pair.client.ReceiveAll(m_answer, 10000) == static_cast<int>(m_length);
}

Figures PingPong(std::size_t length, double seconds) {
    Figures f;
    LoopbackRoundTrip road(length);
    const ChainClock::time_point start = ChainClock::now();
    const ChainClock::time_point end = start + std::chrono::duration_cast<ChainClock::duration>(
                                                   std::chrono::duration<double>(seconds));
    while (ChainClock::now() < end) {
        const ChainClock::time_point t0 = ChainClock::now();
        if (!road.RoundTrip()) break;
        f.latencies.push_back(
            std::chrono::duration<double, std::micro>(ChainClock::now() - t0).count());
        ++f.messages;
    }
    f.seconds = std::chrono::duration<double>(ChainClock::now() - start).count();
    return f;
}

void PipeClient::Start() {
    // While m_reading is false the thread only sleeps, so m_stop is seen within about 100 ms. A
    // read timeout just loops again; any other read failure ends the thread.
    m_thread = std::thread([this] {
        std::vector<std::uint8_t> message;
        while (!m_stop) {
            if (!m_reading) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            } else if (!m_client.ReadMessage(message, 100) &&
                       platform::GetLastError() != platform::ERROR_TIMEOUT) {
                return;  // the pipe went (the program closes): nothing more to read
            }
        }
    });
}

PipeClient::~PipeClient() {
    m_stop = true;
    // The thread is joined before the pipe is closed, so it is never reading from a closed client.
    if (m_thread.joinable()) m_thread.join();
    m_client.Close();
}

ChainProgram::ChainProgram() : m_program(m_state, nullptr) {}

// The server library must register before the program runs; if it does not, no runner thread
// starts and the destructor does nothing.
bool ChainProgram::Start() {
    unsetenv("DISPLAY");
    if (platform::FAILED(platform::RegisterServer(platform::MapLibraryName("BRXAPI")))) {
        std::fprintf(stderr, "cannot register the host control: %s\n",
                     platform::ComLastErrorText().c_str());
        return false;
    }
    m_runner = std::thread([this] { static_cast<void>(m_program.Run({})); });
    return true;
}

ChainProgram::~ChainProgram() {
    // Without a started runner there is nothing to close. Otherwise the close request lets Run
    // return so the join can finish.
    if (!m_runner.joinable()) return;
    m_program.RequestClose();
    m_runner.join();
}

bool WriteQueueFileDevice(const std::string& device, const std::string& session,
                          const std::string& queueFile) {
    const std::string key =
        "Software\\The TREVO Group\\Common TREVO API\\Applications\\TREVO VEKA\\" + device;
    const auto text = [&key](const char* name, const std::string& value) {
        // The size passed includes the terminating null.
        return support::PutStoreValue(key, name, platform::REG_SZ, value.c_str(),
                                      static_cast<platform::DWORD>(value.size() + 1));
    };
    const auto number = [&key](const char* name, std::uint32_t value) {
        return support::PutStoreValue(key, name, platform::REG_DWORD, &value, 4);
    };
    std::error_code ec;
    // The queue directory is created first, and the store values are written only if that
    // succeeded. The && chain stops at the first value that fails, leaving the rest unwritten.
    std::filesystem::create_directories(platform::MachineRoot() / "drive_c/SPL", ec);
    return !ec && text("Device Type", "Interface Queue") && number("Enabled", 1) &&
           text("Device Name", device) && text("Host", "HOST") && text("Device Session", session) &&
           text("QueuePath", "\\SPL\\" + queueFile) && text("QueueName", "\\SPL\\@Trevo30") &&
           text("QueueDrive", "C") && number("NativeFormat", 0) && number("QueueType", 1) &&
           number("Insert Line Feed", 0) && number("QSeperator", 0) && text("Terminator Data", "");
}

Road::~Road() {
    // The program goes first, then the pipe clients, and the device hosts stop last.
    m_program.reset();
    m_clients.clear();
    for (auto& host : m_hosts) host->Stop();
}

bool Road::Start() {
    for (std::size_t i = 0; i < m_kinds.size(); ++i) {
        auto host = std::make_unique<DeviceHost>();
        // n runs from 1 to 99, so every name below keeps two digits. For example, i = 0 gives
        // "Device 01", "ROAD01" and "R01", and i = 15 gives n = 16, written in hex in the third
        // name as "1A2B10".
        const unsigned n = static_cast<unsigned>(i % 99 + 1);  // the program holds sixteen
        char device[32], session[32], lniata[32], own[32];
        std::snprintf(device, sizeof device, "Device %02u", n);
        std::snprintf(session, sizeof session, "ROAD%02u", n);
        std::snprintf(lniata, sizeof lniata, "1A2B%02X", n);
        std::snprintf(own, sizeof own, "R%02u", n);
        bool ok = host->Start() && support::WriteQuilRoute(device, session, host->Port(), lniata);
        switch (m_kinds[i]) {
            case DeviceKind::InterfaceQueue:
                ok = ok && WriteQueueFileDevice(device, session, std::string(own) + ".SF");
                break;
            case DeviceKind::NamedPipe:
                ok = ok && support::WritePipeDevice(device, session, own);
                break;
            case DeviceKind::File:
                ok = ok &&
                     support::WriteFileDevice(device, session, own, support::FileNames::Numbered);
                break;
        }
        if (!ok) {
            std::fprintf(stderr, "cannot set up %s\n", device);
            return false;
        }
        // A host is kept only once its device is fully written; on failure the ones already kept
        // are stopped by the destructor.
        m_hosts.push_back(std::move(host));
    }
    std::error_code ec;
    std::filesystem::create_directories(platform::MachineRoot() / "drive_c/OUT", ec);
    m_program = std::make_unique<ChainProgram>();
    // The program starts only after every device is in the store. The pipes are opened next, and
    // the hosts Begin last.
    if (ec || !m_program->Start()) return false;
    for (std::size_t i = 0; i < m_kinds.size(); ++i) {
        if (m_kinds[i] != DeviceKind::NamedPipe) continue;
        char name[32];
        // Uses the same n as the "R%02u" name given to WritePipeDevice, so each client opens the
        // pipe of its own device.
        std::snprintf(name, sizeof name, "\\\\.\\PIPE\\R%02u", static_cast<unsigned>(i % 99 + 1));
        m_clients.push_back(std::make_unique<PipeClient>(name));
        if (!m_clients.back()->Open()) {
            std::fprintf(stderr, "the pipe %s did not open\n", name);
            return false;
        }
        m_clients.back()->Start();
    }
    for (std::size_t i = 0; i < m_hosts.size(); ++i) {
        if (!m_hosts[i]->Begin()) {
            std::fprintf(stderr, "device %zu did not begin\n", i + 1);
            return false;
        }
    }
    return true;
}

}  // namespace bench
