// The game in a real window: `lumindra-tools play` draws a small game's splash
// screen and drawn pointer and writes the frames asked for as PNG files, and the
// game executable opens its window, runs its loop and closes cleanly.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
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

    // Runs `play ARGS .` in the game folder; the exit status, standard error in
    // `err`.
    int play(const std::string& args, std::string* err) {
        const std::string command = "cd '" + folder.string() + "' && " + childEnvironment() + "'" +
                                    LUMINDRA_TOOLS_EXE + "' play " + args +
                                    " . >/dev/null 2>stderr.txt";
        const int raw = std::system(command.c_str());
        *err = tooltest::readAll(folder / "stderr.txt");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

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

uint32_t redAt(const imagetest::Decoded& image, int x, int y) {
    return pixelAt(image, x, y) >> 16;
}

TEST_F(PlayToolTest, WritesEachFrameAskedFor) {
    // The splash image fades in over the first 100 ticks of its showing; the
    // drawn pointer shows once it has, and moves in frame 130.
    tooltest::writeAll(folder / "input.txt", "1 move 100 100\n130 move 300 300\n");
    std::string err;
    ASSERT_EQ(play("--frames 150 --input input.txt --shot 60 fading.png --shot 129 before.png "
                   "--shot 130 moved.png --shot 130 again.png --screenshot last.png",
                   &err),
              0)
        << err;
    const imagetest::Decoded fading = decodeFile(folder / "fading.png");
    ASSERT_TRUE(fading.ok);
    EXPECT_GT(redAt(fading, 640, 400), 0u);
    EXPECT_LT(redAt(fading, 640, 400), 255u);
    struct Expected {
        const char* file;
        int pointerX, pointerY;
    } const shots[] = {
        {"before.png", 100, 100}, {"moved.png", 300, 300}, {"again.png", 300, 300},
        {"last.png", 300, 300}};
    for (const Expected& shot : shots) {
        SCOPED_TRACE(shot.file);
        const imagetest::Decoded image = decodeFile(folder / shot.file);
        ASSERT_TRUE(image.ok);
        ASSERT_EQ(image.info.width, 1280u);
        ASSERT_EQ(image.info.height, 768u);
        EXPECT_EQ(pixelAt(image, 640, 400), 0xFF0000u);
        EXPECT_EQ(pixelAt(image, shot.pointerX, shot.pointerY), 0x0000FFu);
        const int other = shot.pointerX == 100 ? 300 : 100;
        EXPECT_EQ(pixelAt(image, other, other), 0xFF0000u);
    }
}

TEST_F(PlayToolTest, WritesNoFrameSpentInTheBackground) {
    // The game plays from frame 411 on; in the background it waits, in a real
    // window as headless, until the input brings it back.
    tooltest::writeAll(folder / "input.txt", "450 focus-out\n500 focus-in\n");
    std::string err;
    EXPECT_EQ(play("--frames 520 --input input.txt --shot 449 front.png --shot 470 back.png "
                   "--shot 520 again.png",
                   &err),
              2);
    // Only the tool's own line: a sanitizer build may add its report below.
    EXPECT_EQ(err.substr(0, err.find('\n') + 1),
              "lumindra-tools play: frame 470 was not drawn (the window was in the "
              "background); back.png was not written\n");
    EXPECT_TRUE(decodeFile(folder / "front.png").ok);
    EXPECT_TRUE(decodeFile(folder / "again.png").ok);
    EXPECT_FALSE(fs::exists(folder / "back.png"));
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
