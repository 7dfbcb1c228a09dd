// HoWorld's hint engine: offers into the eight lists, the search across
// scenes, the item fallback and the pick.
#include "scene/world_hints.h"

#include <algorithm>
#include <cstring>

#include "scene/hud_keys.h"
#include "scene/task_check.h"
#include "scene/world.h"
#include "script/array.h"
#include "script/compiler.h"

namespace {

// Levels (Show_hint × 10) of the lists.
constexpr int32_t kUrgent = 30;
// Levels are Show_hint times ten, rounded in offer: a Show_hint of 2 gives 20 and lands in list 1,
// 0.6 gives 6 and lands in a normal list, and anything below 0.6 goes to lists 5 or 7.
constexpr int32_t kHigh = 20;
constexpr int32_t kNormal = 6;
// A way whose Show_hint reaches this is offered itself instead of followed.
constexpr float kOfferWayItself = 1.999f;
// A scene whose IS_BLOCKED number is above this is neither queued for the search nor entered
// through a way.
constexpr float kBlocked = 0.001f;

// Compares only the prefix's bytes against name->name using the symbol's stored length, so the
// name needs no terminator; a null name never matches.
bool startsWith(const HoSymbol* name, const char* prefix) {
    const size_t length = std::strlen(prefix);
    return name != nullptr && size_t(name->length) >= length &&
           std::memcmp(name->name, prefix, length) == 0;
}

bool contains(const std::vector<HoTask*>& list, const HoTask* task) {
    return std::ranges::find(list, task) != list.end();
}

// Yields null for any value that is not a task, so callers can test the result instead of the
// type.
HoTask* taskOf(const HoValue& value) {
    return value.type == HoValueType::task ? static_cast<HoTask*>(value.object) : nullptr;
}

HoScene* sceneOf(const HoValue& value) {
    return value.type == HoValueType::scene ? static_cast<HoScene*>(value.object) : nullptr;
}

// A task without info counts as not a task; offerWay and passBlockers then treat it like an
// action.
bool isTask(const HoTask* task) { return task->info != nullptr && task->info->isTask; }

// The blocker that holds the task back: its own, or its parent's when it has none.
const HoValue& blockerOf(const HoTask* task) {
    // Falls back only one level: a parent's blocker is used when the task's own is none, and the
    // grandparent is never consulted.
    if (task->blocker.type == HoValueType::none && task->parent != nullptr) {
        return task->parent->blocker;
    }
    return task->blocker;
}

bool blocked(const HoScene* scene) { return scene->number(HO_SV_IS_BLOCKED) > kBlocked; }

}  // namespace

// Leaves showHint_ unchanged when there is no runtime or Show_hint cannot be found.
void HoWorldHints::bindVariables() {
    HoScriptRuntime* runtime = world_.runtime();
    if (runtime == nullptr) return;
    if (HoValue* cell = findVariable(runtime->globalScript.get(), HO_KIND_PLAIN,
                                     intern("Show_hint"), nullptr, nullptr, true)) {
        showHint_ = cell;
    }
}

// ---- Requests ----

void HoWorldHints::reset() {
    // Clears visited_ too, so the scenes searched by the last request stay listed only until the
    // next request or glitter request starts.
    offered_.clear();
    for (auto& list : lists_) list.clear();
    startPortalCount_ = 0;
    near_.clear();
    far_.clear();
    visited_.clear();
    hasCurrent_ = false;
    offerChain_.clear();
}

// Draws uniformly among the first `count` entries of the list. With count 3 the index is r times
// 2.99, so r 0.999 gives 2.987 and index 2. The clamp covers r values that would round past the
// end.
HoTask* HoWorldHints::pick(size_t list, size_t count) {
    const std::vector<HoTask*>& entries = lists_[list];
    count = std::min(count, entries.size());
    if (count == 0) return nullptr;
    const double r = world_.runtime()->uniform();
    const size_t at = size_t(r * (double(count) - 1 + 0.99));
    return entries[std::min(at, count - 1)];
}

// Portal hints that lead straight back where the player came from go, unless
// nothing else is left.
void HoWorldHints::thin(std::vector<HoTask*>& list) const {
    // Swaps the matching entry with the last one and pops it. The size test ends the loop while
    // one entry is left, so the list is never emptied.
    const HoScene* previous = world_.flow().previousPlayScene();
    for (size_t i = 0; i < list.size() && list.size() >= 2; ++i) {
        const HoElement* element = elementOf(list[i]->element);
        if (element != nullptr && previous != nullptr && element->portalScene == previous) {
            list[i] = list.back();
            list.pop_back();
        }
    }
}

HoTask* HoWorldHints::requestHint() {
    // An on_hint function that asks for a hint itself gets none.
    if (requesting_ || world_.runtime() == nullptr) return nullptr;
    // Set before the search because on_hint functions run scripts during it, and those scripts may
    // call back into requestHint.
    requesting_ = true;
    searchHints();
    HoTask* result = nullptr;
    // Lists 0 to 5 are tried in order and the first non-empty one wins, so one urgent task
    // outranks any number of normal ones.
    for (size_t list = 0; list < 6 && result == nullptr; ++list) {
        result = pick(list, lists_[list].size());
    }
    // Before any other portal, the first startPortalCount_ entries of list 6 are tried; these are
    // the portals found in the active scene itself.
    if (result == nullptr && startPortalCount_ > 0) result = pick(6, size_t(startPortalCount_));
    for (size_t list = 6; list < kLists && result == nullptr; ++list) {
        thin(lists_[list]);
        result = pick(list, lists_[list].size());
    }
    // The scenes searched stay listed until the next request (tools count
    // them); nothing else of the request lives on.
    near_.clear();
    far_.clear();
    requesting_ = false;
    return result;
}

// Runs the hint update of the active scene alone, in glitter mode, where offerWay offers a way
// task directly instead of queueing the scene behind it. All eight lists are tried unthinned.
HoTask* HoWorldHints::requestGlitterHint() {
    if (requesting_ || world_.runtime() == nullptr) return nullptr;
    requesting_ = true;
    reset();
    if (HoScene* active = world_.flow().activeScene()) runHintUpdate(active, true);
    HoTask* result = nullptr;
    for (size_t list = 0; list < kLists && result == nullptr; ++list) {
        result = pick(list, lists_[list].size());
    }
    requesting_ = false;
    return result;
}

// ---- The search ----

void HoWorldHints::runHintUpdate(HoScene* scene, bool glitter) {
    // Saves both modes and restores them afterwards, so a nested update, such as one started by
    // checkSceneTask, leaves the caller's modes as they were.
    if (scene == nullptr || scene->script == nullptr) return;
    HoScriptRuntime* runtime = world_.runtime();
    const bool hinting = runtime->hintMode, glittering = runtime->glitterMode;
    runtime->hintMode = true;
    runtime->glitterMode = glitter;
    updateScript(scene->script);
    runtime->hintMode = hinting;
    runtime->glitterMode = glittering;
}

// A scene counts as known while it is being searched, once it has been visited, or while it waits
// in either queue; offerWay skips known scenes, so cycles between scenes end.
bool HoWorldHints::known(const HoScene* scene) const {
    const auto in = [scene](const std::vector<HoHintNode>& nodes) {
        return std::ranges::any_of(nodes, [scene](const HoHintNode& n) { return n.scene == scene; });
    };
    return (hasCurrent_ && current_.scene == scene) || in(visited_) || in(near_) || in(far_);
}

// current_ is set only during the update, and offer and offerWay read it to learn which way task
// led into this scene.
void HoWorldHints::searchNode(const HoHintNode& node) {
    current_ = node;
    hasCurrent_ = true;
    runHintUpdate(node.scene, false);
    hasCurrent_ = false;
}

// The active scene starts in far_ with no way task. near_ is drained before far_. Removal swaps
// the front with the back, so the order within one queue is not first in, first out.
void HoWorldHints::searchHints() {
    reset();
    HoScene* active = world_.flow().activeScene();
    if (active == nullptr) return;
    far_.push_back({nullptr, active});
    bool first = true;
    while (!near_.empty() || !far_.empty()) {
        std::vector<HoHintNode>& queue = near_.empty() ? far_ : near_;
        const HoHintNode node = queue.front();
        queue.front() = queue.back();
        queue.pop_back();
        visited_.push_back(node);
        // A scene whose way task was already offered as a portal hint is not searched again.
        const bool hinted = node.viaTask != nullptr &&
                            (contains(lists_[6], node.viaTask) || contains(lists_[7], node.viaTask));
        if (!hinted) searchNode(node);
        if (first) {
            startPortalCount_ = int32_t(lists_[6].size());
            first = false;
        }
        // An urgent or high hint ends the search at once. A normal hint ends it only once near_ is
        // empty, so the nearby scenes still get searched for a better one.
        if (!lists_[0].empty() || !lists_[1].empty()) break;
        const bool normal = !lists_[2].empty() || !lists_[3].empty() || !lists_[4].empty();
        if (normal && near_.empty()) break;
    }
    itemFallback();
}

// When nothing in reach is to do, the items the player holds may be: their
// item scenes are searched through their click tasks.
void HoWorldHints::itemFallback() {
    // The item fallback runs only when lists 0 to 5 are all empty.
    for (size_t list = 0; list < 6; ++list) {
        if (!lists_[list].empty()) return;
    }
    HoWorldFlow& flow = world_.flow();
    const HoScene* play = flow.playScene();
    HoScene* active = flow.activeScene();
    if (play == nullptr || play->hasKind(HO_SCENE_HO) || play->number(HO_SV_NO_HUD) >= 0.5f ||
        play->number(HO_SV_NO_INVENTORY) >= 0.5f ||
        (active != nullptr && active->number(HO_SV_INVENTORY_HIDDEN) > 0.5f)) {
        return;
    }
    const HoWorldPointer& pointer = world_.pointer();
    const HoItem* forced = itemOf(pointer.forcedItem());
    // A forced task blocks the fallback unless a forced item exists that no element holds.
    if (pointer.forcedTask().type == HoValueType::task &&
        (forced == nullptr || forced->heldByElement())) {
        return;
    }
    for (HoItem* item : world_.inventory().items()) {
        // Skips items that are not held and items whose uses are all spent.
        if (item->held() < 1 || item->total() == item->used()) continue;
        HoTask* click = taskOf(item->itemClickTask);
        if (forced != nullptr) {
            if (item != forced || click == nullptr) continue;
            // The forced item's click task at the default level, not the level
            // the last check left behind.
            showHint() = numberValue(1);
            offer(click);
            continue;
        }
        HoScene* scene = item->itemScene;
        if (scene == nullptr || scene == active) continue;
        if (HoFunction* onHint = definedFunction(scene->script, intern("on_hint"))) {
            // An item scene's on_hint starts from 0 and must raise Show_hint to at least 0.01, or
            // the scene is skipped.
            showHint() = numberValue(0);
            callFunction(onHint, nullptr, 0);
            if (numberOr(showHint(), 0) < 0.01f) continue;
        }
        const auto* owner = click != nullptr && click->script != nullptr
                                ? static_cast<const HoScene*>(click->script->owner)
                                : nullptr;
        // Only click tasks whose script belongs to a system scene lead into the item scene.
        if (owner == nullptr || !owner->hasKind(HO_SCENE_SYSTEM)) continue;
        // Listed as visited first, so known() keeps the search from queueing this scene again.
        visited_.push_back({click, scene});
        searchNode({click, scene});
    }
}

// ---- Offers ----

void HoWorldHints::levelOf(HoTask* task, const HoValue& target) {
    // The symbols are interned once and then reused on every call.
    static HoSymbol* const kOptional = intern("is_optional");
    static HoSymbol* const kOnHint = intern("on_hint");
    const HoValue* optional = task->properties.find(kOptional);
    // By default an enabled task that is not marked optional gets Show_hint 1, which becomes level
    // 10 in offer, and anything else gets 0.
    const bool mandatory = task->state == HO_TASK_ENABLED && isTask(task) &&
                           !(optional != nullptr && numberOr(*optional, 0) > 0.5f);
    showHint() = numberValue(mandatory ? 1.0f : 0.0f);
    const HoValue* onHint = task->properties.find(kOnHint);
    if (onHint == nullptr || onHint->type != HoValueType::function) return;
    auto* function = static_cast<HoFunction*>(onHint->object);
    if (function == nullptr || !function->defined) return;
    // A defined on_hint replaces that default entirely: it starts from 0 with the target in
    // itemValue, and itemValue is cleared afterwards.
    showHint() = numberValue(0);
    HoScriptRuntime* runtime = world_.runtime();
    runtime->itemValue = target;
    callFunction(function, nullptr, 0);
    runtime->itemValue = kNoneValue;
}

// Blockers: a disabled one hides the task, an enabled task is hinted in its
// place (by its own check), an enabled action stands in for it. False when
// nothing is to be offered for `task`.
bool HoWorldHints::passBlockers(HoTask*& shown, HoTask* task) {
    // Follows the blocker chain from `shown`. A blocker that is neither disabled nor enabled lets
    // the offer through.
    std::vector<const HoTask*> chain{shown};
    for (;;) {
        HoTask* blocker = taskOf(blockerOf(shown));
        if (blocker == nullptr) return true;
        if (blocker->state == HO_TASK_DISABLED) return false;
        if (blocker->state != HO_TASK_ENABLED) return true;
        if (std::ranges::find(chain, blocker) != chain.end() ||
            std::ranges::find(offerChain_, blocker) != offerChain_.end()) {
            return false;  // the chain comes back to itself
        }
        // In hint mode an enabled blocking task gets its own check. `task` stays on offerChain_
        // during that check so the chain cannot offer it again.
        if (world_.runtime()->hintMode && isTask(blocker)) {
            offerChain_.push_back(task);
            checkSceneTask(blocker->script, blocker);
            offerChain_.pop_back();
            return false;
        }
        // An enabled action stands in for the task, and the walk continues from its own blocker.
        chain.push_back(blocker);
        shown = blocker;
    }
}

void HoWorldHints::offer(HoTask* task) {
    if (task == nullptr || std::ranges::find(offerChain_, task) != offerChain_.end()) return;
    // Example: Show_hint 2.5 gives level 25.
    int32_t level = roundToInt(numberOr(showHint(), 0) * 10);
    HoTask* shown = task;
    // From another scene the way task is shown instead, capped at level 10, which stays below
    // kHigh. So Show_hint 3 there gives a normal hint and never an urgent one.
    if (hasCurrent_ && current_.viaTask != nullptr) {
        // A task of another scene waits for its own blocker as much as one of
        // the active scene: the way there is hinted only for a task that can
        // be done.
        if (!passBlockers(shown, task)) return;
        shown = current_.viaTask;
        level = std::min(level, 10);
    }
    if (!passBlockers(shown, task)) return;
    // An item's click task whose item lies outside the bar's visible part is
    // hinted as the scroll button that brings it in.
    HoWorldHud& hud = world_.hud();
    // Example with five visible slots: an item at slide distance 5 is past slot 4, so the right
    // scroll button is shown; a negative distance means the left one.
    for (const HoItem* item : world_.inventory().bar()) {
        if (item->heldByElement() || taskOf(item->itemClickTask) != shown) continue;
        const float d = item->slidePosition - hud.scrollPosition();
        if (d < 0 && hud.scrollLeftTask() != nullptr) shown = hud.scrollLeftTask();
        if (d > float(hud.visibleSlots() - 1) && hud.scrollRightTask() != nullptr) {
            shown = hud.scrollRightTask();
        }
        break;
    }
    // The check is on the original task, after the redirect, so a task offered twice keeps its
    // first list.
    if (contains(offered_, task)) return;
    offered_.push_back(task);
    // Any redirect, whether through a way, a blocker or a scroll button, puts a normal hint in
    // list 4 instead of list 2.
    addToList(shown, level, shown != task);
}

void HoWorldHints::addToList(HoTask* task, int32_t level, bool redirected) {
    // The prefix tests read the name of the task that is shown. Example: level 10 "portal_a" goes
    // to list 6, level 6 "zz_x" to list 3, and level 5 "portal_a" to list 7.
    const bool portal = startsWith(task->name, "portal_");
    size_t list;
    if (level >= kUrgent) {
        list = 0;
    } else if (level >= kHigh) {
        list = 1;
    } else if (level >= kNormal) {
        if (portal) {
            list = 6;
        } else if (startsWith(task->name, "zz_")) {
            list = 3;
        } else {
            list = redirected ? 4 : 2;
        }
    } else {
        list = portal ? 7 : 5;
    }
    if (!contains(lists_[list], task)) lists_[list].push_back(task);
}

void HoWorldHints::offerWay(HoTask* task, HoElement* element, const HoValue& target) {
    // An invisible element offers nothing. A true task also needs a Show_hint above 0.01, while an
    // action passes at any level.
    if (!element->visible) return;
    const float level = numberOr(showHint(), 0);
    if (isTask(task) && !(level > 0.01f)) return;
    // Keeps the way task from the active scene across several hops, so offer always shows the
    // first way out of the active scene.
    HoTask* via = hasCurrent_ && current_.viaTask != nullptr ? current_.viaTask : task;
    HoScene* scene = sceneOf(target);
    HoScene* destination = element->portalScene;
    // A target scene of main, zoom-scene or item kind serves as the destination when the element
    // has no portal scene.
    if (destination == nullptr && scene != nullptr &&
        scene->hasKind(HO_SCENE_MAIN | HO_SCENE_ZOOM_SCENE | HO_SCENE_ITEM)) {
        destination = scene;
    }
    // Example: Show_hint 2 reaches 1.999, so the way task itself is offered and no scene is
    // queued.
    if (level >= kOfferWayItself) {
        offer(task);
        return;
    }
    const bool glitter = world_.runtime()->glitterMode;
    // Portal destinations go to far_ and in-place scenes go to near_. Glitter mode queues nothing
    // and offers only in-place ways.
    if (destination != nullptr) {
        if (glitter || blocked(destination) || known(destination)) return;
        far_.push_back({via, destination});
        return;
    }
    if (scene == nullptr || blocked(scene)) return;
    if (glitter) {
        offer(task);
    } else if (!known(scene)) {
        near_.push_back({via, scene});
    }
}

// Each query starts with an empty seen list.
bool HoWorldHints::available(const HoValue& target) const {
    std::vector<const void*> seen;
    return availableIn(target, seen);
}

bool HoWorldHints::availableIn(const HoValue& target, std::vector<const void*>& seen) const {
    switch (target.type) {
        case HoValueType::item: {
            const HoItem* item = itemOf(target);
            // An item counts while it is held or while any of it is in flight.
            return item != nullptr && (item->held() >= 1 || item->inFlight > 0);
        }
        case HoValueType::element: {
            const HoElement* element = elementOf(target);
            return element != nullptr && element->visible;
        }
        case HoValueType::group: {
            const auto* group = static_cast<const HoGroup*>(target.object);
            return group != nullptr && std::ranges::any_of(group->members, [](const HoValue& m) {
                       const HoElement* e = elementOf(m);
                       return e != nullptr && e->visible;
                   });
        }
        case HoValueType::array: {
            const auto* variable = static_cast<const HoVariable*>(target.object);
            const HoArray* array = variable != nullptr ? variable->array : nullptr;
            // An array that holds itself is searched once.
            if (array == nullptr || std::ranges::find(seen, array) != seen.end()) return false;
            seen.push_back(array);
            // Array slots run from 1 to count; the first available entry ends the search.
            for (int32_t i = 1; i <= array->count(); ++i) {
                const HoValue* entry = array->slot(i);
                if (entry != nullptr && availableIn(*entry, seen)) return true;
            }
            return false;
        }
        // Any other value type is never available.
        default:
            return false;
    }
}
