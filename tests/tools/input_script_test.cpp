// Input files of the commands that play a game folder: numbers beyond what a
// frame or a pointer position can be are refused with their line, like any
// malformed line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game_session.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

const char kMalformed[] = "expected 'FRAME click|press|release|move X Y'";

TEST(InputScript, RefusesNumbersOutOfRangeWithTheirLine) {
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
        {"0 move 1 2", "frame 0 is out of range (1 to 9223372036854775806)"},
        {"5 move 1e30 2", "X 1e30 is out of range (-1000000 to 1000000)"},
        {"5 move 1 -1e39", "Y -1e39 is out of range (-1000000 to 1000000)"},
        {"5 move 1 nan", kMalformed},
        {"5 move 1 0x10", kMalformed},
        {"5x move 1 2", kMalformed},
    };
    const fs::path file = tooltest::processFolder("input_script") / "input";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        tooltest::writeAll(file, std::string("# header\n\n1 move 3 4\n") + c.line + "\n");
        InputScript events;
        std::string error;
        EXPECT_FALSE(readInputScript(file.string(), &events, &error));
        EXPECT_EQ(error, file.string() + ", line 4: " + c.reason);
    }
    // The run refuses the file before it starts.
    const tooltest::ToolResult run =
        tooltest::runTool(file.parent_path(), "run --input '" + file.string() + "' .");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("line 4: expected"), std::string::npos) << run.err;
    fs::remove_all(file.parent_path());
}

TEST(InputScript, TakesTheLargestNumbersInRange) {
    const fs::path file = tooltest::processFolder("input_script") / "input";
    tooltest::writeAll(file, "9223372036854775806 click -1000000 1e6\n+7 move .5 -2.5e2\n");
    InputScript events;
    std::string error;
    ASSERT_TRUE(readInputScript(file.string(), &events, &error)) << error;
    fs::remove_all(file.parent_path());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events.begin()->first, 7);
    EXPECT_EQ(events.begin()->second.x, 0.5f);
    EXPECT_EQ(events.begin()->second.y, -250.0f);
    const auto release = events.find(INT64_MAX);
    ASSERT_NE(release, events.end());
    EXPECT_EQ(release->second.kind, InputEvent::kRelease);
    EXPECT_EQ(release->second.x, -1000000.0f);
    EXPECT_EQ(release->second.y, 1000000.0f);
}

}  // namespace
