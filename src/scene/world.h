// HoWorld: the game world. For the main loop it keeps the game clock, turns frame
// time into fixed 10 ms logic steps and passes the start-up stages; it owns the
// scenes with everything in them and the script runtime.
//
// Scenes, elements, groups, sounds, tracks and hit polygons come from the
// world's block pools (engine/block_pool.h): created through the calls below, never
// freed before the world, never moved. Pointers to them stay valid as long as the
// world lives.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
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
#include "scene/scene.h"
#include "script/runtime.h"
#include "ui/accepted_characters.h"

class HoConfiguration;
class HoResourceCache;
class HoSoundFile;
class HoTexture;

// What keeps the player waiting: one entry per running effect that scripts and
// transitions wait for, filled during a step and turned into WAITING at the
// start of the next.
struct HoBusyEntry {
    HoScene* scene = nullptr;
    const char* reason = "";  // "ANIMATE", "FADING", "GOTO", ...
    const HoSymbol* sceneName = nullptr;
    const HoSymbol* elementName = nullptr;
    const void* key = nullptr;  // the statement that started it, or null
};

class HoBusyList {
public:
    static constexpr int32_t kCapacity = 256;

    // Adds an entry unless the list is full or an entry with the same non-null
    // key is already listed.
    void add(const HoBusyEntry& entry);
    void clear() { count_ = 0; }
    int32_t count() const { return count_; }
    const HoBusyEntry& operator[](int32_t i) const { return entries_[size_t(i)]; }

private:
    std::array<HoBusyEntry, kCapacity> entries_;
    int32_t count_ = 0;
};

// The keyboard and mouse as the logic steps see them: pollInput turns the
// window's raw sample of a frame into stable states with their press and release
// edges, which stay set until the end of the next logic step.
struct HoInputState {
    bool keyDown[KInputSample::kKeys] = {};
    bool keyRaw[KInputSample::kKeys] = {};
    bool keyPressed[KInputSample::kKeys] = {};
    bool keyReleased[KInputSample::kKeys] = {};
    bool buttonDown[2] = {};
    bool buttonRaw[2] = {};
    bool buttonPressed[2] = {};
    bool buttonReleased[2] = {};
    float x = 0, y = 0;
};

// The pointer as the scene update sees it: the hovered element and the taken
// object with its offsets (the taken-object keys of data/game.cfg).
struct HoPointerState {
    float x = 0, y = 0;  // logical screen pixels
    HoElement* hoveredElement = nullptr;
    HoElement* takenElement = nullptr;
    float grabOffsetX = 0, grabOffsetY = 0;
    float takenOffsetX = 0, takenOffsetY = 0, takenOffsetZ = 10000, takenScale = 1;
};

// One pointer of the pointers scene: its name (the element "pointer_click" is
// the pointer "click"), the element and the system cursor made from the
// element's .cur file (null when there is none).
struct HoPointerEntry {
    HoSymbol* name = nullptr;
    HoElement* element = nullptr;
    KCursorHandle cursor = nullptr;
};

// How the game wants the pointer shown this frame.
struct HoPointerDisplay {
    // The system cursor with the pointer's cursor file rather than a drawn image.
    bool systemCursor = false;
    // Pointers the game's settings hide in both modes.
    std::vector<const HoSymbol*> hidden;
};

class HoWorld {
public:
    // Length of one logic step of game time in milliseconds.
    static constexpr double kStepMs = 10.0;
    // Frame time assumed while no frame has been measured.
    static constexpr double kDefaultFrameMs = 1000.0 / 60.0;
    // Start-up stage values.
    static constexpr int32_t kStageSplash = 100;
    static constexpr int32_t kStageFirstLoading = 1;
    static constexpr int32_t kStageLastLoading = 11;
    // Splash ticks: each image shows for kSplashTicks, fading in until
    // kSplashShownFrom and out from kSplashShownUntil; a click only skips it
    // while it is fully shown.
    static constexpr int32_t kSplashTicks = 400;
    static constexpr int32_t kSplashShownFrom = 100;
    static constexpr int32_t kSplashShownUntil = 300;
    static constexpr int32_t kStagePlaying = 0;

    HoWorld();
    ~HoWorld();
    HoWorld(const HoWorld&) = delete;
    HoWorld& operator=(const HoWorld&) = delete;

    // Brings the world up once its scene list exists (loadSceneList):
    // `firstWorld` starts it at the splash screens, later worlds (after a restart)
    // at the loading stages.
    void initialize(bool firstWorld);

    // Once per frame: advances the game clock by the averaged frame time (or
    // kDefaultFrameMs when there is none) scaled by `engine_speed`, then runs the
    // splash stage, the loading stage, or as many logic steps as 10 ms boundaries of
    // game time were crossed. Returns the number of logic steps run.
    int32_t update(double averageFrameTime);

    // One logic step of 1/100 s.
    void step();

    // ---- Start-up stages (scene/world_stages.cpp) ----

    // The splash images of the game's splash slots 1..10 (null: empty slot); set
    // before setUpStages.
    std::array<const HoSymbol*, 10> splashImages = {};
    // Once per frame after the update: an identity view with the game area
    // cleared, then the splash or loading screen, or the scenes; the sprite batch
    // is flushed at the end. Without a renderer (headless) only the state the
    // screens keep is updated.
    void render();
    // The splash image with its fades, or the loading screen (stage 1 and above).
    void drawStartupScreen(bool drawing);
    // After the scene list exists: the stage, the progress total, the splash
    // textures and the loading scene (loaded, prepared and requested at once).
    void setUpStages();
    // Once per frame while the stage is 100 or more: passes empty or finished
    // splash slots, pauses in the background, lets a click skip the image.
    void stepSplash();
    // Once per frame while the stage is 1..99: one stage's work (a slice of the
    // sliced passes), then the input edges are cleared.
    void stepLoading();
    // What the loading screen shows each frame (the bar, its glow and the
    // continue prompt) and the loading scene's own update; the drawing itself is
    // the renderer's.
    void updateStartupScreen();
    // The restart and quit commands: exit (and restart) requests, WAITING set, and
    // the names the next world starts with. A full restart also rebuilds the
    // resource cache.
    void requestRestart(std::string_view startScene, std::string_view loadingScene, bool restart,
                        bool full);
    // Names that survive the re-creation of the world (at most 255 characters;
    // longer names are cut).
    static std::string& startSceneName();
    static std::string& loadingSceneName();

    int32_t progress = 0;
    int32_t progressTotal = 0;
    int32_t sliceStart = 0;
    int32_t sliceIndex = -1;
    HoScene* loadingScene = nullptr;
    HoScene* pointersScene = nullptr;
    std::array<HoTexture*, 10> splashTextures = {};

    // ---- Input ----

    // Takes a raw sample: stable states with their edges, and the pointer.
    void pollInput(const KInputSample& sample);
    // The raw states become the stable states; every edge is cleared.
    void clearInputEdges();
    // Consumes a left-button press; true when there was one.
    bool consumeLeftPress();
    HoInputState input;
    // Activate (13) and deactivate (14) events waiting to be handled, and whether
    // they are being handled now (an event arriving meanwhile only queues).
    std::deque<int32_t> activationQueue;
    bool handlingActivation = false;
    // Which characters of text input reach on_char_event.
    HoAcceptedCharacters acceptedCharacters;
    // Calls on_scroll of the current scene (the global script without one) with
    // the wheel delta.
    void callScrollHandler(int32_t delta);
    // Calls the global script function `name` when the scripts define it.
    void callGlobalHandler(const char* name, HoValue* arguments, int32_t count);

    // ---- Drawing and the pointer (scene/world_render.cpp) ----

    // Quads of the world's drawing: 6144 vertices.
    static constexpr int32_t kSpriteBatchVertices = 6144;
    KBatch spriteBatch;
    // After the bars of the frame: the fade of a scene switch, the pause notice
    // and the pointers scene.
    void drawOverlay();
    // Reads the pointers scene: its Current_pointer and Prev_pointer, and one
    // entry per "pointer_" element with the system cursor of data/<name>.cur
    // made in `window` (none without a window). The scene's on_pointer_changed
    // is called whenever Current_pointer changes.
    void createPointers(KWindow* window);
    // The name of the pointer this frame: "wait", "click", a name the variable
    // Pointer holds, or the empty name for none.
    HoSymbol* choosePointerName();
    // Once per frame after the overlay: Current_pointer and Prev_pointer, then
    // the system cursor or the drawn pointer image.
    void showPointer(KWindow* window, const HoPointerDisplay& display);
    const std::vector<HoPointerEntry>& pointers() const { return pointers_; }
    // The size of the drawn pointer (game.cfg hud_pointer_scale).
    float hudPointerScale = 1;

    // ---- Scripts ----

    // Creates the script runtime with the root scene "game", the built-in
    // commands and the built-in variables of the script core and the scene
    // layer (the game layer adds its own: installGameBuiltins).
    void initializeScripts();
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

    // ---- The running game: flow between scenes (scene/world_flow.cpp) ----

    // Replaces the play scene with `target` through a fade to the grey level
    // `grey` (0 black), zooming into `element` while it fades out when one is
    // given. A goto to the scene already pending is ignored.
    void gotoScene(HoScene* target, HoElement* element, float grey);
    // Opens the scene over the play scene: a zoom zone in its parent's own slot,
    // an item scene in the play scene's district's item slot (gameplay play
    // scenes only), any other scene in the zoom-zone slot its Layer names.
    void openScene(HoScene* scene);
    // Closes the topmost open slot over `seconds` (0: the scene's Close_time).
    void closeTopScene(float seconds);
    void openSlot(HoSceneSlot& slot, HoScene* scene);
    void closeSlot(HoSceneSlot& slot, bool immediately, int32_t steps);
    void stepSlot(HoSceneSlot& slot);
    // The scenes whose scripts run in a step, in their order.
    void activeScenes(std::vector<HoScene*>* scenes) const;
    // The item slot of the play scene's district when the play scene is a
    // gameplay scene, else null.
    HoSceneSlot* playItemSlot();
    // The play scene's transition as content sees it, for tools and tests.
    int32_t transitionState() const { return transitionState_; }

    HoScene* playScene = nullptr;
    HoScene* nextPlayScene = nullptr;
    HoScene* previousPlayScene = nullptr;
    HoElement* gotoElement = nullptr;
    float sceneFade = 0;  // 1: the play scene fully shown
    float fadeGray = 0;
    bool switchPending = false;
    int32_t switchStep = 0;
    bool ambientChangePending = false;
    bool openCloseLatch = false;
    std::array<HoSceneSlot, 10> zoomSlots;
    std::array<HoSceneSlot, 3> itemSlots;

    // Flow events for tools that trace a run ("play scene", "open", "signal",
    // "stage" ...), without the leading "# ".
    using TraceOutput = void (*)(const std::string& line, void* user);
    void setTraceOutput(TraceOutput output, void* user);
    void trace(const std::string& line);

    // ---- The running game ----

    // Adds a busy entry for `scene` (see HoBusyList::add).
    void addBusy(HoScene* scene, const char* reason, const HoSymbol* sceneName,
                 const HoSymbol* elementName, const void* key);
    HoBusyList busy;
    HoPointerState pointer;
    // How far a goto zooms into its element while fading out (game.cfg
    // transition_camera_zoom).
    float transitionCameraZoom = 2;
    // Set by a step that replaced the play scene: the game resets the frame
    // timing, so that the switch's loading time does not count as game time.
    bool frameTimingResetRequested = false;
    // The sound and particle requests scripts made in the current step; emptied
    // at the end of every step until the sound and particle layers take them.
    std::vector<HoMediaRequest> mediaRequests;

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

    void bindFlowVariables();
    void setPlayScene(HoScene* scene);
    void setWaiting(bool waiting);
    void stepTransition();
    void switchPlayScene();
    void busyIntoWaiting();
    void stepSlots();
    void setPointerCoordinates();
    void stepScriptsOfStep(const std::vector<HoScene*>& scenes);
    void updateScenes();
    void raiseSignal(HoScene* scene, int32_t signal);
    void openSlotScene(HoSceneSlot& slot);
    void zoomSlot(HoSceneSlot& slot);
    void dropTakenObject();
    void startTheGame();
    void setStage(int32_t next);
    void showPauseNotice();
    void destroyPointers();
    void drawPointerImage(const KWindow& window, const HoPointerEntry& entry);

    int32_t transitionState_ = 0;
    int32_t transitionCounter_ = 0;
    int32_t transitionSteps_ = 0;
    bool becameBusy_ = false;
    int32_t busyCountLeft_ = 0;
    HoSoundFile* currentAmbient_ = nullptr;
    // Cells of the global variables the flow keeps up to date.
    HoValue* playSceneValue_ = nullptr;
    HoValue* mainSceneValue_ = nullptr;
    HoValue* nextPlaySceneValue_ = nullptr;
    HoValue* activeSceneValue_ = nullptr;
    HoValue* waitingValue_ = nullptr;
    HoValue tickValue_;
    HoValue timeValue_;
    HoValue initializingValue_;
    TraceOutput traceOutput_ = nullptr;
    void* traceUser_ = nullptr;
    std::vector<HoScene*> activeScratch_;
    HoPendingWalk pendingWalk_;
    std::vector<HoPointerEntry> pointers_;
    KWindow* cursorWindow_ = nullptr;  // where the pointers' system cursors were made
    HoValue* currentPointer_ = nullptr;
    HoValue* previousPointer_ = nullptr;

    double speed() const;
    HoScene* newScene(const HoSceneSetup& setup, HoScript* script);

    std::unique_ptr<ScriptHost> host_;
    std::unique_ptr<HoScriptRuntime> runtime_;
    std::unique_ptr<Pools> pools_;
    std::unique_ptr<HoResourceCache> resources_;
    std::vector<HoScene*> scenes_;
};
