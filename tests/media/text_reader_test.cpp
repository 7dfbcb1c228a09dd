// The shared text-file reader: number parsers, byte-order marks, line and token
// splitting with in-place terminators, ranges, and hostile bytes.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "media/config_file.h"
#include "media/media_test_support.h"

namespace media_test {
namespace {

// Lines are copied into strings as they are read, because each line view points into the reader's
// own buffer.
std::vector<std::string> linesOf(std::string_view bytes) {
    HoTextFile file;
    file.assign(asBytes(bytes));
    std::vector<std::string> lines;
    while (file.nextLine()) lines.emplace_back(file.line());
    return lines;
}

// Only the first line is split; an empty input gives no tokens.
std::vector<std::string> tokensOf(std::string_view line) {
    HoTextFile file;
    file.assign(asBytes(line));
    std::vector<std::string> tokens;
    if (!file.nextLine()) return tokens;
    while (file.nextToken()) tokens.emplace_back(file.token());
    return tokens;
}

// ---- Number parsers ----

TEST(NumberParsers, FloatReadsSignDigitsAndFractionOnly) {
    // Parsing stops at the first byte that is not a leading minus, a digit or the first dot.
    // "0.8L" gives 0.8, "1.5.2" gives 1.5 and "1e5" gives 1, while a leading plus or space gives
    // 0.
    const struct {
        const char* text;
        float expected;
    } cases[] = {
        {"0.75", 0.75f}, {"-2.5", -2.5f}, {"12", 12.0f},     {"0.8L", 0.8f},
        {"3.", 3.0f},    {".5", 0.5f},    {"-.25", -0.25f},  {"", 0.0f},
        {"-", 0.0f},     {"abc", 0.0f},   {"+1", 0.0f},      {"1e5", 1.0f},
        {" 1", 0.0f},    {"1.5.2", 1.5f}, {"007.010", 7.01f}, {"1,5", 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(parseFloat(c.text), c.expected) << c.text;
    }
    // "-0" comes back as positive zero.
    EXPECT_FALSE(std::signbit(parseFloat("-0")));
}

TEST(NumberParsers, HugeFloatsSaturateAndLongFractionsStayFinite) {
    // A value past the float range saturates at FLT_MAX rather than becoming infinity, for either
    // sign.
    EXPECT_EQ(parseFloat(std::string(400, '9')), FLT_MAX);
    EXPECT_EQ(parseFloat("-" + std::string(50, '9')), -FLT_MAX);
    // One hundred thousand fraction digits still converge to 1/3 and stay finite.
    EXPECT_FLOAT_EQ(parseFloat("0." + std::string(100000, '3')), 1.0f / 3.0f);
}

TEST(NumberParsers, IntegerReadsSignAndDigitsAndSaturates) {
    // The integer parser stops at the dot, so "3.9" gives 3. Overflow clamps to INT32_MAX or
    // INT32_MIN, even for a run of 10000 digits.
    const struct {
        std::string text;
        int32_t expected;
    } cases[] = {
        {"42", 42},
        {"-17x", -17},
        {"3.9", 3},
        {"", 0},
        {"-", 0},
        {"x1", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999999", INT32_MIN},
        {std::string(10000, '7'), INT32_MAX},
    };
    for (const auto& c : cases) {
        // The message is cut to 20 characters so the long case does not flood the output.
        EXPECT_EQ(parseInteger(c.text), c.expected) << c.text.substr(0, 20);
    }
}

// ---- Byte-order marks ----

TEST(TextConversion, EveryEncodingReadsAsTheSameUtf8) {
    const std::string utf8 = "k=\xC3\xA9t\xC3\xA9 \xF0\x9F\x94\x91\r\n";  // "été 🔑"
    const std::u16string units = u"k=\u00E9t\u00E9 \U0001F511\r\n";
    // Plain UTF-8, UTF-8 with its mark, and UTF-16 in both byte orders all convert to the same
    // UTF-8, with the mark dropped.
    const std::string encodings[] = {
        utf8,
        "\xEF\xBB\xBF" + utf8,
        utf16(units, false),
        utf16(units, true),
    };
    for (const std::string& bytes : encodings) {
        HoTextFile file;
        file.assign(asBytes(bytes));
        EXPECT_EQ(file.contents(), utf8);
    }
}

TEST(TextConversion, RawReadingKeepsMarksAndUnpairedUnitsStandAlone) {
    HoTextFile raw;
    // Raw conversion keeps the mark and the zero byte exactly as given.
    raw.assign(asBytes(std::string_view("\xFF\xFE" "a\0", 4)), HoTextFile::Conversion::raw);
    EXPECT_EQ(raw.contents(), std::string_view("\xFF\xFE" "a\0", 4));

    HoTextFile lone;  // a high surrogate at the end, and an odd last byte dropped
    // After the FF FE mark, "A\0" reads as A, and the unit D800 with no low surrogate after it is
    // written alone as the three bytes ED A0 80. The seventh byte cannot form a unit and is
    // dropped.
    lone.assign(asBytes(std::string_view("\xFF\xFE" "A\0\x00\xD8" "Z", 7)));
    EXPECT_EQ(lone.contents(), "A\xED\xA0\x80");
}

TEST(TextConversion, ReadingAMissingFileLeavesTheReaderEmpty) {
    HoTextFile file;
    // The reader is filled first so the test can show that a failed read clears the earlier
    // contents.
    file.assign(asBytes("left over"));
    EXPECT_FALSE(file.read("data/does_not_exist.txt"));
    EXPECT_EQ(file.contents(), "");
    EXPECT_FALSE(file.nextLine());
}

// ---- Lines ----

TEST(TextLines, EndAtCrLfOrCrLf) {
    // CR, LF and CR followed by LF each end one line, while "\n\r" ends two and leaves an empty
    // line between them. A final terminator adds no empty line, and a zero byte cuts the line's
    // text but not the line.
    const struct {
        std::string_view bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\r\nb\r\r", {"a", "", "b", ""}},
        {"\n", {""}},
        {"", {}},
        {"a\n\rb", {"a", "", "b"}},
        {std::string_view("a\0b\nc", 5), {"a", "c"}},  // a zero byte ends the line's text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linesOf(c.bytes), c.lines) << c.bytes;
    }
}

// The reader writes line and token terminators into its buffer and restores them, so contents()
// equals the input again once reading is done.
TEST(TextLines, AreCountedAndTerminatedInPlaceWithTheDataRestored) {
    const std::string bytes = "one two\r\nthree\n";
    HoTextFile file;
    file.assign(asBytes(bytes));
    ASSERT_TRUE(file.nextLine());
    EXPECT_EQ(file.lineNumber(), 1);
    // STREQ on data() shows that the line is zero-terminated in place; the CR before the LF is not
    // part of it.
    EXPECT_STREQ(file.line().data(), "one two");
    ASSERT_TRUE(file.nextToken());
    EXPECT_STREQ(file.token().data(), "one");
    ASSERT_TRUE(file.nextLine());
    EXPECT_EQ(file.lineNumber(), 2);
    EXPECT_STREQ(file.line().data(), "three");
    EXPECT_FALSE(file.nextLine());
    EXPECT_EQ(file.contents(), bytes);
}

// ---- Tokens ----

TEST(TextTokens, SplitAtBytesBelow33AndKeepQuotedRuns) {
    // Any byte of 32 or less separates tokens, and bytes of 128 and above are token bytes. A quote
    // keeps spaces in the token until the same quote character closes it, then the token runs on
    // to the next separator. A quote that is never closed runs to the end of the line, a byte
    // below 32 still ends it, and a quote of the other kind does not close it.
    const struct {
        std::string_view line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"  a  bc\td ", {"a", "bc", "d"}},
        {"say \"two words\" x", {"say", "\"two words\"", "x"}},
        {"it's fine", {"it's fine"}},  // the quote runs to the end of the line
        {"'a b'c d", {"'a b'c", "d"}},
        {"\"open\tx", {"\"open", "x"}},  // a byte below 32 ends the quoted run
        {"\"mixed' quote\" y", {"\"mixed' quote\"", "y"}},
        {"\xC3\xA9t\xC3\xA9 \x01x", {"\xC3\xA9t\xC3\xA9", "x"}},
        {"", {}},
        {" \t ", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokensOf(c.line), c.tokens) << c.line;
    }
}

TEST(TextTokens, AreZeroTerminatedAndTheLastOneEndsTheLine) {
    HoTextFile file;
    file.assign(asBytes("x yz\nnext"));
    ASSERT_TRUE(file.nextLine());
    ASSERT_TRUE(file.nextToken());
    // A length of 1 shows that the space after "x" was overwritten with a terminator.
    EXPECT_EQ(std::strlen(file.token().data()), 1u);
    ASSERT_TRUE(file.nextToken());
    EXPECT_STREQ(file.token().data(), "yz");
    EXPECT_FALSE(file.nextToken());
    // Once the line is used up, further token calls keep returning false.
    EXPECT_FALSE(file.nextToken());
    ASSERT_TRUE(file.nextLine());
    // The next line is still whole, so the terminator for "yz" was written at the newline and not
    // inside "next".
    EXPECT_EQ(file.line(), "next");
}

// ---- Ranges ----

TEST(TextRanges, ReadEveryFormScaled) {
    // Missing parts are copied from those given: "5" fills all four, "1 : 3" gives from 1..1 to
    // 3..3, and a ":" with nothing after it repeats the from part. Words that are not numbers
    // parse as 0 but still count as a range. Every value is multiplied by the scale, 10 here.
    const struct {
        std::string_view line;
        HoRange expected;
    } cases[] = {
        {"5", {5, 5, 5, 5}},
        {"1 2", {1, 2, 1, 2}},
        {"1 : 3", {1, 1, 3, 3}},
        {"1 : 3 4", {1, 1, 3, 4}},
        {"1 2 : 3", {1, 2, 3, 3}},
        {"1 2 : 3 4", {1, 2, 3, 4}},
        {"1 2 3 4", {1, 2, 1, 2}},  // a third token that is not ":" is ignored
        {"1 :", {1, 1, 1, 1}},
        {"1 2 :", {1, 2, 1, 2}},
        {"x y", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        HoTextFile file;
        file.assign(asBytes(c.line));
        ASSERT_TRUE(file.nextLine());
        HoRange range;
        ASSERT_TRUE(file.nextRange(10.0f, &range)) << c.line;
        EXPECT_FLOAT_EQ(range.fromMin, c.expected.fromMin * 10) << c.line;
        EXPECT_FLOAT_EQ(range.fromMax, c.expected.fromMax * 10) << c.line;
        EXPECT_FLOAT_EQ(range.toMin, c.expected.toMin * 10) << c.line;
        EXPECT_FLOAT_EQ(range.toMax, c.expected.toMax * 10) << c.line;
    }
}

// With "D" already consumed, nothing is left on the line, so nextRange returns false and leaves
// every field of the range as it was.
TEST(TextRanges, AnEmptyRestOfLineChangesNothing) {
    HoTextFile file;
    file.assign(asBytes("D"));
    ASSERT_TRUE(file.nextLine());
    ASSERT_TRUE(file.nextToken());
    HoRange range{1, 2, 3, 4};
    EXPECT_FALSE(file.nextRange(1.0f, &range));
    EXPECT_EQ(range.toMax, 4.0f);
}

// ---- Hostile bytes ----

TEST(TextHostileBytes, LongLinesAndBinaryBytesAreReadWhole) {
    // The first line is 1 MiB long with one space at offset 1000, so its tokens are 1000 and
    // 1048576 - 1001 bytes long.
    std::string bytes(1 << 20, 'x');
    bytes[1000] = ' ';
    bytes += "\n";
    for (int b = 0; b < 256; ++b) bytes += char(b);
    HoTextFile file;
    file.assign(asBytes(bytes));
    ASSERT_TRUE(file.nextLine());
    EXPECT_EQ(file.line().size(), size_t(1 << 20));
    ASSERT_TRUE(file.nextToken());
    EXPECT_EQ(file.token().size(), 1000u);
    ASSERT_TRUE(file.nextToken());
    EXPECT_EQ(file.token().size(), size_t((1 << 20) - 1001));
    int lines = 0;
    while (file.nextLine()) {
        while (file.nextToken()) {
        }
        ++lines;
    }
    // In the 256-byte run, byte 0 empties the first line's text, LF at 10 ends it, and CR at 13
    // (followed by 14, not LF) ends the second, leaving 14 through 255 as the third line.
    EXPECT_EQ(lines, 3);  // the binary run holds CR and LF; the first line is empty at byte 0
    EXPECT_EQ(file.contents(), bytes);
}

}  // namespace
}  // namespace media_test
