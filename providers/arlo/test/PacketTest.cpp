// The load-balancer exchange, the front-end reassembly and code, and the error texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "arlo/ArloErrors.h"
#include "arlo/FrontEndText.h"
#include "arlo/LBClient.h"
#include "arlo/ProcessBase.h"
#include "brxapicfg/BRXConfig.h"
#include "brxconn/CMessage.h"
#include "support/Hex.h"
#include "support/TempRoot.h"

namespace arlo::test {
namespace {

using support::FromHex;
using support::ToHex;

// Raw bytes of a string, so expected texts can be compared with ToHex output byte for byte.
std::vector<std::uint8_t> Bytes(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// The message's data as a string; the GetData result is ignored, so a failed read yields an empty
// string.
std::string Data(const CMessage& m) {
    std::string s;
    (void)m.GetData(s);
    return s;
}

TEST(LoadBalancerTest, RequestsByAddressOrClass) {
    support::TempRoot root;
    BRXConfig cfg;
    // Settings go under the routes key for route "A", where LoadRouteSettings then reads them.
    const std::string r = BRXConfig::kRoutesKey;
    (void)cfg.SetValue(r, "A", "Load Balancer Name", "127.0.0.1");
    (void)cfg.SetValue(r, "A", "Load Balancer Fallback Name", "127.0.0.2");
    (void)cfg.SetValue(r, "A", "Load Balancer IP Port", 0UL);
    (void)cfg.SetValue(r, "A", "Use Class Name", 0UL);
    (void)cfg.SetValue(r, "A", "LNIATA", "1a2b01");
    (void)cfg.SetValue(r, "A", "Idle Timeout", 30UL);
    CLBClient byAddress(CLBClient::Sending);
    ASSERT_TRUE(byAddress.LoadRouteSettings("A"));
    // A stored port of 0 reads back as the default port.
    EXPECT_EQ(byAddress.loadBalancerPort, kDefaultLoadBalancerPort);
    // The stored idle timeout of 30 still yields 120000 ms here.
    EXPECT_EQ(byAddress.idleTimeoutMs, 120000u);
    byAddress.SetIdentity("0A010203");
    // The first eight characters of ToHex are the three header bytes: 0x02, then the body length
    // high byte first. 0x2E is the 46 characters of the text checked next, whose lowercase LNIATA
    // has been upper-cased.
    EXPECT_EQ(ToHex(byAddress.RequestFrame()).substr(0, 8), "02 00 2E");
    EXPECT_EQ(byAddress.RequestText(), "GET TREVO_VIA_LNIATA 1A2B01 PORT=0 ID=0A010203");
    byAddress.SetIdentity("");
    // With an empty identity, "ID=" stays but its eight digits go: 46 - 8 = 38 = 0x26.
    EXPECT_EQ(ToHex(byAddress.RequestFrame()).substr(0, 8), "02 00 26");

    (void)cfg.SetValue(r, "A", "Use Class Name", 1UL);
    CLBClient byClass(CLBClient::Sending);
    // With class naming on, loading fails until a class name is stored.
    EXPECT_FALSE(byClass.LoadRouteSettings("A"));  // no class name
    (void)cfg.SetValue(r, "A", "Class Name", "CLS1");
    ASSERT_TRUE(byClass.LoadRouteSettings("A"));
    // The class request carries no ID part: its 31 characters give the length 0x1F.
    EXPECT_EQ(ToHex(byClass.RequestFrame()),
              "02 00 1F " + ToHex(Bytes("GET TREVO_VIA_CLASS CLS1 PORT=0")));
}

TEST(LoadBalancerTest, Replies) {
    struct Case {
        std::string body;
        int result;
        std::string name;  // the front end's name for a grant
    };
    // The two-argument constructor keeps exactly these four bytes as the token.
    const std::string token = std::string("\x01\x02\x03\x04", 4);
    // Grant fields may come in any order and may be followed by other text. A grant missing
    // LNIATA, with a short token, or with a port above 65535 is incomplete. Refusals give 20000
    // plus their three digits (E-055 gives 20055). E-000, or no digits, gives kRefusedWithoutCode.
    // Other text gives kOtherReply, and an empty body gives kNoReply.
    const std::vector<Case> cases = {
        {"R-TOKEN=" + token + " IP_PORT=4100 LNIATA=1A2B01 DNS_NAME=fe.local X", 0, "fe.local"},
        {"R-DNS_NAME=h IP_PORT=7 LNIATA=1A2B01 TOKEN=" + token, 0, "h"},
        {"R-TOKEN=" + token + " IP_PORT=4100 DNS_NAME=fe", kGrantIncomplete, ""},
        {"R-TOKEN=ab", kGrantIncomplete, ""},
        {"R-TOKEN=" + token + " IP_PORT=99999 LNIATA=1A2B01 DNS_NAME=fe", kGrantIncomplete, ""},
        {"E-055 refused", 20055, ""},
        {"E-060", 20060, ""},
        {"E-000", kRefusedWithoutCode, ""},
        {"E-", kRefusedWithoutCode, ""},
        {"HELLO", kOtherReply, ""},
        {"", kNoReply, ""},
    };
    for (const Case& c : cases) {
        CLBClient client(CLBClient::Receiving);
        // The reply frame is 0x02 and the two-byte body length, high byte first, then the body.
        std::vector<std::uint8_t> wire{0x02, static_cast<std::uint8_t>(c.body.size() >> 8),
                                       static_cast<std::uint8_t>(c.body.size())};
        wire.insert(wire.end(), c.body.begin(), c.body.end());
        // In pieces of one byte.
        for (const std::uint8_t b : wire) client.Feed(std::span<const std::uint8_t>(&b, 1));
        // Feeding one byte per call shows the client keeps its parse state across Feed calls.
        EXPECT_EQ(client.ResultCode(), c.result) << c.body;
        // Only a grant counts as complete; each refusal or failure leaves IsComplete false.
        EXPECT_EQ(client.IsComplete(), c.result == 0) << c.body;
        if (c.result == 0) {
            EXPECT_EQ(client.Verdict().grant.dnsName, c.name);
        }
    }
    // A body longer than the buffer is refused before it is read.
    CLBClient big(CLBClient::Receiving);
    // 0x04FE announces a 1278-byte body. The client takes just the three header bytes, fails and
    // reports kOtherReply.
    const auto header = FromHex("02 04 FE");
    EXPECT_EQ(big.Feed(header), 3u);
    EXPECT_TRUE(big.Failed());
    EXPECT_EQ(big.ResultCode(), kOtherReply);
}

TEST(FrontEndTest, ReassemblesPacketsOfAMessage) {
    CProcessBase p;
    // Each front-end packet is 0x02, a two-byte length, a 00 byte, then that many bytes starting
    // with the kind. The hidden counts include the kind byte, so the first packet's six bytes are
    // the kind, three hidden bytes and the data 48 49.
    const auto wire = FromHex(
        "02 00 06 00 03 01 02 03 48 49"  // kind 3, first: 4 bytes hidden
        "02 00 02 00 03 4A"              // kind 3: 1 byte hidden
        "02 00 02 00 02 4B"              // kind 2: last
        "02 00 01 00 06");               // the next message's
    std::size_t taken = 0;
    // Feeding stops once the message completes, so the next message's packet stays unread: 10 + 6
    // + 6 = 22 of the 27 bytes are taken.
    for (std::size_t i = 0; i < wire.size() && !p.IsComplete(); ++i)
        taken += p.Feed(std::span<const std::uint8_t>(&wire[i], 1));
    EXPECT_EQ(taken, wire.size() - 5);
    ASSERT_TRUE(p.IsComplete());
    EXPECT_EQ(Data(p.Message()), "HIJK");

    // A packet without a body, or a first data packet shorter than its four hidden bytes,
    // is dropped with nothing to deliver; the packet after it is read as the next message.
    struct Case {
        const char* wire;
        bool error;
        int result;
        bool dropped;
    };
    // Kinds 4 and 7 are errors whose text gives 23000 plus its three digits (E-110 gives 23110).
    // No code, or 000, gives kRefusedWithoutCode, and kind 1 is an error too. Kind 6, an empty
    // body, and a kind 2 packet with only two bytes after its kind are dropped.
    for (const Case& c : std::vector<Case>{
             {"02 00 01 00 06", false, 0, true},
             {"02 00 00 00", false, 0, true},
             {"02 00 03 00 04 00 00", true, kRefusedWithoutCode, false},
             {"02 00 06 00 04 45 2D 31 31 30", true, 23110, false},
             {"02 00 06 00 04 45 2D 30 30 30", true, kRefusedWithoutCode, false},
             {"02 00 03 00 02 41 42", false, 0, true},
             {"02 00 01 00 01", true, kRefusedWithoutCode, false},
             {"02 00 06 00 07 45 2D 30 37 30", true, 23070, false},
         }) {
        CProcessBase q;
        // Each case is followed by one complete kind 2 message whose only data byte is 4C: nine
        // bytes in all.
        const auto bytes = FromHex(std::string(c.wire) + " 02 00 05 00 02 00 00 00 4C");
        // Given the whole buffer at once, Feed returns how much it used; for a dropped packet that
        // must end exactly where the following packet begins.
        const std::size_t used = q.Feed(bytes);
        EXPECT_EQ(q.IsError(), c.error) << c.wire;
        EXPECT_EQ(q.ResultCode(), c.result) << c.wire;
        EXPECT_EQ(q.IsDroppedKind(), c.dropped) << c.wire;
        if (c.dropped) {
            CProcessBase next;
            // A fresh parser given the rest must use all nine bytes and deliver "L".
            EXPECT_EQ(next.Feed(std::span<const std::uint8_t>(bytes).subspan(used)), 9u);
            ASSERT_TRUE(next.IsComplete()) << c.wire;
            EXPECT_EQ(Data(next.Message()), "L") << c.wire;
        }
    }
    CProcessBase keep;
    // Fed only a kind 6 packet, the parser reports the drop without any following bytes.
    keep.Feed(FromHex("02 00 01 00 06"));
    EXPECT_TRUE(keep.IsDroppedKind());
}

TEST(FrontEndTest, CharacterCode) {
    struct Case {
        std::string text;
        const char* code;
    };
    // Uppercase letters encode to one byte, lowercase ones go shifted behind 0x5D, a 0x15 byte is
    // left out, and each encoded text ends with 0x4E.
    for (const Case& c : std::vector<Case>{{"ABC", "C1 C2 C3 4E"},
                                           {"abc", "5D C1 5D C2 5D C3 4E"},
                                           {"AB\x15", "C1 C2 4E"},
                                           {"A B", "C1 40 C2 4E"},
                                           {"1/", "F1 61 4E"}}) {
        CMessage m;
        EncodeFrontEndText(m, Bytes(c.text));
        std::string out;
        (void)m.GetData(out);
        EXPECT_EQ(ToHex(Bytes(out)), c.code) << c.text;
    }
    struct Decode {
        const char* code;
        std::string text;
    };
    // Decoding stops at 0x4E and ignores what follows, as the second row shows.
    for (const Decode& d : std::vector<Decode>{{"5D 40 43", "      "},
                                               {"C1 C2 4E C3", "AB"},
                                               {"5D C1 5D 5D", "a)"},
                                               {"6C C1",
                                                "\x1F"
                                                "A"},
                                               {"00 99 C1", "PRA"},
                                               {"C1 00", "PR"}}) {
        CMessage m;
        DecodeFrontEndText(FromHex(d.code), m, 0, 0);
        EXPECT_EQ(Data(m), d.text) << d.code;
    }
    CMessage copy;
    // Copying keeps bytes as they are through 0x4E and drops what follows; the first 00 stays
    // while the 00 before 42 is left out.
    CopyFrontEndText(FromHex("00 41 00 42 4E 43"), copy, 0, 0);
    EXPECT_EQ(ToHex(Bytes(Data(copy))), "00 41 42 4E");
    CMessage none;
    // With 3 as its third argument, decoding a one-byte input adds nothing to the message.
    DecodeFrontEndText(FromHex("C1"), none, 3, 0);
    EXPECT_EQ(none.GetLength(), 0);
}

// Every row of the load-balancer and front-end session tables, and codes outside them all.
TEST(ErrorTextTest, Tables) {
    struct Row {
        std::vector<int> codes;
        BRXError error;
        const char* text;
    };
    // The text, spelling included, given with error 1025 to any code outside a table's rows.
    const char* const otherwise = "A Host default error occured. Contact Help Desk.";
    const std::vector<Row> loadBalancer{
        {{10, 20, 21, 22, 23, 24, 25, 60, 95, 100},
         1013,
         "The Common TREVO API was not able to connect to the Host you requested. Contact Help "
         "Desk."},
        {{30, 40, 50},
         1014,
         "An Internal Error has occurred in the Common TREVO API. Contact Help Desk."},
        {{55, 75},
         1015,
         "Either the LNIATA or the CLASS Name requested is invalid.  Please use another name."},
        {{70},
         1016,
         "All LNIATAs for a specific CLASS Name have been given out.  Retry again until a LNIATA "
         "becomes available."},
        {{80},
         1017,
         "The LNIATA you requested is currently in use.  Please wait and retry again after this "
         "LNIATA becomes available."},
        {{110},
         1018,
         "The System Administrator is currently blocking access to this host. Contact Help Desk."},
        {{0, 26, 71, 120, 999}, 1025, otherwise}};
    const std::vector<Row> session{
        {{10, 20, 50, 51, 60, 61, 62, 63, 64, 65, 66, 120, 140},
         1013,
         "BRXAPI was unable to connect to the Host you requested. Contact Help Desk."},
        {{30, 40, 41, 90}, 1014, "An Internal Error has occurred in BRXAPI. Contact Help Desk."},
        {{70, 100},
         1019,
         "The System Administrator has terminated this session on the host. Contact Help Desk."},
        {{71},
         1015,
         "Either the LNIATA or the CLASS Name requested is invalid. Please use other Name."},
        {{80},
         1022,
         "This entry was rejected because the session is not ready for input.  Please wait for a "
         "confirmation of your connection before sending input."},
        {{110},
         1020,
         "This session has been terminated due to inactivity. Please reconnect as you need it."},
        {{130},
         1023,
         "The input limit for this session has been exceeded.  Please wait for some responses to "
         "arrive before send more input on this session."},
        {{141},
         1021,
         "This session has been terminated due to insufficient resources.  Please reconnect when "
         "system resources available."},
        {{150},
         1018,
         "The System Administrator is currently blocking access to this host. Contact Help Desk."},
        {{0, 67, 111, 999}, 1025, otherwise}};

    // A refusal's code text, and the text a session error without one is given.
    const auto codeOf = [](int n) {
        char buf[32];
        // %03d pads to three digits, so 55 gives "E-055" and 0 gives "E-000".
        std::snprintf(buf, sizeof buf, "E-%03d", n);
        return std::string(buf);
    };
    const auto numbered = [](int n) {
        char buf[32];
        // A session error given no code text ends in its number formatted this way; 7 gives "
        // -007.".
        std::snprintf(buf, sizeof buf, "  -%03d.", n);
        return std::string(buf);
    };
    for (const Row& row : loadBalancer)
        for (const int n : row.codes) {
            const std::string code = codeOf(n);
            // Load-balancer texts always end in " Error Code : " and the code text passed in.
            const ErrorText got = LoadBalancerErrorText(n, code);
            EXPECT_EQ(got.error, row.error) << "load balancer " << n;
            EXPECT_EQ(got.text, std::string(row.text) + " Error Code : " + code)
                << "load balancer " << n;
        }
    for (const Row& row : session)
        for (const int n : row.codes) {
            // A code text given is used as it is; none gives the number.
            for (const std::string& code : {codeOf(n), std::string()}) {
                const ErrorText got = SessionErrorText(n, code);
                EXPECT_EQ(got.error, row.error) << "session " << n;
                EXPECT_EQ(got.text, std::string(row.text) +
                                        " Error Code : " + (code.empty() ? numbered(n) : code))
                    << "session " << n;
            }
        }

    // Socket errors map to codes of their own: 10035 to 1026 and 10061 to 1027.
    EXPECT_EQ(WinsockErrorText(10035).error, 1026);
    EXPECT_EQ(WinsockErrorText(10061).error, 1027);
    EXPECT_STREQ(WinsockName(10061), "Connection Refused");
    // A socket error with no name gives a null pointer, not an empty text.
    EXPECT_EQ(WinsockName(10000), nullptr);
}

}  // namespace
}  // namespace arlo::test
