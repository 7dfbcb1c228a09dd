// The per-task check: the gates every task passes in each mode (the game
// waiting, the task's state, its blocker, the forced task and item), the task's
// target value, and the hand-over to the pointer's branches by that value (or,
// in hint mode, to the hint engine's).
//
// The check is the runtime's hook and runs once per task and step in every
// active script, so it settles the cheap cases first: nothing while the game
// waits or the task is not enabled, and in an ordinary update nothing unless a
// pointer target fired or a task is hovered in this step.
#include "scene/task_check.h"

#include <optional>

#include "scene/scene.h"
#include "scene/world.h"
#include "script/runtime.h"
#include "script/script.h"
#include "script/symbol.h"

namespace {

// A task waits for its blocker (its own, else its parent task's) until the
// blocker is completed, ignored or executed.
bool waitsForBlocker(const HoTask* task) {
    const HoValue* blocker = &task->blocker;
    if (blocker->type == HoValueType::none && task->parent != nullptr) {
        blocker = &task->parent->blocker;
    }
    if (blocker->type != HoValueType::task || blocker->object == nullptr) return false;
    const int32_t state = static_cast<const HoTask*>(blocker->object)->state;
    return state == HO_TASK_DISABLED || state == HO_TASK_ENABLED;
}

// A forced item lets a task react when the task belongs to it: the item's
// click task for an item an element holds, else a task of the item's defining
// element or of the inventory bar's items element.
bool forcedItemLets(const HoWorld& world, const HoItem& item, const HoTask* task) {
    if (item.heldByElement()) {
        return item.itemClickTask.type == HoValueType::task && item.itemClickTask.object == task;
    }
    const HoElement* element = elementOf(task->element);
    return element != nullptr && (element == item.element || element == world.hud().anchor());
}

// While a task or an item is forced, tasks of gameplay scenes and of the hud
// scene react only when they belong to it, or when their is_forced_task says
// so. The gate's value, or nothing when no gate applies to the task.
std::optional<float> forcedGate(const HoWorld& world, const HoScene* scene, HoTask* task) {
    if (scene == nullptr || !(scene->hasKind(HO_SCENE_GAMEPLAY) || scene == world.hudScene())) {
        return std::nullopt;
    }
    const HoValue& forcedTask = world.pointer().forcedTask();
    const HoValue& forcedItem = world.pointer().forcedItem();
    const bool taskForced = forcedTask.type == HoValueType::task && forcedTask.object != nullptr;
    const HoItem* item = itemOf(forcedItem);
    const bool itemForced = item != nullptr;
    if (!taskForced && !itemForced) return std::nullopt;
    float x = 0;
    if (taskForced && forcedTask.object == task) x = 1;
    if (itemForced && forcedItemLets(world, *item, task)) x = 1;
    static HoSymbol* const kIsForcedTask = intern("is_forced_task");
    const HoValue* own = task->properties.findProperty(kIsForcedTask, false);
    if (own != nullptr && own->type == HoValueType::number) x = own->number;
    return x;
}

// What the task acts with: its using object, or while that is none, what the
// using-object operand of its declaration holds now.
HoValue targetValue(HoTask* task) {
    const HoTaskInfo* info = task->info;
    if (info->usingObject.type != HoValueType::none) return info->usingObject;
    HoStatement* declaration = info->declaration;
    if (declaration == nullptr || declaration->operandCount() <= 3) return kNoneValue;
    const HoValue* current = evaluate(task->script, &declaration->operands[3], false);
    return current != nullptr ? *current : kNoneValue;
}

// The hint-mode check: the task's level, then what its kind offers. A task
// forced at once is offered at its own level.
void hintCheck(HoWorld& world, HoTask* task, std::optional<float> gate) {
    HoWorldHints& hints = world.hints();
    const HoValue target = targetValue(task);
    hints.levelOf(task, target);
    if (gate && *gate > 0.99f) {
        hints.offer(task);
        return;
    }
    const bool mandatory = task->info->isTask;
    const bool wanted = numberOr(hints.showHint(), 0) > 0.01f;
    HoElement* element = elementOf(task->element);
    if (task->info->doStatement != nullptr && element != nullptr) {
        if (target.type == HoValueType::scene) {
            hints.offerWay(task, element, target);
        } else if (element->visible && mandatory && wanted &&
                   (target.type == HoValueType::none || hints.available(target))) {
            hints.offer(task);
        }
        return;
    }
    if (element == nullptr && mandatory && wanted) hints.offer(task);
}

}  // namespace

void checkSceneTask(HoScript* script, HoTask* task) {
    HoWorld* world = worldOfScript(script);
    if (world == nullptr || task == nullptr || task->info == nullptr) return;
    if (world->flow().waiting() || task->state != HO_TASK_ENABLED) return;
    const HoScriptRuntime* runtime = script->runtime;
    const bool collecting = runtime->collectMode;
    const bool hinting = runtime->hintMode;
    if (!collecting && !hinting && !world->pointer().executionPending()) return;
    // The blocker holds in execution too: a waiting task that shares its
    // element with a collected one must not run in that one's place.
    if (!hinting && waitsForBlocker(task)) return;
    const std::optional<float> gate =
        forcedGate(*world, static_cast<const HoScene*>(script->owner), task);
    if (gate && *gate < 0.01f) return;
    if (hinting) {
        hintCheck(*world, task, gate);
        return;
    }
    HoElement* element = elementOf(task->element);
    if (task->info->doStatement == nullptr || element == nullptr) return;
    const HoValue target = targetValue(task);
    if (collecting) {
        world->pointer().collectTask(task, element, target);
    } else {
        world->pointer().executeTask(task, element, target);
    }
}

void installTaskCheck(HoScriptRuntime* runtime) {
    if (runtime != nullptr) runtime->checkTask = checkSceneTask;
}
