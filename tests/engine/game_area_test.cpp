// The game area and the cursor mapping as plain functions, and the window's display
// modes and error box driven through a scripted backend without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ksystem.h"
#include "engine/kwindow.h"

namespace {

bool logged(const std::string& line) {
    return KSystem::logCapture().find(line) != std::string::npos;
}

// The client area is set to the desktop size before computeGameArea, as on a screen of that size;
// the logical size is 1280×768, as the logs show.
KScreenGeometry gameAreaFor(int32_t aspectMode, int32_t desktopWidth, int32_t desktopHeight) {
    KScreenGeometry geometry;
    geometry.clientWidth = desktopWidth;
    geometry.clientHeight = desktopHeight;
    computeGameArea(&geometry, aspectMode, desktopWidth, desktopHeight);
    return geometry;
}

struct GameAreaCase {
    const char* name;
    int32_t aspectMode;
    int32_t desktopWidth, desktopHeight;
    int32_t areaWidth, areaHeight, x, y;
    bool letterboxing;
    float scaleX, scaleY;
    const char* decision;  // the line that names the case
    const char* result;    // the last line
};

const GameAreaCase kGameAreaCases[] = {
    {"wide display, bars", 1, 1920, 1080, 1800, 1080, 60, 0, true, 1.40625f, 1.40625f,
     "OpenGL: desktop is widescreen compared to game window",
     "OpenGL: enabling aspect correction, actual game window resized to 1800x1080"},
    {"wide display, cropped", 2, 1920, 1080, 1920, 1152, 0, -36, true, 1.5f, 1.5f,
     "OpenGL: desktop is narrow compared to game window",
     "OpenGL: enabling aspect correction, actual game window resized to 1920x1152"},
    {"5:4 display, bars", 1, 1280, 1024, 1280, 768, 0, 128, true, 1, 1,
     "OpenGL: desktop is narrow compared to game window",
     "OpenGL: enabling aspect correction, actual game window resized to 1280x768"},
    {"16:10 display, bars", 1, 1280, 800, 1280, 768, 0, 16, true, 1, 1,
     "OpenGL: desktop is narrow compared to game window",
     "OpenGL: enabling aspect correction, actual game window resized to 1280x768"},
    {"almost the game's shape, stretched", 1, 1366, 820, 1366, 820, 0, 0, true, 1366 / 1280.0f,
     820 / 768.0f, "OpenGL: desktop and game window are in the same aspect ratio",
     "OpenGL: disabling aspect correction, actual game window resized to 1366x820"},
    {"stretch mode on a wide display", 0, 1920, 1080, 1920, 1080, 0, 0, true, 1.5f, 1.40625f,
     "OpenGL: desktop and game window are in the same aspect ratio",
     "OpenGL: disabling aspect correction, actual game window resized to 1920x1080"},
    {"window of the logical size, mode 0", 0, 1280, 768, 1280, 768, 0, 0, false, 1, 1,
     "OpenGL: desktop and game window are in the same aspect ratio",
     "OpenGL: disabling aspect correction, actual game window resized to 1280x768"},
    {"window of the logical size, mode 1", 1, 1280, 768, 1280, 768, 0, 0, false, 1, 1,
     "OpenGL: desktop and game window are in the same aspect ratio",
     "OpenGL: disabling aspect correction, actual game window resized to 1280x768"},
    {"window of the logical size, mode 2", 2, 1280, 768, 1280, 768, 0, 0, false, 1, 1,
     "OpenGL: desktop and game window are in the same aspect ratio",
     "OpenGL: disabling aspect correction, actual game window resized to 1280x768"},
    {"smaller window of the same shape", 1, 1000, 600, 1000, 600, 0, 0, true, 0.78125f,
     0.78125f, "OpenGL: desktop and game window are in the same aspect ratio",
     "OpenGL: disabling aspect correction, actual game window resized to 1000x600"},
};

TEST(GameArea, AspectCorrectionOfEachDisplay) {
    for (const GameAreaCase& c : kGameAreaCases) {
        SCOPED_TRACE(c.name);
        KSystem::clearLogCapture();
        const KScreenGeometry g = gameAreaFor(c.aspectMode, c.desktopWidth, c.desktopHeight);
        EXPECT_EQ(g.framebufferWidth, c.desktopWidth);
        EXPECT_EQ(g.framebufferHeight, c.desktopHeight);
        EXPECT_EQ(g.gameAreaWidth, c.areaWidth);
        EXPECT_EQ(g.gameAreaHeight, c.areaHeight);
        EXPECT_EQ(g.gameAreaX, c.x);
        EXPECT_EQ(g.gameAreaY, c.y);
        EXPECT_EQ(g.letterboxing, c.letterboxing);
        EXPECT_FLOAT_EQ(g.desktopScaleX, c.scaleX);
        EXPECT_FLOAT_EQ(g.desktopScaleY, c.scaleY);
        EXPECT_TRUE(logged("OpenGL: game screen size: 1280x768"));
        EXPECT_TRUE(logged("OpenGL: desktop size: " + std::to_string(c.desktopWidth) + "x" +
                           std::to_string(c.desktopHeight)));
        EXPECT_TRUE(logged(c.decision)) << KSystem::logCapture();
        EXPECT_TRUE(logged(c.result)) << KSystem::logCapture();
    }
}

// ---- The cursor mapping ----

struct MappingCase {
    const char* name;
    int32_t aspectMode, desktopWidth, desktopHeight;
    int32_t clientX, clientY;
    // Scale here is logical pixels per window pixel, e.g. 1 / 1.40625; both results drop their
    // fraction toward zero.
    int32_t polledX, polledY;  // (client − offset) × scale
    int32_t eventX, eventY;    // (client + 0.5 − offset) × scale
};

const MappingCase kMappingCases[] = {
    {"bars: the game area's corner", 1, 1920, 1080, 60, 0, 0, 0, 0, 0},
    {"bars: the last pixel", 1, 1920, 1080, 1859, 1079, 1279, 767, 1279, 767},
    {"bars: on the left bar", 1, 1920, 1080, 30, 540, -21, 384, -20, 384},
    {"cropped: the top row lies below the logical top", 2, 1920, 1080, 0, 0, 0, 24, 0, 24},
    {"5:4 bars: the game area starts at row 128", 1, 1280, 1024, 640, 128, 640, 0, 640, 0},
    {"smaller window: scaled by 1.28", 1, 1000, 600, 500, 300, 640, 384, 640, 384},
    {"smaller window: the half pixel counts for events", 1, 1000, 600, 999, 1, 1278, 1, 1279,
     1},
    {"logical size: identity", 1, 1280, 768, 1279, 767, 1279, 767, 1279, 767},
};

TEST(CursorMapping, WindowPixelsToLogicalPixels) {
    for (const MappingCase& c : kMappingCases) {
        SCOPED_TRACE(c.name);
        const KCursorMapping m =
            cursorMappingFor(gameAreaFor(c.aspectMode, c.desktopWidth, c.desktopHeight));
        EXPECT_EQ(polledCursorX(m, c.clientX), c.polledX);
        EXPECT_EQ(polledCursorY(m, c.clientY), c.polledY);
        EXPECT_EQ(eventCursorX(m, c.clientX), c.eventX);
        EXPECT_EQ(eventCursorY(m, c.clientY), c.eventY);
    }
}

TEST(CursorMapping, LogicalPixelsBackToWindowPixels) {
    const KCursorMapping bars = cursorMappingFor(gameAreaFor(1, 1920, 1080));
    // 640 × 1.40625 + 60 = 960 and 384 × 1.40625 = 540.
    EXPECT_EQ(clientCursorX(bars, 640), 960);
    EXPECT_EQ(clientCursorY(bars, 384), 540);
    EXPECT_EQ(clientCursorX(bars, 0), 60);
    const KCursorMapping cropped = cursorMappingFor(gameAreaFor(2, 1920, 1080));
    // The logical top maps above the window, to −36, because the image is cropped.
    EXPECT_EQ(clientCursorY(cropped, 0), -36);
    EXPECT_EQ(clientCursorY(cropped, 384), 540);
    const KCursorMapping identity = cursorMappingFor(gameAreaFor(1, 1280, 768));
    // Without letterboxing the mapping is expected to equal a default-constructed one.
    EXPECT_EQ(identity, KCursorMapping());
}

TEST(CursorMapping, ConfinementStaysInsideTheFramebuffer) {
    struct Case {
        const char* name;
        int32_t aspectMode, width, height;
        KRect area;
    };
    const Case cases[] = {
        {"bars beside", 1, 1920, 1080, {60, 0, 1800, 1080}},
        {"bars above and below", 1, 1280, 1024, {0, 128, 1280, 768}},
        {"cropped: cut to the display", 2, 1920, 1080, {0, 0, 1920, 1080}},
        {"no letterboxing: the whole client area", 1, 1280, 768, {0, 0, 1280, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cursorConfinement(gameAreaFor(c.aspectMode, c.width, c.height)), c.area);
    }
}

// ---- The window without a display ----

TEST(WindowWithoutDisplay, CreatesAWindowedGameAreaAndMapping) {
    KSystem::clearLogCapture();
    KWindow window(nullWindowBackend());
    window.aspectMode = K_ASPECT_BARS;
    // A 1000×600 window for the 1280×768 logical size, so the cursor scale is 1280 / 1000 = 1.28.
    ASSERT_TRUE(window.create(1000, 600, 1280, 768, "Title", 160));
    EXPECT_TRUE(logged("OpenGL: creating 1000x600 game window (windowed mode)"));
    EXPECT_FALSE(window.hasGL());
    EXPECT_FALSE(window.isFullscreen());
    EXPECT_EQ(window.width(), 1000);
    EXPECT_EQ(window.geometry.gameAreaWidth, 1000);
    EXPECT_TRUE(window.geometry.letterboxing);
    EXPECT_FLOAT_EQ(window.cursorMapping.scaleX, 1.28f);
    // Creating registers the window as current; destroying it clears that again.
    EXPECT_EQ(KWindow::current(), &window);
    EXPECT_TRUE(window.fits(1280, 768));
    window.destroy();
    EXPECT_TRUE(logged("OpenGL: cleaned up"));
    EXPECT_EQ(KWindow::current(), nullptr);
}

TEST(WindowWithoutDisplay, RefusesAnEmptySize) {
    KWindow window(nullWindowBackend());
    // A zero width is refused and the window stays closed.
    EXPECT_FALSE(window.create(0, 600, 1280, 768, "Title", 160));
    EXPECT_FALSE(window.isOpen());
}

TEST(WindowWithoutDisplay, FullscreenFallsBackToWindowed) {
    KWindow window(nullWindowBackend());
    ASSERT_TRUE(window.create(1280, 768, 1280, 768, "Title", 160));
    KSystem::clearLogCapture();
    window.setFullscreen(true);
    // The null backend cannot enter fullscreen, so the window stays windowed, logs the fallback
    // and keeps its 1280-pixel framebuffer.
    EXPECT_FALSE(window.isFullscreen());
    EXPECT_TRUE(logged("OpenGL: toggling display mode to fullscreen"));
    EXPECT_TRUE(logged("OpenGL: failed to switch to fullscreen, continuing in windowed mode"));
    EXPECT_TRUE(logged("reinitialize: ok"));
    EXPECT_EQ(window.geometry.framebufferWidth, 1280);
}

// A display of 1920×1080 that switches modes when allowed and records its message box.
struct ScriptedDisplay {
    // Static state lives across tests, so each test that reads it resets it first.
    static inline bool allowModes = true;
    static inline std::vector<std::string> boxes;
    static inline int32_t cursorVisibleCalls = 0;

    // The display always reports 1920×1080 at 32 bits and 60 Hz.
    static bool displayMode(KDisplayMode* mode) {
        *mode = {1920, 1080, 32, 60};
        return true;
    }
    static bool enterFullscreen(KWindow*, int32_t, int32_t, int32_t) { return allowModes; }
    static void messageBox(const char* caption, const char* text) {
        boxes.push_back(std::string(caption) + "|" + text);
    }
    static void setCursorVisible(bool) { ++cursorVisibleCalls; }

    static KWindowBackend table() {
        // Starts from the null backend and overrides four hooks.
        KWindowBackend backend = nullWindowBackend();
        backend.name = "scripted";
        backend.displayMode = displayMode;
        backend.enterFullscreen = enterFullscreen;
        backend.messageBox = messageBox;
        backend.setCursorVisible = setCursorVisible;
        return backend;
    }
};

TEST(WindowWithoutDisplay, FullscreenTakesTheScreensGameArea) {
    const KWindowBackend backend = ScriptedDisplay::table();
    ScriptedDisplay::allowModes = true;
    KWindow window(backend);
    window.aspectMode = K_ASPECT_BARS;
    ASSERT_TRUE(window.create(1280, 768, 1280, 768, "Title", 160));
    KSystem::clearLogCapture();
    window.setFullscreen(true);
    ASSERT_TRUE(window.isFullscreen());
    EXPECT_TRUE(logged("OpenGL: toggled to fullscreen mode, 1920x1080x32"));
    // Bars on 1920×1080: 1800 wide at x = 60, the same offset the cursor mapping takes.
    EXPECT_EQ(window.geometry.gameAreaWidth, 1800);
    EXPECT_EQ(window.geometry.gameAreaX, 60);
    EXPECT_EQ(window.cursorMapping.offsetX, 60);
    // One row taller than the display no longer fits.
    EXPECT_FALSE(window.fits(1920, 1080 + 1));

    KSystem::clearLogCapture();
    window.setFullscreen(false);
    EXPECT_FALSE(window.isFullscreen());
    EXPECT_TRUE(logged("OpenGL: toggling to windowed mode"));
    EXPECT_TRUE(logged("SDL_GetCurrentDisplayMode: ok"));
    EXPECT_EQ(window.geometry.gameAreaWidth, 1280);
    // Back in the window the mapping returns to identity.
    EXPECT_EQ(window.cursorMapping, KCursorMapping());

    // Destroying while fullscreen must first switch back to windowed mode.
    window.setFullscreen(true);
    KSystem::clearLogCapture();
    window.destroy();
    EXPECT_TRUE(logged("OpenGL: switched back to windowed mode"));
    EXPECT_TRUE(logged("OpenGL: cleaned up"));
}

TEST(WindowWithoutDisplay, ErrorBoxLeavesFullscreenUntilTheNextFrame) {
    const KWindowBackend backend = ScriptedDisplay::table();
    ScriptedDisplay::allowModes = true;
    ScriptedDisplay::boxes.clear();
    KWindow window(backend);
    ASSERT_TRUE(window.create(1280, 768, 1280, 768, "Title", 160));
    window.setFullscreen(true);
    // The hidden game cursor and counter of −1 are set up so the box can be shown to leave them
    // alone.
    setGameHidesCursor(true);
    setSystemCursorCounter(-1);

    KSystem::showErrorBox("Lumindra");
    ASSERT_EQ(ScriptedDisplay::boxes.size(), 1u);
    EXPECT_EQ(ScriptedDisplay::boxes[0],
              "Lumindra|An error occurred while initializing the game.\n"
              "Please update your graphics driver and try again.");
    // The box drops fullscreen and marks it pending; the next frame enters it again.
    EXPECT_FALSE(window.isFullscreen());
    EXPECT_TRUE(window.pendingFullscreen);
    EXPECT_TRUE(gameHidesCursor());
    EXPECT_EQ(systemCursorCounter(), -1);

    window.frame(true, 0, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(window.isFullscreen());
    EXPECT_FALSE(window.pendingFullscreen);
    // These are shared globals, put back for the later tests.
    setGameHidesCursor(false);
    setSystemCursorCounter(0);
}

TEST(SystemCursor, CounterStepsLikeTheSystemsCall) {
    setSystemCursorCounter(0);
    // Each call steps the counter by one, up when showing and down when hiding, and returns the
    // new value.
    EXPECT_EQ(showSystemCursor(false), -1);
    EXPECT_EQ(showSystemCursor(false), -2);
    EXPECT_EQ(showSystemCursor(true), -1);
    setSystemCursorCounter(3);
    EXPECT_EQ(systemCursorCounter(), 3);
    setSystemCursorCounter(-1);
    EXPECT_EQ(systemCursorCounter(), -1);
    setSystemCursorCounter(0);
    EXPECT_EQ(systemCursorCounter(), 0);
}

TEST(SystemCursor, VisibilityChangesReachTheDisplayOnlyWhenTheyCross) {
    const KWindowBackend backend = ScriptedDisplay::table();
    KWindow window(backend);
    ASSERT_TRUE(window.create(1280, 768, 1280, 768, "Title", 160));
    setSystemCursorCounter(0);
    ScriptedDisplay::cursorVisibleCalls = 0;
    // The cursor is shown while the counter is at 0 or above, so the display hook runs only when
    // the counter crosses between 0 and −1.
    showSystemCursor(true);   // 1: still shown
    showSystemCursor(false);  // 0: still shown
    EXPECT_EQ(ScriptedDisplay::cursorVisibleCalls, 0);
    showSystemCursor(false);  // -1: hidden
    EXPECT_EQ(ScriptedDisplay::cursorVisibleCalls, 1);
    setSystemCursorCounter(0);
    // Setting the counter from −1 back to 0 crosses too, so it also reaches the display.
    EXPECT_EQ(ScriptedDisplay::cursorVisibleCalls, 2);
}

}  // namespace
