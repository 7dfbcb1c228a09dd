// The game object and its window: the window size fitted to the screen, the
// fullscreen decisions and metrics, display settings re-applied on activation,
// and the window events that reach the scripts. The display is a scripted one,
// so every screen size can be tried without a real display.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/hogame.h"
#include "game_folder_test.h"
#include "scene/world.h"
#include "script/startup_names.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// The screen the scripted display reports, its window frame, and what it does.
struct ScriptedDisplay {
    // The default is a 1920x1080 screen whose windows have an 8x30 frame. SetUp restores these
    // values before each test.
    int32_t width = 1920, height = 1080;
    int32_t frameWidth = 8, frameHeight = 30;
    bool fullscreenAllowed = true;
    bool foreground = true;
    int32_t fullscreenSwitches = 0;
};
// This is global because the backend callbacks are plain functions with no user pointer, through
// which the tests steer the display.
ScriptedDisplay display;

bool openWindow(KWindow*) { return true; }
void closeWindow(KWindow*) {}
void pump(KWindow*) {}
// Tests set the foreground flag to false to act as if the player had switched to another window.
bool isForeground(KWindow*) { return display.foreground; }
void present(KWindow*) {}
// The player comes back as soon as the game waits for them.
void waitForMessage(KWindow*) { display.foreground = true; }
bool displayMode(KDisplayMode* mode) {
    mode->width = display.width;
    mode->height = display.height;
    mode->depth = 32;
    return true;
}
// Every request is counted, even a refused one, so tests can see whether applyDisplaySettings
// asked for fullscreen again.
bool enterFullscreen(KWindow*, int32_t, int32_t, int32_t) {
    ++display.fullscreenSwitches;
    return display.fullscreenAllowed;
}
void leaveFullscreen(KWindow*) {}
void frameSize(const KWindow*, int32_t* width, int32_t* height) {
    *width = display.frameWidth;
    *height = display.frameHeight;
}

// The window backend hooks, all pointing at the scripted display above.
const KWindowBackend kScriptedBackend = {
    .name = "scripted",
    .open = openWindow,
    .close = closeWindow,
    .pump = pump,
    .isForeground = isForeground,
    .present = present,
    .waitForMessage = waitForMessage,
    .displayMode = displayMode,
    .enterFullscreen = enterFullscreen,
    .leaveFullscreen = leaveFullscreen,
    .frameSize = frameSize,
};

// Each test gets a fresh HoGame that opens its windows through the scripted backend.
class GameWindowTest : public GameFolderTest {
protected:
    void SetUp() override {
        display = ScriptedDisplay{};
        registerStartupNames();
        game.windowBackend = &kScriptedBackend;
    }

    HoGame game;
};

// ---- Fitting the window ----

struct FitCase {
    int32_t screenWidth, screenHeight;
    float fullscreenOption;
    int32_t expectedWidth, expectedHeight;
    float expectedFullscreen, expectedForced;
};

// Sizes are tried from 1280x768 down through 1000x600 to 800x480, and a size fits when it plus the
// frame fits on the screen. 1280+8 = 1288 and 768+30 = 798 exactly fit a 1288x798 screen.
TEST_F(GameWindowTest, WindowSizeIsTheLargestThatFitsWithItsFrame) {
    const FitCase cases[] = {
        {1920, 1080, 0, 1280, 768, 0, 0},
        {1288, 798, 0, 1280, 768, 0, 0},   // exactly fits with the 8x30 frame
        {1280, 800, 0, 1000, 600, 0, 0},   // 1288 wide does not fit
        {1000, 600, 0, 800, 480, 0, 0},
        {800, 480, 0, 800, 480, 1, 1},     // nothing fits: fullscreen is forced
        {800, 480, 1, 800, 480, 1, 0},     // already wanted: not forced
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight));
        display.width = c.screenWidth;
        display.height = c.screenHeight;
        game.settingFullscreen.number = c.fullscreenOption;
        // Each case gets a new window over the same backend.
        game.window = std::make_unique<KWindow>(kScriptedBackend);
        game.fitScreenSize();
        EXPECT_EQ(game.screenWidth, c.expectedWidth);
        EXPECT_EQ(game.screenHeight, c.expectedHeight);
        EXPECT_EQ(game.settingFullscreen.number, c.expectedFullscreen);
        EXPECT_EQ(game.settingForcedFullscreen.number, c.expectedForced);
    }
}

TEST_F(GameWindowTest, ForcedWindowModeSkipsTheFitting) {
    display.width = 640;
    display.height = 400;
    // A forced window mode keeps 1280x768 windowed even on a 640x400 screen, where no size fits,
    // and leaves the forced flag off.
    game.forceFullscreen = 0;
    ASSERT_TRUE(game.initialize());
    EXPECT_EQ(game.settingFullscreen.number, 0);
    EXPECT_FALSE(game.window->isFullscreen());
    EXPECT_EQ(game.window->width(), 1280);
    EXPECT_EQ(game.clientWidth.number, 1280);
    EXPECT_EQ(game.gameAreaHeight.number, 768);
    game.shutdown();
}

TEST_F(GameWindowTest, FullscreenOptionSwitchesAfterCreationAndCopiesTheMetrics) {
    game.settingAspectRatio.number = 1.5f;  // halves round away from zero: crop
    ASSERT_TRUE(game.initialize());
    EXPECT_EQ(game.window->aspectMode, K_ASPECT_CROP);
    EXPECT_TRUE(game.window->isFullscreen());
    // The window was created windowed at its fitted size; cropping fills the
    // 16:9 screen's width and cuts the overhang.
    EXPECT_EQ(game.clientWidth.number, 1280);
    EXPECT_EQ(game.clientHeight.number, 768);
    // Cropping scales the game area to the screen width: 1920/1280 = 1.5, so the height of 768
    // becomes 1152, which is 72 rows more than the 1080 screen.
    EXPECT_EQ(game.gameAreaWidth.number, 1920);
    EXPECT_EQ(game.gameAreaHeight.number, 1152);
    game.shutdown();
}

TEST_F(GameWindowTest, RefusedFullscreenStaysWindowed) {
    // When the backend refuses fullscreen, the window stays at its windowed size and the game area
    // stays the client size.
    display.fullscreenAllowed = false;
    ASSERT_TRUE(game.initialize());
    EXPECT_FALSE(game.window->isFullscreen());
    EXPECT_EQ(game.gameAreaWidth.number, 1280);
    game.shutdown();
}

TEST_F(GameWindowTest, ActivationForcesFullscreenWhenTheWindowNoLongerFits) {
    game.settingFullscreen.number = 0;
    ASSERT_TRUE(game.initialize());
    ASSERT_FALSE(game.window->isFullscreen());
    // A 1024x600 screen is smaller than the 1288x798 the window needs with its frame.
    display.width = 1024;
    display.height = 600;
    game.applyDisplaySettings();
    EXPECT_EQ(game.settingFullscreen.number, 1);
    EXPECT_EQ(game.settingForcedFullscreen.number, 1);
    EXPECT_TRUE(game.window->isFullscreen());
    // In forced fullscreen the game area takes the new screen's width.
    EXPECT_EQ(game.gameAreaWidth.number, 1024);
    game.shutdown();
}

TEST_F(GameWindowTest, ActivationLeavesAWorkingFullscreenAlone) {
    game.settingAspectRatio.number = 1;  // bars: the game area is narrower than the screen
    ASSERT_TRUE(game.initialize());
    ASSERT_TRUE(game.window->isFullscreen());
    // The count is taken after initialize, so only a request from applyDisplaySettings would
    // change it.
    const int32_t switches = display.fullscreenSwitches;
    game.applyDisplaySettings();
    EXPECT_EQ(display.fullscreenSwitches, switches);
    EXPECT_EQ(game.settingForcedFullscreen.number, 0);
    game.shutdown();
}

// ---- Events for the scripts ----

class GameEventsTest : public GameWindowTest {
protected:
    void SetUp() override {
        GameWindowTest::SetUp();
        // This is the smallest game folder the game runs: one scene with only a root, empty common
        // scripts, and a game script whose on_scroll and on_char_event handlers print what they
        // get.
        const fs::path folder = freshTestFolder("game_events");
        testfiles::writeBytes(folder / "data/scenes.cfg", "data/startup\n");
        testfiles::writeBytes(folder / "data/startup/_startup.scene", "V 1\nO root\n");
        testfiles::writeBytes(folder / "data/startup/_startup.script", "");
        for (const char* name : {"common_all", "common_all_post"}) {
            testfiles::writeBytes(
                folder / "data/_interface/_scripts" / (std::string(name) + ".script"), "");
        }
        testfiles::writeBytes(folder / "data/_interface/_game.script",
                              "fun on_scroll %delta {\n    print scroll %delta\n}\n"
                              "fun on_char_event %code {\n    print char %code\n}\n");
        // U+0416 is accepted because the fonts list it; U+0436 is not.
        testfiles::writeBytes(folder / "data/_interface/fonts/characters.cfg",
                              "; extra letters\n\xD0\x96\n");
        enterGameFolder(folder);
        // Window mode, so the run never depends on fullscreen.
        game.forceFullscreen = 0;
        // The hook catches the world's script output into lines once the world exists.
        game.worldHook = [](HoWorld* world, void* user) {
            world->setScriptOutput(
                [](const std::string& line, bool, void* lines) {
                    static_cast<std::vector<std::string>*>(lines)->push_back(line);
                },
                user);
        };
        game.worldHookUser = &lines;
    }

    // Runs the game; from frame `from` on, `send` runs at the start of each frame.
    void runWith(int64_t from, void (*send)(HoGame& game, int64_t frame)) {
        struct Hook {
            HoGame* game;
            int64_t from;
            void (*send)(HoGame&, int64_t);
        };
        // The hook lives on this stack frame, which is enough because run returns before runWith
        // does.
        Hook hook{&game, from, send};
        // The limit is three frames after `from`, so frames `from`, `from + 1` and `from + 2` run.
        game.frameLimit = from + 3;
        game.fixedFrameTime = 10;
        game.frameHook = [](int64_t frame, void* user) {
            const Hook& hook = *static_cast<const Hook*>(user);
            if (frame >= hook.from) hook.send(*hook.game, frame);
        };
        game.frameHookUser = &hook;
        game.run();
    }

    std::vector<std::string> lines;
};

KWindowMessage message(int32_t id) {
    KWindowMessage m;
    m.message = id;
    return m;
}

TEST_F(GameEventsTest, WheelAndAcceptedTextReachTheScripts) {
    runWith(60, [](HoGame& game, int64_t frame) {
        // Every message is sent within frame 60, in this order.
        if (frame != 60) return;
        KWindowMessage wheel = message(K_MSG_MOUSE_WHEEL);
        wheel.wheelDelta = -120;
        game.window->windowProc(wheel);
        KWindowMessage key = message(K_MSG_KEY_DOWN);
        key.virtualKey = 'A';
        game.window->windowProc(key);
        for (uint32_t character : {uint32_t('a'), 0x416u, 0x436u}) {
            KWindowMessage text = message(K_MSG_CHAR);
            text.character = character;
            game.window->windowProc(text);
        }
    });
    // The wheel delta reaches on_scroll unchanged, and the key press arrives first as its own char
    // event. 'a' (97) and U+0416 (1046) pass because characters.cfg lists the latter, while U+0436
    // is dropped.
    EXPECT_EQ(lines, (std::vector<std::string>{"scroll -120", "char -26", "char 97", "char 1046"}));
}

TEST_F(GameEventsTest, PausedWorldIgnoresWheelAndTextUntilAClick) {
    runWith(60, [](HoGame& game, int64_t frame) {
        if (frame == 60) display.foreground = false;  // the player switches away
        if (frame == 61) display.foreground = true;   // and comes back
        if (frame == 62) {
            // After coming back the world is active but still paused, so the wheel turn must print
            // nothing.
            EXPECT_TRUE(game.world->input().paused());
            EXPECT_TRUE(game.world->input().active());
            KWindowMessage wheel = message(K_MSG_MOUSE_WHEEL);
            wheel.wheelDelta = 120;
            game.window->windowProc(wheel);
        }
    });
    // The streamed line is built only on failure, when lines is not empty.
    EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST_F(GameEventsTest, ActivationEventsAreHandledInTheirOrder) {
    runWith(60, [](HoGame& game, int64_t frame) {
        if (frame != 60) return;
        HoWorld& world = *game.world;
        // While activation is being handled, events are queued rather than applied, so after the
        // pair the world is still active with both events waiting.
        world.input().setHandlingActivation(true);  // as if inside the handling already
        KWindowEvent event;
        event.type = K_EVENT_DEACTIVATE;
        game.handleWindowEvent(event);
        event.type = K_EVENT_ACTIVATE;
        game.handleWindowEvent(event);
        EXPECT_EQ(world.input().activationQueue().size(), 2u);
        EXPECT_TRUE(world.input().active());
        // Once the flag is cleared, the next event handles the whole queue in order: deactivate,
        // activate, deactivate.
        world.input().setHandlingActivation(false);
        event.type = K_EVENT_DEACTIVATE;
        game.handleWindowEvent(event);
        // Deactivate, activate, deactivate: inactive and paused at the end.
        EXPECT_TRUE(world.input().activationQueue().empty());
        EXPECT_FALSE(world.input().active());
        EXPECT_TRUE(world.input().paused());
    });
}

}  // namespace
