// The script commands of the profiles and their saved games: reset_profile,
// delete_profile, request_load_profile, request_save_profile,
// get_profile_info, load_profile_info, save_profile_info, reset_profiles and
// save_profiles.
#pragma once

class HoScriptRuntime;

// Installs their handlers; false when one was refused.
[[nodiscard]] bool installProfileCommands(HoScriptRuntime* runtime);
