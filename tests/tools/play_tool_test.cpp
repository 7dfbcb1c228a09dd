// lumindra-tools play without a window: its argument errors and a machine
// without a display (the drawing itself is tested where a display exists).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

class PlayTool : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder / "data");
        tooltest::writeAll(folder / "data/scenes.cfg", "");
    }
    void TearDown() override { fs::remove_all(folder); }

    const fs::path folder = tooltest::processFolder("play_tool");
};

TEST_F(PlayTool, RefusesBadArguments) {
    struct Case {
        const char* args;
        const char* message;
    } const cases[] = {
        {"--frames 0 .", "--frames needs a count of 1 or more"},
        {"--screenshot", "--screenshot needs a file"},
        {"--frames 5 --input missing.txt .", "cannot read 'missing.txt'"},
        {"--fps 5 .", "unknown option '--fps'"},
        {"--seed -1 .", "--seed needs a count of 0 or more"},
        {"--shot 5", "--shot needs a frame and a file"},
        {"--shot 0 a.png .", "--shot needs a frame of 1 or more"},
        {"--shot x a.png .", "--shot needs a frame of 1 or more"},
        {"--shot 151 a.png --frames 150 .", "--shot frame 151 is beyond the last frame (150)"},
        {"--shot 1001 a.png .", "--shot frame 1001 is beyond the last frame (1000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const tooltest::ToolResult result =
            tooltest::runTool(folder, std::string("play ") + c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

TEST_F(PlayTool, SaysSoWhenThereIsNoDisplay) {
    // Each test runs in a process of its own, so the child inherits this alone.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const tooltest::ToolResult result = tooltest::runTool(folder, "play --frames 5 .");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("lumindra-tools play: no display"), std::string::npos) << result.err;
}

}  // namespace
