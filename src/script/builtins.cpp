// The built-in commands and variables: the command table in its fixed order, the
// game's natives outside it, the variables bound into the global script and the
// hook functions.
//
// Every built-in is an ordinary function of the global script that carries a
// native handler; the table's order gives the command indices stored in compiled
// statements, so it never changes. Declarations have no handler: executeList
// skips them. Commands of the layers above the script core (elements, sound,
// items, files, options) are registered here with a handler that does nothing
// until that layer installs its own.
#include "script/builtins.h"

#include <cstdio>
#include <iterator>

#include "script/commands.h"
#include "script/compiler.h"
#include "script/symbol.h"

namespace {

void commandPending(HoScript* script, HoValue* operands, int32_t count) {}

struct CommandEntry {
    const char* name;
    int32_t count;  // N, or 100 + M for at least M
    bool body;
    bool declaration;
    HoNativeHandler handler;
};

constexpr bool kBody = true;
constexpr bool kDeclaration = true;
const HoNativeHandler kPending = commandPending;

// The command table, index 1 first.
const CommandEntry kTableCommands[] = {
    {"include", 1, false, kDeclaration, nullptr},
    {"include_for_each", 2, false, kDeclaration, nullptr},
    {"def", 2, kBody, kDeclaration, nullptr},
    {"ifdef", 3, false, kDeclaration, nullptr},
    {"ifndef", 3, false, kDeclaration, nullptr},
    {"fun", 101, kBody, kDeclaration, nullptr},
    {"task", 4, kBody, kDeclaration, nullptr},
    {"action", 4, kBody, kDeclaration, nullptr},
    {"do", 2, kBody, kDeclaration, nullptr},
    {"on", 5, kBody, kDeclaration, nullptr},
    {"when", 2, kBody, kDeclaration, nullptr},
    {"init", 0, kBody, kDeclaration, nullptr},
    {"always", 0, kBody, kDeclaration, nullptr},
    {"if", 3, kBody, false, commandIf},
    {"else", 0, kBody, false, commandElse},
    {"for", 4, kBody, false, commandFor},
    {"for_each", 2, kBody, false, commandForEach},
    {"break", 0, false, false, commandBreak},
    {"call", 101, false, false, commandCall},
    {"after", 1, kBody, false, commandAfter},
    {"call_fx", 102, false, false, commandCallFx},
    {"set", 2, false, false, commandSet},
    {"add", 2, false, false, commandAdd},
    {"sub", 2, false, false, commandSub},
    {"mul", 2, false, false, commandMul},
    {"div", 2, false, false, commandDiv},
    {"idiv", 2, false, false, commandIdiv},
    {"imod", 2, false, false, commandImod},
    {"sqrt", 2, false, false, commandSqrt},
    {"pow", 3, false, false, commandPow},
    {"sin", 2, false, false, commandSin},
    {"cos", 2, false, false, commandCos},
    {"get_angle", 3, false, false, commandGetAngle},
    {"get_distance", 3, false, false, commandGetDistance},
    {"set_random", 3, false, false, commandSetRandom},
    {"set_number", 2, false, false, commandSetNumber},
    {"round", 2, false, false, commandRound},
    {"get_type", 2, false, false, commandGetType},
    {"set_str", 101, false, false, commandSetStr},
    {"str_cmp", 3, false, false, commandStrCmp},
    {"get_char", 3, false, false, commandGetChar},
    {"set_char", 3, false, false, commandSetChar},
    {"clear", 1, false, false, commandClear},
    {"print", 100, false, false, commandPrint},
    {"error", 100, false, false, commandError},
    {"show", 1, false, false, kPending},
    {"hide", 1, false, false, kPending},
    {"move", 3, false, false, kPending},
    {"set_z", 2, false, false, kPending},
    {"rotate", 2, false, false, kPending},
    {"blend", 5, false, false, kPending},
    {"emit", 5, false, false, kPending},
    {"set_image", 2, false, false, kPending},
    {"set_size", 2, false, false, kPending},
    {"check_hit", 4, false, false, kPending},
    {"has_local_text", 2, false, false, commandHasLocalText},
    {"get_local_text", 2, false, false, commandGetLocalText},
    {"set_local_text", 3, false, false, commandSetLocalText},
    {"start", 1, false, false, kPending},
    {"stop", 1, false, false, kPending},
    {"reset", 1, false, false, kPending},
    {"set_ps_option", 3, false, false, kPending},
    {"get_ps_option", 3, false, false, kPending},
    {"save_ps", 1, false, false, kPending},
    {"animate", 4, false, false, kPending},
    {"animate_fx", 4, false, false, kPending},
    {"fadein", 2, false, false, kPending},
    {"fadein_fx", 2, false, false, kPending},
    {"fadeout", 2, false, false, kPending},
    {"fadeout_fx", 2, false, false, kPending},
    {"blendin", 2, false, false, kPending},
    {"blendin_fx", 2, false, false, kPending},
    {"blendout", 2, false, false, kPending},
    {"blendout_fx", 2, false, false, kPending},
    {"signal", 2, false, false, commandSignal},
    {"abort", 1, false, false, commandAbort},
    {"music", 2, false, false, kPending},
    {"ambient", 1, false, false, kPending},
    {"sound", 4, false, false, kPending},
    {"voice", 3, false, false, kPending},
    {"take", 2, false, false, kPending},
    {"untake", 1, false, false, kPending},
    {"use", 2, false, false, kPending},
    {"replace", 2, false, false, kPending},
    {"goto", 2, false, false, kPending},
    {"open", 1, false, false, kPending},
    {"close", 1, false, false, kPending},
    {"disable", 1, false, false, commandDisable},
    {"enable", 1, false, false, commandEnable},
    {"complete", 1, false, false, commandComplete},
    {"ignore", 1, false, false, commandIgnore},
    {"ftouch", 1, false, false, kPending},
    {"fcreatelog", 1, false, false, kPending},
    {"flog", 101, false, false, kPending},
    {"fdeletelog", 1, false, false, kPending},
    {"read_lines", 2, false, false, kPending},
    {"read_cfg", 3, false, false, kPending},
    {"write_cfg", 3, false, false, kPending},
    {"open_url", 1, false, false, kPending},
    {"exec", 100, false, false, kPending},
    {"save_document_file", 2, false, false, kPending},
    {"render_text", 8, false, false, kPending},
    {"set_option_fullscreen_mode", 1, false, false, kPending},
    {"set_option_aspect_ratio", 1, false, false, kPending},
    {"set_option_hardware_cursor", 1, false, false, kPending},
    {"set_option_music_volume", 1, false, false, kPending},
    {"set_option_ambient_volume", 1, false, false, kPending},
    {"set_option_sound_volume", 1, false, false, kPending},
    {"set_option_voice_volume", 1, false, false, kPending},
    {"check_fullscreen_mode", 0, false, false, kPending},
    {"load_options", 0, false, false, kPending},
    {"save_options", 0, false, false, kPending},
    {"quit", 1, false, false, kPending},
    {"restart", 1, false, false, kPending},
};
static_assert(std::size(kTableCommands) == 114);

// The game's natives, reached only through calls.
const CommandEntry kGameCommands[] = {
    {"get_hint_offset", 3, false, false, kPending},
    {"engine_request_hint", 1, false, false, kPending},
    {"engine_request_hint_glitter", 1, false, false, kPending},
    {"reset_profile", 0, false, false, kPending},
    {"delete_profile", 1, false, false, kPending},
    {"request_load_profile", 0, false, false, kPending},
    {"request_save_profile", 0, false, false, kPending},
    {"get_profile_info", 3, false, false, kPending},
    {"load_profile_info", 0, false, false, kPending},
    {"save_profile_info", 0, false, false, kPending},
    {"reset_profiles", 0, false, false, kPending},
    {"save_profiles", 0, false, false, kPending},
    {"reset_inventory", 0, false, false, kPending},
    {"pick_item", 2, false, false, kPending},
    {"start_picking_anim", 11, false, false, kPending},
    {"render_picking_animations", 0, false, false, kPending},
    {"get_scale_factor", 2, false, false, kPending},
    {"render_inventory", 1, false, false, kPending},
    {"get_game_property", 2, false, false, kPending},
    {"set_game_property", 2, false, false, kPending},
};
static_assert(std::size(kGameCommands) == 20);

// Makes `entry` a native function of the global script; with `inTable` it also
// takes the next table slot (a full table drops it).
void registerCommand(HoScriptRuntime* runtime, const CommandEntry& entry, bool inTable) {
    if (entry.count % 100 > 15) {
        return;
    }
    HoFunction* function = findFunction(runtime->globalScript.get(), intern(entry.name));
    if (function == nullptr) {
        return;  // the name is taken by something else
    }
    function->native = true;
    function->defined = true;
    function->handler = entry.handler;
    function->argumentCount = entry.count;
    function->takesBody = entry.body;
    function->declarationLevel = entry.declaration;
    if (inTable && !function->inTable && runtime->commandCount < HoScriptRuntime::kCommandSlots) {
        function->inTable = true;
        runtime->handlers[runtime->commandCount] = function->handler;
        runtime->commands[runtime->commandCount++] = function;
    }
}

}  // namespace

bool setCommandHandler(HoScriptRuntime* runtime, const char* name, HoNativeHandler handler) {
    HoSymbol* symbol = findSymbol(name);
    if (symbol == nullptr) return false;
    const HoValue* value = findVariable(runtime->globalScript.get(), HO_KIND_FUNCTION, symbol,
                                        nullptr, nullptr, false);
    if (value == nullptr || value->type != HoValueType::function) return false;
    auto* function = static_cast<HoFunction*>(value->object);
    if (!function->native) return false;
    function->handler = handler;
    for (int32_t i = 1; i < runtime->commandCount; ++i) {
        if (runtime->commands[i] == function) runtime->handlers[i] = handler;
    }
    return true;
}

namespace {

// ---- Bound variables ----

enum class Initial { none, number, string };

struct VariableEntry {
    const char* name;
    Initial initial;
    float number;
    const char* text;
};

// Built-in variables with fixed values, and those the layers above bind to their
// own storage later (plain variables until then).
const VariableEntry kFixedVariables[] = {
    {"WIN", Initial::number, 1, nullptr},
    {"BUILD_DEVELOPER_NAME", Initial::string, 0, "Quorvex"},
    {"BUILD_TITLE_NAME", Initial::string, 0, "Lumindra"},
    {"BUILD_GAME_NAME", Initial::string, 0, "Veilspire"},
    {"BUILD_SOUNDS_EXTENSION", Initial::string, 0, "ogg"},
    {"BUILD_CLICK_AFTER_LOADING", Initial::number, 1, nullptr},
    {"engine_speed", Initial::number, 1, nullptr},
    {"Max_profiles", Initial::number, 5, nullptr},
    {"Screen_width", Initial::number, 1280, nullptr},
    {"Screen_height", Initial::number, 768, nullptr},
    {"Actual_screen_width", Initial::number, 1280, nullptr},
    {"Actual_screen_height", Initial::number, 768, nullptr},
    {"Options_Menu_Button_Enabled", Initial::none, 0, nullptr},
    {"Option_Full_Screen_Enabled", Initial::none, 0, nullptr},
    {"Option_Aspect_Ratio_Enabled", Initial::none, 0, nullptr},
    {"Option_Hardware_Cursor_Enabled", Initial::none, 0, nullptr},
    {"Option_Music_Volume_Enabled", Initial::none, 0, nullptr},
    {"Option_Ambient_Volume_Enabled", Initial::none, 0, nullptr},
    {"Option_Sound_Volume_Enabled", Initial::none, 0, nullptr},
    {"Option_Voice_Volume_Enabled", Initial::none, 0, nullptr},
    {"Option_External_Links_Enabled", Initial::none, 0, nullptr},
    {"Option_fullscreen_mode", Initial::none, 0, nullptr},
    {"Forced_fullscreen_mode", Initial::none, 0, nullptr},
    {"Option_aspect_ratio", Initial::none, 0, nullptr},
    {"Option_hardware_cursor", Initial::none, 0, nullptr},
    {"Option_music_volume", Initial::none, 0, nullptr},
    {"Option_ambient_volume", Initial::none, 0, nullptr},
    {"Option_sound_volume", Initial::none, 0, nullptr},
    {"Option_voice_volume", Initial::none, 0, nullptr},
    {"Music", Initial::none, 0, nullptr},
    {"Global_music_volume", Initial::none, 0, nullptr},
    {"Global_ambient_volume", Initial::none, 0, nullptr},
    {"Global_sound_volume", Initial::none, 0, nullptr},
    {"Global_voice_volume", Initial::none, 0, nullptr},
    {"Taken_object", Initial::none, 0, nullptr},
    {"Old_taken_object", Initial::none, 0, nullptr},
    {"Pointer", Initial::none, 0, nullptr},
    {"force_inventory", Initial::none, 0, nullptr},
    {"force_inventory_timeout", Initial::none, 0, nullptr},
    {"force_inventory_position_by_item", Initial::none, 0, nullptr},
    {"hover_inventory_ps_on_hovered_item", Initial::none, 0, nullptr},
    {"hover_inventory_ps_on_active_plus_item", Initial::none, 0, nullptr},
    {"?custom_plus_indication", Initial::none, 0, nullptr},
    {"forced_task", Initial::none, 0, nullptr},
    {"forced_item", Initial::none, 0, nullptr},
    {"Show_hint", Initial::none, 0, nullptr},
    {"Active_scene", Initial::none, 0, nullptr},
    {"Play_scene", Initial::none, 0, nullptr},
    {"Main_scene", Initial::none, 0, nullptr},
    {"Next_play_scene", Initial::none, 0, nullptr},
    {"Profile_index", Initial::none, 0, nullptr},
    {"Profile_version", Initial::none, 0, nullptr},
    {"Title", Initial::none, 0, nullptr},
};

HoValue stringValue(const char* text) {
    HoSymbol* symbol = intern(text != nullptr ? text : "");
    return symbol != nullptr ? symbol->asValue : kNoneValue;
}

// Creates the global plain variable `name` holding `value`.
void setGlobal(HoScriptRuntime* runtime, const char* name, const HoValue& value) {
    HoValue* storage = findVariable(runtime->globalScript.get(), HO_KIND_PLAIN, intern(name),
                                    nullptr, nullptr, true);
    if (storage != nullptr) {
        *storage = value;
    }
}

// Binds `name` to `storage` when given, else creates it holding `value`.
void bindOrSet(HoScriptRuntime* runtime, const char* name, HoValue* storage,
               const HoValue& value) {
    if (storage != nullptr) {
        bindVariable(runtime->globalScript.get(), HO_KIND_PLAIN, intern(name), storage);
    } else {
        setGlobal(runtime, name, value);
    }
}

HoArray* globalArray(HoScriptRuntime* runtime, const char* name) {
    HoVariable* variable = nullptr;
    findVariable(runtime->globalScript.get(), HO_KIND_PLAIN, intern(name), nullptr, &variable,
                 true);
    return variable != nullptr ? variable->array : nullptr;
}

void bindEditionVariables(HoScriptRuntime* runtime, const HoBuiltinBindings& bindings) {
    setGlobal(runtime, "CE", numberValue(bindings.ceEdition ? 1 : 0));
    setGlobal(runtime, "SE", numberValue(bindings.ceEdition ? 0 : 1));
    setGlobal(runtime, "SURVEY", numberValue(bindings.surveyEdition ? 1 : 0));
    setGlobal(runtime, "PORTAL", numberValue(bindings.portalEdition ? 1 : 0));
    setGlobal(runtime, "BUILD", stringValue(bindings.streaming ? "Survey Streaming" : "Survey"));
    setGlobal(runtime, "LANGUAGE", stringValue(bindings.language));
    setGlobal(runtime, "Game_path", stringValue(bindings.gamePath));
    setGlobal(runtime, "Audio_available", numberValue(bindings.audioAvailable ? 1 : 0));
}

void bindRuntimeVariables(HoScriptRuntime* runtime) {
    HoScript* global = runtime->globalScript.get();
    bindVariable(global, HO_KIND_PLAIN, intern("@"), &runtime->taskValue);
    bindVariable(global, HO_KIND_PLAIN, intern("$"), &runtime->elementValue);
    bindVariable(global, HO_KIND_PLAIN, intern("^"), &runtime->itemValue);
    bindVariable(global, HO_KIND_PLAIN, intern("+"), &runtime->sceneValue);
    runtime->callStack = globalArray(runtime, "Call_stack[]");
    globalArray(runtime, "Profile_names[]");
}

// ---- Hooks ----

struct HookEntry {
    const char* name;
    HoFunction* HoScriptRuntime::Hooks::*slot;
};

using Hooks = HoScriptRuntime::Hooks;
const HookEntry kHooks[] = {
    {"on_task_state", &Hooks::onTaskState},
    {"on_task_executed", &Hooks::onTaskExecuted},
    {"on_sound_played", &Hooks::onSoundPlayed},
    {"on_invalid_use", &Hooks::onInvalidUse},
    {"on_forced_fullscreen_mode", &Hooks::onForcedFullscreenMode},
    {"on_object_taken", &Hooks::onObjectTaken},
    {"on_object_untaken", &Hooks::onObjectUntaken},
    {"on_scroll_inventory", &Hooks::onScrollInventory},
    {"on_inventory_show", &Hooks::onInventoryShow},
    {"on_inventory_hide", &Hooks::onInventoryHide},
    {"on_inventory_slidein", &Hooks::onInventorySlidein},
    {"on_inventory_slideout", &Hooks::onInventorySlideout},
    {"on_dummy_click", &Hooks::onDummyClick},
    {"on_waiting_click", &Hooks::onWaitingClick},
};

}  // namespace

void registerBuiltins(HoScriptRuntime* runtime) {
    for (const CommandEntry& entry : kTableCommands) {
        registerCommand(runtime, entry, true);
    }
}

void registerGameBuiltins(HoScriptRuntime* runtime) {
    for (const CommandEntry& entry : kGameCommands) {
        registerCommand(runtime, entry, false);
    }
}

void bindBuiltinVariables(HoScriptRuntime* runtime, const HoBuiltinBindings& bindings) {
    for (const VariableEntry& entry : kFixedVariables) {
        const HoValue value = entry.initial == Initial::number   ? numberValue(entry.number)
                              : entry.initial == Initial::string ? stringValue(entry.text)
                                                                 : kNoneValue;
        setGlobal(runtime, entry.name, value);
    }
    bindEditionVariables(runtime, bindings);
    bindOrSet(runtime, "Tick", bindings.tick, numberValue(0));
    bindOrSet(runtime, "Time", bindings.time, numberValue(0));
    bindOrSet(runtime, "Initializing", bindings.initializing,
              runtime->initFlag ? numberValue(1) : kNoneValue);
    for (int index = 0; index < 10; ++index) {
        char name[16];
        std::snprintf(name, sizeof name, "PARAM%d", index);
        setGlobal(runtime, name, kNoneValue);
    }
    for (const HoBuiltinBindings::Bound& bound : bindings.bound) {
        if (bound.name != nullptr && bound.storage != nullptr) {
            bindVariable(runtime->globalScript.get(), HO_KIND_PLAIN, intern(bound.name),
                         bound.storage);
        }
    }
    bindRuntimeVariables(runtime);
    lookupHooks(runtime);
}

void lookupHooks(HoScriptRuntime* runtime) {
    for (const HookEntry& hook : kHooks) {
        const HoValue* value = findVariable(runtime->globalScript.get(), HO_KIND_FUNCTION,
                                            intern(hook.name), nullptr, nullptr, false);
        runtime->hooks.*hook.slot = value != nullptr && value->type == HoValueType::function
                                        ? static_cast<HoFunction*>(value->object)
                                        : nullptr;
    }
}
