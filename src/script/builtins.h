// The built-in commands and variables of the script core: registration of the
// command table and of the game's natives, the installation of handlers by the
// layers above, the variables the runtime itself binds and its hooks.
#pragma once

#include <span>

#include "script/runtime.h"

// The 114 table commands, in order, as native functions of the global script.
// A command without a handler of the script core gets one that writes
// "<command>: not available yet" to the log the first time it runs (once per
// runtime), until its layer installs the real one.
void registerBuiltins(HoScriptRuntime* runtime);
// The 20 game natives outside the table, registered the same way.
void registerGameBuiltins(HoScriptRuntime* runtime);

// A handler a layer above the script core installs for one of its commands.
struct HoCommandHandler {
    const char* name;
    HoNativeHandler handler;
};

// Installs `handler` for the built-in `name` (a table command or a game native)
// once it is registered; installing again replaces it. Refused (false, nothing
// changed) when no built-in of that name is registered, or when it is a
// declaration or one of the script core's own commands: a misspelt name never
// goes unnoticed and never replaces another command's handler.
[[nodiscard]] bool installCommand(HoScriptRuntime* runtime, const char* name,
                                  HoNativeHandler handler);
// Installs every handler of the list; false when any was refused (the others
// are installed all the same).
[[nodiscard]] bool installCommands(HoScriptRuntime* runtime,
                                   std::span<const HoCommandHandler> handlers);

// A built-in variable a layer above makes in the global script: bound to
// `storage` when given (the storage must outlive the runtime), else a plain
// variable holding `value`. A name ending in "[]" makes an array.
struct HoBuiltinVariable {
    const char* name;
    HoValue value = kNoneValue;
    HoValue* storage = nullptr;
};
// Makes every variable of the list, in order; false when one could not be made.
[[nodiscard]] bool installVariables(HoScriptRuntime* runtime,
                                    std::span<const HoBuiltinVariable> variables);

// The variables of the runtime itself in the global script: @, $, ^ and + bound
// to its task, element, item and scene values, Call_stack[] holding its call
// stack, and Initializing (1 until the game starts); then looks the hooks up.
// Run once after registerBuiltins, before any scene script is compiled. The
// layers above bind their own variables afterwards.
void bindBuiltinVariables(HoScriptRuntime* runtime);
// Looks the runtime's hook functions (on_task_state, on_task_executed) up in the
// global script (again after it changed).
void lookupHooks(HoScriptRuntime* runtime);
