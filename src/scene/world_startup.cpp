// HoWorld's start-up part: the splash images of the first world, the loading
// stages every world passes (each frame does one stage's work, the long passes
// in slices), the game start, the loading screen's state, and restarts.
#include "scene/world_startup.h"

#include <algorithm>
#include <string>

#include "engine/resource_archive.h"
#include "media/resource_cache.h"
#include "media/texture.h"
#include "persist/script_state.h"
#include "scene/scene_loader.h"
#include "scene/scene_update.h"
#include "scene/world.h"
#include "script/compiler.h"

namespace {

constexpr int32_t kUnitsPerScene = 16;
constexpr size_t kMaxRestartName = 255;
constexpr float kNoTextureWidth = 1280;

HoStage after(HoStage stage) { return HoStage(int32_t(stage) + 1); }

}  // namespace

// One loading stage: its work for one frame, true once the stage is complete
// (the stage then moves on to the next row's).
struct HoWorldStartup::LoadingStage {
    HoStage stage;
    bool (HoWorldStartup::*work)();
};

// The loading stages in their order. The last two rows choose their next stage
// themselves.
const HoWorldStartup::LoadingStage HoWorldStartup::kLoadingStages[] = {
    {HoStage::kReleaseSplash, &HoWorldStartup::releaseSplash},
    {HoStage::kContent, &HoWorldStartup::contentSlice},
    {HoStage::kPreparation, &HoWorldStartup::preparationSlice},
    // Empty: no strategy guide is read yet.
    {HoStage::kStrategyGuide, &HoWorldStartup::nothingYet},
    {HoStage::kCompilation, &HoWorldStartup::compilationSlice},
    {HoStage::kInitialisation, &HoWorldStartup::initialiseScripts},
    {HoStage::kSystemResources, &HoWorldStartup::requestSystemResources},
    {HoStage::kPendingResources, &HoWorldStartup::pendingResourcesSlice},
    {HoStage::kProfiles, &HoWorldStartup::readProfiles},
    {HoStage::kStartGame, &HoWorldStartup::startTheGame},
    {HoStage::kContinuePrompt, &HoWorldStartup::waitForContinue},
};

std::string& HoWorldStartup::startSceneName() {
    static std::string name;
    return name;
}

std::string& HoWorldStartup::loadingSceneName() {
    static std::string name;
    return name;
}

// ---- Set-up ----

void HoWorldStartup::setUp(bool firstWorld) {
    stage_ = firstWorld ? HoStage::kSplash : HoStage::kReleaseSplash;
    world_.trace("stage " + std::to_string(int32_t(stage_)));
    progressTotal_ = kUnitsPerScene * int32_t(world_.scenes().size());
    progress_ = 0;
    sliceStart_ = 0;
    sliceIndex_ = -1;
    splashTicks_ = 0;
    HoResourceCache& resources = world_.resources();
    for (size_t k = 0; k < splashImages_.size(); ++k) {
        const HoSymbol* image = splashImages_[k];
        splashTextures_[k] = nullptr;
        if (image == nullptr || image->length == 0) continue;
        if (resources.findTexture(image->name) != nullptr || resourceFileExists(image->name)) {
            splashTextures_[k] = resources.getTexture(image->name, true, true);
        }
    }
    std::string& wanted = loadingSceneName();
    loadingScene_ = wanted.empty() ? nullptr : world_.findScene(wanted);
    wanted.clear();
    if (loadingScene_ == nullptr && !world_.edition().collectorsEdition) {
        loadingScene_ = world_.findScene("loading_se");
    }
    if (loadingScene_ == nullptr) loadingScene_ = world_.findScene("loading");
    if (loadingScene_ != nullptr) {
        loadSceneContent(loadingScene_);
        prepareScene(loadingScene_);
        requestSceneResources(loadingScene_);
    }
}

void HoWorldStartup::setStage(HoStage next) {
    if (next == stage_) return;
    stage_ = next;
    sliceIndex_ = -1;
    world_.trace("stage " + std::to_string(int32_t(stage_)));
}

float HoWorldStartup::progressRatio() const {
    if (progressTotal_ <= 0) return 1.0f;
    return std::clamp(float(progress_) / float(progressTotal_), 0.0f, 1.0f);
}

// ---- Splash ----

void HoWorldStartup::stepSplash(int32_t steps) {
    HoWorldInput& input = world_.input();
    if (!input.paused()) splashTicks_ += steps;
    // Empty slots are passed over in the same frame; only where the frame ends up
    // counts as a change of stage.
    HoStage next = stage_;
    const auto passed = [this](HoStage at) {
        const int32_t slot = int32_t(at) - int32_t(HoStage::kSplash);
        return splashTextures_[size_t(slot)] == nullptr || splashTicks_ >= kSplashTicks;
    };
    while (next >= HoStage::kSplash && passed(next)) {
        splashTicks_ = 0;
        next = int32_t(next) + 1 == int32_t(HoStage::kSplash) + kSplashSlots
                   ? HoStage::kReleaseSplash
                   : after(next);
    }
    setStage(next);
    if (inSplash()) {
        if (!input.paused() && !input.active()) input.setPaused(true);
        if (input.paused() && input.consumeLeftPress()) input.setPaused(false);
    }
    if (!input.paused() && splashTicks_ >= kSplashShownFrom && splashTicks_ < kSplashShownUntil &&
        input.consumeLeftPress()) {
        splashTicks_ = kSplashShownUntil;
    }
    input.clearInputEdges();
}

// ---- Loading ----

void HoWorldStartup::stepLoading() {
    sliceStart_ = progress_;
    const auto row = std::ranges::find(kLoadingStages, stage_, &LoadingStage::stage);
    if (row == std::end(kLoadingStages)) {
        setStage(HoStage::kPlaying);
    } else if ((this->*row->work)() && stage_ == row->stage) {
        setStage(after(row->stage));
    }
    world_.input().clearInputEdges();
}

void HoWorldStartup::finishLoading() {
    while (loading() && stage_ != HoStage::kContinuePrompt) stepLoading();
}

// Walks the scene list from the slice cursor with `pass`, counting `units` per
// scene, until the slice has spent its units; true once every scene was passed.
template <typename Pass>
bool HoWorldStartup::slice(Pass pass, int32_t units) {
    const std::vector<HoScene*>& scenes = world_.scenes();
    while (progress_ - sliceStart_ <= kLoadSliceUnits) {
        if (++sliceIndex_ >= int32_t(scenes.size())) return true;
        pass(scenes[size_t(sliceIndex_)]);
        progress_ += units;
    }
    return false;
}

bool HoWorldStartup::releaseSplash() {
    for (HoTexture*& texture : splashTextures_) {
        if (texture != nullptr) world_.resources().release(texture);
        texture = nullptr;
    }
    world_.fonts().load(world_.resources());
    return true;
}

// Once every scene's content is there, the inventory scene's elements become
// the items.
bool HoWorldStartup::contentSlice() {
    if (!slice(loadSceneContent, 3)) return false;
    world_.inventory().createItems();
    return true;
}

bool HoWorldStartup::preparationSlice() { return slice(prepareScene, 1); }

bool HoWorldStartup::nothingYet() { return true; }

bool HoWorldStartup::readProfiles() {
    world_.saves().readProfileList();
    return true;
}

bool HoWorldStartup::compilationSlice() { return slice(compileScene, 2); }

bool HoWorldStartup::initialiseScripts() {
    for (HoScene* scene : world_.scenes()) initializeScene(scene);
    // The root functions the pointer and the bar call exist once the root
    // script is compiled.
    world_.pointer().lookupRootFunctions();
    world_.hud().bindNames();
    return true;
}

bool HoWorldStartup::requestSystemResources() {
    world_.inventory().createHoverEffects();
    world_.hud().loadHudImages();
    world_.picking().prepare();
    for (HoScene* scene : world_.scenes()) {
        if (scene->hasKind(HO_SCENE_SYSTEM) && !scene->hasKind(HO_SCENE_PLAY)) {
            requestSceneResources(scene);
        }
    }
    pendingWalk_ = HoPendingWalk{};
    return true;
}

bool HoWorldStartup::pendingResourcesSlice() {
    const bool done = world_.resources().loadPendingSlice(&pendingWalk_);
    progress_ += pendingWalk_.unitsSpent;
    return done;
}

// The game starts: the goto to the start scene (none: the first switch takes
// "startup"), the scripts' init signals, and the baseline of every element's
// visibility that saved games compare against. With a continue prompt on the
// loading screen the game then waits for a click.
bool HoWorldStartup::startTheGame() {
    std::string& wanted = startSceneName();
    HoScene* start = wanted.empty() ? nullptr : world_.findScene(wanted);
    wanted.clear();
    world_.flow().gotoScene(start, nullptr, 0);
    world_.requestFrameTimingReset();
    std::vector<HoScript*> scripts;
    scripts.reserve(world_.scenes().size());
    for (HoScene* scene : world_.scenes()) scripts.push_back(scene->script);
    startGame(world_.runtime(), scripts);
    for (HoScene* scene : world_.scenes()) {
        for (HoElement* e : scene->elements) {
            if (e == nullptr) continue;
            e->previousVisible = e->visible;
            e->previousActive = e->active;
            takePropertyBaseline(&e->properties);
        }
    }
    world_.saves().takeBaseline();
    const bool prompt = loadingScene_ != nullptr &&
                        loadingScene_->findElement(intern("loading_continue")) != nullptr;
    setStage(prompt ? HoStage::kContinuePrompt : HoStage::kPlaying);
    return false;
}

bool HoWorldStartup::waitForContinue() {
    if (world_.input().consumeLeftPress()) setStage(HoStage::kPlaying);
    return false;
}

// ---- The loading screen ----

void HoWorldStartup::updateLoadingScreen() {
    if (!loading() || loadingScene_ == nullptr) return;
    const float r = progressRatio();
    const bool prompting = stage_ == HoStage::kContinuePrompt;
    HoElement* bar = loadingScene_->findElement(intern("bar"));
    HoElement* glow = loadingScene_->findElement(intern("glow"));
    HoElement* prompt = loadingScene_->findElement(intern("loading_continue"));
    const float w = bar != nullptr && bar->image.texture != nullptr
                        ? textureSize(bar->image.texture).width
                        : kNoTextureWidth;
    if (bar != nullptr) {
        const float crop = prompting ? 0.0f : w * r - w;
        if (HoValue* offset = bar->properties.findProperty(intern("crop_offset_x"), true)) {
            *offset = HoValue{HoValueType::number, crop, nullptr};
        }
    }
    if (prompt != nullptr && prompt->visible && !prompting) hideElement(prompt);
    if (glow != nullptr && bar != nullptr) {
        glow->overridesPosition = true;
        glow->overrideX = numberOr(bar->absX, 0) - bar->pivotX * numberOr(bar->absW, 0) + w * r;
        glow->overrideY = numberOr(glow->y, 0);
    }
    loadingScene_->stepping = true;
    stepScene(loadingScene_, true);
    if (prompting && prompt != nullptr && !prompt->visible) showElement(prompt);
}

// ---- Restart and quit ----

void HoWorldStartup::requestRestart(std::string_view startScene, std::string_view loadingScene,
                                    bool restart, bool full) {
    exitRequested_ = true;
    restartRequested_ = restart;
    fullRestartRequested_ = restart && full;
    world_.flow().setWaiting(true);
    startSceneName().assign(startScene.substr(0, kMaxRestartName));
    loadingSceneName().assign(loadingScene.substr(0, kMaxRestartName));
    world_.trace(restart ? "restart " + startSceneName() : std::string("quit"));
}
