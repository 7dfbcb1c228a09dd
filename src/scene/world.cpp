// HoWorld: game clock, logic-step count, start-up stages, and the scenes with
// their scripts.
#include "scene/world.h"

#include <cmath>

#include "persist/script_state.h"
#include "script/compiler.h"
#include "script/value.h"

// What the script layer asks of the world.
class HoWorld::ScriptHost : public HoScriptHost {
public:
    void scriptError(const std::string& text) override {
        if (output) output(text, true, user);
    }
    void printLine(const std::string& text) override {
        if (output) output(text, false, user);
    }
    HoScript* scriptOfScene(const HoValue& scene) override {
        if (scene.type != HoValueType::scene || !scene.object) return nullptr;
        return static_cast<HoScene*>(scene.object)->script;
    }

    ScriptOutput output = nullptr;
    void* user = nullptr;
};

namespace {

void printScene(const HoValue& value, std::string& text) {
    text += '+';
    const auto* scene = static_cast<const HoScene*>(value.object);
    if (scene && scene->name) text.append(scene->name->name, size_t(scene->name->length));
}

}  // namespace

HoWorld::HoWorld() = default;

HoWorld::~HoWorld() {
    // Scene scripts go before the runtime whose global script the root uses.
    scenes_.clear();
    runtime_.reset();
}

void HoWorld::initialize(bool firstWorld) {
    inputEnabled = true;
    active = true;
    wasActive = true;
    stage = firstWorld ? kStageSplash : kStageFirstLoading;
}

double HoWorld::speed() const {
    if (!engineSpeed || engineSpeed->type != HoValueType::number) return 1.0;
    // Game time never runs backwards: a negative speed stops the clock.
    return engineSpeed->number > 0 ? double(engineSpeed->number) : 0.0;
}

int32_t HoWorld::update(double averageFrameTime) {
    const double elapsed = averageFrameTime > 0 ? averageFrameTime : kDefaultFrameMs;
    const double old = gameClock;
    gameClock = old + elapsed * speed();
    const int32_t steps = int32_t(std::floor(gameClock / kStepMs) - std::floor(old / kStepMs));

    if (stage >= kStageSplash) {
        if (!paused) splashTicks += steps;
        stepSplash();
        return 0;
    }
    if (stage > kStagePlaying) {
        stepLoading();
        return 0;
    }
    // The frame in which the game went to the background still runs one step.
    if (paused && !active && wasActive) {
        step();
        return 1;
    }
    for (int32_t i = 0; i < steps; ++i) step();
    return steps;
}

void HoWorld::step() { ++tickCount; }

void HoWorld::stepSplash() { stage = kStageFirstLoading; }

void HoWorld::stepLoading() { stage = kStagePlaying; }

void HoWorld::initializeScripts(const HoBuiltinBindings& bindings) {
    host_ = std::make_unique<ScriptHost>();
    runtime_ = std::make_unique<HoScriptRuntime>(host_.get());
    runtime_->takeBaseline = takeScriptBaseline;
    setValuePrinter(HoValueType::scene, printScene);

    auto root = std::make_unique<HoScene>();
    root->name = intern("game");
    root->isRoot = true;
    root->script = runtime_->globalScript.get();
    root->selfValue = HoValue{HoValueType::scene, 0.0f, root.get()};
    root->script->owner = root.get();
    root->script->ownerValue = root->selfValue;
    findVariable(root->script, HO_KIND_SCENE, root->name, &root->selfValue, nullptr, true);
    scenes_.push_back(std::move(root));

    registerBuiltins(runtime_.get());
    bindBuiltinVariables(runtime_.get(), bindings);
    registerGameBuiltins(runtime_.get());
    engineSpeed = findVariable(runtime_->globalScript.get(), HO_KIND_PLAIN, intern("engine_speed"),
                               nullptr, nullptr, false);
}

HoScene* HoWorld::addScene(HoSymbol* name) {
    auto scene = std::make_unique<HoScene>();
    scene->name = name;
    scene->ownedScript = std::make_unique<HoScript>(runtime_.get(), name);
    scene->script = scene->ownedScript.get();
    scene->selfValue = HoValue{HoValueType::scene, 0.0f, scene.get()};
    scene->script->owner = scene.get();
    scene->script->ownerValue = scene->selfValue;
    findVariable(runtime_->globalScript.get(), HO_KIND_SCENE, name, &scene->selfValue, nullptr,
                 true);
    scenes_.push_back(std::move(scene));
    return scenes_.back().get();
}

void HoWorld::stepScripts(const std::vector<HoScript*>& activeScripts) {
    for (HoScript* script : activeScripts) stepScheduledCommands(script);
    for (HoScript* script : activeScripts) stepScheduledCalls(script);
    for (HoScript* script : activeScripts) stepSignals(script);
    for (HoScript* script : activeScripts) updateScript(script);
}

void HoWorld::setScriptOutput(ScriptOutput output, void* user) {
    if (!host_) return;
    host_->output = output;
    host_->user = user;
}
