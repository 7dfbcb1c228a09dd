// HoGame: the single game object. It holds the settings as script values, the
// edition, the splash slots and the shell's globals, owns the window and the world,
// and runs the main loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/kwindow.h"
#include "scene/world.h"
#include "script/value.h"

struct HoSymbol;

class HoGame {
public:
    static constexpr int kSplashSlots = 10;
    static constexpr int kCursorOverrides = 32;
    static constexpr int kOptionsMenuFlags = 9;
    static constexpr int kParameters = 10;
    static constexpr int32_t kLogicalWidth = 1280;
    static constexpr int32_t kLogicalHeight = 768;

    HoGame();
    ~HoGame();
    HoGame(const HoGame&) = delete;
    HoGame& operator=(const HoGame&) = delete;

    // Settings, window creation and the event callback; false when the window
    // cannot be created.
    bool initialize();
    // The main loop: initialises, runs frames until the window's quit flag is set,
    // and shuts down.
    void run();
    // Destroys the world, unmounts the archives, closes the window and writes
    // options.cfg.
    void shutdown();

    int32_t iconId = 0;
    HoValue settingFullscreen;
    HoValue settingForcedFullscreen;
    HoValue settingAspectRatio;
    HoValue settingHardwareCursor;
    HoValue settingMusicVolume;
    HoValue settingAmbientVolume;
    HoValue settingSfxVolume;
    HoValue settingVoiceVolume;
    // Window metrics once the window exists.
    HoValue clientWidth;
    HoValue clientHeight;
    HoValue gameAreaWidth;
    HoValue gameAreaHeight;
    HoValue parameters[kParameters];
    float borderColor[3] = {0, 0, 0};
    int32_t screenWidth = kLogicalWidth;
    int32_t screenHeight = kLogicalHeight;

    bool ceEdition;
    bool surveyEdition;
    bool portalEdition;
    bool streaming = false;
    // Options button shown; fullscreen, aspect ratio, hardware cursor, music,
    // ambient, sound, voice options and external links enabled.
    bool optionsMenuFlags[kOptionsMenuFlags] = {true, true, true, true, true,
                                                true, true, true, true};
    int32_t forceFullscreen = -1;
    int32_t forceAspectRatio = -1;
    int32_t forceCustomCursor = -1;
    // Splash images, slot 1..10 at index 0..9, in showing order; null when empty.
    HoSymbol* splashScreens[kSplashSlots] = {};
    struct CursorOverride {
        HoSymbol* name = nullptr;
        bool visible = false;
    };
    CursorOverride cursorOverrides[kCursorOverrides];
    // The game-wide properties scripts set, kept in game.sav, in the order they
    // were made. A property holds a string (number 0) or a number (string null).
    struct GameProperty {
        HoSymbol* key = nullptr;
        float number = 0;
        HoSymbol* string = nullptr;
    };
    std::vector<GameProperty> gameProperties;
    // SaveResult of the scripts: 0 after a successful write of options.cfg or
    // game.sav by a script command, -1 after a failed one.
    HoValue saveResult;
    bool firstWorld = true;

    // Globals of the shell.
    std::string userFolder;
    std::string languageCode;
    std::string languageSuffix;
    std::string gameTitle;

    // Where frames go; the null backend runs without a display.
    const KWindowBackend* windowBackend = &nullWindowBackend();
    // Sounds go to the silent device, which plays in game time (headless runs
    // and tests); the game itself opens the system's device.
    bool silentAudio = true;
    // Ends the loop after this many frames when 0 or more (headless runs).
    int64_t frameLimit = -1;
    // A frame time in milliseconds that replaces the measured one when above 0,
    // so that a headless run steps the same way on every machine.
    double fixedFrameTime = 0;
    // Called at the start of every frame with its number, before the messages
    // are pumped (a tool that plays recorded input hooks in here).
    void (*frameHook)(int64_t frame, void* user) = nullptr;
    void* frameHookUser = nullptr;
    // Receives every new world after it was created, before its first frame.
    void (*worldHook)(HoWorld* world, void* user) = nullptr;
    void* worldHookUser = nullptr;
    // Called at the end of every frame's drawing, before the frame is shown (a
    // tool that takes screenshots reads the finished picture here).
    void (*lateHook)(void* user) = nullptr;
    void* lateHookUser = nullptr;

    std::unique_ptr<KWindow> window;
    std::unique_ptr<HoWorld> world;

    // Whether fullscreen is wanted: forced on, or not forced and the option set.
    bool fullscreenWanted() const;
    // The window size to create: 1280x768, else 1000x600, else 800x480, the first
    // that fits the screen in a window; fullscreen is forced when none fits.
    void fitScreenSize();
    // On every activation: back into fullscreen when it was lost, fullscreen
    // forced when the window no longer fits the screen.
    void applyDisplaySettings();
    // The display mode the options ask for, now: a forced mode as it is; else
    // full screen when the option asks for it, the option falling back to
    // windowed mode when full screen cannot be set. Also the aspect mode. Nothing
    // without a window that can change display modes (headless).
    void applyDisplayOptions();
    // Client and game-area sizes of the window into the script values.
    void copyWindowMetrics();
    // The game's window events: the wheel and text for scripts, activation.
    void handleWindowEvent(const KWindowEvent& event);
    // The frame's late drawing: the pointer, then what is still batched.
    void showPointer();

private:
    void createWorld();
    void runFrame();
    void handleWorldExit();
    void changeActivation();
    void handleActivationQueue();

    HoPointerDisplay pointerDisplay_;
};
