// The SDL2 window backend: the window and its GL context, display modes, SDL's
// events turned into window messages, the polled keyboard and mouse, system
// cursors and the error box.
//
// SDL names keys by scancode, the key's position; the scancode table of
// key_codes.h gives the virtual key a US keyboard has there, which is what the
// window's messages and the engine key table speak. Focus events are the
// foreground changes: the window counts as in front from its creation until SDL
// says it lost the keyboard focus.
#include "engine/platform/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "engine/cursor_file.h"
#include "engine/key_codes.h"
#include "engine/ksystem.h"
#include "engine/platform/system.h"
#include "engine/utf.h"

namespace {

// SDL scancodes are the USB HID usages the scancode table is written in.
static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_RETURN == 40 && SDL_SCANCODE_LCTRL == 224,
              "SDL scancodes are USB HID keyboard usages");

struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool focused = true;
    // Shown when the game asks for no cursor.
    SDL_Cursor* blankCursor = nullptr;
    // The area the cursor is held in, to skip asking SDL again for the same.
    bool confined = false;
    SDL_Rect confinement = {};
};

SdlWindow* dataOf(const KWindow* window) { return static_cast<SdlWindow*>(window->backendData); }

void logFailure(const char* call) {
    KSystem::logMessage("OpenGL: %s ERROR", call);
    KSystem::logMessage("OpenGL: SDL says: %s", SDL_GetError());
}

// SDL's video drivers that start without a display and show nothing. Without a
// display SDL falls back to them; the game then has no window to show, unless one
// of them was asked for by name (SDL_VIDEODRIVER).
constexpr const char* kInvisibleDrivers[] = {"offscreen", "dummy"};

bool isInvisible(const char* driver) {
    for (const char* name : kInvisibleDrivers) {
        if (driver && SDL_strcasecmp(driver, name) == 0) return true;
    }
    return false;
}

// SDL's video starts with the first window or display query and stays started
// until the process ends: an X server that loses its last client resets itself
// and refuses connections for a moment, so a connection closed after a check
// could fail the window opened right after it.
bool startVideo() {
    const bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!started) {
        // Interrupts end the game's loop through its own handlers, not SDL's.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (isInvisible(driver) && !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        if (!started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("no display: only the '%s' video driver started", driver);
        return false;
    }
    return true;
}

// ---- Window and context ----

// A double-buffered RGB framebuffer of 32 bits without depth or stencil, and a
// compatibility context: the renderer draws with OpenGL 1.x calls.
struct GlAttribute {
    SDL_GLattr attribute;
    int value;
};
constexpr GlAttribute kGlAttributes[] = {
    {SDL_GL_DOUBLEBUFFER, 1},
    {SDL_GL_RED_SIZE, 8},
    {SDL_GL_GREEN_SIZE, 8},
    {SDL_GL_BLUE_SIZE, 8},
    {SDL_GL_ALPHA_SIZE, 0},
    {SDL_GL_DEPTH_SIZE, 0},
    {SDL_GL_STENCIL_SIZE, 0},
    {SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY},
    {SDL_GL_CONTEXT_MAJOR_VERSION, 2},
    {SDL_GL_CONTEXT_MINOR_VERSION, 1},
};

bool createWindowAndContext(KWindow* window, SdlWindow* data) {
    for (const GlAttribute& entry : kGlAttributes) {
        if (SDL_GL_SetAttribute(entry.attribute, entry.value) != 0) {
            logFailure("SDL_GL_SetAttribute");
            return false;
        }
    }
    // Not resizable: the client area is exactly the requested size.
    data->window = SDL_CreateWindow(window->title().c_str(), SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, window->geometry.clientWidth,
                                    window->geometry.clientHeight,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!data->window) {
        logFailure("SDL_CreateWindow");
        return false;
    }
    data->context = SDL_GL_CreateContext(data->window);
    if (!data->context) {
        logFailure("SDL_GL_CreateContext");
        return false;
    }
    if (SDL_GL_MakeCurrent(data->window, data->context) != 0) {
        logFailure("SDL_GL_MakeCurrent");
        return false;
    }
    return true;
}

// An invisible cursor of one transparent row.
SDL_Cursor* createBlankCursor() {
    static const Uint8 kNoBits[1] = {0};
    return SDL_CreateCursor(kNoBits, kNoBits, 8, 1, 0, 0);
}

void release(SdlWindow* data) {
    if (data->blankCursor) SDL_FreeCursor(data->blankCursor);
    if (data->context) SDL_GL_DeleteContext(data->context);
    // Destroying a fullscreen window gives the display its desktop mode back.
    if (data->window) SDL_DestroyWindow(data->window);
    delete data;
}

bool sdlOpen(KWindow* window) {
    if (!startVideo()) {
        logFailure("SDL_InitSubSystem");
        return false;
    }
    auto* data = new SdlWindow;
    if (!createWindowAndContext(window, data)) {
        release(data);
        return false;
    }
    window->backendData = data;
    SDL_ShowWindow(data->window);
    SDL_RaiseWindow(data->window);
    data->blankCursor = createBlankCursor();
    return true;
}

void sdlClose(KWindow* window) {
    if (SdlWindow* data = dataOf(window)) release(data);
    window->backendData = nullptr;
}

// ---- Events into window messages ----

// A message carrying the cursor's client position.
KWindowMessage messageAt(int32_t id, int32_t x, int32_t y) {
    KWindowMessage message;
    message.message = id;
    message.clientX = x;
    message.clientY = y;
    return message;
}

KWindowMessage messageHere(int32_t id) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    return messageAt(id, x, y);
}

// SDL's buttons and the messages of each: pressed, released, pressed twice.
struct ButtonMessages {
    uint8_t button;
    int32_t down, up, doubleClick;
};
constexpr ButtonMessages kButtonMessages[] = {
    {SDL_BUTTON_LEFT, K_MSG_LBUTTON_DOWN, K_MSG_LBUTTON_UP, K_MSG_LBUTTON_DOUBLE},
    {SDL_BUTTON_RIGHT, K_MSG_RBUTTON_DOWN, K_MSG_RBUTTON_UP, K_MSG_RBUTTON_DOUBLE},
    {SDL_BUTTON_MIDDLE, K_MSG_MBUTTON_DOWN, K_MSG_MBUTTON_UP, K_MSG_MBUTTON_DOUBLE},
};

void sendButton(KWindow* window, const SDL_MouseButtonEvent& button) {
    for (const ButtonMessages& entry : kButtonMessages) {
        if (entry.button != button.button) continue;
        // Every second press in quick succession is a double click.
        const bool twice = button.clicks >= 2 && button.clicks % 2 == 0;
        int32_t id = entry.up;
        if (button.type == SDL_MOUSEBUTTONDOWN) id = twice ? entry.doubleClick : entry.down;
        window->windowProc(messageAt(id, button.x, button.y));
        return;
    }
}

void sendWheel(KWindow* window, const SDL_MouseWheelEvent& wheel) {
    const int32_t notches = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
    if (notches == 0) return;
    KWindowMessage message = messageHere(K_MSG_MOUSE_WHEEL);
    message.wheelDelta = int16_t(std::clamp(notches * 120, -32768, 32767));
    window->windowProc(message);
}

// The flags a keyboard message carries beside the key.
int32_t keyFlags(const KScancodeKey* key, bool down, bool repeat) {
    uint32_t flags = 1;  // repeat count
    if (key) flags |= uint32_t(key->scanCode) << 16 | uint32_t(key->extended) << 24;
    if (SDL_GetModState() & KMOD_ALT) flags |= 1u << 29;
    if (!down || repeat) flags |= 1u << 30;
    if (!down) flags |= 1u << 31;
    return int32_t(flags);
}

void sendKey(KWindow* window, const SDL_KeyboardEvent& event) {
    const KScancodeKey* key = findScancodeKey(event.keysym.scancode);
    const bool down = event.type == SDL_KEYDOWN;
    KWindowMessage message = messageHere(down ? K_MSG_KEY_DOWN : K_MSG_KEY_UP);
    message.virtualKey = key ? messageVirtualKey(key->virtualKey) : 0;
    message.lParam = keyFlags(key, down, event.repeat != 0);
    window->windowProc(message);
    // SDL types no text for these keys; the keyboard would.
    const uint32_t character = down ? controlCharacterOfKey(message.virtualKey) : 0;
    if (character != 0) {
        KWindowMessage typed = messageHere(K_MSG_CHAR);
        typed.character = character;
        typed.lParam = message.lParam;
        window->windowProc(typed);
    }
}

void sendText(KWindow* window, const char* text) {
    while (*text) {
        const uint32_t character = decodeUtf8(&text);
        if (character == 0) break;
        KWindowMessage message = messageHere(K_MSG_CHAR);
        message.character = character;
        window->windowProc(message);
    }
}

void handleWindowEvent(KWindow* window, const SDL_WindowEvent& event) {
    SdlWindow* data = dataOf(window);
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            window->windowProc(messageHere(K_MSG_CLOSE));
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            data->focused = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            data->focused = false;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            window->windowProc(messageHere(K_MSG_NC_MOUSE_MOVE));
            break;
        default:
            break;
    }
}

// Events of another window are not ours; synthetic ones name none.
bool concernsWindow(const KWindow* window, Uint32 windowId) {
    return windowId == 0 || windowId == SDL_GetWindowID(dataOf(window)->window);
}

void handleEvent(KWindow* window, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            window->windowProc(messageHere(K_MSG_CLOSE));
            break;
        case SDL_WINDOWEVENT:
            if (!concernsWindow(window, event.window.windowID)) break;
            handleWindowEvent(window, event.window);
            break;
        case SDL_MOUSEMOTION:
            if (!concernsWindow(window, event.motion.windowID)) break;
            window->windowProc(messageAt(K_MSG_MOUSE_MOVE, event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (concernsWindow(window, event.button.windowID)) sendButton(window, event.button);
            break;
        case SDL_MOUSEWHEEL:
            if (concernsWindow(window, event.wheel.windowID)) sendWheel(window, event.wheel);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (concernsWindow(window, event.key.windowID)) sendKey(window, event.key);
            break;
        case SDL_TEXTINPUT:
            if (concernsWindow(window, event.text.windowID)) sendText(window, event.text.text);
            break;
        default:
            break;
    }
}

// ---- Polled input ----

// The keys, buttons and cursor as they are now, into the window's sample.
void sampleInput(KWindow* window) {
    KInputSample& input = window->input;
    std::fill(std::begin(input.keys), std::end(input.keys), false);
    int stateCount = 0;
    const Uint8* state = SDL_GetKeyboardState(&stateCount);
    int32_t keyCount = 0;
    const KScancodeKey* keys = scancodeKeys(&keyCount);
    for (int32_t i = 0; i < keyCount; ++i) {
        if (keys[i].scancode >= stateCount || !state[keys[i].scancode]) continue;
        const int32_t code = window->keyTable.engineKey(keys[i].virtualKey);
        if (code < KInputSample::kKeys) input.keys[code] = true;
    }
    // The lock keys read as on while their light is.
    const SDL_Keymod modifiers = SDL_GetModState();
    input.keys[K_KEY_NUM_LOCK] = (modifiers & KMOD_NUM) != 0;
    input.keys[K_KEY_SCROLL_LOCK] = (modifiers & KMOD_SCROLL) != 0;
    int x = 0, y = 0;
    const Uint32 buttons = SDL_GetMouseState(&x, &y);
    input.buttons[0] = (buttons & SDL_BUTTON_LMASK) != 0;
    input.buttons[1] = (buttons & SDL_BUTTON_RMASK) != 0;
    input.x = float(polledCursorX(window->cursorMapping, x));
    input.y = float(polledCursorY(window->cursorMapping, y));
}

void sdlPump(KWindow* window) {
    if (platform::quitSignalled()) window->requestQuit();
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(window, event);
    if (window->inputFromDisplay) sampleInput(window);
}

bool sdlIsForeground(KWindow* window) { return dataOf(window)->focused; }

void sdlPresent(KWindow* window) { SDL_GL_SwapWindow(dataOf(window)->window); }

// The background wait sleeps in SDL until something happens.
void sdlWaitForMessage(KWindow* window) {
    SDL_Event event;
    if (SDL_WaitEvent(&event)) handleEvent(window, event);
    if (platform::quitSignalled()) window->requestQuit();
}

// ---- Display modes ----

bool sdlDisplayMode(KDisplayMode* mode) {
    if (!startVideo()) return false;
    SDL_DisplayMode current;
    const bool known = SDL_GetCurrentDisplayMode(0, &current) == 0;
    if (known) {
        mode->width = current.w;
        mode->height = current.h;
        const int bytes = SDL_BYTESPERPIXEL(current.format);
        mode->depth = bytes > 0 ? bytes * 8 : 32;
        mode->refreshRate = current.refresh_rate;
    }
    return known;
}

// Only the size is asked for: the depth asked is the desktop's own, and the
// refresh rate is the system's choice.
bool sdlEnterFullscreen(KWindow* window, int32_t width, int32_t height, int32_t) {
    SDL_Window* sdlWindow = dataOf(window)->window;
    SDL_DisplayMode wanted = {};
    wanted.w = width;
    wanted.h = height;
    SDL_DisplayMode mode;
    if (!SDL_GetClosestDisplayMode(0, &wanted, &mode) || mode.w != width || mode.h != height) {
        return false;
    }
    if (SDL_SetWindowDisplayMode(sdlWindow, &mode) != 0 ||
        SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(sdlWindow, 0);
        return false;
    }
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(sdlWindow, &drawableWidth, &drawableHeight);
    if (drawableWidth != width || drawableHeight != height) {
        SDL_SetWindowFullscreen(sdlWindow, 0);
        return false;
    }
    return true;
}

void sdlLeaveFullscreen(KWindow* window) {
    SDL_Window* sdlWindow = dataOf(window)->window;
    SDL_SetWindowFullscreen(sdlWindow, 0);
    SDL_SetWindowSize(sdlWindow, window->geometry.clientWidth, window->geometry.clientHeight);
    SDL_SetWindowPosition(sdlWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_ShowWindow(sdlWindow);
    SDL_RaiseWindow(sdlWindow);
}

bool sdlSetSwapInterval(KWindow*, int32_t interval) {
    return SDL_GL_SetSwapInterval(interval) == 0;
}

void sdlMinimize(KWindow* window) { SDL_MinimizeWindow(dataOf(window)->window); }
void sdlHide(KWindow* window) { SDL_HideWindow(dataOf(window)->window); }

// Before the window exists its frame is not known yet: 0.
void sdlFrameSize(const KWindow* window, int32_t* width, int32_t* height) {
    int top = 0, left = 0, bottom = 0, right = 0;
    const SdlWindow* data = dataOf(window);
    if (data == nullptr ||
        SDL_GetWindowBordersSize(data->window, &top, &left, &bottom, &right) != 0) {
        top = left = bottom = right = 0;
    }
    *width = left + right;
    *height = top + bottom;
}

// ---- The cursor ----

// Where the cursor is relative to the client area, also when it is outside.
bool sdlCursorPosition(const KWindow* window, int32_t* x, int32_t* y) {
    SDL_Window* sdlWindow = dataOf(window)->window;
    int cursorX = 0, cursorY = 0;
    if (SDL_GetMouseFocus() == sdlWindow) {
        SDL_GetMouseState(&cursorX, &cursorY);
    } else {
        int windowX = 0, windowY = 0;
        SDL_GetGlobalMouseState(&cursorX, &cursorY);
        SDL_GetWindowPosition(sdlWindow, &windowX, &windowY);
        cursorX -= windowX;
        cursorY -= windowY;
    }
    *x = cursorX;
    *y = cursorY;
    return true;
}

void sdlWarpCursor(KWindow* window, int32_t x, int32_t y) {
    SDL_WarpMouseInWindow(dataOf(window)->window, x, y);
}

void sdlConfineCursor(KWindow* window, const KRect* area) {
    SdlWindow* data = dataOf(window);
    const SDL_Rect rect = area ? SDL_Rect{area->x, area->y, area->width, area->height} : SDL_Rect{};
    const bool same = data->confined == (area != nullptr) &&
                      (!area || SDL_RectEquals(&rect, &data->confinement));
    if (same) return;
    data->confined = area != nullptr;
    data->confinement = rect;
    SDL_SetWindowMouseRect(data->window, area ? &rect : nullptr);
    SDL_SetWindowGrab(data->window, area ? SDL_TRUE : SDL_FALSE);
}

void sdlSetCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

KCursorHandle sdlCreateCursor(const KCursorImage& image) {
    // SDL only reads the pixels: it copies them into the cursor.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(image.pixels.data()), image.width, image.height, 32,
        image.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        logFailure("SDL_CreateRGBSurfaceWithFormatFrom");
        return nullptr;
    }
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.hotspotX, image.hotspotY);
    SDL_FreeSurface(surface);
    if (!cursor) logFailure("SDL_CreateColorCursor");
    return cursor;
}

void sdlDestroyCursor(KCursorHandle cursor) { SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor)); }

void sdlSetCursor(KWindow* window, KCursorHandle cursor) {
    SDL_Cursor* shown = cursor ? static_cast<SDL_Cursor*>(cursor) : dataOf(window)->blankCursor;
    if (shown) SDL_SetCursor(shown);
}

void sdlMessageBox(const char* caption, const char* text) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr) != 0) {
        std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text);
    }
}

}  // namespace

const KWindowBackend& sdlWindowBackend() {
    static const KWindowBackend backend = {
        .name = "sdl",
        .open = sdlOpen,
        .close = sdlClose,
        .pump = sdlPump,
        .isForeground = sdlIsForeground,
        .present = sdlPresent,
        .waitForMessage = sdlWaitForMessage,
        .getProcAddress = SDL_GL_GetProcAddress,
        .displayMode = sdlDisplayMode,
        .enterFullscreen = sdlEnterFullscreen,
        .leaveFullscreen = sdlLeaveFullscreen,
        .setSwapInterval = sdlSetSwapInterval,
        .minimize = sdlMinimize,
        .hide = sdlHide,
        .frameSize = sdlFrameSize,
        .cursorPosition = sdlCursorPosition,
        .warpCursor = sdlWarpCursor,
        .confineCursor = sdlConfineCursor,
        .setCursorVisible = sdlSetCursorVisible,
        .createCursor = sdlCreateCursor,
        .destroyCursor = sdlDestroyCursor,
        .setCursor = sdlSetCursor,
        .messageBox = sdlMessageBox,
    };
    return backend;
}

bool sdlDisplayAvailable() { return startVideo(); }
