// The SDL window for real: creation and its log, the letter-box bars, fullscreen and
// back, SDL's events as window events, the cursor mapping and system cursors.
// Under CTest these run inside Xvfb; without a display they skip (except the test
// that wants none).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/krender.h"
#include "engine/ksystem.h"
#include "engine/kwindow.h"
#include "engine/platform/sdl_window.h"

namespace {

namespace fs = std::filesystem;

// A substring search, so a test can match the fixed start of a log line whose end varies from
// machine to machine.
bool logged(const std::string& line) {
    return KSystem::logCapture().find(line) != std::string::npos;
}

// Events are collected here through record. SetUp and open clear the vector, so each test sees
// only the events its own pushes caused.
std::vector<KWindowEvent> received;
// The callback shape that setEventCallback takes: the second argument is the pointer given at
// registration, here &received.
void record(const KWindowEvent& event, void* events) {
    static_cast<std::vector<KWindowEvent>*>(events)->push_back(event);
}

// Only the types are kept, so a whole event sequence can be compared in one assertion.
std::vector<KWindowEventType> receivedTypes() {
    std::vector<KWindowEventType> types;
    for (const KWindowEvent& event : received) types.push_back(event.type);
    return types;
}

class SdlWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // These tests need a live display, such as Xvfb under CTest; without one they skip instead
        // of failing.
        if (!sdlDisplayAvailable()) GTEST_SKIP() << "no display";
        received.clear();
        KSystem::clearLogCapture();
    }

    // Opens the window; `aspectMode` before the game area is computed.
    void open(int32_t width, int32_t height, int32_t aspectMode = K_ASPECT_BARS) {
        // Set before create, because create computes the game area with this mode.
        window.aspectMode = aspectMode;
        // The game size is fixed at 1280×768; only the window size varies between tests, and that
        // decides the letterboxing and the cursor scale.
        ASSERT_TRUE(window.create(width, height, 1280, 768, "Lumindra window test", 160))
            << KSystem::logCapture();
        window.setEventCallback(record, &received);
        // Clearing after registration drops anything creation reported, leaving only the events of
        // the test's pushes.
        received.clear();
    }

    // Sends an SDL event to our window and pumps it.
    void push(SDL_Event event) {
        // SDL_PushEvent returns 1 once the event is queued. pumpMessages then turns it into window
        // events before push returns, so received is already filled.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        window.pumpMessages();
    }
    // Pushed events must carry this window's id to reach it; the current GL window is the one
    // create made.
    Uint32 windowId() const { return SDL_GetWindowID(SDL_GL_GetCurrentWindow()); }
    SDL_Event key(Uint32 type, SDL_Scancode scancode) {
        SDL_Event event = {};
        event.key.type = type;
        event.key.windowID = windowId();
        // The state field must agree with the event type, pressed for key-down and released for
        // key-up.
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        return event;
    }
    SDL_Event button(Uint32 type, Uint8 which, Uint8 clicks, int32_t x, int32_t y) {
        SDL_Event event = {};
        event.button.type = type;
        event.button.windowID = windowId();
        // Sets which button, the click count and the position in window pixels; the tests use the
        // click count to produce double clicks.
        event.button.button = which;
        event.button.clicks = clicks;
        event.button.x = x;
        event.button.y = y;
        return event;
    }
    SDL_Event windowEvent(SDL_WindowEventID id) {
        SDL_Event event = {};
        event.window.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId();
        event.window.event = Uint8(id);
        return event;
    }

    KWindow window{sdlWindowBackend()};
};

// ---- Creating ----

TEST(SdlWindowWithoutDisplay, CreateFailsCleanly) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    // With both display variables unset, SDL's video start-up fails even on a machine that has a
    // display.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    KSystem::clearLogCapture();
    {
        KWindow window(sdlWindowBackend());
        EXPECT_FALSE(window.create(1280, 768, 1280, 768, "No display", 160));
        EXPECT_FALSE(window.isOpen());
        EXPECT_EQ(KWindow::current(), nullptr);
        // The creation line is logged before SDL starts, so it appears even though creation fails.
        EXPECT_TRUE(logged("OpenGL: creating 1280x768 game window (windowed mode)"));
        EXPECT_TRUE(logged("OpenGL: SDL_InitSubSystem ERROR")) << KSystem::logCapture();
        // Both calls run on a window that never opened; the test only needs them to return.
        window.pumpMessages();
        window.frame(false, 0, 0, 0, nullptr, nullptr, nullptr);
    }
    // sdlDisplayAvailable must now report no display as well.
    EXPECT_FALSE(sdlDisplayAvailable());
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(SdlWindowTest, CreatesTheWindowAndChecksTheDriver) {
    open(1280, 768);
    EXPECT_TRUE(window.isOpen());
    EXPECT_TRUE(window.hasGL());
    EXPECT_TRUE(window.isForeground());
    EXPECT_FALSE(window.isFullscreen());
    EXPECT_EQ(KWindow::current(), &window);
    // Lines are matched by their fixed start, because version and adapter names differ between
    // machines.
    for (const char* line : {
             "OpenGL: creating 1280x768 game window (windowed mode)",
             "OpenGL: game screen size: 1280x768",
             "OpenGL: desktop size: 1280x768",
             "OpenGL: disabling aspect correction, actual game window resized to 1280x768",
             "OpenGL: game window successfully created, actual size is 1280x768",
             "OpenGL: system supports version ",
             "OpenGL: display adapter is '",
             "OpenGL: display adapter supports ",
             "OpenGL: wait for vertical blank is ",
             "OpenGL: clamp to edge is supported",
         }) {
        EXPECT_TRUE(logged(line)) << line << "\n" << KSystem::logCapture();
    }
    // The software-rendering line is required only when the adapter name contains this string.
    if (window.adapterName.find("llvmpipe") != std::string::npos) {
        EXPECT_TRUE(logged("OpenGL: driver seems to do software rendering"));
    }
    EXPECT_EQ(window.geometry.gameAreaWidth, 1280);
    EXPECT_FALSE(window.geometry.letterboxing);
    EXPECT_GE(window.maxTextureSize, 1024);
    EXPECT_TRUE(window.driver.compressedTextures);
    EXPECT_EQ(window.edgeClamp, 2);
    EXPECT_GT(window.screenWidth, 0);
    int drawableWidth = 0, drawableHeight = 0;
    // The drawable size is the GL framebuffer in pixels; the test expects it to equal the window
    // size exactly.
    SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &drawableWidth, &drawableHeight);
    EXPECT_EQ(drawableWidth, 1280);
    EXPECT_EQ(drawableHeight, 768);

    // The log is cleared so the destroy lines are judged alone. A window that was never fullscreen
    // must not log a switch back.
    KSystem::clearLogCapture();
    window.destroy();
    EXPECT_TRUE(logged("OpenGL: cleaned up"));
    EXPECT_FALSE(logged("switched back to windowed mode"));
    EXPECT_EQ(KWindow::current(), nullptr);
    EXPECT_EQ(SDL_GL_GetCurrentWindow(), nullptr);
}

TEST_F(SdlWindowTest, SmallerWindowScalesTheCursor) {
    // 1280/1000 and 768/600 are both 1.28, so the picture fills the 1000×600 window with no bars
    // and gameAreaX stays 0, although letterboxing is on.
    open(1000, 600);
    EXPECT_TRUE(window.geometry.letterboxing);
    EXPECT_EQ(window.geometry.gameAreaX, 0);
    EXPECT_FLOAT_EQ(window.cursorMapping.scaleX, 1.28f);
    SDL_Event motion = {};
    motion.motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = windowId();
    // Window point (500, 300) times 1.28 is (640, 384), the middle of the game area.
    motion.motion.x = 500;
    motion.motion.y = 300;
    push(motion);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].type, K_EVENT_MOUSE_MOVE);
    EXPECT_EQ(received[0].x, 640);
    EXPECT_EQ(received[0].y, 384);
}

TEST_F(SdlWindowTest, WarpedCursorIsSampledInLogicalPixels) {
    open(1000, 600);
    // The warp is given in game coordinates, and the cursor must read back in them: 640 game
    // pixels are 500 window pixels here, yet 640 is expected.
    window.setCursorPosition(640, 384);
    SDL_Delay(0);
    window.pumpMessages();
    EXPECT_EQ(window.cursorX(), 640);
    EXPECT_EQ(window.cursorY(), 384);
    EXPECT_EQ(window.input.x, 640.0f);
    EXPECT_EQ(window.input.y, 384.0f);
}

// ---- The frame ----

// The picture of a frame, read before it is shown.
struct FrameCapture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;

    // Indexes the read pixels as y*width+x and drops the top byte, so only the 0xRRGGBB colour is
    // compared.
    uint32_t rgbAt(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x] & 0xFFFFFF; }
};
// Passed to window.frame as its capture callback. It runs before the frame is shown, so the test
// compares exactly what the frame drew.
void readFrame(void* capture) {
    auto* frame = static_cast<FrameCapture*>(capture);
    // width and height are set before the frame, and readPixels fills the vector for that size.
    frame->pixels = readPixels(frame->width, frame->height);
}

TEST_F(SdlWindowTest, BarsAboveAndBelowANarrowWindow) {
    // Width 1000 gives a scale of 1.28, so the picture is 768/1.28 = 600 rows high, leaving (800 −
    // 600)/2 = 100 rows of bars above and below.
    open(1000, 800);
    const KScreenGeometry& g = window.geometry;
    ASSERT_EQ(g.gameAreaY, 100);
    ASSERT_EQ(g.gameAreaHeight, 600);
    FrameCapture frame{g.framebufferWidth, g.framebufferHeight, {}};
    // The three numbers after the flag give the bar colour, red here, as the 0xFF0000 checks show.
    window.frame(false, 1, 0, 0, nullptr, readFrame, &frame);
    ASSERT_EQ(frame.pixels.size(), size_t(1000 * 800));
    // Rows 0–99 and 700–799 are bars. The rows right at each edge of the picture are left out of
    // both loops.
    for (int32_t y : {0, 50, 99, 700, 799}) {
        EXPECT_EQ(frame.rgbAt(500, y), 0xFF0000u) << "row " << y;
        EXPECT_EQ(frame.rgbAt(0, y), 0xFF0000u) << "row " << y;
    }
    // Nothing is drawn inside the picture, so it reads black.
    for (int32_t y : {101, 400, 698}) EXPECT_EQ(frame.rgbAt(500, y), 0u) << "row " << y;
}

// ---- Display modes ----

TEST_F(SdlWindowTest, FullscreenAndBack) {
    open(1280, 768);
    // The screen size is taken before the switch, and the fullscreen geometry is expected to be
    // computed from it.
    const int32_t screenWidth = window.screenWidth, screenHeight = window.screenHeight;
    KSystem::clearLogCapture();
    window.setFullscreen(true);
    EXPECT_TRUE(logged("OpenGL: toggling display mode to fullscreen"));
    EXPECT_TRUE(logged("reinitialize: ok"));
    EXPECT_TRUE(logged("GL reset: ok"));
    // The switch can fail on some X servers, so both outcomes are accepted, each with its own log
    // line.
    if (window.isFullscreen()) {
        EXPECT_TRUE(logged("OpenGL: toggled to fullscreen mode, " + std::to_string(screenWidth) +
                           "x" + std::to_string(screenHeight) + "x"));
        KScreenGeometry expected = window.geometry;
        // The expected geometry is recomputed with the same bar mode for the screen size, and then
        // compared field by field.
        computeGameArea(&expected, K_ASPECT_BARS, screenWidth, screenHeight);
        EXPECT_EQ(window.geometry.gameAreaWidth, expected.gameAreaWidth);
        EXPECT_EQ(window.geometry.gameAreaX, expected.gameAreaX);
        EXPECT_EQ(window.geometry.gameAreaY, expected.gameAreaY);
        EXPECT_EQ(window.cursorMapping, cursorMappingFor(expected));
        // The bar left of the picture on a wide screen. An X server without a
        // window manager leaves the window its size although SDL reports the
        // switch, so only the lower left part of the screen is certain to be drawn
        // (GL counts rows from the bottom).
        const KScreenGeometry& shown = window.geometry;
        FrameCapture frame{shown.framebufferWidth, shown.framebufferHeight, {}};
        // The bars are blue in this frame.
        window.frame(false, 0, 0, 1, nullptr, readFrame, &frame);
        const int32_t x = expected.gameAreaX;
        // A column strictly inside the bar exists only when the bar is more than one pixel wide; x
        // + 1 lies inside the picture.
        if (x > 1) {
            // 100 rows from the last row lies near the bottom of the screen in GL's row order, the
            // part certain to be drawn.
            const int32_t y = frame.height - 100;
            EXPECT_EQ(frame.rgbAt(0, y), 0x0000FFu);
            EXPECT_EQ(frame.rgbAt(x - 1, y), 0x0000FFu);
            EXPECT_EQ(frame.rgbAt(x + 1, y), 0u);
        }
    } else {
        EXPECT_TRUE(logged("OpenGL: failed to switch to fullscreen, continuing in windowed mode"));
        EXPECT_EQ(window.geometry.gameAreaWidth, 1280);
    }

    KSystem::clearLogCapture();
    window.setFullscreen(false);
    EXPECT_FALSE(window.isFullscreen());
    EXPECT_TRUE(logged("OpenGL: toggling to windowed mode"));
    EXPECT_TRUE(logged("SDL_GetCurrentDisplayMode: ok"));
    // Back in a window, the geometry returns to the unscaled 1280×768 with no letterboxing.
    EXPECT_EQ(window.geometry.framebufferWidth, 1280);
    EXPECT_EQ(window.geometry.gameAreaWidth, 1280);
    EXPECT_FALSE(window.geometry.letterboxing);
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &drawableWidth, &drawableHeight);
    EXPECT_EQ(drawableWidth, 1280);
    EXPECT_EQ(drawableHeight, 768);
    // A frame after the round trip; the test only needs it to return.
    window.frame(false, 0, 0, 0, nullptr, nullptr, nullptr);
}

// ---- Events ----

TEST_F(SdlWindowTest, KeysBecomeKeyAndTextEvents) {
    open(1280, 768);
    // A key press reports a text event with a negative code before its key-down, as this key and
    // Return below both show.
    push(key(SDL_KEYDOWN, SDL_SCANCODE_A));
    SDL_Event text = {};
    text.text.type = SDL_TEXTINPUT;
    text.text.windowID = windowId();
    // Two code points go into one text-input event; the second is a three-byte UTF-8 sequence, so
    // it yields the 0x20AC code checked below.
    std::snprintf(text.text.text, sizeof text.text.text, "a\xE2\x82\xAC");
    push(text);
    ASSERT_EQ(receivedTypes(), (std::vector<KWindowEventType>{K_EVENT_TEXT, K_EVENT_KEY_DOWN,
                                                             K_EVENT_CHAR, K_EVENT_TEXT,
                                                             K_EVENT_TEXT}));
    EXPECT_EQ(received[0].textCode, -26);
    EXPECT_EQ(received[1].virtualKey, 65);
    EXPECT_EQ(received[1].keyCode, 26);
    EXPECT_EQ(received[1].character, 0x1E);
    EXPECT_EQ(received[2].character, 'a');
    EXPECT_EQ(received[3].textCode, 'a');
    EXPECT_EQ(received[4].textCode, 0x20AC);

    received.clear();
    push(key(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
    push(key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT));
    // A key release comes last and gives only a key-up event.
    push(key(SDL_KEYUP, SDL_SCANCODE_RIGHT));
    ASSERT_EQ(receivedTypes(),
              (std::vector<KWindowEventType>{K_EVENT_TEXT, K_EVENT_KEY_DOWN, K_EVENT_CHAR,
                                             K_EVENT_TEXT, K_EVENT_TEXT, K_EVENT_KEY_DOWN,
                                             K_EVENT_KEY_UP}));
    EXPECT_EQ(received[0].textCode, -8);
    EXPECT_EQ(received[2].character, 13);
    EXPECT_EQ(received[4].textCode, -103) << "messages name shift without its side";
    EXPECT_EQ(received[5].virtualKey, 16);
    EXPECT_EQ(received[6].keyCode, 4);
    EXPECT_LT(received[6].lParam, 0) << "key up sets the transition bit";
}

TEST_F(SdlWindowTest, ButtonsAndWheelBecomeMouseEvents) {
    open(1280, 768);
    push(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 10, 20));
    // The same press with a click count of 2 adds a double-click event after its mouse-down.
    push(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 10, 20));
    // Releasing the right button gives a mouse-up and then a context-menu event; the right button
    // is numbered 2.
    push(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 10, 20));
    SDL_Event wheel = {};
    wheel.wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = windowId();
    // One wheel notch down, y = −1, is reported as a wheelDelta of −120.
    wheel.wheel.y = -1;
    push(wheel);
    ASSERT_EQ(receivedTypes(),
              (std::vector<KWindowEventType>{K_EVENT_MOUSE_DOWN, K_EVENT_MOUSE_DOWN,
                                             K_EVENT_DOUBLE_CLICK, K_EVENT_MOUSE_UP,
                                             K_EVENT_CONTEXT_MENU, K_EVENT_WHEEL}));
    EXPECT_EQ(received[0].button, 1);
    EXPECT_EQ(received[0].x, 10);
    EXPECT_EQ(received[0].y, 20);
    EXPECT_EQ(received[3].button, 2);
    EXPECT_EQ(received[5].wheelDelta, -120);
}

TEST_F(SdlWindowTest, FocusChangesAreActivationAndClosingQuits) {
    open(1280, 768);
    // Losing focus clears the foreground state and reports a deactivation; gaining it does the
    // reverse.
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_FALSE(window.isForeground());
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_TRUE(window.isForeground());
    EXPECT_EQ(receivedTypes(),
              (std::vector<KWindowEventType>{K_EVENT_DEACTIVATE, K_EVENT_ACTIVATE}));
    // Quit stays false through the focus changes and is set only by the close event.
    EXPECT_FALSE(window.quit());
    push(windowEvent(SDL_WINDOWEVENT_CLOSE));
    EXPECT_TRUE(window.quit());
}

TEST_F(SdlWindowTest, BackgroundFrameWaitsForTheWindowToReturn) {
    open(1280, 768);
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    ASSERT_FALSE(window.isForeground());
    // Going to the background in a window skips the wait of one frame.
    window.frame(true, 0, 0, 0, nullptr, nullptr, nullptr);
    // The next one sleeps in SDL until the window is in front again.
    SDL_Event back = windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    // The focus-gained event is pushed from another thread while the frame below is blocked
    // waiting; SDL_PushEvent may be called from any thread.
    std::thread sender([back]() mutable { SDL_PushEvent(&back); });
    window.frame(true, 0, 0, 0, nullptr, nullptr, nullptr);
    sender.join();
    // Pumping after the join delivers the queued events to the callback, in the order deactivate,
    // then activate.
    window.pumpMessages();
    EXPECT_TRUE(window.isForeground());
    EXPECT_EQ(receivedTypes(),
              (std::vector<KWindowEventType>{K_EVENT_DEACTIVATE, K_EVENT_ACTIVATE}));
}

// ---- System cursors ----

std::string smallCursorFile() {
    // One 2×2 32-bit image with its hot spot at (1, 1).
    const unsigned char bytes[] = {
        0, 0, 2, 0, 1, 0,                                     // directory: type 2, one image
        2, 2, 0, 0, 1, 0, 1, 0, 64, 0, 0, 0, 22, 0, 0, 0,     // entry: 2×2, hot spot, 64 bytes
        40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 32, 0,     // info header
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255,  // red pixels
        0, 0, 0, 0, 0, 0, 0, 0,                                          // mask
    };
    // The array is copied by its size, so the zero bytes inside it stay in the string; building
    // the string from a char pointer would stop at the first zero.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST_F(SdlWindowTest, SystemCursorsFromCurFiles) {
    open(1280, 768);
    const fs::path folder = fs::path(LUMINDRA_TEST_WORK) / "cursors";
    fs::create_directories(folder);
    const fs::path good = folder / "pointer_arrow.cur";
    // Both files go into the shared work folder; the damaged one holds only two bytes, too short
    // for a cursor file.
    std::ofstream(good, std::ios::binary) << smallCursorFile();
    std::ofstream(folder / "pointer_damaged.cur", std::ios::binary) << "MZ";

    KCursorHandle cursor = window.loadCursor(good.string().c_str());
    ASSERT_NE(cursor, nullptr) << KSystem::logCapture();
    window.setCursor(cursor);
    // The handle returned by loadCursor is the SDL_Cursor itself, so setCursor can be checked
    // against SDL_GetCursor.
    EXPECT_EQ(SDL_GetCursor(), static_cast<SDL_Cursor*>(cursor));
    window.setCursor(nullptr);
    EXPECT_NE(SDL_GetCursor(), static_cast<SDL_Cursor*>(cursor));
    // The cursor is destroyed only after it has stopped being the active one.
    window.destroyCursor(cursor);

    KSystem::clearLogCapture();
    EXPECT_EQ(window.loadCursor((folder / "pointer_missing.cur").string().c_str()), nullptr);
    EXPECT_EQ(window.loadCursor((folder / "pointer_damaged.cur").string().c_str()), nullptr);
    // A missing file is logged as a warning and a damaged one as unusable; both loads return
    // nullptr.
    EXPECT_TRUE(logged("pointer_missing.cur' not found, WARNING"));
    EXPECT_TRUE(logged("pointer_damaged.cur' cannot be used: "));
}

TEST_F(SdlWindowTest, DisplayCounterHidesAndShowsTheCursor) {
    open(1280, 768);
    // A counter below 0 hides the system cursor, and 0 shows it again.
    setSystemCursorCounter(-1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    setSystemCursorCounter(0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

}  // namespace
