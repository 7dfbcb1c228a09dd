// KWindow: the game's window and the engine half of the main loop (message pumping,
// finishing a frame, frame timing and the wait while the game is in the background).
//
// What the window is drawn on comes from a backend, a table of functions. The null
// backend has no display: it paces frames like a 60 Hz display and is always in the
// foreground, so the game and the tools run the same loop without a screen.
#pragma once

#include <cstdint>

#include "engine/frame_timing.h"

class KWindow;

// Events the window sends to the game.
enum KWindowEventType : int32_t {
    K_EVENT_ACTIVATE = 13,
    K_EVENT_DEACTIVATE = 14,
};

struct KWindowEvent {
    KWindowEventType type;
};

// The keyboard and mouse as the display saw them at the last pump: the down state
// of every engine key code and of the two buttons, and the cursor in logical
// pixels. A tool that plays recorded input writes it directly.
struct KInputSample {
    static constexpr int32_t kKeys = 103;  // engine key codes 0..102
    bool keys[kKeys] = {};
    bool buttons[2] = {};  // left, right
    float x = 0, y = 0;
};

using KWindowEventCallback = void (*)(const KWindowEvent& event);
using KFrameCallback = void (*)();

// The functions a display system provides to the window.
struct KWindowBackend {
    const char* name;
    // Opens the display side of the window; false when it cannot.
    bool (*open)(KWindow* window);
    void (*close)(KWindow* window);
    // Handles every waiting message; sets the window's quit flag when it is closed.
    void (*pump)(KWindow* window);
    bool (*isForeground)(KWindow* window);
    // Shows the finished frame.
    void (*present)(KWindow* window);
    // Blocks until a message arrives and handles it.
    void (*waitForMessage)(KWindow* window);
};

// The backend without a display.
const KWindowBackend& nullWindowBackend();

class KWindow {
public:
    explicit KWindow(const KWindowBackend& backend);
    ~KWindow();
    KWindow(const KWindow&) = delete;
    KWindow& operator=(const KWindow&) = delete;

    bool create(int32_t width, int32_t height, const char* title);
    void setEventCallback(KWindowEventCallback callback) { eventCallback_ = callback; }

    // Dispatches waiting messages and reports foreground changes to the game.
    void pumpMessages();
    // Finishes a frame: overlay, late drawing, presentation, the inactive wait, the
    // frame limiter and the frame statistics. The callbacks may be null.
    void frame(bool pauseWhenInactive, float red, float green, float blue,
               KFrameCallback overlay, KFrameCallback late);
    void setMaxFrameRate(int32_t framesPerSecond) { timing_.setMaxFrameRate(framesPerSecond); }

    KFrameTiming& timing() { return timing_; }
    void resetFrameTiming() { timing_.reset(); }

    bool quit() const { return quit_; }
    void requestQuit() { quit_ = true; }
    bool isOpen() const { return open_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // The input the backend sampled at the last pump.
    KInputSample input;

    // Backend data (the null backend keeps its pacing clock here).
    void* backendData = nullptr;

private:
    void waitWhileInactive();

    const KWindowBackend& backend_;
    KWindowEventCallback eventCallback_ = nullptr;
    KFrameTiming timing_;
    bool open_ = false;
    bool quit_ = false;
    bool skipInactiveWait_ = false;
    bool wasForeground_ = true;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
