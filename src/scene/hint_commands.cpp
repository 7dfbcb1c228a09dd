// The hint commands: the two requests store the task to hint (or none) in
// their target; get_hint_offset tells where on an element a hint points.
#include "scene/hint_commands.h"

#include "scene/scene_update.h"
#include "scene/world.h"
#include "script/builtins.h"
#include "script/runtime.h"

namespace {

void storeHint(HoScript* script, HoValue* operands, int32_t count, bool glitter) {
    HoWorld* world = worldOfScript(script);
    HoValue* target = count > 0 ? evaluate(script, &operands[0], true) : nullptr;
    if (target == nullptr) return;
    *target = kNoneValue;
    if (world == nullptr) return;
    HoWorldHints& hints = world->hints();
    if (HoTask* task = glitter ? hints.requestGlitterHint() : hints.requestHint()) {
        *target = task->asValue;
    }
}

// engine_request_hint target
void commandRequestHint(HoScript* script, HoValue* operands, int32_t count) {
    storeHint(script, operands, count, false);
}

// engine_request_hint_glitter target: the active scene alone.
void commandRequestGlitterHint(HoScript* script, HoValue* operands, int32_t count) {
    storeHint(script, operands, count, true);
}

// get_hint_offset element x y: the centre of the element's hot spot (or of the
// element its hotspot property names) turned by its abs_angle.
void commandGetHintOffset(HoScript* script, HoValue* operands, int32_t count) {
    const HoValue* value = operandAt(script, operands, count, 0);
    const HoElement* element = value != nullptr ? elementOf(*value) : nullptr;
    if (element == nullptr) return;
    if (const HoElement* shape = elementOf(element->hotspot)) element = shape;
    const float angle = numberOr(element->absAngle, 0);
    const float c = tableCos(angle), s = tableSin(angle);
    const HoPoint centre = element->hotspotCentre;
    HoValue* x = count > 1 ? evaluate(script, &operands[1], true) : nullptr;
    HoValue* y = count > 2 ? evaluate(script, &operands[2], true) : nullptr;
    if (x != nullptr) *x = numberValue(centre.x * c + centre.y * s);
    if (y != nullptr) *y = numberValue(centre.y * c - centre.x * s);
}

constexpr HoCommandHandler kHintCommands[] = {
    {"engine_request_hint", commandRequestHint},
    {"engine_request_hint_glitter", commandRequestGlitterHint},
    {"get_hint_offset", commandGetHintOffset},
};

}  // namespace

bool installHintCommands(HoScriptRuntime* runtime) {
    return installCommands(runtime, kHintCommands);
}
