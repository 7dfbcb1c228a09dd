// UTF-8 / UTF-16 conversions and their output limits.
#include <gtest/gtest.h>

#include <string>

#include "engine/utf.h"

TEST(Utf, RoundTripsEveryLength) {
    const char* text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // A é € 😀 z
    char16_t wide[32];
    // The five characters take 1, 2, 3, 4 and 1 UTF-8 bytes. Only the four-byte one needs two
    // UTF-16 units, a surrogate pair, so six units come back and the terminator is not counted.
    EXPECT_EQ(toUtf16(text, wide, 32), 6u);
    const char16_t expected[] = {u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00, u'z', 0};
    EXPECT_EQ(std::u16string(wide), std::u16string(expected));
    char back[32];
    // toUtf8 also returns its count without the terminator, so a full round trip gives back the
    // input's length, 1+2+3+4+1 = 11 bytes.
    EXPECT_EQ(toUtf8(wide, back, 32), std::string(text).size());
    EXPECT_STREQ(back, text);
}

TEST(Utf, DecodesTheLenientWay) {
    struct Case {
        const char* text;
        uint32_t codePoint;
        size_t consumed;
    };
    // In the third case the lead byte's low bits, 3, are shifted up by six and the second byte's
    // low six bits are or-ed in without checking its top bits.
    const Case cases[] = {
        {"\x80x", 0x80, 1},            // a stray continuation byte stands for itself
        {"\xFF", 0xFF, 1},             // so does an impossible lead byte
        {"\xC3\x29", (3u << 6) | 0x29u, 2},  // continuation bits are taken unchecked
        {"\xE2\x82", 0, 2},            // the text ends inside a character
    };
    for (const Case& c : cases) {
        const char* at = c.text;
        // decodeUtf8 moves the pointer it is given past the bytes it used, and that distance is
        // what each case checks as consumed.
        const uint32_t decoded = decodeUtf8(&at);
        EXPECT_EQ(decoded, c.codePoint) << int(uint8_t(c.text[0]));
        EXPECT_EQ(size_t(at - c.text), c.consumed);
    }
}

TEST(Utf, UnpairedSurrogatesStandForThemselves) {
    const char16_t lone[] = {0xDC00, u'a', 0xD800, 0};
    char out[16];
    toUtf8(lone, out, sizeof(out));
    // Each lone surrogate is written as the three-byte form of its own value, the same way as any
    // other code point below 0x10000.
    EXPECT_STREQ(out, "\xED\xB0\x80" "a" "\xED\xA0\x80");
}

TEST(Utf, NeverWritesPastTheCapacity) {
    const std::string text = "ab\xF0\x9F\x98\x80" "cdefgh";
    // Capacities 0 to 11 cut the text before, inside and after the pair. The text is "ab", then
    // the pair at units 2 and 3, then six letters: ten units plus the terminator.
    for (size_t capacity = 0; capacity < 12; ++capacity) {
        char16_t wide[16];
        for (char16_t& unit : wide) unit = 0x7777;
        const size_t units = toUtf16(text.c_str(), wide, capacity);
        if (capacity == 0) {
            EXPECT_EQ(wide[0], 0x7777);
            continue;
        }
        // The capacity counts the terminator too, so at most capacity - 1 units are reported.
        EXPECT_LE(units + 1, capacity);
        EXPECT_EQ(wide[units], 0);
        // The first slot past the capacity must still hold the fill value.
        EXPECT_EQ(wide[capacity], 0x7777) << capacity;
        // A cut must leave out the whole pair, never its lead half. When zero units fit, this
        // reads the terminator at wide[0].
        EXPECT_NE(wide[units ? units - 1 : 0], 0xD83D) << "half a pair at " << capacity;
    }
    const char16_t wideText[] = {u'a', 0x20AC, 0xD83D, 0xDE00, u'b', 0};
    // Zero capacity is not tried for toUtf8.
    for (size_t capacity = 1; capacity < 12; ++capacity) {
        char out[16];
        std::fill(out, out + 16, '#');
        const size_t bytes = toUtf8(wideText, out, capacity);
        EXPECT_LE(bytes + 1, capacity);
        EXPECT_EQ(out[bytes], 0);
        EXPECT_EQ(out[capacity], '#') << capacity;
    }
}
