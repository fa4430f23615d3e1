/*
 * Drives CSessionBase through TestSession against fake QUIL and ZEL drivers. Their controls script
 * connect outcomes, queue and announce messages, set link flags, and count library and object
 * lifetimes. Tests cover loading and unloading of driver libraries, blocking, timed and
 * non-blocking connects, request end bytes, receive errors, session information, and calls made
 * without a driver. Time comes from a fake clock: a test waits until the session blocks in a timed
 * wait, then advances exact milliseconds. Driver callbacks run on the driver's threads, so tests
 * call JoinCallbacks before looking at what those callbacks changed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "SessionFixture.h"
#include "platform/Process.h"
#include "session/ZELSessionConfig.h"
#include "support/FakeClockScope.h"
#include "support/ProgramEndScope.h"
#include "support/TempRoot.h"

namespace {

using namespace SessionNS;
using sessiontest::SessionTest;
using sessiontest::TestSession;

// An empty stream gives an empty string without reading data().
std::string Bytes(const CStream& stream) {
    return stream.empty()
               ? std::string()
               : std::string(reinterpret_cast<const char*>(stream.data()), stream.length());
}

// Runs call and returns the error of any CExceptionBase it throws, or COMM_NO_ERROR if it throws
// none. When text is given, the exception's message is stored there. Other exception types pass
// through.
COMMError FailureOf(const std::function<void()>& call, std::string* text = nullptr) {
    try {
        call();
    } catch (const CExceptionBase& e) {
        if (text != nullptr) {
            *text = e.what();
        }
        return e.error();
    }
    return COMM_NO_ERROR;
}

// The first Connect loads and initialises the library, and the second shares it (InitCount 1) but
// gets its own driver object. Destroying one of two sessions deletes its object but terminates
// nothing. The last session's Terminate ends the library, and a repeated Terminate changes no
// count. A later session loads the library afresh, so InitCount reaches 2.
TEST_F(SessionTest, DriverLibraryIsLoadedOnceAndUnloadedWithTheLastSession) {
    auto first = std::make_unique<TestSession>();
    auto second = std::make_unique<TestSession>();
    first->Connect(config, nullptr, 0);
    second->Connect(config, nullptr, 0);
    EXPECT_EQ(quil->InitCount(), 1);
    EXPECT_EQ(quil->CreatedCount(), 2);
    first.reset();
    EXPECT_EQ(quil->TerminateCount(), 0);
    EXPECT_EQ(quil->DeletedCount(), 1);
    second->Terminate();
    second->Terminate();  // once is enough
    EXPECT_EQ(quil->TerminateCount(), 1);
    EXPECT_EQ(quil->DeletedCount(), 2);
    second.reset();
    TestSession third;
    third.Connect(config, nullptr, 0);
    EXPECT_EQ(quil->InitCount(), 2);
}

// Whether a thread of this process bears the name.
bool ThreadRuns(const std::string& name) {
    // Each entry of /proc/self/task is one thread of this process, and its comm file holds the
    // thread's name, which Linux cuts to 15 characters.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        if (std::getline(std::ifstream(task.path() / "comm"), comm) && comm == name) return true;
    }
    return false;
}

// The last session's end leaves a driver loaded while it awaits hosts' answers to ended
// sessions (its end would drop them): a session meanwhile uses it as it is, and it is ended
// once nothing is awaited, or as the program ends, when its end waits for them itself. The
// thread that looks at it every moment ends with it, whatever ended meanwhile.
TEST_F(SessionTest, ADriverAwaitingAnswersStaysLoadedUntilTheyAreIn) {
    // seen counts the timed waits already observed, so each look waits for a later one and then
    // moves the clock 1000 ms past it.
    constexpr std::uint64_t kPastALook = 1000;
    support::FakeClockScope clock;
    support::ProgramEndScope end;
    std::uint64_t seen = 0;
    const auto look = [&] {
        ASSERT_TRUE(clock.WaitForNewTimedWait(seen)) << "nothing looks at the kept driver";
        clock.Advance(kPastALook);
    };
    quil->SetAwaitedAnswers(1);
    // The temporary session is destroyed at the end of this statement, so it is the last session
    // ending while one answer is awaited.
    std::make_unique<TestSession>()->Connect(config, nullptr, 0);
    ASSERT_NO_FATAL_FAILURE(look());
    ASSERT_TRUE(clock.WaitForNewTimedWait(seen)) << "the kept driver was not looked at again";
    EXPECT_EQ(quil->TerminateCount(), 0) << "ended while an answer was awaited";
    {
        // Connecting while the library is kept reuses it, so InitCount stays at 1.
        TestSession meanwhile;
        meanwhile.Connect(config, nullptr, 0);
        EXPECT_EQ(quil->InitCount(), 1) << "the kept driver was not used";
    }
    EXPECT_EQ(quil->TerminateCount(), 0);
    // Once nothing is awaited, the next moment's look ends the driver, and its unloader thread
    // exits.
    quil->SetAwaitedAnswers(0);
    clock.Advance(kPastALook);
    EXPECT_TRUE(support::Eventually([&] { return quil->TerminateCount() == 1; }))
        << "the driver was kept after the answers were in";
    EXPECT_TRUE(support::Eventually([] { return !ThreadRuns("driver-unload"); }))
        << "the unloader looked on with nothing kept";

    // The next session initialises the library again, and its end keeps the library once more
    // because an answer is awaited.
    quil->SetAwaitedAnswers(1);
    std::make_unique<TestSession>()->Connect(config, nullptr, 0);
    EXPECT_EQ(quil->InitCount(), 2);
    EXPECT_EQ(quil->TerminateCount(), 1);
    // After the program end begins, the next look terminates the kept driver although an answer is
    // still awaited.
    platform::BeginProgramEnd();
    ASSERT_NO_FATAL_FAILURE(look());
    EXPECT_TRUE(support::Eventually([&] { return quil->TerminateCount() == 2; }))
        << "the kept driver was not ended as the program ended";
    // With the program ending, the last session's end terminates the driver at once instead of
    // keeping it.
    std::make_unique<TestSession>()->Connect(config, nullptr, 0);
    EXPECT_EQ(quil->TerminateCount(), 3) << "the last session's end kept it as the program ended";
    EXPECT_TRUE(support::Eventually([] { return !ThreadRuns("driver-unload"); }));
}

// A library fails to start in two ways: the fake driver's DLLInit answers 0, or a module lacking
// the driver's exports sits under the driver's file name. Both fail Connect with
// COMM_ERR_MISSINGDLL, and no driver object is created.
TEST_F(SessionTest, ALibraryThatCannotStartIsNoDriver) {
    support::TempRoot root;
    std::filesystem::create_directories(root / "plugins");
    // A module without the driver's exports stands in for the driver.
    std::filesystem::copy_file(std::filesystem::path(TREVO_PLUGIN_OUTPUT) / "ToolkitProbeA.so",
                               root / "plugins/QUILDRV.so");
    struct Case {
        const char* name;
        std::string folder;
        int initResult;
    };
    // In the second case the copied module is the one loaded, so the fake's init result plays no
    // part.
    const Case cases[] = {{"DLLInit answers 0", TREVO_FAKE_DRIVER_DIR, 0},
                          {"no DLLInit", (root / "plugins").string(), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("TREVO_PLUGIN_DIR", c.folder.c_str(), 1);
        quil->SetInitResult(c.initResult);
        TestSession session;
        std::string text;
        EXPECT_EQ(FailureOf([&] { session.Connect(config, nullptr, 0); }, &text),
                  COMM_ERR_MISSINGDLL);
        // The message names the driver with a .DLL suffix, although the file looked up ends in
        // .so.
        EXPECT_EQ(text, "Unable to load Driver \"QUILDRV.DLL\". Returning COMM_ERR_MISSINGDLL");
        EXPECT_EQ(session.GetLastSessionError(), COMM_ERR_MISSINGDLL);
        // With -1 the text returned is that of the last error, COMM_ERR_MISSINGDLL.
        EXPECT_EQ(std::string(session.GetSessionErrorString(-1)),
                  "The connect operation failed because the required DLL was not located");
    }
    EXPECT_EQ(quil->CreatedCount(), 0);
}

// The driver's OnConnect may come from another thread at any time, or before ConnectToHost
// has even returned: the outcome it reports stands either way.
constexpr struct {
    const char* name;
    bool callbackFirst;
} kConnectOrders[] = {{"OnConnect from a thread of the driver", false},
                      {"OnConnect before ConnectToHost returns", true}};

// Connect with 5 seconds blocks until the driver answers. ScriptConnect gives what ConnectToHost
// returns, then what OnConnect reports. WAITING then 0 succeeds and carries the driver's options
// data into the state. WAITING then a failure throws it and sets the reconnect flag. An error
// returned at once by ConnectToHost throws with its own message.
TEST_F(SessionTest, BlockingConnectWaitsForTheDriversAnswer) {
    for (const auto& order : kConnectOrders) {
        SCOPED_TRACE(order.name);
        quil->Reset();
        quil->SetConnectCallbackFirst(order.callbackFirst);
        TestSession session;
        quil->ScriptConnect(COMM_WAITING, 0);
        quil->SetOptionsData(std::string("\x01\x02\x00\x03", 4));
        session.Connect(config, nullptr, 5);
        EXPECT_FALSE(session.NeedToReconnect());
        // The four bytes include a zero, so they must come through by length.
        EXPECT_EQ(session.OptionsData(), std::string("\x01\x02\x00\x03", 4));
        EXPECT_TRUE(session.Logged("Blocking Connect Returning COMM_NO_ERROR"));

        quil->ScriptConnect(COMM_WAITING, COMM_CONNECT_FAILED);
        std::string text;
        EXPECT_EQ(FailureOf([&] { session.Connect(config, nullptr, 5); }, &text),
                  COMM_CONNECT_FAILED);
        EXPECT_EQ(text, "Blocking Connect Returning COMM_CONNECT_FAILED");
        EXPECT_TRUE(session.NeedToReconnect());

        quil->ScriptConnect(COMM_ERR_BADAPIOPTION, -1);
        EXPECT_EQ(FailureOf([&] { session.Connect(config, nullptr, 5); }, &text),
                  COMM_ERR_BADAPIOPTION);
        EXPECT_EQ(text, "Error on ConnectToHost. Returning COMM_ERR_BADAPIOPTION");
        EXPECT_EQ(quil->CreatedCount(), 1);  // the driver object is used again
    }
}

TEST_F(SessionTest, BlockingConnectTimesOutAfterItsSeconds) {
    support::FakeClockScope clock;
    TestSession session;
    // In this test, -1 leaves the connect without an answer.
    quil->ScriptConnect(COMM_WAITING, -1);
    auto connect = std::async(std::launch::async, [&] {
        return FailureOf([&] { session.Connect(config, nullptr, 5); });
    });
    // Waits until Connect sits in its timed wait before moving the clock.
    ASSERT_TRUE(clock.WaitForTimedWaiters(1));
    // At 4999 ms Connect is still waiting; one more millisecond reaches the 5 seconds, and Connect
    // fails with COMM_ERR_TIMEOUT.
    clock.Advance(4999);
    EXPECT_EQ(connect.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    clock.Advance(1);
    EXPECT_EQ(connect.get(), COMM_ERR_TIMEOUT);
    EXPECT_TRUE(session.Logged("COMM_ERR_TIMEOUT on Connect"));
}

// With 0 seconds, Connect returns before the outcome is known. Once callbacks are joined, a failed
// outcome sets the reconnect flag and the last error, and a later success clears both.
TEST_F(SessionTest, NonBlockingConnectLearnsItsOutcomeLater) {
    for (const auto& order : kConnectOrders) {
        SCOPED_TRACE(order.name);
        quil->Reset();
        quil->SetConnectCallbackFirst(order.callbackFirst);
        TestSession session;
        quil->ScriptConnect(COMM_WAITING, COMM_CONNECT_FAILED);
        session.Connect(config, nullptr, 0);
        quil->JoinCallbacks();
        EXPECT_TRUE(session.NeedToReconnect());
        EXPECT_EQ(session.GetLastSessionError(), COMM_CONNECT_FAILED);
        quil->ScriptConnect(COMM_WAITING, 0);
        session.Connect(config, nullptr, 0);
        quil->JoinCallbacks();
        EXPECT_FALSE(session.NeedToReconnect());
        EXPECT_EQ(session.GetLastSessionError(), COMM_NO_ERROR);
    }
}

// LNIATA "000000" gets a numbered session ID that rises by one with each Connect. Its part above
// 100000 matches the process ID modulo 42949. A named LNIATA gets 0.
TEST_F(SessionTest, PooledTerminalsGetNumberedIdentifiers) {
    TestSession session;
    config.SetLNIATA("000000");
    session.Connect(config, nullptr, 0);
    const unsigned long first = session.GetSessionID();
    session.Connect(config, nullptr, 0);
    EXPECT_EQ(session.GetSessionID(), first + 1);
    EXPECT_EQ(first / 100000 % 42949, platform::GetCurrentProcessId() % 42949);
    config.SetLNIATA("ABC123");
    session.Connect(config, nullptr, 0);
    EXPECT_EQ(session.GetSessionID(), 0u);
}

// Connecting with a ZEL configuration deletes the QUIL object through the QUIL library and creates
// one through the ZEL library. The later Terminate deletes the ZEL object through its own library.
TEST_F(SessionTest, ChangingTheFamilyReplacesTheDriverObjectThroughItsOwnLibrary) {
    TestSession session;
    session.Connect(config, nullptr, 0);
    CZELSessionConfig zelConfig("R2");
    zelConfig.SetHostAddress("gw");
    session.Connect(zelConfig, nullptr, 0);
    EXPECT_EQ(quil->DeletedCount(), 1);
    EXPECT_EQ(zel->CreatedCount(), 1);
    EXPECT_STREQ(session.GetState()->GetString("PROTOCOL"), "ZEL");
    session.Terminate();
    EXPECT_EQ(zel->DeletedCount(), 1);
}

// Without translation, a request already ending in 0x6D or 0x4E goes out unchanged, while one
// ending in 0x5F gets 0x4E appended. Calls() records each send with its bytes in hex. Both Send
// and EnqueueToDriver refuse an empty request.
TEST_F(SessionTest, UntranslatedRequestsEndInAnEom) {
    TestSession session;
    session.Connect(config, nullptr, 0);
    struct Case {
        std::string request;
        std::string sent;
    };
    const Case cases[] = {
        {"\xC1\x6D", "SendToHost C16D"},
        {"\xC1\x4E", "SendToHost C14E"},
        {"\xC1\x5F", "SendToHost C15F4E"},
    };
    for (const Case& c : cases) {
        CRequest request;
        request.data.set(reinterpret_cast<const unsigned char*>(c.request.data()),
                         c.request.size());
        session.Send(request);
        EXPECT_EQ(quil->Calls().back(), c.sent);
    }
    CRequest empty;
    EXPECT_EQ(FailureOf([&] { session.Send(empty); }), COMM_ERR_BADINPUT);
    EXPECT_EQ(FailureOf([&] { session.EnqueueToDriver(empty); }), COMM_ERR_BADINPUT);

    // Turning translation on twice logs it once, as the count below checks.
    session.SetTranslationMode(1);
    session.SetTranslationMode(1);
    int turnedOn = 0;
    for (const std::string& line : session.Lines()) {
        turnedOn += line.find("Translation turned ON") != std::string::npos;
    }
    EXPECT_EQ(turnedOn, 1);
    // With translation on, each text goes out ending in exactly one 4E.
    for (const char* text : {"HELLO", "HELLO+", "A"}) {
        CRequest request;
        request.data.set(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
        session.EnqueueToDriver(request);
        const std::string sent = quil->Calls().back();
        ASSERT_GE(sent.size(), 4u);
        EXPECT_EQ(sent.substr(sent.size() - 2), "4E") << sent;
        EXPECT_NE(sent.substr(sent.size() - 4), "4E4E") << sent;
    }
}

// A 2-second receive with nothing announced times out at 2000 ms on the fake clock, whose scope
// ends before the next part.
TEST_F(SessionTest, TimedReceiveWaitsForAnAnnouncedMessage) {
    TestSession session;
    session.Connect(config, nullptr, 0);
    {
        support::FakeClockScope clock;
        CResponse response;
        auto receive = std::async(std::launch::async,
                                  [&] { return FailureOf([&] { session.Receive(response, 2); }); });
        ASSERT_TRUE(clock.WaitForTimedWaiters(1));
        clock.Advance(2000);
        EXPECT_EQ(receive.get(), COMM_ERR_TIMEOUT);
    }
    // Announce(0) tells the session a message is ready, so the next timed receive takes it.
    quil->QueueMessage("\xC1\xC2\x4E");
    quil->Announce(0);
    CResponse response;
    session.Receive(response, 2);
    EXPECT_EQ(Bytes(response.data), "\xC1\xC2\x4E");

    // A message announced before the link went is still taken; then "not connected".
    quil->QueueMessage("\xC3\x4E");
    quil->Announce(0);
    quil->JoinCallbacks();
    // The link goes down only after the announcement's callback has run.
    quil->SetLink(false, true);
    session.Receive(response, 2);
    EXPECT_EQ(Bytes(response.data), "\xC3\x4E");
    std::string text;
    EXPECT_EQ(FailureOf([&] { session.Receive(response, 2); }, &text), COMM_ERR_RECONNECT);
    EXPECT_EQ(text, "Host not connected. Returning COMM_ERR_RECONNECT");
    // An untimed receive on the same link reports COMM_NO_RECV_DATA from RecvFromHost instead.
    EXPECT_EQ(FailureOf([&] { session.Receive(response); }, &text), COMM_NO_RECV_DATA);
    EXPECT_EQ(text, "Error on RecvFromHost. Returning COMM_NO_RECV_DATA");
}

// With nothing announced, a blocking receive on a link that cannot deliver fails at once with
// what is wrong with the link, checked in this order.
TEST_F(SessionTest, TimedReceiveNamesWhatKeepsTheLinkFromDelivering) {
    // Each row gives the link's connected and available flags, and whether a disconnect sets the
    // reconnect flag first.
    struct Row {
        const char* name;
        bool connected;
        bool available;
        bool reconnectNeeded;
        COMMError error;
        const char* text;
    };
    // Not being connected wins over host unavailability (third row). The reconnect flag is
    // reported only while the link is connected and available.
    const Row rows[] = {
        {"host not available", true, false, false, COMM_ERR_HOSTUNAVAIL,
         "Host not available. Returning COMM_ERR_HOSTUNAVAIL"},
        {"not connected", false, true, false, COMM_ERR_RECONNECT,
         "Host not connected. Returning COMM_ERR_RECONNECT"},
        {"not connected, host not available", false, false, false, COMM_ERR_RECONNECT,
         "Host not connected. Returning COMM_ERR_RECONNECT"},
        {"connected and available, a reconnect needed", true, true, true, COMM_ERR_RECONNECT,
         "Need to re-connect. Returning COMM_ERR_RECONNECT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        quil->Reset();
        TestSession session;
        session.Connect(config, nullptr, 0);
        ASSERT_FALSE(session.NeedToReconnect());
        if (row.reconnectNeeded) {
            // The driver's disconnect callback sets the flag that the last row reports.
            quil->FireDisconnect(COMM_CONNECTION_RESET);
            quil->JoinCallbacks();
            ASSERT_TRUE(session.NeedToReconnect());
        }
        quil->SetLink(row.connected, row.available);
        CResponse response;
        std::string text;
        EXPECT_EQ(FailureOf([&] { session.Receive(response, 2); }, &text), row.error);
        EXPECT_EQ(text, row.text);
    }
}

// Three announcements lead ClearReceiveQueue to call RecvFromHost three times, once per message,
// and it leaves no error.
TEST_F(SessionTest, ClearReceiveQueueTakesEveryAnnouncedMessage) {
    TestSession session;
    session.Connect(config, nullptr, 0);
    for (int i = 0; i < 3; ++i) {
        quil->QueueMessage("\xC1\x4E");
        quil->Announce(0);
    }
    quil->JoinCallbacks();
    session.ClearReceiveQueue();
    int received = 0;
    for (const std::string& call : quil->Calls()) {
        received += call == "RecvFromHost";
    }
    EXPECT_EQ(received, 3);
    EXPECT_EQ(session.GetLastSessionError(), COMM_NO_ERROR);
}

// An announcement with COMM_ERR_RECONNECT and session information updates the state's LNIATA and
// LID from the text and sets the reconnect flag. The next, with COMM_SEND_FAILED, leaves LNIATA
// XYZ789 in place. One with 0 clears the flag, and GetSessionInfo returns the last text given.
TEST_F(SessionTest, SessionInformationUpdatesLniataAndLockId) {
    TestSession session;
    session.Connect(config, nullptr, 0);
    quil->SetSessionInfo("PROTOCOL=QUIL/RID=010203LID=0A0B0C0DLNIATA=XYZ789HOSTSYS=H1");
    quil->Announce(COMM_ERR_RECONNECT);
    quil->JoinCallbacks();
    EXPECT_STREQ(session.GetState()->GetLNIATA(), "XYZ789");
    EXPECT_STREQ(session.GetState()->GetString("LID"), "0A0B0C0D");
    EXPECT_TRUE(session.NeedToReconnect());
    quil->SetSessionInfo("PROTOCOL=QUIL/LNIATA=QQQQ");
    quil->Announce(COMM_SEND_FAILED);
    quil->JoinCallbacks();
    EXPECT_STREQ(session.GetState()->GetLNIATA(), "XYZ789");
    EXPECT_TRUE(session.NeedToReconnect());  // 1002 leaves the flag
    quil->Announce(0);
    quil->JoinCallbacks();
    EXPECT_FALSE(session.NeedToReconnect());
    EXPECT_EQ(std::string(session.GetSessionInfo()), "PROTOCOL=QUIL/LNIATA=QQQQ");
    // The host session address comes back at its full 255 characters.
    EXPECT_EQ(std::string(session.GetHostSessionAddr()), std::string(255, 'h'));
}

// Before any Connect, queries answer 0 or null and each command throws its own code. OnDisconnect
// still records the error and sets the reconnect flag.
TEST_F(SessionTest, QueriesAndSwitchesWithoutADriver) {
    TestSession session;
    EXPECT_EQ(session.IsHostConnected(), 0);
    EXPECT_EQ(session.GetSessionInfo(), nullptr);
    EXPECT_EQ(session.SetHostDriverOption(2, 1), 0);
    EXPECT_EQ(FailureOf([&] { session.Disconnect(); }), COMM_ERR_OUTOFMEMORY);
    EXPECT_EQ(FailureOf([&] { session.SetTranslationMode(1); }), COMM_ERR_RECONNECT);
    EXPECT_EQ(FailureOf([&] { session.WorkHostQueue(); }), COMM_ERR_NOCONNECTION);
    EXPECT_EQ(FailureOf([&] { session.GetState(); }), COMM_ERR_RECONNECT);
    session.OnDisconnect(COMM_CONNECTION_RESET);
    EXPECT_TRUE(session.NeedToReconnect());
    EXPECT_EQ(session.GetLastSessionError(), COMM_CONNECTION_RESET);

    // After Connect the option call answers 1 and commands reach the driver, which records them by
    // name; Disconnect sets the reconnect flag.
    session.Connect(config, nullptr, 0);
    EXPECT_EQ(session.SetHostDriverOption(2, 1), 1);
    session.AccumulateMsgSegments(1);
    EXPECT_EQ(quil->Calls().back(), "SetAccumulationMode 1");
    session.Disconnect();
    EXPECT_TRUE(session.NeedToReconnect());
    EXPECT_EQ(quil->Calls().back(), "DisconnectFromHost");
}

}  // namespace
