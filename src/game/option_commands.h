// The script commands of the player's options and the game properties: the
// option setters, check_fullscreen_mode, load_options, save_options,
// get_game_property and set_game_property.
#pragma once

class HoGame;
class HoScriptRuntime;

// Installs the handlers of the option and game-property commands in `runtime`;
// they act on `game`. There is one game object in a process: installing for
// another game moves every runtime's commands to that one. `game` must stay
// alive while the commands can run, or be released first. False when a handler
// was refused.
[[nodiscard]] bool installOptionCommands(HoScriptRuntime* runtime, HoGame* game);
// When the commands act on `game`, they act on no game from now on (and do
// nothing). The game object's destructor calls it.
void releaseOptionCommands(const HoGame* game);
