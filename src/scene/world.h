// HoWorld: the game world. For the main loop it keeps the game clock, turns frame
// time into fixed 10 ms logic steps and passes the start-up stages; it owns the
// scenes and the script runtime.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "script/builtins.h"
#include "script/runtime.h"

class HoWorld {
public:
    // Length of one logic step of game time in milliseconds.
    static constexpr double kStepMs = 10.0;
    // Frame time assumed while no frame has been measured.
    static constexpr double kDefaultFrameMs = 1000.0 / 60.0;
    // Start-up stage values.
    static constexpr int32_t kStageSplash = 100;
    static constexpr int32_t kStageFirstLoading = 1;
    static constexpr int32_t kStagePlaying = 0;

    HoWorld();
    ~HoWorld();
    HoWorld(const HoWorld&) = delete;
    HoWorld& operator=(const HoWorld&) = delete;

    // Brings the world up; `firstWorld` starts it at the splash screens, later
    // worlds (after a restart) at the loading stages.
    void initialize(bool firstWorld);

    // Once per frame: advances the game clock by the averaged frame time (or
    // kDefaultFrameMs when there is none) scaled by `engine_speed`, then runs the
    // splash stage, the loading stage, or as many logic steps as 10 ms boundaries of
    // game time were crossed. Returns the number of logic steps run.
    int32_t update(double averageFrameTime);

    // One logic step of 1/100 s.
    void step();

    // The splash and loading stages; until there is content to show and load, the
    // splash ends at once and loading starts the game.
    void stepSplash();
    void stepLoading();

    // ---- Scripts ----

    // Creates the script runtime with the root scene "game", the built-in
    // commands and the bound built-in variables.
    void initializeScripts(const HoBuiltinBindings& bindings);
    HoScriptRuntime* runtime() { return runtime_.get(); }
    HoScene* rootScene() { return scenes_.empty() ? nullptr : scenes_.front().get(); }
    // Adds a scene with an empty script, known to scripts as +name.
    HoScene* addScene(HoSymbol* name);
    const std::vector<std::unique_ptr<HoScene>>& scenes() const { return scenes_; }
    // The script operations of one logic step over the given scripts: delayed
    // bodies, delayed calls, signals and the script update, each over all of
    // them before the next.
    void stepScripts(const std::vector<HoScript*>& activeScripts);

    // Where script errors and print lines go besides the log.
    using ScriptOutput = void (*)(const std::string& line, bool isError, void* user);
    void setScriptOutput(ScriptOutput output, void* user);

    double gameClock = 0;
    int32_t stage = kStageSplash;
    int32_t splashTicks = 0;
    int32_t tickCount = 0;
    bool active = true;
    bool wasActive = true;
    bool paused = false;
    bool inputEnabled = false;
    bool exitRequested = false;
    bool restartRequested = false;
    bool fullRestartRequested = false;
    // The script variable `engine_speed`; absent means 1.
    const HoValue* engineSpeed = nullptr;

private:
    class ScriptHost;

    double speed() const;

    std::unique_ptr<ScriptHost> host_;
    std::unique_ptr<HoScriptRuntime> runtime_;
    std::vector<std::unique_ptr<HoScene>> scenes_;
};
