// HoWorld: the game clock and the logic step over the world's parts, the script
// runtime and the script host through which scripts reach scenes, elements,
// groups and sounds.
#include "scene/world.h"

#include <cmath>

#include "engine/ksystem.h"
#include "engine/resource_archive.h"
#include "media/resource_cache.h"

#include "persist/script_state.h"
#include "scene/scene_builtins.h"
#include "scene/scene_properties.h"
#include "script/builtins.h"
#include "script/compiler.h"
#include "script/value.h"

// What the script layer asks of the world: the scene layer's objects.
class HoWorld::ScriptHost : public HoScriptHost {
public:
    // Every script error adds to the count that reportedErrors returns, even while no output
    // callback is set; the text reaches the callback flagged as an error.
    void scriptError(const std::string& text) override {
        ++errors;
        if (output) output(text, true, user);
    }
    // Print lines are not counted, go to the callback flagged as not an error, and are dropped
    // while no callback is set.
    void printLine(const std::string& text) override {
        if (output) output(text, false, user);
    }
    // A value that is not a scene, or carries no object, gives null instead of being cast to the
    // wrong type.
    HoScript* scriptOfScene(const HoValue& scene) override {
        if (scene.type != HoValueType::scene || !scene.object) return nullptr;
        return static_cast<HoScene*>(scene.object)->script;
    }
    HoValue* objectMember(const HoValue& object, HoSymbol* name, bool forWriting,
                          bool* readOnly) override;
    void groupMembers(const HoValue& group, std::vector<HoValue*>* members) override;
    bool elementInfo(const HoValue& element, ElementInfo* info) override;
    void noteArrayMember(const HoValue& object, HoVariable* array, int32_t index) override;
    void markElementHasTask(const HoValue& element) override {
        if (HoElement* e = elementOf(element)) e->hasTask = true;
    }
    bool elementPosition(const HoValue& element, float* x, float* y) override;
    // localization stays null until attachLocalization sets it at the end of initializeScripts, so
    // these two calls need the scripts set up first.
    const std::string* localText(HoSymbol* key) override { return localization->text(key); }
    void setLocalText(HoSymbol* key, const std::string* text) override {
        localization->setText(key, text);
    }

    HoLocalization* localization = nullptr;
    // Set by setScriptOutput; while null, errors are only counted and print lines are dropped.
    ScriptOutput output = nullptr;
    void* user = nullptr;
    // The count shared by script errors and content faults: reportContent increments it too.
    int32_t errors = 0;

private:
    // A group value with no object still gives null, because the cast keeps null.
    static HoGroup* groupOf(const HoValue& value) {
        return value.type == HoValueType::group ? static_cast<HoGroup*>(value.object) : nullptr;
    }
};

HoValue* HoWorld::ScriptHost::objectMember(const HoValue& object, HoSymbol* name,
                                           bool forWriting, bool* readOnly) {
    bool refused = false;
    HoValue* member = nullptr;
    // Returns before *readOnly is written, so a caller that reads it must initialise it first.
    if (object.object == nullptr) return nullptr;
    switch (object.type) {
        case HoValueType::element:
            member =
                elementMember(static_cast<HoElement*>(object.object), name, forWriting, &refused);
            break;
        case HoValueType::group:
            member = groupMember(static_cast<HoGroup*>(object.object), name, forWriting, &refused);
            break;
        case HoValueType::sound:
            member = soundMember(static_cast<HoSceneSound*>(object.object), name, forWriting,
                                 &refused);
            break;
        case HoValueType::item:
            member = itemMember(static_cast<HoItem*>(object.object), name, forWriting, &refused);
            break;
        // Scenes and every other type have no members: the result is null with *readOnly false.
        default:
            break;
    }
    if (readOnly != nullptr) *readOnly = refused;
    return member;
}

// Appends to the caller's list without clearing it; the pointers lead to the group's own member
// values, so writing through them changes the group.
void HoWorld::ScriptHost::groupMembers(const HoValue& group, std::vector<HoValue*>* members) {
    HoGroup* g = groupOf(group);
    if (g == nullptr || members == nullptr) return;
    for (HoValue& member : g->members) members->push_back(&member);
}

bool HoWorld::ScriptHost::elementInfo(const HoValue& element, ElementInfo* info) {
    const HoElement* e = elementOf(element);
    if (e == nullptr || info == nullptr) return false;
    info->name = e->name;
    // The prefix is reported only when it holds a string symbol; any other value gives null.
    info->prefix = e->prefix.type == HoValueType::string ? static_cast<HoSymbol*>(e->prefix.object)
                                                         : nullptr;
    info->array = e->array;
    info->index = e->index;
    // True when the element was defined in another scene's file, that is, its source scene differs
    // from the scene holding it.
    info->isTemplateCopy = e->sourceScene != e->scene;
    info->sceneScript = e->scene != nullptr ? e->scene->script : nullptr;
    return true;
}

// Records which script array and index hold an element or group; any other value is ignored.
void HoWorld::ScriptHost::noteArrayMember(const HoValue& object, HoVariable* array,
                                          int32_t index) {
    if (HoElement* e = elementOf(object)) {
        e->array = array;
        e->index = index;
    } else if (HoGroup* g = groupOf(object)) {
        g->array = array;
        g->index = index;
    }
}

bool HoWorld::ScriptHost::elementPosition(const HoValue& element, float* x, float* y) {
    const HoElement* e = elementOf(element);
    // On false, *x and *y are left untouched; a coordinate that is not a number reads as 0.
    if (e == nullptr) return false;
    *x = e->absX.type == HoValueType::number ? e->absX.number : 0.0f;
    *y = e->absY.type == HoValueType::number ? e->absY.number : 0.0f;
    return true;
}

namespace {

// A scene prints as '+' followed by exactly length bytes of its name, matching the +name
// variables; a null or nameless scene prints only "+".
void printScene(const HoValue& value, std::string& text) {
    text += '+';
    const auto* scene = static_cast<const HoScene*>(value.object);
    if (scene && scene->name) text.append(scene->name->name, size_t(scene->name->length));
}

}  // namespace

HoWorld::HoWorld()
    : pools_(std::make_unique<Pools>()), resources_(std::make_unique<HoResourceCache>()) {
    spriteBatch_.setCapacity(kSpriteBatchVertices);
    // Resource names come from content, which stays inside the game folder and
    // its archives.
    resources_->setNameCheck(
        [](std::string_view name, void* world) {
            // An empty name passes; any other name must satisfy isContentPath, or it is reported
            // as a content fault with no file and refused.
            if (name.empty() || isContentPath(name)) return true;
            static_cast<HoWorld*>(world)->reportContent(
                "", 0, "resource '" + std::string(name) + "' is outside the game folder; refused");
            return false;
        },
        this);
}

HoWorld::~HoWorld() {
    // These explicit resets set the teardown order; left to the implicit destruction, members
    // would go in reverse declaration order, which frees resources_ and pools_ before runtime_.
    sound_.stopSceneSounds(nullptr, true);
    // Scenes (with their scripts) and their content go before the runtime whose
    // global script the root uses.
    scenes_.clear();
    pools_.reset();
    // The table holds the global script and its key array, both owned by the runtime, so it is
    // detached before runtime_ is reset.
    localization_.attachKeyArray(nullptr, nullptr);
    runtime_.reset();
    resources_.reset();
}

void HoWorld::reportContent(std::string_view file, int32_t line, const std::string& message) {
    std::string text = "ERROR";
    if (!file.empty()) {
        text += " in ";
        text += file;
        if (line > 0) text += ", line " + std::to_string(line);
    }
    text += ": " + message;
    KSystem::logMessage("%s", text.c_str());
    // Before initializeScripts the fault is only logged, not counted.
    if (!host_) return;
    ++host_->errors;
    if (host_->output) host_->output(text, true, host_->user);
}

// Zero before initializeScripts.
int32_t HoWorld::reportedErrors() const { return host_ ? host_->errors : 0; }

void HoWorld::setTraceOutput(TraceOutput output, void* user) {
    traceOutput_ = output;
    traceUser_ = user;
}

void HoWorld::trace(const std::string& line) {
    // Lines are dropped while no trace output is set.
    if (traceOutput_ != nullptr) traceOutput_(line, traceUser_);
}

// ---- The game clock ----

void HoWorld::initialize(bool firstWorld) {
    input_.reset();
    startup_.setUp(firstWorld);
}

double HoWorld::speed() const {
    // A missing engine_speed, or one that is not a number, means normal speed; for example, -2
    // stops the clock.
    if (!engineSpeed_ || engineSpeed_->type != HoValueType::number) return 1.0;
    // Game time never runs backwards: a negative speed stops the clock.
    return engineSpeed_->number > 0 ? double(engineSpeed_->number) : 0.0;
}

int32_t HoWorld::stepsBetween(double fromMs, double toMs) {
    // Counts crossed boundaries instead of dividing the difference, so partial steps carry over:
    // 15 to 38 ms gives 3 - 1 = 2, and 9.9 to 10.1 gives 1.
    return int32_t(std::floor(toMs / kStepMs) - std::floor(fromMs / kStepMs));
}

int32_t HoWorld::update(double averageFrameTime) {
    // A zero or negative average falls back to 60 frames per second.
    const double elapsed = averageFrameTime > 0 ? averageFrameTime : kDefaultFrameMs;
    const double old = gameClock_;
    // The clock advances even during the splash and loading stages.
    gameClock_ = old + elapsed * speed();
    const int32_t steps = stepsBetween(old, gameClock_);

    if (startup_.inSplash()) {
        startup_.stepSplash(steps);
        return 0;
    }
    if (startup_.loading()) {
        // The loading stage advances once per frame, whatever the step count.
        startup_.stepLoading();
        return 0;
    }
    // The frame in which the game went to the background still runs one step.
    if (input_.paused() && !input_.active() && input_.wasActive()) {
        step();
        return 1;
    }
    for (int32_t i = 0; i < steps; ++i) step();
    return steps;
}

// A logic step: each part's work in the order the step needs. The steps of the
// layers still to come (video clocks, the display check) go in their places
// below.
void HoWorld::step() {
    // A scene switch carried out here asks the game to reset its frame timing, so the load does
    // not count as game time.
    if (!input_.paused() && flow_.stepPendingSwitch()) frameTimingResetRequested_ = true;
    if (!input_.paused()) saves_.runLoadInSystemScene();
    // Re-evaluated at each use: pointer dispatch and scripts can pause the game or queue a switch,
    // and the later stages of the same step then skip.
    const auto running = [this] { return !input_.paused() && !flow_.switchPending(); };
    if (running()) {
        ++tickCount_;
        tickValue_ = HoValue{HoValueType::number, float(tickCount_), nullptr};
        // Game time in seconds: tick 250 reads as 2.5.
        timeValue_ = HoValue{HoValueType::number, float(tickCount_) * 0.01f, nullptr};
        // Video clocks advance here.
        flow_.stepTransitionAndSlots();
    }
    // Runs even while paused or switching, as does updateScenes below.
    pointer_.placeInScenes();
    if (running()) {
        flow_.busyIntoWaiting();
        pointer_.pointerReset();
        pointer_.pointerDispatch();
        flow_.runActiveScripts();
        pointer_.pointerFollowUp();
        hud_.stepHud();
    }
    flow_.updateScenes();
    if (running()) {
        hud_.stepInventory();
        // The display check runs here.
        sound_.step();
    }
    // Cleared in every step, paused or not, so a request or an input edge is seen in one step
    // only.
    mediaRequests_.clear();
    input_.clearInputEdges();
}

bool HoWorld::takeFrameTimingReset() {
    const bool requested = frameTimingResetRequested_;
    frameTimingResetRequested_ = false;
    return requested;
}

// ---- Scripts ----

void HoWorld::initializeScripts() {
    // The host comes first, because the runtime keeps a pointer to it.
    host_ = std::make_unique<ScriptHost>();
    runtime_ = std::make_unique<HoScriptRuntime>(host_.get());
    runtime_->takeBaseline = takeScriptBaseline;
    setValuePrinter(HoValueType::scene, printScene);

    registerScenePrinters();

    // The root scene runs on the global script and is made before the built-ins, so it is first in
    // the scene list.
    HoScene* root = newScene(HoSceneSetup{"data/_interface", "game"}, runtime_->globalScript.get());
    root->isRoot = true;

    registerBuiltins(runtime_.get());
    bindBuiltinVariables(runtime_.get());
    registerGameBuiltins(runtime_.get());
    tickValue_ = HoValue{HoValueType::number, 0, nullptr};
    timeValue_ = HoValue{HoValueType::number, 0, nullptr};
    // Starts at 1; the scene built-ins receive its address, not its value.
    initializingValue_ = HoValue{HoValueType::number, 1, nullptr};
    if (!installSceneBuiltins(runtime_.get(), {&tickValue_, &timeValue_, &initializingValue_})) {
        KSystem::logMessage("Game: installing the scene built-ins, FAILED");
    }
    flow_.bindVariables();
    pointer_.bindVariables();
    hints_.bindVariables();
    sound_.bindVariables();
    saves_.bindVariables();
    engineSpeed_ = findVariable(runtime_->globalScript.get(), HO_KIND_PLAIN,
                                intern("engine_speed"), nullptr, nullptr, false);
    attachLocalization();
}

// The host answers the local-text commands from the table, and the root
// script's Localization_keys[] lists its keys.
void HoWorld::attachLocalization() {
    host_->localization = &localization_;
    HoScript* global = runtime_->globalScript.get();
    HoVariable* keys = nullptr;
    findVariable(global, HO_KIND_PLAIN, intern("Localization_keys[]"), nullptr, &keys, true);
    if (keys != nullptr) keys->exemptionCheck = false;  // the engine's own, never scene state
    // Without the array, the table is attached with a null key array.
    localization_.attachKeyArray(global, keys != nullptr ? keys->array : nullptr);
}

void HoWorld::loadLocalization() {
    const std::string file = HoLocalization::fileName(edition_.languageCode);
    // The callback is a plain function, so the file name and world reach it through this local,
    // which outlives the load call.
    struct Place {
        HoWorld* world;
        const std::string* file;
    } place{this, &file};
    localization_.load(
        file.c_str(),
        [](int32_t line, const std::string& message, void* user) {
            const auto* at = static_cast<const Place*>(user);
            at->world->reportContent(*at->file, line, message);
        },
        &place);
}

void HoWorld::stepScripts(const std::vector<HoScript*>& activeScripts) {
    // Each phase runs over every script before the next phase starts.
    for (HoScript* script : activeScripts) stepScheduledCommands(script);
    for (HoScript* script : activeScripts) stepScheduledCalls(script);
    for (HoScript* script : activeScripts) stepSignals(script);
    for (HoScript* script : activeScripts) updateScript(script);
}

void HoWorld::setScriptOutput(ScriptOutput output, void* user) {
    // Ignored before initializeScripts, so the output must be set afterwards.
    if (!host_) return;
    host_->output = output;
    host_->user = user;
}

// ---- Events the window hands to scripts ----

namespace {

// Calls the script function `name` of `script` when the script defines it.
void callHook(HoScript* script, const char* name, HoValue* arguments, int32_t count) {
    if (script == nullptr) return;
    // Nothing happens when the script is null or does not define the function.
    if (HoFunction* function = definedFunction(script, intern(name))) {
        callFunction(function, arguments, count);
    }
}

}  // namespace

void HoWorld::callScrollHandler(int32_t delta) {
    const HoValue& current = runtime_->sceneValue;
    const auto* scene =
        current.type == HoValueType::scene ? static_cast<const HoScene*>(current.object) : nullptr;
    // A current value that is not a scene falls back to the global script.
    HoScript* script = scene != nullptr ? scene->script : runtime_->globalScript.get();
    HoValue argument = numberValue(float(delta));
    callHook(script, "on_scroll", &argument, 1);
}

void HoWorld::callGlobalHandler(const char* name, HoValue* arguments, int32_t count) {
    // The arguments are passed through unchanged; an undefined handler is skipped.
    callHook(runtime_->globalScript.get(), name, arguments, count);
}
