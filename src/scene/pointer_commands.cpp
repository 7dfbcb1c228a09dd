// The pointer commands: take puts an element or an item onto the pointer,
// untake drops what the pointer carries.
#include "scene/pointer_commands.h"

#include "scene/world.h"
#include "script/builtins.h"
#include "script/runtime.h"

namespace {

// take object [flag]: on_object_taken learns 1 when the rounded flag is above
// 0, else 0. Anything but an element or an item is not taken.
void commandTake(HoScript* script, HoValue* operands, int32_t count) {
    HoWorld* world = worldOfScript(script);
    const HoValue* object = count > 0 ? evaluate(script, &operands[0], false) : nullptr;
    if (world == nullptr || object == nullptr) return;
    const int32_t flag = intParameter(script, count > 1 ? &operands[1] : nullptr, 0);
    world->pointer().takeObject(*object, flag > 0 ? 1 : 0);
}

void commandUntake(HoScript* script, HoValue*, int32_t) {
    if (HoWorld* world = worldOfScript(script)) world->pointer().dropTakenObject();
}

constexpr HoCommandHandler kPointerCommands[] = {
    {"take", commandTake},
    {"untake", commandUntake},
};

}  // namespace

bool installPointerCommands(HoScriptRuntime* runtime) {
    return installCommands(runtime, kPointerCommands);
}
