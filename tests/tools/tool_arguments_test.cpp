// Counts on the tools' command lines: whole words of decimal digits that fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tool_command.h"

// Only plain decimal digits up to INT64_MAX are accepted; a sign, a space, a suffix, a hex prefix,
// empty text or a value one past INT64_MAX are all refused.
TEST(ToolArguments, CountsAreDigitsThatFit) {
    const struct {
        const char* text;
        bool accepted;
        int64_t value;
    } cases[] = {
        {"0", true, 0},
        {"1500", true, 1500},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"+5", false, 0},
        {"-5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"5x", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        // Starting at -7 shows that a refused text leaves the value untouched and an accepted one
        // overwrites it.
        int64_t value = -7;
        EXPECT_EQ(parseCount(c.text, &value), c.accepted) << '"' << c.text << '"';
        EXPECT_EQ(value, c.accepted ? c.value : -7) << '"' << c.text << '"';
    }
}
