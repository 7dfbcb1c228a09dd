// The game layer's part of the built-ins: what scripts see of the game object and
// what the game start does for the display.
#pragma once

class HoGame;
class HoScriptRuntime;

// The hook the game calls while full-screen mode is forced: at the game start and
// whenever the display code has to force it.
inline constexpr const char* kForcedFullscreenHook = "on_forced_fullscreen_mode";

// Makes the game's built-in variables in the global script: the platform and
// edition flags (WIN, CE, SE, SURVEY, PORTAL, BUILD), the BUILD_* texts, LANGUAGE,
// Game_path and Audio_available, the option flags, the option and display values,
// SaveResult and PARAM0..9 bound to `game`'s fields, and the profile values; and
// installs the option and game-property commands acting on `game`. Without a game
// object (a tool running scripts alone) the variables are plain ones holding what
// the standard edition starts with, and those commands stay uninstalled. Also has
// the game start call the forced full-screen hook when full-screen mode is
// forced. Run once after the world's initializeScripts, before any scene script
// is compiled; `game` must outlive the runtime. False when a variable could not be
// made or a command not installed.
[[nodiscard]] bool installGameBuiltins(HoScriptRuntime* runtime, HoGame* game);
