// KWindow: the game's window with its GL context and display modes, and the engine
// half of the main loop (message pumping, finishing a frame, frame timing and the
// wait while the game is in the background).
//
// What the window is drawn on comes from a backend, a table of functions. The null
// backend has no display: it paces frames like a 60 Hz display and is always in the
// foreground, so the game and the tools run the same loop without a screen. The SDL
// backend (platform/sdl_window.h) opens a real window with an OpenGL context.
//
// The window keeps three sizes (KScreenGeometry): the logical screen all drawing
// uses, the framebuffer (the client area, or the display mode in fullscreen) and
// the game area, the part of the framebuffer the logical screen is scaled into.
// The cursor mapping converts window pixels into logical pixels with the game
// area's offset and scale; it changes whenever the game area does.
//
// The display layer hands its input to the window as window messages with the
// message numbers keyboard and mouse messages have always had; the window
// procedure turns them into KWindowEvent records for the game.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame_timing.h"
#include "engine/key_codes.h"
#include "engine/krender.h"

class KWindow;
struct KCursorImage;

// Events the window sends to the game.
enum KWindowEventType : int32_t {
    K_EVENT_NONE = 0,
    K_EVENT_MOUSE_MOVE = 1,
    K_EVENT_MOUSE_UP = 2,
    K_EVENT_MOUSE_DOWN = 3,
    K_EVENT_CHAR = 5,
    K_EVENT_KEY_DOWN = 6,
    K_EVENT_KEY_UP = 7,
    K_EVENT_DOUBLE_CLICK = 8,
    K_EVENT_WHEEL = 11,
    K_EVENT_CONTEXT_MENU = 12,
    K_EVENT_ACTIVATE = 13,
    K_EVENT_DEACTIVATE = 14,
    K_EVENT_TEXT = 50,
};

// One event; every field not named for its type stays at its default.
struct KWindowEvent {
    KWindowEventType type = K_EVENT_NONE;
    int32_t x = 0, y = 0;  // cursor in logical pixels when the event is delivered
    int32_t button = 0;    // 1 left, 2 right, 3 middle
    int16_t wheelDelta = 0;
    // The character (type 5), the scan code (key down), the virtual key's low
    // byte (key up).
    uint8_t character = 0;
    int32_t virtualKey = 0;
    int32_t message = 0;  // the window message the event came from
    int32_t keyCode = kNoEngineKey;
    int32_t lParam = 0;
    // Type 50: the character, or minus the engine key code of a pressed key.
    int32_t textCode = 0;
};

// The window messages the window procedure understands.
enum KWindowMessageId : int32_t {
    K_MSG_CLOSE = 0x0010,
    K_MSG_CONTEXT_MENU = 0x007B,
    K_MSG_NC_MOUSE_MOVE = 0x00A0,  // the cursor is over the window frame or outside
    K_MSG_KEY_DOWN = 0x0100,
    K_MSG_KEY_UP = 0x0101,
    K_MSG_CHAR = 0x0102,
    K_MSG_MOUSE_MOVE = 0x0200,
    K_MSG_LBUTTON_DOWN = 0x0201,
    K_MSG_LBUTTON_UP = 0x0202,
    K_MSG_LBUTTON_DOUBLE = 0x0203,
    K_MSG_RBUTTON_DOWN = 0x0204,
    K_MSG_RBUTTON_UP = 0x0205,
    K_MSG_RBUTTON_DOUBLE = 0x0206,
    K_MSG_MBUTTON_DOWN = 0x0207,
    K_MSG_MBUTTON_UP = 0x0208,
    K_MSG_MBUTTON_DOUBLE = 0x0209,
    K_MSG_MOUSE_WHEEL = 0x020A,
};

// One message of the display layer.
struct KWindowMessage {
    int32_t message = 0;
    int32_t clientX = 0, clientY = 0;  // the cursor in client pixels when it was sent
    int32_t virtualKey = 0;            // key messages; side-less modifiers (16, 17, 18)
    uint32_t character = 0;            // character messages: the code point
    int16_t wheelDelta = 0;            // ±120 a notch, positive away from the user
    // Key messages: repeat count (bits 0-15), scan code (16-23), extended key (24),
    // alt held (29), previous state (30), key up (31).
    int32_t lParam = 0;
};

// The keyboard and mouse as the display saw them at the last pump: the down state
// of every engine key code and of the two buttons, and the cursor in logical
// pixels. A tool that plays recorded input writes it directly.
struct KInputSample {
    static constexpr int32_t kKeys = kEngineKeyCount;  // engine key codes 0..102
    bool keys[kKeys] = {};
    bool buttons[2] = {};  // left, right
    float x = 0, y = 0;
};

// Receives every event with the user pointer given with it.
using KWindowEventCallback = void (*)(const KWindowEvent& event, void* user);
// Sees every message first; false keeps it from becoming an event.
using KMessageHook = bool (*)(KWindow* window, const KWindowMessage& message);
// Drawing within a frame, with the user pointer given to frame().
using KFrameCallback = void (*)(void* user);

// The window's three sizes and the mapping between them: the logical game screen
// (the coordinates of all drawing), the framebuffer (the whole drawable: client
// area or display mode) and the game area, the part of the framebuffer the
// logical screen is scaled into (offsets negative when cropping).
struct KScreenGeometry {
    int32_t logicalWidth = 1280, logicalHeight = 768;
    int32_t viewWidth = 1280, viewHeight = 768;  // projection size of the renderer
    int32_t clientWidth = 0, clientHeight = 0;   // windowed client area
    int32_t framebufferWidth = 0, framebufferHeight = 0;
    int32_t gameAreaWidth = 0, gameAreaHeight = 0;
    int32_t gameAreaX = 0, gameAreaY = 0;
    bool letterboxing = false;  // the game area differs from the framebuffer
    float desktopScaleX = 1, desktopScaleY = 1;
};

// Aspect modes: how the logical screen is fitted into a display of another shape.
enum KAspectMode : int32_t {
    K_ASPECT_STRETCH = 0,  // fill the display, distorted
    K_ASPECT_BARS = 1,     // keep the shape, bars beside or above and below
    K_ASPECT_CROP = 2,     // keep the shape, fill the display, cut the overhang
};

// The aspect correction for a desktop of `desktopWidth`×`desktopHeight` (the
// screen in fullscreen, the client area in a window): sets the framebuffer, game
// area, offsets, letterboxing and desktop scales of `geometry` from its logical
// size, and logs each decision.
void computeGameArea(KScreenGeometry* geometry, int32_t aspectMode, int32_t desktopWidth,
                     int32_t desktopHeight);

// Window pixels to logical pixels: the game area's offset and the logical pixels
// per window pixel.
struct KCursorMapping {
    int32_t offsetX = 0, offsetY = 0;
    float scaleX = 1, scaleY = 1;
    bool operator==(const KCursorMapping&) const = default;
};
// The mapping of a geometry: its offset and logical / game-area scales while
// letterboxing, the identity otherwise.
KCursorMapping cursorMappingFor(const KScreenGeometry& geometry);
// A polled cursor position: (client − offset) × scale, truncated.
int32_t polledCursorX(const KCursorMapping& mapping, int32_t clientX);
int32_t polledCursorY(const KCursorMapping& mapping, int32_t clientY);
// The position of an event: (client + 0.5 − offset) × scale, truncated.
int32_t eventCursorX(const KCursorMapping& mapping, int32_t clientX);
int32_t eventCursorY(const KCursorMapping& mapping, int32_t clientY);
// Back from logical pixels: logical / scale + offset, truncated.
int32_t clientCursorX(const KCursorMapping& mapping, int32_t logicalX);
int32_t clientCursorY(const KCursorMapping& mapping, int32_t logicalY);

// A rectangle in client pixels.
struct KRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const KRect&) const = default;
};
// Where the cursor is held in fullscreen: the game area (or the whole framebuffer
// without letterboxing), cut to the framebuffer.
KRect cursorConfinement(const KScreenGeometry& geometry);

// A display mode.
struct KDisplayMode {
    int32_t width = 0, height = 0;
    int32_t depth = 32;       // bits per pixel
    int32_t refreshRate = 0;  // Hz, 0 when unknown
};

// A system cursor made by the display layer; null stands for "no cursor".
using KCursorHandle = void*;

// The system cursor's display counter (one per process, like the system's): the
// cursor shows while the counter is 0 or more. `showSystemCursor` raises or lowers
// it by one and returns the new value.
int32_t showSystemCursor(bool show);
int32_t systemCursorCounter();
// Brings the counter to exactly `value` by single steps.
void setSystemCursorCounter(int32_t value);
// Whether the game keeps the system cursor hidden over its window.
bool gameHidesCursor();
void setGameHidesCursor(bool hides);

// The functions a display system provides to the window. The first group is
// required; every later entry may be null where the display has no such thing
// (the null backend has none: no GL, no modes, no cursor).
struct KWindowBackend {
    const char* name;
    // Opens the display side of the window for its title and client size: the
    // window, its GL context, shown and in front. False (each failed step logged,
    // everything released) when it cannot.
    bool (*open)(KWindow* window);
    void (*close)(KWindow* window);
    // Handles every waiting message; sets the window's quit flag when it is closed.
    void (*pump)(KWindow* window);
    bool (*isForeground)(KWindow* window);
    // Shows the finished frame.
    void (*present)(KWindow* window);
    // Blocks until a message arrives and handles it.
    void (*waitForMessage)(KWindow* window);

    // GL entry points by name; without it the window has no GL and draws nothing.
    void* (*getProcAddress)(const char* name) = nullptr;
    // The primary screen's current mode; false when unknown.
    bool (*displayMode)(KDisplayMode* mode) = nullptr;
    // Changes the display to width × height × depth for this process and covers
    // it with the window; false (still windowed) when refused.
    bool (*enterFullscreen)(KWindow* window, int32_t width, int32_t height,
                            int32_t depth) = nullptr;
    // Back to the desktop's mode with a window of the client size, centred, shown
    // and in front.
    void (*leaveFullscreen)(KWindow* window) = nullptr;
    // False when the driver offers no swap interval.
    bool (*setSwapInterval)(KWindow* window, int32_t interval) = nullptr;
    void (*minimize)(KWindow* window) = nullptr;
    void (*hide)(KWindow* window) = nullptr;
    // The frame's width and height around the client area (also asked before
    // the window is open).
    void (*frameSize)(const KWindow* window, int32_t* width, int32_t* height) = nullptr;
    // The cursor in client pixels; false when unknown.
    bool (*cursorPosition)(const KWindow* window, int32_t* x, int32_t* y) = nullptr;
    void (*warpCursor)(KWindow* window, int32_t x, int32_t y) = nullptr;
    // Holds the cursor inside `area` (client pixels), or frees it (null).
    void (*confineCursor)(KWindow* window, const KRect* area) = nullptr;
    void (*setCursorVisible)(bool visible) = nullptr;
    // A system cursor of the image (null on failure, logged); destroyed by
    // destroyCursor, before the window closes.
    KCursorHandle (*createCursor)(const KCursorImage& image) = nullptr;
    void (*destroyCursor)(KCursorHandle cursor) = nullptr;
    // Makes `cursor` the window's cursor; null shows none.
    void (*setCursor)(KWindow* window, KCursorHandle cursor) = nullptr;
    // A warning box with an OK button; returns when it is closed.
    void (*messageBox)(const char* caption, const char* text) = nullptr;
};

// The backend without a display.
const KWindowBackend& nullWindowBackend();

class KWindow {
public:
    explicit KWindow(const KWindowBackend& backend);
    ~KWindow();
    KWindow(const KWindow&) = delete;
    KWindow& operator=(const KWindow&) = delete;

    // Opens the window (always windowed first) with its GL context, checks the
    // driver and prepares GL and the cursor mapping. False, with everything
    // released, when a step fails; each failure is logged.
    bool create(int32_t clientWidth, int32_t clientHeight, int32_t logicalWidth,
                int32_t logicalHeight, const char* title, int32_t iconId);
    // Closes the window, restoring the display mode; nothing when not open.
    void destroy();
    // Switches between fullscreen and windowed mode, or re-applies the current
    // one. A refused mode change leaves the window windowed.
    void setFullscreen(bool on);
    // The aspect correction for the current mode; the framebuffer size out.
    void computeGameArea(int32_t* framebufferWidth, int32_t* framebufferHeight);
    // The view transform (see krender.h).
    void setView(float x, float y, float centreX, float centreY, float angle, float scaleX,
                 float scaleY, bool clear);
    // Whether a window with a frame around this client size fits the screen.
    bool fits(int32_t clientWidth, int32_t clientHeight) const;
    // The screen: in fullscreen the one recorded when the mode changed, else the
    // primary screen's current mode (the recorded one when it is unknown).
    void screenSize(int32_t* width, int32_t* height) const;

    // Every event goes to `callback` with `user` (both may be null) until the
    // window is destroyed or another callback is set.
    void setEventCallback(KWindowEventCallback callback, void* user) {
        eventCallback_ = callback;
        eventUser_ = user;
    }
    void setMessageHook(KMessageHook hook) { messageHook_ = hook; }

    // Dispatches waiting messages and reports foreground changes to the game.
    void pumpMessages();
    // Finishes a frame: letter-box bars, overlay, late drawing, presentation, the
    // inactive wait, the frame limiter and the frame statistics. The callbacks
    // may be null; both receive `user`.
    void frame(bool pauseWhenInactive, float red, float green, float blue,
               KFrameCallback overlay, KFrameCallback late, void* user);
    void setMaxFrameRate(int32_t framesPerSecond) { timing_.setMaxFrameRate(framesPerSecond); }

    // The window procedure: turns one message of the display layer into events.
    void windowProc(const KWindowMessage& message);

    KFrameTiming& timing() { return timing_; }
    void resetFrameTiming() { timing_.reset(); }

    bool quit() const { return quit_; }
    void requestQuit() { quit_ = true; }
    bool isOpen() const { return open_; }
    bool isFullscreen() const { return fullscreen_; }
    // The foreground state seen at the last pump.
    bool isForeground() const { return foreground_; }
    bool hasGL() const { return gl_; }
    // The client size.
    int32_t width() const { return geometry.clientWidth; }
    int32_t height() const { return geometry.clientHeight; }
    const std::string& title() const { return title_; }
    int32_t iconId() const { return iconId_; }

    // The cursor in logical pixels as events see it (0 when unknown).
    int32_t cursorX() const;
    int32_t cursorY() const;
    // Moves the system cursor to a logical position.
    void setCursorPosition(int32_t x, int32_t y);

    // A system cursor from the .cur file at `path` (read from the file system, not
    // the archives; letter case is forgiven). Null, with a log line, when the file
    // is missing or damaged, and always without a display. Owned by the caller:
    // destroy it with destroyCursor before the window goes.
    KCursorHandle loadCursor(const char* path);
    void destroyCursor(KCursorHandle cursor);
    // Shows `cursor` as the system cursor (null: no cursor).
    void setCursor(KCursorHandle cursor);

    // The window that was created or reinitialised last; null when none is open.
    static KWindow* current();
    const KWindowBackend& backend() const { return backend_; }

    // The input the backend sampled at the last pump.
    KInputSample input;
    // Cleared by a tool that plays recorded input: the backend then leaves
    // `input` alone.
    bool inputFromDisplay = true;

    // Sizes and mapping; the renderer reads them for views and clip rectangles.
    KScreenGeometry geometry;
    KCursorMapping cursorMapping;
    KKeyTable keyTable;
    // 0 stretch, 1 bars, 2 crop (KAspectMode); read when the game area is computed.
    int32_t aspectMode = K_ASPECT_STRETCH;
    float clearColor[4] = {0, 0, 0, 1};
    // The scissor was changed by a clip rectangle and must be restored.
    bool scissorDirty = false;

    // The display when the window was created, and its mode before fullscreen.
    int32_t colorDepth = 32;
    int32_t screenWidth = 0, screenHeight = 0;
    int32_t refreshRate = 0;
    // A switch back to fullscreen is owed (the error box left fullscreen).
    bool pendingFullscreen = false;
    // The system cursor was shown because it went over the window frame.
    bool cursorShownOverFrame = false;
    // The delta of the last wheel message.
    int16_t wheelDelta = 0;

    // What the driver said when the window was created.
    KDriverInfo driver;
    std::string adapterName;     // the renderer string, at most 255 bytes
    int32_t maxTextureSize = 1024;
    bool swapControl = false;    // the driver offers a swap interval
    int32_t edgeClamp = 0;       // 0 none, 1 SGIS extension, 2 core or EXT

    // Backend data (the null backend keeps its pacing clock here).
    void* backendData = nullptr;

private:
    bool setUpGL();
    void checkExtensions();
    void readDisplayMode();
    void failCreation();
    void enterFullscreenMode();
    void leaveFullscreenMode();
    void reinitialize(int32_t keepX, int32_t keepY);
    void emptyFrames();
    void applySwapInterval();
    void confineCursor(const KRect* area);
    void updateCursorMapping();
    void drawBars(float red, float green, float blue);
    void present();
    bool waitWhileInactive();
    void changeForeground(bool foreground);
    void makeEvents(const KWindowMessage& message);
    void makeKeyDownEvents(KWindowEvent event, const KWindowMessage& message);
    void makeCharEvents(KWindowEvent event, const KWindowMessage& message);
    void deliver(const KWindowEvent& event);

    const KWindowBackend& backend_;
    KWindowEventCallback eventCallback_ = nullptr;
    void* eventUser_ = nullptr;
    KMessageHook messageHook_ = nullptr;
    KFrameTiming timing_;
    KCursorMapping frameMapping_;
    std::string title_;
    int32_t iconId_ = 0;
    bool open_ = false;
    bool gl_ = false;
    bool fullscreen_ = false;
    bool quit_ = false;
    bool skipInactiveWait_ = false;
    bool foreground_ = true;
};
