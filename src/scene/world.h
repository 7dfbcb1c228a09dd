// HoWorld: the game world. For the main loop it keeps the game clock, turns frame
// time into fixed 10 ms logic steps and passes the start-up stages; it owns the
// scenes with everything in them and the script runtime.
//
// Scenes, elements, groups, sounds, tracks and hit polygons come from the
// world's block pools (engine/block_pool.h): created through the calls below, never
// freed before the world, never moved. Pointers to them stay valid as long as the
// world lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/block_pool.h"
#include "scene/scene.h"
#include "script/builtins.h"
#include "script/runtime.h"

class HoConfiguration;
class HoResourceCache;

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
    HoScene* rootScene() { return scenes_.empty() ? nullptr : scenes_.front(); }
    // Adds a top-level scene named `name` in the folder data/<name> (a main play
    // scene) with an empty script, known to scripts as +name.
    HoScene* addScene(HoSymbol* name);
    // The scene list: the root scene first, then every scene in creation order.
    const std::vector<HoScene*>& scenes() const { return scenes_; }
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

    // ---- Scenes and their content (scene/world_scenes.cpp) ----

    // The block sizes of the pools, in records.
    struct Pools {
        HoBlockPool<HoScene> scenes{1};
        HoBlockPool<HoElement> elements{10000};
        HoBlockPool<HoGroup> groups{1000};
        HoBlockPool<HoTrack> tracks{10000};
        HoBlockPool<HoHotspot> hotspots{1000};
        HoBlockPool<int32_t> keyTimes{1000000};
        HoBlockPool<float> floats{1000000};  // key values and polygon areas
        HoBlockPool<HoPoint> points{10000};
        HoBlockPool<HoSceneSound> sounds{1000};
    };
    const Pools& pools() const { return *pools_; }

    // Creates a scene (requires initializeScripts): its name (sceneNameOf), kind
    // flags, district, its own script with the built-in scene names, and the
    // scene variable +name in the root script (the first scene of a name keeps
    // it). Appends it to the scene list, and to templateZzScenes when the base
    // name begins with "template_zz_". Null before initializeScripts.
    HoScene* createScene(const HoSceneSetup& setup);
    // The first scene of the list with that name, or null.
    HoScene* findScene(const HoSymbol* name) const;
    HoScene* findScene(std::string_view name) const;
    // Points the special-scene fields at the scenes named "gui_images", "hud",
    // "over_hud", "inventory" and "particles" (null when missing).
    void recordSpecialScenes();

    // A new element with the defaults, appended to `scene`'s elements, with
    // `source` as the scene whose file defined it (the scene itself when null).
    // It is declared in the scene's script as the element variable $name (and as
    // entry N of name[] for names ending in _N); with a prefix P its self value is
    // also appended to P_ALL[]. Null without a scene or name.
    HoElement* createElement(HoScene* scene, HoScene* source, HoSymbol* name);
    // A new group appended to the scene's groups and declared as ~name.
    HoGroup* createGroup(HoScene* scene, HoSymbol* name);
    void addGroupMember(HoGroup* group, HoElement* element);
    // A new sound appended to the scene's sounds and declared as *name.
    HoSceneSound* createSound(HoScene* scene, HoSymbol* name);
    // A track with room for `capacity` keys driving `target` (a float of the
    // element), appended to the element's scene's tracks. Null without an element
    // or target, or for a capacity below 1.
    HoTrack* createTrack(HoElement* element, float* target, int32_t capacity);
    // A hit polygon with room for pointCount + 1 points (pointCount is clamped to
    // 3..100) added to the element's hit shape; null when the element already has
    // HoElement::kMaxHotspots polygons.
    HoHotspot* addHotspot(HoElement* element, int32_t kind, int32_t pointCount);
    // Finalises the element's hit shape: closes each polygon, computes centroids
    // and areas (growing the polygons by hotspotSizeIncrement unless the element's
    // prefix is "ps"), the total area and the centre of the bounding box.
    void finishHotspots(HoElement* element);

    // Pixels by which hit polygons are grown.
    float hotspotSizeIncrement = 0;
    std::vector<HoScene*> templateZzScenes;
    std::vector<HoScene*> globalTemplates;
    HoScene* guiImagesScene = nullptr;
    HoScene* hudScene = nullptr;
    HoScene* overHudScene = nullptr;
    HoScene* inventoryScene = nullptr;
    HoScene* particlesScene = nullptr;

    // ---- Content loading (scene/scene_loader.h) ----

    // The game's language code ("" for the default language) and edition.
    std::string languageCode;
    bool collectorsEdition = false;
    // The resource cache the scenes' configurations, textures and sounds come
    // from; owned by the world and alive as long as it is.
    HoResourceCache& resources() { return *resources_; }
    // data/game.cfg once the scene list was read; null before.
    HoConfiguration* gameConfiguration = nullptr;
    // The .scene texts by scene name, read on first use and kept for the world's
    // life, so a template applied to many scenes is read once.
    std::unordered_map<const HoSymbol*, std::string> sceneFileCache;
    // A fault in the game's content: "ERROR in <file>, line <n>: <message>" (or
    // without the line when `line` is 0, or the file when it is empty), to the
    // log and to the script output as an error line.
    void reportContent(std::string_view file, int32_t line, const std::string& message);
    // Script errors and content faults reported since the scripts were set up.
    int32_t reportedErrors() const;

private:
    class ScriptHost;

    double speed() const;
    HoScene* newScene(const HoSceneSetup& setup, HoScript* script);

    std::unique_ptr<ScriptHost> host_;
    std::unique_ptr<HoScriptRuntime> runtime_;
    std::unique_ptr<Pools> pools_;
    std::unique_ptr<HoResourceCache> resources_;
    std::vector<HoScene*> scenes_;
};
