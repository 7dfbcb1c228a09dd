// The game in a real window: `lumindra-tools play` draws a small game's splash
// screen and drawn pointer and writes the last frame as a PNG, and the game
// executable opens its window, runs its loop and closes cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/image_test_support.h"
#include "engine/platform/sdl_window.h"
#include "tools/tool_runner.h"

namespace fs = std::filesystem;
using imagetest::decodeFile;
using imagetest::magick;

namespace {

// The children inherit the test's display. libdbus below SDL keeps its session
// data until the process ends, which the leak checker would report.
std::string childEnvironment() {
    const fs::path suppressions = tooltest::processFolder("lsan") / "suppressions.txt";
    fs::create_directories(suppressions.parent_path());
    tooltest::writeAll(suppressions, "leak:libdbus-1.so\n");
    return "LSAN_OPTIONS=suppressions='" + suppressions.string() + "' ";
}

class PlayToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sdlDisplayAvailable()) GTEST_SKIP() << "no display";
        folder = tooltest::processFolder("play_game");
        fs::remove_all(folder);
        fs::create_directories(folder / "data/_interface/pointers");
        fs::create_directories(folder / "data/_interface/splash");
        tooltest::writeAll(folder / "data/scenes.cfg", "data/_interface/pointers\n");
        // The pointer "click": a 16x16 image centred on the pointer.
        tooltest::writeAll(folder / "data/_interface/pointers/_pointers.scene",
                           "V 1\nO pointer_click\nI cursor.png\nD 16 16\n");
        ASSERT_TRUE(magick("-size 16x16 xc:blue '" +
                           (folder / "data/_interface/pointers/cursor.png").string() + "'"));
        ASSERT_TRUE(magick("-size 64x64 xc:red '" +
                           (folder / "data/_interface/splash/_qoz.png").string() + "'"));
        tooltest::writeAll(folder / "input.txt", "1 move 100 100\n");
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

uint32_t pixelAt(const imagetest::Decoded& image, int x, int y) {
    return image.words[size_t(y) * image.info.width + size_t(x)] & 0xFFFFFF;
}

TEST_F(PlayToolTest, WritesTheLastFrameWithTheSplashAndTheDrawnPointer) {
    // At frame 150 the splash image has faded in (100 ticks) and the pointer
    // choice is "click".
    const fs::path shot = folder / "shot.png";
    const std::string command = "cd '" + folder.string() + "' && " + childEnvironment() + "'" +
                                LUMINDRA_TOOLS_EXE + "' play --frames 150 --input input.txt " +
                                "--screenshot shot.png . >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const imagetest::Decoded image = decodeFile(shot);
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.info.width, 1280u);
    ASSERT_EQ(image.info.height, 768u);
    EXPECT_EQ(pixelAt(image, 640, 400), 0xFF0000u);  // the splash fills the screen
    EXPECT_EQ(pixelAt(image, 100, 100), 0x0000FFu);  // the pointer ...
    EXPECT_EQ(pixelAt(image, 92, 92), 0x0000FFu);    // ... from (92, 92)
    EXPECT_EQ(pixelAt(image, 107, 107), 0x0000FFu);  // ... to (107, 107)
    EXPECT_EQ(pixelAt(image, 91, 100), 0xFF0000u);
    EXPECT_EQ(pixelAt(image, 108, 100), 0xFF0000u);
}

TEST(GameWindow, OpensItsWindowRunsItsLoopAndCleansUp) {
    if (!sdlDisplayAvailable()) GTEST_SKIP() << "no display";
    const fs::path home = tooltest::processFolder("game_home");
    fs::remove_all(home);
    fs::create_directories(home);
    const std::string command = "HOME='" + home.string() + "' XDG_DATA_HOME='" + home.string() +
                                "/share' " + childEnvironment() + "'" LUMINDRA_GAME_EXE
                                "' --frames 30 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const fs::path log = home / "share/Quorvex/Lumindra - Veilspire - Survey/log.txt";
    const std::string text = tooltest::readAll(log);
    for (const char* line :
         {": System: using OpenGL renderer", ": OpenGL: game window successfully created",
          ": setMaxFrameRate: ok", ": OpenGL: cleaned up"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " missing from\n" << text;
    }
    fs::remove_all(home);
}

}  // namespace
