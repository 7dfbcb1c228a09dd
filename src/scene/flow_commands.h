// The script commands that move between scenes and end the world: goto, open,
// close, restart and quit.
#pragma once

class HoScriptRuntime;

// Installs the handlers of goto, open, close, restart and quit; false when one
// was refused.
[[nodiscard]] bool installFlowCommands(HoScriptRuntime* runtime);
