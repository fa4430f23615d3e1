// The print-queue printer end to end: queued buffers and host messages through the device to
// queues of the test's own on the program's print server (their jobs' documents read back),
// and the spooler's failures played by the scripted spooler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "DeviceHarness.h"
#include "devices/DeviceQueuePrt.h"
#include "devices/EnumPrinters.h"
#include "spooler/CupsAdmin.h"
#include "spooler/Spooler.h"
#include "support/CupsQueues.h"
#include "support/FakeSpooler.h"
#include "support/SharedCupsd.h"
#include "support/TestCupsd.h"

namespace devkinds {
namespace {

using devices::CDeviceQueuePrt;

// Fixture for the print-queue device: each helper writes settings, queues buffers or waits, and
// the subclasses choose the spooler behind the device.
class QueuePrinterTest : public DeviceEndToEnd {
protected:
    // Writes the device's settings under DeviceKey(). Line feeds are off and the terminator is
    // empty, so the tests expect the queued bytes plus only the column indent. bHost picks "HOST"
    // or "None" for the host.
    void Configure(const std::string& printer, std::uint32_t offset, bool bHost = false) {
        const std::string key = DeviceKey();
        PutString(key, "Device Type", "Queue");
        PutString(key, "Device Name", "Reports");
        PutString(key, "Printer Name", printer);
        PutString(key, "Queue Name", "Q1");
        PutDword(key, "Insert Line Feed", 0);
        PutString(key, "Terminator Data", "");
        PutDword(key, "Column Offset", offset);
        PutString(key, "Host", bHost ? "HOST" : "None");
        PutString(key, "Device Session", "S1");
    }
    // Queues the buffers (the last one ends the message) and wakes the send thread.
    static void Queue(CDeviceQueuePrt& device, const std::vector<std::string>& texts) {
        // Only the last text gets flag 1, so {"X", "Y"} queues flags 0 then 1: one message, one
        // job. An empty list queues nothing and still wakes the thread.
        for (std::size_t i = 0; i < texts.size(); ++i)
            device.MessageBufferQueue().AddString(texts[i], i + 1 == texts.size() ? 1 : 0);
        device.SendToDeviceThreadWakeUp(true);
    }
    // The caller chooses whether the buffer ends the message, so a job can be kept open across
    // steps of a test.
    static void Add(CDeviceQueuePrt& device, const char* text, bool bEndsMessage) {
        device.MessageBufferQueue().AddString(text, bEndsMessage ? 1 : 0);
        device.SendToDeviceThreadWakeUp(true);
    }
    // Read in binary so "\r\n" and raw bytes come back unchanged; a file that cannot be opened
    // gives an empty text.
    static std::string ReadAll(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Returns PumpUntil's result: false when the device was not offline by the time PumpUntil gave
    // up.
    bool WaitOffline(CDeviceQueuePrt& device) {
        return PumpUntil([&] { return device.GetDeviceState() == core::DEVICE_OFFLINE; });
    }
};

// Where no print server answers, the printer list is empty.
TEST_F(QueuePrinterTest, WithoutAServerThePrinterListIsEmpty) {
    // Keep any CUPS_SERVER already set so it can be put back. The EXPECTs below do not return
    // early, so the restore always runs.
    std::optional<std::string> previous;
    if (const char* server = std::getenv("CUPS_SERVER")) previous = server;
    ::setenv("CUPS_SERVER", (root / "no-server").c_str(), 1);
    // Called after each change of CUPS_SERVER, here and at the end, so the listing and later tests
    // each go by the setting current at their call.
    spooler::ForgetServer();
    devices::CEnumPrinters list;
    list.LoadQueueList();
    EXPECT_EQ(list.GetCount(), 0u);
    // With nothing listed, GetNext gives the empty text, which is also how the loops below detect
    // the end.
    EXPECT_EQ(list.GetNext(), "");
    if (previous) {
        ::setenv("CUPS_SERVER", previous->c_str(), 1);
    } else {
        ::unsetenv("CUPS_SERVER");
    }
    spooler::ForgetServer();
}

// Runs against the program's print server with queues of the test's own; skipped where that server
// cannot run.
class QueuePrinterCupsTest : public QueuePrinterTest {
protected:
    // The program's print server starts before the suite's first test, not within it.
    static void SetUpTestSuite() { static_cast<void>(support::SharedCupsd()); }
    void SetUp() override {
        QueuePrinterTest::SetUp();
        // GTEST_SKIP in SetUp skips the body; cupsd then stays null, which no skipped test uses.
        if (!support::TestCupsd::Available()) GTEST_SKIP() << "needs root and cupsd";
        cupsd = queues.Server();
        ASSERT_NE(cupsd, nullptr);
    }
    void TearDown() override {
        // The device goes first so its open job ends before the base fixture and the queues are
        // torn down.
        device.reset();
        QueuePrinterTest::TearDown();
    }
    // The documents of the queue's n jobs, once all completed.
    std::vector<std::string> Documents(const std::string& queue, std::size_t n) {
        std::vector<std::string> docs;
        const auto ids = cupsd->WaitJobsCompleted(queue, n);
        if (!ids) {
            ADD_FAILURE() << "jobs not completed\n" << cupsd->ErrorLog();
            return docs;
        }
        for (int id : *ids) docs.push_back(cupsd->JobDocument(id).value_or("<none>"));
        return docs;
    }

    // Declared before the device, so it is destroyed after it.
    support::CupsQueues queues;  // this test's, removed after the device
    support::TestCupsd* cupsd = nullptr;
    std::unique_ptr<CDeviceQueuePrt> device;
};

TEST_F(QueuePrinterCupsTest, EnumerationListsEveryQueueOnceInOrder) {
    std::vector<std::string> added;
    for (const char* name : {"Alpha", "beta", "Gamma"}) {
        added.push_back(queues.Add(name));
        // Add returns the queue's full name, empty when adding failed.
        ASSERT_FALSE(added.back().empty());
    }
    devices::CEnumPrinters list;
    list.LoadQueueList();
    std::vector<std::string> names;
    for (std::string n = list.GetNext(); !n.empty(); n = list.GetNext()) names.push_back(n);
    // Listing keeps the order of adding and gives each name once.
    EXPECT_EQ(names, added);
    EXPECT_EQ(list.GetNext(), "");
    EXPECT_TRUE(list.FindPrinterName(queues.Name("beta")));
    // Lookup tells names apart by case: "beta" is found, "Beta" is not.
    EXPECT_FALSE(list.FindPrinterName(queues.Name("Beta")));
}

// The machine's default printer is the client library's default destination: the server's
// default queue, unless the user names another (LPDEST).
TEST_F(QueuePrinterCupsTest, TheDefaultQueueIsTheClientLibrarysDefault) {
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    // LPDEST and PRINTER were unset first so only the server's default decides. LPDEST then wins
    // over it, and it is unset again for later tests.
    const std::string alpha = queues.Add("Alpha"), beta = queues.Add("Beta");
    ASSERT_FALSE(alpha.empty() || beta.empty());
    std::string error;
    ASSERT_TRUE(spooler::SetDefaultQueue(beta, error)) << error;
    EXPECT_EQ(spooler::Spooler().DefaultQueue(), beta);
    ::setenv("LPDEST", alpha.c_str(), 1);
    EXPECT_EQ(spooler::Spooler().DefaultQueue(), alpha);
    ::unsetenv("LPDEST");
}

// With Column Offset 45, each line start gets 40 blanks: at the start, after "\r\n" and after
// "\r". "E" continues the line "D" began, so it gets none. The two buffers form one job.
TEST_F(QueuePrinterCupsTest, OneJobPerMessageWithEveryLineIndented) {
    const std::string reports = queues.Add("Reports");
    ASSERT_FALSE(reports.empty());
    Configure(reports, 45);
    device = std::make_unique<CDeviceQueuePrt>("Device 01");
    Queue(*device, {"A\r\nB\rD", "E\r"});
    const std::string p(40, ' ');
    EXPECT_EQ(Documents(reports, 1),
              (std::vector<std::string>{p + "A\r\n" + p + "B\r" + p + "DE\r"}));
    // The file device of the queue got the same bytes.
    EXPECT_EQ(ReadAll(cupsd->OutputFile(reports)), p + "A\r\n" + p + "B\r" + p + "DE\r");
}

TEST_F(QueuePrinterCupsTest, WithoutOffsetBytesPassAsTheyAre) {
    const std::string raw = queues.Add("Raw");
    ASSERT_FALSE(raw.empty());
    Configure(raw, 0);
    device = std::make_unique<CDeviceQueuePrt>("Device 01");
    // The length is given so the embedded NUL is kept. With offset 0, ESC, NUL, 0xFF and form feed
    // reach the document unchanged.
    const std::string bytes("\x1B@A\r\n\x00\xFF\x0C", 8);
    Queue(*device, {bytes});
    // A second message is a second job; its two buffers join as "XY".
    Queue(*device, {"X", "Y"});
    EXPECT_EQ(Documents(raw, 2), (std::vector<std::string>{bytes, "XY"}));
}

TEST_F(QueuePrinterCupsTest, AnUnknownPrinterFailsBeforeAnyJob) {
    // "Other" exists only to show that a missing printer sends no job anywhere else.
    const std::string other = queues.Add("Other");
    ASSERT_FALSE(other.empty());
    Configure("Missing", 0);
    device = std::make_unique<CDeviceQueuePrt>("Device 01");
    Queue(*device, {"X"});
    ASSERT_TRUE(WaitOffline(*device));
    EXPECT_NE(device->GetLastError().find("System Printer Missing does not exist"),
              std::string::npos);
    EXPECT_TRUE(spooler::QueueJobs(other).empty());
}

TEST_F(QueuePrinterCupsTest, AQueueThatVanishesMidMessageTakesTheDeviceOffline) {
    const std::string gone = queues.Add("Gone");
    ASSERT_FALSE(gone.empty());
    Configure(gone, 0);
    device = std::make_unique<CDeviceQueuePrt>("Device 01");
    Add(*device, "A", false);
    // The first buffer does not end the message, yet a job is open. Deleting the queue then makes
    // the message's next buffer fail.
    ASSERT_TRUE(PumpUntil([&] { return spooler::QueueJobs(gone).size() == 1; }));
    std::string error;
    ASSERT_TRUE(spooler::DeleteQueue(gone, error)) << error;
    Add(*device, "B", true);
    ASSERT_TRUE(WaitOffline(*device));
    EXPECT_NE(device->GetLastError().find("System Printer " + gone + " does not exist"),
              std::string::npos);
    // The device is ready for the next message once the queue is back.
    ASSERT_EQ(queues.Add("Gone"), gone);
    Add(*device, "C", true);
    const auto docs = Documents(gone, 1);
    EXPECT_EQ(docs, (std::vector<std::string>{"C"}));
}

TEST_F(QueuePrinterCupsTest, HostMessagesAreAcknowledgedAndPrinted) {
    const std::string reports = queues.Add("Reports");
    ASSERT_FALSE(reports.empty());
    Configure(reports, 0, true);
    device = std::make_unique<CDeviceQueuePrt>("Device 01");
    Attach(*device);
    // Send returns the acknowledgement status; '0' comes with the printed message.
    EXPECT_EQ(Send(HostMessage("C2 C1", "HELLO")), '0');
    EXPECT_EQ(Documents(reports, 1), (std::vector<std::string>{"HELLO"}));
}

// What the print-queue printer does with each verdict that needs no write.
TEST_F(QueuePrinterTest, EachVerdictIsAnsweredAsTheQueuePrinterDoes) {
    // Uses the scripted spooler, not the print server, so this test needs neither root nor cupsd.
    support::FakeSpooler fake;
    fake.AddQueue("Reports");
    Configure("Reports", 0, true);
    PutControlFrameRoute();
    auto device = std::make_unique<CDeviceQueuePrt>("Device 01");
    Attach(*device);
    ASSERT_EQ(Send(HostMessage("C2 C1", "ONE")), '0');
    // Waits until the send thread sleeps so each verdict finds the device idle.
    ASSERT_TRUE(PumpUntil([&] { return device->SendToDeviceThreadIsAsleep(); }));
    // A repeat is answered out of sequence; the change of host comes after the state.
    EXPECT_EQ(AnswersToEachVerdict(),
              (std::vector<std::string>{"busy; available", "ack C3 C1 F2 F1 4E; busy; available",
                                        "ack C3 C1 F2 F1 4E; busy; available",
                                        "busy; available; change"}));
}

// --- Failures of the spooler --------------------------------------------------------------

class QueuePrinterFaultTest : public QueuePrinterTest {
protected:
    // Every fault test starts with queue "Reports" configured and the device made but not
    // attached, so no host is involved.
    void SetUp() override {
        QueuePrinterTest::SetUp();
        fake.AddQueue("Reports");
        Configure("Reports", 0);
        device = std::make_unique<CDeviceQueuePrt>("Device 01");
    }
    void TearDown() override {
        device.reset();
        QueuePrinterTest::TearDown();
    }
    bool WaitJobs(std::size_t n) {
        return PumpUntil([&] {
            // Exactly n jobs with the last finished; an earlier unfinished job does not stop the
            // wait.
            const auto jobs = fake.Jobs();
            return jobs.size() == n && jobs.back().bFinished;
        });
    }

    support::FakeSpooler fake;
    std::unique_ptr<CDeviceQueuePrt> device;
};

TEST_F(QueuePrinterFaultTest, AFailedWriteFinishesTheJobWithWhatWasWritten) {
    // The second write is refused. "B" is in neither job: the first job keeps "A" and is finished
    // properly, and "C" starts a new one.
    fake.FailWrite(2);
    Queue(*device, {"A", "B", "C"});
    ASSERT_TRUE(WaitJobs(2));
    const auto jobs = fake.Jobs();
    EXPECT_EQ(jobs[0].strData, "A");
    EXPECT_FALSE(jobs[0].bDestroyedUnfinished);
    EXPECT_EQ(jobs[0].strTitle, "Device 01");
    // The rest of the message is a job of its own.
    EXPECT_EQ(jobs[1].strData, "C");
    EXPECT_NE(device->GetLastError().find("write refused"), std::string::npos);
}

TEST_F(QueuePrinterFaultTest, AVanishedPrinterFinishesTheJob) {
    Add(*device, "A", false);
    Add(*device, "B", false);
    // Two open buffers join into one job before the queue is removed.
    ASSERT_TRUE(
        PumpUntil([&] { return fake.Jobs().size() == 1 && fake.Jobs()[0].strData == "AB"; }));
    fake.RemoveQueue("Reports");
    Add(*device, "C", true);
    ASSERT_TRUE(WaitOffline(*device));
    ASSERT_TRUE(WaitJobs(1));
    // The queue's removal finishes the job with only what was written before it; "C" is not in it.
    EXPECT_EQ(fake.Jobs()[0].strData, "AB");
}

TEST_F(QueuePrinterFaultTest, AnUnfinishedJobIsFinishedOnDestroy) {
    Add(*device, "A", false);
    Add(*device, "B", false);
    ASSERT_TRUE(PumpUntil([&] { return !fake.Jobs().empty() && fake.Jobs()[0].strData == "AB"; }));
    EXPECT_FALSE(fake.Jobs()[0].bFinished);
    // Destroying the device finishes the open job itself; it is not left for the spooler to mark
    // as destroyed unfinished.
    device.reset();
    ASSERT_EQ(fake.Jobs().size(), 1u);
    EXPECT_TRUE(fake.Jobs()[0].bFinished);
    EXPECT_FALSE(fake.Jobs()[0].bDestroyedUnfinished);
}

TEST_F(QueuePrinterFaultTest, ARefusedJobLeavesNothingOpen) {
    // The first job's start is refused, so the device goes offline. The next message then gives
    // the only job, holding just "B".
    fake.FailNextStart();
    Queue(*device, {"A"});
    ASSERT_TRUE(WaitOffline(*device));
    Queue(*device, {"B"});
    ASSERT_TRUE(WaitJobs(1));
    EXPECT_EQ(fake.Jobs()[0].strData, "B");
}

}  // namespace
}  // namespace devkinds
