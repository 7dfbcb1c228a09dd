// The scene layer's built-ins: its command handlers, the world's variables in the
// global script and the names of the hooks it calls.
#include "scene/scene_builtins.h"

#include <iterator>
#include <vector>

#include "scene/element_commands.h"
#include "scene/element_text.h"
#include "scene/flow_commands.h"
#include "scene/hint_commands.h"
#include "scene/inventory_commands.h"
#include "scene/pointer_commands.h"
#include "scene/profile_commands.h"
#include "scene/task_check.h"
#include "script/builtins.h"
#include "script/runtime.h"

namespace {

// Variables the world's parts own, or that scripts fill for parts still to come.
// All but engine_speed start as none.
constexpr const char* kNoneVariables[] = {
    // The scene sound player's current music.
    "Music",
    // The carried item and the previous one, and the pointer's name.
    "Taken_object", "Old_taken_object", "Pointer",
    // The HUD and the inventory bar.
    "force_inventory", "force_inventory_timeout", "force_inventory_position_by_item",
    "hover_inventory_ps_on_hovered_item", "hover_inventory_ps_on_active_plus_item",
    "?custom_plus_indication",
    // The per-task check and hint engine.
    "forced_task", "forced_item", "Show_hint",
};

// By HoSceneHook, in its order.
constexpr const char* kSceneHookNames[] = {
    "on_dummy_click",      "on_waiting_click",  "on_invalid_use",
    "on_sound_played",     "on_object_taken",   "on_object_untaken",
    "on_scroll_inventory", "on_inventory_show", "on_inventory_hide",
    "on_inventory_slidein", "on_inventory_slideout",
};
static_assert(std::size(kSceneHookNames) == kSceneHookCount);

}  // namespace

bool installSceneBuiltins(HoScriptRuntime* runtime, const HoWorldClockCells& clock) {
    bool installed = installElementCommands(runtime);
    installed = installFlowCommands(runtime) && installed;
    installed = installPointerCommands(runtime) && installed;
    installed = installTextCommands(runtime) && installed;
    installed = installInventoryCommands(runtime) && installed;
    installed = installHintCommands(runtime) && installed;
    installed = installProfileCommands(runtime) && installed;
    installTaskCheck(runtime);
    std::vector<HoBuiltinVariable> variables = {
        {"Tick", numberValue(0), clock.tick},
        {"Time", numberValue(0), clock.time},
        {"Initializing", numberValue(1), clock.initializing},
        // The world scales its time step by it.
        {"engine_speed", numberValue(1)},
        // The sound player's category levels.
        {"Global_music_volume", numberValue(1)},
        {"Global_ambient_volume", numberValue(1)},
        {"Global_sound_volume", numberValue(1)},
        {"Global_voice_volume", numberValue(1)},
    };
    for (const char* name : kNoneVariables) variables.push_back({name});
    return installVariables(runtime, variables) && installed;
}

const char* sceneHookName(HoSceneHook hook) { return kSceneHookNames[int(hook)]; }
