// lumindra-tools check on the sample game of the tests, with its deliberate faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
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

struct GameFile {
    const char* path;
    const char* text;
};

// A fresh game folder of the test's own holding `files`.
fs::path writeGame(const char* name, std::initializer_list<GameFile> files) {
    const fs::path game = tooltest::processFolder(name);
    fs::remove_all(game);
    for (const GameFile& file : files) {
        fs::create_directories((game / file.path).parent_path());
        tooltest::writeAll(game / file.path, file.text);
    }
    return game;
}

}  // namespace

TEST(CheckTool, ReportsTheFaultsOfAGameWithFileAndLine) {
    const tooltest::ToolResult result = tooltest::runTool(kSampleGame, "check .");
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(lastLine(result.out), "checked 6 scenes, 5 errors");
    for (const char* fault : {"ERROR in data/scenes.cfg, line 9: scene 'data/missing' not found",
                              "ERROR in data/s01/_s01.scene, line 12: ",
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

// A data.pak that cannot be read is not skipped: the loose files alone are not
// the game.
TEST(CheckTool, AnUnreadableDataPakIsAnError) {
    const fs::path game = tooltest::processFolder("check_bad_pak");
    fs::create_directories(game / "data");
    std::ofstream(game / "data.pak") << "PK\x03\x04 this is no archive";
    for (const char* command : {"check .", "run --steps 1 ."}) {
        const tooltest::ToolResult result = tooltest::runTool(game, command);
        EXPECT_EQ(result.status, 2) << command;
        EXPECT_NE(result.err.find("'./data.pak' is not a readable archive"), std::string::npos)
            << result.err;
    }
    fs::remove_all(game);
}

// A line whose first word is no command calls the global function of that name;
// when no script defines one the line does nothing, and check says so at each.
TEST(CheckTool, WarnsAboutCallsOfFunctionsThatNoScriptDefines) {
    const fs::path game = writeGame("check_implicit", {
        {"data/_interface/_game.script", "fun greet {\n    print hi\n}\n"},
        {"data/_interface/_scripts/common_all.script", ""},
        {"data/_interface/_scripts/common_all_post.script", ""},
        {"data/scenes.cfg", "data/a\n"},
        {"data/a/_a.scene", "O x\n"},
        {"data/a/_a.script", "init {\n    greet\n    prnt hello\n}\n"},
    });
    const tooltest::ToolResult result = tooltest::runTool(game, "check .");
    fs::remove_all(game);
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_NE(result.out.find("hi\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("WARNING in script a (a, line 3): 'prnt' is no command and no script "
                              "defines a global function of that name; the line does nothing\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("'greet'"), std::string::npos) << result.out;
    // The global script's check has already named the first use as an error.
    EXPECT_EQ(lastLine(result.out), "checked 2 scenes, 1 errors, 1 warnings");
}

// The localization file of the game's language is checked like the scenes: its
// faults come with file and line, and the other languages' files are not read.
TEST(CheckTool, ReportsTheFaultsOfTheLanguagesLocalizationFile) {
    const fs::path game = writeGame("check_localization", {
        {"data/language.txt", "Language=de\n"},
        {"data/_interface/_scripts/common_all.script", ""},
        {"data/_interface/_scripts/common_all_post.script", ""},
        {"data/scenes.cfg", "data/a\n"},
        {"data/a/_a.scene", "O x\n"},
        {"data/a/_a.script",
         "init {\n    get_local_text %t \"title\"\n    print title %t\n}\n"},
        {"data/_localization.txt", "title\t\"Default\"\ntitle\t\"twice\"\n"},
        {"data/_localization_de.txt", "title\t\"Titel\"\n\nwrong key\t\"x\"\n"},
    });
    const tooltest::ToolResult result = tooltest::runTool(game, "check .");
    fs::remove_all(game);
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_NE(result.out.find("ERROR in data/_localization_de.txt, line 3: the key 'wrong key' "
                              "holds the character ' '\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("title Titel\n"), std::string::npos) << result.out;
    EXPECT_EQ(lastLine(result.out), "checked 2 scenes, 1 errors");
}
