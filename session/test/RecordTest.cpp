/*
 * Checks the text records that the QUIL, ARLO and ZEL session configurations and states write and
 * read. It pins exact bytes for set fields, round trips through the reading constructors, the
 * error code and message each malformed record raises, and what a reader keeps before it fails. It
 * also covers keyed access by field name, filling configurations from an INI file under a
 * temporary root, and Override between objects of one family. Records are compared as text through
 * Text and built from text through Record, so expected bytes can be written as string literals.
 */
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

// A stream with no buffer maps to an empty string instead of building from a null pointer.
// Otherwise exactly length() bytes are copied, so embedded zero bytes survive.
std::string Text(const CStream& stream) {
    return stream.data() == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(stream.data()), stream.length());
}

// Uses size() rather than stopping at a zero byte, so a record may hold any bytes, and an empty
// string gives a zero-length stream.
CStream Record(const std::string& text) {
    return CStream(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Serialises, rebuilds from the record and serialises again: both records are the same.
template <typename T>
std::string RoundTrip(T& object) {
    // The first record also serves as the expected text of the rebuilt object's record, so any
    // field the reader drops or misreads shows up as a difference.
    const std::string first = Text(object.Serialize());
    CStream record = Record(first);
    // T needs a constructor taking a CStream&, which reads the whole record.
    T back(record);
    EXPECT_EQ(Text(back.Serialize()), first);
    return first;
}

TEST(RecordTest, EveryClassRoundTripsWithAndWithoutItsBaseTerminator) {
    // Each object is built twice: once with only family fields set, and once also with the base
    // setting whose entry ends the base part. As the expected records show, that entry is "77"
    // (server mode) for configurations and "59" (encoding) for states.
    for (const bool terminated : {false, true}) {
        SCOPED_TRACE(terminated ? "with 59/77" : "without 59/77");
        CQUILSessionConfig quil("R1");
        quil.SetLNIATA("ABC123");
        quil.SetHostPort(30031);
        quil.SetDevType("PRINTER");
        quil.SetAutoBid(true);
        quil.SetDefaultConxVerify(true);
        quil.SetSocketLoggingThreshold(static_cast<CSessionConfigBase::EPRIORITY>(0));
        if (terminated) {
            quil.SetServerMode(true);
        }
        // Server mode on adds "7711" and ARLO's off adds "7710", so the value is one digit with a
        // one-digit length before it. The port 30031 appears as 754F.
        EXPECT_EQ(RoundTrip(quil), std::string("301002R1026ABC123") + (terminated ? "7711" : "") +
                                       "10000004754F4111647PRINTER66115611");

        CARLOSessionConfig arlo("R2");
        arlo.SetLB1("lb-one");
        arlo.SetLBPort(3000);
        arlo.SetKeepAlive(true);
        arlo.SetPoolClass("PC");
        arlo.SetDrvLogInterface(CSessionConfigBase::PRIORITIZED);
        if (terminated) {
            arlo.SetServerMode(false);
        }
        EXPECT_EQ(RoundTrip(arlo), std::string("201002R204205") + (terminated ? "7710" : "") +
                                       "30006lb-one32000003BB811113302PC");

        CZELSessionConfig zel("R3");
        zel.SetHostAddress("gw");
        zel.SetPortA(4000);
        if (terminated) {
            zel.SetServerMode(true);
        }
        // ZEL's configuration is only round-tripped here; its exact bytes are pinned in
        // ZelConfigurationVector.
        RoundTrip(zel);

        CQUILSessionState quilState;
        quilState.SetActiveHost("HOSTB");
        quilState.SetDefaultHost("HOSTA");
        quilState.SetPortA(30031);
        quilState.SetLNIATA("ABC123");
        quilState.SetLockID(255);
        quilState.SetState('1');
        quilState.SetTranslation(true);
        if (terminated) {
            quilState.SetEncoding(CSessionStateBase::ANSI);
        }
        // Three bytes ending in a zero, so the record must carry binary data by its length, not up
        // to a zero byte.
        const unsigned char options[] = {0x01, 0xAB, 0x00};
        quilState.SetOptionsData(CStream(options, sizeof options));
        // Switching the active host keeps HOSTB's three bytes, and the next SetOptionsData applies
        // to HOSTA, so options data are held per host.
        quilState.SetActiveHost("HOSTA");
        quilState.SetOptionsData(CStream(options, 1));
        // The tail has one "63" host entry and its "76" data for each host. HOSTA's single byte is
        // "01" with length 002 and HOSTB's three bytes are "01AB00" with length 006, so the length
        // counts hex characters. The lock ID 255 is written as FF.
        EXPECT_EQ(RoundTrip(quilState), std::string("35811") + (terminated ? "5911" : "") +
                                            "40005HOSTA60005HOSTA10000004754F741102" +
                                            "6ABC12375000002FF" + "63005HOSTA7600201" +
                                            "63005HOSTB7600601AB00");
        // A direct read checks the values themselves, beyond the two records matching.
        CStream record = quilState.Serialize();
        CQUILSessionState back(record);
        EXPECT_EQ(back.GetLockID(), 255u);
        // After the read HOSTA is active, so its one byte comes back, not HOSTB's three.
        EXPECT_EQ(Text(back.GetOptionsData()), std::string("\x01", 1));

        CARLOSessionState arloState;
        arloState.SetARLOName("FE1");
        arloState.SetPortA(9);
        if (terminated) {
            arloState.SetEncoding(CSessionStateBase::ASCII);
        }
        RoundTrip(arloState);

        CZELSessionState zelState;
        zelState.SetHostAddress("gw");
        zelState.SetPortA(4000);
        zelState.SetLNIATA("ABC123");
        if (terminated) {
            zelState.SetMessageAccumulation(false);
            zelState.SetEncoding(CSessionStateBase::ANSI);
        }
        // For ZEL the base entries follow the leading "1": "5710" for message accumulation off,
        // then "5911" for ANSI. The port 4000 appears as FA0, since 15*256 + 10*16 = 4000.
        EXPECT_EQ(RoundTrip(zelState), std::string("1") + (terminated ? "57105911" : "") +
                                           "20002gw10000003FA0026ABC123");
    }
}

// The length of each text field of the QUIL state in its own number of digits, written and
// read: a reader sharing a wrong width with the writer would round-trip, the driver would not.
TEST(RecordTest, QuilStateFieldWidthsAreExactBothWays) {
    // Each row sets one field on an empty state and checks both the written bytes and a read of
    // those same bytes, so writer and reader are each held to the expected width.
    struct Row {
        const char* name;
        std::function<void(CQUILSessionState&)> set;
        std::function<std::string(const CQUILSessionState&)> get;
        std::string value;
        std::string bytes;  // of the field, after the base's "3"
    };
    // Widths differ by field. Other hosts and the PTR URL list take four hex digits (0011 is 17,
    // the length of "HOSTB,HOSTC,HOSTD"), while state and LNIATA take one digit.
    const Row rows[] = {
        {"other hosts", [](auto& s) { s.SetOtherHosts("HOSTB,HOSTC,HOSTD"); },
         [](const auto& s) { return s.GetOtherHosts(); }, "HOSTB,HOSTC,HOSTD",
         "610011HOSTB,HOSTC,HOSTD"},
        {"PTR URL list", [](auto& s) { s.SetPTRURLList("PTR1;PTR2"); },
         [](const auto& s) { return s.GetPTRURLList(); }, "PTR1;PTR2", "620009PTR1;PTR2"},
        {"state", [](auto& s) { s.SetState('1'); },
         [](const auto& s) { return std::string(1, s.GetState()); }, "1", "7411"},
        {"LNIATA", [](auto& s) { s.SetLNIATA("ABC123"); },
         [](const auto& s) { return s.GetLNIATA(); }, "ABC123", "026ABC123"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CQUILSessionState written;
        row.set(written);
        EXPECT_EQ(Text(written.Serialize()), "3" + row.bytes);
        CStream record = Record("3" + row.bytes);
        // A throwing read becomes a test failure carrying the exception's text, and the loop goes
        // on to the remaining rows.
        try {
            const CQUILSessionState read(record);
            EXPECT_EQ(row.get(read), row.value);
        } catch (const CExceptionBase& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(RecordTest, ZelConfigurationVector) {
    CZELSessionConfig zel("R2");
    zel.SetHostAddress("10.0.0.250");
    zel.SetPortA(4000);
    // The route name takes a three-digit length (002 for "R2") and the host address takes 00A,
    // which is 10 in hex, its number of characters.
    EXPECT_EQ(Text(zel.Serialize()), "101002R22000A10.0.0.25010000003FA0");
    CStream record = zel.Serialize();
    CZELSessionConfig back(record);
    EXPECT_EQ(back.GetPort(), 4000u);
    EXPECT_STREQ(back.GetHostAddress(), "10.0.0.250");
    // A ZEL configuration answers "ZEL" for PROTOCOL, while the QUIL and ARLO configurations
    // answer "" (see KeyedAccessMapsTheFamilyNames).
    EXPECT_STREQ(back.GetString("PROTOCOL"), "ZEL");
}

// One malformed record, the reader to run on it, and the error code and message prefix it must
// raise.
struct ReadFailure {
    const char* name;
    std::string record;
    std::function<void(CStream&)> read;
    COMMError code;
    // Compared only as a prefix of what(), so the actual message may go on past it, as in the
    // over-long value case.
    std::string message;
};

TEST(RecordTest, ReaderFailuresNameTheirPlace) {
    const auto quilConfig = [](CStream& r) { CQUILSessionConfig c(r); };
    const auto zelConfig = [](CStream& r) { CZELSessionConfig c(r); };
    const auto zelState = [](CStream& r) { CZELSessionState s(r); };
    const auto quilState = [](CStream& r) { CQUILSessionState s(r); };
    // The leading character picks the family: the messages show "2" read as protocol 1, where the
    // QUIL reader wants 0 and the ZEL state reader wants 2. Cut records fail at the identifier,
    // the length or the value, naming the field and the byte. A length of 400 in hex is 1024, so
    // that value is refused even though all 1024 bytes follow.
    const ReadFailure cases[] = {
        {"empty", "", quilConfig, COMM_ERR_BAD_CONFIG_VALUE,
         "SerializedStream too short to contain PROTOCOL entry"},
        {"bad entry", "9", quilConfig, COMM_ERR_BAD_CONFIG_VALUE,
         "PROTOCOL entry is unrecognized. 9"},
        {"other family", "2", quilConfig, COMM_ERR_BAD_CONFIG_VALUE,
         "PROTOCOL is 1 when 0 was expected"},
        {"arlo for zel state", "2", zelState, COMM_ERR_BAD_CONFIG_VALUE,
         "PROTOCOL is 1 when 2 was expected"},
        {"cut identifier", "30", quilConfig, COMM_ERR_BADINPUT,
         "Error parsing FieldID from Stream at byte 1. \"30\""},
        {"cut length", "3010", quilConfig, COMM_ERR_BADINPUT,
         "Unable to parse ROUTENAME FieldLength from Stream at byte 3. \"3010\""},
        {"cut value", "301005R1", quilConfig, COMM_ERR_BADINPUT,
         "Unable to parse ROUTENAME FieldValue from Stream at byte 6. \"301005R1\""},
        {"unknown quil field", "301002R199", quilConfig, COMM_ERR_BADINPUT,
         "CQUILSessionConfig::Deserialize. Unrecognized FieldID \"99\" at byte 2. \"99\""},
        {"arlo field in zel", "130003LB1", zelConfig, COMM_ERR_BADINPUT,
         "CZELSessionConfig::Deserialize. Unrecognized FieldID \"30\" at byte 2. \"30003LB1\""},
        {"unknown state field", "358119901", quilState, COMM_ERR_BADINPUT,
         "CQUILSessionState::Deserialize. Unrecognized FieldID \"99\" at byte 2. \"9901\""},
        {"cut port", "31000", quilConfig, COMM_ERR_BADINPUT,
         "Unable to parse PORT FieldLength from Stream at byte 2. \"1000\""},
        {"value over 1023", "301400" + std::string(1024, 'x'), quilConfig, COMM_ERR_BADINPUT,
         "Unable to parse ROUTENAME FieldValue from Stream at byte 6."},
    };
    for (const ReadFailure& c : cases) {
        SCOPED_TRACE(c.name);
        CStream record = Record(c.record);
        try {
            // Reaching the next line means the reader accepted a record it has to refuse.
            c.read(record);
            ADD_FAILURE() << "no failure";
        } catch (const CExceptionBase& e) {
            EXPECT_EQ(e.error(), c.code);
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
        }
    }
}

// The record yields route R1, LNIATA ABC123 and auto bid "4111" before the unknown identifier "99"
// throws. Deserialize on an existing object leaves those values set; it does not restore "X".
TEST(RecordTest, ReadersKeepWhatTheyReadBeforeAFailure) {
    CQUILSessionConfig config("X");
    CStream record = Record("301002R1026ABC123411199");
    EXPECT_THROW(config.Deserialize(record), CAPIException);
    EXPECT_STREQ(config.GetRouteName(), "R1");
    EXPECT_STREQ(config.GetLNIATA(), "ABC123");
    EXPECT_TRUE(config.GetAutoBid());
}

TEST(RecordTest, FamilyFieldsAfterAnOpenBaseSectionAreRead) {
    // Neither "59" nor "77" ends the base part: the family's reader takes over.
    CStream state = Record("3581140003abc");
    CQUILSessionState quil(state);
    EXPECT_TRUE(quil.GetTranslation());
    EXPECT_STREQ(quil.GetDefaultHost(), "abc");
    // A three-digit length that is not hex reads as 0: the value is empty.
    CStream config = Record("301Z0010000004754F");
    CQUILSessionConfig c(config);
    EXPECT_STREQ(c.GetRouteName(), "");
    EXPECT_EQ(c.GetPort(), 30031u);
}

// LNIATA's length is one hex digit, so 15 (F) is the most it can state. With 16 characters,
// Serialize throws CArgumentException with COMM_ERR_BADINPUT instead of writing.
TEST(RecordTest, WritersRefuseValuesTheirWidthCannotState) {
    CQUILSessionConfig config("R1");
    config.SetLNIATA("0123456789ABCDEF");  // 16 characters, width 1
    try {
        config.Serialize();
        ADD_FAILURE() << "written";
    } catch (const CArgumentException& e) {
        EXPECT_EQ(e.error(), COMM_ERR_BADINPUT);
    }
    config.SetLNIATA("0123456789ABCDE");  // 15 fit
    EXPECT_NO_THROW(config.Serialize());
}

TEST(RecordTest, OptionsDataRecordsAreReadSafely) {
    struct Case {
        const char* name;
        std::string record;
        std::string hostA;  // expected options data of HOSTA, as hex
    };
    const std::string hex121(121, 'A');
    // In the third case the length 079 announces 121 hex characters; the read keeps 120 of them,
    // that is 60 bytes.
    const Case cases[] = {
        {"host without data is dropped", "363005HOSTA60005HOSTA", ""},
        {"data without its host is refused later", "363005HOSTB63005HOSTA76002FF60005HOSTA", "FF"},
        {"data cut to 60 bytes", "363005HOSTA76079" + hex121 + "60005HOSTA", std::string(120, 'A')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStream record = Record(c.record);
        // Each record ends with HOSTA active, so GetOptionsData returns what was stored for HOSTA.
        CQUILSessionState state(record);
        EXPECT_STREQ(state.GetActiveHost(), "HOSTA");
        CStream data = state.GetOptionsData();
        EXPECT_EQ(std::string(data.hex()), c.hostA);
    }
    // No "63" for a host whose options data are empty.
    CQUILSessionState state;
    state.SetActiveHost("H");
    state.SetOptionsData(CStream());
    // Only the "60" active-host entry is written, with length 001 for "H".
    EXPECT_EQ(Text(state.Serialize()), "360001H");
    CQUILSessionState none;
    // With no active host set, the data have no host to belong to and read back empty.
    none.SetOptionsData(Record("x"));
    EXPECT_TRUE(none.GetOptionsData().empty());
}

// Keys match regardless of case ("port", "protocol"), and family names map to fields: "port" is
// read back as PORTBASE, and "RID" sets the LNIATA.
TEST(RecordTest, KeyedAccessMapsTheFamilyNames) {
    CQUILSessionConfig quil("R1");
    quil.SetString("port", "30031", 5);
    EXPECT_STREQ(quil.GetString("PORTBASE"), "30031");
    EXPECT_STREQ(quil.GetString("DefaultHost"), "");
    EXPECT_STREQ(quil.GetString("PROTOCOL"), "");
    CARLOSessionConfig arlo("R2");
    arlo.SetLB1("lb");
    EXPECT_STREQ(arlo.GetString("LB1"), "lb");
    EXPECT_STREQ(arlo.GetString("PROTOCOL"), "");
    CZELSessionState zel;
    EXPECT_STREQ(zel.GetString("protocol"), "ZEL");
    CQUILSessionState state;
    // The length 6 cuts "ABCDEFGH" to its first six characters.
    state.SetString("RID", "ABCDEFGH", 6);
    EXPECT_STREQ(state.GetLNIATA(), "ABCDEF");
    state.SetString("TRANSLATE", "1", -1);
    EXPECT_TRUE(state.GetTranslation());
    state.SetEncoding(CSessionStateBase::ANSI);
    // GetString names ANSI "ANSII". Setting "ansi" does not match that name, and the encoding
    // comes out as ASCII.
    EXPECT_STREQ(state.GetString("ENCODING"), "ANSII");
    state.SetString("ENCODING", "ansi", 4);
    EXPECT_EQ(state.GetEncoding(), CSessionStateBase::ASCII);
}

// Writes SESSION.INI under windows/ in the temporary root and has the adapter read it, and expects
// Read to return 1.
class FillTest : public support::TempRootTest {
protected:
    void Load(const std::string& text) {
        root.WriteFile("windows/SESSION.INI", text);
        adapter.SetFileName("SESSION.INI");
        ASSERT_EQ(adapter.Read(), 1);
    }
    UTKTools::CConfigFileAdapter adapter;
};

TEST_F(FillTest, ConfigurationsFillFromTheirSectionsAndTheGlobalOne) {
    // Route R1 takes values from its own section and falls back to [GLOBAL]. The route's LDAPADDR
    // is not used, while its CN is.
    Load(
        "[GLOBAL]\nSESSFILE=sess.ini\nLDAPADDR=dir.example\nCN=globalcn\nOU=globalou\n"
        "DEFAULTCONXVERIFY=true\n"
        "[R1]\nPROTOCOL=QUIL\nDEFAULTHOST=host1\nPORT=30031\nDEVTYPE=PRINTER\n"
        "LDAPADDR=ignored\nCN=routecn\nAUTOBID=TRUE\n"
        "[R2]\nPROTOCOL=ARLO\nLB1=lb1\nLBPORT=3000\nLNIATA=ABC123\n"
        "[R3]\nPROTOCOL=quil\n");
    CQUILSessionConfig quil("R1");
    quil.Fill(adapter);
    EXPECT_STREQ(quil.GetDefaultHost(), "host1");
    EXPECT_EQ(quil.GetPort(), 30031u);
    EXPECT_STREQ(quil.GetDevType(), "PRINTER");
    EXPECT_STREQ(quil.GetLDAPAddr(), "dir.example");
    EXPECT_STREQ(quil.GetSessionFile(), "sess.ini");
    EXPECT_STREQ(quil.GetCN(), "routecn");
    EXPECT_STREQ(quil.GetOU(), "globalou");  // the route lacks it: the global value stays
    EXPECT_TRUE(quil.GetDefaultConxVerify());
    EXPECT_FALSE(quil.GetAutoBid());  // "TRUE" is kept as text; only "1" is true
    EXPECT_EQ(quil.GetDrvLogInterface(), CSessionConfigBase::SIMPLE);
    EXPECT_NE(Text(quil.Serialize()).find("6611"), std::string::npos);

    CARLOSessionConfig arlo("R2");
    arlo.Fill(adapter);
    EXPECT_EQ(arlo.GetLBPort(), 3000u);
    EXPECT_STREQ(arlo.GetSessionFile(), "");  // a route with its LNIATA reads no SESSFILE
    CStream record = arlo.Serialize();
    // Reading the written record back keeps LBPORT at 3000.
    EXPECT_EQ(CARLOSessionConfig(record).GetLBPort(), 3000u);

    CQUILSessionConfig lower("R3");
    // PROTOCOL is compared with case: "quil" in R3 fails Fill with a message naming both
    // spellings.
    try {
        lower.Fill(adapter);
        ADD_FAILURE() << "filled";
    } catch (const CArgumentException& e) {
        EXPECT_STREQ(e.what(),
                     "CSessionConfigBase::Fill RouteName=R3 PROTOCOL=QUIL expected, "
                     "PROTOCOL=quil found");
    }
}

// Override takes from caller only the fields its program set: LNIATA comes over while DEFAULTHOST
// from the file stays. After ForceOverrides, caller's empty default host replaces "filehost" too.
TEST_F(FillTest, OverrideCarriesOnlyWhatTheProgramSet) {
    Load("[R1]\nPROTOCOL=QUIL\nDEFAULTHOST=filehost\nPORT=1\nLNIATA=FILE01\n");
    CQUILSessionConfig session("R1");
    session.Fill(adapter);
    CQUILSessionConfig caller("R1");
    caller.SetLNIATA("PROG01");
    session.Override(caller);
    EXPECT_STREQ(session.GetLNIATA(), "PROG01");
    EXPECT_STREQ(session.GetDefaultHost(), "filehost");
    caller.SetDefaultHost("");
    caller.ForceOverrides();
    session.Override(caller);
    EXPECT_STREQ(session.GetDefaultHost(), "");

    // States: Fill stores clean values, so a freshly filled state overrides nothing.
    CQUILSessionState state;
    state.Fill(session);
    EXPECT_STREQ(state.GetActiveHost(), "");
    CQUILSessionState filled;
    filled.Fill(session);
    filled.SetTranslation(true);
    state.SetActiveHost("kept");
    // "kept" survives because filled set only Translation after its Fill.
    state.Override(filled);
    EXPECT_STREQ(state.GetActiveHost(), "kept");
    EXPECT_TRUE(state.GetTranslation());
    CZELSessionState zel;
    // A ZEL state refuses a QUIL configuration, and a QUIL configuration refuses an ARLO one, each
    // by throwing CArgumentException.
    EXPECT_THROW(zel.Fill(session), CArgumentException);
    CARLOSessionConfig arlo("R1");
    EXPECT_THROW(session.Override(arlo), CArgumentException);
}

}  // namespace
