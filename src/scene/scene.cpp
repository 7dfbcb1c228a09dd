// Scene kinds, names and districts, and the built-in names every scene script
// gets: the scene variables, the camera natives, on_close and the scene signals.
#include "scene/scene.h"

#include <array>
#include <string>

#include "script/compiler.h"
#include "script/runtime.h"

namespace {

// substr clamps to the text's length, so a text shorter than `start` compares a shorter piece and
// gives false: startsWith("ho", "ho_") is false.
bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// The length check keeps the substr position inside the text; without it a short text would make
// substr throw.
bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A language variant of a folder ("name~fr") stands for the scene it replaces.
std::string_view cutVariant(std::string_view name) {
    // When there is no '~', find gives npos and substr keeps the whole name: "ho_attic~fr" gives
    // "ho_attic", and "ho_attic" stays as it is.
    return name.substr(0, name.find('~'));
}

// "ho" matches only exactly and "ho_..." by prefix, so "hole" is not an HO name.
bool isHoName(std::string_view base) { return base == "ho" || startsWith(base, "ho_"); }

// ---- Kind rules by base name ----

enum class Condition { none, gameplayWithParent, topLevelGameplay };

// One row of the classification table; `kinds` are the bits added when the rule decides.
struct KindRule {
    const char* start;  // the base name begins with it; null: any name
    Condition condition;
    uint16_t kinds;
};

// The first rule whose start matches decides; a failed condition sets nothing.
// "ho" itself is matched beside "ho_" below.
constexpr KindRule kKindRules[] = {
    {"item_", Condition::none, HO_SCENE_GAMEPLAY | HO_SCENE_ITEM},
    {"zz_", Condition::gameplayWithParent, HO_SCENE_ZOOM_ZONE},
    {"zs_", Condition::gameplayWithParent, HO_SCENE_ZOOM_SCENE | HO_SCENE_PLAY},
    {"pz_", Condition::gameplayWithParent, HO_SCENE_PUZZLE | HO_SCENE_PLAY},
    {"ho_", Condition::gameplayWithParent, HO_SCENE_PLAY | HO_SCENE_HO},
    {"sub_", Condition::none, HO_SCENE_SUB},
    {nullptr, Condition::topLevelGameplay, HO_SCENE_PLAY | HO_SCENE_MAIN},
};

// The "ho_" row is checked with isHoName so that a folder named just "ho" is classified with it.
bool ruleMatches(const KindRule& rule, std::string_view base) {
    if (rule.start == nullptr) return true;
    if (std::string_view(rule.start) == "ho_") return isHoName(base);
    return startsWith(base, rule.start);
}

// `kinds` holds only the bits from the path and the configuration, before any rule adds its own.
// The catch-all needs a scene with no parent that is not a system scene. The final return covers
// values outside the enum.
bool conditionHolds(Condition condition, uint16_t kinds, bool hasParent) {
    switch (condition) {
        case Condition::none: return true;
        case Condition::gameplayWithParent: return hasParent && (kinds & HO_SCENE_GAMEPLAY) != 0;
        case Condition::topLevelGameplay: return !hasParent && (kinds & HO_SCENE_SYSTEM) == 0;
    }
    return false;
}

// ---- Built-in variables ----

enum class Initial { none, zero, one, parent, name, path, baseName, district, kind };

struct VariableRow {
    HoSceneVariable which;
    const char* name;
    Initial initial;
    uint16_t kind;  // for Initial::kind
};

// declareSceneNames stores each row at index `which`, so the row order does not matter; the
// static_assert checks the count only, not that each variable appears once.
constexpr VariableRow kVariableRows[] = {
    {HO_SV_PARENT_SCENE, "Parent_scene", Initial::parent, 0},
    {HO_SV_SCENE_NAME, "Scene_name", Initial::name, 0},
    {HO_SV_SCENE_PATH, "Scene_path", Initial::path, 0},
    {HO_SV_SCENE_BASE_NAME, "Scene_base_name", Initial::baseName, 0},
    {HO_SV_DISTRICT_INDEX, "District_index", Initial::district, 0},
    {HO_SV_IS_MAIN_SCENE, "Is_main_scene", Initial::kind, HO_SCENE_MAIN},
    {HO_SV_IS_PLAY_SCENE, "Is_play_scene", Initial::kind, HO_SCENE_PLAY},
    {HO_SV_IS_SYSTEM_SCENE, "Is_system_scene", Initial::kind, HO_SCENE_SYSTEM},
    {HO_SV_IS_GAMEPLAY_SCENE, "Is_gameplay_scene", Initial::kind, HO_SCENE_GAMEPLAY},
    {HO_SV_IS_SUB_SCENE, "Is_sub_scene", Initial::kind, HO_SCENE_SUB},
    {HO_SV_IS_ZOOM_ZONE, "Is_zoom_zone", Initial::kind, HO_SCENE_ZOOM_ZONE},
    {HO_SV_IS_ZOOM_SCENE, "Is_zoom_scene", Initial::kind, HO_SCENE_ZOOM_SCENE},
    {HO_SV_IS_PUZZLE, "Is_puzzle", Initial::kind, HO_SCENE_PUZZLE},
    {HO_SV_IS_MINISHOW, "Is_minishow", Initial::kind, HO_SCENE_MINISHOW},
    {HO_SV_IS_HO_SCENE, "Is_ho_scene", Initial::kind, HO_SCENE_HO},
    {HO_SV_IS_ITEM_SCENE, "Is_item_scene", Initial::kind, HO_SCENE_ITEM},
    {HO_SV_ZOOM_SCALE, "Zoom_scale", Initial::zero, 0},
    {HO_SV_ZOOM_ALPHA, "Zoom_alpha", Initial::zero, 0},
    {HO_SV_ZOOM_CAMERA_SCALE, "Zoom_camera_scale", Initial::zero, 0},
    {HO_SV_ZOOM_CAMERA_OFFSET, "Zoom_camera_offset", Initial::zero, 0},
    {HO_SV_BACKGROUND_BLACKNESS_ALPHA, "Background_blackness_alpha", Initial::zero, 0},
    {HO_SV_OPEN_TIME, "Open_time", Initial::zero, 0},
    {HO_SV_CLOSE_TIME, "Close_time", Initial::zero, 0},
    {HO_SV_IS_OPENED, "Is_opened", Initial::zero, 0},
    {HO_SV_IS_PASSIVE_SCENE, "Is_passive_scene", Initial::zero, 0},
    {HO_SV_POINTER_X, "Pointer_x", Initial::zero, 0},
    {HO_SV_POINTER_Y, "Pointer_y", Initial::zero, 0},
    {HO_SV_NO_HUD, "No_hud", Initial::zero, 0},
    {HO_SV_NO_INVENTORY, "No_inventory", Initial::zero, 0},
    {HO_SV_NO_POINTER, "No_pointer", Initial::zero, 0},
    {HO_SV_LAYER, "Layer", Initial::zero, 0},
    {HO_SV_IS_SERIALIZABLE, "Is_serializable", Initial::zero, 0},
    {HO_SV_CAMERA_X, "camera_x", Initial::zero, 0},
    {HO_SV_CAMERA_Y, "camera_y", Initial::zero, 0},
    {HO_SV_CAMERA_SCALE, "camera_scale", Initial::one, 0},
    {HO_SV_MUSIC, "music", Initial::none, 0},
    {HO_SV_MUSIC_VOLUME, "music_volume", Initial::one, 0},
    {HO_SV_AMBIENT, "ambient", Initial::none, 0},
    {HO_SV_AMBIENT_OTHER, "ambient_other", Initial::none, 0},
    {HO_SV_INVENTORY_HIDDEN, "inventory_hidden", Initial::none, 0},
    {HO_SV_ZOOM_ELEMENT, "zoom_element", Initial::none, 0},
    {HO_SV_IS_BLOCKED, "is_blocked", Initial::none, 0},
};
static_assert(std::size(kVariableRows) == HO_SV_COUNT);

// Indexed by HoSceneSignal; the array size ties it to HO_SIGNAL_COUNT.
constexpr const char* kSignalNames[HO_SIGNAL_COUNT] = {"open", "opened", "close", "closed",
                                                       "check_localization"};

// A null symbol gives none, so a scene without a name or path gets none in that variable.
HoValue stringValue(HoSymbol* symbol) { return symbol != nullptr ? symbol->asValue : kNoneValue; }

// The scene's name, path, parent, district and kinds must already be set; they are copied once
// here and not updated later.
HoValue initialValue(const HoScene* scene, const VariableRow& row) {
    switch (row.initial) {
        case Initial::none: return kNoneValue;
        case Initial::zero: return numberValue(0);
        case Initial::one: return numberValue(1);
        case Initial::parent: return scene->parent != nullptr ? scene->parent->self : kNoneValue;
        case Initial::name: return stringValue(scene->name);
        case Initial::path: return stringValue(scene->path);
        case Initial::baseName: return stringValue(scene->baseName);
        case Initial::district: return numberValue(float(scene->district));
        case Initial::kind: return numberValue(scene->hasKind(row.kind) ? 1.0f : 0.0f);
    }
    return kNoneValue;
}

// ---- apply_camera / unapply_camera ----

HoScene* currentScene(HoScript* script) {
    // The runtime's current scene value must be a scene with an object; the host maps it to its
    // script, and the script's owner is taken as the HoScene.
    const HoValue& value = script->runtime->sceneValue;
    if (value.type != HoValueType::scene || value.object == nullptr) return nullptr;
    HoScript* sceneScript = script->runtime->host->scriptOfScene(value);
    return sceneScript != nullptr ? static_cast<HoScene*>(sceneScript->owner) : nullptr;
}

// The four variable operands x, y, sx, sy; a missing value reads as 0 and an
// operand that is not a variable is left out.
struct CameraOperands {
    // A cell stays null for an operand beyond `count` or one that names no variable, and only
    // non-null cells are written back.
    HoValue* cells[4] = {};
    float values[4] = {};
};

// Reads at most four operands; with count 2, only x and y are read and sx and sy stay 0.
CameraOperands readCameraOperands(HoScript* script, HoValue* operands, int32_t count) {
    CameraOperands read;
    for (int32_t i = 0; i < 4 && i < count; ++i) {
        read.cells[i] = evaluate(script, &operands[i], true);
        const HoValue* cell = read.cells[i];
        read.values[i] = cell != nullptr && cell->type == HoValueType::number ? cell->number : 0;
    }
    return read;
}

void writeCameraOperands(const CameraOperands& result) {
    for (int32_t i = 0; i < 4; ++i) {
        if (result.cells[i] != nullptr) *result.cells[i] = numberValue(result.values[i]);
    }
}

// Maps a point from scene space to screen space around the centre 640,384. With offsetX 0, scaleX
// 2 and zoomOffsetX 0, x 700 becomes (700 - 640) * 2 + 640 = 760, and sx 1 becomes 2.
void applyCamera(HoScript* script, HoValue* operands, int32_t count) {
    const HoScene* scene = currentScene(script);
    if (scene == nullptr) return;
    const HoSceneView& v = scene->view;
    CameraOperands c = readCameraOperands(script, operands, count);
    c.values[0] = (c.values[0] - 640 + v.offsetX) * v.scaleX + 640 + v.zoomOffsetX;
    c.values[1] = (c.values[1] - 384 + v.offsetY) * v.scaleY + 384 + v.zoomOffsetY;
    c.values[2] = v.scaleX * c.values[2];
    c.values[3] = v.scaleY * c.values[3];
    writeCameraOperands(c);
}

// The inverse of applyCamera, undoing the zoom offset, then the scale, then the offset: x 760 with
// the same view gives (760 - 640) / 2 + 640 = 700.
void unapplyCamera(HoScript* script, HoValue* operands, int32_t count) {
    const HoScene* scene = currentScene(script);
    if (scene == nullptr) return;
    const HoSceneView& v = scene->view;
    CameraOperands c = readCameraOperands(script, operands, count);
    c.values[0] = (c.values[0] - 640 - v.zoomOffsetX) / v.scaleX + 640 - v.offsetX;
    c.values[1] = (c.values[1] - 384 - v.zoomOffsetY) / v.scaleY + 384 - v.offsetY;
    c.values[2] = c.values[2] / v.scaleX;
    c.values[3] = c.values[3] / v.scaleY;
    writeCameraOperands(c);
}

// Only a function the script already has under that name becomes native, with four arguments; a
// script that never names it gets nothing.
void declareNative(HoScript* script, const char* name, HoNativeHandler handler) {
    HoFunction* function = findFunction(script, intern(name));
    if (function == nullptr) return;
    function->native = true;
    function->defined = true;
    function->handler = handler;
    function->argumentCount = 4;
}

}  // namespace

// Above 0.5, so 1 counts as set, while 0, none and non-number values do not.
bool HoScene::isSerializable() const {
    const HoValue& value = variables[HO_SV_IS_SERIALIZABLE];
    return value.type == HoValueType::number && value.number > 0.5f;
}

// Names are compared by symbol pointer, so `wanted` must be an interned symbol; null entries in
// the list are skipped.
HoElement* HoScene::findElement(const HoSymbol* wanted) const {
    for (HoElement* element : elements) {
        if (element != nullptr && element->name == wanted) return element;
    }
    return nullptr;
}

// Under a parent named "attic", "ho_desk~fr" gives "attic_ho_desk", while "sub_map" stays
// "sub_map". A parent without a name also leaves the base alone.
std::string sceneNameOf(const HoScene* parent, std::string_view baseName) {
    const std::string_view base = cutVariant(baseName);
    if (parent == nullptr || parent->name == nullptr || !isHoName(base)) return std::string(base);
    std::string name(parent->name->name, size_t(parent->name->length));
    name += '_';
    name += base;
    return name;
}

// The path alone decides between system and gameplay; the configuration flags only add bits. The
// first matching rule ends the loop even when its condition fails, so a top-level "zz_box" gets no
// zoom bits and never reaches the catch-all. For example, "pz_lock_ms" under a gameplay parent
// gets PUZZLE, PLAY and MINISHOW.
uint16_t classifyScene(const HoSceneSetup& setup) {
    const bool system = startsWith(setup.path, "data/_interface") ||
                        startsWith(setup.path, "tools/data/_interface");
    uint16_t kinds = system ? HO_SCENE_SYSTEM : HO_SCENE_GAMEPLAY;
    if (setup.mainByConfiguration) kinds |= HO_SCENE_MAIN | HO_SCENE_PLAY;
    if (setup.gameplayByConfiguration) kinds |= HO_SCENE_GAMEPLAY;
    const std::string_view base = cutVariant(setup.baseName);
    const bool hasParent = setup.parent != nullptr;
    for (const KindRule& rule : kKindRules) {
        if (!ruleMatches(rule, base)) continue;
        if (!conditionHolds(rule.condition, kinds, hasParent)) break;
        kinds |= rule.kinds;
        if ((rule.kinds & HO_SCENE_PUZZLE) != 0 && endsWith(base, "_ms")) kinds |= HO_SCENE_MINISHOW;
        break;
    }
    return kinds;
}

// Only the topmost ancestor's name counts: a child of "market_ce" is in district 1, whatever its
// own name.
int32_t districtOf(const HoScene* scene) {
    if (scene == nullptr || scene->hasKind(HO_SCENE_SYSTEM)) return 0;
    const HoScene* top = scene;
    while (top->parent != nullptr) top = top->parent;
    if (top->name == nullptr) return 0;
    const std::string_view name(top->name->name, size_t(top->name->length));
    if (endsWith(name, "_ce")) return 1;
    if (endsWith(name, "_ec")) return 2;
    return 0;
}

void declareSceneNames(HoScene* scene) {
    // The names are interned once, on the first call, and are shared by every scene after that.
    static const auto symbols = [] {
        std::array<HoSymbol*, HO_SV_COUNT> interned{};
        for (const VariableRow& row : kVariableRows) interned[row.which] = intern(row.name);
        return interned;
    }();
    HoScript* script = scene->script;
    for (const VariableRow& row : kVariableRows) {
        // The cell gets its initial value before it is bound, so the script never sees it empty.
        scene->variables[row.which] = initialValue(scene, row);
        bindVariable(script, HO_KIND_PLAIN, symbols[row.which], &scene->variables[row.which]);
    }
    declareNative(script, "apply_camera", applyCamera);
    declareNative(script, "unapply_camera", unapplyCamera);
    // This stays null when the script has no on_close.
    scene->onClose = findFunction(script, intern("on_close"));
    for (int32_t i = 0; i < HO_SIGNAL_COUNT; ++i) {
        // A signal the script does not declare stays null, and raiseSceneSignal skips it.
        scene->signals[i] = findSignal(script, intern(kSignalNames[i]));
    }
}

void raiseSceneSignal(HoScene* scene, HoSceneSignal signal) {
    if (scene != nullptr && scene->signals[signal] != nullptr) {
        armSignal(scene->signals[signal], 0.01f);
    }
}

// A script's owner is taken to be an HoScene; a null script or owner gives null.
HoWorld* worldOfScript(const HoScript* script) {
    const auto* scene = script != nullptr ? static_cast<const HoScene*>(script->owner) : nullptr;
    return scene != nullptr ? scene->world : nullptr;
}
