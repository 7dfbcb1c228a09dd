// The lexer and parser: script text into statement lists with compiled operands,
// with parse-time substitution, inclusion, definitions and conditions.
#pragma once

#include <string_view>

#include "script/runtime.h"
#include "script/script.h"

// The texts of an include_for_each pass; null members are absent.
struct HoNamesContext {
    const char* name = nullptr;       // NAME
    const char* baseName = nullptr;   // BASE_NAME
    const char* groupName = nullptr;  // GROUP_NAME
};

// Parses a whole source, appending its statements to `list` (null: parse and
// discard). `declarationLevel` is 1 at the top of a scene script. Called while a
// parse runs in the same runtime it joins that parse; otherwise it is a
// top-level parse with limits of its own.
void parseSource(HoScript* script, HoStatementList* list, HoScriptSource* source,
                 const HoNamesContext* names, int declarationLevel);

// Finds the script file `name` (loading it once through the file system) and
// parses it as parseSource does; reports "ERROR: Script '%s' does not exist!"
// when missing and asked to.
bool includeScript(HoScript* script, HoStatementList* list, HoSymbol* name,
                   const HoNamesContext* names, int declarationLevel, bool reportMissing);

// Compiles one parameter text into `destination`. `explicitScope` (or null) is the
// script names are resolved in instead of `script`; `defaultKind` the kind of a
// name without prefix (HO_KIND_NONE: a string constant).
void compileOperand(HoScript* script, std::string_view text, HoValue* destination, bool create,
                    HoScript* explicitScope, int32_t defaultKind);

// "=", ">=", ">", "<=", "<" and "<>".
bool isValidOperator(std::string_view text);

// Compiles a scene's script once: common_all, the scene's own source and
// common_all_post at declaration level 1, then the declaration pass.
void compileSceneScript(HoScript* script, HoScriptSource* source);

// Where the parse running in `runtime` is now, for compile-time errors of the
// compiler; no place outside parsing.
HoErrorPlace currentParsePlace(const HoScriptRuntime* runtime);
