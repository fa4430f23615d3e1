// A session over the fake host driver: a CSessionBase that keeps its log lines, and a
// fixture that points the plug-in folder at the fake drivers and holds their controls.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "session/QUILSessionConfig.h"
#include "session/QUILSessionState.h"
#include "session/SessionBase.h"
#include "support/FakeDriver.h"
#include "support/LogLines.h"

namespace sessiontest {

// Makes the session's protected hooks callable by tests. It answers every storage callback with
// nothing: no data, a length of 0, and false for configuration reads and stores.
class TestSession : public SessionNS::CSessionBase {
public:
    using CSessionBase::NeedToReconnect;
    using CSessionBase::OnGetCfgInfo;
    using CSessionBase::OnGetSessionData;
    using CSessionBase::OnStoreCfgInfo;
    using CSessionBase::OnStoreSessionChanges;

    // The driver's callbacks end before this class's parts go.
    ~TestSession() override { Terminate(); }

    void OnStoreSessionChanges(const char*, const char*, unsigned int) override {}
    // Setting the length to 0 tells the caller there are no session data; a null length is left
    // alone.
    void OnGetSessionData(const char*, char*, unsigned int* length) override {
        if (length != nullptr) {
            *length = 0;
        }
    }
    bool OnGetCfgInfo(const char*, const char*, char*, unsigned int*) override { return false; }
    bool OnStoreCfgInfo(const char*, const char*, const char*, unsigned int) override {
        return false;
    }

    // The QUIL state's options data of the active host.
    std::string OptionsData() {
        // m_StateLock guards m_pState against the driver's callback threads. The cast gives null
        // when the state is not a QUIL state, and the result is then empty.
        UTKTools::CGuard guard(m_StateLock);
        auto* state = dynamic_cast<SessionNS::CQUILSessionState*>(m_pState);
        if (state == nullptr) {
            return {};
        }
        const SessionNS::CStream data = state->GetOptionsData();
        // Copied by length, since options data may contain zero bytes.
        return data.empty()
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(data.data()), data.length());
    }

    // Returns a copy taken under the lock, so a caller can scan it while callbacks keep logging.
    std::vector<std::string> Lines() {
        std::lock_guard lock(m_linesMutex);
        return m_lines;
    }
    bool Logged(const std::string& text) { return support::AnyLineContains(Lines(), text); }

protected:
    // Lets the compiler check the format arguments: counting the implicit this, the format is
    // argument 4 and the variadics start at 5.
    [[gnu::format(printf, 4, 5)]] void Log(EPRIORITY priority, const char* context,
                                           const char* format, ...) override {
        char text[2048];
        va_list args;
        va_start(args, format);
        // Longer texts are cut to 2047 characters plus the terminator.
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::lock_guard lock(m_linesMutex);
        // Each line reads "<priority> <context>><text>", which Logged searches.
        m_lines.push_back(std::to_string(priority) + " " + context + ">" + text);
    }

private:
    std::mutex m_linesMutex;
    std::vector<std::string> m_lines;
};

// One family's fake driver, loaded by the test itself so that its counts outlive the
// session's unloading.
struct FakeDriverHandle {
    platform::DynamicLibrary library;
    // Bound from the library's FakeDriverControl export.
    support::IFakeDriverControl* (*control)() = nullptr;

    support::IFakeDriverControl& Open(const char* family) {
        // For example, "QUIL" opens <TREVO_FAKE_DRIVER_DIR>/QUILDRV.so.
        const std::string path = std::string(TREVO_FAKE_DRIVER_DIR) + "/" + family + "DRV.so";
        const platform::SymbolBinding bindings[] = {
            platform::BindSymbol("FakeDriverControl", control)};
        // A failed open or bind is recorded with the library's error text.
        EXPECT_TRUE(library.Open(path) && library.Bind(bindings)) << library.error();
        return *control();
    }
};

class SessionTest : public ::testing::Test {
protected:
    // Points the session's plug-in lookup at the fake drivers before any session loads one. It
    // then calls Reset on both, since tests read their counts as starting from this point.
    void SetUp() override {
        ::setenv("TREVO_PLUGIN_DIR", TREVO_FAKE_DRIVER_DIR, 1);
        quil = &quilHandle.Open("QUIL");
        zel = &zelHandle.Open("ZEL");
        quil->Reset();
        zel->Reset();
        config.SetLNIATA("ABC123");
        config.SetDefaultHost("host1");
    }
    // Waits for the fake drivers' callback threads, so none runs after the test's objects are
    // gone.
    void TearDown() override {
        quil->JoinCallbacks();
        zel->JoinCallbacks();
    }

    FakeDriverHandle quilHandle;
    FakeDriverHandle zelHandle;
    support::IFakeDriverControl* quil = nullptr;
    support::IFakeDriverControl* zel = nullptr;
    // The QUIL configuration for route R1 that tests connect with; SetUp gives it LNIATA ABC123
    // and default host host1.
    SessionNS::CQUILSessionConfig config{"R1"};
};

}  // namespace sessiontest
