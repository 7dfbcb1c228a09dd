// HoWorld's logic step and the flow between scenes: which scripts run, the busy_
// list behind WAITING, replacing the play scene through a fade (goto), and the
// slots in which zoom zones, item scenes and overlays open over it.
//
// The play scene's transition runs 0 (idle) -> 2 (fading out) -> 3 (switch
// pending; the switch itself takes three steps) -> 1 (fading in) -> 0. A slot
// runs 0 -> 1 (opening) -> 0 with its scene shown, and 0 -> 2 (closing) -> 0
// empty; opening a slot that shows another scene closes that one first.
#include "scene/world_flow.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ksystem.h"
#include "media/resource_cache.h"
#include "scene/scene_loader.h"
#include "scene/scene_update.h"
#include "scene/world.h"
#include "script/compiler.h"

namespace {

// The fixed point that every transition and slot zoom measures its offsets from; a zoom centred
// here with scale 1 leaves the picture in place.
constexpr float kCentreX = 640;
constexpr float kCentreY = 384;
constexpr int32_t kFirstFadeInSteps = 50;

// Indexed directly by the signal number in raiseSignal's trace, so signals passed there must stay
// within 0..3 and the names must follow the order of the signal values.
const char* const kSignalNames[] = {"open", "opened", "close", "closed"};

// round(100 * seconds), at least 1.
int32_t stepsOf(float seconds) { return std::max(1, roundToInt(100.0f * seconds)); }

// Copies exactly length characters, so the symbol's text needs no terminator; a null symbol gives
// an empty string, which the traces print as a blank name.
std::string nameText(const HoSymbol* name) {
    return name != nullptr ? std::string(name->name, size_t(name->length)) : std::string();
}

// Treats the scene variable as a flag through the 0.5 threshold. A passive scene in a zoom slot is
// listed with the top scene instead of replacing it.
bool passive(const HoScene* scene) { return scene->number(HO_SV_IS_PASSIVE_SCENE) > 0.5f; }

// A missing scene becomes the none value, so script variables read none rather than keeping a
// scene that has gone.
HoValue sceneValueOf(HoScene* scene) { return scene != nullptr ? scene->self : kNoneValue; }

// Follows parent links up to the scene that has none; setPlayScene stores that scene in
// Main_scene.
HoScene* topAncestor(HoScene* scene) {
    while (scene != nullptr && scene->parent != nullptr) scene = scene->parent;
    return scene;
}

// The screen point of an element's absolute position through its scene's camera,
// leaving out the scene's own zoom: the zooms of transitions and slots are made
// from this point, and taking their own result into account again would let the
// zoom centre drift from step to step.
HoPoint screenPointOf(const HoElement* element) {
    // A position that is not a number counts as 0.
    const float x = element->absX.type == HoValueType::number ? element->absX.number : 0;
    const float y = element->absY.type == HoValueType::number ? element->absY.number : 0;
    const HoSceneView& view = element->scene->view;
    // Example: x 740, offset 0, scale 1, zoom 2 gives (740 - 640) * 1 / 2 + 640 = 690.
    return HoPoint{(x - kCentreX + view.offsetX) * view.scaleX / view.zoom + kCentreX,
                   (y - kCentreY + view.offsetY) * view.scaleY / view.zoom + kCentreY};
}

}  // namespace

// ---- Set-up ----

void HoWorldFlow::bindVariables() {
    // Each cell points into the global script's variables and may be null, so every writer below
    // checks it first. WAITING starts at 0.
    HoScript* global = world_.runtime()->globalScript.get();
    const auto cell = [global](const char* name) {
        return findVariable(global, HO_KIND_PLAIN, intern(name), nullptr, nullptr, true);
    };
    playSceneValue_ = cell("Play_scene");
    mainSceneValue_ = cell("Main_scene");
    nextPlaySceneValue_ = cell("Next_play_scene");
    activeSceneValue_ = cell("Active_scene");
    waitingValue_ = cell("WAITING");
    if (waitingValue_ != nullptr) *waitingValue_ = HoValue{HoValueType::number, 0, nullptr};
}

// Stores WAITING as the number 1 or 0; without a bound cell nothing is written.
void HoWorldFlow::setWaiting(bool waiting) {
    if (waitingValue_ != nullptr) {
        *waitingValue_ = HoValue{HoValueType::number, waiting ? 1.0f : 0.0f, nullptr};
    }
}

// A missing cell reads as not waiting. So does a value that numberOr turns into 0.
bool HoWorldFlow::waiting() const {
    return waitingValue_ != nullptr && numberOr(*waitingValue_, 0) != 0;
}

// Keeps Play_scene and Main_scene (the play scene's top ancestor) in step with playScene_, so
// scripts see the switch in the same call.
void HoWorldFlow::setPlayScene(HoScene* scene) {
    playScene_ = scene;
    if (playSceneValue_ != nullptr) *playSceneValue_ = sceneValueOf(scene);
    if (mainSceneValue_ != nullptr) *mainSceneValue_ = sceneValueOf(topAncestor(scene));
    world_.trace("play scene " + (scene != nullptr ? nameText(scene->name) : std::string("none")));
}

// Does nothing for a null scene, so callers may pass a play scene that is not set.
void HoWorldFlow::raiseSignal(HoScene* scene, int32_t signal) {
    if (scene == nullptr) return;
    raiseSceneSignal(scene, HoSceneSignal(signal));
    world_.trace("signal " + nameText(scene->name) + " " + kSignalNames[signal]);
}

// ---- The steps ----

bool HoWorldFlow::stepPendingSwitch() {
    // Returns true while a switch is pending. Each call moves switchPlayScene on by one of its
    // three steps, so the switch spans three calls.
    if (!switchPending_) return false;
    switchPlayScene();
    return true;
}

// The transition goes first because it resets the play scene's zoom each step; the slots' camera
// zoom in zoomSlot then overrides that reset.
void HoWorldFlow::stepTransitionAndSlots() {
    stepTransition();
    stepSlots();
}

// The play scene's own slot is stepped first, then the item slot, then the zoom slots by index.
// When several slots move the play scene's camera in zoomSlot, the last one stepped wins.
void HoWorldFlow::stepSlots() {
    if (playScene_ == nullptr) return;
    stepSlot(playScene_->ownSlot);
    if (HoSceneSlot* item = playItemSlot()) stepSlot(*item);
    for (HoSceneSlot& slot : zoomSlots_) stepSlot(slot);
}

// Only gameplay play scenes have an item slot, chosen by district clamped to 0..2. For example,
// district 5 uses slot 2 and district -1 uses slot 0.
HoSceneSlot* HoWorldFlow::playItemSlot() {
    if (playScene_ == nullptr || !playScene_->hasKind(HO_SCENE_GAMEPLAY)) return nullptr;
    return &itemSlots_[size_t(std::clamp(playScene_->district, 0, 2))];
}

// Shares the non-const lookup; the cast only lets the const caller reach it and changes nothing.
const HoSceneSlot* HoWorldFlow::playItemSlot() const {
    return const_cast<HoWorldFlow*>(this)->playItemSlot();
}

// Lists the scenes whose scripts run this step, bottom to top. The top scene is the play scene,
// replaced by its own slot's scene, else by the item scene, then by the highest non-passive zoom
// slot. Of the play, own-slot and item scenes, only the one that is top is listed. Example: a zoom
// zone sits in the own slot and a non-passive scene sits in zoom slot 1. The top is then that
// slot's scene, the HUD is off, and the list is the root, that scene and the pointers scene, plus
// any passive slot scenes.
void HoWorldFlow::activeScenes(std::vector<HoScene*>* scenes) const {
    scenes->clear();
    HoScene* top = playScene_;
    const HoScene* itemScene = nullptr;
    if (playScene_ != nullptr && playScene_->hasKind(HO_SCENE_GAMEPLAY)) {
        itemScene = itemSlots_[size_t(std::clamp(playScene_->district, 0, 2))].scene;
    }
    if (playScene_ != nullptr && playScene_->ownSlot.scene != nullptr) {
        top = playScene_->ownSlot.scene;
    } else if (itemScene != nullptr) {
        top = const_cast<HoScene*>(itemScene);
    }
    int32_t topSlot = -1;
    for (size_t i = 0; i < zoomSlots_.size(); ++i) {
        HoScene* scene = zoomSlots_[i].scene;
        if (scene != nullptr && !passive(scene)) {
            top = scene;
            topSlot = int32_t(i);
        }
    }
    // The inventory, HUD and over-HUD run only when no zoom slot holds the top scene and the play
    // scene's No_hud is below 0.5.
    const bool hud = topSlot < 0 && (playScene_ == nullptr || playScene_->number(HO_SV_NO_HUD) < 0.5f);
    // A slot scene is listed when it is the top scene or passive; a passive scene runs beside the
    // top one.
    const auto slotScene = [top](HoScene* scene) {
        return scene != nullptr && (scene == top || passive(scene)) ? scene : nullptr;
    };
    HoScene* const candidates[] = {
        world_.rootScene(),
        playScene_ != nullptr && top == playScene_ ? playScene_ : nullptr,
        playScene_ != nullptr && top == playScene_->ownSlot.scene ? top : nullptr,
        itemScene != nullptr && top == itemScene ? top : nullptr,
        hud ? world_.inventoryScene() : nullptr,
        hud ? world_.hudScene() : nullptr,
        slotScene(zoomSlots_[0].scene),
        hud ? world_.overHudScene() : nullptr,
    };
    for (HoScene* scene : candidates) {
        if (scene != nullptr) scenes->push_back(scene);
    }
    // Zoom slots from 1 on come after the over-HUD scene, while slot 0 sits between the HUD and
    // the over-HUD.
    for (size_t i = 1; i < zoomSlots_.size(); ++i) {
        if (HoScene* scene = slotScene(zoomSlots_[i].scene)) scenes->push_back(scene);
    }
    // The pointers scene is always last, and is listed even when there is no play scene.
    if (HoScene* pointers = world_.pointer().pointersScene()) scenes->push_back(pointers);
}

// Reads Active_scene as busyIntoWaiting last wrote it, or as a script set it. Any value that is
// not a scene gives null.
const HoScene* HoWorldFlow::activeSceneOfScripts() const {
    return activeSceneValue_ != nullptr && activeSceneValue_->type == HoValueType::scene
               ? static_cast<const HoScene*>(activeSceneValue_->object)
               : nullptr;
}

// Drops the const from the const lookup, for callers that need a mutable scene.
HoScene* HoWorldFlow::activeScene() const { return const_cast<HoScene*>(activeSceneOfScripts()); }

// Each phase runs over all active scenes before the next phase starts: hovers end, then scheduled
// commands, then scheduled calls, then signals, then updates. The list is rebuilt into a member
// vector on each call.
void HoWorldFlow::runActiveScripts() {
    activeScenes(&activeScratch_);
    const std::vector<HoScene*>& scenes = activeScratch_;
    for (HoScene* scene : scenes) world_.pointer().endHovers(scene->script);
    for (HoScene* scene : scenes) stepScheduledCommands(scene->script);
    for (HoScene* scene : scenes) stepScheduledCalls(scene->script);
    const HoScene* active = activeSceneOfScripts();
    // While a zoom zone or item scene is active, the play scene is usually not in the list, yet
    // its open..closed signals still step. The runtime's scene value is set to the play scene only
    // for those signals and then restored.
    if (playScene_ != nullptr && active != nullptr &&
        (active->hasKind(HO_SCENE_ZOOM_ZONE) || active->hasKind(HO_SCENE_ITEM))) {
        HoScriptRuntime* runtime = world_.runtime();
        const HoValue previous = runtime->sceneValue;
        runtime->sceneValue = playScene_->self;
        for (int32_t signal = HO_SIGNAL_OPEN; signal <= HO_SIGNAL_CLOSED; ++signal) {
            stepSignal(playScene_->signals[signal]);
        }
        runtime->sceneValue = previous;
    }
    for (HoScene* scene : scenes) stepSignals(scene->script);
    for (HoScene* scene : scenes) {
        updateScript(scene->script);
        // Set only after the scene's update has run this step.
        scene->stepping = true;
    }
}

void HoWorldFlow::updateScenes() {
    if (!world_.input().paused() && !switchPending_) {
        const bool hud = playScene_ == nullptr || playScene_->number(HO_SV_NO_HUD) <= 0.5f;
        HoSceneSlot* item = playItemSlot();
        HoScene* const scenes[] = {
            world_.rootScene(),
            playScene_,
            playScene_ != nullptr ? playScene_->ownSlot.scene : nullptr,
            item != nullptr ? item->scene : nullptr,
            hud ? world_.hudScene() : nullptr,
            zoomSlots_[0].scene,
            hud ? world_.overHudScene() : nullptr,
        };
        for (HoScene* scene : scenes) {
            if (scene != nullptr) stepScene(scene, true);
        }
        for (size_t i = 1; i < zoomSlots_.size(); ++i) {
            if (zoomSlots_[i].scene != nullptr) stepScene(zoomSlots_[i].scene, true);
        }
    }
    if (HoScene* pointers = world_.pointer().pointersScene()) stepScene(pointers, true);
}

// ---- The busy_ list ----

void HoBusyList::add(const HoBusyEntry& entry) {
    // When the list is full, the entry is dropped without notice. A non-null key that is already
    // present is ignored. Entries with a null key are always appended.
    if (count_ >= kCapacity) return;
    if (entry.key != nullptr) {
        for (int32_t i = 0; i < count_; ++i) {
            if (entries_[size_t(i)].key == entry.key) return;
        }
    }
    entries_[size_t(count_++)] = entry;
}

void HoWorldFlow::addBusy(HoScene* scene, const char* reason, const HoSymbol* sceneName,
                          const HoSymbol* elementName, const void* key) {
    busy_.add(HoBusyEntry{scene, reason, sceneName, elementName, key});
}

// Turns the entries gathered during the step into WAITING, then rebuilds the list with only the
// transition entries. becameBusy_ is set when the count grew past what the last call left, or when
// an entry names the play scene. Example: 1 entry left last time and 2 now gives becameBusy_,
// which holds a goto's fade-out in stepTransition.
void HoWorldFlow::busyIntoWaiting() {
    setWaiting(busy_.count() > 0);
    becameBusy_ = busy_.count() > busyCountLeft_;
    for (int32_t i = 0; i < busy_.count() && !becameBusy_; ++i) {
        becameBusy_ = playScene_ != nullptr && busy_[i].scene == playScene_;
    }
    busy_.clear();
    // The transition entries carry no scene: they keep WAITING set without
    // counting as the play scene being busy_, which would hold its fade forever.
    if (transition_ != HoTransition::kIdle && playScene_ != nullptr) {
        addBusy(nullptr, "TRANSITION play scene", playScene_->name, nullptr, nullptr);
    }
    // Recorded before the slot entries are added. So while a slot is opening or closing, the next
    // call's count exceeds this value and becameBusy_ holds any fade-out.
    busyCountLeft_ = busy_.count();
    // Later checks override earlier ones: the play scene, then its own slot's scene, then the item
    // scene, then the last occupied zoom slot, passive or not. The winner goes into Active_scene.
    HoScene* active = playScene_;
    if (playScene_ != nullptr) {
        const HoSceneSlot& own = playScene_->ownSlot;
        if (own.state != HoSceneSlot::kIdle && own.scene != nullptr) {
            addBusy(nullptr, "TRANSITION opened zz", own.scene->name, nullptr, nullptr);
        }
        if (own.scene != nullptr) active = own.scene;
    }
    for (const HoSceneSlot& slot : zoomSlots_) {
        if (slot.state != HoSceneSlot::kIdle && slot.scene != nullptr) {
            addBusy(nullptr, "TRANSITION opened zz", slot.scene->name, nullptr, nullptr);
        }
    }
    if (HoSceneSlot* item = playItemSlot()) {
        if (item->state != HoSceneSlot::kIdle && item->scene != nullptr) {
            addBusy(nullptr, "TRANSITION opened item", item->scene->name, nullptr, nullptr);
        }
        if (item->scene != nullptr) active = item->scene;
    }
    for (const HoSceneSlot& slot : zoomSlots_) {
        if (slot.scene != nullptr) active = slot.scene;
    }
    if (activeSceneValue_ != nullptr) *activeSceneValue_ = sceneValueOf(active);
}

// ---- Replacing the play scene ----

void HoWorldFlow::gotoScene(HoScene* target, HoElement* element, float grey) {
    // A repeated goto to the scene already being gone to is ignored, so it cannot restart the
    // fade.
    if (nextPlayScene_ != nullptr && target == nextPlayScene_) return;
    world_.pointer().dropTakenObject();
    previousPlayScene_ = playScene_;
    nextPlayScene_ = target;
    if (nextPlaySceneValue_ != nullptr) *nextPlaySceneValue_ = sceneValueOf(target);
    gotoElement_ = element;
    fadeGray_ = grey;
    // Close_time is given in seconds; for example 0.4 gives 40 fade-out steps. Without a play
    // scene there is nothing to fade, and 1 step is used.
    const int32_t fadeOutSteps =
        playScene_ != nullptr ? stepsOf(playScene_->number(HO_SV_CLOSE_TIME)) : 1;
    const float fadeBefore = sceneFade_;
    const HoTransition stateBefore = transition_;
    transitionCounter_ = 0;
    transitionSteps_ = fadeOutSteps;

    const HoValue& ambient = target != nullptr ? target->variables[HO_SV_AMBIENT] : kNoneValue;
    const auto* sound = ambient.type == HoValueType::sound && ambient.object != nullptr
                            ? static_cast<const HoSceneSound*>(ambient.object)->file
                            : nullptr;
    HoWorldSound& player = world_.sound();
    // If the target's ambient sound differs from the current one, the change waits for the switch.
    // If it is the same, an extra reference is taken, which switchPlayScene's last step releases
    // when no change is pending.
    if (sound != player.currentAmbient()) {
        player.setAmbientChangePending(true);
    } else if (sound != nullptr) {
        world_.resources().acquire(player.currentAmbient(), false);
    }

    // With no play scene there is nothing to fade out, so the goto goes straight to the pending
    // switch with the picture black.
    if (playScene_ == nullptr) {
        sceneFade_ = 0;
        transition_ = HoTransition::kSwitchPending;
        switchPending_ = true;
        switchStep_ = 0;
    } else {
        raiseSignal(playScene_, HO_SIGNAL_CLOSE);
        // Example of resuming a fade-in: a fade of 0.7 reached with 40 steps gives a counter of
        // 12, so the next fade-out value is 1 - 13/40 = 0.675.
        transition_ = HoTransition::kFadingOut;
        // A goto during the fade-in fades out from the brightness reached, so
        // the new target is not lost and the picture does not jump.
        if (stateBefore == HoTransition::kFadingIn) transitionCounter_ = roundToInt((1.0f - fadeBefore) * float(fadeOutSteps));
    }
    // The GOTO entry names the target, which keeps WAITING set for this step.
    if (target != nullptr) addBusy(target, "GOTO", target->name, nullptr, nullptr);
}

void HoWorldFlow::stepTransition() {
    // While a script became busy this step, the fade-out stays frozen where it is; the fade-in is
    // never held.
    if (becameBusy_ && transition_ == HoTransition::kFadingOut) return;
    // Counter is read before the increments below, so step k of N gives the value for k. Fade-out
    // with N = 4: 0.75, 0.5, 0.25; then 0 with the slots closed; then the closed signal; then the
    // switch is pending.
    const float counter = float(transitionCounter_ + 1);
    const float steps = float(transitionSteps_);
    if (transition_ == HoTransition::kFadingOut) {
        ++transitionCounter_;
        if (transitionCounter_ < transitionSteps_) {
            sceneFade_ = 1.0f - counter / steps;
        } else if (transitionCounter_ == transitionSteps_) {
            sceneFade_ = 0;
            world_.pointer().dropTakenObject();
            // Closed from the highest index down, at once and without their close and closed
            // signals. onClose handlers still run.
            for (size_t i = zoomSlots_.size(); i-- > 0;) {
                if (zoomSlots_[i].scene != nullptr) closeSlot(zoomSlots_[i], true, 0);
            }
        } else if (transitionCounter_ == transitionSteps_ + 1) {
            // The play scene's script still runs in this step, so its closed
            // signal fires before the scene is replaced.
            raiseSignal(playScene_, HO_SIGNAL_CLOSED);
        } else {
            sceneFade_ = 0;
            transition_ = HoTransition::kSwitchPending;
            switchPending_ = true;
            switchStep_ = 0;
        }
    } else if (transition_ == HoTransition::kFadingIn) {
        ++transitionCounter_;
        // Fade-in with N = 4: 0.25, 0.5, 0.75; at step 4 nothing changes; at step 5 the fade
        // reaches 1, the transition goes idle and opened fires.
        if (transitionCounter_ < transitionSteps_) {
            sceneFade_ = counter / steps;
        } else if (transitionCounter_ > transitionSteps_) {
            nextPlayScene_ = nullptr;
            if (nextPlaySceneValue_ != nullptr) *nextPlaySceneValue_ = kNoneValue;
            sceneFade_ = 1;
            transition_ = HoTransition::kIdle;
            fadeGray_ = 0;
            world_.sound().setAmbientChangePending(false);
            raiseSignal(playScene_, HO_SIGNAL_OPENED);
        }
    }
    // The play scene's zoom is reset to scale 1 at the centre on every step. Only a goto through
    // an element zooms it, and only while fading out.
    if (playScene_ == nullptr) return;
    const bool zoomIn = transition_ == HoTransition::kFadingOut && gotoElement_ != nullptr;
    const HoPoint e = zoomIn ? screenPointOf(gotoElement_) : HoPoint{kCentreX, kCentreY};
    playScene_->zoomScale = 1;
    playScene_->zoomCentreX = kCentreX;
    playScene_->zoomCentreY = kCentreY;
    if (zoomIn) {
        // At fade 1 the scale is 1 at the centre; at fade 0 it is z around the from point.
        // Example: element x 740 and z 2 give fromX 540; at fade 0.5 the scale is 1.5 and the
        // centre x is 590.
        const float z = transitionCameraZoom_;
        const float fromX = kCentreX - (e.x - kCentreX) * (z - 1);
        const float fromY = kCentreY - (e.y - kCentreY) * (z - 1);
        playScene_->zoomScale = (1 - z) * sceneFade_ + z;
        playScene_->zoomCentreX = fromX + (kCentreX - fromX) * sceneFade_;
        playScene_->zoomCentreY = fromY + (kCentreY - fromY) * sceneFade_;
    }
}

// What lives only while a play scene is shown: flights into the bar, bursts,
// the scene's sounds (the ambient loop stays unless it changes), pending
// starts and the voice line.
void HoWorldFlow::stopTransients() {
    world_.mediaRequests().clear();
    world_.picking().clear();
    // Bursts go back to the render part's free list; they are not freed.
    world_.rendering().removeBursts();
    HoWorldSound& player = world_.sound();
    player.stopSceneSounds(nullptr, false);
    player.cancelPendingStarts(nullptr);
    world_.resources().stopAllSounds(false);
    player.stopVoiceLine();
}

// Called once per step while switchPending_ is set. Step 0 unloads the old scene and requests the
// new one. Step 1 loads what is pending. Step 2 opens the scene and starts the fade-in.
void HoWorldFlow::switchPlayScene() {
    HoWorldSound& player = world_.sound();
    if (switchStep_ == 0) {
        HoScene* target = nextPlayScene_;
        // A goto to no scene falls back to a play scene named startup, if there is one, and always
        // treats the ambient sound as changed.
        if (target == nullptr) {
            HoScene* startup = world_.findScene("startup");
            target = startup != nullptr && startup->hasKind(HO_SCENE_PLAY) ? startup : nullptr;
            player.setAmbientChangePending(true);
        }
        const bool changed = target != playScene_;
        stopTransients();
        for (size_t i = zoomSlots_.size(); i-- > 0;) {
            if (zoomSlots_[i].scene != nullptr) closeSlot(zoomSlots_[i], true, 0);
        }
        if (playScene_ != nullptr) {
            // The old scene's resources are released only when the scene changes. A goto to the
            // same scene keeps them, releasing only the ambient sound when that changes.
            if (changed) {
                releaseSceneResources(playScene_);
            } else if (player.ambientChangePending() && player.currentAmbient() != nullptr) {
                world_.resources().release(player.currentAmbient());
            }
        }
        // Runs before the play scene changes, so the requests still see the old scene.
        world_.saves().runRequests();
        setPlayScene(target);
        nextPlayScene_ = nullptr;
        if (nextPlaySceneValue_ != nullptr) *nextPlaySceneValue_ = kNoneValue;
        if (playScene_ != nullptr && changed) {
            // The new play scene's requests must not be deferred, so that the next step's
            // loadPending loads them. The caller's deferral setting is restored afterwards.
            const bool deferred = world_.resources().deferLoading();
            world_.resources().setDeferLoading(false);
            requestSceneResources(playScene_);
            world_.resources().setDeferLoading(deferred);
        }
        switchStep_ = 1;
    } else if (switchStep_ == 1) {
        world_.resources().loadPending();
        switchStep_ = 2;
    } else {
        world_.hud().resetHud();
        if (playScene_ != nullptr) {
            raiseSignal(playScene_, HO_SIGNAL_OPEN);
            restartIdleLoops(playScene_);
        }
        transitionCounter_ = 0;
        // Open_time in seconds becomes fade-in steps; with no play scene a fixed 50 steps are
        // used.
        transitionSteps_ =
            playScene_ != nullptr ? stepsOf(playScene_->number(HO_SV_OPEN_TIME)) : kFirstFadeInSteps;
        transition_ = HoTransition::kFadingIn;
        switchPending_ = false;
        if (player.ambientChangePending()) {
            player.startSceneAmbient(playScene_);
        } else if (player.currentAmbient() != nullptr) {
            world_.resources().release(player.currentAmbient());
        }
    }
}

// ---- Slots ----

void HoWorldFlow::openScene(HoScene* scene) {
    // Zoom zones open in their parent's own slot; a zoom zone without a parent opens nowhere. Item
    // scenes open in the item slot, which exists only for a gameplay play scene. Other scenes open
    // in the zoom slot given by rounding Layer; for example, Layer 1.4 uses slot 1.
    if (scene == nullptr) return;
    if (scene->hasKind(HO_SCENE_ZOOM_ZONE)) {
        if (scene->parent != nullptr) openSlot(scene->parent->ownSlot, scene);
        return;
    }
    if (scene->hasKind(HO_SCENE_ITEM)) {
        if (HoSceneSlot* item = playItemSlot()) openSlot(*item, scene);
        return;
    }
    const int32_t layer = roundToInt(scene->number(HO_SV_LAYER));
    if (layer < 0 || layer >= int32_t(zoomSlots_.size())) {
        KSystem::logMessage("Game: scene %s has no slot for Layer %d, WARNING",
                            nameText(scene->name).c_str(), layer);
        return;
    }
    // Opening the scene already in its slot changes nothing.
    if (zoomSlots_[size_t(layer)].scene != scene) openSlot(zoomSlots_[size_t(layer)], scene);
}

// A zoom slot closes only when it is idle. If none is, the item slot closes, or else the play
// scene's own slot, whatever state it is in. 0 seconds gives 0 steps, so closeSlot falls back to
// the scene's Close_time.
void HoWorldFlow::closeTopScene(float seconds) {
    const int32_t steps = roundToInt(100.0f * seconds);
    for (size_t i = zoomSlots_.size(); i-- > 0;) {
        if (zoomSlots_[i].scene != nullptr && zoomSlots_[i].state == HoSceneSlot::kIdle) {
            closeSlot(zoomSlots_[i], false, steps);
            return;
        }
    }
    if (HoSceneSlot* item = playItemSlot(); item != nullptr && item->scene != nullptr) {
        closeSlot(*item, false, steps);
    } else if (playScene_ != nullptr && playScene_->ownSlot.scene != nullptr) {
        closeSlot(playScene_->ownSlot, false, steps);
    }
}

void HoWorldFlow::openSlot(HoSceneSlot& slot, HoScene* scene) {
    // The new scene waits in pending. An empty slot takes it in on its next step. A full slot
    // first closes its scene, and stepSlot then opens the pending one.
    if (scene == nullptr || scene == slot.scene) return;
    world_.pointer().dropTakenObject();
    slot.pending = scene;
    if (slot.scene == nullptr) {
        slot.state = HoSceneSlot::kOpening;
        slot.counter = 0;
        slot.steps = stepsOf(scene->number(HO_SV_OPEN_TIME));
    } else if (slot.state != HoSceneSlot::kClosing) {
        slot.state = HoSceneSlot::kClosing;
        slot.counter = 0;
        slot.steps = stepsOf(slot.scene->number(HO_SV_CLOSE_TIME));
    }
    // A slot already closing its scene keeps closing; the new scene waits. (Its
    // closed handler may open the next scene while it is still in the slot.)
    openCloseLatch_ = true;
    addBusy(scene, "OPEN", scene->name, nullptr, nullptr);
}

HoScene* HoWorldFlow::zoomSlotScene(int32_t index) const {
    return index >= 0 && index < kZoomSlots ? zoomSlots_[size_t(index)].scene : nullptr;
}

// Puts a scene straight into a slot, already fully open, with no signals or resources requested;
// Is_opened is set to match.
void HoWorldFlow::restoreZoomSlot(int32_t index, HoScene* scene) {
    if (index < 0 || index >= kZoomSlots) return;
    HoSceneSlot& slot = zoomSlots_[size_t(index)];
    slot.scene = scene;
    slot.pending = nullptr;
    slot.state = HoSceneSlot::kIdle;
    slot.level = scene != nullptr ? 1.0f : 0.0f;
    if (scene != nullptr) scene->variables[HO_SV_IS_OPENED] = numberValue(1);
}

void HoWorldFlow::closeSlot(HoSceneSlot& slot, bool immediately, int32_t steps) {
    HoScene* scene = slot.scene;
    // onClose runs in both modes, before anything is cleared.
    if (scene != nullptr && scene->onClose != nullptr && scene->onClose->defined) {
        callFunction(scene->onClose, nullptr, 0);
    }
    // An immediate close clears the slot with no close or closed signal. A scene waiting in
    // pending is left there.
    if (immediately) {
        // The scene is gone from view at once; Is_opened follows, as it does
        // when a slot closes over time.
        if (scene != nullptr) {
            scene->variables[HO_SV_IS_OPENED] = HoValue{HoValueType::number, 0, nullptr};
            world_.trace("closed " + nameText(scene->name));
        }
        if (scene != nullptr) world_.sound().cancelPendingStarts(scene);
        releaseSlotResources(scene);
        slot.scene = nullptr;
        slot.level = 0;
        slot.state = HoSceneSlot::kIdle;
        return;
    }
    slot.state = HoSceneSlot::kClosing;
    slot.counter = 0;
    // Given steps of 1 or more win, else the scene's Close_time, else 50.
    slot.steps = steps >= 1 ? steps
                 : scene != nullptr ? stepsOf(scene->number(HO_SV_CLOSE_TIME))
                                    : kFirstFadeInSteps;
    openCloseLatch_ = true;
    if (scene != nullptr) addBusy(scene, "CLOSE", scene->name, nullptr, nullptr);
}

// A scene opened by Layer in a zoom-zone slot may have resources that nothing
// requested: the play scene's own (with its zoom zones) come with it, the
// system scenes' with the loading. Such a scene requests its own while it is
// in the slot, loaded at once, so that it is never drawn empty.
bool HoWorldFlow::resourcesRequestedElsewhere(const HoScene* scene) const {
    // A system scene that is not a play scene gets its resources with the loading.
    if (scene->hasKind(HO_SCENE_SYSTEM) && !scene->hasKind(HO_SCENE_PLAY)) return true;
    // Climbs through zoom-zone parents only. Example: a zoom zone inside a zoom zone of the play
    // scene is covered, while a scene of another kind stops the climb at itself.
    for (const HoScene* s = scene; s != nullptr;
         s = s->hasKind(HO_SCENE_ZOOM_ZONE) ? s->parent : nullptr) {
        if (s == playScene_) return true;
    }
    return false;
}

void HoWorldFlow::requestSlotResources(const HoSceneSlot& slot) {
    HoScene* scene = slot.scene;
    // The address test tells whether the slot is one of zoomSlots_. Own and item slots never
    // request resources here, and the slot's scene must not be null.
    const bool zoomZoneSlot = &slot >= zoomSlots_.data() && &slot < zoomSlots_.data() + kZoomSlots;
    // slotResources marks a request already made, so each request is made once and matched by one
    // release in releaseSlotResources.
    if (!zoomZoneSlot || scene->slotResources || resourcesRequestedElsewhere(scene)) return;
    scene->slotResources = true;
    HoResourceCache& cache = world_.resources();
    const bool deferred = cache.deferLoading();
    cache.setDeferLoading(false);
    requestSceneResources(scene);
    cache.setDeferLoading(deferred);
}

void HoWorldFlow::releaseSlotResources(HoScene* scene) {
    if (scene == nullptr || !scene->slotResources) return;
    scene->slotResources = false;
    releaseSceneResources(scene);
}

void HoWorldFlow::openSlotScene(HoSceneSlot& slot) {
    HoScene* scene = slot.scene;
    requestSlotResources(slot);
    // Is_opened is set before the open signal, so its handler already reads 1.
    scene->variables[HO_SV_IS_OPENED] = HoValue{HoValueType::number, 1, nullptr};
    world_.trace("opened " + nameText(scene->name));
    raiseSignal(scene, HO_SIGNAL_OPEN);
    restartIdleLoops(scene);
}

void HoWorldFlow::stepSlot(HoSceneSlot& slot) {
    // Once any open or close has happened, no slot advances while a busy entry names Active_scene.
    // The latch is shared by all slots, and it clears only when that condition is gone.
    if (openCloseLatch_) {
        const HoScene* active = activeSceneOfScripts();
        for (int32_t i = 0; i < busy_.count(); ++i) {
            if (busy_[i].scene != nullptr && busy_[i].scene == active) return;
        }
        openCloseLatch_ = false;
    }
    if (slot.state == HoSceneSlot::kOpening) {
        // The pending scene enters on the first opening step, so a slot queued by openSlot on an
        // empty slot fills here.
        if (slot.pending != nullptr) {
            slot.scene = slot.pending;
            slot.pending = nullptr;
        }
        if (slot.scene == nullptr) {
            slot.state = HoSceneSlot::kIdle;
            return;
        }
        if (slot.counter == 0) openSlotScene(slot);
        ++slot.counter;
        // Opening with 4 steps: levels 0.25, 0.5 and 0.75; at step 4 the opened signal fires and
        // the level is 1.
        if (slot.counter < slot.steps) {
            slot.level = float(slot.counter) / float(slot.steps);
        } else {
            raiseSignal(slot.scene, HO_SIGNAL_OPENED);
            slot.level = 1;
            slot.state = HoSceneSlot::kIdle;
        }
    } else if (slot.state == HoSceneSlot::kClosing) {
        HoScene* scene = slot.scene;
        const bool itemScene = scene != nullptr && scene->hasKind(HO_SCENE_ITEM);
        // The close work happens once, on the first closing step: the close signal, dropping the
        // taken object, and telling the inventory about an item scene.
        if (slot.counter == 0 && scene != nullptr) {
            raiseSignal(scene, HO_SIGNAL_CLOSE);
            world_.pointer().dropTakenObject();
            if (itemScene) world_.inventory().itemSceneClosing(scene);
        }
        ++slot.counter;
        if (slot.counter < slot.steps) {
            slot.level = 1.0f - float(slot.counter) / float(slot.steps);
        } else if (slot.counter == slot.steps && scene != nullptr) {
            // The scene stays in the slot for this step, so that its script still
            // runs and its closed signal fires.
            slot.level = 0;
            raiseSignal(scene, HO_SIGNAL_CLOSED);
            world_.sound().stopSceneSounds(scene, false);
            scene->variables[HO_SV_IS_OPENED] = HoValue{HoValueType::number, 0, nullptr};
            if (itemScene) world_.inventory().itemSceneClosed(scene);
        } else {
            if (scene != nullptr) {
                world_.sound().cancelPendingStarts(scene);
                world_.trace("closed " + nameText(scene->name));
            }
            // A pending scene opens at once with its counter already at 1, so its level starts at
            // 1/steps instead of 0, with no empty step between.
            releaseSlotResources(scene);
            slot.scene = nullptr;
            slot.level = 0;
            slot.state = HoSceneSlot::kIdle;
            if (slot.pending != nullptr) {
                slot.scene = slot.pending;
                slot.pending = nullptr;
                slot.state = HoSceneSlot::kOpening;
                slot.counter = 1;
                slot.steps = stepsOf(slot.scene->number(HO_SV_OPEN_TIME));
                openSlotScene(slot);
                slot.level = std::min(1.0f, 1.0f / float(slot.steps));
            }
        }
    }
    // The zoom is reapplied on every step while a scene is in the slot, closing and idle steps
    // included.
    if (slot.scene != nullptr) zoomSlot(slot);
}

void HoWorldFlow::zoomSlot(HoSceneSlot& slot) {
    HoScene* scene = slot.scene;
    // Without a Zoom_element, or when that element has no scene, the zoom is anchored at the
    // centre.
    const HoElement* anchorElement = elementOf(scene->variables[HO_SV_ZOOM_ELEMENT]);
    const HoPoint anchor = anchorElement != nullptr && anchorElement->scene != nullptr
                               ? screenPointOf(anchorElement)
                               : HoPoint{kCentreX, kCentreY};
    const float level = slot.level;
    if (playScene_ != nullptr && anchorElement != nullptr) {
        const float cameraScale = scene->number(HO_SV_ZOOM_CAMERA_SCALE);
        const float cameraOffset = scene->number(HO_SV_ZOOM_CAMERA_OFFSET);
        // A camera scale or offset that rounds to 0 in hundredths leaves the play scene's zoom as
        // stepTransition set it; for example, 0.004 counts as 0.
        if (roundToInt(100.0f * cameraScale) != 0) {
            playScene_->zoomScale = level * cameraScale + 1;
        }
        if (roundToInt(100.0f * cameraOffset) != 0) {
            playScene_->zoomCentreX = kCentreX + (kCentreX - anchor.x) * level * cameraOffset;
            playScene_->zoomCentreY = kCentreY + (kCentreY - anchor.y) * level * cameraOffset;
        }
    }
    // The scene grows from Zoom_scale at the anchor to 1 at the centre as the level goes 0 to 1.
    // Example: Zoom_scale 0.2, level 0.5 and anchor x 900 give a scale of 0.6 and a centre x of
    // 770.
    const float zoom = scene->number(HO_SV_ZOOM_SCALE);
    scene->zoomScale = zoom + (1 - zoom) * level;
    scene->zoomCentreX = anchor.x + (kCentreX - anchor.x) * level;
    scene->zoomCentreY = anchor.y + (kCentreY - anchor.y) * level;
}
