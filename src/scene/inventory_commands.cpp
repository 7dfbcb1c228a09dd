// The inventory commands: pick_item, use, replace and reset_inventory change
// what the player holds; start_picking_anim starts a flight into the bar or
// onto an element; render_inventory and render_picking_animations draw the bar
// and the flights (from a Renderer function of the hud scene); get_scale_factor
// reads the pre-picking scale curve.
#include "scene/inventory_commands.h"

#include "scene/world.h"
#include "script/builtins.h"
#include "script/runtime.h"

namespace {

HoItem* itemOperand(HoScript* script, HoValue* operands, int32_t count, int32_t index) {
    const HoValue* value = operandAt(script, operands, count, index);
    return value != nullptr ? itemOf(*value) : nullptr;
}

HoElement* elementOperand(HoScript* script, HoValue* operands, int32_t count, int32_t index) {
    const HoValue* value = operandAt(script, operands, count, index);
    return value != nullptr ? elementOf(*value) : nullptr;
}

// A number operand, or `fallback` when it is missing or holds no number.
float numberOperand(HoScript* script, HoValue* operands, int32_t count, int32_t index,
                    float fallback) {
    const HoValue* value = operandAt(script, operands, count, index);
    return value != nullptr ? numberOr(*value, fallback) : fallback;
}

// pick_item item [count]: count (rounded, default 1) more pieces held.
void commandPickItem(HoScript* script, HoValue* operands, int32_t count) {
    HoWorld* world = worldOfScript(script);
    HoItem* item = itemOperand(script, operands, count, 0);
    if (world == nullptr || item == nullptr) return;
    world->inventory().pickItem(item, roundToInt(numberOperand(script, operands, count, 1, 1)));
}

// use [item] [count]: without an item, the item the firing use carried.
void commandUse(HoScript* script, HoValue* operands, int32_t count) {
    HoWorld* world = worldOfScript(script);
    if (world == nullptr) return;
    HoItem* item = itemOperand(script, operands, count, 0);
    if (item == nullptr && (count < 1 || operands[0].type == HoValueType::none)) {
        item = itemOf(script->runtime->itemValue);
    }
    if (item == nullptr) return;
    world->inventory().useItem(item, roundToInt(numberOperand(script, operands, count, 1, 1)));
}

// replace old new
void commandReplace(HoScript* script, HoValue* operands, int32_t count) {
    HoWorld* world = worldOfScript(script);
    if (world == nullptr) return;
    world->inventory().replaceItem(itemOperand(script, operands, count, 0),
                                   itemOperand(script, operands, count, 1));
}

void commandResetInventory(HoScript* script, HoValue*, int32_t) {
    if (HoWorld* world = worldOfScript(script)) world->inventory().resetInventory();
}

// start_picking_anim element target arc bulge fade phase trail1 trail2 version
// burst1 burst2: operands of another type count as absent.
void commandStartPickingAnim(HoScript* script, HoValue* operands, int32_t count) {
    HoWorld* world = worldOfScript(script);
    HoElement* element = elementOperand(script, operands, count, 0);
    if (world == nullptr || element == nullptr) return;
    element->modified = true;
    HoPickingRequest request;
    request.element = element;
    request.target = elementOperand(script, operands, count, 1);
    request.arcHeight = numberOperand(script, operands, count, 2, 100);
    request.bulge = numberOperand(script, operands, count, 3, 1);
    request.fade = numberOperand(script, operands, count, 4, 0.5f);
    request.startPhase = roundToInt(numberOperand(script, operands, count, 5, 2));
    request.trails[0] = elementOperand(script, operands, count, 6);
    request.trails[1] = elementOperand(script, operands, count, 7);
    request.version = symbolOf(operandAt(script, operands, count, 8));
    request.bursts[0] = elementOperand(script, operands, count, 9);
    request.bursts[1] = elementOperand(script, operands, count, 10);
    world->picking().start(request);
}

// The world of a script that draws: only while a scene is being drawn (a
// Renderer function), so that drawing lands in the frame.
HoWorld* drawingWorldOf(const HoScript* script) {
    HoWorld* world = worldOfScript(script);
    return world != nullptr && world->rendering().insideScene() ? world : nullptr;
}

void commandRenderPickingAnimations(HoScript* script, HoValue*, int32_t) {
    if (HoWorld* world = drawingWorldOf(script)) world->picking().draw();
}

// render_inventory [alpha]: 1 when not a number.
void commandRenderInventory(HoScript* script, HoValue* operands, int32_t count) {
    HoWorld* world = drawingWorldOf(script);
    if (world == nullptr) return;
    world->hud().drawInventory(numberOperand(script, operands, count, 0, 1));
}

// get_scale_factor target elapsed
void commandGetScaleFactor(HoScript* script, HoValue* operands, int32_t count) {
    HoWorld* world = worldOfScript(script);
    HoValue* target = count > 0 ? evaluate(script, &operands[0], true) : nullptr;
    if (world == nullptr || target == nullptr) return;
    const float elapsed = numberOperand(script, operands, count, 1, 0);
    *target = numberValue(scaleCurve(world->gameConfiguration(), "hud_pre_picking_factor_",
                                     "hud_pre_picking_time_", elapsed));
}

constexpr HoCommandHandler kInventoryCommands[] = {
    {"pick_item", commandPickItem},
    {"use", commandUse},
    {"replace", commandReplace},
    {"reset_inventory", commandResetInventory},
    {"start_picking_anim", commandStartPickingAnim},
    {"render_picking_animations", commandRenderPickingAnimations},
    {"render_inventory", commandRenderInventory},
    {"get_scale_factor", commandGetScaleFactor},
};

}  // namespace

bool installInventoryCommands(HoScriptRuntime* runtime) {
    return installCommands(runtime, kInventoryCommands);
}
