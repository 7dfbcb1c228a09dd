// KWindow: creation and driver checks, display modes and the game area, frame
// finishing with the letter-box bars, message pumping, the window procedure, the
// cursor, and the null backend.
#include "engine/kwindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/cursor_file.h"
#include "engine/ksystem.h"
#include "engine/platform/files.h"
#include "engine/platform/system.h"

namespace {

// ---- The null backend ----

// The null backend presents a frame every 1000/60 ms, as a display with vertical
// sync would, so the logic clock advances at its real pace.
struct NullPacing {
    // Deadline of the next present on the monotonic clock, in nanoseconds; zero means no frame has
    // been presented yet, and nullPresent then starts pacing from the current time.
    int64_t nextPresentNs = 0;
};

// Integer division gives 16666666 ns, so sixty frames last 40 ns less than a second.
constexpr int64_t kNullFramePeriodNs = 1000000000 / 60;

bool nullOpen(KWindow* window) {
    // nullClose deletes this pacing state, and the window's backendData holds it until then;
    // opening never fails.
    window->backendData = new NullPacing();
    return true;
}

void nullClose(KWindow* window) {
    // Deleting a null pointer does nothing, so closing twice is harmless once the pointer has been
    // cleared.
    delete static_cast<NullPacing*>(window->backendData);
    window->backendData = nullptr;
}

void nullPump(KWindow* window) {
    // The null backend has no messages of its own, so the process's quit signal is the only input
    // it turns into anything.
    if (platform::quitSignalled()) window->requestQuit();
}

// Because this always answers true, a window on this backend never waits in waitWhileInactive and
// never sees a change of foreground.
bool nullIsForeground(KWindow*) { return true; }

void nullPresent(KWindow* window) {
    auto* pacing = static_cast<NullPacing*>(window->backendData);
    const int64_t now = platform::monotonicNanoseconds();
    // The deadline restarts from now on the first frame, or when a frame is more than one period
    // late, so a slow stretch is not followed by a burst of unpaced frames. Example: deadline 100
    // ms, now 150 ms is 50 ms late, more than 16.67, so the new deadline is 166.67 and the wait
    // 16.67 ms. At now 105 ms the deadline becomes 116.67 and the wait 11.67 ms.
    if (pacing->nextPresentNs == 0 || now - pacing->nextPresentNs > kNullFramePeriodNs) {
        pacing->nextPresentNs = now;
    }
    pacing->nextPresentNs += kNullFramePeriodNs;
    const int64_t wait = pacing->nextPresentNs - now;
    if (wait > 0) platform::sleepNanoseconds(wait);
}

// A fixed 10 ms sleep, so the inactive loop in waitWhileInactive polls slowly instead of spinning.
void nullWaitForMessage(KWindow* window) { platform::sleepMilliseconds(10); }

// Both adapters are handed to timing_.limit in frame, as its clock in milliseconds and its
// one-millisecond sleep.
int32_t clockNow() { return KSystem::getTimeMs(); }
void sleepOneMs() { KSystem::sleepMs(1); }

// ---- Process-wide state ----

// The window created or reinitialised last.
KWindow* currentWindow = nullptr;

// The system cursor's display counter and the game's wish to hide it.
struct CursorDisplay {
    // The cursor shows while the counter is zero or more; starting at 0 it shows. showSystemCursor
    // tells the backend only when the counter crosses between 0 and -1.
    int32_t counter = 0;
    // When set, the code restores the counter to -1 after every place it briefly shows the cursor:
    // the error box, reactivation and leaving the window frame.
    bool gameHides = false;
};
CursorDisplay cursorDisplay;

// The backend whose message box the error box shows, from a window's creation to
// its destruction.
const KWindowBackend* boxBackend = nullptr;

// Renderer strings that betray drawing without a graphics card.
constexpr const char* kSoftwareRenderers[] = {"gdi generic", "microsoft corporation", "llvmpipe",
                                              "softpipe", "software rasterizer"};
// adapterName keeps at most this many characters of the renderer string.
constexpr size_t kMaxAdapterName = 255;
// One mebibyte; readSmallFile reads one byte beyond this to tell whether a file is larger.
constexpr size_t kMaxCursorFileSize = 1 << 20;

const char* supported(bool yes) { return yes ? "supported" : "NOT supported"; }

bool looksLikeSoftwareRendering(std::string renderer) {
    std::transform(renderer.begin(), renderer.end(), renderer.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* name : kSoftwareRenderers) {
        if (renderer.find(name) != std::string::npos) return true;
    }
    return false;
}

// The error box of a game with a window: the cursor shows while it is up, and a
// fullscreen window steps aside into a window until the game is active again.
void showWindowErrorBox(const char* caption, const char* text) {
    // The cursor is forced visible by setting the counter to 0, and hidden again with -1 after the
    // box closes, whatever the counter was before.
    const bool cursorWasHidden = cursorDisplay.gameHides;
    if (cursorWasHidden) {
        cursorDisplay.gameHides = false;
        setSystemCursorCounter(0);
    }
    KWindow* window = KWindow::current();
    // A fullscreen window drops to a window so the box can be seen; pendingFullscreen makes frame
    // switch back after the first frame whose inactive wait was not skipped.
    if (window && window->isFullscreen()) {
        window->setFullscreen(false);
        window->pendingFullscreen = true;
    }
    if (boxBackend && boxBackend->messageBox) {
        boxBackend->messageBox(caption, text);
    } else {
        // Without a backend box the text goes to stderr; a null caption prints as empty.
        std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text);
    }
    if (cursorWasHidden) {
        cursorDisplay.gameHides = true;
        setSystemCursorCounter(-1);
    }
}

void installErrorBox(const KWindowBackend& backend) {
    // Only a backend with a message box is installed; its address is kept in boxBackend until
    // removeErrorBox.
    if (!backend.messageBox) return;
    boxBackend = &backend;
    KSystem::setErrorBoxHandler(showWindowErrorBox);
}

void removeErrorBox(const KWindowBackend& backend) {
    // Only the backend that installed the handler may remove it.
    if (boxBackend != &backend) return;
    boxBackend = nullptr;
    KSystem::setErrorBoxHandler(nullptr);
}

// Mouse-button messages: which button and which event each one makes.
struct ButtonMessage {
    int32_t message;
    int32_t button;
    KWindowEventType type;
};
// Buttons are numbered 1 left, 2 right, 3 middle; each button has a down, up and double-click
// message.
constexpr ButtonMessage kButtonMessages[] = {
    {K_MSG_LBUTTON_DOWN, 1, K_EVENT_MOUSE_DOWN},
    {K_MSG_LBUTTON_UP, 1, K_EVENT_MOUSE_UP},
    {K_MSG_LBUTTON_DOUBLE, 1, K_EVENT_DOUBLE_CLICK},
    {K_MSG_RBUTTON_DOWN, 2, K_EVENT_MOUSE_DOWN},
    {K_MSG_RBUTTON_UP, 2, K_EVENT_MOUSE_UP},
    {K_MSG_RBUTTON_DOUBLE, 2, K_EVENT_DOUBLE_CLICK},
    {K_MSG_MBUTTON_DOWN, 3, K_EVENT_MOUSE_DOWN},
    {K_MSG_MBUTTON_UP, 3, K_EVENT_MOUSE_UP},
    {K_MSG_MBUTTON_DOUBLE, 3, K_EVENT_DOUBLE_CLICK},
};

const ButtonMessage* findButtonMessage(int32_t message) {
    for (const ButtonMessage& entry : kButtonMessages) {
        // A linear search over the nine entries; null means the message is not a mouse button
        // message.
        if (entry.message == message) return &entry;
    }
    return nullptr;
}

// Released, the applications key asks for a context menu, as the right button does.
constexpr int32_t kApplicationsKey = 93;

// Reads a whole local file of at most kMaxCursorFileSize bytes.
bool readSmallFile(const std::string& path, std::vector<uint8_t>* bytes, bool* tooLarge) {
    std::FILE* file = KSystem::openLocalFile(path.c_str(), "rb");
    if (!file) return false;
    // The buffer holds one byte more than the limit: a 2 MiB file fills it, got becomes 1048577
    // and tooLarge is set, while a file of exactly 1048576 bytes passes. The function still
    // returns true for a file that is too large, so callers must check tooLarge.
    bytes->resize(kMaxCursorFileSize + 1);
    const size_t got = std::fread(bytes->data(), 1, bytes->size(), file);
    std::fclose(file);
    *tooLarge = got > kMaxCursorFileSize;
    bytes->resize(got);
    return true;
}

}  // namespace

const KWindowBackend& nullWindowBackend() {
    // A function-local static, built on the first call, so its address stays fixed for the windows
    // and boxBackend that keep it. The listed functions fill the members in declaration order.
    static const KWindowBackend backend = {
        "null", nullOpen, nullClose, nullPump, nullIsForeground, nullPresent, nullWaitForMessage,
    };
    return backend;
}

// ---- The game area and the cursor mapping ----

void computeGameArea(KScreenGeometry* g, int32_t aspectMode, int32_t desktopWidth,
                     int32_t desktopHeight) {
    g->gameAreaX = g->gameAreaY = 0;
    g->letterboxing = false;
    g->desktopScaleX = g->desktopScaleY = 1;
    KSystem::logMessage("OpenGL: game screen size: %dx%d", g->logicalWidth, g->logicalHeight);
    KSystem::logMessage("OpenGL: desktop size: %dx%d", desktopWidth, desktopHeight);
    // Dividing by the logical height relies on create rejecting non-positive sizes first.
    const float gameAspect = float(g->logicalWidth) / float(g->logicalHeight);
    const float desktopAspect = float(desktopWidth) / float(desktopHeight);
    g->framebufferWidth = desktopWidth;
    g->framebufferHeight = desktopHeight;
    // Stretch mode, or aspects within 0.01 of each other, use the whole desktop with separate
    // scales. letterboxing is set whenever the sizes differ, not only when bars appear: 800x600 on
    // 1600x1200 gives scale 2 on both axes, no bars, and letterboxing true, which turns on the
    // cursor mapping and the edge strips.
    if (aspectMode == K_ASPECT_STRETCH || std::abs(desktopAspect - gameAspect) < 0.01f) {
        KSystem::logMessage("OpenGL: desktop and game window are in the same aspect ratio");
        g->gameAreaWidth = desktopWidth;
        g->gameAreaHeight = desktopHeight;
        g->desktopScaleX = float(desktopWidth) / float(g->logicalWidth);
        g->desktopScaleY = float(desktopHeight) / float(g->logicalHeight);
        g->letterboxing = desktopWidth != g->logicalWidth || desktopHeight != g->logicalHeight;
        KSystem::logMessage(
            "OpenGL: disabling aspect correction, actual game window resized to %dx%d",
            desktopWidth, desktopHeight);
        return;
    }
    // Bars beside a wide picture in mode 1, and a narrow display cropped at its
    // sides in mode 2, both scale by the height.
    const bool wide = desktopAspect > gameAspect;
    // Example: logical 800x600 (aspect 1.33) on 1920x1080 (1.78). In bars mode it scales by
    // height, 1080/600 = 1.8, giving a 1440x1080 area at x 240. In crop mode it scales by width,
    // 2.4, giving 1920x1440 at y -180, overhanging top and bottom. Any other mode that is not
    // stretch scales by width.
    const bool byHeight = (aspectMode == K_ASPECT_BARS && wide) ||
                          (aspectMode == K_ASPECT_CROP && !wide);
    float scale;
    if (byHeight) {
        KSystem::logMessage("OpenGL: desktop is widescreen compared to game window");
        scale = float(desktopHeight) / float(g->logicalHeight);
    } else {
        KSystem::logMessage("OpenGL: desktop is narrow compared to game window");
        scale = float(desktopWidth) / float(g->logicalWidth);
    }
    // The casts truncate, so the area can be a pixel narrower than the exact product.
    g->gameAreaWidth = int32_t(float(g->logicalWidth) * scale);
    g->gameAreaHeight = int32_t(float(g->logicalHeight) * scale);
    if (byHeight) {
        g->gameAreaX = (desktopWidth - g->gameAreaWidth) / 2;
    } else {
        g->gameAreaY = (desktopHeight - g->gameAreaHeight) / 2;
    }
    g->letterboxing = true;
    g->desktopScaleX = g->desktopScaleY = scale;
    KSystem::logMessage("OpenGL: enabling aspect correction, actual game window resized to %dx%d",
                        g->gameAreaWidth, g->gameAreaHeight);
}

// A default-constructed mapping comes back when nothing is scaled or the game area is empty.
KCursorMapping cursorMappingFor(const KScreenGeometry& g) {
    KCursorMapping mapping;
    if (!g.letterboxing || g.gameAreaWidth <= 0 || g.gameAreaHeight <= 0) return mapping;
    mapping.offsetX = g.gameAreaX;
    mapping.offsetY = g.gameAreaY;
    // Logical pixels per client pixel: 800 logical across a 1440-pixel area gives 0.5556.
    mapping.scaleX = float(g.logicalWidth) / float(g.gameAreaWidth);
    mapping.scaleY = float(g.logicalHeight) / float(g.gameAreaHeight);
    return mapping;
}

// The polled form maps a client pixel's left edge. Casts truncate towards zero, so a point left of
// the area maps to a negative value: client 200 with offset 240 and scale 0.5556 gives -22.
int32_t polledCursorX(const KCursorMapping& m, int32_t clientX) {
    return int32_t(float(clientX - m.offsetX) * m.scaleX);
}
int32_t polledCursorY(const KCursorMapping& m, int32_t clientY) {
    return int32_t(float(clientY - m.offsetY) * m.scaleY);
}
int32_t eventCursorX(const KCursorMapping& m, int32_t clientX) {
    // Events sample the pixel centre, which can give one more than the polled form. At scale 1.25,
    // client 3 polls as 3.75, truncated to 3, but as an event gives 4.375, truncated to 4. cursorX
    // and cursorY use this form too.
    return int32_t((float(clientX) + 0.5f - float(m.offsetX)) * m.scaleX);
}
int32_t eventCursorY(const KCursorMapping& m, int32_t clientY) {
    return int32_t((float(clientY) + 0.5f - float(m.offsetY)) * m.scaleY);
}
int32_t clientCursorX(const KCursorMapping& m, int32_t logicalX) {
    // The inverse used to warp the cursor: logical 400 at scale 0.5556 and offset 240 gives client
    // 960.
    return int32_t(float(logicalX) / m.scaleX + float(m.offsetX));
}
int32_t clientCursorY(const KCursorMapping& m, int32_t logicalY) {
    return int32_t(float(logicalY) / m.scaleY + float(m.offsetY));
}

KRect cursorConfinement(const KScreenGeometry& g) {
    if (!g.letterboxing) return {0, 0, g.framebufferWidth, g.framebufferHeight};
    // The game area clipped to the framebuffer, as the cropped part is not visible. In the crop
    // example, y -180 with height 1440 in a 1080-high framebuffer gives top 0 and height 1080.
    // Width and height are never negative.
    const int32_t left = std::max(g.gameAreaX, 0);
    const int32_t top = std::max(g.gameAreaY, 0);
    const int32_t right = std::min(g.gameAreaX + g.gameAreaWidth, g.framebufferWidth);
    const int32_t bottom = std::min(g.gameAreaY + g.gameAreaHeight, g.framebufferHeight);
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

// ---- The system cursor's display counter ----

int32_t showSystemCursor(bool show) {
    // Like the system's own call, this returns the new counter. The backend hears only of
    // crossings, and only through the current window: from 0, hiding gives -1 and a call with
    // false, while hiding again gives -2 and no call.
    const bool wasShown = cursorDisplay.counter >= 0;
    cursorDisplay.counter += show ? 1 : -1;
    const bool shown = cursorDisplay.counter >= 0;
    const KWindow* window = KWindow::current();
    if (shown != wasShown && window && window->backend().setCursorVisible) {
        window->backend().setCursorVisible(shown);
    }
    return cursorDisplay.counter;
}

int32_t systemCursorCounter() { return cursorDisplay.counter; }

// The steps the system's own call takes: one towards the target first, then as
// many as it takes.
void setSystemCursorCounter(int32_t value) {
    // The first step is always taken, even when the counter is already at the target. From 0 to 0
    // it goes to 1 and back. From -1 to -1 it passes through 0, which briefly tells the backend to
    // show and then to hide. From 2 to -1 it steps to 1, then 0, then -1.
    int32_t counter = showSystemCursor(value >= cursorDisplay.counter);
    while (counter > value) counter = showSystemCursor(false);
    while (counter < value) counter = showSystemCursor(true);
}

bool gameHidesCursor() { return cursorDisplay.gameHides; }
void setGameHidesCursor(bool hides) { cursorDisplay.gameHides = hides; }

// ---- Creating and destroying the window ----

KWindow::KWindow(const KWindowBackend& backend) : backend_(backend) {}

// destroy returns at once for a window that is not open, so destroying a window after a failed
// create or after destroy does nothing more.
KWindow::~KWindow() { destroy(); }

// Null when no window is open, or once the current window has been destroyed.
KWindow* KWindow::current() { return currentWindow; }

bool KWindow::create(int32_t clientWidth, int32_t clientHeight, int32_t logicalWidth,
                     int32_t logicalHeight, const char* title, int32_t iconId) {
    // Calling create on an open window closes its backend first, and creation always starts in a
    // window.
    destroy();
    KSystem::logMessage("OpenGL: creating %dx%d game window (%s mode)", clientWidth, clientHeight,
                        "windowed");
    if (clientWidth <= 0 || clientHeight <= 0 || logicalWidth <= 0 || logicalHeight <= 0) {
        KSystem::logMessage("OpenGL: window size %dx%d for a %dx%d game, ERROR", clientWidth,
                            clientHeight, logicalWidth, logicalHeight);
        return false;
    }
    title_ = title ? title : "";
    iconId_ = iconId;
    // Client, game area and framebuffer all start at the client size, and the view at the logical
    // size, until computeGameArea below recomputes them.
    geometry = KScreenGeometry();
    geometry.clientWidth = geometry.gameAreaWidth = geometry.framebufferWidth = clientWidth;
    geometry.clientHeight = geometry.gameAreaHeight = geometry.framebufferHeight = clientHeight;
    geometry.logicalWidth = geometry.viewWidth = logicalWidth;
    geometry.logicalHeight = geometry.viewHeight = logicalHeight;
    fullscreen_ = false;
    foreground_ = true;
    // With fullscreen_ false, the client size serves as the desktop: a 1024x768 client for an
    // 800x600 game takes the same-aspect path at scale 1.28.
    computeGameArea(nullptr, nullptr);
    // The error box is installed before the backend opens, so failures during opening and the
    // driver checks go through the backend's box.
    installErrorBox(backend_);
    if (!backend_.open(this)) {
        removeErrorBox(backend_);
        return false;
    }
    open_ = true;
    readDisplayMode();
    // Whether the backend offers getProcAddress decides if the window draws with GL at all.
    gl_ = backend_.getProcAddress != nullptr;
    if (gl_ && !setUpGL()) {
        // A failed driver check undoes the opened backend and the error box, and the window stays
        // closed.
        failCreation();
        return false;
    }
    confineCursor(nullptr);
    if (gl_) resetGLState(this);
    keyTable.rebuild();
    // Both mappings start equal, so the first frame's updateCursorMapping sees no change and does
    // not warp.
    cursorMapping = frameMapping_ = cursorMappingFor(geometry);
    // Only a window that was created successfully becomes current, and showSystemCursor reaches
    // the backend only from this point.
    currentWindow = this;
    // showSystemCursor reports crossings only, so the new backend is told the counter's present
    // state once here.
    if (backend_.setCursorVisible) backend_.setCursorVisible(systemCursorCounter() >= 0);
    applySwapInterval();
    resetFrameTiming();
    // The first pump also compares the backend's foreground state with the foreground_ set above.
    pumpMessages();
    return true;
}

// The display as it is now; without a display layer, a screen of the client's size.
void KWindow::readDisplayMode() {
    KDisplayMode mode;
    // The backend's mode is used when it has one; otherwise the client size with depth 32 and
    // refresh rate 0.
    if (backend_.displayMode && backend_.displayMode(&mode)) {
        screenWidth = mode.width;
        screenHeight = mode.height;
        colorDepth = mode.depth;
        refreshRate = mode.refreshRate;
    } else {
        screenWidth = geometry.clientWidth;
        screenHeight = geometry.clientHeight;
        colorDepth = 32;
        refreshRate = 0;
    }
}

// GL set-up and the driver checks of a new context; false when the driver
// cannot run the game.
bool KWindow::setUpGL() {
    const KScreenGeometry& g = geometry;
    initGLState(g.logicalWidth, g.logicalHeight);
    setViewport(g.gameAreaX, g.gameAreaY, g.gameAreaWidth, g.gameAreaHeight);
    // Both buffers are cleared before the driver is queried, so nothing left over from before
    // shows.
    emptyFrames();
    KSystem::logMessage("OpenGL: game window successfully created, actual size is %dx%d",
                        g.gameAreaWidth, g.gameAreaHeight);
    driver = loadDriver(backend_.getProcAddress);
    KSystem::logMessage("OpenGL: system supports version %g", double(driver.version));
    KSystem::logMessage("OpenGL: display adapter is '%s' '%s'", driver.vendor.c_str(),
                        driver.renderer.c_str());
    // substr copies shorter strings whole and cuts longer ones to 255 characters.
    adapterName = driver.renderer.substr(0, kMaxAdapterName);
    // Software rendering is only logged; creation goes on.
    if (looksLikeSoftwareRendering(driver.renderer)) {
        KSystem::logMessage("OpenGL: driver seems to do software rendering");
    }
    KSystem::logMessage("OpenGL: display adapter supports %dx%d textures", driver.maxTextureSize,
                        driver.maxTextureSize);
    // A reported size of 0 is taken as 1024.
    maxTextureSize = driver.maxTextureSize == 0 ? 1024 : driver.maxTextureSize;
    swapControl = false;
    edgeClamp = 0;
    // Without the extension string, vertical sync and edge clamping stay off and the
    // compressed-texture check is skipped.
    if (driver.hasExtensionString) {
        // Setting interval 0 both probes for support and leaves sync off; applySwapInterval turns
        // it on later in fullscreen.
        swapControl = backend_.setSwapInterval && backend_.setSwapInterval(this, 0);
        if (!driver.compressedTextures) {
            KSystem::logMessage("OpenGL: ERROR compressed textures are required!");
            // The window is hidden before the error box shows, with the window title passed to it.
            if (backend_.hide) backend_.hide(this);
            KSystem::showErrorBox(title_.c_str());
            return false;
        }
        edgeClamp = driver.edgeClamp;
    }
    KSystem::logMessage("OpenGL: wait for vertical blank is %s", supported(swapControl));
    KSystem::logMessage("OpenGL: clamp to edge is %s", supported(edgeClamp != 0));
    return true;
}

void KWindow::failCreation() {
    // Unlike destroy, this neither shuts the renderer down nor touches currentWindow, which create
    // has not set yet.
    backend_.close(this);
    open_ = false;
    gl_ = false;
    removeErrorBox(backend_);
}

void KWindow::destroy() {
    if (!open_) return;
    // Callbacks are cleared first, so no events reach the game while the window is being torn
    // down.
    eventCallback_ = nullptr;
    eventUser_ = nullptr;
    messageHook_ = nullptr;
    confineCursor(nullptr);
    // The renderer shuts down while the backend, and with it the context, is still open.
    if (gl_) shutDownRenderer();
    if (currentWindow == this) currentWindow = nullptr;
    removeErrorBox(backend_);
    // The flag is read before it is reset, for the log line after closing.
    const bool wasFullscreen = fullscreen_;
    backend_.close(this);
    open_ = false;
    gl_ = false;
    fullscreen_ = false;
    if (wasFullscreen) KSystem::logMessage("OpenGL: switched back to windowed mode");
    KSystem::logMessage("OpenGL: cleaned up");
}

bool KWindow::fits(int32_t clientWidth, int32_t clientHeight) const {
    int32_t frameWidth = 0, frameHeight = 0;
    // Frame sizes stay 0 when the backend cannot give them. Example: a 1280x720 client with a
    // 16x39 frame needs 1296 pixels across, more than a 1280x1024 display, so it does not fit.
    if (backend_.frameSize) backend_.frameSize(this, &frameWidth, &frameHeight);
    KDisplayMode mode;
    if (fullscreen_) {
        mode.width = screenWidth;
        mode.height = screenHeight;
    } else if (!backend_.displayMode || !backend_.displayMode(&mode)) {
        return true;  // without a display any window fits
    }
    return clientWidth + frameWidth <= mode.width && clientHeight + frameHeight <= mode.height;
}

void KWindow::screenSize(int32_t* width, int32_t* height) const {
    KDisplayMode mode;
    // In a window the display is asked each time; in fullscreen, or with no display query, the
    // values stored when fullscreen was entered are returned.
    if (!fullscreen_ && backend_.displayMode && backend_.displayMode(&mode)) {
        *width = mode.width;
        *height = mode.height;
        return;
    }
    *width = screenWidth;
    *height = screenHeight;
}

// ---- Display modes ----

void KWindow::computeGameArea(int32_t* framebufferWidth, int32_t* framebufferHeight) {
    // Fullscreen fills the screen and a window fills its client area; either size is passed on as
    // the desktop. The out parameters are optional.
    const int32_t desktopWidth = fullscreen_ ? screenWidth : geometry.clientWidth;
    const int32_t desktopHeight = fullscreen_ ? screenHeight : geometry.clientHeight;
    ::computeGameArea(&geometry, aspectMode, desktopWidth, desktopHeight);
    if (framebufferWidth) *framebufferWidth = geometry.framebufferWidth;
    if (framebufferHeight) *framebufferHeight = geometry.framebufferHeight;
}

void KWindow::setFullscreen(bool on) {
    if (!open_) return;
    // From a window, fullscreen takes the screen as it is now (it may have
    // changed since the window was created).
    KDisplayMode mode;
    // The screen is re-read only when leaving a window. A fullscreen-to-fullscreen call, as
    // changeForeground makes on reactivation, keeps the mode already stored.
    if (!fullscreen_ && backend_.displayMode && backend_.displayMode(&mode)) {
        screenWidth = mode.width;
        screenHeight = mode.height;
    }
    // The flag is set before computeGameArea, so the new area uses the screen size for fullscreen
    // and the client size for a window.
    fullscreen_ = on;
    // The cursor is read through the old mapping, in logical coordinates, so reinitialize can put
    // it back at the same logical point.
    const int32_t keepX = cursorX(), keepY = cursorY();
    // Any confinement is cleared first; entering fullscreen successfully sets it again for the new
    // area.
    confineCursor(nullptr);
    computeGameArea(nullptr, nullptr);
    if (on) {
        enterFullscreenMode();
    } else {
        leaveFullscreenMode();
    }
    const KScreenGeometry& g = geometry;
    if (gl_) setViewport(g.gameAreaX, g.gameAreaY, g.gameAreaWidth, g.gameAreaHeight);
    reinitialize(keepX, keepY);
}

void KWindow::enterFullscreenMode() {
    KDisplayMode mode;
    if (backend_.displayMode && backend_.displayMode(&mode)) {
        colorDepth = mode.depth;
        refreshRate = mode.refreshRate;
    }
    KSystem::logMessage("OpenGL: toggling display mode to fullscreen");
    // computeGameArea has just set the framebuffer to the screen size, so fullscreen is asked for
    // at the screen's resolution and the depth read above.
    const int32_t width = geometry.framebufferWidth, height = geometry.framebufferHeight;
    if (!backend_.enterFullscreen || !backend_.enterFullscreen(this, width, height, colorDepth)) {
        KSystem::logMessage("OpenGL: failed to switch to fullscreen, continuing in windowed mode");
        // On failure the window falls back to its client size, and leaveFullscreen undoes any
        // partial switch; setFullscreen still goes on to reinitialize.
        fullscreen_ = false;
        computeGameArea(nullptr, nullptr);
        if (backend_.leaveFullscreen) backend_.leaveFullscreen(this);
        return;
    }
    KSystem::logMessage("OpenGL: toggled to fullscreen mode, %dx%dx%d", width, height, colorDepth);
    // The cursor is held inside the visible part of the game area.
    const KRect area = cursorConfinement(geometry);
    confineCursor(&area);
}

void KWindow::leaveFullscreenMode() {
    KSystem::logMessage("OpenGL: toggling to windowed mode");
    if (backend_.leaveFullscreen) backend_.leaveFullscreen(this);
    KDisplayMode mode;
    if (backend_.displayMode && backend_.displayMode(&mode)) {
        colorDepth = mode.depth;
        // The mode comes from the display layer's query of that name.
        KSystem::logMessage("SDL_GetCurrentDisplayMode: ok");
    }
}

// What every mode change ends with: renderer, key table and cursor mapping
// afresh, the cursor where it was on the logical screen, both buffers black.
void KWindow::reinitialize(int32_t keepX, int32_t keepY) {
    const KScreenGeometry& g = geometry;
    // The view goes back to the logical size after every mode change.
    geometry.viewWidth = g.logicalWidth;
    geometry.viewHeight = g.logicalHeight;
    if (gl_) resetGLState(this);
    keyTable.rebuild();
    // Both mappings are set equal, so the next frame's updateCursorMapping sees no change and does
    // not warp again.
    cursorMapping = frameMapping_ = cursorMappingFor(g);
    // The same logical point under the new mapping: logical (400, 300) at scale 0.5556 with offset
    // 240 becomes client (960, 540).
    setCursorPosition(keepX, keepY);
    currentWindow = this;
    KSystem::logMessage("reinitialize: ok");
    if (gl_) {
        emptyFrames();
        if (g.letterboxing) {
            // emptyFrames leaves the scissor off, so it is turned back on around the game area
            // here.
            setScissor(true, g.gameAreaX, g.gameAreaY, g.gameAreaWidth, g.gameAreaHeight);
        }
        KSystem::logMessage("GL reset: ok");
    }
    // A cursor shown over the window frame is hidden again if the game hides it.
    if (cursorShownOverFrame) {
        cursorShownOverFrame = false;
        if (gameHidesCursor()) setSystemCursorCounter(-1);
    }
    applySwapInterval();
    resetFrameTiming();
    pumpMessages();
}

// Both buffers black: cleared and shown twice.
void KWindow::emptyFrames() {
    for (int i = 0; i < 2; ++i) {
        // The scissor is off so the clear covers the bars as well as the game area.
        setScissor(false, 0, 0, geometry.framebufferWidth, geometry.framebufferHeight);
        clearScreen(0, 0, 0, 1);
        present();
    }
}

// Vertical sync only in fullscreen, so a window never waits for the display.
void KWindow::applySwapInterval() {
    if (!swapControl || !backend_.setSwapInterval) return;
    // The condition parses as (rate >= 0 && fullscreen) ? 1 : 0, so a negative maximum frame rate
    // also turns sync off in fullscreen.
    backend_.setSwapInterval(this, timing_.maxFrameRate() >= 0 && fullscreen_ ? 1 : 0);
}

void KWindow::confineCursor(const KRect* area) {
    // Nothing happens while the window is closed or when the backend cannot confine the cursor.
    if (open_ && backend_.confineCursor) backend_.confineCursor(this, area);
}

void KWindow::setView(float x, float y, float centreX, float centreY, float angle, float scaleX,
                      float scaleY, bool clear) {
    // Without GL the view is ignored.
    if (gl_) ::setView(this, x, y, centreX, centreY, angle, scaleX, scaleY, clear);
}

// ---- The frame ----

void KWindow::frame(bool pauseWhenInactive, float red, float green, float blue,
                    KFrameCallback overlay, KFrameCallback late, void* user) {
    // The mapping follows the game area before anything is drawn.
    updateCursorMapping();
    if (gl_) drawBars(red, green, blue);
    if (overlay) overlay(user);
    const KScreenGeometry& g = geometry;
    // drawBars widens the viewport to the whole framebuffer only when the area is offset by at
    // least a pixel, so only then are scissor and viewport put back for the late callback. A
    // cropped area, such as y -180, is neither offset nor barred.
    if (gl_ && g.letterboxing && (g.gameAreaX >= 1 || g.gameAreaY >= 1)) {
        setScissor(true, g.gameAreaX, g.gameAreaY, g.gameAreaWidth, g.gameAreaHeight);
        setViewport(g.gameAreaX, g.gameAreaY, g.gameAreaWidth, g.gameAreaHeight);
    }
    if (late) late(user);
    present();
    pumpMessages();
    // The wait runs only when pausing is asked for. skipped is true for the one frame after a
    // window lost the foreground.
    const bool skipped = pauseWhenInactive && waitWhileInactive();
    timing_.limit(clockNow, sleepOneMs);
    timing_.recordFrameEnd(KSystem::getTimeMs());
    // The fullscreen switch asked for by the error box happens only after a frame whose wait was
    // not skipped; without pausing it happens on the next frame.
    if (pendingFullscreen && !skipped) {
        pendingFullscreen = false;
        setFullscreen(true);
    }
}

// The cursor mapping follows the game area; in fullscreen the cursor stays in
// the game area and keeps its logical position when the mapping changes.
void KWindow::updateCursorMapping() {
    const KCursorMapping mapping = cursorMappingFor(geometry);
    // Compared with last frame's mapping, not with cursorMapping.
    const bool changed = mapping != frameMapping_;
    frameMapping_ = mapping;
    if (!fullscreen_) {
        // In a window the mapping changes without moving the cursor.
        cursorMapping = mapping;
        return;
    }
    const KRect area = cursorConfinement(geometry);
    // In fullscreen the cursor is confined again every frame.
    confineCursor(&area);
    if (!changed) return;
    // The position is read through the old mapping before it is replaced, then warped to the same
    // logical point.
    const int32_t keepX = cursorX(), keepY = cursorY();
    cursorMapping = mapping;
    setCursorPosition(keepX, keepY);
}

// The strips that hide sampling seams at the logical screen's right and bottom
// edges, and the bars around an offset game area, drawn over the whole window.
void KWindow::drawBars(float red, float green, float blue) {
    const KScreenGeometry& g = geometry;
    // scissorDirty is cleared once the scissor matches the game area again.
    if (scissorDirty) {
        setScissor(g.letterboxing, g.gameAreaX, g.gameAreaY, g.gameAreaWidth, g.gameAreaHeight);
        scissorDirty = false;
    }
    ::setView(this, 0, 0, 0, 0, 0, 1, 1, false);
    if (!g.letterboxing) return;
    const auto width = float(g.logicalWidth), height = float(g.logicalHeight);
    // Logical coordinates: on an 800x600 screen the strip spans x 799.5 to 802 and the other y
    // 599.5 to 602.
    fillRect(width - 0.5f, 0, width + 2, height + 2, red, green, blue);
    fillRect(0, height - 0.5f, width + 2, height + 2, red, green, blue);
    if (g.gameAreaX < 1 && g.gameAreaY < 1) return;
    // The bars are drawn in framebuffer pixels over the whole window, with the scissor off and the
    // flip height set to the framebuffer's height.
    setViewport(0, 0, g.framebufferWidth, g.framebufferHeight);
    setProjection(g.framebufferWidth, g.framebufferHeight);
    setScissor(false, 0, 0, g.framebufferWidth, g.framebufferHeight);
    setFlipHeight(float(g.framebufferHeight));
    const auto x = float(g.gameAreaX), y = float(g.gameAreaY);
    const auto areaWidth = float(g.gameAreaWidth), areaHeight = float(g.gameAreaHeight);
    if (g.gameAreaX > 0) {
        // The bars reach one pixel past the framebuffer's edges. With x 240 and a 1440-wide area,
        // the left bar spans -1 to 240 and the right 1680 to 1921.
        fillRect(-1, -1, x, areaHeight + 1, red, green, blue);
        fillRect(x + areaWidth, -1, areaWidth + 2 * x + 1, areaHeight + 1, red, green, blue);
    } else {
        fillRect(-1, -1, areaWidth + 1, y, red, green, blue);
        fillRect(-1, areaHeight + y, areaWidth + 1, areaHeight + 2 * y + 1, red, green, blue);
    }
    // The logical flip height and identity view are restored for the game's own drawing.
    setFlipHeight(float(g.logicalHeight));
    ::setView(this, 0, 0, 0, 0, 0, 1, 1, false);
}

// The swap, then GL's finish and the rest of the time slice given up.
void KWindow::present() {
    if (!open_) return;
    // The backend presents even without GL, which is where the null backend paces its frames.
    backend_.present(this);
    if (!gl_) return;
    finishGL();
    // A zero-millisecond sleep gives up the rest of the time slice after GL has finished.
    KSystem::sleepMs(0);
    resetFrameState();
}

// True when the wait was skipped for this frame.
bool KWindow::waitWhileInactive() {
    // changeForeground sets the flag when a window, not fullscreen, loses the foreground, so that
    // frame finishes without pausing.
    if (skipInactiveWait_) {
        skipInactiveWait_ = false;
        return true;
    }
    // The wait ends on returning to the foreground, on a quit request, or when the window closes.
    while (open_ && !quit_ && !backend_.isForeground(this)) {
        backend_.waitForMessage(this);
        timing_.reset();
    }
    return false;
}

// ---- Messages ----

void KWindow::pumpMessages() {
    if (!open_) return;
    backend_.pump(this);
    const bool foreground = backend_.isForeground(this);
    // changeForeground runs only when the state differs from the one last seen.
    if (foreground != foreground_) changeForeground(foreground);
}

void KWindow::changeForeground(bool foreground) {
    // The cursor position is read before any mode change, for the event's coordinates.
    foreground_ = foreground;
    KWindowEvent event;
    event.x = cursorX();
    event.y = cursorY();
    if (foreground) {
        if (fullscreen_) {
            // Fullscreen is entered again, undoing the minimise made on deactivation.
            setFullscreen(true);
        } else if (gameHidesCursor() && systemCursorCounter() >= 0) {
            setSystemCursorCounter(-1);
        }
        event.type = K_EVENT_ACTIVATE;
    } else {
        // A fullscreen window is minimised and keeps fullscreen_ set, so reactivation restores it.
        if (fullscreen_ && backend_.minimize) backend_.minimize(this);
        confineCursor(nullptr);
        if (!fullscreen_) {
            // In a window, a cursor the game hides is shown while the window is in the background.
            if (gameHidesCursor() && systemCursorCounter() < 0) setSystemCursorCounter(0);
            skipInactiveWait_ = true;
        }
        event.type = K_EVENT_DEACTIVATE;
    }
    deliver(event);
}

void KWindow::windowProc(const KWindowMessage& message) {
    // A hook returning false stops the events, but the message still goes through the handling
    // below, so closing still sets quit_.
    if (!messageHook_ || messageHook_(this, message)) makeEvents(message);
    switch (message.message) {
        case K_MSG_CLOSE:
            quit_ = true;
            break;
        case K_MSG_NC_MOUSE_MOVE:
            // Moving over a window's frame shows the cursor; the first move in the client area
            // while in the foreground hides it again.
            if (fullscreen_) break;
            if (systemCursorCounter() < 0) setSystemCursorCounter(0);
            cursorShownOverFrame = true;
            break;
        case K_MSG_MOUSE_MOVE:
            if (!cursorShownOverFrame || !foreground_) break;
            cursorShownOverFrame = false;
            if (gameHidesCursor()) setSystemCursorCounter(-1);
            break;
        default:
            break;
    }
    // What the system does with messages nobody swallowed: a released right
    // button or applications key asks for a context menu.
    if (message.message == K_MSG_RBUTTON_UP ||
        (message.message == K_MSG_KEY_UP && message.virtualKey == kApplicationsKey)) {
        // The menu message goes through the hook and makeEvents in turn. It is neither a
        // right-button release nor a key release, so the recursion stops after one level.
        KWindowMessage menu = message;
        menu.message = K_MSG_CONTEXT_MENU;
        windowProc(menu);
    }
}

void KWindow::makeEvents(const KWindowMessage& message) {
    KWindowEvent event;
    event.message = message.message;
    event.lParam = message.lParam;
    // Every message, keys included, carries the cursor mapped at the pixel centre.
    event.x = eventCursorX(cursorMapping, message.clientX);
    event.y = eventCursorY(cursorMapping, message.clientY);
    if (const ButtonMessage* button = findButtonMessage(message.message)) {
        event.button = button->button;
        // A double click stands in for the second press: the press comes first.
        if (button->type == K_EVENT_DOUBLE_CLICK) {
            // A second click therefore arrives as down followed by double-click, with its up
            // message after.
            event.type = K_EVENT_MOUSE_DOWN;
            deliver(event);
        }
        event.type = button->type;
        deliver(event);
        return;
    }
    switch (message.message) {
        case K_MSG_MOUSE_MOVE:
            event.type = K_EVENT_MOUSE_MOVE;
            break;
        case K_MSG_MOUSE_WHEEL:
            // The wheel delta is also kept on the window.
            wheelDelta = message.wheelDelta;
            event.type = K_EVENT_WHEEL;
            event.wheelDelta = message.wheelDelta;
            break;
        case K_MSG_CONTEXT_MENU:
            event.type = K_EVENT_CONTEXT_MENU;
            break;
        case K_MSG_KEY_DOWN:
            return makeKeyDownEvents(event, message);
        case K_MSG_KEY_UP:
            event.type = K_EVENT_KEY_UP;
            event.virtualKey = message.virtualKey;
            event.keyCode = keyTable.engineKey(message.virtualKey);
            // The character of a key release is the low byte of the virtual key.
            event.character = uint8_t(message.virtualKey & 0xFF);
            break;
        case K_MSG_CHAR:
            return makeCharEvents(event, message);
        default:
            // Messages with no event return without delivering anything.
            return;
    }
    deliver(event);
}

// A pressed key reaches text input first, as minus its engine key code.
void KWindow::makeKeyDownEvents(KWindowEvent event, const KWindowMessage& message) {
    event.virtualKey = message.virtualKey;
    event.keyCode = keyTable.engineKey(message.virtualKey);
    // The character comes from bits 16 to 23 of lParam: 0x001E0001 gives 0x1E.
    event.character = uint8_t((uint32_t(message.lParam) >> 16) & 0xFF);
    if (message.virtualKey != 0) {
        KWindowEvent text = event;
        text.type = K_EVENT_TEXT;
        // A key's text code is negated, while makeCharEvents passes characters as they are. A
        // virtual key of 0 gives no text event.
        text.textCode = -event.keyCode;
        deliver(text);
    }
    event.type = K_EVENT_KEY_DOWN;
    deliver(event);
}

void KWindow::makeCharEvents(KWindowEvent event, const KWindowMessage& message) {
    // Characters below 256 also give a single-byte char event; every character gives a text event.
    // 0xE9 gives both, and 0x20AC gives only the text event.
    if (message.character < 256) {
        event.character = uint8_t(message.character);
        event.type = K_EVENT_CHAR;
        deliver(event);
    }
    event.type = K_EVENT_TEXT;
    event.textCode = int32_t(message.character);
    deliver(event);
}

void KWindow::deliver(const KWindowEvent& event) {
    // Events are dropped when no callback is set.
    if (eventCallback_) eventCallback_(event, eventUser_);
}

// ---- The cursor ----

int32_t KWindow::cursorX() const {
    int32_t x = 0, y = 0;
    // 0 when the window is closed or the backend cannot report a position; otherwise mapped at the
    // pixel centre, like events.
    if (!open_ || !backend_.cursorPosition || !backend_.cursorPosition(this, &x, &y)) return 0;
    return eventCursorX(cursorMapping, x);
}

int32_t KWindow::cursorY() const {
    int32_t x = 0, y = 0;
    if (!open_ || !backend_.cursorPosition || !backend_.cursorPosition(this, &x, &y)) return 0;
    return eventCursorY(cursorMapping, y);
}

void KWindow::setCursorPosition(int32_t x, int32_t y) {
    // Logical coordinates are turned into client pixels before warping.
    if (!open_ || !backend_.warpCursor) return;
    backend_.warpCursor(this, clientCursorX(cursorMapping, x), clientCursorY(cursorMapping, y));
}

KCursorHandle KWindow::loadCursor(const char* path) {
    if (!path) return nullptr;
    // The path is resolved, then matched ignoring case; an empty result counts as not found.
    const std::string found = platform::findPathIgnoringCase(KSystem::resolvePath(path));
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
    if (found.empty() || !readSmallFile(found, &bytes, &tooLarge)) {
        KSystem::logMessage("OpenGL: cursor file '%s' not found, WARNING", path);
        return nullptr;
    }
    KCursorImage image;
    // This text stays when the file is too large, because readCursorFile is then never called.
    std::string error = "the file is too large";
    if (tooLarge || !readCursorFile(bytes, &image, &error)) {
        KSystem::logMessage("OpenGL: cursor file '%s' cannot be used: %s, WARNING", path,
                            error.c_str());
        return nullptr;
    }
    // The file is read and parsed even without an open window, but then no cursor is made. A
    // handle comes from the backend and goes back through destroyCursor.
    if (!open_ || !backend_.createCursor) return nullptr;
    return backend_.createCursor(image);
}

void KWindow::destroyCursor(KCursorHandle cursor) {
    // A null handle is ignored, and the window need not be open to destroy one.
    if (cursor && backend_.destroyCursor) backend_.destroyCursor(cursor);
}

void KWindow::setCursor(KCursorHandle cursor) {
    if (open_ && backend_.setCursor) backend_.setCursor(this, cursor);
}
