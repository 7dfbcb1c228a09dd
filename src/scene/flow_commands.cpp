// The flow commands: each converts its operands and hands them to the world's
// scene flow (goto, open, close) or to its restart request (restart, quit).
#include "scene/flow_commands.h"

#include <string_view>

#include "scene/world.h"
#include "script/builtins.h"
#include "script/compiler.h"
#include "script/runtime.h"

namespace {

HoScene* sceneOf(const HoValue* value) {
    return value != nullptr && value->type == HoValueType::scene
               ? static_cast<HoScene*>(value->object)
               : nullptr;
}

std::string_view nameOf(const HoScene* scene) {
    return scene != nullptr && scene->name != nullptr
               ? std::string_view(scene->name->name, size_t(scene->name->length))
               : std::string_view();
}

// goto scene|element [grey]: an element goes to the scene its goto_scene
// property holds and is zoomed into while the play scene fades out.
void commandGoto(HoScript* script, HoValue* operands, int32_t count) {
    HoWorld* world = worldOfScript(script);
    const HoValue* target = operandAt(script, operands, count, 0);
    if (world == nullptr || target == nullptr) return;
    HoElement* element = nullptr;
    HoScene* scene = sceneOf(target);
    if (target->type == HoValueType::element && target->object != nullptr) {
        element = static_cast<HoElement*>(target->object);
        static HoSymbol* const gotoScene = intern("goto_scene");
        scene = sceneOf(element->properties.findProperty(gotoScene, false));
    }
    if (scene == nullptr) return;
    world->flow().gotoScene(scene, element, numberParameter(script, count > 1 ? &operands[1] : nullptr, 0));
}

void commandOpen(HoScript* script, HoValue* operands, int32_t count) {
    HoWorld* world = worldOfScript(script);
    HoScene* scene = sceneOf(operandAt(script, operands, count, 0));
    if (world != nullptr && scene != nullptr) world->flow().openScene(scene);
}

void commandClose(HoScript* script, HoValue* operands, int32_t count) {
    HoWorld* world = worldOfScript(script);
    if (world == nullptr) return;
    world->flow().closeTopScene(numberParameter(script, count > 0 ? &operands[0] : nullptr, 0));
}

// restart scene: the next world starts at the scene, with the scene its
// Loading_scene variable holds as the loading screen.
void commandRestart(HoScript* script, HoValue* operands, int32_t count) {
    HoWorld* world = worldOfScript(script);
    if (world == nullptr) return;
    HoScene* scene = sceneOf(operandAt(script, operands, count, 0));
    const HoScene* loading = nullptr;
    if (scene != nullptr) {
        static HoSymbol* const loadingScene = intern("Loading_scene");
        loading = sceneOf(
            findVariable(scene->script, HO_KIND_PLAIN, loadingScene, nullptr, nullptr, true));
    }
    world->startup().requestRestart(nameOf(scene), nameOf(loading), true, false);
}

void commandQuit(HoScript* script, HoValue*, int32_t) {
    if (HoWorld* world = worldOfScript(script)) world->startup().requestRestart({}, {}, false, false);
}

constexpr HoCommandHandler kFlowCommands[] = {
    {"goto", commandGoto},       {"open", commandOpen}, {"close", commandClose},
    {"restart", commandRestart}, {"quit", commandQuit},
};

}  // namespace

bool installFlowCommands(HoScriptRuntime* runtime) {
    return installCommands(runtime, kFlowCommands);
}
