// HoWorld: the game world. For the main loop it keeps the game clock, turns frame
// time into fixed 10 ms logic steps and passes the start-up stages; it owns the
// scenes with everything in them and the script runtime.
//
// The world is made of owned parts, each with its own state: start-up (splash
// and loading stages, restarts), flow (play scene, transitions, slots, busy
// list), input (keyboard, mouse, foreground), pointer, HUD (the inventory
// bar's view, tooltips), inventory (items and bar membership), picking
// animations, hints, render (the render list and the particle bursts), sound
// (the sound player: fades, delayed starts, music, ambient) and saves (the
// profiles and their saved games). The world itself keeps
// the clock, the scripts and the scene store, and its step calls the parts in
// the order of a logic step.
//
// Scenes, elements, groups, sounds, tracks and hit polygons come from the
// world's block pools (engine/block_pool.h): created through the calls below, never
// freed before the world, never moved. Pointers to them stay valid as long as the
// world lives.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/block_pool.h"
#include "engine/kbatch.h"
#include "engine/kwindow.h"
#include "media/resource_cache.h"
#include "scene/element_commands.h"
#include "scene/element_text.h"
#include "scene/scene.h"
#include "scene/world_flow.h"
#include "scene/world_hints.h"
#include "scene/world_hud.h"
#include "scene/world_input.h"
#include "scene/world_inventory.h"
#include "scene/world_picking.h"
#include "scene/world_pointer.h"
#include "scene/world_render.h"
#include "scene/world_saves.h"
#include "scene/world_sound.h"
#include "scene/world_startup.h"
#include "script/runtime.h"
#include "ui/localization.h"

class HoConfiguration;
class HoResourceCache;
class HoTexture;

// Who the world is made for: the game's language code ("" for the default
// language) and edition, which decide the scene folders and texts it loads.
struct HoWorldEdition {
    std::string languageCode;
    bool collectorsEdition = false;
};

class HoWorld {
public:
    // Length of one logic step of game time in milliseconds.
    static constexpr double kStepMs = 10.0;
    // Frame time assumed while no frame has been measured.
    static constexpr double kDefaultFrameMs = 1000.0 / 60.0;

    HoWorld();
    ~HoWorld();
    HoWorld(const HoWorld&) = delete;
    HoWorld& operator=(const HoWorld&) = delete;

    // ---- The parts ----

    HoWorldStartup& startup() { return startup_; }
    const HoWorldStartup& startup() const { return startup_; }
    HoWorldFlow& flow() { return flow_; }
    const HoWorldFlow& flow() const { return flow_; }
    HoWorldInput& input() { return input_; }
    const HoWorldInput& input() const { return input_; }
    HoWorldPointer& pointer() { return pointer_; }
    const HoWorldPointer& pointer() const { return pointer_; }
    HoWorldHud& hud() { return hud_; }
    const HoWorldHud& hud() const { return hud_; }
    HoWorldInventory& inventory() { return inventory_; }
    const HoWorldInventory& inventory() const { return inventory_; }
    HoWorldPicking& picking() { return picking_; }
    HoWorldHints& hints() { return hints_; }
    const HoWorldPicking& picking() const { return picking_; }
    HoWorldRender& rendering() { return render_; }
    const HoWorldRender& rendering() const { return render_; }
    HoWorldSound& sound() { return sound_; }
    const HoWorldSound& sound() const { return sound_; }
    HoWorldSaves& saves() { return saves_; }
    const HoWorldSaves& saves() const { return saves_; }

    // ---- The game clock ----

    // Brings the world up once its scene list exists (loadSceneList): input on,
    // in the foreground, and the start-up stages from the splash screens
    // (`firstWorld`) or from the first loading stage (a world after a restart).
    void initialize(bool firstWorld);

    // Once per frame: advances the game clock by the averaged frame time (or
    // kDefaultFrameMs when there is none) scaled by `engine_speed`, then runs the
    // splash stage, the loading stage, or as many logic steps as 10 ms boundaries of
    // game time were crossed. Returns the number of logic steps run.
    int32_t update(double averageFrameTime);

    // One logic step of 1/100 s.
    void step();
    // The number of 10 ms boundaries of game time passed from one clock reading
    // to a later one.
    static int32_t stepsBetween(double fromMs, double toMs);
    int32_t tickCount() const { return tickCount_; }
    double gameClock() const { return gameClock_; }

    // Set by a step that replaced the play scene and by the game start: the game
    // resets the frame timing, so that loading time does not count as game time.
    // Returns the request and clears it.
    bool takeFrameTimingReset();
    void requestFrameTimingReset() { frameTimingResetRequested_ = true; }

    // The particle requests scripts made in the current step; emptied at the
    // end of every step until the particle layer takes them.
    std::vector<HoMediaRequest>& mediaRequests() { return mediaRequests_; }

    // ---- Drawing (scene/world_render.cpp) ----

    // Quads of the world's drawing: 6144 vertices.
    static constexpr int32_t kSpriteBatchVertices = 6144;
    KBatch& spriteBatch() { return spriteBatch_; }
    // Once per frame after the update: an identity view with the game area
    // cleared, then black while the world exits, the splash or loading screen
    // while it starts, or the scenes of the render list while a play scene is
    // shown; the sprite batch is flushed at the end. Without a renderer
    // (headless) the whole pass runs (render list, occluders, Renderer
    // functions, bursts) and only the GL calls are left out.
    void render();
    // After the bars of the frame: the fade of a scene switch, the pause notice
    // and the pointers scene.
    void drawOverlay();

    // ---- Fonts (scene/element_text.h) ----

    // The fonts by number, read by the first loading stage; freed with the world.
    HoFontTable& fonts() { return fonts_; }
    const HoFontTable& fonts() const { return fonts_; }

    // ---- Scripts ----

    // Creates the script runtime with the root scene "game", the built-in
    // commands and the built-in variables of the script core and the scene
    // layer (the game layer adds its own: installGameBuiltins).
    void initializeScripts();
    HoScriptRuntime* runtime() { return runtime_.get(); }
    // The script operations of one logic step over the given scripts: delayed
    // bodies, delayed calls, signals and the script update, each over all of
    // them before the next.
    void stepScripts(const std::vector<HoScript*>& activeScripts);
    // Calls on_scroll of the current scene (the global script without one) with
    // the wheel delta.
    void callScrollHandler(int32_t delta);
    // Calls the global script function `name` when the scripts define it.
    void callGlobalHandler(const char* name, HoValue* arguments, int32_t count);

    // Where script errors and print lines go besides the log.
    using ScriptOutput = void (*)(const std::string& line, bool isError, void* user);
    void setScriptOutput(ScriptOutput output, void* user);
    // A fault in the game's content: "ERROR in <file>, line <n>: <message>" (or
    // without the line when `line` is 0, or the file when it is empty), to the
    // log and to the script output as an error line.
    void reportContent(std::string_view file, int32_t line, const std::string& message);
    // Script errors and content faults reported since the scripts were set up.
    int32_t reportedErrors() const;

    // ---- Localized texts ----

    // The localization table scripts and the text drawing read (through the
    // script host's localText); its keys are listed in Localization_keys[] of
    // the root script once the scripts are set up.
    HoLocalization& localization() { return localization_; }
    const HoLocalization& localization() const { return localization_; }
    // Reads the table of the world's language (HoLocalization::fileName), once,
    // before the scenes are prepared; format faults are reported as content
    // faults of that file. A missing file leaves the table empty.
    void loadLocalization();

    // Flow events for tools that trace a run ("play scene", "open", "signal",
    // "stage" ...), without the leading "# ".
    using TraceOutput = void (*)(const std::string& line, void* user);
    void setTraceOutput(TraceOutput output, void* user);
    void trace(const std::string& line);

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

    // The language and edition the content is loaded for; set before the scene list.
    void setEdition(const HoWorldEdition& edition) { edition_ = edition; }
    const HoWorldEdition& edition() const { return edition_; }

    HoScene* rootScene() { return scenes_.empty() ? nullptr : scenes_.front(); }
    // Adds a top-level scene named `name` in the folder data/<name> (a main play
    // scene) with an empty script, known to scripts as +name.
    HoScene* addScene(HoSymbol* name);
    // The scene list: the root scene first, then every scene in creation order.
    const std::vector<HoScene*>& scenes() const { return scenes_; }
    // Creates a scene (requires initializeScripts): its name (sceneNameOf), kind
    // flags, district, its own script with the built-in scene names, and the
    // scene variable +name in the root script (the first scene of a name keeps
    // it). Appends it to the scene list, and to the zoom-zone templates when the
    // base name begins with "template_zz_". Null before initializeScripts.
    HoScene* createScene(const HoSceneSetup& setup);
    // The first scene of the list with that name, or null.
    HoScene* findScene(const HoSymbol* name) const;
    HoScene* findScene(std::string_view name) const;
    // Points the special scenes at the scenes named "gui_images", "hud",
    // "over_hud", "inventory" and "particles" (null when missing).
    void recordSpecialScenes();
    HoScene* guiImagesScene() const { return guiImagesScene_; }
    HoScene* hudScene() const { return hudScene_; }
    HoScene* overHudScene() const { return overHudScene_; }
    HoScene* inventoryScene() const { return inventoryScene_; }
    HoScene* particlesScene() const { return particlesScene_; }
    // The "template_zz_" scenes, and the global templates game.cfg lists, in
    // creation order.
    const std::vector<HoScene*>& templateZzScenes() const { return templateZzScenes_; }
    const std::vector<HoScene*>& globalTemplates() const { return globalTemplates_; }
    void addGlobalTemplate(HoScene* scene) { globalTemplates_.push_back(scene); }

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
    // and areas (growing the polygons by the hot-spot size increment unless the
    // element's prefix is "ps"), the total area and the centre of the bounding box.
    void finishHotspots(HoElement* element);
    // Pixels by which hit polygons are grown (game.cfg hotspot_size_increment).
    void setHotspotSizeIncrement(float pixels) { hotspotSizeIncrement_ = pixels; }
    float hotspotSizeIncrement() const { return hotspotSizeIncrement_; }

    // ---- Content loading (scene/scene_loader.h) ----

    // The resource cache the scenes' configurations, textures and sounds come
    // from; owned by the world and alive as long as it is.
    HoResourceCache& resources() { return *resources_; }
    // data/game.cfg once the scene list was read; null before.
    HoConfiguration* gameConfiguration() const { return gameConfiguration_; }
    void setGameConfiguration(HoConfiguration* configuration) {
        gameConfiguration_ = configuration;
    }
    // The .scene texts by scene name, read on first use and kept for the world's
    // life, so a template applied to many scenes is read once.
    std::unordered_map<const HoSymbol*, std::string>& sceneFileCache() { return sceneFileCache_; }

private:
    class ScriptHost;

    void drawStartupScreen(bool drawing);
    void showPauseNotice();
    double speed() const;
    void attachLocalization();
    HoScene* newScene(const HoSceneSetup& setup, HoScript* script);

    // The parts keep a reference to the world.
    HoWorldStartup startup_{*this};
    HoWorldFlow flow_{*this};
    HoWorldInput input_{*this};
    HoWorldPointer pointer_{*this};
    HoWorldHud hud_{*this};
    HoWorldInventory inventory_{*this};
    HoWorldPicking picking_{*this};
    HoWorldHints hints_{*this};
    HoWorldRender render_{*this};
    HoWorldSound sound_{*this};
    HoWorldSaves saves_{*this};

    double gameClock_ = 0;
    int32_t tickCount_ = 0;
    // The script variable `engine_speed`; absent means 1.
    const HoValue* engineSpeed_ = nullptr;
    bool frameTimingResetRequested_ = false;
    std::vector<HoMediaRequest> mediaRequests_;
    KBatch spriteBatch_;
    HoValue tickValue_;
    HoValue timeValue_;
    HoValue initializingValue_;
    TraceOutput traceOutput_ = nullptr;
    void* traceUser_ = nullptr;

    HoWorldEdition edition_;
    HoConfiguration* gameConfiguration_ = nullptr;
    std::unordered_map<const HoSymbol*, std::string> sceneFileCache_;
    float hotspotSizeIncrement_ = 0;
    std::vector<HoScene*> templateZzScenes_;
    std::vector<HoScene*> globalTemplates_;
    HoScene* guiImagesScene_ = nullptr;
    HoScene* hudScene_ = nullptr;
    HoScene* overHudScene_ = nullptr;
    HoScene* inventoryScene_ = nullptr;
    HoScene* particlesScene_ = nullptr;

    HoLocalization localization_;
    std::unique_ptr<ScriptHost> host_;
    std::unique_ptr<HoScriptRuntime> runtime_;
    std::unique_ptr<Pools> pools_;
    std::unique_ptr<HoResourceCache> resources_;
    HoFontTable fonts_;
    std::vector<HoScene*> scenes_;
};
