// HoScene: one scene of the game (a content folder), its kind, its built-in
// script variables and the lists of the elements, groups, tracks and sounds it
// owns. The root scene "game" uses the runtime's global script; every other
// scene owns a script of its own.
//
// A scene is a record of the world's scene pool: it never moves and lives as long
// as the world. Its built-in variables live in `variables` and are bound into the
// scene's script, so a script's Is_opened and the scene's field are one cell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/element.h"
#include "script/script.h"

class HoWorld;
class HoConfiguration;
struct HoScriptSource;

// The kind flags of a scene, fixed when it is created.
enum HoSceneKind : uint16_t {
    HO_SCENE_MAIN = 1 << 0,
    HO_SCENE_PLAY = 1 << 1,
    HO_SCENE_SYSTEM = 1 << 2,
    HO_SCENE_GAMEPLAY = 1 << 3,
    HO_SCENE_SUB = 1 << 4,
    HO_SCENE_ZOOM_ZONE = 1 << 5,
    HO_SCENE_ZOOM_SCENE = 1 << 6,
    HO_SCENE_PUZZLE = 1 << 7,
    HO_SCENE_MINISHOW = 1 << 8,
    HO_SCENE_HO = 1 << 9,
    HO_SCENE_ITEM = 1 << 10,
};

// The built-in variables of every scene script, in the order they are declared.
enum HoSceneVariable : int32_t {
    HO_SV_PARENT_SCENE,
    HO_SV_SCENE_NAME,
    HO_SV_SCENE_PATH,
    HO_SV_SCENE_BASE_NAME,
    HO_SV_DISTRICT_INDEX,
    HO_SV_IS_MAIN_SCENE,
    HO_SV_IS_PLAY_SCENE,
    HO_SV_IS_SYSTEM_SCENE,
    HO_SV_IS_GAMEPLAY_SCENE,
    HO_SV_IS_SUB_SCENE,
    HO_SV_IS_ZOOM_ZONE,
    HO_SV_IS_ZOOM_SCENE,
    HO_SV_IS_PUZZLE,
    HO_SV_IS_MINISHOW,
    HO_SV_IS_HO_SCENE,
    HO_SV_IS_ITEM_SCENE,
    HO_SV_ZOOM_SCALE,
    HO_SV_ZOOM_ALPHA,
    HO_SV_ZOOM_CAMERA_SCALE,
    HO_SV_ZOOM_CAMERA_OFFSET,
    HO_SV_BACKGROUND_BLACKNESS_ALPHA,
    HO_SV_OPEN_TIME,
    HO_SV_CLOSE_TIME,
    HO_SV_IS_OPENED,
    HO_SV_IS_PASSIVE_SCENE,
    HO_SV_POINTER_X,
    HO_SV_POINTER_Y,
    HO_SV_NO_HUD,
    HO_SV_NO_INVENTORY,
    HO_SV_NO_POINTER,
    HO_SV_LAYER,
    HO_SV_IS_SERIALIZABLE,
    HO_SV_CAMERA_X,
    HO_SV_CAMERA_Y,
    HO_SV_CAMERA_SCALE,
    HO_SV_MUSIC,
    HO_SV_MUSIC_VOLUME,
    HO_SV_AMBIENT,
    HO_SV_AMBIENT_OTHER,
    HO_SV_INVENTORY_HIDDEN,
    HO_SV_ZOOM_ELEMENT,
    HO_SV_IS_BLOCKED,
    HO_SV_COUNT,
};

// The signals every scene script has.
enum HoSceneSignal : int32_t {
    HO_SIGNAL_OPEN,
    HO_SIGNAL_OPENED,
    HO_SIGNAL_CLOSE,
    HO_SIGNAL_CLOSED,
    HO_SIGNAL_CHECK_LOCALIZATION,
    HO_SIGNAL_COUNT,
};

// A place where a scene is opened over the play scene: every scene's own slot
// for its zoom zones, one item slot per district and ten zoom-zone slots. The
// level drives the opened scene's alpha and its zoom animation.
struct HoSceneSlot {
    enum State : int32_t { kIdle = 0, kOpening = 1, kClosing = 2 };
    HoScene* scene = nullptr;
    HoScene* pending = nullptr;  // opens once the current scene has closed
    int32_t state = kIdle;
    int32_t counter = 0;
    int32_t steps = 0;
    float level = 0;  // 0 closed .. 1 fully open
};

// How the scene is shown: camera offset, scale and angle, and the zoom offset.
struct HoSceneView {
    float offsetX = 0, offsetY = 0;
    float scaleX = 1, scaleY = 1;
    float angle = 0;
    float zoomOffsetX = 0, zoomOffsetY = 0;
    float zoom = 1;  // the scene's zoom scale included in scaleX and scaleY
};

struct HoScene {
    HoWorld* world = nullptr;
    HoValue self;                   // type scene, pointing here
    HoSymbol* baseName = nullptr;   // the folder name (may end in "~" and a language)
    HoSymbol* name = nullptr;
    HoScene* parent = nullptr;
    HoSymbol* path = nullptr;       // the folder, e.g. data/...
    HoSymbol* templateVariable = nullptr;
    int32_t district = 0;
    uint16_t kinds = 0;             // HoSceneKind bits
    bool isRoot = false;

    std::vector<HoElement*> elements;  // file order; entries may be null
    std::vector<HoGroup*> groups;
    std::vector<HoTrack*> tracks;
    std::vector<HoElement*> updateOrder;
    std::vector<HoSceneSound*> sounds;

    // The scene's script: its own, or the runtime's global script for the root.
    HoScript* script = nullptr;
    std::unique_ptr<HoScript> ownedScript;

    // The scene's configuration (_<base>.sxcfg; empty when missing), held in the
    // world's resource cache, and its script source (null without a .script).
    HoConfiguration* configuration = nullptr;
    HoScriptSource* scriptSource = nullptr;

    bool loading = false, loaded = false;
    bool preparing = false, prepared = false;
    bool stepping = false;
    int32_t stepCount = 0;

    HoElement* rootElement = nullptr;
    HoElement* cameraElement = nullptr;
    HoSceneView view;
    float zoomScale = 1;
    float zoomCentreX = 640;
    float zoomCentreY = 384;
    float renderAlpha = 1;
    float renderBlackness = 0;
    int32_t firstDrawnElement = -1;
    // Its resources were requested when a zoom-zone slot opened it (nothing else
    // had), and are released when it leaves the slot.
    bool slotResources = false;

    HoValue variables[HO_SV_COUNT];
    HoSignal* signals[HO_SIGNAL_COUNT] = {};
    HoFunction* onClose = nullptr;  // the script's on_close, called when a slot closes it
    // The slot in which this scene's zoom zones open.
    HoSceneSlot ownSlot;

    bool hasKind(uint16_t kind) const { return (kinds & kind) != 0; }
    // A scene variable's number, or `fallback` when it holds no number.
    float number(HoSceneVariable which, float fallback = 0) const {
        const HoValue& value = variables[which];
        return value.type == HoValueType::number ? value.number : fallback;
    }
    HoValue& variable(HoSceneVariable which) { return variables[which]; }
    // Is_serializable above 0.5: the scene is saved with a game.
    bool isSerializable() const;
    // The first element named `name`, or null.
    HoElement* findElement(const HoSymbol* name) const;
};

// What creating a scene needs besides its folder: the two game configuration
// keys "is_main_scene_" + name and "is_gameplay_scene_" + name (non-zero: set).
struct HoSceneSetup {
    std::string_view path;      // the folder
    std::string_view baseName;  // its last component as listed
    HoScene* parent = nullptr;
    bool mainByConfiguration = false;
    bool gameplayByConfiguration = false;
};

// The name a scene with `baseName` under `parent` gets: the parent's name, "_"
// and the base name for HO folders ("ho" or "ho_..."), and anything from "~" on
// cut off.
std::string sceneNameOf(const HoScene* parent, std::string_view baseName);

// The world of the scene that owns `script`, or null.
HoWorld* worldOfScript(const HoScript* script);

// The kind flags of a scene (classification rules of scene kinds).
uint16_t classifyScene(const HoSceneSetup& setup);

// 1 when the name of the scene's topmost ancestor ends in "_ce", 2 for "_ec",
// else 0; system scenes are always 0.
int32_t districtOf(const HoScene* scene);

// Declares the built-in variables, the natives apply_camera and unapply_camera,
// the function slot on_close and the scene signals in the scene's script. The
// variables are bound to `scene->variables`, which are set to their initial
// values; being the engine's own, they are exempt from the check for globals in
// non-serializable scenes.
void declareSceneNames(HoScene* scene);

// Arms one of the scene's signals for 0.01 s.
void raiseSceneSignal(HoScene* scene, HoSceneSignal signal);
