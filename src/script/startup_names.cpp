// The start-up name table: the fixed list of names registered as static symbol
// records, in their fixed order, and the global symbol table that receives them.
#include "script/startup_names.h"

#include <array>
#include <functional>

#include "script/command_table.h"
#include "script/symbol.h"

namespace {

// Operators, prefixes and punctuation (13).
constexpr const char* kOperatorNames[] = {
    "=", ">=", ">", "<=", "<", "<>", "@", "$", "+", "^", ".", "***", "",
};

// Value type names (9).
constexpr const char* kValueTypeNames[] = {
    "array", "element", "function", "group", "item", "number", "scene", "string",
    "variable_ref",
};

// Task state names (5).
constexpr const char* kTaskStateNames[] = {
    "Disabled", "Enabled", "Completed", "Ignored", "Executed",
};

// Built-in global variables bound at start-up (72).
constexpr const char* kBuiltinVariableNames[] = {
    "?custom_plus_indication", "Active_scene", "Actual_screen_height",
    "Actual_screen_width", "Audio_available", "BUILD", "BUILD_CLICK_AFTER_LOADING",
    "BUILD_DEVELOPER_NAME", "BUILD_GAME_NAME", "BUILD_SOUNDS_EXTENSION", "BUILD_TITLE_NAME",
    "CE", "Call_stack[]", "Forced_fullscreen_mode", "Game_path", "Global_ambient_volume",
    "Global_music_volume", "Global_sound_volume", "Global_voice_volume", "Initializing",
    "LANGUAGE", "Main_scene", "Max_profiles", "Music", "Next_play_scene",
    "Old_taken_object", "Option_Ambient_Volume_Enabled", "Option_Aspect_Ratio_Enabled",
    "Option_External_Links_Enabled", "Option_Full_Screen_Enabled",
    "Option_Hardware_Cursor_Enabled", "Option_Music_Volume_Enabled",
    "Option_Sound_Volume_Enabled", "Option_Voice_Volume_Enabled", "Option_ambient_volume",
    "Option_aspect_ratio", "Option_fullscreen_mode", "Option_hardware_cursor",
    "Option_music_volume", "Option_sound_volume", "Option_voice_volume",
    "Options_Menu_Button_Enabled", "PORTAL", "Play_scene", "Pointer", "Profile_index",
    "Profile_names[]", "Profile_version", "SE", "SURVEY", "Screen_height", "Screen_width",
    "Show_hint", "Taken_object", "Tick", "Time", "Title", "WIN", "engine_speed",
    "force_inventory", "force_inventory_position_by_item", "force_inventory_timeout",
    "forced_item", "forced_task", "hover_inventory_ps_on_active_plus_item",
    "hover_inventory_ps_on_hovered_item", "inventory_items", "inventory_left",
    "inventory_right", "pickup_back", "pickup_front", "strategy_guide_ce",
};

// Hook function names (41).
constexpr const char* kHookNames[] = {
    "on_auto_action", "on_char_event", "on_close", "on_debug_key", "on_double_tap",
    "on_dummy_click", "on_dummy_use", "on_forced_fullscreen_mode", "on_hint", "on_hover",
    "on_hover_begin", "on_hover_end", "on_hovering", "on_invalid_use", "on_inventory_hide",
    "on_inventory_show", "on_inventory_slidein", "on_inventory_slideout", "on_long_press",
    "on_object_taken", "on_object_untaken", "on_pan", "on_pan_begin", "on_pan_end",
    "on_pause", "on_pinch", "on_pinch_begin", "on_pinch_end", "on_pointer_changed",
    "on_resume", "on_rotating", "on_rotating_begin", "on_rotating_end", "on_scroll",
    "on_scroll_inventory", "on_sound_played", "on_swipe", "on_tap", "on_task_executed",
    "on_task_state", "on_waiting_click",
};

// Built-in property names of objects (66).
constexpr const char* kPropertyNames[] = {
    "Resource_element", "Total_count", "abs_angle", "abs_h", "abs_sx", "abs_sy", "abs_w",
    "abs_x", "abs_y", "abs_z", "alpha", "angle", "blocker", "camera_scene", "chars_count",
    "chars_speed", "count", "h_align", "has_hotspot", "holder", "hotspot", "hover_element",
    "image", "index", "is_active", "is_completed", "is_empty", "is_hintable", "is_hovered",
    "is_mandatory", "is_music", "is_playing", "is_visible", "item_click_task", "item_scene",
    "len", "loop_time", "name", "offset_x", "offset_y", "offset_z", "old_state", "owner",
    "parent", "parent_task", "pointer", "prefix", "scale", "scale_x", "scale_y", "size",
    "start_time", "state", "sub_tasks", "text_h", "text_w", "time", "timeout", "used_count",
    "using_object", "v_align", "value", "video_playing", "x", "y", "z",
};

// Particle option names (84).
constexpr const char* kParticleOptionNames[] = {
    "ps_alpha_from", "ps_alpha_to", "ps_angle_from_max", "ps_angle_from_min",
    "ps_angle_to_max", "ps_angle_to_min", "ps_color_b_from", "ps_color_b_to",
    "ps_color_g_from", "ps_color_g_to", "ps_color_r_from", "ps_color_r_to",
    "ps_emit_life_time", "ps_emit_loop_time", "ps_emit_rate_max", "ps_emit_rate_min",
    "ps_emit_shape", "ps_emit_start_time_max", "ps_emit_start_time_min",
    "ps_emitter_size_x_max", "ps_emitter_size_x_min", "ps_emitter_size_y_max",
    "ps_emitter_size_y_min", "ps_emmiter_size_x_from_max", "ps_emmiter_size_x_from_min",
    "ps_emmiter_size_x_to_max", "ps_emmiter_size_x_to_min", "ps_emmiter_size_y_from_max",
    "ps_emmiter_size_y_from_min", "ps_emmiter_size_y_to_max", "ps_emmiter_size_y_to_min",
    "ps_fadein_time", "ps_fadeout_time", "ps_inventory_hover", "ps_is_additive",
    "ps_life_time_max", "ps_life_time_min", "ps_option_a", "ps_option_b", "ps_option_c",
    "ps_option_d", "ps_option_e", "ps_option_f", "ps_option_g", "ps_option_h",
    "ps_option_i", "ps_option_j", "ps_option_k", "ps_option_l", "ps_option_m",
    "ps_option_n", "ps_option_o", "ps_option_p", "ps_option_q", "ps_option_r",
    "ps_option_s", "ps_option_t", "ps_option_u", "ps_option_v", "ps_option_w",
    "ps_option_x", "ps_option_y", "ps_option_z", "ps_particles_per_emit_max",
    "ps_particles_per_emit_min", "ps_particles_to_emit", "ps_size_x_from_max",
    "ps_size_x_from_min", "ps_size_x_to_max", "ps_size_x_to_min", "ps_size_y_from_max",
    "ps_size_y_from_min", "ps_size_y_to_max", "ps_size_y_to_min",
    "ps_spawn_direction_from_max", "ps_spawn_direction_from_min",
    "ps_spawn_direction_to_max", "ps_spawn_direction_to_min", "ps_spawn_velocity_from_max",
    "ps_spawn_velocity_from_min", "ps_spawn_velocity_to_max", "ps_spawn_velocity_to_min",
    "ps_wind_x", "ps_wind_y",
};

// HUD and inventory configuration keys (57).
constexpr const char* kHudInventoryKeyNames[] = {
    "hud_picking_anim_time", "hud_pointer_scale", "hud_pre_picking_anim_time",
    "hud_pre_picking_factor_0", "hud_pre_picking_factor_1", "hud_pre_picking_factor_2",
    "hud_pre_picking_factor_3", "hud_pre_picking_factor_4", "hud_pre_picking_factor_5",
    "hud_pre_picking_fade_time", "hud_pre_picking_time_1", "hud_pre_picking_time_2",
    "hud_pre_picking_time_3", "hud_pre_picking_time_4", "hud_pre_picking_time_5",
    "hud_pre_picking_time_6", "hud_tooltip_font", "inventory_background",
    "inventory_click_width", "inventory_counter_x", "inventory_counter_y", "inventory_font",
    "inventory_hidden", "inventory_item_pivot_x", "inventory_item_pivot_y",
    "inventory_item_size", "inventory_plus_upscale_size", "inventory_reflection_offset_x",
    "inventory_reflection_offset_y", "inventory_reflection_pivot_x",
    "inventory_reflection_pivot_y", "inventory_scroll_speed", "inventory_scroll_step",
    "inventory_slideout_timeout", "inventory_slot_width", "inventory_upscale_ps_factor",
    "inventory_upscale_size", "inventory_upscale_speed", "inventory_visible_items",
    "inventory_wobble", "inventory_wobble_scale_factor_0",
    "inventory_wobble_scale_factor_1", "inventory_wobble_scale_factor_2",
    "inventory_wobble_scale_factor_3", "inventory_wobble_scale_factor_4",
    "inventory_wobble_scale_factor_5", "inventory_wobble_scale_time_1",
    "inventory_wobble_scale_time_2", "inventory_wobble_scale_time_3",
    "inventory_wobble_scale_time_4", "inventory_wobble_scale_time_5",
    "inventory_wobble_scale_time_6", "inventory_wobble_step", "inventory_wobble_time",
    "inventory_x_range", "inventory_y_range_in", "inventory_y_range_out",
};

// HUD configuration names registered without a reader (18).
constexpr const char* kHudExtraNames[] = {
    "hud_ho_complex_color", "hud_ho_covered_color", "hud_ho_disappear_clamp_factor",
    "hud_ho_disappear_clamp_start", "hud_ho_disappear_min_x", "hud_ho_disappear_phase",
    "hud_ho_disappear_scale", "hud_ho_disappear_speed", "hud_ho_found_alpha",
    "hud_ho_inventory_font", "hud_ho_item_height", "hud_ho_item_width",
    "hud_ho_normal_color", "hud_msg_default_time", "hud_msg_fade_time",
    "hud_overclick_count", "hud_overclick_pause", "hud_overclick_timeout",
};

// Shared script and template names (22).
constexpr const char* kSharedScriptNames[] = {
    "common_all", "common_all_post", "common_ho", "common_ho_post", "common_main",
    "common_main_post", "common_pz", "common_pz_post", "common_zz", "common_zz_post",
    "template_camera_shake", "template_dk_glitter", "template_fi", "template_ho",
    "template_ho_glitter", "template_item", "template_ms", "template_play", "template_pz",
    "template_root", "template_zz", "template_zz_owl",
};

// Names looked up by the scene, HUD, profile, flow and hint code (131).
constexpr const char* kEngineLookupNames[] = {
    "?reset_state", "Background_blackness_alpha", "Close_time", "Current_pointer",
    "District_index", "Is_empty_task", "Is_gameplay_scene", "Is_ho_scene", "Is_item_scene",
    "Is_main_scene", "Is_minishow", "Is_opened", "Is_passive_scene", "Is_play_scene",
    "Is_puzzle", "Is_serializable", "Is_sub_scene", "Is_system_scene", "Is_zoom_scene",
    "Is_zoom_zone", "Item", "Layer", "LoadProfilesResult", "LoadResult", "Loading_scene",
    "Localization_keys[]", "No_hud", "No_inventory", "No_pointer", "Open_time",
    "Parent_scene", "Picking_image", "Pointer_x", "Pointer_y", "Prev_pointer", "Renderer",
    "Scene_base_name", "Scene_name", "Scene_path", "Sound_auto_play_index", "Take_task",
    "Taken_no_center_on_pointer", "Taken_offset_x", "Taken_offset_y", "WAITING",
    "Zoom_alpha", "Zoom_camera_offset", "Zoom_camera_scale", "Zoom_scale", "_scene_root_",
    "_template_root", "ambient_other", "apply_camera", "background_volume", "bar", "camera",
    "camera_scale", "camera_x", "camera_y", "check_localization", "click", "clipping",
    "closed", "crop", "crop_offset_x", "crop_offset_y", "declaration_line",
    "declaration_script", "down", "drag", "force_inventory_by_picking_animation_timeout",
    "game", "global_ambient_volume", "global_music_volume", "global_sound_volume",
    "global_voice_volume", "glow", "goto_main_menu", "goto_scene", "gui_images",
    "hotspot_size_increment", "hover_scale", "hstretching_owner", "hud", "inventory",
    "is_blocked", "is_forced_task", "is_optional", "is_played", "item_count_x",
    "item_version", "left", "load", "loading", "loading_continue", "loading_se", "look",
    "move_area", "movie", "music_volume", "opened", "over_hud", "particles", "paused",
    "paused_text", "pick", "pointers", "portal", "press", "ps", "release", "right", "root",
    "taken_offset_x", "taken_offset_y", "taken_offset_z", "taken_scale", "text", "text_key",
    "text_offset_x", "text_offset_y", "tooltip_key", "tooltip_text", "tooltip_x",
    "tooltip_y", "transition_camera_zoom", "unapply_camera", "up", "volume_type", "wait",
    "zoom_element",
};

// Names registered without any built-in meaning (134).
constexpr const char* kFreeNames[] = {
    "ART_UNUSED_FILE", "Ambient", "DEBUG", "Force_portals", "Hint_for_glitter",
    "Hint_glitter_element", "Hint_offset_x", "Hint_offset_y", "IPAD", "IPHONE",
    "Is_root_scene", "MAC", "NO_SOUND", "Owner_scene", "PARTICLES_UNUSED", "Profile_names",
    "Profile_slot_index", "QA", "Root_scene", "SHIFT", "SOUND_UNUSED", "TOUCH", "_g",
    "_ho_hud_items_list", "_inventory_left", "_inventory_right", "_r", "_template_root_",
    "_zz_root", "activate_all_instant_hints", "additional_total_count", "align_top", "all",
    "atan", "back", "qoz_get_show_splash_button", "qoz_hide_ads", "qoz_show_ads",
    "qoz_show_more_games", "qoz_show_newsletter", "qoz_show_privacy", "qoz_show_support",
    "qoz_show_terms", "blocked", "camera_shake", "click_hint_cheat",
    "complete_all_objectives", "debug_render", "dialog_", "dk", "dont_clip_coordinates",
    "escape", "fi", "group_disabled", "hide_ios_keyboard", "hint_element", "hint_scene",
    "hint_task", "hint_x", "hint_y", "ho", "ho_all_items", "ho_complex_count",
    "ho_covered_count", "ho_dissolve", "ho_dissolve2", "ho_do_init",
    "ho_dont_show_second_time", "ho_dummy_click", "ho_finished", "ho_found", "ho_init",
    "ho_is_active", "ho_is_complex", "ho_is_covered", "ho_is_forced", "ho_is_found",
    "ho_is_ho", "ho_is_inactive", "ho_is_visible", "ho_punishment", "ho_reset_used",
    "ho_take", "hor", "images", "inverse_y", "is_hint_element", "is_journal_entry",
    "is_sound_effect", "journal", "load_profile", "loading_ce", "local_name", "log_event",
    "loop_delay", "main_menu", "msg", "msg1_back", "msg1_text", "msg2", "msg2_back",
    "msg2_text", "music_fade_time", "object_found", "object_found2", "ogv", "parent_scene",
    "pick_all_journal_entries", "pick_inventory", "pick_inventory_new", "picking_scene",
    "portal_", "punishment", "report_problem", "reset_inventory_slideout",
    "save_local_texts", "save_profile", "save_to_camera_roll", "set_int", "set_tooltip",
    "show_ios_keyboard", "splash", "str_len", "sub_str", "taken_area", "task_to_click_item",
    "tooltip_back", "touch", "touch_pressed", "while", "x1", "x2", "y1", "y2",
};

// The commands come first: the words of the built-ins (134), taken from the
// command table in its order, so that the two lists cannot differ.
constexpr HoStartupNameGroup kGroups[] = {
    {"Command and declaration names", kBuiltinNames},
    {"Operators, prefixes and punctuation", kOperatorNames},
    {"Value type names", kValueTypeNames},
    {"Task state names", kTaskStateNames},
    {"Built-in global variables bound at start-up", kBuiltinVariableNames},
    {"Hook function names", kHookNames},
    {"Built-in property names of objects", kPropertyNames},
    {"Particle option names", kParticleOptionNames},
    {"HUD and inventory configuration keys", kHudInventoryKeyNames},
    {"HUD configuration names registered without a reader", kHudExtraNames},
    {"Shared script and template names", kSharedScriptNames},
    {"Names looked up by the scene, HUD, profile, flow and hint code", kEngineLookupNames},
    {"Names registered without any built-in meaning", kFreeNames},
};

// Sums the sizes of every group in kGroups at compile time. Adding a name to any list therefore
// resizes gRecords and changes startupNameCount with no other edit, and the records stay
// one-to-one with the names.
constexpr size_t countNames() {
    size_t total = 0;
    for (const HoStartupNameGroup& group : kGroups) {
        // Each group's span already knows its array's length, so the count follows the
        // initialisers rather than the counts written in the group comments.
        total += group.names.size();
    }
    return total;
}

// Being constexpr, this count can size the std::array below and bound the range test in
// isStartupSymbol. Both then agree with the loop in GlobalSymbolTable.
constexpr size_t kNameCount = countNames();

// The static records; they belong to the global table once it exists.
std::array<HoSymbol, kNameCount> gRecords{};

// The global table registers the start-up names as it is made, so no name can be
// interned ahead of its static record.
struct GlobalSymbolTable {
    // Made before the constructor body runs, so the table's first buckets already exist when
    // registration starts.
    HoSymbolTable table;

    // Walks the groups in the same order as countNames, handing name i its own record gRecords[i].
    // next therefore ends at exactly kNameCount and never runs past the array.
    GlobalSymbolTable() {
        size_t next = 0;
        for (const HoStartupNameGroup& group : kGroups) {
            // registerStatic does no lookup. A name listed twice would get two records, and the
            // later one, pushed to the front of its chain, would answer lookups of that name.
            for (const char* name : group.names) {
                // insert also links prefix_N names to their arrays, and for that it interns the
                // base mid-registration. For example, "hud_pre_picking_time_1" makes a pooled
                // "hud_pre_picking_time[]" with arrayIndex 1. "hud_pre_picking_factor_0" gets no
                // base, since its index must be 1 or more. A start-up "prefix[]" name must
                // therefore come before any of its elements, or it would be pushed over the pooled
                // record.
                table.registerStatic(name, &gRecords[next++]);
            }
        }
    }
};

}  // namespace

// Every route into the global table comes through here, including intern, findSymbol and
// registerStatic in symbol.cpp. So the first use of any of them registers all start-up names
// before doing its own work.
HoSymbolTable& hoSymbolTable() {
    // A function-local static is built on the first call, at most once even when threads race, and
    // is destroyed at exit. Later calls only return it.
    static GlobalSymbolTable global;
    return global.table;
}

// The span refers to the constexpr kGroups, which has static storage, so callers may keep it for
// the whole run.
std::span<const HoStartupNameGroup> startupNameGroups() {
    return kGroups;
}

// The same compile-time total that sizes gRecords, so it equals the number of records registered.
size_t startupNameCount() {
    return kNameCount;
}

// Only the side effect of building the table is wanted. Once the table exists, this call returns
// at once.
void registerStartupNames() {
    hoSymbolTable();
}

// Start-up records are exactly the elements of gRecords, so the test is a half-open address range
// [data, data + kNameCount). For example, &gRecords[0] is inside and the one-past-the-end address
// is not. Records from intern live in separately allocated blocks, outside this range.
bool isStartupSymbol(const HoSymbol* symbol) {
    // std::less gives a total order even for pointers into unrelated objects, so comparing a
    // pooled record's address with gRecords is well-defined, where the built-in < would leave the
    // result unspecified.
    const std::less<const HoSymbol*> before;
    return !before(symbol, gRecords.data()) && before(symbol, gRecords.data() + kNameCount);
}
