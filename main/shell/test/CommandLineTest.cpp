/*
 * Checks CommandLine::Parse on argument lists, with the NT and start-as-service flags as inputs,
 * together with ServiceModeRequested and InstanceIdFault. Each case gives the expected action,
 * instance id, services to remove and service names. A refused parse must carry an error, while
 * any other must carry none and name its device count value after the id.
 */
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using shell::CommandLine;
using Action = CommandLine::Action;

namespace {

// Builds the base name, then the same name prefixed with a three-digit id: n = 7 gives 007 and n =
// 42 gives 042.
std::vector<std::string> AllServices() {
    std::vector<std::string> names{"TrevoPrint"};
    for (int n = 1; n <= 99; ++n)
        names.push_back((n < 10 ? "00" : "0") + std::to_string(n) + "TrevoPrint");
    return names;
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace

TEST(CommandLine, SwitchesAndInstanceIds) {
    // Long enough that the cases using it are refused, whether as the service name or, with four
    // more characters, as the display name.
    const std::string longName(196, 'n');
    // The columns are: the arguments, the NT flag, the start-as-service flag, the expected action
    // and id, the services to remove, and the service and display names taken from /ns, which are
    // empty when not set.
    const struct {
        std::vector<std::string> args;
        bool isNt, startAsService;
        Action action;
        std::string instanceId;
        std::vector<std::string> removed;
        std::string serviceName, displayName;  // "/ns"
    } cases[] = {
        {{}, true, false, Action::Run, "", {}, "", ""},
        {{"001"}, true, false, Action::Run, "001", {}, "", ""},
        {{"-x", "/y", "002"}, true, false, Action::Run, "002", {}, "", ""},
        {{"/remove", "all"}, true, false, Action::Remove, "all", AllServices(), "", ""},
        {{"/REMOVE"}, true, false, Action::Remove, "", {"TrevoPrint"}, "", ""},
        {{"001", "/remove", "/001"}, true, false, Action::Remove, "001", {"001TrevoPrint"}, "", ""},
        {{"/Remove", "/005 x"}, true, false, Action::Remove, "", {"005TrevoPrint"}, "", ""},
        {{"/remove"}, false, false, Action::Run, "", {}, "", ""},  // not NT: ignored
        {{"/remove", "/?"}, false, false, Action::Help, "", {}, "", ""},
        {{"001", "/?"}, true, true, Action::Help, "001", {}, "", ""},
        {{"001", "/ns", "/001", "/Trevo Print Module001"},
         true,
         true,
         Action::Run,
         "001",
         {},
         "001TrevoPrint",
         "Trevo Print Module001"},
        {{"001", "/NS", "/001  ", "/Name"},
         true,
         true,
         Action::Run,
         "001",
         {},
         "001TrevoPrint",
         "Name"},  // trailing blanks trimmed, not one character dropped
        {{"001", "/ns", "/001", "/Trevo Print Module001"},
         true,
         false,
         Action::Run,
         "001",
         {},
         "",
         ""},  // without service mode: ignored
        {{"001", "/ns", "/001", "/Trevo Print Module001"},
         false,
         true,
         Action::Run,
         "001",
         {},
         "",
         ""},
        {{"001", "/ns", "/001"}, true, true, Action::Refuse, "001", {}, "", ""},
        {{"001", "/ns", "/" + longName, "/Name"}, true, true, Action::Refuse, "001", {}, "", ""},
        {{"001", "/ns", "/001", "/" + longName + "xyzw"},
         true,
         true,
         Action::Refuse,
         "001",
         {},
         "",
         ""},
        {{std::string(100, '7')}, true, false, Action::Refuse, std::string(100, '7'), {}, "", ""},
        // The limit counts characters: 99 of two bytes each are an id.
        {{Repeat("\xc3\xbc", 99)}, true, false, Action::Run, Repeat("\xc3\xbc", 99), {}, "", ""},
    };
    for (const auto& c : cases) {
        std::string line;
        // Each argument is cut to 20 characters in the trace, so the long names stay readable.
        for (const auto& a : c.args) line += "[" + a.substr(0, 20) + "]";
        SCOPED_TRACE(line + (c.isNt ? " NT" : "") + (c.startAsService ? " service" : ""));
        const CommandLine cl = CommandLine::Parse(c.args, c.isNt, c.startAsService);
        EXPECT_EQ(cl.action, c.action);
        EXPECT_EQ(cl.instanceId, c.instanceId);
        EXPECT_EQ(cl.servicesToRemove, c.removed);
        // The instance service name is in use exactly when a service name was parsed.
        EXPECT_EQ(cl.useInstanceServiceName, !c.serviceName.empty());
        EXPECT_EQ(cl.serviceName, c.serviceName);
        EXPECT_EQ(cl.displayName, c.displayName);
        // The error is empty for every case but Refuse, and a failed check prints it.
        EXPECT_EQ(cl.error.empty(), c.action != Action::Refuse) << cl.error;
        if (c.action != Action::Refuse) {
            // Every id that is not refused, even an empty one, names its device count value as the
            // id followed by the fixed suffix.
            EXPECT_EQ(cl.deviceCountValueName, c.instanceId + "Devices Selected");
        }
    }
}

// Only the lowest byte of the stored value counts. 257 is 0x101, whose lowest byte is 1, and a
// missing value asks for nothing.
TEST(CommandLine, ServiceModeIsAskedByTheLowestByte) {
    EXPECT_TRUE(shell::ServiceModeRequested(1));
    EXPECT_TRUE(shell::ServiceModeRequested(257));
    EXPECT_FALSE(shell::ServiceModeRequested(2));
    EXPECT_FALSE(shell::ServiceModeRequested(0));
    EXPECT_FALSE(shell::ServiceModeRequested(std::nullopt));
}

// An instance id names a window class, a store value and a service: any text of at most 99
// characters but one with a control character, "/" or "\", or bytes that are no UTF-8.
TEST(CommandLine, AnInstanceIdMustBeTextThatCanNameThings) {
    using namespace std::string_literals;
    // An empty fault means the id is accepted; otherwise the fault text names the rule that was
    // broken.
    const struct {
        std::string id;
        std::string fault;
    } cases[] = {
        {"", ""},
        {"001", ""},
        {"Lounge 2", ""},
        {"B\xc3\xbcro-\xe6\x97\xa5\xf0\x9f\x96\xa8", ""},  // two-, three- and four-byte forms
        {"0\n1", "it holds a control character"},
        {"\t001", "it holds a control character"},
        {"0\x7f", "it holds a control character"},
        {"0\xc2\x85", "it holds a control character"},  // U+0085, a control of Latin-1
        {"001\0"s, "it holds a control character"},
        {"0/1", "it holds \"/\" or \"\\\""},
        {"0\\1", "it holds \"/\" or \"\\\""},
        {"0\xff", "it is not valid UTF-8"},
        {"0\x80", "it is not valid UTF-8"},             // a continuation byte alone
        {"0\xc3", "it is not valid UTF-8"},             // cut short
        {"0\xe6\x97", "it is not valid UTF-8"},         // cut short
        {"\xc0\xaf", "it is not valid UTF-8"},          // "/" in an overlong form
        {"\xe0\x80\xaf", "it is not valid UTF-8"},      // the same in three bytes
        {"\xed\xa0\x80", "it is not valid UTF-8"},      // a surrogate
        {"\xf4\x90\x80\x80", "it is not valid UTF-8"},  // past U+10FFFF
        {"\xc3\xbc\xc3(", "it is not valid UTF-8"},     // a lead byte without its follower
        {std::string(99, '1'), ""},
        {std::string(100, '1'), "it has more than 99 characters"},
        {Repeat("\xf0\x9f\x96\xa8", 99), ""},  // characters, not bytes, are counted
        {Repeat("\xc3\xbc", 100), "it has more than 99 characters"},
    };
    // Printing the id through the test library shows its bytes even when they are not printable.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.id));
        EXPECT_EQ(CommandLine::InstanceIdFault(c.id), c.fault);
    }
}
