// Subtitle timings read from SubRip files.
#include <gtest/gtest.h>

#include "scene/subtitles.h"

namespace {

// Expected values for one entry, with start and duration in seconds.
struct Timing {
    int32_t number;
    double start;
    double duration;
};

// Checks the count with ASSERT first, so the loop never indexes past a shorter result.
void expectTimings(const std::string& text, const std::vector<Timing>& expected) {
    const std::vector<HoSubtitleTiming> read = parseSubRipTimings(text);
    ASSERT_EQ(read.size(), expected.size()) << text;
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].number, expected[i].number);
        EXPECT_NEAR(read[i].start, expected[i].start, 1e-9);
        EXPECT_NEAR(read[i].duration, expected[i].duration, 1e-9);
    }
}

}  // namespace

// The second entry shows the arithmetic: 01:02:03,004 is 3600 + 120 + 3 + 0.004 = 3723.004, and
// its end, 3725, gives a duration of 1.996. CRLF endings, extra blank lines and a dot before the
// milliseconds are all accepted.
TEST(SubRip, ReadsNumbersStartsAndDurations) {
    expectTimings(
        "\xEF\xBB\xBF"
        "1\r\n00:00:01,500 --> 00:00:04,000\r\nFirst line\r\nsecond line\r\n\r\n"
        "2\n01:02:03,004 --> 01:02:05,000\nText\n\n\n"
        "3\n00:00:10.000 --> 00:00:10.250\n",
        {{1, 1.5, 2.5}, {2, 3723.004, 1.996}, {3, 10.0, 0.25}});
}

TEST(SubRip, StopsAtNegativeOrMalformedEntries) {
    const std::string first = "1\n00:00:01,000 --> 00:00:02,000\nok\n\n";
    struct Case {
        const char* rest;
    };
    const Case cases[] = {
        {"-2\n00:00:03,000 --> 00:00:04,000\nnegative number\n"},
        {"2\n00:00:05,000 --> 00:00:04,000\nnegative duration\n"},
        {"2\n-01:00:05,000 --> 00:00:06,000\nnegative start\n"},
        {"two\n00:00:03,000 --> 00:00:04,000\nnot a number\n"},
        {"2\n00:00:03,000 -> 00:00:04,000\nno arrow\n"},
        {"2\n"},
        {"2\n00:00:03 --> 00:00:04\nno milliseconds\n"},
    };
    // Each bad entry follows a valid one, and only that first entry comes back, so reading stops
    // at the bad entry rather than skipping it.
    for (const Case& c : cases) expectTimings(first + c.rest, {{1, 1.0, 1.0}});
    expectTimings("", {});
    // The explicit length keeps the embedded NUL in the string.
    expectTimings(std::string("\0\xff\x01garbage", 11), {});
}
