// HoWorld's HUD part: the inventory bar's names, state machine, pointer
// handling, step and layout. Drawing, tooltips and the taken item are in
// scene/hud_drawing.cpp.
#include "scene/world_hud.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ksystem.h"
#include "media/config_file.h"
#include "media/resource_cache.h"
#include "media/texture.h"
#include "scene/hit_test.h"
#include "scene/hud_keys.h"
#include "scene/scene_update.h"
#include "scene/world.h"
#include "script/compiler.h"

namespace {

// Screen bounds used for the pointer's on-screen and slide-out tests and for the bar's fallback
// position when no anchor is bound.
constexpr float kScreenWidth = 1280;
constexpr float kScreenHeight = 768;
// How far an item's slide position moves toward its bar index each step, so moving one slot takes
// 25 steps.
constexpr float kSlideStep = 0.04f;
// Scroll speed per slot of distance for a forced scroll, so every forced jump takes 40 steps: 4
// slots gives 0.1 per step.
constexpr float kForcedScrollFactor = 0.025f;
constexpr float kTimeoutStep = 0.01f;
// How close the scroll position must be to the first visible index before the scroll buttons take
// clicks again.
constexpr float kScrollSettled = 0.001f;

// Reads a script value as a number, with 0 as the fallback.
float numberIn(const HoValue& value) { return numberOr(value, 0); }

// True when any zoom slot from `first` on holds a scene opened to level 1 or more.
bool fullyOpenSlot(const HoWorldFlow& flow, size_t first) {
    const auto& slots = flow.zoomSlots();
    for (size_t i = first; i < slots.size(); ++i) {
        if (slots[i].scene != nullptr && slots[i].level >= 1.0f) return true;
    }
    return false;
}

HoElement* taskElement(const HoTask* task) {
    return task != nullptr ? elementOf(task->element) : nullptr;
}

}  // namespace

// ---- The scale curve ----

float scaleCurve(const HoConfiguration* configuration, const char* factorPrefix,
                 const char* timePrefix, float ticks) {
    // Seven levels and seven cumulative times, where times count in ticks at 100 per key second.
    // Level 6 is fixed at 1, so the curve always ends at full scale.
    float levels[7];
    float times[7];
    times[0] = 0;
    for (int k = 0; k < 6; ++k) {
        levels[k] = hudKey(configuration, factorPrefix + std::to_string(k), 1.0f);
        times[k + 1] =
            times[k] + 100.0f * hudKey(configuration, timePrefix + std::to_string(k + 1), 0.5f);
    }
    levels[6] = 1;
    // Finds the first segment whose end time is at or after `ticks`. With the defaults (all levels
    // 1, times 0, 50, 100 … 300), ticks 75 falls in segment 2 with phase 90, the midpoint of its
    // ease. A NaN `ticks` passes no test and gets 1.
    for (int k = 1; k <= 6; ++k) {
        if (!(ticks <= times[k])) continue;
        const float length = times[k] - times[k - 1];
        // A segment of no length is passed over: its end level holds.
        if (!(length > 0)) return levels[k];
        // The phase runs from 0 to 180 over the segment, so (1 - cos)/2 eases from 0 to 1 between
        // the two levels.
        const float phase = 180.0f * (ticks - times[k - 1]) / length;
        return levels[k - 1] + (levels[k] - levels[k - 1]) * (1 - tableCos(phase)) / 2;
    }
    return 1;
}

// ---- Loading ----

void HoWorldHud::bindNames() {
    // Without a hud scene, every element and task stays null. The scroll and layout code then
    // works on nulls and on the screen fallbacks.
    HoScene* hud = world_.hudScene();
    if (hud != nullptr) {
        pickupBack_ = hud->findElement(intern("pickup_back"));
        pickupFront_ = hud->findElement(intern("pickup_front"));
        anchor_ = hud->findElement(intern("inventory_items"));
        // Returns the named task variable of the hud scene, or null when it is missing or holds
        // something other than a task.
        const auto task = [hud](const char* name) -> HoTask* {
            const HoValue* value = findVariable(hud->script, HO_KIND_TASK, intern(name), nullptr,
                                                nullptr, false);
            return value != nullptr && value->type == HoValueType::task
                       ? static_cast<HoTask*>(value->object)
                       : nullptr;
        };
        scrollLeft_ = task("inventory_left");
        scrollRight_ = task("inventory_right");
    }
    // The anchor's position at bind time is kept as the origin for slot positions. Item positions
    // follow the anchor as it animates.
    if (anchor_ != nullptr) {
        anchorX0_ = numberIn(anchor_->absX);
        anchorY0_ = numberIn(anchor_->absY);
    }
    HoScriptRuntime* runtime = world_.runtime();
    if (runtime == nullptr) return;
    HoScript* global = runtime->globalScript.get();
    // The last argument asks for the global cell to be created when missing. A cell that still
    // comes back null leaves the own fallback value in place.
    const auto cell = [global](const char* name) {
        return findVariable(global, HO_KIND_PLAIN, intern(name), nullptr, nullptr, true);
    };
    const auto bind = [&cell](const char* name, HoValue*& target) {
        if (HoValue* value = cell(name)) target = value;
    };
    bind("force_inventory", force_);
    bind("force_inventory_timeout", forceTimeout_);
    bind("force_inventory_position_by_item", forcePositionByItem_);
    bind("hover_inventory_ps_on_hovered_item", hoveredEffect_);
    bind("hover_inventory_ps_on_active_plus_item", plusEffect_);
    bind("?custom_plus_indication", plusIndication_);
    // A hook that is missing or undefined is skipped by callHook.
    onShow_ = definedFunction(global, intern("on_inventory_show"));
    onHide_ = definedFunction(global, intern("on_inventory_hide"));
    onSlideIn_ = definedFunction(global, intern("on_inventory_slidein"));
    onSlideOut_ = definedFunction(global, intern("on_inventory_slideout"));
    onScroll_ = definedFunction(global, intern("on_scroll_inventory"));
}

void HoWorldHud::loadHudImages() {
    const HoScene* images = world_.guiImagesScene();
    // The folder name is built from the path's length, not from a terminator.
    if (images == nullptr || images->path == nullptr) return;
    const std::string folder(images->path->name, size_t(images->path->length));
    HoResourceCache& cache = world_.resources();
    const auto load = [&](const char* file) {
        return cache.getTexture(folder + "/" + file, true, true);
    };
    itemInactive_ = load("hud_item_inactive.dds");
    itemActive_ = load("hud_item_active.dds");
    tooltipBack_ = load("hud_tooltip_back.dds");
}

HoConfiguration* HoWorldHud::configuration() const { return world_.gameConfiguration(); }

int32_t HoWorldHud::visibleSlots() const {
    // Default 8 slots, with 0 and kMaxHudSlots passed as the bounds.
    return hudCount(configuration(), "inventory_visible_items", 8, 0, kMaxHudSlots);
}

void HoWorldHud::callHook(HoFunction* hook) {
    // Hooks get no arguments. An undefined function is never called.
    if (hook != nullptr && hook->defined) callFunction(hook, nullptr, 0);
}

// Traced when the bar moves or shows: a bar that stays hidden after a scene
// switch says nothing.
void HoWorldHud::setBarState(HoBarState state) {
    // Setting the same state is a no-op, so a hook caller cannot trace twice.
    if (state == barState_) return;
    const bool quiet = barState_ == HoBarState::kUndecided && state == HoBarState::kHidden;
    barState_ = state;
    if (!quiet) world_.trace("inventory bar " + std::to_string(int32_t(state)));
}

// ---- The bar's state ----

bool HoWorldHud::shouldShowBar() const {
    const HoWorldFlow& flow = world_.flow();
    const bool itemFlying = world_.picking().itemOnTheWay();
    const HoScene* play = flow.playScene();
    if (play == nullptr) return false;
    // The checks run in priority order. A hidden-object play scene always shows the bar, and the
    // no-HUD flags beat every later reason. A forced item outranks a forced task, and an item in
    // flight shows the bar even over a non-gameplay active scene.
    if (play->hasKind(HO_SCENE_HO)) return true;
    if (play->number(HO_SV_NO_HUD) >= 0.5f || play->number(HO_SV_NO_INVENTORY) >= 0.5f) {
        return false;
    }
    const HoWorldPointer& pointer = world_.pointer();
    const HoItem* forced = itemOf(pointer.forcedItem());
    if (forced != nullptr && !forced->heldByElement()) return true;
    if (pointer.forcedTask().type == HoValueType::task) return false;
    if (itemFlying) return true;
    const HoScene* active = flow.activeScene();
    if (active != nullptr && (!active->hasKind(HO_SCENE_GAMEPLAY) ||
                              active->number(HO_SV_INVENTORY_HIDDEN) > 0.5f)) {
        return false;
    }
    if (numberIn(*force_) > 0.5f) return true;
    const HoItem* taken = itemOf(pointer.takenObject());
    if (taken != nullptr && !taken->heldByElement()) return true;
    // The last reasons to show the bar are the countdown after a pickup and the slide-out timeout,
    // which updateBarState keeps above 0.5 while the pointer lingers.
    return pickupHold_ > 0 || numberIn(*forceTimeout_) > 0.5f;
}

bool HoWorldHud::pointerInSlideOutArea() const {
    const HoConfiguration* config = configuration();
    // The band is shallow while the bar is hidden and deeper once it shows. With the defaults, the
    // bar wakes within 40 pixels of the bottom and stays while the pointer is within 140.
    const float h = barState_ == HoBarState::kHidden
                        ? hudKey(config, "inventory_y_range_in", 40)
                        : hudKey(config, "inventory_y_range_out", 140);
    const float xRange = hudKey(config, "inventory_x_range", 150);
    const HoPointerState& p = world_.pointer().state();
    // With the default 150, x must lie in (150, 1130]. This keeps the corners out of the band.
    if (!(p.x > xRange && p.x <= kScreenWidth - xRange)) return false;
    // A negative range measures from the top edge instead.
    if (h < 0) return p.y <= -h;
    return p.y >= kScreenHeight - h && p.y < kScreenHeight;
}

void HoWorldHud::updateBarState() {
    // The hovered and takeable items are this step's: the pointer handling of
    // the bar finds them again when it runs.
    hovered_ = nullptr;
    takeable_ = nullptr;
    HoWorldFlow& flow = world_.flow();
    // While the game waits, the pickup hold and the timeout freeze and the state stays put.
    if (flow.waiting()) return;
    if (pickupHold_ >= 1) --pickupHold_;
    if (numberIn(*forceTimeout_) > 0.5f) {
        // Kept on whole hundredths: fifty float steps from 1 would stop a hair
        // above 0.5 and take one more, to 0.49.
        const float next = std::round((forceTimeout_->number - kTimeoutStep) * 100.0f) / 100.0f;
        *forceTimeout_ = numberValue(next);
    }
    const HoScene* play = flow.playScene();
    const HoWorldPointer& pointer = world_.pointer();
    const HoItem* forced = itemOf(pointer.forcedItem());
    const bool forcedAllows = pointer.forcedTask().type != HoValueType::task ||
                              (forced != nullptr && !forced->heldByElement());
    // Each step the pointer is in the band, the timeout is refreshed to the configured value. A
    // forced task blocks this unless a forced item is free to fly in.
    if (play != nullptr && !play->hasKind(HO_SCENE_HO) && play->number(HO_SV_NO_HUD) < 0.5f &&
        forcedAllows && pointerInSlideOutArea()) {
        const float timeout = hudKey(configuration(), "inventory_slideout_timeout", 1);
        *forceTimeout_ = numberValue(std::max(timeout, 0.01f));
    }
    const HoScene* active = flow.activeScene();
    // The state machine pauses under a non-gameplay active scene or any fully open zoom slot. The
    // bar then keeps whatever state it had.
    if (active == nullptr || !active->hasKind(HO_SCENE_GAMEPLAY) || fullyOpenSlot(flow, 0)) return;
    const bool wanted = shouldShowBar();
    const bool anchorStill = anchor_ == nullptr || !anchor_->animating;
    switch (barState_) {
        case HoBarState::kHidden:
            if (!wanted) break;
            // Hidden moves to sliding in only when wanted. The wobble starts from the rounded
            // scroll position if inventory_wobble is nonzero.
            setBarState(HoBarState::kSlidingIn);
            wobbleOn_ = hudKey(configuration(), "inventory_wobble", 0) != 0;
            wobbleTicks_ = 0;
            wobbleOrigin_ = roundToInt(scrollPosition_);
            callHook(onSlideIn_);
            break;
        case HoBarState::kSlidingIn:
            // Sliding states end when the anchor's animation, started by the hook scripts, stops.
            // With no anchor they end on the next step.
            if (anchorStill) setBarState(HoBarState::kShown);
            break;
        case HoBarState::kShown:
            if (wanted) break;
            setBarState(HoBarState::kSlidingOut);
            callHook(onSlideOut_);
            break;
        case HoBarState::kSlidingOut:
            if (anchorStill) setBarState(HoBarState::kHidden);
            break;
        // Undecided is resolved by stepHud, not here.
        case HoBarState::kUndecided:
            break;
    }
}

// ---- The pointer over the bar ----

bool HoWorldHud::handleInventoryPointer() {
    HoWorldPointer& pointer = world_.pointer();
    HoPointerState& p = pointer.state();
    HoWorldInventory& inventory = world_.inventory();
    bool result = false;
    if (HoScene* hud = world_.hudScene()) {
        // The scroll buttons take clicks only while visible and once a scroll has settled, so a
        // click cannot land mid-scroll.
        const bool settled = std::fabs(scrollPosition_ - float(firstVisible_)) <= kScrollSettled;
        for (HoTask* button : {scrollLeft_, scrollRight_}) {
            if (HoElement* e = taskElement(button)) e->active = e->visible && settled;
        }
        // Hitting the hud scene can fire its tasks. Its result is what tells the caller the
        // pointer was taken, unless the bar claims it below.
        result = pointer.collectAndHit(hud);
    }
    const bool taken = p.takeState == HoTakeState::kTaken;
    // A right click drops the taken object and is consumed.
    if (taken && p.clicked[HoPointerState::kRight]) {
        p.clicked[HoPointerState::kRight] = false;
        pointer.dropTakenObject(true);
    }
    const HoScene* play = world_.flow().playScene();
    const bool onScreen = p.x >= 0 && p.x < kScreenWidth && p.y >= 0 && p.y < kScreenHeight;
    // The bar part runs only when the pointer, read in the anchor scene's own coordinates, hits
    // the anchor. It never runs in a hidden-object scene.
    if (play != nullptr && !play->hasKind(HO_SCENE_HO) && onScreen && anchor_ != nullptr &&
        anchor_->scene != nullptr &&
        hitTest(anchor_, {numberIn(anchor_->scene->variables[HO_SV_POINTER_X]),
                          numberIn(anchor_->scene->variables[HO_SV_POINTER_Y])})) {
        for (HoItem* item : inventory.items()) {
            HoTask* task = item->itemClickTask.type == HoValueType::task
                               ? static_cast<HoTask*>(item->itemClickTask.object)
                               : nullptr;
            if (item->heldByElement() || task == nullptr) continue;
            // An item's click task is enabled while unused pieces remain, at least one is held and
            // the item is fully visible in the bar. Tasks in any state other than enabled or
            // disabled are left alone.
            const bool enabled =
                item->total() != item->used() && item->held() >= 1 && item->barAlpha >= 1;
            const int32_t state = enabled ? HO_TASK_ENABLED : HO_TASK_DISABLED;
            if (task->state != state &&
                (task->state == HO_TASK_ENABLED || task->state == HO_TASK_DISABLED)) {
                setTaskState(task, state);
            }
        }
        if (barState_ == HoBarState::kSlidingIn || barState_ == HoBarState::kShown) {
            // The hit width defaults to the slot width. Each box is centred on the item's laid-out
            // (x, y).
            const float w = hudKey(configuration(), "inventory_click_width",
                                   hudKey(configuration(), "inventory_slot_width", 80));
            for (HoItem* item : inventory.bar()) {
                const auto* task = item->itemClickTask.type == HoValueType::task
                                       ? static_cast<const HoTask*>(item->itemClickTask.object)
                                       : nullptr;
                if (task == nullptr || task->state != HO_TASK_ENABLED) continue;
                if (!(p.x >= item->x - w / 2 && p.x < item->x + w / 2 &&
                      p.y >= item->y - item->height / 2 && p.y < item->y + item->height / 2)) {
                    continue;
                }
                // The first enabled item under the pointer ends the search. A used-up item, or any
                // item while an object is taken, gets no hover.
                if (item->total() == item->used() || taken) break;
                // Clearing the targets keeps the scenes below from reacting to this pointer.
                p.targets = {};
                const HoItem* forced = itemOf(pointer.forcedItem());
                // A forced item limits hover to itself. The item becomes takeable only when it has
                // pieces held and none in flight.
                if (forced == nullptr || forced == item) {
                    hovered_ = item;
                    if (item->element != nullptr) result = true;
                    if (item->held() > 0 && item->inFlight == 0) takeable_ = item;
                }
                break;
            }
        }
        if (p.clicked[HoPointerState::kLeft] && taken) {
            const HoItem* takenItem = itemOf(pointer.takenObject());
            // A left click while holding something drops it over empty bar space or over the same
            // item. Over empty space the click is also consumed.
            if (takeable_ == nullptr || takeable_ == takenItem) {
                pointer.dropTakenObject();
                p.targets = {};
            }
            if (takeable_ == nullptr) p.clicked[HoPointerState::kLeft] = false;
        }
        if (p.clicked[HoPointerState::kLeft] && takeable_ != nullptr) {
            // A left click on a takeable item hits the inventory scene. If any target fired there,
            // the click is consumed and the pointer counts as taken.
            pointer.collectAndHit(world_.inventoryScene());
            const bool fired = std::ranges::any_of(
                p.targets, [](const HoPointerTarget& t) { return t.fired != nullptr; });
            if (fired) {
                p.clicked[HoPointerState::kLeft] = false;
                result = true;
            }
        }
    }
    const HoElement* clicked = p.target(HoTargetKind::kClick).fired;
    // A fired click on a scroll button's element calls the scroll hook, then shifts by
    // inventory_scroll_step (default 5).
    if (clicked != nullptr && clicked == taskElement(scrollLeft_)) {
        callHook(onScroll_);
        scrollBy(-hudCount(configuration(), "inventory_scroll_step", 5, 0, kMaxHudSlots));
    } else if (clicked != nullptr && clicked == taskElement(scrollRight_)) {
        callHook(onScroll_);
        scrollBy(hudCount(configuration(), "inventory_scroll_step", 5, 0, kMaxHudSlots));
    }
    return result;
}

void HoWorldHud::scrollBy(int32_t slots) {
    // Scrolling left clamps only at 0.
    if (slots < 0) {
        firstVisible_ = std::max(0, firstVisible_ + slots);
        return;
    }
    // Scrolling right stops where the last item fills the last slot. For example, 12 items, 8
    // slots and first 0 with a step of 5 gives 4. A bar shorter than the window clamps to 0.
    const int32_t last = int32_t(world_.inventory().bar().size()) - visibleSlots();
    firstVisible_ = std::max(0, std::min(last, firstVisible_ + slots));
}

// ---- The steps ----

void HoWorldHud::stepHud() {
    HoWorldFlow& flow = world_.flow();
    // After a reset, the bar jumps straight to shown or hidden with no slide. The show or hide
    // hook is called once.
    if (barState_ == HoBarState::kUndecided) {
        const bool wanted = shouldShowBar();
        setBarState(wanted ? HoBarState::kShown : HoBarState::kHidden);
        callHook(wanted ? onShow_ : onHide_);
    }
    const HoScene* play = flow.playScene();
    if (play != nullptr && play->number(HO_SV_NO_HUD) < 0.5f && flow.activeScene() != nullptr) {
        if (!play->hasKind(HO_SCENE_HO)) {
            world_.inventory().updatePresence();
            stepWobble();
        }
        const auto& slots = flow.zoomSlots();
        // Zoom slots after the first that are fully open and not passive pause the picking
        // animations.
        const bool covered = std::any_of(slots.begin() + 1, slots.end(), [](const HoSceneSlot& s) {
            return s.scene != nullptr && s.level >= 1.0f &&
                   s.scene->number(HO_SV_IS_PASSIVE_SCENE) <= 0.5f;
        });
        if (!covered) world_.picking().step();
    }
    // Bursts and the tooltip clock advance every step, HUD or not.
    world_.rendering().stepBursts();
    ++tooltipAge_;
    if (tooltipFadeOut_ > 0) --tooltipFadeOut_;
}

void HoWorldHud::stepWobble() {
    if (!wobbleOn_) return;
    ++wobbleTicks_;
    const HoConfiguration* config = configuration();
    float curve = 0;
    // The wobble lasts one pass of the scale curve plus a stagger per slot. With the defaults (8
    // slots, step 0.07, six times of 0.5) that is about 49 + 300 = 349 ticks.
    for (int k = 1; k <= 6; ++k) {
        curve += hudKey(config, "inventory_wobble_scale_time_" + std::to_string(k), 0.5f);
    }
    const float step = std::max(hudKey(config, "inventory_wobble_step", 0.07f), 0.0f);
    if (float(wobbleTicks_) > float(visibleSlots() - 1) * step * 100 + 100 * curve) {
        wobbleOn_ = false;
    }
}

void HoWorldHud::stepInventory() {
    const HoConfiguration* config = configuration();
    // The tuning values are cached here each step for layoutItem.
    itemSize_ = hudKey(config, "inventory_item_size", 80);
    slotWidth_ = hudKey(config, "inventory_slot_width", 80);
    upscaleStep_ = hudKey(config, "inventory_upscale_speed", 3) * 0.01f;
    effectThreshold_ = hudKey(config, "inventory_upscale_ps_factor", 0.5f);
    const HoScene* play = world_.flow().playScene();
    if (play == nullptr || play->hasKind(HO_SCENE_HO)) return;
    const int32_t v = visibleSlots();
    // A forced item is brought into the window by the least shift. For example, with 8 slots,
    // first 0 and index 10, first becomes 3. The request is cleared after one use.
    if (const HoItem* item = itemOf(*forcePositionByItem_)) {
        const int32_t i = item->barIndex;
        int32_t first = firstVisible_;
        if (i >= 0 && i < first) {
            first = i;
        } else if (i >= first + v) {
            first = i - v + 1;
        }
        if (first != firstVisible_) {
            scrollSpeed_ = float(std::abs(first - firstVisible_)) * kForcedScrollFactor;
            firstVisible_ = first;
        }
        *forcePositionByItem_ = kNoneValue;
    }
    // A forced speed holds until the scroll arrives. Otherwise inventory_scroll_speed (default
    // 0.15 slots per step) applies.
    const float speed = scrollSpeed_ > 0 ? scrollSpeed_ : hudKey(config, "inventory_scroll_speed", 0.15f);
    const float target = float(firstVisible_);
    // The forced speed is dropped only on the step after arrival.
    if (scrollPosition_ == target) {
        scrollSpeed_ = 0;
    } else if (scrollPosition_ < target) {
        scrollPosition_ = std::min(scrollPosition_ + speed, target);
    } else {
        scrollPosition_ = std::max(scrollPosition_ - speed, target);
    }
    // Layout comes before the inventory scene's update, then the buttons follow the new first
    // index.
    for (HoItem* item : world_.inventory().bar()) layoutItem(item);
    if (HoScene* inventory = world_.inventoryScene()) {
        inventory->stepping = true;
        stepScene(inventory, false);
    }
    updateScrollButtons();
}

void HoWorldHud::updateScrollButtons() {
    const HoWorldFlow& flow = world_.flow();
    const HoScene* play = flow.playScene();
    const HoScene* active = flow.activeScene();
    // The buttons show only when there is something to scroll in that direction and the HUD and
    // inventory are allowed.
    const bool allowed = play != nullptr && play->number(HO_SV_NO_HUD) < 0.5f &&
                         (active == nullptr || active->number(HO_SV_NO_INVENTORY) < 0.5f);
    const int32_t length = int32_t(world_.inventory().bar().size());
    const bool left = allowed && firstVisible_ > 0;
    const bool right = allowed && firstVisible_ + visibleSlots() < length;
    const auto apply = [](HoElement* element, bool shown, std::optional<bool>& was) {
        // An empty optional never equals a bool, so the first call always shows or hides each
        // button. Later calls act only on change.
        if (shown == was) return;
        was = shown;
        if (shown) {
            showElement(element);
        } else {
            hideElement(element);
        }
    };
    apply(taskElement(scrollLeft_), left, leftShown_);
    apply(taskElement(scrollRight_), right, rightShown_);
}

void HoWorldHud::layoutItem(HoItem* item) {
    if (item == nullptr) return;
    const int32_t v = visibleSlots();
    // Items follow the anchor's current position. Without an anchor they sit at the screen's
    // bottom centre.
    const float c = anchor_ != nullptr ? numberIn(anchor_->absX) : kScreenWidth / 2;
    const float b = anchor_ != nullptr ? numberIn(anchor_->absY) : kScreenHeight - itemSize_ / 2;
    const float x0 = anchor_ != nullptr ? anchorX0_ : c;
    const float y0 = anchor_ != nullptr ? anchorY0_ : b;
    // The offset of slot 0 from the centre. With 8 slots of 80 it is -280, so slots run from c-280
    // to c+280.
    const float h = v >= 1 ? slotWidth_ * float(1 - v) / 2 : 0.0f;
    const float index = float(item->barIndex);
    if (item->slidePosition < index) {
        item->slidePosition = std::min(item->slidePosition + kSlideStep, index);
    } else {
        item->slidePosition = std::max(item->slidePosition - kSlideStep, index);
    }
    // The offset from the scroll position picks the visible slot, and may be fractional during
    // slides and scrolls.
    const float d = item->slidePosition - scrollPosition_;
    item->x = float(roundToInt(c + h + d * slotWidth_));
    item->y = float(roundToInt(b));
    item->width = item->height = float(roundToInt(itemSize_));
    // The slot position uses the target first index and the anchor's origin, not the animated
    // values.
    item->slotX = float(roundToInt(slotWidth_ * float(item->barIndex - firstVisible_) + h + x0));
    item->slotY = float(roundToInt(y0));
    const float last = float(v - 1);
    // Alpha is full inside the window and fades over half a slot at each edge. For example, d =
    // -0.25 gives 0.5 and d = v - 0.75 gives 0.5.
    if (d >= 0 && d <= last) {
        item->barAlpha = 1;
    } else if (d >= -0.5f && d < 0) {
        item->barAlpha = (d + 0.5f) * 2;
    } else if (d > last && d <= float(v) - 0.5f) {
        item->barAlpha = (float(v) - 0.5f - d) * 2;
    } else {
        item->barAlpha = 0;
    }
    const HoValue& taken = world_.pointer().takenObject();
    // An item grows while hovered and not on the pointer, and shrinks otherwise. The value is held
    // in [0, 1].
    if (item == hovered_ && taken.object != item) {
        item->upscale = std::min(item->upscale + upscaleStep_, 1.0f);
    } else {
        item->upscale = std::max(item->upscale - upscaleStep_, 0.0f);
    }
    item->effectOn = false;
    const HoScene* active = world_.flow().activeScene();
    if (active != nullptr && active->number(HO_SV_INVENTORY_HIDDEN) <= 0.5f &&
        barState_ == HoBarState::kShown) {
        // The plus effect reads isActive from the replacement when that replacement has its own
        // item scene.
        const HoItem& deciding = item->replacement != nullptr && item->replacement->itemScene != nullptr
                                     ? *item->replacement
                                     : *item;
        const bool hoverRule = numberIn(*hoveredEffect_) > 0.5f && item == hovered_ &&
                               item->upscale >= effectThreshold_;
        const bool plusRule = numberIn(*plusEffect_) > 0.5f && item->itemScene != nullptr &&
                              numberIn(deciding.isActive) >= 0.5f &&
                              numberIn(*plusIndication_) >= 0.5f;
        item->effectOn = hoverRule || plusRule;
    }
    // The element is drawn at the laid-out position, not its own.
    if (HoElement* e = item->element) {
        e->overridesPosition = true;
        e->overrideX = item->x;
        e->overrideY = item->y;
    }
    // The hover particles follow (x, y) and emit while the effect is on, once
    // the particle layer gives items their instances.
    if (item->popupDuration > 0 && ++item->popupAge >= item->popupDuration) {
        item->popupAge = item->popupDuration = 0;
    }
}

// Clamps at 0 so the window never starts before the first item.
void HoWorldHud::lowerFirstVisible(int32_t d) { firstVisible_ = std::max(0, firstVisible_ - d); }

void HoWorldHud::resetHud() {
    hideElement(pickupBack_);
    hideElement(pickupFront_);
    pickupHold_ = 0;
    *forceTimeout_ = numberValue(0);
    // Undecided makes the next stepHud choose shown or hidden outright.
    barState_ = HoBarState::kUndecided;
}

// ---- The pointer ----

HoSymbol* HoWorldHud::itemPointerName() const {
    // The takeable item wins over the hovered one. Both are cleared at the start of every
    // updateBarState.
    const HoItem* item = takeable_ != nullptr ? takeable_ : hovered_;
    if (item == nullptr) return nullptr;
    // The symbols are interned once, on the first call.
    static HoSymbol* const kLook = intern("look");
    static HoSymbol* const kPick = intern("pick");
    return item->itemScene != nullptr ? kLook : kPick;
}

void HoWorldHud::showTakenItem(const HoValue& item) {
    // Zeroing both presence and its target takes the item out of the bar at once, with no fade.
    if (HoItem* taken = itemOf(item)) taken->presence = taken->presenceTarget = 0;
}

void HoWorldHud::returnTakenItem(const HoValue& item) {
    world_.inventory().showAtOnce(itemOf(item));
}
