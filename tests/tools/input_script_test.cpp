// Input files of the commands that play a game folder: every kind of line is
// read into its events, and a malformed line or a number out of range stops the
// tool with the line's number.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_session.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// The message for a line that fits none of the accepted forms, such as a hexadecimal or NaN
// coordinate, a signed or fractional key code or too many words.
const char kMalformed[] =
    "expected 'FRAME click|rclick|press|release|move X Y', 'FRAME key CODE', "
    "'FRAME char U+XXXX' or 'FRAME focus-out|focus-in'";
// Appended to "character U+XXXX" whenever a code point parses but lies outside the range.
const char kCharacterRange[] =
    " is out of range (U+0001 to U+10FFFF, surrogates U+D800 to U+DFFF excluded)";

class InputScriptTest : public ::testing::Test {
protected:
    // Removes the whole per-process folder, including the input file the test wrote.
    void TearDown() override { fs::remove_all(file.parent_path()); }

    const fs::path file = tooltest::processFolder("input_script") / "input";
};

TEST_F(InputScriptTest, RefusesBadLinesWithTheirNumber) {
    struct Case {
        const char* line;
        std::string reason;
    } const cases[] = {
        {"99999999999999999999 click 1 2",
         "frame 99999999999999999999 is out of range (1 to 9223372036854775806)"},
        {"9223372036854775807 click 1 2",
         "frame 9223372036854775807 is out of range (1 to 9223372036854775806)"},
        {"-99999999999999999999 move 1 2",
         "frame -99999999999999999999 is out of range (1 to 9223372036854775806)"},
        {"0 focus-in", "frame 0 is out of range (1 to 9223372036854775806)"},
        {"5 move 1e30 2", "X 1e30 is out of range (-1000000 to 1000000)"},
        {"5 rclick 1 -1e39", "Y -1e39 is out of range (-1000000 to 1000000)"},
        {"5 key 0", "key code 0 is out of range (1 to 102)"},
        {"5 key 103", "key code 103 is out of range (1 to 102)"},
        {"5 key 99999999999999999999", "key code 99999999999999999999 is out of range (1 to 102)"},
        {"5 char U+0000", std::string("character U+0000") + kCharacterRange},
        {"5 char U+110000", std::string("character U+110000") + kCharacterRange},
        {"5 char U+D800", std::string("character U+D800") + kCharacterRange},
        {"5 char U+00DFFF", std::string("character U+00DFFF") + kCharacterRange},
        {"5 move 1 nan", kMalformed},
        {"5 move 1 0x10", kMalformed},
        {"5x move 1 2", kMalformed},
        {"5", kMalformed},
        {"5 rclick 1", kMalformed},
        {"5 key", kMalformed},
        {"5 key -1", kMalformed},
        {"5 key +1", kMalformed},
        {"5 key 2.0", kMalformed},
        {"5 key A", kMalformed},
        {"5 key 26 27", kMalformed},
        {"5 char a", kMalformed},
        {"5 char 0061", kMalformed},
        {"5 char u+0061", kMalformed},
        {"5 char U+061", kMalformed},
        {"5 char U+0010FFFF", kMalformed},
        {"5 char U+00G1", kMalformed},
        {"5 char U+-061", kMalformed},
        {"5 focus", kMalformed},
        {"5 focus-out 1 2", kMalformed},
        {"5 FOCUS-IN", kMalformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        tooltest::writeAll(file, std::string("# header\n\n1 move 3 4\n") + c.line + "\n");
        InputScript events;
        std::string error;
        EXPECT_FALSE(readInputScript(file.string(), &events, &error));
        const std::string message = file.string() + ", line 4: " + c.reason;
        EXPECT_EQ(error, message);
        // The run refuses the file before it looks at the game.
        const tooltest::ToolResult run =
            tooltest::runTool(file.parent_path(), "run --input '" + file.string() + "' .");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "lumindra-tools run: " + message + "\n");
    }
}

TEST_F(InputScriptTest, ReadsEveryKindOfLine) {
    struct Event {
        int64_t frame;
        InputEvent::Kind kind;
        float x, y;
        int32_t code;
    };
    struct Case {
        const char* line;
        // click, rclick and key expand to two events, a press at the given frame and a release one
        // frame later; every other kind gives one event.
        std::vector<Event> events;
    } const cases[] = {
        {"3 click 10 20",
         {{3, InputEvent::kPress, 10, 20, 0}, {4, InputEvent::kRelease, 10, 20, 0}}},
        {"3 rclick -1.5 2e2",
         {{3, InputEvent::kRightPress, -1.5f, 200, 0},
          {4, InputEvent::kRightRelease, -1.5f, 200, 0}}},
        {"3 press 1 2", {{3, InputEvent::kPress, 1, 2, 0}}},
        {"3 release 1 2", {{3, InputEvent::kRelease, 1, 2, 0}}},
        {"3 move 1 2", {{3, InputEvent::kMove, 1, 2, 0}}},
        {"3 key 1", {{3, InputEvent::kKeyDown, 0, 0, 1}, {4, InputEvent::kKeyUp, 0, 0, 1}}},
        {" 3\tkey  0102 ",
         {{3, InputEvent::kKeyDown, 0, 0, 102}, {4, InputEvent::kKeyUp, 0, 0, 102}}},
        {"3 char U+0061", {{3, InputEvent::kCharacter, 0, 0, 0x61}}},
        {"3 char U+00e9", {{3, InputEvent::kCharacter, 0, 0, 0xE9}}},
        {"3 char U+1F600", {{3, InputEvent::kCharacter, 0, 0, 0x1F600}}},
        {"3 char U+10FFFF", {{3, InputEvent::kCharacter, 0, 0, 0x10FFFF}}},
        {"3 char U+0001", {{3, InputEvent::kCharacter, 0, 0, 1}}},
        {"3 focus-out", {{3, InputEvent::kFocusOut, 0, 0, 0}}},
        {"3 focus-in", {{3, InputEvent::kFocusIn, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        tooltest::writeAll(file, std::string(c.line) + "\n");
        InputScript events;
        std::string error;
        ASSERT_TRUE(readInputScript(file.string(), &events, &error)) << error;
        ASSERT_EQ(events.size(), c.events.size());
        // The events are taken in frame order, which matches the order of the expected list.
        auto read = events.begin();
        for (const Event& want : c.events) {
            EXPECT_EQ(read->first, want.frame);
            EXPECT_EQ(read->second.kind, want.kind);
            EXPECT_EQ(read->second.x, want.x);
            EXPECT_EQ(read->second.y, want.y);
            EXPECT_EQ(read->second.code, want.code);
            ++read;
        }
    }
}

TEST_F(InputScriptTest, KeepsTheOrderOfTheLinesWithinAFrame) {
    // "1 key 26" adds its key-up at frame 2, between the line before it and the lines after it.
    tooltest::writeAll(file, "2 char U+0062\n1 key 26\n2 focus-out\n2 char U+0063\n");
    InputScript events;
    std::string error;
    ASSERT_TRUE(readInputScript(file.string(), &events, &error)) << error;
    std::vector<InputEvent::Kind> frame2;
    const auto [first, last] = events.equal_range(2);
    for (auto it = first; it != last; ++it) frame2.push_back(it->second.kind);
    // Within frame 2 the events keep the order of the lines that made them, so the generated
    // key-up comes after "char U+0062" and before "focus-out".
    EXPECT_EQ(frame2, (std::vector<InputEvent::Kind>{InputEvent::kCharacter, InputEvent::kKeyUp,
                                                      InputEvent::kFocusOut,
                                                      InputEvent::kCharacter}));
}

TEST_F(InputScriptTest, TakesTheLargestNumbersInRange) {
    // The bounds are inclusive: frame 9223372036854775806 is the largest allowed, and X -1000000
    // and Y 1e6 are the coordinate limits; "+7" and ".5" are accepted forms.
    tooltest::writeAll(file, "9223372036854775806 click -1000000 1e6\n+7 move .5 -2.5e2\n");
    InputScript events;
    std::string error;
    ASSERT_TRUE(readInputScript(file.string(), &events, &error)) << error;
    ASSERT_EQ(events.size(), 3u);
    // The line written second comes first, because the events are kept sorted by frame.
    EXPECT_EQ(events.begin()->first, 7);
    EXPECT_EQ(events.begin()->second.x, 0.5f);
    EXPECT_EQ(events.begin()->second.y, -250.0f);
    // The click's release lands one frame after the largest allowed frame, at INT64_MAX, which is
    // why the frame limit stops one below it.
    const auto release = events.find(INT64_MAX);
    ASSERT_NE(release, events.end());
    EXPECT_EQ(release->second.kind, InputEvent::kRelease);
    EXPECT_EQ(release->second.x, -1000000.0f);
    EXPECT_EQ(release->second.y, 1000000.0f);
}

}  // namespace
