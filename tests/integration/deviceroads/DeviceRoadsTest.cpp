// Every device kind that can be set up here carries several protected messages after a
// reset, and again after a second reset, through veka: each message reaches the far end
// once and is acknowledged with its own TSN.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DeviceRoad.h"
#include "platform/NamedPipe.h"
#include "printersim/CouponPrinter.h"
#include "printersim/FormPrinter.h"
#include "printersim/LinePrinter.h"
#include "spooler/CupsAdmin.h"
#include "support/CupsQueues.h"
#include "support/FakeClockScope.h"
#include "support/PortPathScope.h"
#include "support/TestCupsd.h"

namespace deviceroads {
namespace {

namespace fs = std::filesystem;
using printersim::LineKind;

constexpr int kMessages = 4;  // per reset

// A client program of a named pipe: it reads every message on a thread of its own until the
// pipe goes or it is told to stop.
class PipeReader {
public:
    explicit PipeReader(const char* pipe) {
        EXPECT_TRUE(m_pipe.Open(pipe, 10000)) << platform::GetLastError();
        m_reader = std::thread([this] {
            while (!m_stop) {
                std::vector<std::uint8_t> message;
                if (m_pipe.ReadMessage(message, 50)) {
                    std::lock_guard lock(m_cs);
                    m_messages.append(message.begin(), message.end()).append("|");
                } else if (platform::GetLastError() != platform::ERROR_TIMEOUT) {
                    break;  // the pipe went
                }
            }
        });
    }
    ~PipeReader() {
        m_stop = true;
        m_reader.join();
    }
    std::string Messages() const {
        std::lock_guard lock(m_cs);
        return m_messages;
    }

private:
    platform::NamedPipeClient m_pipe;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_cs;
    std::string m_messages;
    std::thread m_reader;
};

// The far ends a kind may use, made by its setup.
struct FarEnd {
    std::unique_ptr<printersim::LinePrinter> line;
    std::unique_ptr<printersim::FormPrinter> form;
    std::unique_ptr<printersim::CouponPrinter> coupon;
    std::optional<support::PortPathScope> port;  // the simulated printer's line
    std::unique_ptr<PipeReader> pipe;
    support::CupsQueues queues;           // the test's, on the program's print server
    support::TestCupsd* cupsd = nullptr;  // that server
    std::string queue;
    fs::path root;
};

struct Kind {
    const char* name;  // the test's name
    // Starts the far end and writes the device's values.
    std::function<void(FarEnd&)> setup;
    // Everything the far end got so far.
    std::function<std::string(const FarEnd&)> output;
    // Once veka runs: what comes to the device then (null: nothing).
    std::function<void(FarEnd&)> attach = nullptr;
    // The texts of its messages (null: DeviceRoad::Text).
    DeviceRoad::TextMaker text = nullptr;
};

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string FilesBelow(const fs::path& folder) {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file()) all += ReadAll(e.path()) + "|";
    return all;
}

// A device on a serial port.
void PutLineDevice(const char* type, const char* port) {
    PutDevice(type);
    const std::string key = AppKey(kDevice);
    PutString(key, "Port", port);
    PutDword(key, "Baud Rate", 9600);
    PutDword(key, "Data Bits", 8);
    PutString(key, "Emulation", "");
    PutString(key, "Flow Control", "None");
    PutString(key, "Parity", "None");
    PutString(key, "Stop Bits", "1");
    PutDword(key, "Answer Back", 0);
}

// A ticket printer or async-mini terminal on COM5, a pseudo-terminal to the simulator.
std::function<void(FarEnd&)> OnLine(const char* type, LineKind kind) {
    return [type, kind](FarEnd& end) {
        end.line = std::make_unique<printersim::LinePrinter>(kind);
        ASSERT_TRUE(end.line->Start());
        end.port.emplace("COM5", end.line->LinePath());
        PutLineDevice(type, "COM5");
    };
}

std::string LineOutput(const FarEnd& end) {
    std::string all;
    for (const auto& f : end.line->Frames()) all.append(f.data.begin(), f.data.end()).append("|");
    return all;
}

// A printer of the device manager, on COM9 (a pseudo-terminal to the forms printer).
std::function<void(FarEnd&)> OnForms(const char* type, bool bTicketFrames) {
    return [type, bTicketFrames](FarEnd& end) {
        end.form = std::make_unique<printersim::FormPrinter>(bTicketFrames);
        ASSERT_TRUE(end.form->Start());
        end.port.emplace("COM9", end.form->LinePath());
        PutString("Software\\The TREVO Group\\TREVODeviceManager\\Printers\\TKT", "Port", "COM9");
        PutDevice(type);
        PutString(AppKey(kDevice), "Device Alias", "TKT");
    };
}

// The document printer of the device manager, on the forms printer: each message a
// document of its own.
std::function<void(FarEnd&)> DocumentPrinter(const char* type) {
    return [type](FarEnd& end) {
        OnForms(type, false)(end);
        const std::string key = AppKey(kDevice);
        PutString(key, "Form", "A4 FF Bar");
        PutDword(key, "FFPresent", 0);
        PutDword(key, "FormType", 5);
    };
}

// The numbered-stock ticket printer: two messages a ticket, the first ("A") of a run of two
// tickets after each reset with the run's header (the number of its first ticket, the count
// and a tail) and the last of each ticket a "B"; the printer holds tickets numbered 1 to 4.
void NumberedTicketPrinter(FarEnd& end) {
    DocumentPrinter("Printer (TNV/KDM)")(end);
    end.form->SetBarCodes({"TKT0000000001X", "TKT0000000002X", "TKT0000000003X", "TKT0000000004X"});
}

std::string TicketText(int number, char) {
    const std::string text = "MSG " + std::to_string(number) + " END";
    if (number % 2 == 0) return "B" + text;
    if (number % 4 == 3) return "A" + text;
    char header[32];
    std::snprintf(header, sizeof header, "A%010d 02 ABCDEF", (number + 1) / 2);
    return header + text;
}

std::string FormOutput(const FarEnd& end) {
    std::string all;
    for (const auto& d : end.form->Documents()) all += d + "|";
    return all + end.form->CurrentDocument();
}

// The coupon printer on COM6, a pseudo-terminal to its simulator: each message a job of one
// coupon that carries the message's number.
void CouponDevice(FarEnd& end) {
    end.coupon = std::make_unique<printersim::CouponPrinter>();
    ASSERT_TRUE(end.coupon->Start());
    end.port.emplace("COM6", end.coupon->LinePath());
    PutLineDevice("Printer Mitosa SCN", "COM6");
}

std::string CouponText(int number, char) {
    return "BTK:A123B:TK:1C:MSG " + std::to_string(number) + " END:";
}

std::string CouponOutput(const FarEnd& end) {
    std::string all;
    for (const auto& e : end.coupon->Events())
        if (e.kind == printersim::CouponEvent::Frame) all += e.text + "|";
    return all;
}

void FileDevice(FarEnd& end) {
    PutDevice("File");
    const std::string key = AppKey(kDevice);
    PutString(key, "File Location", "C:\\OUT");
    PutString(key, "File Name", "ROAD");
    PutDword(key, "Multiple Files", 1);
    PutDword(key, "Multiple File Limit", 999);
    PutDword(key, "Single File Append", 0);
    PutString(key, "Single File Type", "TXT");
    PutDword(key, "Maximum File Size", 1000000);
    PutDword(key, "Extn. Type", 1);
    fs::create_directories(end.root / "drive_c/OUT");
}

// Each message a file of its own in C:\SPL, named after the six characters at 44 of its
// text, which is filled up for them.
std::string PaddedText(int number, char tsn) {
    std::string text = DeviceRoad::Text(number, tsn);
    text.resize(121, 'X');
    return text;
}

void InterfaceQueueDevice(FarEnd& end) {
    PutDevice("Interface Queue");
    const std::string key = AppKey(kDevice);
    PutString(key, "QueuePath", "\\SPL\\QWORK.SF");
    PutString(key, "QueueName", "\\SPL\\@Trevo30");
    PutString(key, "QueueDrive", "C");
    PutDword(key, "NativeFormat", 0);
    PutDword(key, "QueueType", 1);
    PutDword(key, "QSeperator", 0);
    fs::create_directories(end.root / "drive_c/SPL");
}

// A queue of the test's print server, named by the store as the wizard once wrote it: by
// "Queue Name" alone.
void QueueNamedOnly(FarEnd& end) {
    if (!support::TestCupsd::Available()) GTEST_SKIP() << "needs root and cupsd";
    end.cupsd = end.queues.Server();
    ASSERT_NE(end.cupsd, nullptr);
    end.queue = end.queues.Add("OLDQ");
    ASSERT_FALSE(end.queue.empty());
    PutDevice("Queue");
    PutString(AppKey(kDevice), "Queue Name", end.queue);
    PutDword(AppKey(kDevice), "Column Offset", 0);
}

std::string QueueOutput(const FarEnd& end) {
    std::string all;
    for (const auto& job : spooler::QueueJobs(end.queue))
        all += end.cupsd->JobDocument(job.first).value_or("") + "|";
    return all;
}

constexpr const char* kPipe = "\\\\.\\PIPE\\TrevoRoad";

void PipeDevice(FarEnd&) {
    PutDevice("Named Pipe");
    PutString(AppKey(kDevice), "Pipe Name", "TrevoRoad");
}

const Kind kKinds[] = {
    {"TicketPrinter", OnLine("Printer (ATB2)", LineKind::Atb2), LineOutput},
    {"AirlineTicketPrinter", OnLine("Printer (ATB2/Airline)", LineKind::Atb2), LineOutput},
    {"AsyncMini", OnLine("Async-Mini", LineKind::AsyncMini), LineOutput},
    {"TicketPrinterOnFormsPrinter", OnForms("Printer (ATB2/KDM)", true), FormOutput},
    {"DocumentPrinter", DocumentPrinter("Printer (KDM)"), FormOutput},
    {"NumberedTicketPrinter", NumberedTicketPrinter, FormOutput, nullptr, TicketText},
    {"CouponPrinter", CouponDevice, CouponOutput, nullptr, CouponText},
    {"File", FileDevice, [](const FarEnd& end) { return FilesBelow(end.root / "drive_c/OUT"); }},
    {"InterfaceQueue", InterfaceQueueDevice,
     [](const FarEnd& end) { return FilesBelow(end.root / "drive_c/SPL"); }, nullptr, PaddedText},
    {"QueueNamedByItsQueueOnly", QueueNamedOnly, QueueOutput},
    {"NamedPipe", PipeDevice, [](const FarEnd& end) { return end.pipe->Messages(); },
     [](FarEnd& end) { end.pipe = std::make_unique<PipeReader>(kPipe); }},
};

class DeviceRoads : public DeviceRoad, public ::testing::WithParamInterface<Kind> {
protected:
    void TearDown() override {
        DeviceRoad::TearDown();
        end.pipe.reset();
        end.line.reset();
        end.form.reset();
        end.coupon.reset();
        end.port.reset();
    }
    // How many times each message's text reached the far end, in message order.
    std::vector<int> Counts(int last) const {
        const std::string out = GetParam().output(end);
        std::vector<int> counts;
        for (int n = 1; n <= last; ++n) {
            const std::string text = "MSG " + std::to_string(n) + " END";
            int count = 0;
            for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
                ++count;
            counts.push_back(count);
        }
        return counts;
    }

    FarEnd end;
};

TEST_P(DeviceRoads, SeveralProtectedMessagesAfterEachReset) {
    end.root = root.path();
    GetParam().setup(end);
    if (HasFatalFailure() || IsSkipped()) return;
    if (GetParam().text) UseTexts(GetParam().text);
    ASSERT_TRUE(Start());
    if (GetParam().attach) GetParam().attach(end);
    const int number = SendAroundAReset(kMessages);
    const std::vector<int> once(static_cast<std::size_t>(number), 1);
    EXPECT_TRUE(support::Eventually([&] { return Counts(number) == once; }))
        << GetParam().output(end);
    Stop();
    EXPECT_EQ(Counts(number), once) << GetParam().output(end);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeviceRoads, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& kind) {
                             return std::string(kind.param.name);
                         });

}  // namespace
}  // namespace deviceroads
