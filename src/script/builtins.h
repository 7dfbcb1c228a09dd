// The built-in commands: registration of the command table and of the game's
// native functions, the bound built-in variables and the hooks.
#pragma once

#include <vector>

#include "script/runtime.h"

// The 114 table commands, in order, as native functions of the global script.
void registerBuiltins(HoScriptRuntime* runtime);
// The 20 game natives outside the table.
void registerGameBuiltins(HoScriptRuntime* runtime);

// Installs the handler of a command registered with the table or as a game
// native (the layers above the script core install theirs once the world
// exists). False when no built-in of that name exists.
bool setCommandHandler(HoScriptRuntime* runtime, const char* name, HoNativeHandler handler);

// Storage the built-in variables are bound to that belongs to the game object
// and the world; fields left null are created as plain variables.
struct HoBuiltinBindings {
    // Edition and build values.
    bool ceEdition = false;
    bool surveyEdition = false;
    bool portalEdition = false;
    bool streaming = false;
    const char* language = "";
    const char* gamePath = "";
    bool audioAvailable = false;
    // Live fields of other layers (may be null).
    HoValue* tick = nullptr;
    HoValue* time = nullptr;
    HoValue* initializing = nullptr;
    // Further built-in variables whose storage belongs to other layers (the game
    // object's options and display values, PARAM0..9): name and storage, which
    // must outlive the runtime.
    struct Bound {
        const char* name;
        HoValue* storage;
    };
    std::vector<Bound> bound;
};

// Creates or binds the built-in variables in the global script and looks the
// hooks up. Run once when the world is created, before any scene script is
// compiled.
void bindBuiltinVariables(HoScriptRuntime* runtime, const HoBuiltinBindings& bindings);
// Looks the hook functions up in the global script (again after it changed).
void lookupHooks(HoScriptRuntime* runtime);
