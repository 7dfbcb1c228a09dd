// The localization table: the file format with its reports, the encodings, the
// first definition of a key winning, script changes and the key array.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "script/array.h"
#include "script/runtime.h"
#include "script/script.h"
#include "script/symbol.h"
#include "script/value.h"
#include "ui/localization.h"

namespace {

// One report from the parser: its line and its message.
struct Report {
    int32_t line;
    std::string message;
};

// A table read from text, with its reports, over a symbol table of its own.
class LocalizationTest : public testing::Test {
protected:
    void read(const std::string& text) { readBytes({text.begin(), text.end()}); }
    void readBytes(const std::vector<uint8_t>& bytes) {
        // The fixture keeps reports across parses, so each parse starts with an empty list.
        reports.clear();
        table.parse(bytes, collect, &reports, symbols);
    }

    // Keys are interned in the fixture's own symbol table, the one passed to parse.
    HoSymbol* key(const char* name) { return symbols.intern(name); }
    // The key's text, "<none>" without a text, "<missing>" without the key.
    std::string textOf(const char* name) {
        if (!table.contains(key(name))) return "<missing>";
        const std::string* text = table.text(key(name));
        return text != nullptr ? *text : "<none>";
    }
    // Keys in the table's own order, by index.
    std::vector<std::string> keys() const {
        std::vector<std::string> names;
        for (size_t i = 0; i < table.size(); ++i) names.emplace_back(table.keyAt(i)->name);
        return names;
    }

    HoSymbolTable symbols;
    HoLocalization table;
    std::vector<Report> reports;

private:
    // Receives the reports vector through the user pointer that readBytes passes to parse.
    static void collect(int32_t line, const std::string& message, void* user) {
        static_cast<std::vector<Report>*>(user)->push_back({line, message});
    }
};

struct FormatCase {
    const char* name;
    std::string file;
    const char* key;
    std::string text;      // "<none>" / "<missing>" as textOf gives them
    int32_t reportLine;    // 0: no report
    const char* reported;  // part of the report's message
};

class LocalizationFormat : public LocalizationTest,
                           public testing::WithParamInterface<FormatCase> {};

const FormatCase kFormatCases[] = {
    {"Quoted", "item_key\t\"Golden key\"\n", "item_key", "Golden key", 0, ""},
    {"Unquoted", "item_key\tGolden key\n", "item_key", "Golden key", 1, "not in double quotes"},
    {"KeyWithoutTab", "; comment\nlone_key\r\nnext\t\"x\"", "lone_key", "", 0, ""},
    {"KeyWithTabOnly", "k\t\n", "k", "", 0, ""},
    {"SpansLines", "a\t\"one\r\ntwo\rthree\"\nb\tafter\n", "a", "one\ntwo\nthree", 4,
     "not in double quotes"},
    {"DoubledQuotes", "q\t\"say \"\"hi\"\" \"\"x\"\"\"\n", "q", "say \"hi\" \"x\"", 0, ""},
    {"JunkAfterQuote", "a\t\"text\" junk\nb\t\"\"\n", "a", "text", 1, "after the closing quote"},
    {"InvalidKeyCharacter", "bad key\t\"x\"\n", "bad key", "x", 1, "character ' '"},
    {"LongKeyIsShownCut", std::string(300, 'k') + "?\t\"x\"\n", "", "<missing>", 1,
     "'kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...' holds the character '?'"},
    {"KeyCharactersAllowed", "S01/zz:item_9\t\"x\"\n", "S01/zz:item_9", "x", 0, ""},
    {"Unterminated", "\n\nk\t\"open\nrest", "k", "open\nrest", 3, "no closing quote"},
    {"TabStartsLine", "\n\tno key\nk\t\"v\"\n", "k", "v", 2, "begins with a tab"},
    {"CommentIsNoKey", ";k\t\"v\"\n", ";k", "<missing>", 0, ""},
    {"DuplicateFirstWins", "k\t\"first\"\n\nk\t\"second\"\n", "k", "first", 3,
     "defined on line 1 already"},
    {"DuplicateAfterMultiline", "k\t\"a\nb\"\nk\t\"c\"\n", "k", "a\nb", 3, "line 1"},
};

TEST_P(LocalizationFormat, ReadsTheTextAndReportsTheFault) {
    const FormatCase& c = GetParam();
    read(c.file);
    EXPECT_EQ(textOf(c.key), c.text);
    if (c.reportLine == 0) {
        // gtest streams the message only when the check fails, so front() is called only when
        // reports is not empty.
        EXPECT_TRUE(reports.empty()) << reports.front().message;
        return;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].line, c.reportLine);
    EXPECT_NE(reports[0].message.find(c.reported), std::string::npos) << reports[0].message;
}

// Each case's name becomes its test name, so the names must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(Cases, LocalizationFormat, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(LocalizationTest, KeepsFileOrderAndSkipsDuplicates) {
    // The later b is skipped and c, which has no tab, is kept; order follows first appearance.
    read("b\t\"1\"\na\t\"2\"\nb\t\"3\"\nc\n");
    EXPECT_EQ(keys(), (std::vector<std::string>{"b", "a", "c"}));
}

// The same table, written in each encoding a file may come in.
std::vector<uint8_t> utf16(const std::u16string& text, bool bigEndian, bool mark) {
    std::vector<uint8_t> bytes;
    const auto put = [&](char16_t unit) {
        // The high byte comes first in big-endian order: 0xFEFF is written FE FF, and FF FE in
        // little-endian.
        bytes.push_back(uint8_t(bigEndian ? unit >> 8 : unit & 0xFF));
        bytes.push_back(uint8_t(bigEndian ? unit & 0xFF : unit >> 8));
    };
    if (mark) put(0xFEFF);
    for (const char16_t unit : text) put(unit);
    return bytes;
}

TEST_F(LocalizationTest, ReadsEveryEncodingAlike) {
    // The literal is split because a hex escape takes every hex digit that follows, and 'e' is
    // one.
    const std::string utf8 = "k\t\"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80\"\r\nn\t\"x\"\r\n";
    // The \U escape above U+FFFF is a surrogate pair in UTF-16, so the UTF-16 files test decoding
    // of pairs.
    const std::u16string wide = u"k\t\"Gr\u00FC\u00DFe \U0001F600\"\r\nn\t\"x\"\r\n";
    std::vector<uint8_t> marked8 = {0xEF, 0xBB, 0xBF};
    marked8.insert(marked8.end(), utf8.begin(), utf8.end());
    const std::pair<const char*, std::vector<uint8_t>> files[] = {
        {"UTF-8", {utf8.begin(), utf8.end()}},
        {"UTF-8 with mark", marked8},
        {"UTF-16 LE with mark", utf16(wide, false, true)},
        {"UTF-16 BE with mark", utf16(wide, true, true)},
        {"UTF-16 LE without mark", utf16(wide, false, false)},
        {"UTF-16 BE without mark", utf16(wide, true, false)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        readBytes(bytes);
        EXPECT_EQ(textOf("k"), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80");
        EXPECT_EQ(keys(), (std::vector<std::string>{"k", "n"}));
        // Only the unmarked UTF-16 files expect a report; plain UTF-8 without a mark expects none.
        const bool unmarked = std::string(name).ends_with("without mark");
        ASSERT_EQ(reports.size(), unmarked ? 1u : 0u);
        if (unmarked) {
            EXPECT_NE(reports[0].message.find("without a byte-order mark"), std::string::npos);
        }
    }
}

TEST_F(LocalizationTest, BinaryJunkIsReadWithBoundedReports) {
    std::vector<uint8_t> junk;
    // A fixed-seed linear congruential generator gives the same junk on every run; each byte is
    // bits 16 to 23 of the state.
    uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        junk.push_back(uint8_t(state >> 16));
    }
    // Two ASCII bytes at the start keep the file from being read as UTF-16.
    junk[0] = 'x';  // not UTF-16 looking
    junk[1] = 'y';
    readBytes(junk);
    // Exactly kMaxReports reports, then one final report saying that the rest were not reported.
    ASSERT_EQ(reports.size(), size_t(HoLocalization::kMaxReports) + 1);
    EXPECT_NE(reports.back().message.find("not reported"), std::string::npos);
}

TEST_F(LocalizationTest, ScriptChangesKeepAnEntryOrAddOne) {
    read("k\t\"old\"\n");
    const std::string changed = "new";
    // setText replaces an existing key's text in place; nullptr keeps the key without text; an
    // unknown key is appended at the end.
    table.setText(key("k"), &changed);
    EXPECT_EQ(textOf("k"), "new");
    table.setText(key("k"), nullptr);
    EXPECT_EQ(textOf("k"), "<none>");
    table.setText(key("added"), &changed);
    EXPECT_EQ(textOf("added"), "new");
    EXPECT_EQ(keys(), (std::vector<std::string>{"k", "added"}));
}

TEST_F(LocalizationTest, TheKeyArrayFollowsTheTable) {
    HoScriptRuntime runtime(nullptr);
    HoScript script(&runtime, intern("room"));
    HoArray array("Localization_keys[]");
    const std::string text = "t";
    table.setText(key("early"), &text);
    // Attaching fills the array with the keys already present: "early" gives count 1.
    table.attachKeyArray(&script, &array);
    ASSERT_EQ(array.count(), 1);
    // Parsing replaces the table, so "early" is gone and the second a is skipped.
    read("a\t\"1\"\nb\t\"2\"\na\t\"3\"\n");
    const auto arrayKeys = [&array] {
        std::vector<std::string> names;
        for (int32_t i = 1; i <= array.count(); ++i) {
            names.emplace_back(symbolOf(array.slot(i))->name);
        }
        return names;
    };
    EXPECT_EQ(arrayKeys(), (std::vector<std::string>{"a", "b"}));
    // A new key enters the array even with no text, while setting the existing a adds no second
    // entry.
    table.setText(key("c"), nullptr);
    table.setText(key("a"), &text);
    EXPECT_EQ(arrayKeys(), (std::vector<std::string>{"a", "b", "c"}));
    // A script writing the array changes its cell, never the key's symbol.
    *array.slot(1) = numberValue(5);
    EXPECT_EQ(key("a")->asValue.type, HoValueType::string);
    // Clearing the table empties the array as well.
    table.clear();
    EXPECT_EQ(array.count(), 0);
    // Detached before the local array and script go out of scope, since the table, a fixture
    // member, outlives them.
    table.attachKeyArray(nullptr, nullptr);
}

TEST_F(LocalizationTest, AHundredThousandKeysLoad) {
    std::string file;
    constexpr int kKeys = 100000;
    for (int n = 0; n < kKeys; ++n) {
        file += "key_" + std::to_string(n) + "\t\"text " + std::to_string(n) + "\"\r\n";
    }
    file += "key_7\t\"again\"\r\n";
    read(file);
    ASSERT_EQ(table.size(), size_t(kKeys));
    EXPECT_EQ(textOf("key_99999"), "text 99999");
    EXPECT_EQ(textOf("key_7"), "text 7");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].line, kKeys + 1);
}

TEST(LocalizationFileName, FollowsTheLanguage) {
    // An empty language gives the base name; otherwise _<language> goes before .txt.
    EXPECT_EQ(HoLocalization::fileName(""), "data/_localization.txt");
    EXPECT_EQ(HoLocalization::fileName("de"), "data/_localization_de.txt");
}

}  // namespace
