// The text printers end to end: queued text laid out as PDF pages and printed as one job per
// message on a queue of the test's own on the program's print server, read back with the PDF
// tools; the form-feed variant's page eject as a job of its own; their answers to the host on
// the scripted spooler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DeviceHarness.h"
#include "devices/DeviceSystem.h"
#include "platform/ChildProcess.h"
#include "support/CupsQueues.h"
#include "support/FakeSpooler.h"
#include "support/SharedCupsd.h"
#include "support/TestCupsd.h"

namespace devkinds {
namespace {

namespace fs = std::filesystem;

class SystemPrinterTest : public DeviceEndToEnd {
protected:
    // The program's print server starts before the suite's first test, not within it.
    static void SetUpTestSuite() { static_cast<void>(support::SharedCupsd()); }
    void SetUp() override {
        DeviceEndToEnd::SetUp();
        if (!support::TestCupsd::Available() || !fs::exists("/usr/bin/pdfinfo"))
            GTEST_SKIP() << "needs root, cupsd and the PDF tools";
        cupsd = queues.Server();
        ASSERT_NE(cupsd, nullptr);
        queue = queues.Add("Text");
        ASSERT_FALSE(queue.empty());
    }
    void TearDown() override {
        device.reset();
        DeviceEndToEnd::TearDown();
    }
    void Configure(const char* type) {
        const std::string key = DeviceKey();
        PutString(key, "Device Type", type);
        PutString(key, "Device Name", "Texts");
        PutString(key, "Printer Name", queue);
        PutDword(key, "Insert Line Feed", 0);
        PutString(key, "Terminator Data", "");
        PutString(key, "Font", "");
        PutString(key, "Font Size", "12");
        PutDword(key, "PaperSize", 9);
        PutDword(key, "Orientation", 1);
        PutDword(key, "MarginTop", 500);
        PutDword(key, "MarginBottom", 500);
        PutDword(key, "MarginLeft", 500);
        PutDword(key, "MarginRight", 500);
        PutString(key, "Host", "None");
        PutString(key, "Device Session", "S1");
    }
    void Print(const std::string& text) {
        device->MessageBufferQueue().AddString(text, 1);
        device->SendToDeviceThreadWakeUp(true);
    }
    // The documents of n completed jobs.
    std::vector<std::string> Documents(std::size_t n) {
        std::vector<std::string> docs;
        const auto ids = cupsd->WaitJobsCompleted(queue, n);
        if (!ids) {
            ADD_FAILURE() << "jobs not completed: " << device->GetLastError() << "\n"
                          << cupsd->ErrorLog();
            return docs;
        }
        for (int id : *ids) docs.push_back(cupsd->JobDocument(id).value_or(""));
        return docs;
    }
    // The output of a PDF tool on the document.
    std::string Tool(const char* tool, const std::string& pdf, std::vector<std::string> args) {
        const fs::path file = root / "doc.pdf";
        std::ofstream(file, std::ios::binary) << pdf;
        args.push_back(file.string());
        if (std::string(tool) == "pdftotext") args.push_back("-");
        platform::ChildProcess child;
        EXPECT_TRUE(child.Start(std::string("/usr/bin/") + tool, args));
        std::string out;
        for (const auto& line : child.ReadRemaining(20000)) out += line + "\n";
        return out;
    }
    int Pages(const std::string& pdf) {
        const std::string info = Tool("pdfinfo", pdf, {});
        const std::size_t at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
    // The lines that fit a page with the device's settings.
    int LinesPerPage() {
        devices::CTextPrintout printout;
        EXPECT_TRUE(printout.Start(device->Settings(), "iso_a4_210x297mm"));
        std::string doc;
        EXPECT_TRUE(printout.Finish(doc));
        return printout.LinesPerPage();
    }

    support::CupsQueues queues;  // this test's, removed after the device
    support::TestCupsd* cupsd = nullptr;
    std::string queue;
    std::unique_ptr<devices::CDeviceSystem> device;
};

TEST_F(SystemPrinterTest, AMessageIsOnePdfJob) {
    Configure("System");
    device = std::make_unique<devices::CDeviceSystem>("Device 01");
    Print("FIRST LINE\r\nSECOND\nTHIRD");
    const auto docs = Documents(1);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].compare(0, 5, "%PDF-"), 0);
    EXPECT_EQ(Pages(docs[0]), 1);
    const std::string text = Tool("pdftotext", docs[0], {"-layout"});
    EXPECT_NE(text.find("FIRST LINE"), std::string::npos) << text;
    EXPECT_NE(text.find("SECOND"), std::string::npos);
    EXPECT_NE(text.find("THIRD"), std::string::npos);
}

TEST_F(SystemPrinterTest, APageAndALineMoreAreTwoPages) {
    Configure("System");
    device = std::make_unique<devices::CDeviceSystem>("Device 01");
    const int lines = LinesPerPage();
    ASSERT_GT(lines, 1);
    std::string text;
    for (int i = 0; i <= lines; ++i) text += "LINE " + std::to_string(i) + "\n";
    Print(text.substr(0, text.size() - 1));
    const auto docs = Documents(1);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(Pages(docs[0]), 2);
}

TEST_F(SystemPrinterTest, TheFormFeedVariantEjectsWithAJobOfItsOwn) {
    Configure("Zeroziro");
    device = std::make_unique<devices::CDeviceSystemFF>("Device 01");
    Print("TICKET");
    const auto docs = Documents(2);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(Pages(docs[0]), 1);
    EXPECT_EQ(docs[1], "\x0C");
}

// What the text printers do with each verdict that needs no write (their output goes to the
// scripted spooler): the device type, and the answers.
struct TextPrinterVerdicts {
    const char* type;
    std::vector<std::string> answers;
    friend void PrintTo(const TextPrinterVerdicts& v, std::ostream* os) { *os << v.type; }
};

class TextPrinterVerdictTest : public DeviceEndToEnd,
                               public ::testing::WithParamInterface<TextPrinterVerdicts> {};

TEST_P(TextPrinterVerdictTest, EachVerdictIsAnsweredAsTheTextPrinterDoes) {
    support::FakeSpooler fake;
    fake.AddQueue("Text");
    PutControlFrameRoute();
    const std::string key = DeviceKey();
    PutString(key, "Device Type", GetParam().type);
    PutString(key, "Device Name", "Texts");
    PutString(key, "Printer Name", "Text");
    PutString(key, "Host", "HOST");
    PutString(key, "Device Session", "S1");
    std::unique_ptr<devices::CDeviceSystem> device;
    if (std::string(GetParam().type) == "System") {
        device = std::make_unique<devices::CDeviceSystem>("Device 01");
    } else {
        device = std::make_unique<devices::CDeviceSystemFF>("Device 01");
    }
    Attach(*device);
    ASSERT_EQ(Send(HostMessage("C2 C1", "ONE")), '0');
    ASSERT_TRUE(PumpUntil([&] { return device->SendToDeviceThreadIsAsleep(); }));
    EXPECT_EQ(AnswersToEachVerdict(), GetParam().answers);
}

// A repeat is answered out of sequence, but not by the form-feed variant, which leaves the
// state; the change of host comes after the state.
INSTANTIATE_TEST_SUITE_P(
    TextPrinters, TextPrinterVerdictTest,
    ::testing::Values(TextPrinterVerdicts{"System",
                                          {"busy; available", "ack C3 C1 F2 F1 4E; busy; available",
                                           "ack C3 C1 F2 F1 4E; busy; available",
                                           "busy; available; change"}},
                      TextPrinterVerdicts{"Zeroziro",
                                          {"busy; available", "ack C3 C1 F2 F1 4E; busy; available",
                                           "busy", "busy; available; change"}}),
    [](const ::testing::TestParamInfo<TextPrinterVerdicts>& param) {
        return std::string(param.param.type);
    });

}  // namespace
}  // namespace devkinds
