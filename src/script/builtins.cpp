// The built-in commands and the runtime's own variables: registration of the
// command table and of the game's natives, the handlers the layers above install,
// the stand-in of a command whose layer is not built yet, and the hooks.
//
// Every built-in is an ordinary function of the global script that carries a
// native handler; the rows of command_table.h give their order, and with it the
// command indices stored in compiled statements. Declarations have no handler:
// executeList skips them. The script core knows no game: the layers above install
// the handlers of their commands and bind their own variables once the runtime
// exists, and this file checks only that what they install names a built-in that
// is theirs to fill.
#include "script/builtins.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ksystem.h"
#include "script/command_table.h"
#include "script/compiler.h"
#include "script/symbol.h"

namespace {

// The indices the parser, the compiler and the runtime know commands by, and the
// rows they must name.
struct KnownIndex {
    int32_t index;
    std::string_view name;
};
constexpr KnownIndex kKnownIndices[] = {
    {HO_COMMAND_INCLUDE, "include"}, {HO_COMMAND_INCLUDE_FOR_EACH, "include_for_each"},
    {HO_COMMAND_DEF, "def"},         {HO_COMMAND_IFDEF, "ifdef"},
    {HO_COMMAND_IFNDEF, "ifndef"},   {HO_COMMAND_FUN, "fun"},
    {HO_COMMAND_TASK, "task"},       {HO_COMMAND_ACTION, "action"},
    {HO_COMMAND_DO, "do"},           {HO_COMMAND_ON, "on"},
    {HO_COMMAND_WHEN, "when"},       {HO_COMMAND_INIT, "init"},
    {HO_COMMAND_ALWAYS, "always"},   {HO_COMMAND_IF, "if"},
    {HO_COMMAND_ELSE, "else"},       {HO_COMMAND_FOR, "for"},
    {HO_COMMAND_FOR_EACH, "for_each"}, {HO_COMMAND_BREAK, "break"},
    {HO_COMMAND_CALL, "call"},       {HO_COMMAND_AFTER, "after"},
    {HO_COMMAND_CALL_FX, "call_fx"}, {HO_COMMAND_TAKE, "take"},
    {HoScriptRuntime::kCommandTask, "task"},  {HoScriptRuntime::kCommandAction, "action"},
    {HoScriptRuntime::kCommandInit, "init"},  {HoScriptRuntime::kCommandAlways, "always"},
};

constexpr bool knownIndicesNameTheirRows() {
    for (const KnownIndex& known : kKnownIndices) {
        if (known.index < 1 || size_t(known.index) > std::size(kCommandTable) ||
            known.name != kCommandTable[known.index - 1].name) {
            return false;
        }
    }
    return true;
}
static_assert(knownIndicesNameTheirRows(), "a command index names another row of the table");

// ---- Commands whose layer is not built yet ----

// Says once per runtime that the built-in of row `row` has no handler yet, so a
// game that uses it is not left wondering why nothing happens.
void reportUnavailable(HoScript* script, size_t row) {
    std::vector<bool>& reported = script->runtime->unavailableReported;
    if (reported.size() < kBuiltinCount) reported.resize(kBuiltinCount);
    if (reported[row]) return;
    reported[row] = true;
    KSystem::logMessage("%s: not available yet", builtinRow(row).name);
}

// A handler cannot ask which command it runs for, so each row gets its own.
template <size_t Row>
void commandUnavailable(HoScript* script, HoValue*, int32_t) {
    reportUnavailable(script, Row);
}

template <size_t... Rows>
constexpr std::array<HoNativeHandler, sizeof...(Rows)> unavailableHandlers(
    std::index_sequence<Rows...>) {
    return {commandUnavailable<Rows>...};
}

constexpr std::array<HoNativeHandler, kBuiltinCount> kUnavailable =
    unavailableHandlers(std::make_index_sequence<kBuiltinCount>());

// The handler a row starts with: the script core's own, none for a declaration,
// else the stand-in until the row's layer installs its handler.
HoNativeHandler initialHandler(size_t row) {
    const HoCommandRow& entry = builtinRow(row);
    if (entry.declaration) return nullptr;
    return entry.handler != nullptr ? entry.handler : kUnavailable[row];
}

// Makes row `row` a native function of the global script; with `inTable` it also
// takes the next table slot (a full table drops it).
void registerRow(HoScriptRuntime* runtime, size_t row, bool inTable) {
    const HoCommandRow& entry = builtinRow(row);
    if (entry.count % 100 > 15) {
        return;
    }
    HoFunction* function = findFunction(runtime->globalScript.get(), intern(entry.name));
    if (function == nullptr) {
        return;  // the name is taken by something else
    }
    function->native = true;
    function->defined = true;
    function->handler = initialHandler(row);
    function->argumentCount = entry.count;
    function->takesBody = entry.body;
    function->declarationLevel = entry.declaration;
    if (inTable && !function->inTable && runtime->commandCount < HoScriptRuntime::kCommandSlots) {
        function->inTable = true;
        runtime->handlers[runtime->commandCount] = function->handler;
        runtime->commands[runtime->commandCount++] = function;
    }
}

// The row of the built-in `name`, or kBuiltinCount.
size_t rowOf(std::string_view name) {
    for (size_t row = 0; row < kBuiltinCount; ++row) {
        if (name == builtinRow(row).name) return row;
    }
    return kBuiltinCount;
}

// The registered native function of the built-in `name`, or null.
HoFunction* registeredBuiltin(HoScriptRuntime* runtime, const char* name) {
    HoSymbol* symbol = findSymbol(name);
    if (symbol == nullptr) return nullptr;
    const HoValue* value = findVariable(runtime->globalScript.get(), HO_KIND_FUNCTION, symbol,
                                        nullptr, nullptr, false);
    if (value == nullptr || value->type != HoValueType::function) return nullptr;
    auto* function = static_cast<HoFunction*>(value->object);
    return function->native ? function : nullptr;
}

}  // namespace

void registerBuiltins(HoScriptRuntime* runtime) {
    for (size_t row = 0; row < std::size(kCommandTable); ++row) {
        registerRow(runtime, row, true);
    }
}

void registerGameBuiltins(HoScriptRuntime* runtime) {
    for (size_t row = std::size(kCommandTable); row < kBuiltinCount; ++row) {
        registerRow(runtime, row, false);
    }
}

bool installCommand(HoScriptRuntime* runtime, const char* name, HoNativeHandler handler) {
    if (runtime == nullptr || name == nullptr || handler == nullptr) return false;
    const size_t row = rowOf(name);
    if (row == kBuiltinCount) return false;
    const HoCommandRow& entry = builtinRow(row);
    if (entry.declaration || entry.handler != nullptr) return false;
    HoFunction* function = registeredBuiltin(runtime, name);
    if (function == nullptr) return false;
    function->handler = handler;
    for (int32_t i = 1; i < runtime->commandCount; ++i) {
        if (runtime->commands[i] == function) runtime->handlers[i] = handler;
    }
    return true;
}

bool installCommands(HoScriptRuntime* runtime, std::span<const HoCommandHandler> handlers) {
    bool all = true;
    for (const HoCommandHandler& entry : handlers) {
        all = installCommand(runtime, entry.name, entry.handler) && all;
    }
    return all;
}

// ---- Variables ----

namespace {

// Creates the global plain variable `name` holding `value` (an array keeps its
// array value); null when it cannot be made.
HoValue* setGlobal(HoScriptRuntime* runtime, const char* name, const HoValue& value) {
    HoValue* storage = findVariable(runtime->globalScript.get(), HO_KIND_PLAIN, intern(name),
                                    nullptr, nullptr, true);
    if (storage != nullptr && !std::string_view(name).ends_with("[]")) *storage = value;
    return storage;
}

HoArray* globalArray(HoScriptRuntime* runtime, const char* name) {
    HoVariable* variable = nullptr;
    findVariable(runtime->globalScript.get(), HO_KIND_PLAIN, intern(name), nullptr, &variable,
                 true);
    return variable != nullptr ? variable->array : nullptr;
}

}  // namespace

bool installVariables(HoScriptRuntime* runtime, std::span<const HoBuiltinVariable> variables) {
    bool all = true;
    for (const HoBuiltinVariable& variable : variables) {
        const bool made =
            variable.storage != nullptr
                ? bindVariable(runtime->globalScript.get(), HO_KIND_PLAIN, intern(variable.name),
                               variable.storage) != nullptr
                : setGlobal(runtime, variable.name, variable.value) != nullptr;
        all = made && all;
    }
    return all;
}

void bindBuiltinVariables(HoScriptRuntime* runtime) {
    HoScript* global = runtime->globalScript.get();
    setGlobal(runtime, "Initializing", runtime->initFlag ? numberValue(1) : kNoneValue);
    bindVariable(global, HO_KIND_PLAIN, intern("@"), &runtime->taskValue);
    bindVariable(global, HO_KIND_PLAIN, intern("$"), &runtime->elementValue);
    bindVariable(global, HO_KIND_PLAIN, intern("^"), &runtime->itemValue);
    bindVariable(global, HO_KIND_PLAIN, intern("+"), &runtime->sceneValue);
    runtime->callStack = globalArray(runtime, "Call_stack[]");
    lookupHooks(runtime);
}

// ---- Hooks ----

void lookupHooks(HoScriptRuntime* runtime) {
    struct HookEntry {
        const char* name;
        HoFunction* HoScriptRuntime::Hooks::*slot;
    };
    using Hooks = HoScriptRuntime::Hooks;
    static constexpr HookEntry kHooks[] = {
        {"on_task_state", &Hooks::onTaskState},
        {"on_task_executed", &Hooks::onTaskExecuted},
    };
    for (const HookEntry& hook : kHooks) {
        const HoValue* value = findVariable(runtime->globalScript.get(), HO_KIND_FUNCTION,
                                            intern(hook.name), nullptr, nullptr, false);
        runtime->hooks.*hook.slot = value != nullptr && value->type == HoValueType::function
                                        ? static_cast<HoFunction*>(value->object)
                                        : nullptr;
    }
}
