// lumindra-tools check on the sample game of the tests, with its deliberate faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSampleGame = fs::path(LUMINDRA_TEST_DATA) / "games/sample";

std::string lastLine(const std::string& text) {
    const size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
    const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

}  // namespace

TEST(CheckTool, ReportsTheFaultsOfAGameWithFileAndLine) {
    const tooltest::ToolResult result = tooltest::runTool(kSampleGame, "check .");
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(lastLine(result.out), "checked 6 scenes, 4 errors");
    for (const char* fault : {"ERROR in data/s01/_s01.scene, line 12: ",
                              "ERROR in data/s01/_s01.scene, line 25: "}) {
        EXPECT_NE(result.out.find(fault), std::string::npos) << fault << "\n" << result.out;
    }
    // The game's own print lines come in their place among the faults.
    EXPECT_NE(result.out.find("s01 init"), std::string::npos);
}

TEST(CheckTool, AFolderWithoutDataIsAUsageError) {
    const fs::path empty = tooltest::processFolder("check_empty");
    fs::create_directories(empty);
    const tooltest::ToolResult result = tooltest::runTool(empty, "check .");
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.out.empty());
    EXPECT_FALSE(result.err.empty());
    fs::remove_all(empty);
    EXPECT_EQ(tooltest::runTool(kSampleGame, "check --help").status, 0);
}
