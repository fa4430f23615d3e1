// The keyed values under the configurations and the states: the texts a key and a count
// give, and what copying, forcing and overriding carry.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "session/ARLOSessionConfig.h"
#include "session/ARLOSessionState.h"
#include "session/Exceptions.h"
#include "session/QUILSessionConfig.h"
#include "session/QUILSessionState.h"
#include "session/ZELSessionConfig.h"
#include "session/ZELSessionState.h"
#include "support/TempRoot.h"

namespace {

using namespace SessionNS;

// The code and text of the argument failure of `call`, or "" when it succeeds.
std::string Failure(const std::function<void()>& call) {
    // Only CArgumentException is caught, so any other exception escapes and fails the test. The
    // result is the numeric code, a space and the message, such as "1019 …".
    try {
        call();
    } catch (const CArgumentException& e) {
        return std::to_string(static_cast<int>(e.error())) + " " + e.what();
    }
    return "";
}

// Three configurations and three states go through one table. Each is wrapped in a Keyed that
// calls SetString and GetString through its base class, so the same rows check every derived type.
TEST(SessionValuesTest, KeysAndCountedTextsFollowEachBase) {
    CQUILSessionConfig quil("R1");
    CARLOSessionConfig arlo("R2");
    CZELSessionConfig zel("R3");
    CQUILSessionState quilState;
    CARLOSessionState arloState;
    CZELSessionState zelState;
    struct Keyed {
        const char* name;
        std::function<void(const char*, const char*, int)> set;
        std::function<std::string(const char*)> get;
        bool config;
    };
    // The lambdas hold references to the objects declared above, which outlive all because all is
    // used only inside this test. config selects which base's failure text is expected.
    const auto config = [](const char* name, CSessionConfigBase& c) {
        return Keyed{name, [&c](const char* k, const char* v, int n) { c.SetString(k, v, n); },
                     [&c](const char* k) { return std::string(c.GetString(k)); }, true};
    };
    const auto state = [](const char* name, CSessionStateBase& s) {
        return Keyed{name, [&s](const char* k, const char* v, int n) { s.SetString(k, v, n); },
                     [&s](const char* k) { return std::string(s.GetString(k)); }, false};
    };
    const Keyed all[] = {config("QUIL config", quil),    config("ARLO config", arlo),
                         config("ZEL config", zel),      state("QUIL state", quilState),
                         state("ARLO state", arloState), state("ZEL state", zelState)};
    // stored is value cut to length characters and also cut at an embedded NUL: {"AB\0CD", 5}
    // stores "AB", length 40 on six characters stores all six, and a null value stores "".
    const struct {
        const char* value;
        int length;
        const char* stored;
    } counted[] = {
        {"ABCDEF", 0, ""},       {"ABCDEF", 1, "A"},       {"ABCDEF", 4, "ABCD"},
        {"ABCDEF", 6, "ABCDEF"}, {"ABCDEF", 40, "ABCDEF"}, {"AB\0CD", 5, "AB"},
        {nullptr, 4, ""},
    };
    for (const Keyed& k : all) {
        SCOPED_TRACE(k.name);
        for (const auto& c : counted) {
            SCOPED_TRACE(c.length);
            // Every row writes the same key, so each check also shows that the new text replaced
            // the previous row's text.
            k.set("LNIATA", c.value, c.length);
            EXPECT_EQ(k.get("LNIATA"), c.stored);
        }
        // An empty key is refused with code 1019 for both kinds, but the message names a different
        // base class.
        EXPECT_EQ(Failure([&] { k.set("", "X", 1); }),
                  k.config ? "1019 CSessionConfigBase::_SetValue(CString): KeyName may not be empty"
                           : "1019 CSessionStateBase::_SetValue: KeyName may not be empty");
        // A negative count: a configuration refuses it and keeps its value; a state takes
        // the count as unsigned and stores the whole text.
        k.set("LNIATA", "OLD", 3);
        // OLD was stored just before, so a refused write shows up as an unchanged value.
        const std::string negative = Failure([&] { k.set("LNIATA", "NEW123", -1); });
        if (k.config) {
            EXPECT_EQ(negative,
                      "1019 CSessionConfigBase::_SetValue(Length): Length may not be a negative "
                      "value. -1");
            EXPECT_EQ(k.get("LNIATA"), "OLD");
        } else {
            EXPECT_EQ(negative, "");
            EXPECT_EQ(k.get("LNIATA"), "NEW123");
        }
    }
}

// Writes route R1 to an INI file under the temporary root's windows directory, reads it through
// the adapter, and fills a ZEL configuration from it before each test.
class SessionValuesFillTest : public support::TempRootTest {
protected:
    void SetUp() override {
        root.WriteFile("windows/SESSION.INI", "[R1]\nPROTOCOL=ZEL\nHOSTADDRESS=filehost\nPORT=7\n");
        adapter.SetFileName("SESSION.INI");
        // Read is expected to return 1 here; the tests depend on the filled values.
        ASSERT_EQ(adapter.Read(), 1);
        filled.Fill(adapter);  // clean values, LNIATA and SERVERMODE empty
    }
    UTKTools::CConfigFileAdapter adapter;
    CZELSessionConfig filled{"R1"};
};

TEST_F(SessionValuesFillTest, ConfigurationCopiesKeepFlagsAndForcingTakesOnlyEmptyValues) {
    CZELSessionConfig copy("OTHER");
    copy.SetString("EXTRA", "x", 1);
    // Assignment also carries the route name, R1 here, over the copy's own OTHER.
    copy = filled;
    EXPECT_STREQ(copy.GetString("EXTRA"), "");  // the copy replaces the whole map
    EXPECT_STREQ(copy.GetRouteName(), "R1");
    // LNIATA is set after the copy, so it counts as set by the program; ForceOverrides then acts
    // on the values that are still empty.
    copy.SetLNIATA("PROG01");
    copy.ForceOverrides();

    CZELSessionConfig target("R1");
    target.SetHostAddress("mine");
    target.SetPortA(9);
    target.SetServerMode(true);
    // Override carries only the source's set or forced values. Values that are clean in the source
    // leave the target's own values alone.
    target.Override(copy);
    EXPECT_STREQ(target.GetHostAddress(), "mine");  // clean in the file, so not carried
    // Port 7 came clean from the file, so the target keeps its 9.
    EXPECT_EQ(target.GetPort(), 9u);
    EXPECT_STREQ(target.GetLNIATA(), "PROG01");        // set by the program
    // The target set SERVERMODE to true, but the source's empty value was forced and replaces it.
    EXPECT_STREQ(target.GetString("SERVERMODE"), "");  // empty, forced
}

TEST_F(SessionValuesFillTest, StateCopiesKeepFlagsAndForcingTakesOnlyEmptyValues) {
    CZELSessionState state;
    // Port 7 also comes clean from the configuration, which is why the target's port stays
    // unchanged below.
    state.Fill(filled);  // clean: host and port from the configuration, LNIATA and switches empty
    CZELSessionState copy;
    copy.SetString("EXTRA", "x", 1);
    copy = state;
    EXPECT_STREQ(copy.GetString("EXTRA"), "");
    EXPECT_STREQ(copy.GetHostAddress(), "filehost");
    // Translation is set after the copy, so it is carried. LNIATA and message accumulation stay
    // empty and are forced, so they wipe the target's T1 and true.
    copy.SetTranslation(true);
    copy.ForceOverrides();

    CZELSessionState target;
    target.SetHostAddress("mine");
    target.SetLNIATA("T1");
    target.SetMessageAccumulation(true);
    target.Override(copy);
    EXPECT_STREQ(target.GetHostAddress(), "mine");
    // The target never set a port and the source's 7 is clean, so the value is still 0.
    EXPECT_EQ(target.GetPort(), 0u);
    EXPECT_TRUE(target.GetTranslation());
    EXPECT_STREQ(target.GetLNIATA(), "");
    EXPECT_FALSE(target.GetMessageAccumulation());
}

}  // namespace
