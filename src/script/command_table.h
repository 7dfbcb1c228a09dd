// The built-in command table: every command word of the language in its fixed
// order, as the script core declares it.
//
// The order gives the command indices stored in compiled statements, so no row is
// ever moved, removed or put between two others. A row fixes the word, its
// operand count, whether it takes a body and whether it is a declaration. Only the
// script core's own commands (control and data) carry their handler here; the
// layers above install the handlers of theirs (installCommands, builtins.h), and
// until a layer is built its commands only say so in the log. The start-up name
// table takes its command names from these rows, so the two cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "script/commands.h"

struct HoCommandRow {
    const char* name;
    int32_t count;  // N (0..15), or 100 + M for at least M
    bool body;
    bool declaration;
    HoNativeHandler handler;  // the script core's own; null for declarations and
                              // for the commands of the layers above
};

// The two flags, named for reading the rows.
inline constexpr bool kCommandBody = true;
inline constexpr bool kCommandDeclaration = true;

// The command table, index 1 first.
inline constexpr HoCommandRow kCommandTable[] = {
    {"include", 1, false, kCommandDeclaration, nullptr},
    {"include_for_each", 2, false, kCommandDeclaration, nullptr},
    {"def", 2, kCommandBody, kCommandDeclaration, nullptr},
    {"ifdef", 3, false, kCommandDeclaration, nullptr},
    {"ifndef", 3, false, kCommandDeclaration, nullptr},
    {"fun", 101, kCommandBody, kCommandDeclaration, nullptr},
    {"task", 4, kCommandBody, kCommandDeclaration, nullptr},
    {"action", 4, kCommandBody, kCommandDeclaration, nullptr},
    {"do", 2, kCommandBody, kCommandDeclaration, nullptr},
    {"on", 5, kCommandBody, kCommandDeclaration, nullptr},
    {"when", 2, kCommandBody, kCommandDeclaration, nullptr},
    {"init", 0, kCommandBody, kCommandDeclaration, nullptr},
    {"always", 0, kCommandBody, kCommandDeclaration, nullptr},
    {"if", 3, kCommandBody, false, commandIf},
    {"else", 0, kCommandBody, false, commandElse},
    {"for", 4, kCommandBody, false, commandFor},
    {"for_each", 2, kCommandBody, false, commandForEach},
    {"break", 0, false, false, commandBreak},
    {"call", 101, false, false, commandCall},
    {"after", 1, kCommandBody, false, commandAfter},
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
    {"show", 1, false, false, nullptr},
    {"hide", 1, false, false, nullptr},
    {"move", 3, false, false, nullptr},
    {"set_z", 2, false, false, nullptr},
    {"rotate", 2, false, false, nullptr},
    {"blend", 5, false, false, nullptr},
    {"emit", 5, false, false, nullptr},
    {"set_image", 2, false, false, nullptr},
    {"set_size", 2, false, false, nullptr},
    {"check_hit", 4, false, false, nullptr},
    {"has_local_text", 2, false, false, commandHasLocalText},
    {"get_local_text", 2, false, false, commandGetLocalText},
    {"set_local_text", 3, false, false, commandSetLocalText},
    {"start", 1, false, false, nullptr},
    {"stop", 1, false, false, nullptr},
    {"reset", 1, false, false, nullptr},
    {"set_ps_option", 3, false, false, nullptr},
    {"get_ps_option", 3, false, false, nullptr},
    {"save_ps", 1, false, false, nullptr},
    {"animate", 4, false, false, nullptr},
    {"animate_fx", 4, false, false, nullptr},
    {"fadein", 2, false, false, nullptr},
    {"fadein_fx", 2, false, false, nullptr},
    {"fadeout", 2, false, false, nullptr},
    {"fadeout_fx", 2, false, false, nullptr},
    {"blendin", 2, false, false, nullptr},
    {"blendin_fx", 2, false, false, nullptr},
    {"blendout", 2, false, false, nullptr},
    {"blendout_fx", 2, false, false, nullptr},
    {"signal", 2, false, false, commandSignal},
    {"abort", 1, false, false, commandAbort},
    {"music", 2, false, false, nullptr},
    {"ambient", 1, false, false, nullptr},
    {"sound", 4, false, false, nullptr},
    {"voice", 3, false, false, nullptr},
    {"take", 2, false, false, nullptr},
    {"untake", 1, false, false, nullptr},
    {"use", 2, false, false, nullptr},
    {"replace", 2, false, false, nullptr},
    {"goto", 2, false, false, nullptr},
    {"open", 1, false, false, nullptr},
    {"close", 1, false, false, nullptr},
    {"disable", 1, false, false, commandDisable},
    {"enable", 1, false, false, commandEnable},
    {"complete", 1, false, false, commandComplete},
    {"ignore", 1, false, false, commandIgnore},
    {"ftouch", 1, false, false, nullptr},
    {"fcreatelog", 1, false, false, nullptr},
    {"flog", 101, false, false, nullptr},
    {"fdeletelog", 1, false, false, nullptr},
    {"read_lines", 2, false, false, nullptr},
    {"read_cfg", 3, false, false, nullptr},
    {"write_cfg", 3, false, false, nullptr},
    {"open_url", 1, false, false, nullptr},
    {"exec", 100, false, false, nullptr},
    {"save_document_file", 2, false, false, nullptr},
    {"render_text", 8, false, false, nullptr},
    {"set_option_fullscreen_mode", 1, false, false, nullptr},
    {"set_option_aspect_ratio", 1, false, false, nullptr},
    {"set_option_hardware_cursor", 1, false, false, nullptr},
    {"set_option_music_volume", 1, false, false, nullptr},
    {"set_option_ambient_volume", 1, false, false, nullptr},
    {"set_option_sound_volume", 1, false, false, nullptr},
    {"set_option_voice_volume", 1, false, false, nullptr},
    {"check_fullscreen_mode", 0, false, false, nullptr},
    {"load_options", 0, false, false, nullptr},
    {"save_options", 0, false, false, nullptr},
    {"quit", 1, false, false, nullptr},
    {"restart", 1, false, false, nullptr},
};
static_assert(std::size(kCommandTable) == 114);

// The game's natives outside the table, reached only through calls.
inline constexpr HoCommandRow kGameNatives[] = {
    {"get_hint_offset", 3, false, false, nullptr},
    {"engine_request_hint", 1, false, false, nullptr},
    {"engine_request_hint_glitter", 1, false, false, nullptr},
    {"reset_profile", 0, false, false, nullptr},
    {"delete_profile", 1, false, false, nullptr},
    {"request_load_profile", 0, false, false, nullptr},
    {"request_save_profile", 0, false, false, nullptr},
    {"get_profile_info", 3, false, false, nullptr},
    {"load_profile_info", 0, false, false, nullptr},
    {"save_profile_info", 0, false, false, nullptr},
    {"reset_profiles", 0, false, false, nullptr},
    {"save_profiles", 0, false, false, nullptr},
    {"reset_inventory", 0, false, false, nullptr},
    {"pick_item", 2, false, false, nullptr},
    {"start_picking_anim", 11, false, false, nullptr},
    {"render_picking_animations", 0, false, false, nullptr},
    {"get_scale_factor", 2, false, false, nullptr},
    {"render_inventory", 1, false, false, nullptr},
    {"get_game_property", 2, false, false, nullptr},
    {"set_game_property", 2, false, false, nullptr},
};
static_assert(std::size(kGameNatives) == 20);

// Every declared built-in, table first: a built-in's row number counts through
// both lists in this order.
inline constexpr size_t kBuiltinCount = std::size(kCommandTable) + std::size(kGameNatives);

// The row numbered `row` of the two lists.
constexpr const HoCommandRow& builtinRow(size_t row) {
    return row < std::size(kCommandTable) ? kCommandTable[row]
                                          : kGameNatives[row - std::size(kCommandTable)];
}

// The words of every built-in in row order: the start-up names of the commands.
inline constexpr std::array<const char*, kBuiltinCount> kBuiltinNames = [] {
    std::array<const char*, kBuiltinCount> names{};
    for (size_t row = 0; row < kBuiltinCount; ++row) names[row] = builtinRow(row).name;
    return names;
}();
