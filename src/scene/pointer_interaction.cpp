// HoWorld's pointer interaction: the button edges of a step, the collect pass
// and the hit search that find the pointer targets, the per-task check's
// branches that mark and run tasks, the hover state, and the taken object.
//
// A target is found in two passes over one scene. The collect pass runs the
// scene's script update in collect mode: the per-task check (task_check.cpp)
// hands every enabled task with a do block and an element to collectTask, which
// marks the element (click, way or use) and makes the task its handler. The hit
// search then walks the scene's elements nearest first and stops at the first
// marked element under the pointer: that element becomes the target of its
// kind, and it fires when its handler task's event (click, press, release,
// drag) happened in this step. Later in the same step the scripts' ordinary
// update gives every task the check again, and executeTask runs the task whose
// element fired; `handled` lets one task at most run per step.
#include <algorithm>
#include <cmath>

#include "scene/hit_test.h"
#include "scene/scene.h"
#include "scene/scene_builtins.h"
#include "scene/world.h"
#include "script/compiler.h"
#include "script/runtime.h"
#include "script/symbol.h"

namespace {

using Kind = HoTargetKind;
constexpr int kLeft = HoPointerState::kLeft;

// How far the pointer moves with the left button held before it drags, in
// logical pixels along x or y.
constexpr float kDragDistance = 10;
constexpr float kScreenWidth = 1280;
constexpr float kScreenHeight = 768;

struct PointerNames {
    HoSymbol* press = intern("press");
    HoSymbol* release = intern("release");
    HoSymbol* drag = intern("drag");
    HoSymbol* click = intern("click");
    HoSymbol* look = intern("look");
    HoSymbol* use = intern("use");
    HoSymbol* onHoverBegin = intern("on_hover_begin");
    HoSymbol* onHovering = intern("on_hovering");
    HoSymbol* onHoverEnd = intern("on_hover_end");
    HoSymbol* isForcedTask = intern("is_forced_task");
    HoSymbol* noCentre = intern("Taken_no_center_on_pointer");
};

const PointerNames& names() {
    static const PointerNames kNames;
    return kNames;
}

bool takeable(const HoValue& value) {
    return (value.type == HoValueType::element || value.type == HoValueType::item) &&
           value.object != nullptr;
}

bool sameObject(const HoValue& a, const HoValue& b) {
    return a.type == b.type && a.object == b.object && a.object != nullptr;
}

float taskNumber(const HoTask* task, const HoSymbol* name) {
    const HoValue* value = task->properties.find(name);
    return value != nullptr ? numberOr(*value, 0) : 0.0f;
}

// The function a task's custom property holds, when it is defined.
HoFunction* taskFunction(HoTask* task, const HoSymbol* name) {
    const HoValue* value = task->properties.findProperty(name, false);
    if (value == nullptr || value->type != HoValueType::function || value->object == nullptr) {
        return nullptr;
    }
    auto* function = static_cast<HoFunction*>(value->object);
    return function->defined || function->native ? function : nullptr;
}

// The scene a way leads to: the element's portal scene, else the task's target
// scene when it is a main scene, a zoom scene or an item scene, else none.
const HoScene* wayDestination(const HoElement* element, const HoValue& target) {
    if (element->portalScene != nullptr) return element->portalScene;
    const auto* scene = static_cast<const HoScene*>(target.object);
    constexpr uint16_t kDestinations = HO_SCENE_MAIN | HO_SCENE_ZOOM_SCENE | HO_SCENE_ITEM;
    return scene != nullptr && scene->hasKind(kDestinations) ? scene : nullptr;
}

// A way is open unless its destination is blocked (is_blocked above 0.001); a
// task marked is_forced_task passes a blocked scene.
bool wayOpen(HoTask* task, const HoScene* destination) {
    if (taskNumber(task, names().isForcedTask) >= 0.01f) return true;
    if (destination == nullptr) return true;
    const HoValue& blocked = destination->variables[HO_SV_IS_BLOCKED];
    return blocked.type != HoValueType::number || blocked.number <= 0.001f;
}

// The ten overlay slots a scene opens in by its Layer (the flow's zoom-zone
// slots): while one shows its scene fully open, the HUD gets no pointer.
bool layerSlotFullyOpen(const HoWorldFlow& flow) {
    return std::ranges::any_of(flow.zoomSlots(), [](const HoSceneSlot& slot) {
        return slot.scene != nullptr && slot.level >= 1.0f;
    });
}

bool onScreen(float x, float y) {
    return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

}  // namespace

// ---- Set-up ----

void HoWorldPointer::bindVariables() {
    HoScriptRuntime* runtime = world_.runtime();
    if (runtime == nullptr) return;
    HoScript* global = runtime->globalScript.get();
    const auto cell = [global](const char* name) {
        return findVariable(global, HO_KIND_PLAIN, intern(name), nullptr, nullptr, true);
    };
    if (HoValue* taken = cell("Taken_object")) takenObject_ = taken;
    if (HoValue* old = cell("Old_taken_object")) oldTakenObject_ = old;
    if (const HoValue* task = cell("forced_task")) forcedTask_ = task;
    if (const HoValue* item = cell("forced_item")) forcedItem_ = item;
}

void HoWorldPointer::lookupRootFunctions() {
    HoScriptRuntime* runtime = world_.runtime();
    if (runtime == nullptr) return;
    HoScript* global = runtime->globalScript.get();
    const auto find = [global](HoSceneHook hook) {
        return definedFunction(global, intern(sceneHookName(hook)));
    };
    hooks_.objectTaken = find(HoSceneHook::objectTaken);
    hooks_.objectUntaken = find(HoSceneHook::objectUntaken);
    hooks_.dummyClick = find(HoSceneHook::dummyClick);
    hooks_.waitingClick = find(HoSceneHook::waitingClick);
    hooks_.invalidUse = find(HoSceneHook::invalidUse);
}

void HoWorldPointer::callHook(HoFunction* hook, HoValue* arguments, int32_t count) {
    if (hook != nullptr && (hook->defined || hook->native)) callFunction(hook, arguments, count);
}

// ---- The stages of a step ----

void HoWorldPointer::pointerReset() {
    HoPointerState& s = state_;
    s.handled = false;
    s.clickOnNothing = false;
    s.targets = {};
    s.usingObject = kNoneValue;
    *oldTakenObject_ = kNoneValue;
    s.previousHoverTask = s.hoverTask;
    s.hoverTask = nullptr;
    s.hoveredElement = nullptr;
    takeButtonEdges();
    if (s.pressed[kLeft]) {
        s.dragging = false;
        s.pressX = s.x;
        s.pressY = s.y;
    } else if (!s.held[kLeft]) {
        s.dragging = false;
    } else if (std::fabs(s.x - s.pressX) > kDragDistance ||
               std::fabs(s.y - s.pressY) > kDragDistance) {
        s.dragging = true;
    }
    std::copy(std::begin(s.pressed), std::end(s.pressed), std::begin(s.clicked));
    useListCount_ = 0;
    syncTaken();
}

void HoWorldPointer::takeButtonEdges() {
    HoWorldInput& input = world_.input();
    input.takeButtonEdges(state_.pressed, state_.released);
    state_.held[0] = input.state().buttonDown[0];
    state_.held[1] = input.state().buttonDown[1];
}

// Taken_object is the scripts' too: what it holds now is what is taken.
void HoWorldPointer::syncTaken() {
    const HoValue& taken = *takenObject_;
    state_.takeState = takeable(taken) ? HoTakeState::kTaken : HoTakeState::kNothing;
    state_.takenElement = elementOf(taken);
}

void HoWorldPointer::pointerDispatch() {
    world_.hud().updateBarState();
    const bool waiting = world_.flow().waiting();
    if (!waiting) dispatchToScenes();
    keepTargetsWithTasks();
    const HoPointerState& s = state_;
    const bool anyTarget = s.target(Kind::kClick).element != nullptr ||
                           s.target(Kind::kWay).element != nullptr ||
                           s.target(Kind::kUse).element != nullptr;
    // A click on nothing with something taken drops it in the follow-up and is
    // used up by that. While the game waits, the click stays a waiting click.
    if (!waiting && !anyTarget && s.takeState == HoTakeState::kTaken && s.clicked[kLeft]) {
        state_.clickOnNothing = true;
        state_.clicked[kLeft] = false;
    }
}

// The scenes the player can act on, in their order: a menu or other system
// scene shown in a slot, the HUD and inventory bar, the scene of play.
bool HoWorldPointer::dispatchToScenes() {
    HoWorldFlow& flow = world_.flow();
    HoScene* active = flow.activeScene();
    if (active == nullptr) return false;
    const bool ofPlay = active->hasKind(HO_SCENE_PLAY | HO_SCENE_ZOOM_ZONE | HO_SCENE_ITEM);
    if (!ofPlay && collectAndHit(active)) return true;
    const HoScene* play = flow.playScene();
    if (play != nullptr && play->number(HO_SV_NO_HUD) < 0.5f &&
        active->number(HO_SV_NO_INVENTORY) < 0.5f && !layerSlotFullyOpen(flow) &&
        world_.hud().handleInventoryPointer()) {
        return true;
    }
    return ofPlay && collectAndHit(active);
}

// Click, way and use targets need a handler task; the last of them with one
// is what the pointer hovers.
void HoWorldPointer::keepTargetsWithTasks() {
    for (const Kind kind : {Kind::kClick, Kind::kWay, Kind::kUse}) {
        HoPointerTarget& target = state_.target(kind);
        if (target.element == nullptr) continue;
        if (target.element->handlerTask == nullptr) {
            target = {};
            continue;
        }
        state_.hoverTask = target.element->handlerTask;
        state_.hoveredElement = target.element;
    }
}

void HoWorldPointer::pointerFollowUp() {
    const bool waiting = world_.flow().waiting();
    if (!waiting && state_.clickOnNothing && !state_.handled) dropTakenObject();
    if (state_.clicked[kLeft] && !state_.handled) {
        callHook(waiting ? hooks_.waitingClick : hooks_.dummyClick, nullptr, 0);
    }
}

// ---- Collect pass and hit search ----

bool HoWorldPointer::collectAndHit(HoScene* scene) {
    if (scene == nullptr || scene->script == nullptr) return false;
    for (HoElement* e : scene->elements) {
        if (e == nullptr) continue;
        e->markedClick = e->markedWay = e->markedUse = e->markedDrag = false;
        e->handlerTask = nullptr;
    }
    HoScriptRuntime* runtime = world_.runtime();
    const bool collecting = runtime->collectMode;
    runtime->collectMode = true;
    updateScript(scene->script);
    runtime->collectMode = collecting;
    bool found = false;
    hitSearch(scene, &found);
    return found;
}

// Nearest first; elements no task marked do not stop the search. The taken
// element hangs at the pointer and is never its own target.
void HoWorldPointer::hitSearch(HoScene* scene, bool* found) {
    if (!onScreen(state_.x, state_.y)) return;
    const HoPoint p{numberOr(scene->variables[HO_SV_POINTER_X], 0),
                    numberOr(scene->variables[HO_SV_POINTER_Y], 0)};
    const bool taken = state_.takeState == HoTakeState::kTaken;
    for (HoElement* e : scene->elements) {
        if (e == nullptr || !e->visible || e == state_.takenElement) continue;
        const bool clickOrWay = e->markedClick || e->markedWay;
        if (!(e->markedUse || clickOrWay) || !hitTest(e, p)) continue;
        // With nothing taken, an element that can also be clicked (or followed)
        // is clicked; its use waits for something to be taken.
        if (e->markedUse && (taken || !clickOrWay)) {
            setTarget(taken && inTakenUseList(e) ? Kind::kUse : Kind::kOtherUse, e);
        } else {
            setTarget(e->markedClick ? Kind::kClick : Kind::kWay, e);
        }
        *found = true;
        return;
    }
}

// Whether the event of the element's handler task happened in this step.
bool HoWorldPointer::fires(const HoElement* element) const {
    const HoTask* task = element->handlerTask;
    const HoSymbol* type =
        task != nullptr && task->info != nullptr ? task->info->clickType : nullptr;
    const PointerNames& n = names();
    if (type == n.press) return state_.pressed[kLeft];
    if (type == n.release) return state_.released[kLeft];
    if (type == n.drag) return state_.dragging;
    return state_.clicked[kLeft];
}

void HoWorldPointer::setTarget(HoTargetKind kind, HoElement* element) {
    HoPointerTarget& target = state_.target(kind);
    target.element = element;
    target.fired = fires(element) ? element : nullptr;
    if (kind == Kind::kUse && target.fired != nullptr) state_.usingObject = *takenObject_;
}

// ---- Use lists ----

HoUseList& HoWorldPointer::useListFor(const HoValue& object) {
    for (size_t i = 0; i < useListCount_; ++i) {
        if (sameObject(useLists_[i].object, object)) return useLists_[i];
    }
    if (useListCount_ == useLists_.size()) useLists_.emplace_back();
    HoUseList& list = useLists_[useListCount_++];
    list.object = object;
    list.elements.clear();
    return list;
}

const HoUseList* HoWorldPointer::useListOf(const HoValue& object) const {
    for (size_t i = 0; i < useListCount_; ++i) {
        if (sameObject(useLists_[i].object, object)) return &useLists_[i];
    }
    return nullptr;
}

bool HoWorldPointer::inTakenUseList(const HoElement* element) const {
    const HoUseList* list = useListOf(*takenObject_);
    return list != nullptr && std::ranges::find(list->elements, element) != list->elements.end();
}

// ---- The per-task check's branches ----

void HoWorldPointer::collectTask(HoTask* task, HoElement* element, const HoValue& target) {
    const bool taken = state_.takeState == HoTakeState::kTaken;
    const bool offered = element->visible && element->active && element != state_.takenElement;
    if (target.type == HoValueType::none) {
        if (!offered) return;
        element->markedClick = true;
        if (task->info->clickType == names().drag) element->markedDrag = true;
        if (!taken) element->handlerTask = task;
    } else if (target.type == HoValueType::scene) {
        if (!offered || !wayOpen(task, wayDestination(element, target))) return;
        element->markedWay = true;
        if (!taken) element->handlerTask = task;
    } else {
        if (!element->visible) return;
        HoValue list = target;
        asList(task->script, &list, &members_);
        for (const HoValue* member : members_) {
            if (member == nullptr || !takeable(*member)) continue;
            HoUseList& uses = useListFor(*member);
            if (std::ranges::find(uses.elements, element) == uses.elements.end()) {
                uses.elements.push_back(element);
            }
            element->markedUse = true;
            // With nothing taken a click or way of the element keeps the pointer.
            const bool clickOrWay = element->markedClick || element->markedWay;
            if (taken || element->handlerTask == nullptr || !clickOrWay) {
                element->handlerTask = task;
            }
        }
    }
}

bool HoWorldPointer::executionPending() const {
    if (state_.hoverTask != nullptr) return true;
    return std::ranges::any_of(state_.targets,
                               [](const HoPointerTarget& t) { return t.fired != nullptr; });
}

void HoWorldPointer::executeTask(HoTask* task, HoElement* element, const HoValue& target) {
    if (task == state_.hoverTask) hover(task);
    if (state_.handled) return;
    HoScriptRuntime* runtime = world_.runtime();
    if (target.type == HoValueType::none || target.type == HoValueType::scene) {
        const Kind kind = target.type == HoValueType::none ? Kind::kClick : Kind::kWay;
        if (element != state_.target(kind).fired) return;
        state_.handled = true;
        runTask(task);
        return;
    }
    if (element == state_.target(Kind::kUse).fired) {
        HoValue list = target;
        asList(task->script, &list, &members_);
        const bool accepts = std::ranges::any_of(members_, [this](const HoValue* member) {
            return member != nullptr && sameObject(*member, state_.usingObject);
        });
        if (!accepts) return;
        state_.handled = true;
        const HoValue previousItem = runtime->itemValue;
        runtime->itemValue = state_.usingObject;
        runTask(task);
        runtime->itemValue = previousItem;
    } else if (element == state_.target(Kind::kOtherUse).fired) {
        state_.handled = true;
        callHook(hooks_.invalidUse, nullptr, 0);
    }
}

// ---- Hovering ----

void HoWorldPointer::hover(HoTask* task) {
    const PointerNames& n = names();
    if (!task->isHovered) {
        task->isHovered = true;
        if (HoFunction* begin = taskFunction(task, n.onHoverBegin)) callFunction(begin, nullptr, 0);
    }
    if (HoFunction* hovering = taskFunction(task, n.onHovering)) {
        HoValue last = numberValue(0);
        callFunction(hovering, &last, 1);
    }
}

void HoWorldPointer::endHovers(HoScript* script) {
    if (script == nullptr) return;
    const PointerNames& n = names();
    // By index: a hover function may make new tasks no more, but it may run
    // anything else.
    for (size_t i = 0; i < script->tasks.size(); ++i) {
        HoTask* task = script->tasks[i];
        if (!task->isHovered || task == state_.hoverTask) continue;
        task->isHovered = false;
        if (HoFunction* hovering = taskFunction(task, n.onHovering)) {
            HoValue last = numberValue(1);
            callFunction(hovering, &last, 1);
        }
        if (HoFunction* end = taskFunction(task, n.onHoverEnd)) callFunction(end, nullptr, 0);
    }
}

// ---- The taken object ----

void HoWorldPointer::takeObject(const HoValue& object, int32_t flag) {
    if (!takeable(object)) return;
    const HoValue taking = object;  // `object` may be Taken_object itself
    dropTakenObject();
    *takenObject_ = taking;
    HoPointerState& s = state_;
    s.takeState = HoTakeState::kTaken;
    s.takenElement = elementOf(taking);
    s.grabOffsetX = s.grabOffsetY = 0;
    s.takeX = s.x;
    s.takeY = s.y;
    if (taking.type == HoValueType::item) world_.hud().showTakenItem(taking);
    HoElement* e = s.takenElement;
    if (e != nullptr && e->scene != nullptr &&
        customNumber(*e, names().noCentre) > 0.5f) {
        s.grabOffsetX = numberOr(e->absX, 0) - numberOr(e->scene->variables[HO_SV_POINTER_X], 0);
        s.grabOffsetY = numberOr(e->absY, 0) - numberOr(e->scene->variables[HO_SV_POINTER_Y], 0);
    }
    HoValue argument = numberValue(flag > 0 ? 1.0f : 0.0f);
    callHook(hooks_.objectTaken, &argument, 1);
}

void HoWorldPointer::dropTakenObject(bool byRightClick) {
    if (!takeable(*takenObject_)) {
        syncTaken();
        return;
    }
    const HoValue dropped = *takenObject_;
    *oldTakenObject_ = dropped;
    if (dropped.type == HoValueType::item) world_.hud().returnTakenItem(dropped);
    *takenObject_ = kNoneValue;
    state_.takeState = HoTakeState::kNothing;
    state_.takenElement = nullptr;
    state_.grabOffsetX = state_.grabOffsetY = 0;
    HoValue argument = numberValue(byRightClick ? 1.0f : 0.0f);
    callHook(hooks_.objectUntaken, &argument, 1);
}

// ---- The pointer's name ----

// What lies under the pointer names it: the target a task offers there, by the
// task's own pointer name when it (or its parent task) has one.
HoSymbol* HoWorldPointer::hoverPointerName() const {
    const PointerNames& n = names();
    const auto nameOf = [](const HoElement* element, HoSymbol* fallback) {
        for (const HoTask* task = element->handlerTask; task != nullptr; task = task->parent) {
            HoSymbol* name = symbolOf(&task->pointer);
            if (name != nullptr && name->length > 0) return name;
        }
        return fallback;
    };
    const HoPointerState& s = state_;
    if (const HoElement* e = s.target(Kind::kOtherUse).element) return nameOf(e, n.use);
    if (const HoElement* e = s.target(Kind::kWay).element) return nameOf(e, n.look);
    if (s.takeState == HoTakeState::kTaken) {
        if (const HoElement* e = s.target(Kind::kUse).element) return nameOf(e, n.use);
    }
    if (const HoElement* e = s.target(Kind::kClick).element) return nameOf(e, n.click);
    return n.click;
}
