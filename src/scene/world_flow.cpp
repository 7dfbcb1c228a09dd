// HoWorld's logic step and the flow between scenes: which scripts run, the busy
// list behind WAITING, replacing the play scene through a fade (goto), and the
// slots in which zoom zones, item scenes and overlays open over it.
//
// The play scene's transition runs 0 (idle) -> 2 (fading out) -> 3 (switch
// pending; the switch itself takes three steps) -> 1 (fading in) -> 0. A slot
// runs 0 -> 1 (opening) -> 0 with its scene shown, and 0 -> 2 (closing) -> 0
// empty; opening a slot that shows another scene closes that one first.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ksystem.h"
#include "media/config_file.h"
#include "media/resource_cache.h"
#include "scene/scene_loader.h"
#include "scene/scene_update.h"
#include "scene/world.h"
#include "script/compiler.h"

namespace {

constexpr float kCentreX = 640;
constexpr float kCentreY = 384;
constexpr int32_t kFirstFadeInSteps = 50;

const char* const kSignalNames[] = {"open", "opened", "close", "closed"};

// round(100 * seconds), at least 1.
int32_t stepsOf(float seconds) { return std::max(1, roundToInt(100.0f * seconds)); }

std::string nameText(const HoSymbol* name) {
    return name != nullptr ? std::string(name->name, size_t(name->length)) : std::string();
}

bool passive(const HoScene* scene) { return scene->number(HO_SV_IS_PASSIVE_SCENE) > 0.5f; }

HoValue sceneValueOf(HoScene* scene) { return scene != nullptr ? scene->self : kNoneValue; }

HoScene* topAncestor(HoScene* scene) {
    while (scene != nullptr && scene->parent != nullptr) scene = scene->parent;
    return scene;
}

// The screen point of an element's absolute position through its scene's camera,
// leaving out the scene's own zoom: the zooms of transitions and slots are made
// from this point, and taking their own result into account again would let the
// zoom centre drift from step to step.
HoPoint screenPointOf(const HoElement* element) {
    const float x = element->absX.type == HoValueType::number ? element->absX.number : 0;
    const float y = element->absY.type == HoValueType::number ? element->absY.number : 0;
    const HoSceneView& view = element->scene->view;
    return HoPoint{(x - kCentreX + view.offsetX) * view.scaleX / view.zoom + kCentreX,
                   (y - kCentreY + view.offsetY) * view.scaleY / view.zoom + kCentreY};
}

}  // namespace

// ---- Set-up ----

void HoWorld::bindFlowVariables() {
    HoScript* global = runtime_->globalScript.get();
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

void HoWorld::setTraceOutput(TraceOutput output, void* user) {
    traceOutput_ = output;
    traceUser_ = user;
}

void HoWorld::trace(const std::string& line) {
    if (traceOutput_ != nullptr) traceOutput_(line, traceUser_);
}

void HoWorld::setWaiting(bool waiting) {
    if (waitingValue_ != nullptr) {
        *waitingValue_ = HoValue{HoValueType::number, waiting ? 1.0f : 0.0f, nullptr};
    }
}

void HoWorld::setPlayScene(HoScene* scene) {
    playScene = scene;
    if (playSceneValue_ != nullptr) *playSceneValue_ = sceneValueOf(scene);
    if (mainSceneValue_ != nullptr) *mainSceneValue_ = sceneValueOf(topAncestor(scene));
    trace("play scene " + (scene != nullptr ? nameText(scene->name) : std::string("none")));
}

void HoWorld::raiseSignal(HoScene* scene, int32_t signal) {
    if (scene == nullptr) return;
    raiseSceneSignal(scene, HoSceneSignal(signal));
    trace("signal " + nameText(scene->name) + " " + kSignalNames[signal]);
}

void HoWorld::dropTakenObject() { pointer.takenElement = nullptr; }

// ---- The logic step ----

void HoWorld::step() {
    if (!paused && switchPending) {
        switchPlayScene();
        frameTimingResetRequested = true;
    }
    const auto running = [this] { return !paused && !switchPending; };
    if (running()) {
        ++tickCount;
        tickValue_ = HoValue{HoValueType::number, float(tickCount), nullptr};
        timeValue_ = HoValue{HoValueType::number, float(tickCount) * 0.01f, nullptr};
        stepTransition();
        stepSlots();
    }
    setPointerCoordinates();
    if (running()) {
        busyIntoWaiting();
        activeScenes(&activeScratch_);
        stepScriptsOfStep(activeScratch_);
    }
    updateScenes();
    mediaRequests.clear();
    clearInputEdges();
}

void HoWorld::stepSlots() {
    if (playScene == nullptr) return;
    stepSlot(playScene->ownSlot);
    if (HoSceneSlot* item = playItemSlot()) stepSlot(*item);
    for (HoSceneSlot& slot : zoomSlots) stepSlot(slot);
}

HoSceneSlot* HoWorld::playItemSlot() {
    if (playScene == nullptr || !playScene->hasKind(HO_SCENE_GAMEPLAY)) return nullptr;
    return &itemSlots[size_t(std::clamp(playScene->district, 0, 2))];
}

void HoWorld::setPointerCoordinates() {
    const HoPoint screen{input.x, input.y};
    const auto place = [&screen](HoScene* scene) {
        if (scene == nullptr) return;
        const HoPoint p = screenToScene(scene, screen);
        scene->variables[HO_SV_POINTER_X] = HoValue{HoValueType::number, p.x, nullptr};
        scene->variables[HO_SV_POINTER_Y] = HoValue{HoValueType::number, p.y, nullptr};
    };
    place(rootScene());
    if (playScene != nullptr) {
        place(playScene);
        place(playScene->ownSlot.scene);
        if (HoSceneSlot* item = playItemSlot()) place(item->scene);
    }
    place(hudScene);
    place(inventoryScene);
    place(zoomSlots[0].scene);
    place(overHudScene);
    for (size_t i = 1; i < zoomSlots.size(); ++i) place(zoomSlots[i].scene);
    place(pointersScene);
}

void HoWorld::activeScenes(std::vector<HoScene*>* scenes) const {
    scenes->clear();
    HoScene* top = playScene;
    const HoScene* itemScene = nullptr;
    if (playScene != nullptr && playScene->hasKind(HO_SCENE_GAMEPLAY)) {
        itemScene = itemSlots[size_t(std::clamp(playScene->district, 0, 2))].scene;
    }
    if (playScene != nullptr && playScene->ownSlot.scene != nullptr) {
        top = playScene->ownSlot.scene;
    } else if (itemScene != nullptr) {
        top = const_cast<HoScene*>(itemScene);
    }
    int32_t topSlot = -1;
    for (size_t i = 0; i < zoomSlots.size(); ++i) {
        HoScene* scene = zoomSlots[i].scene;
        if (scene != nullptr && !passive(scene)) {
            top = scene;
            topSlot = int32_t(i);
        }
    }
    const bool hud = topSlot < 0 && (playScene == nullptr || playScene->number(HO_SV_NO_HUD) < 0.5f);
    const auto slotScene = [top](HoScene* scene) {
        return scene != nullptr && (scene == top || passive(scene)) ? scene : nullptr;
    };
    HoScene* const candidates[] = {
        scenes_.empty() ? nullptr : scenes_.front(),
        playScene != nullptr && top == playScene ? playScene : nullptr,
        playScene != nullptr && top == playScene->ownSlot.scene ? top : nullptr,
        itemScene != nullptr && top == itemScene ? top : nullptr,
        hud ? inventoryScene : nullptr,
        hud ? hudScene : nullptr,
        slotScene(zoomSlots[0].scene),
        hud ? overHudScene : nullptr,
    };
    for (HoScene* scene : candidates) {
        if (scene != nullptr) scenes->push_back(scene);
    }
    for (size_t i = 1; i < zoomSlots.size(); ++i) {
        if (HoScene* scene = slotScene(zoomSlots[i].scene)) scenes->push_back(scene);
    }
    if (pointersScene != nullptr) scenes->push_back(pointersScene);
}

void HoWorld::stepScriptsOfStep(const std::vector<HoScene*>& scenes) {
    for (HoScene* scene : scenes) stepScheduledCommands(scene->script);
    for (HoScene* scene : scenes) stepScheduledCalls(scene->script);
    const HoScene* active =
        activeSceneValue_ != nullptr && activeSceneValue_->type == HoValueType::scene
            ? static_cast<const HoScene*>(activeSceneValue_->object)
            : nullptr;
    if (playScene != nullptr && active != nullptr &&
        (active->hasKind(HO_SCENE_ZOOM_ZONE) || active->hasKind(HO_SCENE_ITEM))) {
        const HoValue previous = runtime_->sceneValue;
        runtime_->sceneValue = playScene->self;
        for (int32_t signal = HO_SIGNAL_OPEN; signal <= HO_SIGNAL_CLOSED; ++signal) {
            stepSignal(playScene->signals[signal]);
        }
        runtime_->sceneValue = previous;
    }
    for (HoScene* scene : scenes) stepSignals(scene->script);
    for (HoScene* scene : scenes) {
        updateScript(scene->script);
        scene->stepping = true;
    }
}

void HoWorld::updateScenes() {
    if (!paused && !switchPending) {
        const bool hud = playScene == nullptr || playScene->number(HO_SV_NO_HUD) <= 0.5f;
        HoSceneSlot* item = playItemSlot();
        HoScene* const scenes[] = {
            rootScene(),
            playScene,
            playScene != nullptr ? playScene->ownSlot.scene : nullptr,
            item != nullptr ? item->scene : nullptr,
            hud ? hudScene : nullptr,
            zoomSlots[0].scene,
            hud ? overHudScene : nullptr,
        };
        for (HoScene* scene : scenes) {
            if (scene != nullptr) stepScene(scene, true);
        }
        for (size_t i = 1; i < zoomSlots.size(); ++i) {
            if (zoomSlots[i].scene != nullptr) stepScene(zoomSlots[i].scene, true);
        }
    }
    if (pointersScene != nullptr) stepScene(pointersScene, true);
}

// ---- The busy list ----

void HoWorld::busyIntoWaiting() {
    setWaiting(busy.count() > 0);
    becameBusy_ = busy.count() > busyCountLeft_;
    for (int32_t i = 0; i < busy.count() && !becameBusy_; ++i) {
        becameBusy_ = playScene != nullptr && busy[i].scene == playScene;
    }
    busy.clear();
    // The transition entries carry no scene: they keep WAITING set without
    // counting as the play scene being busy, which would hold its fade forever.
    if (transitionState_ != 0 && playScene != nullptr) {
        addBusy(nullptr, "TRANSITION play scene", playScene->name, nullptr, nullptr);
    }
    busyCountLeft_ = busy.count();
    HoScene* active = playScene;
    if (playScene != nullptr) {
        const HoSceneSlot& own = playScene->ownSlot;
        if (own.state != HoSceneSlot::kIdle && own.scene != nullptr) {
            addBusy(nullptr, "TRANSITION opened zz", own.scene->name, nullptr, nullptr);
        }
        if (own.scene != nullptr) active = own.scene;
    }
    for (const HoSceneSlot& slot : zoomSlots) {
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
    for (const HoSceneSlot& slot : zoomSlots) {
        if (slot.scene != nullptr) active = slot.scene;
    }
    if (activeSceneValue_ != nullptr) *activeSceneValue_ = sceneValueOf(active);
}

// ---- Replacing the play scene ----

void HoWorld::gotoScene(HoScene* target, HoElement* element, float grey) {
    if (nextPlayScene != nullptr && target == nextPlayScene) return;
    dropTakenObject();
    previousPlayScene = playScene;
    nextPlayScene = target;
    if (nextPlaySceneValue_ != nullptr) *nextPlaySceneValue_ = sceneValueOf(target);
    gotoElement = element;
    fadeGray = grey;
    const int32_t fadeOutSteps = playScene != nullptr ? stepsOf(playScene->number(HO_SV_CLOSE_TIME)) : 1;
    const float fadeBefore = sceneFade;
    const int32_t stateBefore = transitionState_;
    transitionCounter_ = 0;
    transitionSteps_ = fadeOutSteps;

    const HoValue& ambient = target != nullptr ? target->variables[HO_SV_AMBIENT] : kNoneValue;
    const auto* sound = ambient.type == HoValueType::sound && ambient.object != nullptr
                            ? static_cast<const HoSceneSound*>(ambient.object)->file
                            : nullptr;
    if (sound != currentAmbient_) {
        ambientChangePending = true;
    } else if (currentAmbient_ != nullptr) {
        resources_->acquire(currentAmbient_, false);
    }

    if (playScene == nullptr) {
        sceneFade = 0;
        transitionState_ = 3;
        switchPending = true;
        switchStep = 0;
    } else {
        raiseSignal(playScene, HO_SIGNAL_CLOSE);
        transitionState_ = 2;
        // A goto during the fade-in fades out from the brightness reached, so
        // the new target is not lost and the picture does not jump.
        if (stateBefore == 1) transitionCounter_ = roundToInt((1.0f - fadeBefore) * float(fadeOutSteps));
    }
    if (target != nullptr) addBusy(target, "GOTO", target->name, nullptr, nullptr);
}

void HoWorld::stepTransition() {
    if (becameBusy_ && transitionState_ == 2) return;
    const float counter = float(transitionCounter_ + 1);
    const float steps = float(transitionSteps_);
    if (transitionState_ == 2) {
        ++transitionCounter_;
        if (transitionCounter_ < transitionSteps_) {
            sceneFade = 1.0f - counter / steps;
        } else if (transitionCounter_ == transitionSteps_) {
            sceneFade = 0;
            dropTakenObject();
            for (size_t i = zoomSlots.size(); i-- > 0;) {
                if (zoomSlots[i].scene != nullptr) closeSlot(zoomSlots[i], true, 0);
            }
        } else if (transitionCounter_ == transitionSteps_ + 1) {
            // The play scene's script still runs in this step, so its closed
            // signal fires before the scene is replaced.
            raiseSignal(playScene, HO_SIGNAL_CLOSED);
        } else {
            sceneFade = 0;
            transitionState_ = 3;
            switchPending = true;
            switchStep = 0;
        }
    } else if (transitionState_ == 1) {
        ++transitionCounter_;
        if (transitionCounter_ < transitionSteps_) {
            sceneFade = counter / steps;
        } else if (transitionCounter_ > transitionSteps_) {
            nextPlayScene = nullptr;
            if (nextPlaySceneValue_ != nullptr) *nextPlaySceneValue_ = kNoneValue;
            sceneFade = 1;
            transitionState_ = 0;
            fadeGray = 0;
            ambientChangePending = false;
            raiseSignal(playScene, HO_SIGNAL_OPENED);
        }
    }
    if (playScene == nullptr) return;
    const bool zoomIn = transitionState_ == 2 && gotoElement != nullptr;
    const HoPoint e = zoomIn ? screenPointOf(gotoElement) : HoPoint{kCentreX, kCentreY};
    playScene->zoomScale = 1;
    playScene->zoomCentreX = kCentreX;
    playScene->zoomCentreY = kCentreY;
    if (zoomIn) {
        const float z = transitionCameraZoom;
        const float fromX = kCentreX - (e.x - kCentreX) * (z - 1);
        const float fromY = kCentreY - (e.y - kCentreY) * (z - 1);
        playScene->zoomScale = (1 - z) * sceneFade + z;
        playScene->zoomCentreX = fromX + (kCentreX - fromX) * sceneFade;
        playScene->zoomCentreY = fromY + (kCentreY - fromY) * sceneFade;
    }
}

void HoWorld::switchPlayScene() {
    if (switchStep == 0) {
        HoScene* target = nextPlayScene;
        if (target == nullptr) {
            HoScene* startup = findScene("startup");
            target = startup != nullptr && startup->hasKind(HO_SCENE_PLAY) ? startup : nullptr;
            ambientChangePending = true;
        }
        const bool changed = target != playScene;
        mediaRequests.clear();
        for (size_t i = zoomSlots.size(); i-- > 0;) {
            if (zoomSlots[i].scene != nullptr) closeSlot(zoomSlots[i], true, 0);
        }
        if (playScene != nullptr) {
            if (changed) {
                releaseSceneResources(playScene);
            } else if (ambientChangePending && currentAmbient_ != nullptr) {
                resources_->release(currentAmbient_);
            }
        }
        setPlayScene(target);
        nextPlayScene = nullptr;
        if (nextPlaySceneValue_ != nullptr) *nextPlaySceneValue_ = kNoneValue;
        if (playScene != nullptr && changed) {
            const bool deferred = resources_->deferLoading();
            resources_->setDeferLoading(false);
            requestSceneResources(playScene);
            resources_->setDeferLoading(deferred);
        }
        switchStep = 1;
    } else if (switchStep == 1) {
        resources_->loadPending();
        switchStep = 2;
    } else {
        if (playScene != nullptr) {
            raiseSignal(playScene, HO_SIGNAL_OPEN);
            restartIdleLoops(playScene);
        }
        transitionCounter_ = 0;
        transitionSteps_ =
            playScene != nullptr ? stepsOf(playScene->number(HO_SV_OPEN_TIME)) : kFirstFadeInSteps;
        transitionState_ = 1;
        switchPending = false;
        if (!ambientChangePending && currentAmbient_ != nullptr) {
            resources_->release(currentAmbient_);
        }
    }
}

// ---- Slots ----

void HoWorld::openScene(HoScene* scene) {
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
    if (layer < 0 || layer >= int32_t(zoomSlots.size())) {
        KSystem::logMessage("Game: scene %s has no slot for Layer %d, WARNING",
                            nameText(scene->name).c_str(), layer);
        return;
    }
    if (zoomSlots[size_t(layer)].scene != scene) openSlot(zoomSlots[size_t(layer)], scene);
}

void HoWorld::closeTopScene(float seconds) {
    const int32_t steps = roundToInt(100.0f * seconds);
    for (size_t i = zoomSlots.size(); i-- > 0;) {
        if (zoomSlots[i].scene != nullptr && zoomSlots[i].state == HoSceneSlot::kIdle) {
            closeSlot(zoomSlots[i], false, steps);
            return;
        }
    }
    if (HoSceneSlot* item = playItemSlot(); item != nullptr && item->scene != nullptr) {
        closeSlot(*item, false, steps);
    } else if (playScene != nullptr && playScene->ownSlot.scene != nullptr) {
        closeSlot(playScene->ownSlot, false, steps);
    }
}

void HoWorld::openSlot(HoSceneSlot& slot, HoScene* scene) {
    if (scene == nullptr || scene == slot.scene) return;
    dropTakenObject();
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
    openCloseLatch = true;
    addBusy(scene, "OPEN", scene->name, nullptr, nullptr);
}

void HoWorld::closeSlot(HoSceneSlot& slot, bool immediately, int32_t steps) {
    HoScene* scene = slot.scene;
    if (scene != nullptr && scene->onClose != nullptr && scene->onClose->defined) {
        callFunction(scene->onClose, nullptr, 0);
    }
    if (immediately) {
        // The scene is gone from view at once; Is_opened follows, as it does
        // when a slot closes over time.
        if (scene != nullptr) {
            scene->variables[HO_SV_IS_OPENED] = HoValue{HoValueType::number, 0, nullptr};
            trace("closed " + nameText(scene->name));
        }
        slot.scene = nullptr;
        slot.level = 0;
        slot.state = HoSceneSlot::kIdle;
        return;
    }
    slot.state = HoSceneSlot::kClosing;
    slot.counter = 0;
    slot.steps = steps >= 1 ? steps
                 : scene != nullptr ? stepsOf(scene->number(HO_SV_CLOSE_TIME))
                                    : kFirstFadeInSteps;
    openCloseLatch = true;
    if (scene != nullptr) addBusy(scene, "CLOSE", scene->name, nullptr, nullptr);
}

void HoWorld::openSlotScene(HoSceneSlot& slot) {
    HoScene* scene = slot.scene;
    scene->variables[HO_SV_IS_OPENED] = HoValue{HoValueType::number, 1, nullptr};
    trace("opened " + nameText(scene->name));
    raiseSignal(scene, HO_SIGNAL_OPEN);
    restartIdleLoops(scene);
}

void HoWorld::stepSlot(HoSceneSlot& slot) {
    if (openCloseLatch) {
        const HoScene* active =
            activeSceneValue_ != nullptr && activeSceneValue_->type == HoValueType::scene
                ? static_cast<const HoScene*>(activeSceneValue_->object)
                : nullptr;
        for (int32_t i = 0; i < busy.count(); ++i) {
            if (busy[i].scene != nullptr && busy[i].scene == active) return;
        }
        openCloseLatch = false;
    }
    if (slot.state == HoSceneSlot::kOpening) {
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
        if (slot.counter < slot.steps) {
            slot.level = float(slot.counter) / float(slot.steps);
        } else {
            raiseSignal(slot.scene, HO_SIGNAL_OPENED);
            slot.level = 1;
            slot.state = HoSceneSlot::kIdle;
        }
    } else if (slot.state == HoSceneSlot::kClosing) {
        HoScene* scene = slot.scene;
        if (slot.counter == 0 && scene != nullptr) {
            raiseSignal(scene, HO_SIGNAL_CLOSE);
            dropTakenObject();
        }
        ++slot.counter;
        if (slot.counter < slot.steps) {
            slot.level = 1.0f - float(slot.counter) / float(slot.steps);
        } else if (slot.counter == slot.steps && scene != nullptr) {
            // The scene stays in the slot for this step, so that its script still
            // runs and its closed signal fires.
            slot.level = 0;
            raiseSignal(scene, HO_SIGNAL_CLOSED);
            scene->variables[HO_SV_IS_OPENED] = HoValue{HoValueType::number, 0, nullptr};
        } else {
            if (scene != nullptr) trace("closed " + nameText(scene->name));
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
    if (slot.scene != nullptr) zoomSlot(slot);
}

void HoWorld::zoomSlot(HoSceneSlot& slot) {
    HoScene* scene = slot.scene;
    const HoElement* anchorElement = elementOf(scene->variables[HO_SV_ZOOM_ELEMENT]);
    const HoPoint anchor = anchorElement != nullptr && anchorElement->scene != nullptr
                               ? screenPointOf(anchorElement)
                               : HoPoint{kCentreX, kCentreY};
    const float level = slot.level;
    if (playScene != nullptr && anchorElement != nullptr) {
        const float cameraScale = scene->number(HO_SV_ZOOM_CAMERA_SCALE);
        const float cameraOffset = scene->number(HO_SV_ZOOM_CAMERA_OFFSET);
        if (roundToInt(100.0f * cameraScale) != 0) {
            playScene->zoomScale = level * cameraScale + 1;
        }
        if (roundToInt(100.0f * cameraOffset) != 0) {
            playScene->zoomCentreX = kCentreX + (kCentreX - anchor.x) * level * cameraOffset;
            playScene->zoomCentreY = kCentreY + (kCentreY - anchor.y) * level * cameraOffset;
        }
    }
    const float zoom = scene->number(HO_SV_ZOOM_SCALE);
    scene->zoomScale = zoom + (1 - zoom) * level;
    scene->zoomCentreX = anchor.x + (kCentreX - anchor.x) * level;
    scene->zoomCentreY = anchor.y + (kCentreY - anchor.y) * level;
}
