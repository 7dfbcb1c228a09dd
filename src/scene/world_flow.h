// The world's flow part: the play scene and its transitions, the slots in which
// zoom zones, item scenes and overlays open over it, the busy list behind
// WAITING, and which scenes run and update in a logic step.
//
// The play scene's transition runs idle -> fading out -> switch pending (the
// switch itself takes three steps) -> fading in -> idle. A slot runs idle ->
// opening -> idle with its scene shown, and idle -> closing -> idle empty;
// opening a slot that shows another scene closes that one first. The busy list
// is filled during a step and turned into WAITING at the start of the next.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "script/value.h"

class HoWorld;

// What keeps the player waiting: one entry per running effect that scripts and
// transitions wait for.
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

// The play scene's transition; the numbers are what tools and tests see.
enum class HoTransition : int32_t {
    kIdle = 0,
    kFadingIn = 1,
    kFadingOut = 2,
    kSwitchPending = 3,
};

class HoWorldFlow {
public:
    static constexpr size_t kZoomSlots = 10;
    static constexpr size_t kItemSlots = 3;

    explicit HoWorldFlow(HoWorld& world) : world_(world) {}
    HoWorldFlow(const HoWorldFlow&) = delete;
    HoWorldFlow& operator=(const HoWorldFlow&) = delete;

    // Binds the global variables the flow keeps up to date (Play_scene,
    // Main_scene, Next_play_scene, Active_scene, WAITING); after the scripts exist.
    void bindVariables();

    // ---- The steps of a logic step, in their order ----

    // The pending play-scene switch: true when one ran in this step.
    bool stepPendingSwitch();
    // The play scene's fade (and the zoom of a goto) and the slot animations.
    void stepTransitionAndSlots();
    // The busy list of the last step into WAITING and Active_scene.
    void busyIntoWaiting();
    // The script operations over the active scenes' scripts: the pointer's
    // hover-end dispatch, scheduled commands, scheduled calls, signals (the play
    // scene's own while a zoom zone or item scene is active) and the script update.
    void runActiveScripts();
    // The update step of every scene that is shown (none while paused or
    // switching), and the pointers scene's always.
    void updateScenes();

    // ---- Replacing the play scene ----

    // Replaces the play scene with `target` through a fade to the grey level
    // `grey` (0 black), zooming into `element` while it fades out when one is
    // given. A goto to the scene already pending is ignored.
    void gotoScene(HoScene* target, HoElement* element, float grey);
    HoScene* playScene() const { return playScene_; }
    HoScene* nextPlayScene() const { return nextPlayScene_; }
    HoScene* previousPlayScene() const { return previousPlayScene_; }
    HoTransition transition() const { return transition_; }
    bool switchPending() const { return switchPending_; }
    // 1: the play scene fully shown; 0: faded out to fadeGray.
    float sceneFade() const { return sceneFade_; }
    float fadeGray() const { return fadeGray_; }
    // How far a goto zooms into its element while fading out (game.cfg
    // transition_camera_zoom).
    void setTransitionCameraZoom(float zoom) { transitionCameraZoom_ = zoom; }

    // ---- Slots ----

    // Opens the scene over the play scene: a zoom zone in its parent's own slot,
    // an item scene in the play scene's district's item slot (gameplay play
    // scenes only), any other scene in the zoom-zone slot its Layer names.
    void openScene(HoScene* scene);
    // Closes the topmost open slot over `seconds` (0: the scene's Close_time).
    void closeTopScene(float seconds);
    void openSlot(HoSceneSlot& slot, HoScene* scene);
    void closeSlot(HoSceneSlot& slot, bool immediately, int32_t steps);
    void stepSlot(HoSceneSlot& slot);
    // The item slot of the play scene's district when the play scene is a
    // gameplay scene, else null.
    // The scene of zoom-zone slot `index` (0..9), or null.
    HoScene* zoomSlotScene(int32_t index) const;
    // A saved game's slot: the scene shown fully open at once (null empties it).
    void restoreZoomSlot(int32_t index, HoScene* scene);
    HoSceneSlot* playItemSlot();
    const HoSceneSlot* playItemSlot() const;
    // Set while a slot opens or closes until the active scene is no longer busy.
    bool openCloseLatch() const { return openCloseLatch_; }
    std::array<HoSceneSlot, kZoomSlots>& zoomSlots() { return zoomSlots_; }
    const std::array<HoSceneSlot, kZoomSlots>& zoomSlots() const { return zoomSlots_; }

    // ---- Which scenes run ----

    // The scenes whose scripts run in a step, in their order.
    void activeScenes(std::vector<HoScene*>* scenes) const;
    // Active_scene: the scene the player acts on, set when the busy list became
    // WAITING (null before the first step).
    HoScene* activeScene() const;

    // ---- The busy list ----

    // Adds a busy entry for `scene` (see HoBusyList::add).
    void addBusy(HoScene* scene, const char* reason, const HoSymbol* sceneName,
                 const HoSymbol* elementName, const void* key);
    const HoBusyList& busy() const { return busy_; }
    // Empties the list; the step does so once it has turned it into WAITING.
    void clearBusy() { busy_.clear(); }
    // WAITING as scripts see it; restart and quit set it at once.
    void setWaiting(bool waiting);
    bool waiting() const;

private:
    void setPlayScene(HoScene* scene);
    void switchPlayScene();
    void stopTransients();
    void stepTransition();
    void stepSlots();
    void raiseSignal(HoScene* scene, int32_t signal);
    void openSlotScene(HoSceneSlot& slot);
    bool resourcesRequestedElsewhere(const HoScene* scene) const;
    void requestSlotResources(const HoSceneSlot& slot);
    void releaseSlotResources(HoScene* scene);
    void zoomSlot(HoSceneSlot& slot);
    const HoScene* activeSceneOfScripts() const;

    HoWorld& world_;
    HoScene* playScene_ = nullptr;
    HoScene* nextPlayScene_ = nullptr;
    HoScene* previousPlayScene_ = nullptr;
    HoElement* gotoElement_ = nullptr;
    float sceneFade_ = 0;
    float fadeGray_ = 0;
    float transitionCameraZoom_ = 2;
    HoTransition transition_ = HoTransition::kIdle;
    int32_t transitionCounter_ = 0;
    int32_t transitionSteps_ = 0;
    bool switchPending_ = false;
    int32_t switchStep_ = 0;
    bool openCloseLatch_ = false;
    bool becameBusy_ = false;
    int32_t busyCountLeft_ = 0;
    std::array<HoSceneSlot, kZoomSlots> zoomSlots_;
    std::array<HoSceneSlot, kItemSlots> itemSlots_;
    HoBusyList busy_;
    std::vector<HoScene*> activeScratch_;
    // Cells of the global variables the flow keeps up to date.
    HoValue* playSceneValue_ = nullptr;
    HoValue* mainSceneValue_ = nullptr;
    HoValue* nextPlaySceneValue_ = nullptr;
    HoValue* activeSceneValue_ = nullptr;
    HoValue* waitingValue_ = nullptr;
};
