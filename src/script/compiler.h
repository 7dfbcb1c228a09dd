// The compiler: name resolution with prefixes and scopes, variables, the
// declaration pass over fun, task, action, do, on, when and always, built-in and
// custom properties of objects, and the post-compile check.
#pragma once

#include <string_view>
#include <vector>

#include "script/script.h"

// The value of variable `name` of `kind` in `script`: found, or created when
// `create` is set (holding `supplied`, or none). Names of the form prefix_N share
// slot N of the array prefix[]. `variable` (may be null) receives the variable
// (for prefix_N, the array variable prefix[]).
HoValue* findVariable(HoScript* script, int32_t kind, HoSymbol* name, const HoValue* supplied,
                      HoVariable** variable, bool create);

// Binds `name` of `kind` in `script` to storage owned elsewhere (a built-in
// variable): creates the variable pointing at `storage`, or repoints it.
HoVariable* bindVariable(HoScript* script, int32_t kind, HoSymbol* name, HoValue* storage);

// Resolves a prefixed name (or, with a default kind, a plain one) to a reference
// value; a plain name without default kind gives a string constant; an
// unresolvable one gives none.
HoValue resolveName(HoScript* script, std::string_view text, HoScript* explicitScope,
                    int32_t defaultKind);

// The local slot of `name` in the current root block (made on first use).
// Reports "Using local variable outside root block!" / "Too many local variables"
// and gives null.
HoValue* localSlot(HoScript* script, HoSymbol* name);

// The declaration pass over a compiled statement list.
void declare(HoScript* script, HoStatementList* statements);

// The post-compile check.
void checkScript(HoScript* script);

// The function, task or signal `name` of `script` (kinds 5, 6, 7), created when
// missing (unless the game has started).
HoFunction* findFunction(HoScript* script, HoSymbol* name);
HoTask* findTask(HoScript* script, HoSymbol* name);
// The function `name` of `script` when the script defines it; creates nothing,
// so an optional hook that a game leaves out is not reported as missing.
HoFunction* definedFunction(HoScript* script, HoSymbol* name);
HoSignal* findSignal(HoScript* script, HoSymbol* name);

// An implicit call (a statement whose first word is no command) of a global
// function that no script defined: the line runs and calls nothing.
struct HoUndefinedCall {
    const HoScript* script;        // the script the statement was compiled in
    const HoScriptSource* source;  // its file, or null
    int32_t line;
    const HoSymbol* name;          // the word that named the function
};
// The runtime's noted implicit calls whose function is neither native nor
// defined, in the order they were compiled. Meaningful once every script is
// compiled, since a later script may still define the function.
std::vector<HoUndefinedCall> undefinedImplicitCalls(const HoScriptRuntime* runtime);

// The member `name` of an object value: built-in properties of functions, tasks,
// signals, variable references, arrays, strings and scenes, and custom properties
// (objects of the scene layer are asked of the host). Null when absent; writing a
// read-only built-in reports "Invalid reference" and gives null.
HoValue* memberOf(HoScript* script, const HoValue& object, HoSymbol* name, bool forWriting);

// The name of a task state code ("Disabled", ...; "" for unused codes).
HoSymbol* taskStateName(int32_t state);
