/*
 * Tests the registry text form. A RegistryKey tree is built with AddSubkey and SetValue.
 * RegistryFile::Serialize writes it as export text under a hive name, and RegistryFile::Parse
 * reads such text back into a key. Parse returns false with an error that starts with "line N:",
 * and it can add notes to an optional list. Round-trip tests check exact lines of the written
 * text, parse it back and compare the trees with ExpectSameTree. Other tests feed hand-edited,
 * malformed, duplicated or oversized text and check what Parse keeps, the error prefix it gives
 * and the notes it adds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/RegistryFile.h"

using namespace platform;

namespace {

// Views the string's own bytes without copying, so the string must outlive the span that Parse
// reads.
std::span<const std::uint8_t> Span(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Copies characters into bytes; a string_view built with an explicit length keeps embedded zeros,
// e.g. ("abc\0", 4) gives four bytes.
std::vector<std::uint8_t> Data(std::string_view text) {
    return {text.begin(), text.end()};
}

// Keys, values and bytes of two trees are the same, names compared exactly.
void ExpectSameTree(const RegistryKey& a, const RegistryKey& b, const std::string& where = "") {
    EXPECT_EQ(a.name(), b.name()) << where;
    // ASSERT ends this call when the counts differ, so indexing b's values below stays in range.
    ASSERT_EQ(a.values().size(), b.values().size()) << where;
    for (std::size_t i = 0; i < a.values().size(); ++i) {
        EXPECT_EQ(a.values()[i].name, b.values()[i].name) << where;
        // The value name is appended so that a failure says which value differs.
        EXPECT_EQ(a.values()[i].type, b.values()[i].type) << where << a.values()[i].name;
        EXPECT_EQ(a.values()[i].data, b.values()[i].data) << where << a.values()[i].name;
    }
    // Sub-keys are compared pairwise by index and recursively, and the path in the message grows
    // with a backslash at each level.
    ASSERT_EQ(a.subkeys().size(), b.subkeys().size()) << where;
    for (std::size_t i = 0; i < a.subkeys().size(); ++i)
        ExpectSameTree(*a.subkeys()[i], *b.subkeys()[i], where + "\\" + a.subkeys()[i]->name());
}

}  // namespace

TEST(RegistryFile, EveryValueSurvivesTheTextByteForByte) {
    RegistryKey root;
    RegistryKey& veka =
        root.AddSubkey("Software").AddSubkey("The TREVO Group").AddSubkey("TREVO VEKA");
    // AddSubkey matches names without case, so "software" adds Empty Key under the existing
    // "Software", and the written prefix below shows sub-keys in name order (Empty Key before the
    // other child) rather than creation order.
    root.AddSubkey("software").AddSubkey("Empty Key");  // same key as "Software"
    // CR, LF, a zero and 0xFF cannot be written as quoted text, so a REG_SZ with these bytes is
    // expected as a hex(1) byte list.
    const std::vector<std::uint8_t> terminator = {0x0D, 0x0A, '*', 0xFF, 0x0D, 0x00, 0x0A};
    std::vector<std::uint8_t> big(300);
    // Bytes 0..255 and then 0..43 after the uint8_t cast wraps; at three characters a byte this
    // list must be spread over continued lines to meet the 80-character check below.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
    const struct {
        const char* name;
        REGTYPE type;
        std::vector<std::uint8_t> data;
        // Null only for "Big", whose wrapped lines are not spelled out; it is checked by the
        // line-length loop and the round trip.
        const char* line;  // how it is written, or null when only the round trip matters
    } values[] = {
        {"Device Type", REG_SZ, Data("Interface Queue"), "\"Device Type\"=\"Interface Queue\""},
        {"Path", REG_SZ, Data("C:\\SPL\\\"q\""), "\"Path\"=\"C:\\\\SPL\\\\\\\"q\\\"\""},
        {"Terminator Data", REG_SZ, terminator, "\"Terminator Data\"=hex(1):0d,0a,2a,ff,0d,00,0a"},
        {"With Zero", REG_SZ, Data(std::string_view("abc\0", 4)),
         "\"With Zero\"=hex(1):61,62,63,00"},
        {"Empty", REG_SZ, {}, "\"Empty\"=\"\""},
        {"Reg Access Method", REG_DWORD, {0x10, 0, 0, 0}, "\"Reg Access Method\"=dword:00000010"},
        {"Short", REG_DWORD, {1, 2}, "\"Short\"=hex(4):01,02"},
        {"Blob", REG_BINARY, {0x00, 0xFF}, "\"Blob\"=hex:00,ff"},
        {"No Bytes", REG_BINARY, {}, "\"No Bytes\"=hex:"},
        {"List", REG_MULTI_SZ, Data(std::string_view("a\0b\0\0", 5)),
         "\"List\"=hex(7):61,00,62,00,00"},
        {"", REG_SZ, Data("default"), "@=\"default\""},
        {"@", REG_EXPAND_SZ, Data("%X%"), "\"@\"=hex(2):25,58,25"},
        {"Big", REG_BINARY, big, nullptr},
        {"Name \"quoted\" \\ slash",
         REG_DWORD,
         {0xFF, 0xFF, 0xFF, 0xFF},
         "\"Name \\\"quoted\\\" \\\\ slash\"=dword:ffffffff"},
    };
    // Every name is new to the key, so each SetValue reports a change and returns true.
    for (const auto& v : values) EXPECT_TRUE(veka.SetValue(v.name, v.type, v.data));

    // The hive name given here is what appears at the start of every [key] line.
    const std::string text = RegistryFile::Serialize(root, "HKEY_LOCAL_MACHINE");
    // rfind from position 0 can only match at the start, so a result of 0 means the text begins
    // with the header, a blank line and the key lines; keys without values are followed by a blank
    // line.
    EXPECT_EQ(
        text.rfind("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n\n"
                   "[HKEY_LOCAL_MACHINE\\Software\\Empty Key]\n\n"
                   "[HKEY_LOCAL_MACHINE\\Software\\The TREVO Group]\n\n"
                   "[HKEY_LOCAL_MACHINE\\Software\\The TREVO Group\\TREVO VEKA]\n",
                   0),
        0u)
        << text;
    for (const auto& v : values) {
        if (!v.line) continue;
        // Each expected line is searched with a newline on both sides, so it must appear as a
        // whole line.
        EXPECT_NE(text.find(std::string("\n") + v.line + "\n"), std::string::npos) << v.line;
    }
    // end - start is the length of one line without its newline; text after the last newline is
    // not measured.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        EXPECT_LE(end - start, 80u) << "long line at " << start;

    RegistryKey back;
    std::string error;
    // The error is printed only when Parse fails, which would end the test here.
    ASSERT_TRUE(RegistryFile::Parse(Span(text), "HKEY_LOCAL_MACHINE", back, error)) << error;
    ExpectSameTree(root, back);
    // Writing the parsed tree gives the same text again, so the writer's output does not depend on
    // how the tree was built.
    EXPECT_EQ(RegistryFile::Serialize(back, "HKEY_LOCAL_MACHINE"), text);
}

TEST(RegistryFile, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
    RegistryKey root;
    RegistryKey& key = root.AddSubkey("Routes");
    // A name that differs only in case gives back the same key object, not a second key.
    EXPECT_EQ(&root.AddSubkey("ROUTES"), &key);
    EXPECT_EQ(root.FindSubkey("rOuTeS"), &key);
    EXPECT_TRUE(key.SetValue("Host Name", REG_SZ, Data("a")));
    // SetValue compares the name without case and then the data; the same bytes mean no change, so
    // it returns false.
    EXPECT_FALSE(key.SetValue("HOST NAME", REG_SZ, Data("a")));  // nothing changes
    // New data under another spelling replaces the value, and the name keeps its first spelling,
    // as the next lines check.
    EXPECT_TRUE(key.SetValue("host name", REG_SZ, Data("b")));
    ASSERT_EQ(key.values().size(), 1u);
    EXPECT_EQ(key.values()[0].name, "Host Name");
    EXPECT_EQ(key.values()[0].data, Data("b"));
    // The type is compared as well as the bytes, so the same bytes with another type count as a
    // change.
    EXPECT_TRUE(key.SetValue("host name", REG_BINARY, Data("b")));  // a new type is a change
}

// The text mixes a byte order mark, CRLF endings, a comment, spaces around '=', a short mixed-case
// dword, a spaced hex list continued over two lines, and sections of one key that are repeated,
// out of order or spelled in other cases.
TEST(RegistryFile, HandEditedFilesAreRead) {
    const std::string text =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
        "; written by hand\r\n"
        "\r\n"
        "[hkey_local_machine\\Software\\A]\r\n"
        "  \"Count\" = dword:1F\r\n"
        "\"Bytes\"=hex:01, AB,\\\r\n"
        "    Cd,\\\r\n"
        "  ef\r\n"
        "[HKEY_LOCAL_MACHINE]\n"
        "@=\"root\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\A]\n"
        "\"Later\"=\"x y\"\n"
        // Keys in an order the writer never uses, named in other cases on the way back.
        "[HKEY_LOCAL_MACHINE\\Software\\C\\Deep]\n"
        "[HKEY_LOCAL_MACHINE\\software\\b]\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\c]\n"
        "\"In C\"=dword:2\n"
        "[HKEY_LOCAL_MACHINE\\Software\\a\\Sub]\n";
    RegistryKey root;
    std::string error;
    ASSERT_TRUE(RegistryFile::Parse(Span(text), "HKEY_LOCAL_MACHINE", root, error)) << error;
    // FindSubkey returns null for a missing key, so the chain is guarded before it calls through
    // the result.
    const RegistryKey* a =
        root.FindSubkey("SOFTWARE") ? root.FindSubkey("SOFTWARE")->FindSubkey("a") : nullptr;
    ASSERT_NE(a, nullptr);
    // Three values: the second [..\A] section adds "Later" to the same key instead of replacing
    // the values read before.
    ASSERT_EQ(a->values().size(), 3u);
    // dword:1F is widened to four bytes, low byte first: 1F 00 00 00.
    EXPECT_EQ(a->FindValue("count")->data, (std::vector<std::uint8_t>{0x1F, 0, 0, 0}));
    // The bytes come from three lines joined at the backslashes, and upper- and lower-case digits
    // both parse.
    EXPECT_EQ(a->FindValue("bytes")->data, (std::vector<std::uint8_t>{0x01, 0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(a->FindValue("Later")->data, Data("x y"));
    // '@' under the bare hive line sets the root key's value with the empty name.
    EXPECT_EQ(root.FindValue("")->data, Data("root"));
    std::vector<std::string> names;
    for (const auto& key : root.FindSubkey("Software")->subkeys()) names.push_back(key->name());
    // Creation order was A, C (made by C\Deep), b; the result is name order without case, and C
    // keeps the spelling of the line that made it rather than the later "SOFTWARE\c".
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "C"}));
    ASSERT_EQ(a->subkeys().size(), 1u);
    EXPECT_EQ(a->subkeys()[0]->name(), "Sub");
    const RegistryKey* c = root.FindSubkey("Software")->FindSubkey("C");
    // C holds Deep from its first mention and the value from its later section.
    ASSERT_EQ(c->subkeys().size(), 1u);
    ASSERT_NE(c->FindValue("In C"), nullptr);
}

TEST(RegistryFile, MalformedTextNamesItsLine) {
    const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n";
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "line 1: expected the header line"},
        {"\n" + head, "line 1: expected the header line"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"1\"\n", "line 1: expected the header line"},
        {"REGEDIT4\n\"x\"=\"1\"\n", "line 2: a value before the first [key] line"},
        {head + "[HKEY_LOCAL_MACHINE\\B\n", "line 4: a [key] line must end with ']'"},
        {head + "[HKEY_CLASSES_ROOT\\B]\n", "line 4: key outside this hive"},
        {head + "[HKEY_LOCAL_MACHINE\\B\\\\C]\n", "line 4: invalid key name in the path"},
        {head + "[-HKEY_LOCAL_MACHINE\\B]\n", "line 4: removing keys is not supported here"},
        {head + "\"x\"=\"a\\tb\"\n", "line 4: unknown escape in quoted text"},
        {head + "\"x\"=\"abc\n", "line 4: quoted text without its closing quote"},
        {head + "\"x\"=\"a\" junk\n", "line 4: text after the closing quote"},
        {head + "\"x\"\n", "line 4: expected '=' after the value name"},
        {head + "\"x\"=dword:123456789\n", "line 4: expected one to eight hexadecimal digits"},
        {head + "\"x\"=dword:\n", "line 4: expected one to eight hexadecimal digits"},
        {head + "\"x\"=hex:1,2\n", "line 4: expected two hexadecimal digits"},
        {head + "\"x\"=hex:01;02\n", "line 4: expected a comma between bytes"},
        {head + "\"x\"=hex(zz):01\n", "line 4: expected hex(<type>):"},
        {head + "\"x\"=hex:01,\\\n", "line 4: byte list continued past the end of the file"},
        {head + "\"x\"=hex:01\\\n02\n", "line 4: a continued byte list must end with"},
        {head + "\"x\"=-\n", "line 4: expected \"text\", dword: or hex: data"},
        {head + "\"\x01\"=\"1\"\n", "line 4: invalid value name"},
        {head + "just words\n", "line 4: expected a [key] line"},
        {head + "\"x\"=hex:01,\\\n  02,\\\n  zz\n", "line 6: expected two hexadecimal digits"},
    };
    for (const auto& c : cases) {
        RegistryKey root;
        std::string error;
        EXPECT_FALSE(RegistryFile::Parse(Span(c.text), "HKEY_LOCAL_MACHINE", root, error))
            << c.text;
        // rfind from 0 matches only at the start, so this checks that the error begins with the
        // expected text.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error << "\nfor: " << c.text;
    }
}

// A value name given twice in one key is read as the export format has it: the last one
// counts, at the first one's place and in its spelling, and each such line is noted.
TEST(RegistryFile, AValueGivenTwiceKeepsTheLastAndNamesItsLine) {
    const std::string text =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\A]\n"
        "\"Port\"=\"COM1\"\n"
        "\"Speed\"=dword:00002580\n"
        "\"PORT\"=\"COM2\"\n"
        "\"speed\"=hex:01,02,\\\n"
        "  03\n"
        "[HKEY_LOCAL_MACHINE\\B]\n"
        "\"Other\"=\"1\"\n"
        "[HKEY_LOCAL_MACHINE\\a]\n"
        "\"Port\"=\"COM3\"\n";
    RegistryKey root;
    std::string error;
    std::vector<std::string> notes;
    // Parse appends its notes to the optional list; a parse with notes still succeeds.
    ASSERT_TRUE(RegistryFile::Parse(Span(text), "HKEY_LOCAL_MACHINE", root, error, &notes))
        << error;
    const RegistryKey* a = root.FindSubkey("A");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->values().size(), 2u);
    // "Port" keeps its first place and spelling but holds COM3, taken from the later "[..\a]"
    // section, which is the same key.
    EXPECT_EQ(a->values()[0].name, "Port");
    EXPECT_EQ(a->values()[0].type, REG_SZ);
    EXPECT_EQ(a->values()[0].data, Data("COM3"));
    EXPECT_EQ(a->values()[1].name, "Speed");
    // The type also comes from the last line: the hex list makes "Speed" REG_BINARY, replacing the
    // dword.
    EXPECT_EQ(a->values()[1].type, REG_BINARY);
    EXPECT_EQ(a->values()[1].data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "line 6: value \"Port\" given twice in one key; the last one is kept",
                         "line 7: value \"Speed\" given twice in one key; the last one is kept",
                         "line 12: value \"Port\" given twice in one key; the last one is kept"}));

    // A file of nothing else gives a bounded number of notes, the last saying there are more.
    std::string many = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n";
    for (int i = 0; i < 1000; ++i) many += "\"x\"=dword:1\n";
    RegistryKey again;
    notes.clear();
    ASSERT_TRUE(RegistryFile::Parse(Span(many), "HKEY_LOCAL_MACHINE", again, error, &notes));
    // The notes stop at kMaxNotes; the last place goes to a summary that carries the line where
    // the cap was reached.
    ASSERT_EQ(notes.size(), RegistryFile::kMaxNotes);
    EXPECT_EQ(notes.front(), "line 4: value \"x\" given twice in one key; the last one is kept");
    EXPECT_EQ(notes.back(), "line 19: more values given twice, not named one by one");
}

TEST(RegistryFile, OversizedInputIsRefusedBeforeParsing) {
    std::vector<std::uint8_t> huge(kMaxRegistryFileSize + 1, ' ');
    RegistryKey root;
    std::string error;
    EXPECT_FALSE(RegistryFile::Parse(huge, "HKEY_LOCAL_MACHINE", root, error));
    EXPECT_EQ(error, "line 0: file larger than the store allows");
    std::string deep = "REGEDIT4\n[HKEY_LOCAL_MACHINE";
    // The loop runs kMaxKeyDepth + 1 times, giving one level more than allowed below the hive.
    for (std::size_t i = 0; i <= kMaxKeyDepth; ++i) deep += "\\k";
    deep += "]\n";
    EXPECT_FALSE(RegistryFile::Parse(Span(deep), "HKEY_LOCAL_MACHINE", root, error));
    EXPECT_EQ(error, "line 2: keys nested too deeply");
}
