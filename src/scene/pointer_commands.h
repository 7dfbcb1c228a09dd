// The script commands of the pointer: take and untake.
#pragma once

class HoScriptRuntime;

// Installs the handlers of take and untake; false when one was refused.
[[nodiscard]] bool installPointerCommands(HoScriptRuntime* runtime);
