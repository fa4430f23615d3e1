/*
 * Drives host messages through the fixture's Receive and checks the text handed to the device,
 * under each option that changes it: carriage return to CR LF, an end-of-output string, special
 * actions, and the form feed handling. It also checks how the stored ByPassKey value decides
 * whether a lone form feed is kept, and what MsgFromHostReformat alone replaces in a text.
 * Messages within a case share one link, so one message's state can change the next.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "HostTrevoFixture.h"

namespace {

using hosttest::HostLinkTest;
using hosttest::Options;

class ReformatTest : public HostLinkTest {};

// Text given to the device for each host message in turn.
TEST_F(ReformatTest, TextForTheDevice) {
    // messages lists hex input and expected text pairs, sent in order to one link.
    struct Case {
        const char* name;
        Options options;
        std::vector<std::pair<const char*, std::string>> messages;
    };
    // Each option set changes one field and leaves the rest at their defaults.
    Options crlf;
    crlf.bCRtoCRLF = true;
    Options endOfOutput;
    endOfOutput.strEndOfOutput = "<END>";
    Options special;
    special.bSpecialActions = true;
    Options formFeed;
    formFeed.strEndOfOutput = "\x0C";
    // Literals are split where a hex escape is followed by a hex digit ("\x0CB" would read as one
    // escape). Within one case, outputs depend on earlier messages and on the last byte: the third
    // "end of output" message gets no "<END>". In the form feed case, the third and fourth
    // messages deliver nothing because a form feed was just sent, and the fifth delivers again.
    const Case cases[] = {
        {"carriage return and > is a form feed",
         {},
         {{"D4 D4 C1 15 4C C2 6D",
           "A\r\x0C"
           "B"}}},
        {"only a > right after a carriage return, at every carriage return",
         {},
         {{"D4 D4 15 15 4C 4C 15 C1 6D",
           "\r \r\x0C"
           ">\rA"}}},
        {"carriage return becomes CR LF", crlf, {{"D4 D4 C1 15 C2 6D", "A\r\nB"}}},
        {"end of output on a complete message",
         endOfOutput,
         {{"D4 D4 C1 4E", "A<END>"}, {"D4 D5 C1 5F", "A<END>"}, {"D4 D6 C1 6D", "A"}}},
        {"trailing form feed replaced by the end of output",
         endOfOutput,
         {{"D4 D4 C1 15 4C 4E", "A\r<END>"}}},
        {"blank before a carriage return after a control byte",
         {},
         {{"D4 D4 15 15 6D", "\r \r"}, {"D4 D5 15 C1 6D", " \rA"}}},
        {"blank also between CR LF pairs", crlf, {{"D4 D4 15 15 6D", "\r\n \r\n"}}},
        {"no blank with special actions", special, {{"D4 D4 15 15 6D", "\r\r"}}},
        {"zero C1 and C2 0x15 start with a carriage return", {}, {{"00 15 C1 6D", "\rA"}}},
        {"lone form feed after a form feed is dropped",
         formFeed,
         {{"D4 D4 40 4E", " \x0C"},
          {"D4 D5 C8 C9 4E", "HI\x0C"},
          {"D4 D6 40 4E", ""},
          {"D4 D7 40 4E", ""},
          {"D4 D8 C8 C9 4E", "HI\x0C"}}},
    };
    // One Make per case: state carries across a case's messages but not into the next case.
    for (const Case& c : cases) {
        Make(c.options);
        for (const auto& [hex, text] : c.messages) {
            SCOPED_TRACE(std::string(c.name) + ": " + hex);
            // Every message is expected to get verdict 0, the one that passes its text to the
            // device.
            EXPECT_EQ(Receive(hex), 0);
            EXPECT_EQ(hosttest::Hex(delivered), hosttest::Hex(text));
        }
    }
}

// With no ByPassKey stored, the link writes 1 and keeps the lone form feed. A stored 0 drops it,
// and 1 or 7 keep it. A stored value is left as it was.
TEST_F(ReformatTest, ByPassKeyKeepsALoneFormFeedOfABMessage) {
    Options formFeed;
    formFeed.strEndOfOutput = "\x0C";
    const std::string key = core::CHostTrevo::kApplicationKey;
    struct Case {
        std::optional<std::uint32_t> stored;
        std::string text;
    };
    const Case cases[] = {{std::nullopt, " \x0C"}, {0u, ""}, {1u, " \x0C"}, {7u, " \x0C"}};
    for (const Case& c : cases) {
        // Clears the previous case's value, including the 1 the link wrote when none was stored.
        registry.values.clear();
        if (c.stored) {
            ASSERT_TRUE(registry.SetDWORD(key, "ByPassKey", *c.stored));
        }
        Make(formFeed);
        Receive("C3 D9 4E");
        EXPECT_EQ(Receive("C2 C1 C8 4E"), 0);
        EXPECT_EQ(delivered, "H\x0C");
        EXPECT_EQ(Receive("C2 C2 40 4E"), 0);
        EXPECT_EQ(delivered, c.text);
        // 99 is never expected, so a read that leaves value untouched shows up as a mismatch.
        std::uint32_t value = 99;
        EXPECT_TRUE(registry.QueryDWORD(key, "ByPassKey", value));
        EXPECT_EQ(value, c.stored.value_or(1u));
    }
}

// The three bytes become '#', '^' and '@'. A blank goes before a carriage return only when the
// character before it is above "}": "}\r~\r" becomes "}\r~ \r".
TEST_F(ReformatTest, ReplacedCharacters) {
    Make({});
    // The link handles one message before MsgFromHostReformat is called on its own.
    Receive("D4 D4 C1 6D");
    std::string text = "\x87-\x94-\xA4";
    host->MsgFromHostReformat(text);
    EXPECT_EQ(text, "#-^-@");
    // The last printable character before a carriage return is "}" (0x7D).
    text = "}\r~\r";
    host->MsgFromHostReformat(text);
    EXPECT_EQ(text, "}\r~ \r");
}

}  // namespace
