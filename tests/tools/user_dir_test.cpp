// `run --user-dir DIR`: the player files a game writes go to DIR, which is created
// when missing, and a second run reads them back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// On the first run the property is missing (printed "?"), on later runs it is
// what the run before stored.
const char kScript[] =
    "on !opened {\n"
    "    get_game_property \"greeting\" %g\n"
    "    print property %g\n"
    "    set_game_property \"greeting\" \"hello\"\n"
    "    print property saved ##SaveResult\n"
    "    set_option_music_volume 0.25\n"
    "    save_options\n"
    "    print options saved ##SaveResult\n"
    "    quit\n"
    "}\n";

// Builds a minimal game: scenes.cfg lists data/startup, which holds a one-object scene and the
// script, and the two common scripts are empty.
TEST(UserDir, HoldsThePlayerFilesAcrossRuns) {
    const fs::path game = tooltest::processFolder("user_dir_game");
    fs::remove_all(game);
    tooltest::writeAll(game / "data/scenes.cfg", "data/startup\n");
    tooltest::writeAll(game / "data/startup/_startup.scene", "V 1\nO root\n");
    tooltest::writeAll(game / "data/startup/_startup.script", kScript);
    tooltest::writeAll(game / "data/_interface/_scripts/common_all.script", "");
    tooltest::writeAll(game / "data/_interface/_scripts/common_all_post.script", "");
    // Two levels deep and missing before the first run, so the tool has to create both.
    const fs::path user = game / "player/nested";

    // player/nested is relative to the game folder, since runTool changes into it first.
    const std::string args = "run --steps 50 --user-dir player/nested .";
    tooltest::ToolResult result = tooltest::runTool(game, args);
    // Appending the exit status lets a single comparison check both; a ##SaveResult of 0 follows
    // each save.
    EXPECT_EQ(result.out + "exit " + std::to_string(result.status) + "\n",
              "property ?\nproperty saved 0\noptions saved 0\nexit 0\n")
        << result.err;
    EXPECT_TRUE(fs::exists(user / "game.sav"));
    // The options file uses CRLF line ends and three decimals: 0.25 is written as music=0.250.
    EXPECT_NE(tooltest::readAll(user / "options.cfg").find("\r\nmusic=0.250\r\n"),
              std::string::npos);
    EXPECT_NE(tooltest::readAll(user / "log.txt").find(": Game: fullscreen="), std::string::npos);

    // Same command again: the property now reads hello, stored by the first run in the player
    // folder.
    result = tooltest::runTool(game, args);
    EXPECT_EQ(result.out + "exit " + std::to_string(result.status) + "\n",
              "property hello\nproperty saved 0\noptions saved 0\nexit 0\n")
        << result.err;
    // The saved game must not land in the game folder itself.
    EXPECT_FALSE(fs::exists(game / "game.sav"));
    fs::remove_all(game);
}

TEST(UserDir, AFolderThatCannotBeMadeIsAnError) {
    const fs::path game = tooltest::processFolder("user_dir_blocked");
    fs::remove_all(game);
    tooltest::writeAll(game / "data/scenes.cfg", "");
    tooltest::writeAll(game / "file", "");
    // file is a regular file, so file/sub cannot be created and the run exits 2.
    const tooltest::ToolResult blocked = tooltest::runTool(game, "run --user-dir file/sub .");
    EXPECT_EQ(blocked.status, 2);
    EXPECT_NE(blocked.err.find("cannot create the player folder 'file/sub'"), std::string::npos)
        << blocked.err;
    // --user-dir as the last word, with no folder after it.
    const tooltest::ToolResult missing = tooltest::runTool(game, "run . --user-dir");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("--user-dir needs a folder"), std::string::npos);
    fs::remove_all(game);
}

}  // namespace
