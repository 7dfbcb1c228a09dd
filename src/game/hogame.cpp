// HoGame: the game object's settings, initialisation, main loop and shutdown.
#include "game/hogame.h"

#include "build_settings.h"
#include "engine/ksystem.h"
#include "engine/resource_archive.h"
#include "game/startup.h"
#include "scene/scene_loader.h"

HoGame* gGame = nullptr;

static HoValue numberSetting(float number) {
    HoValue value;
    value.type = HoValueType::number;
    value.number = number;
    return value;
}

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
      portalEdition(lumindra::build::kPortalEdition) {
    for (HoValue& parameter : parameters) parameter = numberSetting(0);
}

HoGame::~HoGame() = default;

// The game's window events: activation and deactivation of the window.
static void onWindowEvent(const KWindowEvent& event) {
    HoWorld* world = gGame ? gGame->world.get() : nullptr;
    if (!world) return;
    if (event.type == K_EVENT_ACTIVATE) {
        world->active = true;
        world->pollInput(gGame->window->input);
        world->clearInputEdges();
        gGame->window->resetFrameTiming();
    } else if (event.type == K_EVENT_DEACTIVATE) {
        world->active = false;
        world->paused = true;
    }
}

bool HoGame::initialize() {
    window = std::make_unique<KWindow>(*windowBackend);
    screenWidth = kLogicalWidth;
    screenHeight = kLogicalHeight;
    settingForcedFullscreen.number = 0;
    if (!window->create(screenWidth, screenHeight, kLogicalWidth, kLogicalHeight,
                        gameTitle.c_str(), iconId)) {
        KSystem::logMessage("Game: window backend '%s' could not open, ERROR",
                            windowBackend->name);
        return false;
    }
    clientWidth.number = float(window->width());
    clientHeight.number = float(window->height());
    gameAreaWidth.number = float(window->width());
    gameAreaHeight.number = float(window->height());
    window->setEventCallback(onWindowEvent);
    window->setMaxFrameRate(0);
    KSystem::logMessage("setMaxFrameRate: ok");
    return true;
}

// The built-in variables that scripts see of the game object.
HoBuiltinBindings HoGame::scriptBindings() {
    HoBuiltinBindings bindings;
    bindings.ceEdition = ceEdition;
    bindings.surveyEdition = surveyEdition;
    bindings.portalEdition = portalEdition;
    bindings.streaming = streaming;
    bindings.language = languageCode.c_str();
    bindings.gamePath = KSystem::dataPath().c_str();
    bindings.bound = {
        {"Option_fullscreen_mode", &settingFullscreen},
        {"Forced_fullscreen_mode", &settingForcedFullscreen},
        {"Option_aspect_ratio", &settingAspectRatio},
        {"Option_hardware_cursor", &settingHardwareCursor},
        {"Option_music_volume", &settingMusicVolume},
        {"Option_ambient_volume", &settingAmbientVolume},
        {"Option_sound_volume", &settingSfxVolume},
        {"Option_voice_volume", &settingVoiceVolume},
        {"Screen_width", &clientWidth},
        {"Screen_height", &clientHeight},
        {"Actual_screen_width", &gameAreaWidth},
        {"Actual_screen_height", &gameAreaHeight},
    };
    static const char* const kParameterNames[kParameters] = {
        "PARAM0", "PARAM1", "PARAM2", "PARAM3", "PARAM4",
        "PARAM5", "PARAM6", "PARAM7", "PARAM8", "PARAM9",
    };
    for (int i = 0; i < kParameters; ++i) {
        bindings.bound.push_back({kParameterNames[i], &parameters[i]});
    }
    return bindings;
}

void HoGame::createWorld() {
    world = std::make_unique<HoWorld>();
    world->initializeScripts(scriptBindings());
    world->languageCode = languageCode;
    world->collectorsEdition = ceEdition;
    for (int i = 0; i < kSplashSlots; ++i) world->splashImages[size_t(i)] = splashScreens[i];
    if (worldHook != nullptr) worldHook(world.get(), worldHookUser);
    loadSceneList(*world);
    world->initialize(firstWorld);
    firstWorld = false;
    window->resetFrameTiming();
}

// The end of a world's life: a restart destroys it (and the loop creates the next
// one), an exit without restart ends the loop. Requests made while the world is
// still loading wait until it plays, so that a restart from an init body cannot
// destroy a world half-way through its loading.
void HoGame::handleWorldExit() {
    if (!world->exitRequested || world->stage != HoWorld::kStagePlaying) return;
    if (world->restartRequested) {
        world.reset();
    } else {
        window->requestQuit();
    }
}

void HoGame::changeActivation() {
    if (world->active == world->wasActive) return;
    if (world->active) {
        world->resources().reloadAll();
        world->pollInput(window->input);
        world->clearInputEdges();
        window->resetFrameTiming();
    } else {
        world->resources().unloadAll();
    }
    world->wasActive = world->active;
}

void HoGame::runFrame() {
    if (!world) createWorld();
    window->pumpMessages();
    bool pauseWhenInactive = true;
    if (world) {
        world->pollInput(window->input);
        const double frameTime =
            fixedFrameTime > 0 ? fixedFrameTime : window->timing().averageFrameTime();
        world->update(frameTime);
        if (world->frameTimingResetRequested) {
            world->frameTimingResetRequested = false;
            window->resetFrameTiming();
        }
        if (!world->exitRequested || world->restartRequested) {
            if (world->active || world->wasActive) world->render();
        }
        changeActivation();
        pauseWhenInactive = world->stage == HoWorld::kStagePlaying;
        handleWorldExit();
    }
    window->frame(pauseWhenInactive, borderColor[0], borderColor[1], borderColor[2], nullptr,
                  nullptr);
}

void HoGame::run() {
    if (!initialize()) return;
    for (int64_t frames = 0; !window->quit(); ++frames) {
        if (frameLimit >= 0 && frames >= frameLimit) break;
        if (frameHook != nullptr) frameHook(frames, frameHookUser);
        runFrame();
    }
    if (surveyEdition) {
        const std::string url = readTextKey("data/survey.url", "URL");
        if (!url.empty()) KSystem::openUrl(url.c_str());
    }
    shutdown();
}

void HoGame::shutdown() {
    world.reset();
    unmountAll();
    window.reset();
}
