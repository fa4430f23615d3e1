/*
 * Tests the service host against a fake service manager that writes each install, status report
 * and removal step into a shared journal. Each test builds a host through MakeHost, whose hooks
 * send window closes, system-log texts and sleeps into the fixture, so manager calls, closes and
 * device shutdowns can be compared as one ordered list. The usual order is ServiceStartup, then
 * Run, then Stop, with Pump running whatever the loop has due. Startup, stop, a process not
 * started by the manager, failed reports, the watchdog and removal are covered, as is the
 * error-text helper.
 */
#include "shell/ServiceHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FakeServiceManager.h"
#include "ShellFixture.h"
#include "platform/MachineRoot.h"
#include "shell/Document.h"
#include "support/ProgramEndScope.h"

using shell::CServiceHost;
using shell::ServiceState;
using namespace shelltest;

namespace {

// Everything written to a stream, read back.
class CapturedOutput {
public:
    // The temporary file is opened at construction and closed in the destructor, so anything
    // written through File() while the object lives can be read back.
    CapturedOutput() : m_file(std::tmpfile()) {}
    ~CapturedOutput() { std::fclose(m_file); }
    std::FILE* File() const { return m_file; }
    // Flushes first so that writes still buffered reach the file; rewinding means every call
    // returns all the text written so far, not only what came since the last call.
    std::string Text() const {
        std::fflush(m_file);
        std::rewind(m_file);
        std::string text;
        for (int c; (c = std::fgetc(m_file)) != EOF;) text += static_cast<char>(c);
        return text;
    }

private:
    std::FILE* m_file;
};

class ServiceHost : public ShellTest {
protected:
    // The hooks capture this, so the host must not outlive the fixture; output must already hold
    // the wanted capture, because its file is handed to the host here.
    std::unique_ptr<CServiceHost> MakeHost() {
        shell::ServiceHooks hooks;
        // The host is told it has stopped only when the test set closeDocument and it returned
        // true; with no closeDocument a close leaves the host pending.
        hooks.closeMainWindow = [this] {
            journal.push_back("close");
            if (closeDocument && closeDocument()) host->Stopped();
        };
        hooks.systemLog = [this](const std::vector<std::string>& texts) {
            systemLog.insert(systemLog.end(), texts.begin(), texts.end());
        };
        // Sleeps are only journaled and never waited, so stop polling costs no real time.
        hooks.sleep = [this](std::uint32_t ms) {
            journal.push_back("sleep " + std::to_string(ms));
        };
        hooks.out = output->File();
        hooks.program = "/opt/trevo/bin/veka";
        return std::make_unique<CServiceHost>(app, manager, loop, std::move(hooks));
    }
    // The condition never holds and the limit is 0, so this runs what is due on the loop now and
    // returns; its result is dropped.
    void Pump() {
        static_cast<void>(loop.PumpUntil([] { return false; }, 0));
    }

    support::FakeClockScope clock;
    platform::EventLoop loop;
    shell::AppState app;
    std::vector<std::string> journal;
    // The fake manager is given journal, which is declared first so it already exists when the
    // manager is constructed.
    FakeServiceManager manager{journal};
    std::vector<std::string> systemLog;
    // A case may replace output before MakeHost so that it reads back only its own text.
    std::unique_ptr<CapturedOutput> output = std::make_unique<CapturedOutput>();
    std::function<bool()> closeDocument;
    // A stop begins the program's end: each test's own.
    support::ProgramEndScope end;
    // Declared last, so it is destroyed first, before the loop, manager and fields its hooks point
    // into.
    std::unique_ptr<CServiceHost> host;
};

// The three reports a startup sends, with the checkpoint rising from 1 to 3; every startup case
// expects them after any install.
const char* const kStarting[] = {
    "status 2 cp 1 hint 3000 accept 0 exit 0",
    "status 2 cp 2 hint 3000 accept 0 exit 0",
    "status 2 cp 3 hint 3000 accept 0 exit 0",
};

}  // namespace

// The service of the process is the main one, the one of its instance id, or the one "/ns"
// named; it is installed only when missing, starting the program with the instance id.
TEST_F(ServiceHost, StartUpInstallsTheServiceWhenMissingAndReportsTheStart) {
    // name is the service name the host must choose; displayName and execId are what the install
    // definition must carry, checked only when the service was missing before.
    const struct {
        std::string instanceId;
        bool ns;
        bool installedBefore;
        std::string name, displayName, execId;
    } cases[] = {
        {"", false, false, "TrevoPrint", "Trevo Printing Module", ""},
        {"", false, true, "TrevoPrint", "", ""},
        {"001", true, false, "001TrevoPrint", "Trevo Print Module001", "001"},
        {"002", false, false, "002TrevoPrint", "Trevo Printing Module", "002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (c.installedBefore ? " installed" : ""));
        journal.clear();
        manager.installed.clear();
        manager.definitions.clear();
        // A service already installed skips the install, so no definition is recorded and nothing
        // is printed.
        if (c.installedBefore) manager.installed.insert(c.name);
        app.useInstanceServiceName = c.ns;
        // Only with ns set does the app carry a name; otherwise the host builds it from the
        // instance id, e.g. "002" gives "002TrevoPrint".
        app.serviceName = c.ns ? c.name : "";
        app.serviceDisplayName = c.ns ? c.displayName : "";
        // A fresh capture and host for each case, so an earlier case's text and state do not carry
        // over.
        output = std::make_unique<CapturedOutput>();
        host = MakeHost();
        EXPECT_TRUE(host->ServiceStartup(c.instanceId));
        EXPECT_EQ(host->ServiceName(), c.name);
        std::vector<std::string> expected;
        if (!c.installedBefore) expected.push_back("install " + c.name);
        expected.insert(expected.end(), std::begin(kStarting), std::end(kStarting));
        EXPECT_EQ(journal, expected);
        EXPECT_EQ(host->State(), ServiceState::StartPending);
        if (c.installedBefore) {
            EXPECT_EQ(output->Text(), "");
            continue;
        }
        ASSERT_EQ(manager.definitions.size(), 1u);
        const shell::ServiceDefinition& d = manager.definitions[0];
        EXPECT_EQ(d.displayName, c.displayName);
        EXPECT_EQ(d.program, "/opt/trevo/bin/veka");
        EXPECT_EQ(d.instanceId, c.execId);
        EXPECT_EQ(d.machineRoot, platform::MachineRoot());
        EXPECT_EQ(output->Text(), "Trevo Printing Module installed.\n");
    }
    // The fixture's sink records every box; a process the manager started shows none.
    EXPECT_TRUE(boxes.empty());
}

// A stop reports STOP_PENDING, begins the program's end and closes the window at once; every
// device shuts down before any goes (one that throws does not keep the others up), and only
// then is STOPPED reported.
TEST_F(ServiceHost, AStopIsPendingUntilEveryDeviceIsDown) {
    // Three file devices in the store, so the document makes three FakeDevices through the
    // recording constructor.
    for (const char* key : {"Device 01", "Device 02", "Device 03"}) PutDevice(key, "File");
    RecordingConstructor made;
    app.serviceMode = true;
    shell::CVekaDoc doc(app, made.Function());
    // Slot 1 (Device 02) throws on shut down; the expected journal still shows Device 03 shutting
    // down and all three deleted.
    static_cast<FakeDevice*>(doc.Device(1))->m_bThrowOnShutDown = true;
    EXPECT_FALSE(doc.OnCloseDocument());  // a service's window close before a stop: ignored

    manager.installed.insert("TrevoPrint");
    manager.watchdogMs = 0;
    host = MakeHost();
    // Copies the device journal into the shared one right after the close, so the shutdowns and
    // deletions fall between "close" and the stopped reports.
    closeDocument = [&] {
        const bool closed = doc.OnCloseDocument();
        journal.insert(journal.end(), made.journal.begin(), made.journal.end());
        return closed;
    };
    ASSERT_TRUE(host->ServiceStartup(""));
    host->Run();
    // Drops the startup and run reports, so only what the stop causes is compared.
    journal.clear();

    EXPECT_FALSE(platform::ProgramEnding());
    host->Stop();
    EXPECT_TRUE(app.stopRequested.load());
    EXPECT_TRUE(platform::ProgramEnding());
    // Once the end has begun, a wait asked for as infinite is cut down to kProgramEndWaitMs.
    EXPECT_EQ(platform::ProgramEndBounded(platform::INFINITE), platform::kProgramEndWaitMs);
    host->Stop();  // a second stop only repeats the state
    Pump();
    EXPECT_EQ(journal,
              (std::vector<std::string>{
                  "status 3 cp 4 hint 0 accept 1 exit 0", "close", "Device 01 shutdown",
                  "Device 02 shutdown", "Device 03 shutdown", "Device 01 deleted",
                  "Device 02 deleted", "Device 03 deleted", "status 1 cp 0 hint 0 accept 1 exit 0",
                  "status 1 cp 0 hint 0 accept 1 exit 0"}));
    EXPECT_EQ(host->State(), ServiceState::Stopped);
    EXPECT_EQ(host->ExitCode(), 0);
    EXPECT_TRUE(systemLog.empty());
}

// Started by hand, the process tells the user it is meant to be started by the manager and
// runs as a service all the same: a stop still closes it, with nothing reported.
TEST_F(ServiceHost, AProcessTheManagerDidNotStartSaysSoAndStillStops) {
    manager.installed.insert("TrevoPrint");
    manager.startedByManager = false;
    host = MakeHost();
    int closes = 0;
    // The close always succeeds, so the host is told it stopped after the one close.
    closeDocument = [&] { return ++closes > 0; };
    ASSERT_TRUE(host->ServiceStartup(""));
    EXPECT_EQ(boxes, std::vector<std::string>{CServiceHost::kNotAServiceText});
    EXPECT_FALSE(host->Connected());
    host->Run();
    host->Stop();
    Pump();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(journal, std::vector<std::string>{"close"});
    // A host that is not connected to the manager sends no status report at all, so the journal
    // holds only the close.
    EXPECT_TRUE(manager.statuses.empty());
}

// A report the manager refuses goes to the system log with its error, which becomes the
// exit code; a code whose low byte is 0 still ends the process as a failure.
TEST_F(ServiceHost, AFailedReportIsLoggedAndEndsTheProcessWithItsError) {
    manager.installed.insert("TrevoPrint");
    // Every status report fails with error 5: the first failure is logged, then a stopped report
    // carrying the error is tried and fails too, which gives the two pairs of log lines.
    manager.failures["status"] = platform::ERROR_ACCESS_DENIED;
    host = MakeHost();
    ASSERT_TRUE(host->ServiceStartup(""));
    EXPECT_EQ(systemLog, (std::vector<std::string>{"TrevoPrint error: 5", "SetServiceStatus",
                                                   "TrevoPrint error: 5", "SetServiceStatus"}));
    ASSERT_EQ(manager.statuses.size(), 2u);
    EXPECT_EQ(manager.statuses[1].state, ServiceState::Stopped);
    EXPECT_EQ(manager.statuses[1].exitCode, 5u);
    EXPECT_EQ(host->ExitCode(), 5);

    // The exit code is the error's low byte, except that a nonzero error whose low byte is 0
    // becomes 1: 0x100 gives 1, 1063 (0x427) gives 0x27, 0x12300 gives 1, and 0 stays 0.
    const struct {
        platform::DWORD error;
        int exitCode;
    } codes[] = {{0, 0}, {5, 5}, {0x100, 1}, {1063, 0x27}, {0x12300, 1}};
    for (const auto& c : codes) {
        platform::SetLastError(c.error);
        host->AddToMessageLog("text");
        EXPECT_EQ(host->ExitCode(), c.exitCode) << c.error;
    }
}

TEST_F(ServiceHost, TheWatchdogIsToldFromTheLoopTwiceAnInterval) {
    manager.installed.insert("TrevoPrint");
    // A 10000 ms watchdog; each 5000 ms advance followed by a pump adds exactly one pet.
    manager.watchdogMs = 10000;
    host = MakeHost();
    ASSERT_TRUE(host->ServiceStartup(""));
    host->Run();
    EXPECT_EQ(manager.statuses.back().state, ServiceState::Running);
    EXPECT_EQ(manager.statuses.back().controlsAccepted, shell::kAcceptStop);
    for (int i = 1; i <= 3; ++i) {
        clock.Advance(5000);
        Pump();
        EXPECT_EQ(manager.pets, i);
    }
    // After Stopped, a further interval brings no pet, so the count stays 3.
    host->Stopped();
    clock.Advance(5000);
    Pump();
    EXPECT_EQ(manager.pets, 3);
}

// Removal: what the user reads for each outcome, and the waits while a service stops.
TEST_F(ServiceHost, RemovalTellsEachOutcome) {
    using S = ServiceState;
    // failures maps a manager call to the error it returns; stopStates is what the fake reports
    // while the host polls a stopping service; sleeps is the number of poll waits, e.g. three
    // states give three sleeps, while a lasting StopPending makes the host give up after 1 +
    // kMaxStopPolls sleeps and still remove the service.
    const struct {
        const char* what;
        std::map<std::string, platform::DWORD> failures;
        bool installed;
        std::vector<S> stopStates;
        std::string text;
        int sleeps;
    } cases[] = {
        {"no manager",
         {{"open", platform::ERROR_ACCESS_DENIED}},
         true,
         {},
         "OpenSCManager failed - Access is denied. (0x5)\n",
         0},
        {"not installed",
         {},
         false,
         {},
         "OpenService failed - The specified service does not exist as an installed service. "
         "(0x424)\n",
         0},
        {"not running", {}, true, {}, "Trevo Printing Module removed.\n", 0},
        {"running",
         {},
         true,
         {S::StopPending, S::StopPending, S::Stopped},
         "\nTrevo Printing Module stopped.\nTrevo Printing Module removed.\n",
         3},
        {"never stops",
         {},
         true,
         {S::StopPending},
         "\nTrevo Printing Module failed to stop.\nTrevo Printing Module removed.\n",
         1 + CServiceHost::kMaxStopPolls},
        {"cannot delete",
         {{"delete", platform::ERROR_ACCESS_DENIED}},
         true,
         {},
         "DeleteService failed - Access is denied. (0x5)\n",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        journal.clear();
        manager.failures = c.failures;
        manager.installed =
            c.installed ? std::set<std::string>{"001TrevoPrint"} : std::set<std::string>{};
        manager.stopStates = c.stopStates;
        CapturedOutput out;
        shell::ServiceHooks hooks;
        hooks.out = out.File();
        int sleeps = 0;
        // Every wait must be exactly one stop-poll interval; any other length fails the case.
        hooks.sleep = [&](std::uint32_t ms) {
            EXPECT_EQ(ms, CServiceHost::kStopPollMs);
            ++sleeps;
        };
        // Removal needs no window, log or program hooks; only output and sleep are set.
        CServiceHost remover(app, manager, loop, std::move(hooks));
        remover.RemoveService("001TrevoPrint");
        EXPECT_EQ(out.Text(), c.text);
        EXPECT_EQ(sleeps, c.sleeps);
    }
}

// The argument bounds the result: with 31 the text comes back whole, with 30 nothing comes back
// rather than a cut text; an error with no system text also gives an empty string.
TEST(GetLastErrorText, TheSystemTextAndTheCodeWhenTheyFit) {
    platform::SetLastError(platform::ERROR_ACCESS_DENIED);
    EXPECT_EQ(shell::GetLastErrorText(), "Access is denied. (0x5)");
    EXPECT_EQ(shell::GetLastErrorText(31), "Access is denied. (0x5)");
    EXPECT_EQ(shell::GetLastErrorText(30), "");
    platform::SetLastError(0xDEAD);  // no text
    EXPECT_EQ(shell::GetLastErrorText(), "");
}
