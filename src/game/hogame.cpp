// HoGame: the game object's settings, initialisation, main loop and shutdown.
#include "game/hogame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <iterator>

#include "build_settings.h"
#include "engine/krender.h"
#include "engine/ksound.h"
#include "engine/ksystem.h"
#include "engine/resource_archive.h"
#include "game/game_builtins.h"
#include "game/option_commands.h"
#include "game/options.h"
#include "game/startup.h"
#include "scene/scene_loader.h"

// Sets the type together with the number, since readers such as callForcedFullscreenHook test the
// type before using the number.
static HoValue numberSetting(float number) {
    HoValue value;
    value.type = HoValueType::number;
    value.number = number;
    return value;
}

// The defaults before readOptions: full screen on and not forced, aspect mode 0, hardware cursor
// off, each volume 0.7. The window metrics stay 0 until copyWindowMetrics runs after the window
// exists.
HoGame::HoGame()
    : settingFullscreen(numberSetting(1)),
      settingForcedFullscreen(numberSetting(0)),
      settingAspectRatio(numberSetting(0)),
      settingHardwareCursor(numberSetting(0)),
      settingMusicVolume(numberSetting(0.7f)),
      settingAmbientVolume(numberSetting(0.7f)),
      settingSfxVolume(numberSetting(0.7f)),
      settingVoiceVolume(numberSetting(0.7f)),
      clientWidth(numberSetting(0)),
      clientHeight(numberSetting(0)),
      gameAreaWidth(numberSetting(0)),
      gameAreaHeight(numberSetting(0)),
      ceEdition(lumindra::build::kCeEdition),
      surveyEdition(lumindra::build::kSurveyEdition),
      portalEdition(lumindra::build::kPortalEdition),
      saveResult(numberSetting(0)) {
    for (HoValue& parameter : parameters) parameter = numberSetting(0);
}

// The option commands were installed acting on this object, so they are released before it goes.
HoGame::~HoGame() { releaseOptionCommands(this); }

// ---- Window and display settings ----

namespace {

// The window sizes tried in order: the logical screen, then two smaller ones
// of the same shape.
constexpr int32_t kWindowSizes[][2] = {
    {HoGame::kLogicalWidth, HoGame::kLogicalHeight},
    {HoGame::kLogicalWidth * 600 / HoGame::kLogicalHeight, 600},
    {HoGame::kLogicalWidth * 480 / HoGame::kLogicalHeight, 480},
};

// The window's callbacks; `user` is the game.
void onWindowEvent(const KWindowEvent& event, void* user) {
    // setEventCallback was given this game as `user`, so the cast recovers it.
    static_cast<HoGame*>(user)->handleWindowEvent(event);
}

void drawOverlay(void* user) {
    HoGame* game = static_cast<HoGame*>(user);
    // No world exists between a restart's reset and the next createWorld, so the overlay is
    // skipped then.
    if (game->world) game->world->drawOverlay();
}

void drawLate(void* user) { static_cast<HoGame*>(user)->showPointer(); }

}  // namespace

bool HoGame::fullscreenWanted() const {
    // forceFullscreen -1 defers to the option, and any other value overrides it. For example, -1
    // with option 1 gives true, and 0 with option 1 gives false.
    return forceFullscreen > 0 || (forceFullscreen < 0 && settingFullscreen.number > 0.5f);
}

void HoGame::fitScreenSize() {
    // The size starts at the logical one, so a forced mode creates a 1280x768 window and only
    // copies the forced value into the option.
    screenWidth = kLogicalWidth;
    screenHeight = kLogicalHeight;
    settingForcedFullscreen.number = 0;
    if (forceFullscreen >= 0) {
        settingFullscreen.number = float(forceFullscreen);
        return;
    }
    // Tries 1280x768, then 1000x600 (1280*600/768), then 800x480 (1280*480/768); the first that
    // fits in a window is kept.
    for (const auto& size : kWindowSizes) {
        screenWidth = size[0];
        screenHeight = size[1];
        if (window->fits(screenWidth, screenHeight)) return;
    }
    // None fits, so the size stays 800x480. If the option asked for a window, full screen is
    // switched on and marked forced, which the forced full-screen hook then sees at the game
    // start.
    if (!fullscreenWanted()) {
        settingFullscreen.number = 1;
        settingForcedFullscreen.number = 1;
    }
}

bool HoGame::initialize() {
    // Properties and options are read before the window exists, so the aspect mode and
    // fitScreenSize see the stored settings.
    readGameProperties(*this);
    readOptions(*this);
    KSound::SystemOptions sound;
    sound.backend = silentAudio ? platform::AudioBackend::kSilent : platform::AudioBackend::kSdl;
    KSound::startSystem(sound);
    KSystem::logMessage("System: using OpenGL renderer");
    window = std::make_unique<KWindow>(*windowBackend);
    // A forced aspect ratio beats the stored one. The option's float is rounded to the nearest
    // mode, so 0.6 becomes 1.
    window->aspectMode = forceAspectRatio >= 0 ? forceAspectRatio
                                               : int32_t(std::lround(settingAspectRatio.number));
    fitScreenSize();
    if (!window->create(screenWidth, screenHeight, kLogicalWidth, kLogicalHeight,
                        gameTitle.c_str(), iconId)) {
        return false;
    }
    // The window is created at the fitted size first and only then switched to full screen. The
    // metrics are copied after that so scripts see the final sizes.
    if (fullscreenWanted()) window->setFullscreen(true);
    copyWindowMetrics();
    window->setEventCallback(onWindowEvent, this);
    window->setMaxFrameRate(0);
    KSystem::logMessage("setMaxFrameRate: ok");
    return true;
}

void HoGame::copyWindowMetrics() {
    clientWidth.number = float(window->width());
    clientHeight.number = float(window->height());
    gameAreaWidth.number = float(window->geometry.gameAreaWidth);
    gameAreaHeight.number = float(window->geometry.gameAreaHeight);
}

void HoGame::applyDisplaySettings() {
    // Nothing to do before initialize has opened a window.
    if (!window || !window->isOpen()) return;
    // Fullscreen that was lost while the game was in the background (the
    // drawable no longer covers the screen) is entered again.
    if (fullscreenWanted()) {
        int32_t width = 0, height = 0;
        window->screenSize(&width, &height);
        const KScreenGeometry& g = window->geometry;
        // Leaving and re-entering full screen forces a real mode change, even when the window
        // still reports full screen but its framebuffer no longer matches the screen size.
        if (!window->isFullscreen() || g.framebufferWidth != width ||
            g.framebufferHeight != height) {
            window->setFullscreen(false);
            window->setFullscreen(true);
            copyWindowMetrics();
        }
    }
    // The forced flag is worked out again on each activation. It is cleared, then set only when
    // the windowed option no longer fits the screen at the current window size.
    settingForcedFullscreen.number = 0;
    if (forceFullscreen >= 0) {
        settingFullscreen.number = float(forceFullscreen);
    } else if (settingFullscreen.number <= 0.5f && !window->fits(screenWidth, screenHeight)) {
        settingFullscreen.number = 1;
        settingForcedFullscreen.number = 1;
    }
    // Only a newly forced full screen switches the window and calls the scripts' hook through the
    // world, then refreshes the metrics.
    if (settingForcedFullscreen.number > 0.5f) {
        window->setFullscreen(fullscreenWanted());
        if (world) world->callGlobalHandler(kForcedFullscreenHook, nullptr, 0);
        copyWindowMetrics();
    }
}

void HoGame::applyDisplayOptions() {
    // A backend without enterFullscreen, such as the null backend, cannot change display modes, so
    // nothing is applied.
    if (!window || !window->isOpen() || window->backend().enterFullscreen == nullptr) return;
    window->aspectMode = forceAspectRatio >= 0 ? forceAspectRatio
                                               : roundToInt(settingAspectRatio.number);
    const bool wanted = fullscreenWanted();
    window->setFullscreen(wanted);
    // When full screen was asked for but did not take, the option itself falls back to windowed,
    // so the option matches what the window really is.
    if (forceFullscreen < 0 && wanted && !window->isFullscreen()) settingFullscreen.number = 0;
    copyWindowMetrics();
}

// ---- Events ----

void HoGame::handleWindowEvent(const KWindowEvent& event) {
    HoWorld* w = world.get();
    // Every event, activation included, is dropped while there is no world or its input is
    // disabled.
    if (w == nullptr || !w->input().enabled()) return;
    // Wheel and text reach scripts only while input is not paused and no exit is pending;
    // activation events are queued regardless.
    const bool listening = !w->input().paused() && !w->startup().exitRequested();
    switch (event.type) {
        case K_EVENT_WHEEL:
            if (listening) w->callScrollHandler(event.wheelDelta);
            break;
        case K_EVENT_TEXT:
            // Only characters the accepted set loaded from the fonts folder allows are passed, as
            // their code number, to the global on_char_event.
            if (listening && w->input().acceptedCharacters().accepts(event.textCode)) {
                HoValue code = numberValue(float(event.textCode));
                w->callGlobalHandler("on_char_event", &code, 1);
            }
            break;
        case K_EVENT_ACTIVATE:
        case K_EVENT_DEACTIVATE:
            w->input().activationQueue().push_back(event.type);
            handleActivationQueue();
            break;
        default:
            break;
    }
}

// Activation events in the order they came. Re-applying the display settings
// may switch modes, which pumps messages and so may deliver more activation
// events: those wait in the queue and are handled by this same loop.
void HoGame::handleActivationQueue() {
    HoWorldInput& input = world->input();
    // A nested call, coming from a mode switch inside applyDisplaySettings, returns at once. Its
    // event is already in the queue, and the outer loop below takes it.
    if (input.handlingActivation()) return;
    input.setHandlingActivation(true);
    std::deque<int32_t>& queue = input.activationQueue();
    while (!queue.empty()) {
        const int32_t type = queue.front();
        queue.pop_front();
        if (type == K_EVENT_ACTIVATE) {
            input.setActive(true);
            applyDisplaySettings();
            // Input is polled and its edges cleared, and the frame timing is reset, so the first
            // active frame does not take the inactive gap as one long frame.
            input.pollInput(window->input);
            input.clearInputEdges();
            window->resetFrameTiming();
        } else {
            // Deactivation only pauses input here. changeActivation later pauses sound and unloads
            // resources when it sees the change.
            input.setActive(false);
            input.setPaused(true);
        }
    }
    input.setHandlingActivation(false);
}

// ---- The pointer ----

void HoGame::showPointer() {
    if (world) {
        // The system cursor is used when the custom cursor is forced off (0), or when it is not
        // forced (-1) and the hardware cursor option is above 0.5.
        pointerDisplay_.systemCursor =
            forceCustomCursor == 0 ||
            (forceCustomCursor < 0 && settingHardwareCursor.number > 0.5f);
        pointerDisplay_.hidden.clear();
        // The hidden list is rebuilt every frame from the overrides that have a name and are not
        // visible.
        for (const CursorOverride& entry : cursorOverrides) {
            if (entry.name != nullptr && !entry.visible) {
                pointerDisplay_.hidden.push_back(entry.name);
            }
        }
        world->pointer().showPointer(window.get(), pointerDisplay_);
        if (rendererReady()) world->spriteBatch().flush();
    }
    // The late hook runs even without a world, after the pointer is drawn.
    if (lateHook != nullptr) lateHook(lateHookUser);
}

void HoGame::createWorld() {
    world = std::make_unique<HoWorld>();
    // The game draws its own pointer from the first world on.
    if (firstWorld) {
        setSystemCursorCounter(-1);
        setGameHidesCursor(true);
    }
    world->input().acceptedCharacters().load("data/_interface/fonts");
    world->initializeScripts();
    // The built-ins go in right after initializeScripts and before openWorld compiles any scene
    // script, the order installGameBuiltins requires.
    if (!installGameBuiltins(world->runtime(), this)) {
        KSystem::logMessage("Game: installing the game built-ins, FAILED");
    }
    world->setEdition(HoWorldEdition{languageCode, ceEdition});
    world->saves().setUserFolder(userFolder);
    // The splash slots are copied into the fixed array the startup takes; empty slots stay null.
    std::array<const HoSymbol*, kSplashSlots> splashImages;
    std::copy(std::begin(splashScreens), std::end(splashScreens), splashImages.begin());
    world->startup().setSplashImages(splashImages);
    if (worldHook != nullptr) worldHook(world.get(), worldHookUser);
    // openWorld is told whether this is the first world before the flag is cleared. The timing
    // reset keeps the loading time from counting as a frame.
    openWorld(*world, firstWorld, window.get());
    firstWorld = false;
    window->resetFrameTiming();
}

// The end of a world's life: a restart destroys it (and the loop creates the next
// one), an exit without restart ends the loop. Requests made while the world is
// still loading wait until it plays, so that a restart from an init body cannot
// destroy a world half-way through its loading.
void HoGame::handleWorldExit() {
    const HoWorldStartup& startup = world->startup();
    // An exit asked for while the world is still loading is kept, and acted on in the first frame
    // where the world plays.
    if (!startup.exitRequested() || !startup.playing()) return;
    if (startup.restartRequested()) {
        // A pending save runs before the world is destroyed. The next runFrame then finds no world
        // and creates a new one.
        world->saves().runPendingSave();
        world.reset();
    } else {
        // Without a restart the window's quit flag is set, which ends run's loop.
        window->requestQuit();
    }
}

void HoGame::changeActivation() {
    HoWorldInput& input = world->input();
    // Acts only on a change, comparing active with the state recorded at the end of the last
    // change.
    if (input.active() == input.wasActive()) return;
    if (input.active()) {
        KSound::resumeAll();
        world->resources().reloadAll();
        input.pollInput(window->input);
        input.clearInputEdges();
        window->resetFrameTiming();
    } else {
        KSound::pauseAll();
        world->resources().unloadAll();
    }
    input.setWasActive(input.active());
}

void HoGame::runFrame() {
    // A restart reset the world in the previous frame; the new world is created at the top of this
    // one.
    if (!world) createWorld();
    window->pumpMessages();
    bool pauseWhenInactive = true;
    if (world) {
        HoWorldInput& input = world->input();
        const HoWorldStartup& startup = world->startup();
        input.pollInput(window->input);
        const double frameTime =
            fixedFrameTime > 0 ? fixedFrameTime : window->timing().averageFrameTime();
        // The silent device plays the frame's game time, the start-up stages
        // included, as a real device would play them.
        const double clockBefore = world->gameClock();
        world->update(frameTime);
        KSound::advanceGameTime(HoWorld::stepsBetween(clockBefore, world->gameClock()));
        if (world->takeFrameTimingReset()) window->resetFrameTiming();
        // Drawing goes on during a restart but stops once a plain exit is requested. While
        // inactive, drawing is skipped except in the frame where the game just went inactive,
        // since wasActive is only updated after this.
        if (!startup.exitRequested() || startup.restartRequested()) {
            if (input.active() || input.wasActive()) world->render();
        }
        changeActivation();
        // Handed to window->frame: true without a world, otherwise true only once the world plays.
        pauseWhenInactive = startup.playing();
        handleWorldExit();
    }
    window->frame(pauseWhenInactive, borderColor[0], borderColor[1], borderColor[2], drawOverlay,
                  drawLate, this);
}

void HoGame::run() {
    if (!initialize()) return;
    for (int64_t frames = 0; !window->quit(); ++frames) {
        // A frameLimit of 0 runs no frame, and 3 runs frames 0, 1 and 2; -1 never stops the loop.
        if (frameLimit >= 0 && frames >= frameLimit) break;
        if (frameHook != nullptr) frameHook(frames, frameHookUser);
        runFrame();
    }
    if (surveyEdition) {
        // The survey edition opens the URL key of data/survey.url after the loop and before
        // shutdown; an empty result opens nothing.
        const std::string url = readTextKey("data/survey.url", "URL");
        if (!url.empty()) KSystem::openUrl(url.c_str());
    }
    shutdown();
}

// The world goes first (its textures and system cursors need the window), then
// the sound system, the window; the options are written last.
void HoGame::shutdown() {
    // A save the scripts asked for is not lost with the world.
    if (world) world->saves().runPendingSave();
    world.reset();
    KSound::shutdown();
    unmountAll();
    window.reset();
    // options.cfg is written only when a user folder is known, and a failed write is ignored.
    if (!userFolder.empty()) (void)writeOptions(*this);
}
