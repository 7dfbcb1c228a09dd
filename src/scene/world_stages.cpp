// HoWorld's start-up stages and input: the splash images of the first world, the
// eleven loading stages every world passes (each frame does one stage's work, the
// long passes in slices), the game start, the loading screen's state, restarts,
// and the input arrays the logic steps read.
//
// Stages: 100..109 show splash slots 1..10; 1..11 load; 0 plays. A sliced stage
// walks the scene list from `sliceIndex` and stops once more than
// kLoadSliceUnits progress units were spent in the frame.
#include <algorithm>
#include <string>

#include "engine/ksystem.h"
#include "engine/resource_archive.h"
#include "media/resource_cache.h"
#include "media/texture.h"
#include "scene/scene_loader.h"
#include "scene/scene_update.h"
#include "scene/world.h"
#include "script/compiler.h"

namespace {

// Each scene adds this many units to progressTotal. The sliced passes add 3 + 1 + 2 = 6 per scene,
// stage 8 adds whatever the resource walk reports, and the loading bar clamps the ratio at 1.
constexpr int32_t kUnitsPerScene = 16;
// Restart scene names are cut to this many characters before they are kept.
constexpr size_t kMaxRestartName = 255;
// The bar width the loading screen assumes when the bar element has no texture.
constexpr float kNoTextureWidth = 1280;

// True only for a resource that exists and is not a folder.
bool fileExists(const char* path) {
    KResourceInfo info;
    return getResourceInfo(path, &info) && !info.isFolder;
}

void hideElement(HoElement* element) {
    element->visible = false;
    element->active = false;
}

void showElement(HoElement* element) {
    element->visible = true;
    element->active = true;
}

using ScenePass = void (*)(HoScene* scene);

}  // namespace

// A function-local static, so the name set by requestRestart outlives the world; startTheGame
// reads it once and clears it.
std::string& HoWorld::startSceneName() {
    static std::string name;
    return name;
}

std::string& HoWorld::loadingSceneName() {
    static std::string name;
    return name;
}

// ---- Set-up ----

void HoWorld::setUpStages() {
    progressTotal = kUnitsPerScene * int32_t(scenes_.size());
    progress = 0;
    sliceStart = 0;
    // Starts at -1 because the sliced pass increments sliceIndex before use, so the first scene
    // taken is scene 0.
    sliceIndex = -1;
    splashTicks = 0;
    for (size_t k = 0; k < splashImages.size(); ++k) {
        const HoSymbol* image = splashImages[k];
        splashTextures[k] = nullptr;
        // A null or empty image name leaves the slot's texture null, and stepSplash skips that
        // slot in the same frame.
        if (image == nullptr || image->length == 0) continue;
        // The texture is fetched only if the cache already holds it or the file exists, so a
        // missing image leaves the slot empty.
        if (resources_->findTexture(image->name) != nullptr || fileExists(image->name)) {
            splashTextures[k] = resources_->getTexture(image->name, true, true);
        }
    }
    pointersScene = findScene("pointers");
    std::string& wanted = loadingSceneName();
    // The loading scene named by a restart wins; otherwise "loading_se" is tried unless
    // collectorsEdition is set, then "loading".
    loadingScene = wanted.empty() ? nullptr : findScene(wanted);
    wanted.clear();
    if (loadingScene == nullptr && !collectorsEdition) loadingScene = findScene("loading_se");
    if (loadingScene == nullptr) loadingScene = findScene("loading");
    if (loadingScene != nullptr) {
        // The loading scene is readied ahead of the stages so that updateStartupScreen can step it
        // while the other scenes load.
        loadSceneContent(loadingScene);
        prepareScene(loadingScene);
        requestSceneResources(loadingScene);
    }
}

void HoWorld::setStage(int32_t next) {
    // Setting the same stage again keeps sliceIndex, so a sliced pass resumes where the last frame
    // stopped.
    if (next == stage) return;
    stage = next;
    sliceIndex = -1;
    trace("stage " + std::to_string(stage));
}

// ---- Splash ----

void HoWorld::stepSplash() {
    // Empty slots are passed over in the same frame; only where the frame ends up
    // counts as a change of stage.
    int32_t next = stage;
    // A slot is passed when it has no texture or its ticks have reached kSplashTicks.
    const auto passed = [this](int32_t at) {
        return splashTextures[size_t(at - kStageSplash)] == nullptr || splashTicks >= kSplashTicks;
    };
    // Example: at kStageSplash with slots 1 and 2 empty and slot 3 loaded, the loop ends at
    // kStageSplash + 2 in one frame. Past kStageSplash + 9 it jumps to kStageFirstLoading, which
    // ends the loop.
    while (next >= kStageSplash && passed(next)) {
        splashTicks = 0;
        next = next + 1 == kStageSplash + 10 ? kStageFirstLoading : next + 1;
    }
    setStage(next);
    if (stage >= kStageSplash) {
        // Losing focus on a splash pauses it, and a left press resumes it; that press is consumed,
        // so it cannot also skip the image.
        if (!paused && !active) paused = true;
        if (paused && consumeLeftPress()) paused = false;
    }
    // A click inside the shown window moves the ticks to the window's end, which skips the image.
    if (!paused && splashTicks >= kSplashShownFrom && splashTicks < kSplashShownUntil &&
        consumeLeftPress()) {
        splashTicks = kSplashShownUntil;
    }
    clearInputEdges();
}

// ---- Loading ----

void HoWorld::stepLoading() {
    // The slice keeps taking scenes while this frame has spent at most kLoadSliceUnits, so it
    // always does at least one scene and can overshoot by one scene's units.
    sliceStart = progress;
    const auto sliced = [this](ScenePass pass, int32_t units) {
        while (progress - sliceStart <= kLoadSliceUnits) {
            // Returns true once past the last scene; sliceIndex stays there until setStage resets
            // it.
            if (++sliceIndex >= int32_t(scenes_.size())) return true;
            pass(scenes_[size_t(sliceIndex)]);
            progress += units;
        }
        return false;
    };
    switch (stage) {
        case 1:
            // Splash textures are released here and each slot is set to null, whether or not it
            // held a texture.
            for (HoTexture*& texture : splashTextures) {
                if (texture != nullptr) resources_->release(texture);
                texture = nullptr;
            }
            setStage(2);
            break;
        case 2:
            if (sliced(loadSceneContent, 3)) setStage(3);
            break;
        case 3:
            if (sliced(prepareScene, 1)) setStage(4);
            break;
        case 4:
            setStage(5);
            break;
        case 5:
            if (sliced(compileScene, 2)) setStage(6);
            break;
        case 6:
            // Every scene is initialized in a single frame, not sliced.
            for (HoScene* scene : scenes_) initializeScene(scene);
            setStage(7);
            break;
        case 7:
            for (HoScene* scene : scenes_) {
                // Only system scenes that are not play scenes are requested here; stage 8 then
                // loads the pending resources in slices.
                if (scene->hasKind(HO_SCENE_SYSTEM) && !scene->hasKind(HO_SCENE_PLAY)) {
                    requestSceneResources(scene);
                }
            }
            // A fresh walk state is needed so that stage 8 starts from the beginning of the
            // pending resources.
            pendingWalk_ = HoPendingWalk{};
            setStage(8);
            break;
        case 8: {
            const bool done = resources_->loadPendingSlice(&pendingWalk_);
            progress += pendingWalk_.unitsSpent;
            if (done) setStage(9);
            break;
        }
        case 9:
            setStage(10);
            break;
        case 10:
            startTheGame();
            // With a continue prompt the game waits for a click after loading.
            setStage(loadingScene != nullptr &&
                             loadingScene->findElement(intern("loading_continue")) != nullptr
                         ? 11
                         : kStagePlaying);
            break;
        case 11:
            if (consumeLeftPress()) setStage(kStagePlaying);
            break;
        default:
            setStage(kStagePlaying);
            break;
    }
    clearInputEdges();
}

void HoWorld::startTheGame() {
    std::string& wanted = startSceneName();
    // The start scene comes from a restart if it names a known scene; otherwise null goes to
    // gotoScene.
    HoScene* start = wanted.empty() ? nullptr : findScene(wanted);
    wanted.clear();
    gotoScene(start, nullptr, 0);
    frameTimingResetRequested = true;
    std::vector<HoScript*> scripts;
    scripts.reserve(scenes_.size());
    for (HoScene* scene : scenes_) scripts.push_back(scene->script);
    startGame(runtime_.get(), scripts);
    // The previous visible and active flags are set to the current ones, so the first play step
    // sees no element as changed.
    for (HoScene* scene : scenes_) {
        for (HoElement* e : scene->elements) {
            if (e == nullptr) continue;
            e->previousVisible = e->visible;
            e->previousActive = e->active;
        }
    }
}

// ---- The loading screen ----

void HoWorld::updateStartupScreen() {
    // This runs only during the loading stages (1 to 11) and only when there is a loading scene.
    if (stage < kStageFirstLoading || stage >= kStageSplash || loadingScene == nullptr) return;
    // With no scenes, progressTotal is 0, so the bar shows full.
    const float r =
        progressTotal > 0 ? std::clamp(float(progress) / float(progressTotal), 0.0f, 1.0f) : 1.0f;
    HoElement* bar = loadingScene->findElement(intern("bar"));
    HoElement* glow = loadingScene->findElement(intern("glow"));
    HoElement* prompt = loadingScene->findElement(intern("loading_continue"));
    const float w = bar != nullptr && bar->image.texture != nullptr
                        ? textureSize(bar->image.texture).width
                        : kNoTextureWidth;
    if (bar != nullptr) {
        // The crop offset shifts the bar left by its unfilled part. With w = 1280 and r = 0.25 it
        // is 320 - 1280 = -960; at stage 11 it is 0, a full bar.
        const float crop = stage == 11 ? 0.0f : w * r - w;
        if (HoValue* offset = bar->properties.findProperty(intern("crop_offset_x"), true)) {
            *offset = HoValue{HoValueType::number, crop, nullptr};
        }
    }
    // The continue prompt stays hidden until stage 11.
    if (prompt != nullptr && prompt->visible && stage != 11) hideElement(prompt);
    if (glow != nullptr && bar != nullptr) {
        glow->overridesPosition = true;
        // The glow sits at the bar's left edge (absX - pivotX * absW) plus the filled width w * r.
        glow->overrideX = numberOr(bar->absX, 0) - bar->pivotX * numberOr(bar->absW, 0) + w * r;
        glow->overrideY = numberOr(glow->y, 0);
    }
    loadingScene->stepping = true;
    stepScene(loadingScene, true);
    // The prompt is shown after the scene's step, so this frame's step cannot hide it again.
    if (stage == 11 && prompt != nullptr && !prompt->visible) showElement(prompt);
}

// ---- Restart and quit ----

void HoWorld::requestRestart(std::string_view startScene, std::string_view loadingScene,
                             bool restart, bool full) {
    // Quit and restart both request an exit; a full restart needs restart to be set as well.
    exitRequested = true;
    restartRequested = restart;
    fullRestartRequested = restart && full;
    setWaiting(true);
    startSceneName().assign(startScene.substr(0, kMaxRestartName));
    loadingSceneName().assign(loadingScene.substr(0, kMaxRestartName));
    trace(restart ? "restart " + startSceneName() : std::string("quit"));
}

// ---- Input ----

void HoWorld::pollInput(const KInputSample& sample) {
    // Raw changes against the stable state set the pressed and released flags. The flags build up
    // across samples until clearInputEdges, and the stable state is updated at once.
    const auto take = [](bool raw, bool& stable, bool& pressed, bool& released, bool& rawState) {
        rawState = raw;
        if (raw && !stable) {
            stable = true;
            pressed = true;
        } else if (!raw && stable) {
            stable = false;
            released = true;
        }
    };
    // Key index 0 is never sampled.
    for (int32_t k = 1; k < KInputSample::kKeys; ++k) {
        take(sample.keys[k], input.keyDown[k], input.keyPressed[k], input.keyReleased[k],
             input.keyRaw[k]);
    }
    for (int32_t b = 0; b < 2; ++b) {
        take(sample.buttons[b], input.buttonDown[b], input.buttonPressed[b],
             input.buttonReleased[b], input.buttonRaw[b]);
    }
    // Coordinates are truncated toward zero to whole pixels.
    input.x = float(int32_t(sample.x));
    input.y = float(int32_t(sample.y));
    pointer.x = input.x;
    pointer.y = input.y;
    // Back in front after a pause: loading resumes at once, play with the first
    // left click, which only resumes.
    if (paused && active && wasActive) {
        const bool loading = stage >= kStageFirstLoading && stage < kStageSplash;
        if (loading || consumeLeftPress()) paused = false;
    }
}

void HoWorld::clearInputEdges() {
    // Copying raw into down makes the stable state match the last sample, even if edges were
    // missed.
    std::copy(std::begin(input.keyRaw), std::end(input.keyRaw), std::begin(input.keyDown));
    std::copy(std::begin(input.buttonRaw), std::end(input.buttonRaw), std::begin(input.buttonDown));
    std::fill(std::begin(input.keyPressed), std::end(input.keyPressed), false);
    std::fill(std::begin(input.keyReleased), std::end(input.keyReleased), false);
    std::fill(std::begin(input.buttonPressed), std::end(input.buttonPressed), false);
    std::fill(std::begin(input.buttonReleased), std::end(input.buttonReleased), false);
}

bool HoWorld::consumeLeftPress() {
    // The press is consumed so that only one caller acts on a given left click.
    if (!input.buttonPressed[0]) return false;
    input.buttonPressed[0] = false;
    return true;
}
