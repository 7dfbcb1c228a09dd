// The compiler: variable tables, name resolution with prefixes and scopes, local
// slots, the declaration pass and the post-compile check.
//
// Each script keeps one table of variables per kind, sorted by the address of the
// name symbol, so a lookup halves the range without comparing any text. A name of
// the form prefix_N does not get a variable of its own: it is slot N of the array
// variable prefix[] of the same kind, so both spellings reach one cell. Functions,
// tasks and signals are made when their name is first mentioned, long before (or
// without) a declaration; the post-compile check turns the undeclared ones into none.
#include "script/compiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>

#include "script/parser.h"
#include "script/runtime.h"

namespace {

// Names the compiler compares against, interned once.
struct CompilerNames {
    // The code below compares symbols by pointer, as isWord does with value->object == word, so
    // each word here must be the very symbol that operands carry.
    HoSymbol* on = intern("on");
    HoSymbol* ifWord = intern("if");
    HoSymbol* click = intern("click");
    HoSymbol* press = intern("press");
    HoSymbol* release = intern("release");
    HoSymbol* drag = intern("drag");
    // declareDo looks up the global plain variable with this name to tell whether a do body takes
    // the current element.
    HoSymbol* currentElement = intern("$");
    // declareDo writes these two as task properties: Is_empty_task for a do with no body,
    // Take_task when the body takes the current element.
    HoSymbol* isEmptyTask = intern("Is_empty_task");
    HoSymbol* takeTask = intern("Take_task");
    // recordDeclaration fills these properties with the source name and line of a task's
    // declaration.
    HoSymbol* declarationScript = intern("declaration_script");
    HoSymbol* declarationLine = intern("declaration_line");
    HoSymbol* name = intern("name");
    // checkDeclared never reports a function with this name when it is left undefined.
    HoSymbol* onClose = intern("on_close");
    // Signals the engine fires itself: scripts need not handle them.
    HoSymbol* engineSignals[6] = {intern("open"),   intern("opened"),
                                  intern("close"),  intern("closed"),
                                  intern("check_localization"), intern("load")};
};

// The function-local static is built on the first call, so every intern above runs once, lazily,
// and C++ makes that first initialisation run only once even across threads.
const CompilerNames& names() {
    static const CompilerNames kNames;
    return kNames;
}

// Gives "?" for a null symbol, so printf-style error formats never receive a null %s argument.
const char* textOf(const HoSymbol* symbol) {
    return symbol != nullptr ? symbol->name : "?";
}

// Renders a value as text for error messages; printValue appends to the empty string.
std::string printed(const HoValue* value) {
    std::string text;
    printValue(value, text);
    return text;
}

// Without a runtime or a global script, a script serves as its own global scope, so the ##, @@ and
// item or scene forms still resolve.
HoScript* globalOf(HoScript* script) {
    HoScript* global = script->runtime != nullptr ? script->runtime->globalScript.get() : nullptr;
    return global != nullptr ? global : script;
}

// One static default host is shared by every script that has no runtime host, so callers can call
// host methods without a null test.
HoScriptHost* hostOf(HoScript* script) {
    static HoScriptHost silentHost;
    HoScriptRuntime* runtime = script->runtime;
    return runtime != nullptr && runtime->host != nullptr ? runtime->host : &silentHost;
}

// A compile-time error at the parser's current place.
void compileError(HoScript* script, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Without a runtime the error is dropped. With one, the variadic arguments are passed on as a
// va_list, which va_start and va_end must bracket.
void compileError(HoScript* script, const char* format, ...) {
    if (script->runtime == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    script->runtime->reportErrorV(script, currentParsePlace(script->runtime), format, arguments);
    va_end(arguments);
}

// ---- Variable tables ----

bool isArrayName(const HoSymbol* name) {
    // Only the last two characters are checked, so "doors[]" is an array name, "doors" is not, and
    // "[]" alone counts as one. strcmp on the tail needs the text to end at name->length.
    return name->length >= 2 && std::strcmp(name->name + name->length - 2, "[]") == 0;
}

// One table per kind, so the same symbol can name different variables of different kinds; a null
// result means this script has none of that kind.
HoVariable* lookupVariable(HoScript* script, int32_t kind, const HoSymbol* name) {
    return script->variables[kind].find(name);
}

// New tasks start with click as their click type and remember the statement being compiled as
// their first use.
HoTaskInfo* newTaskInfo(HoScript* script) {
    HoTaskInfo* info = script->newTaskInfo();
    info->clickType = names().click;
    info->firstUse = script->currentStatement;
    return info;
}

void initTask(HoScript* script, HoTask* task, HoSymbol* name, HoTaskInfo* info) {
    // asValue wraps the task itself, so a cell or array slot can hold the task by value and still
    // point at this object.
    task->asValue = HoValue{HoValueType::task, 0.0f, task};
    task->script = script;
    task->name = name;
    task->info = info;
    // Tasks start disabled, and the old state equals the new one, so no state change is pending at
    // creation.
    task->state = HO_TASK_DISABLED;
    task->stateName = taskStateName(HO_TASK_DISABLED)->asValue;
    task->oldState = HO_TASK_DISABLED;
    task->oldStateName = task->stateName;
}

// Appends a new function, task or signal to its script's list in creation order,
// linking it from the one before.
template <typename T>
void appendInOrder(std::vector<T*>& list, T* object) {
    // The first object has no predecessor to link; each later one becomes the next of the current
    // last, so the vector and the next chain stay in the same order.
    if (!list.empty()) list.back()->next = object;
    list.push_back(object);
}

HoValue newFunctionValue(HoScript* script, HoSymbol* name) {
    HoFunction* function = script->newFunction();
    function->script = script;
    function->name = name;
    function->asValue = HoValue{HoValueType::function, 0.0f, function};
    // The owner starts as the script's owner value; declareSubFunction replaces it for functions
    // named owner.member.
    function->owner = script->ownerValue;
    function->firstUse = script->currentStatement;
    appendInOrder(script->functions, function);
    return function->asValue;
}

HoValue newTaskValue(HoScript* script, HoSymbol* name) {
    HoTask* task = script->newTask();
    initTask(script, task, name, newTaskInfo(script));
    appendInOrder(script->tasks, task);
    return task->asValue;
}

HoValue newSignalValue(HoScript* script, HoSymbol* name) {
    HoSignal* signal = script->newSignal();
    signal->script = script;
    signal->name = name;
    signal->asValue = HoValue{HoValueType::signal, 0.0f, signal};
    signal->firstUse = script->currentStatement;
    // A new signal's timeout is the number 0.
    signal->timeout = HoValue{HoValueType::number, 0.0f, nullptr};
    appendInOrder(script->signals, signal);
    return signal->asValue;
}

// The value a new variable of `kind` starts with: a new function, task or signal
// for kinds 5 to 7 until the game has started, else none.
HoValue newVariableValue(HoScript* script, int32_t kind, HoSymbol* name) {
    // Once the game has started, a name mentioned for the first time gets none, and no new
    // function, task or signal object is made.
    if (script->runtime != nullptr && script->runtime->started) {
        return kNoneValue;
    }
    switch (kind) {
        case HO_KIND_FUNCTION: return newFunctionValue(script, name);
        case HO_KIND_TASK: return newTaskValue(script, name);
        case HO_KIND_SIGNAL: return newSignalValue(script, name);
        default: return kNoneValue;
    }
}

// A supplied value of type none counts as not supplied, so passing kNoneValue acts like passing
// null.
bool supplies(const HoValue* supplied) {
    return supplied != nullptr && supplied->type != HoValueType::none;
}

// The reference points at the variable, not a copy of its value, and goes into slot count()+1, the
// next free 1-based slot of all[kind].
void appendToAll(HoScript* script, HoVariable* variable) {
    HoValue* reference = script->newValues(1);
    *reference = HoValue{HoValueType::variableRef, 0.0f, variable};
    HoArray* all = script->all[variable->kind];
    all->setSlot(all->count() + 1, reference);
}

// The variable is added to its kind's table first. An array name gets an HoArray and a value that
// points back at the variable, and is not listed in all[kind]; any other name takes the supplied
// value or a new object from newVariableValue.
HoVariable* createVariable(HoScript* script, int32_t kind, HoSymbol* name,
                           const HoValue* supplied) {
    HoVariable* variable = script->newVariable();
    variable->script = script;
    variable->kind = kind;
    variable->name = name;
    // checkNonSerializable skips variables made while script->exemptVariables is set.
    variable->exemptionCheck = !script->exemptVariables;
    script->variables[kind].add(variable);
    if (isArrayName(name)) {
        variable->array = script->newArray(std::string_view(name->name, size_t(name->length)));
        variable->allElements = variable->array->isAllElements();
        variable->ownValue = HoValue{HoValueType::array, 0.0f, variable};
        return variable;
    }
    variable->ownValue = supplies(supplied) ? *supplied : newVariableValue(script, kind, name);
    appendToAll(script, variable);
    return variable;
}

// Two values match on type and object; numbers must also have equal numbers, so the numbers 1 and
// 2 with no object differ.
bool sameValue(const HoValue& a, const HoValue& b) {
    return a.type == b.type && a.object == b.object &&
           (a.type != HoValueType::number || a.number == b.number);
}

// Slot N of the array prefix[] for the element name prefix_N.
HoValue* findArrayElement(HoScript* script, int32_t kind, HoSymbol* name,
                          const HoValue* supplied, HoVariable** variable, bool create) {
    // The index is checked before the array variable is looked up or made.
    if (name->arrayIndex > HoArray::kMaxIndex) {
        compileError(script, "Array index too large - %s", textOf(name));
        return nullptr;
    }
    HoVariable* arrayVariable = nullptr;
    // The create flag is passed on, so a pure lookup of door_3 never makes door[] either.
    findVariable(script, kind, name->arrayBase, nullptr, &arrayVariable, create);
    // The base name may exist without an array; then the element form reaches nothing.
    if (arrayVariable == nullptr || arrayVariable->array == nullptr) {
        return nullptr;
    }
    // The caller gets the array variable, since the element has no variable of its own.
    if (variable != nullptr) {
        *variable = arrayVariable;
    }
    HoArray* array = arrayVariable->array;
    const int32_t index = name->arrayIndex;
    // For door_3 this is slot 3 of door[]; an empty slot is null.
    HoValue* slot = array->slot(index);
    if (slot == nullptr) {
        if (!create) {
            return nullptr;
        }
        slot = script->newValues(1);
        // A function, task or signal named prefix_N still needs its object.
        *slot = supplies(supplied) ? *supplied : newVariableValue(script, kind, name);
        array->setSlot(index, slot);
    } else if (supplies(supplied) && !sameValue(*slot, *supplied)) {
        compileError(script, "Duplicate variable in array %c%s:%s at index %d", kKindPrefixes[kind],
                     textOf(script->name), textOf(arrayVariable->name), index);
        return slot;
    }
    // For elements and groups the host learns the array and index of the supplied member, whether
    // the slot was just filled or already held that value.
    if (supplies(supplied) && (kind == HO_KIND_ELEMENT || kind == HO_KIND_GROUP)) {
        hostOf(script)->noteArrayMember(*supplied, arrayVariable, index);
        array->noteElementIndex(index);
    }
    return slot;
}

// ---- Names ----

bool isAllDigits(std::string_view text) {
    // An empty tail is not digits, so "key_" keeps its underscore.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ^key_2 names the item key.
std::string_view cutItemIndex(std::string_view name) {
    // The last underscore decides: "key_2" becomes "key", "a_1_2" becomes "a_1", and "red_key"
    // stays as it is.
    const size_t underscore = name.rfind('_');
    if (underscore != std::string_view::npos && isAllDigits(name.substr(underscore + 1))) {
        return name.substr(0, underscore);
    }
    return name;
}

// The script of the scene named `sceneName`, or null when there is no such scene.
HoScript* scriptOfSceneNamed(HoScript* script, std::string_view sceneName) {
    // findSymbol does not intern, so text never interned cannot name a scene.
    HoSymbol* symbol = findSymbol(sceneName);
    HoScript* global = globalOf(script);
    if (symbol == nullptr) {
        return nullptr;
    }
    // The global script and the current script are matched by name before any scene variable is
    // consulted, so each can name itself even without a scene variable.
    if (symbol == global->name) {
        return global;
    }
    if (symbol == script->name) {
        return script;
    }
    // Scenes are variables of the global script; this lookup never creates one.
    const HoValue* scene = findVariable(global, HO_KIND_SCENE, symbol, nullptr, nullptr, false);
    if (scene == nullptr || scene->type != HoValueType::scene) {
        return nullptr;
    }
    return hostOf(script)->scriptOfScene(*scene);
}

// Where a prefixed name lives: its script, kind and bare name. A null scope means
// the name resolves to nothing.
struct NameForm {
    HoScript* scope = nullptr;
    int32_t kind = HO_KIND_NONE;
    std::string_view name;
};

// Splits "scene:name"; without a ':' the name stays in `scope`.
NameForm scopedForm(HoScript* script, HoScript* scope, int32_t kind, std::string_view rest) {
    // Only the first ':' splits, so "hall:door" is door in hall's script. An unknown scene gives a
    // null scope, and the name then resolves to none.
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
        return NameForm{scope, kind, rest};
    }
    return NameForm{scriptOfSceneNamed(script, rest.substr(0, colon)), kind,
                    rest.substr(colon + 1)};
}

// A doubled prefix already means global, so a scene part after it is refused; the empty NameForm
// has a null scope and resolves to none.
NameForm globalForm(HoScript* script, std::string_view text, int32_t kind,
                    std::string_view name) {
    if (name.find(':') != std::string_view::npos) {
        compileError(script, "##variable should not name a script - %.*s",
                     int(text.size()), text.data());
        return NameForm{};
    }
    return NameForm{globalOf(script), kind, name};
}

// The forms that begin with '#' (except "#!", handled by the caller).
NameForm plainForm(HoScript* script, HoScript* scope, std::string_view text) {
    // "##" names the global plain variable "#", "##x" the global x, "#x" the x of the scope, and
    // "#hall:x" the x of hall's script.
    const std::string_view rest = text.substr(1);
    if (rest == "#") {
        return NameForm{globalOf(script), HO_KIND_PLAIN, rest};
    }
    if (!rest.empty() && rest[0] == '#') {
        return globalForm(script, text, HO_KIND_PLAIN, rest.substr(1));
    }
    if (!rest.empty() && std::strchr("$@^&+?", rest[0]) != nullptr) {
        return NameForm{globalOf(script), HO_KIND_PLAIN, rest};  // #$ names "$"
    }
    return scopedForm(script, scope, HO_KIND_PLAIN, rest);
}

NameForm prefixedForm(HoScript* script, HoScript* scope, std::string_view text, int32_t kind) {
    if (kind == HO_KIND_PLAIN) {
        return plainForm(script, scope, text);
    }
    const std::string_view rest = text.substr(1);
    // A prefix doubled from the set $~&@!* makes the name global, so "@@t" is the global task t;
    // "$$" is refused instead.
    if (!rest.empty() && rest[0] == text[0] && std::strchr("$~&@!*", text[0]) != nullptr) {
        if (text[0] == '$') {
            compileError(script, "$$variables are not supported - %.*s", int(text.size()),
                         text.data());
            return NameForm{};
        }
        return globalForm(script, text, kind, rest.substr(1));
    }
    // With a single prefix, "@t" is t in the scope and "@hall:t" is t in hall's script.
    NameForm form = scopedForm(script, scope, kind, rest);
    if (kind == HO_KIND_ITEM || kind == HO_KIND_SCENE) {
        form.scope = globalOf(script);  // items and scenes always live in the global script
    }
    // With the scene part dropped and the index cut, "^hall:key_2" names the global item key.
    if (kind == HO_KIND_ITEM) {
        form.name = cutItemIndex(form.name);
    }
    return form;
}

// Only an empty first use is filled, so each object keeps the earliest statement that mentioned
// it.
void noteFirstUse(const HoValue* value, HoStatement* statement) {
    if (value == nullptr || statement == nullptr) {
        return;
    }
    if (value->type == HoValueType::function) {
        auto* function = static_cast<HoFunction*>(value->object);
        function->firstUse = function->firstUse ? function->firstUse : statement;
    } else if (value->type == HoValueType::task) {
        HoTaskInfo* info = static_cast<HoTask*>(value->object)->info;
        if (info != nullptr && info->firstUse == nullptr) {
            info->firstUse = statement;
        }
    } else if (value->type == HoValueType::signal) {
        auto* signal = static_cast<HoSignal*>(value->object);
        signal->firstUse = signal->firstUse ? signal->firstUse : statement;
    }
}

// Every name resolved here gets a variable, because findVariable is called with create set.
HoValue referenceTo(HoScript* script, const NameForm& form) {
    if (form.scope == nullptr) {
        return kNoneValue;
    }
    // An object made in another script records the statement compiled here through
    // currentStatement, which is saved first and restored afterwards, so that script's own compile
    // position is not disturbed.
    HoSymbol* name = intern(form.name);
    // An object made in another script records the statement compiled here.
    HoStatement* saved = form.scope->currentStatement;
    form.scope->currentStatement = script->currentStatement;
    HoValue* value = findVariable(form.scope, form.kind, name, nullptr, nullptr, true);
    form.scope->currentStatement = saved;
    // Objects that already existed get their first use noted here instead, when they have none.
    noteFirstUse(value, script->currentStatement);
    // The reference holds the cell's address, so the compiled operand sees later changes to the
    // variable. A failed lookup, such as an index past kMaxIndex, gives none.
    return value != nullptr ? HoValue{HoValueType::reference, 0.0f, value} : kNoneValue;
}

// #!operand: an entry of the game-property table named at run time.
HoValue dynamicMember(HoScript* script, std::string_view operand, HoScript* explicitScope) {
    // The node looks names up in the runtime's game-property table (null without a runtime), and
    // the text after "#!" is compiled into node->name with the same explicit scope.
    HoDynamicMemberNode* node = script->newDynamicMemberNode();
    node->owner = script->runtime != nullptr ? &script->runtime->gameProperties : nullptr;
    compileOperand(script, operand, &node->name, true, explicitScope, HO_KIND_NONE);
    return HoValue{HoValueType::dynamicMemberExpression, 0.0f, node};
}

}  // namespace

// ---- Variables ----

HoValue* findVariable(HoScript* script, int32_t kind, HoSymbol* name, const HoValue* supplied,
                      HoVariable** variable, bool create) {
    // The output is cleared first, so it is null on every failure path.
    if (variable != nullptr) {
        *variable = nullptr;
    }
    if (script == nullptr || name == nullptr || kind < 0 || kind >= HO_KIND_COUNT) {
        return nullptr;
    }
    // A symbol with an array base has the prefix_N form and lives in a slot of its array.
    if (name->arrayBase != nullptr) {
        return findArrayElement(script, kind, name, supplied, variable, create);
    }
    HoVariable* found = lookupVariable(script, kind, name);
    if (found == nullptr && !create) {
        return nullptr;
    }
    if (found == nullptr) {
        found = createVariable(script, kind, name, supplied);
    }
    if (variable != nullptr) {
        *variable = found;
    }
    return found->value;
}

// The engine hands in its own storage. For prefix_N the storage becomes slot N of prefix[], which
// is made if needed, and the array variable is returned; for other names the variable's value
// points at the storage from now on.
HoVariable* bindVariable(HoScript* script, int32_t kind, HoSymbol* name, HoValue* storage) {
    if (script == nullptr || name == nullptr || storage == nullptr || kind < 0 ||
        kind >= HO_KIND_COUNT) {
        return nullptr;
    }
    if (name->arrayBase != nullptr) {
        HoVariable* arrayVariable = nullptr;
        findVariable(script, kind, name->arrayBase, nullptr, &arrayVariable, true);
        if (arrayVariable != nullptr && arrayVariable->array != nullptr) {
            arrayVariable->array->setSlot(name->arrayIndex, storage);
        }
        return arrayVariable;
    }
    HoVariable* variable = lookupVariable(script, kind, name);
    if (variable == nullptr) variable = createVariable(script, kind, name, storage);
    variable->value = storage;
    variable->exemptionCheck = false;  // the engine's own variables are never the scene's state
    return variable;
}

// The function is made on first lookup, before the game starts. The result is null when the cell
// holds anything else, such as none after checkScript reset it.
HoFunction* findFunction(HoScript* script, HoSymbol* name) {
    const HoValue* value = findVariable(script, HO_KIND_FUNCTION, name, nullptr, nullptr, true);
    return value != nullptr && value->type == HoValueType::function
               ? static_cast<HoFunction*>(value->object)
               : nullptr;
}

// Nothing is created here, and a function counts only once a fun statement has bound it or it is
// native.
HoFunction* definedFunction(HoScript* script, HoSymbol* name) {
    const HoValue* value = findVariable(script, HO_KIND_FUNCTION, name, nullptr, nullptr, false);
    if (value == nullptr || value->type != HoValueType::function) return nullptr;
    auto* function = static_cast<HoFunction*>(value->object);
    return function->defined || function->native ? function : nullptr;
}

// A call is kept when its cell holds an undefined, non-native function or holds none; any other
// value type is skipped. Each kept call is reported with the source and line of its statement.
std::vector<HoUndefinedCall> undefinedImplicitCalls(const HoScriptRuntime* runtime) {
    std::vector<HoUndefinedCall> calls;
    for (const HoScriptRuntime::ImplicitCall& call : runtime->implicitCalls) {
        // The check of the global script empties the cell of a function it
        // found undefined (after reporting its first use only).
        const HoValue* cell = call.cell;
        if (cell->type == HoValueType::function) {
            const auto* function = static_cast<const HoFunction*>(cell->object);
            if (function->defined || function->native) continue;
        } else if (cell->type != HoValueType::none) {
            continue;
        }
        const HoStatement* statement = call.statement;
        calls.push_back({call.script, runtime->sourceById(statement->sourceId()), statement->line(),
                         call.name});
    }
    return calls;
}

HoTask* findTask(HoScript* script, HoSymbol* name) {
    const HoValue* value = findVariable(script, HO_KIND_TASK, name, nullptr, nullptr, true);
    return value != nullptr && value->type == HoValueType::task
               ? static_cast<HoTask*>(value->object)
               : nullptr;
}

HoSignal* findSignal(HoScript* script, HoSymbol* name) {
    const HoValue* value = findVariable(script, HO_KIND_SIGNAL, name, nullptr, nullptr, true);
    return value != nullptr && value->type == HoValueType::signal
               ? static_cast<HoSignal*>(value->object)
               : nullptr;
}

// ---- Names ----

HoValue resolveName(HoScript* script, std::string_view text, HoScript* explicitScope,
                    int32_t defaultKind) {
    // The explicit scope, when given, replaces the current script for names without a scene part;
    // kindOfPrefix maps the first character to a kind.
    HoScript* scope = explicitScope != nullptr ? explicitScope : script;
    const int32_t kind = text.empty() ? HO_KIND_NONE : kindOfPrefix(text[0]);
    if (kind == HO_KIND_NONE) {
        // Without a usable default kind the text is taken as a word and given back as its interned
        // string value.
        if (defaultKind < 0 || defaultKind >= HO_KIND_COUNT || text.empty()) {
            HoSymbol* symbol = intern(text);
            return symbol != nullptr ? symbol->asValue : kNoneValue;
        }
        // A plain word standing for a scene or an item names the global one, as
        // its prefixed form does.
        if (defaultKind == HO_KIND_ITEM || defaultKind == HO_KIND_SCENE) scope = globalOf(script);
        return referenceTo(script, NameForm{scope, defaultKind, text});
    }
    // This is reached only when the first character maps to a kind, and it comes before
    // prefixedForm, so "#!" never reaches plainForm.
    if (text.starts_with("#!")) {
        return dynamicMember(script, text.substr(2), explicitScope);
    }
    return referenceTo(script, prefixedForm(script, scope, text, kind));
}

// Locals belong to the current root block; the table is made on the first local. A repeated name
// returns its existing slot, found by comparing symbol pointers.
HoValue* localSlot(HoScript* script, HoSymbol* name) {
    HoStatementList* root = script->currentRootBlock;
    if (root == nullptr) {
        compileError(script, "Using local variable outside root block!");
        return nullptr;
    }
    if (root->locals == nullptr) {
        root->locals = script->newLocalTable();
    }
    HoLocalTable* table = root->locals;
    for (int32_t i = 0; i < table->count; ++i) {
        if (table->names[i] == name) {
            return &table->values[i];
        }
    }
    // At kMaxLocals the new name is refused and null is returned; slots already made are
    // unaffected.
    if (table->count == HoLocalTable::kMaxLocals) {
        compileError(script, "Too many local variables");
        return nullptr;
    }
    table->names[table->count] = name;
    // New locals start as none.
    table->values[table->count] = kNoneValue;
    return &table->values[table->count++];
}

// ---- The declaration pass ----

namespace {

void declarationError(HoScript* script, HoStatement* statement, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The place comes from the statement's stored source and line rather than the parser's position,
// because this pass walks statements already compiled.
void declarationError(HoScript* script, HoStatement* statement, const char* format, ...) {
    if (script->runtime == nullptr) {
        return;
    }
    HoErrorPlace place;
    place.source = script->runtime->sourceById(statement->sourceId());
    place.line = statement->line();
    va_list arguments;
    va_start(arguments, format);
    script->runtime->reportErrorV(script, place, format, arguments);
    va_end(arguments);
}

const char* sourceNameOf(HoScript* script, const HoStatement* statement) {
    const HoScriptSource* source =
        script->runtime != nullptr ? script->runtime->sourceById(statement->sourceId()) : nullptr;
    // "<console>" stands in when there is no runtime, source or source name.
    return source != nullptr && source->name != nullptr ? source->name->name : "<console>";
}

HoValue* operandAt(HoStatement* statement, int32_t index) {
    // An index at or past the operand count gives null, so optional trailing operands read as
    // missing.
    return index < statement->operandCount() ? &statement->operands[index] : nullptr;
}

// The value of operand `index`, or null when it is missing or absent.
const HoValue* valueAt(HoScript* script, HoStatement* statement, int32_t index) {
    HoValue* operand = operandAt(statement, index);
    return operand != nullptr ? evaluate(script, operand, false) : nullptr;
}

bool present(const HoValue* value) {
    return value != nullptr && value->type != HoValueType::none;
}

// True only for a string value whose symbol is this very word.
bool isWord(const HoValue* value, const HoSymbol* word) {
    return value != nullptr && value->type == HoValueType::string && value->object == word;
}

// Null for any operand that is not a plain string word.
HoSymbol* plainWord(const HoValue* operand) {
    return operand != nullptr && operand->type == HoValueType::string
               ? static_cast<HoSymbol*>(operand->object)
               : nullptr;
}

// declareTaskBody sets this while a task body is declared; it is null outside task bodies.
HoTask* currentTask(HoScript* script) {
    return script->runtime != nullptr ? script->runtime->currentTask : nullptr;
}

// -- fun --

void bindFunction(HoScript* script, HoStatement* statement, HoFunction* function) {
    // The first declaration wins. A second one is reported with the place of the first and changes
    // nothing.
    if (function->declaration != nullptr) {
        declarationError(script, statement,
                         "DUPLICATE FUNCTION in script %s -> %s (already defined in %s line %d)",
                         textOf(script->name), textOf(function->name),
                         sourceNameOf(script, function->declaration),
                         function->declaration->line());
        return;
    }
    function->defined = true;
    function->declaration = statement;
}

void declareNamedFunction(HoScript* script, HoStatement* statement, HoValue* operand) {
    // The caller has already checked that the operand is a string, so the name is not null here.
    HoSymbol* name = plainWord(operand);
    if (name->length == 0) {
        declarationError(script, statement, "Invalid function name");
        return;
    }
    if (currentTask(script) != nullptr) {
        declarationError(script, statement, "Functions inside tasks are not supported");
        return;
    }
    // If the name already holds a non-function value of this kind (such as none after the game has
    // started), the declaration is refused.
    const HoValue* value = findVariable(script, HO_KIND_FUNCTION, name, nullptr, nullptr, true);
    if (value == nullptr || value->type != HoValueType::function) {
        declarationError(script, statement, "Invalid function %s, already defined as %s",
                         name->name, printed(value).c_str());
        return;
    }
    *operand = *value;
    bindFunction(script, statement, static_cast<HoFunction*>(value->object));
}

// Messages for an owner of a sub-function that is missing, by the owner's kind.
const char* missingOwnerMessage(int32_t kind) {
    switch (kind) {
        case HO_KIND_TASK: return "Invalid owner task of sub-function";
        case HO_KIND_ELEMENT: return "Invalid owner element of sub-function";
        case HO_KIND_GROUP: return "Invalid owner group of sub-function";
        case HO_KIND_ITEM: return "Invalid owner item of sub-function";
        default: return "Invalid owner of sub-function";
    }
}

int32_t kindOfValueType(HoValueType type) {
    switch (type) {
        case HoValueType::task: return HO_KIND_TASK;
        case HoValueType::element: return HO_KIND_ELEMENT;
        case HoValueType::group: return HO_KIND_GROUP;
        case HoValueType::item: return HO_KIND_ITEM;
        default: return HO_KIND_NONE;
    }
}

// The kind of the variable a reference operand points into (only on the error
// path, so a scan is fine).
int32_t kindOfReferenced(HoScript* script, const HoValue& operand) {
    // A reference operand's object is the address of a variable's cell, so the kind is found by
    // matching cells, first in this script and then in the global one.
    if (operand.type != HoValueType::reference) {
        return HO_KIND_NONE;
    }
    for (HoScript* owner : {script, globalOf(script)}) {
        for (int32_t kind = 0; kind < HO_KIND_COUNT; ++kind) {
            for (const HoVariable* variable : owner->variables[kind]) {
                if (variable->value == operand.object) {
                    return kind;
                }
            }
        }
    }
    return HO_KIND_NONE;
}

// "$door", "~doors", "^key" or "@task": how a sub-function's name begins.
std::string ownerName(HoScript* script, const HoValue& owner) {
    // The prefix comes from the value type; a task adds its own name, and any other owner adds the
    // host's "name" member when that member is a string.
    std::string text = valuePrefix(owner.type);
    if (owner.type == HoValueType::task) {
        text += textOf(static_cast<const HoTask*>(owner.object)->name);
        return text;
    }
    bool readOnly = false;
    const HoValue* name = hostOf(script)->objectMember(owner, names().name, false, &readOnly);
    if (name != nullptr && name->type == HoValueType::string) {
        text += textOf(static_cast<const HoSymbol*>(name->object));
    }
    return text;
}

// Both paths create the member when it is missing, so a sub-function always gets a property on its
// owner.
HoValue* ownerProperty(HoScript* script, const HoValue& owner, HoSymbol* member) {
    if (owner.type == HoValueType::task) {
        return static_cast<HoTask*>(owner.object)->properties.findProperty(member, true);
    }
    bool readOnly = false;
    return hostOf(script)->objectMember(owner, member, true, &readOnly);
}

void declareSubFunction(HoScript* script, HoStatement* statement, const HoValue& owner,
                        HoSymbol* member) {
    // Only tasks, elements, groups and items can own sub-functions; any other value, or a null
    // object, is reported with the message for its kind.
    const int32_t kind = kindOfValueType(owner.type);
    if (kind == HO_KIND_NONE || owner.object == nullptr) {
        declarationError(script, statement, "%s", missingOwnerMessage(kind));
        return;
    }
    // For an owner "$door" and member open, the function is named "$door.open", and findFunction
    // makes it if needed.
    const std::string name = ownerName(script, owner) + "." + member->name;
    HoFunction* function = findFunction(script, intern(name));
    if (function == nullptr) {
        return;
    }
    // The owner replaces the script's owner value set at creation.
    function->owner = owner;
    copyValue(ownerProperty(script, owner, member), &function->asValue);
    bindFunction(script, statement, function);
}

void declareSubFunctions(HoScript* script, HoStatement* statement, HoMemberNode* node) {
    HoSymbol* member = plainWord(&node->name);
    if (member == nullptr || member->length == 0) {
        declarationError(script, statement, "Invalid sub-function name");
        return;
    }
    // Inside a task the owner is the current task, or a sub-task when the body is declared once
    // per element, so only the bare .name form is accepted.
    if (HoTask* task = currentTask(script)) {
        if (node->object.type != HoValueType::none) {
            declarationError(script, statement,
                             "Sub-function inside task should be named .function-name");
            return;
        }
        declareSubFunction(script, statement, task->asValue, member);
        return;
    }
    const HoValue* owner = evaluate(script, &node->object, false);
    if (!present(owner)) {
        declarationError(script, statement, "%s",
                         missingOwnerMessage(kindOfReferenced(script, node->object)));
        return;
    }
    // An array owner gives each of its members its own function: with three doors, fun ~doors.open
    // binds three functions, one per door's name.
    if (owner->type != HoValueType::array) {
        declareSubFunction(script, statement, *owner, member);
        return;
    }
    std::vector<HoValue*> owners;
    asList(script, &node->object, &owners);
    for (const HoValue* each : owners) {
        if (each != nullptr) {
            declareSubFunction(script, statement, *each, member);
        }
    }
}

// The form of operand 0 picks the path: a member expression declares sub-functions, a plain word a
// named function, and anything else is evaluated and must yield a function. A none operand is
// ignored.
void declareFunction(HoScript* script, HoStatement* statement) {
    HoValue* operand = operandAt(statement, 0);
    if (operand == nullptr) {
        return;
    }
    if (operand->type == HoValueType::memberExpression) {
        declareSubFunctions(script, statement, static_cast<HoMemberNode*>(operand->object));
        return;
    }
    if (operand->type == HoValueType::string) {
        declareNamedFunction(script, statement, operand);
        return;
    }
    const HoValue* value = evaluate(script, operand, false);
    if (value != nullptr && value->type == HoValueType::function) {
        bindFunction(script, statement, static_cast<HoFunction*>(value->object));
    } else if (operand->type != HoValueType::none) {
        declarationError(script, statement, "Invalid function declaration");
    }
}

// -- task and action --

HoTask* taskOfDeclaration(HoScript* script, HoStatement* statement) {
    // A plain word names the task, which is made when missing, and the operand is replaced by the
    // task value. Otherwise operand 0 is evaluated and must be a task.
    HoValue* operand = operandAt(statement, 0);
    HoSymbol* name = plainWord(operand);
    if (name != nullptr && name->length > 0) {
        const HoValue* value = findVariable(script, HO_KIND_TASK, name, nullptr, nullptr, true);
        if (value == nullptr || value->type != HoValueType::task) {
            declarationError(script, statement, "Invalid task %s, already defined as %s",
                             name->name, printed(value).c_str());
            return nullptr;
        }
        *operand = *value;
        return static_cast<HoTask*>(value->object);
    }
    // An empty word is not evaluated here, so it falls through to the invalid-declaration error.
    const HoValue* value = name == nullptr ? valueAt(script, statement, 0) : nullptr;
    if (value == nullptr || value->type != HoValueType::task || value->object == nullptr) {
        declarationError(script, statement, "Invalid task declaration");
        return nullptr;
    }
    return static_cast<HoTask*>(value->object);
}

// The property is created when missing and set to the number.
void setNumberProperty(HoPropertyList& properties, HoSymbol* key, float number) {
    if (HoValue* property = properties.findProperty(key, true)) {
        *property = HoValue{HoValueType::number, number, nullptr};
    }
}

void recordDeclaration(HoScript* script, HoStatement* statement, HoTask* task) {
    // Setting the declaration marks the task as declared for the duplicate check and for
    // checkScript; isTask tells a task command from an action.
    task->info->declaration = statement;
    task->info->isTask = statement->command() == HO_COMMAND_TASK;
    if (HoValue* property = task->properties.findProperty(names().declarationScript, true)) {
        HoSymbol* source = intern(sourceNameOf(script, statement));
        *property = source != nullptr ? source->asValue : kNoneValue;
    }
    setNumberProperty(task->properties, names().declarationLine, float(statement->line()));
}

void declarePointerAndUser(HoScript* script, HoStatement* statement, HoTask* task) {
    // Operand 1 is the pointer: a string is kept only if the task has none yet, and any other
    // present value is an error.
    const HoValue* pointer = valueAt(script, statement, 1);
    if (pointer != nullptr && pointer->type == HoValueType::string) {
        if (task->pointer.type == HoValueType::none) {
            task->pointer = *pointer;
        }
    } else if (present(pointer)) {
        declarationError(script, statement, "Invalid task pointer in script %s, task %s",
                         textOf(script->name), textOf(task->name));
    }
    // Operand 3 is stored whenever it exists, even when it evaluates to none.
    if (const HoValue* usingObject = valueAt(script, statement, 3)) {
        task->info->usingObject = *usingObject;
    }
}

// Declares a task's (or sub-task's) body with that task and its element current.
void declareTaskBody(HoScript* script, HoStatement* statement, HoTask* task) {
    HoScriptRuntime* runtime = script->runtime;
    HoStatementList* body = statement->body();
    if (runtime == nullptr || body == nullptr) {
        return;
    }
    // The runtime's task, task value and element are reset afterwards rather than restored, which
    // works because declareTask refuses nested tasks.
    runtime->currentTask = task;
    runtime->taskValue = task->asValue;
    runtime->elementValue = task->element;
    declare(script, body);
    runtime->currentTask = nullptr;
    runtime->taskValue = kNoneValue;
    runtime->elementValue = kNoneValue;
}

// The elements of a task declaration that belong to this script's scene.
std::vector<HoValue> taskElements(HoScript* script, HoStatement* statement, HoTask* task) {
    // Operand 2 is flattened into a list. None entries are skipped; anything not an element of
    // this script's scene is reported and skipped; each accepted element is marked on the host as
    // having a task.
    std::vector<HoValue*> members;
    asList(script, operandAt(statement, 2), &members);
    std::vector<HoValue> elements;
    HoScriptHost* host = hostOf(script);
    for (const HoValue* member : members) {
        if (!present(member)) {
            continue;  // an empty element list: a task without element
        }
        HoScriptHost::ElementInfo info;
        const bool known =
            member->type == HoValueType::element && host->elementInfo(*member, &info);
        if (!known || info.sceneScript != script) {
            declarationError(script, statement,
                             "Invalid element in script %s, task %s - scene %s, element %s",
                             textOf(script->name), textOf(task->name),
                             textOf(info.sceneScript ? info.sceneScript->name : nullptr),
                             info.name ? info.name->name : printed(member).c_str());
            continue;
        }
        host->markElementHasTask(*member);
        elements.push_back(*member);
    }
    return elements;
}

HoTask* newSubTask(HoScript* script, HoTask* parent, const HoValue& element) {
    HoScriptHost::ElementInfo info;
    hostOf(script)->elementInfo(element, &info);
    // A task open with an element named a gets the sub-task "open.$a". It shares the parent's
    // info, so the declaration, do statement and click type are common to all sub-tasks.
    const std::string name = std::string(textOf(parent->name)) + ".$" + textOf(info.name);
    HoTask* task = script->newTask();
    initTask(script, task, intern(name), parent->info);
    task->parent = parent;
    task->element = element;
    if (parent->lastSubTask != nullptr) {
        parent->lastSubTask->next = task;
    } else {
        parent->firstSubTask = task;
    }
    parent->lastSubTask = task;
    // The array open[] is made on the first sub-task and remembered in subTaskArray; each
    // sub-task's value then goes into its next 1-based slot.
    if (parent->subTaskArray == nullptr) {
        const std::string arrayName = std::string(textOf(parent->name)) + "[]";
        findVariable(script, HO_KIND_TASK, intern(arrayName), nullptr, &parent->subTaskArray, true);
    }
    if (parent->subTaskArray != nullptr && parent->subTaskArray->array != nullptr) {
        HoArray* array = parent->subTaskArray->array;
        array->setSlot(array->count() + 1, &task->asValue);
    }
    return task;
}

void declareTask(HoScript* script, HoStatement* statement) {
    if (currentTask(script) != nullptr) {
        declarationError(script, statement, "Nested tasks are not supported!");
        return;
    }
    HoTask* task = taskOfDeclaration(script, statement);
    if (task == nullptr || task->info == nullptr) {
        return;
    }
    // Sub-tasks share this info, so a task already declared in any form is refused here.
    if (const HoStatement* first = task->info->declaration) {
        declarationError(script, statement,
                         "DUPLICATE TASK in script %s -> %s (already defined in %s line %d)",
                         textOf(script->name), textOf(task->name), sourceNameOf(script, first),
                         first->line());
        return;
    }
    recordDeclaration(script, statement, task);
    declarePointerAndUser(script, statement, task);
    const std::vector<HoValue> elements = taskElements(script, statement, task);
    // With no element or one element, the task itself gets that element (or none) and its body;
    // with two elements a and b, the body is declared twice, once for open.$a and once for
    // open.$b.
    if (elements.size() <= 1) {
        task->element = elements.empty() ? kNoneValue : elements[0];
        declareTaskBody(script, statement, task);
        return;
    }
    for (const HoValue& element : elements) {
        declareTaskBody(script, statement, newSubTask(script, task, element));
    }
}

// -- do --

bool takesCurrentElement(HoStatementList* list, const HoValue* currentElement) {
    // Nested bodies are searched recursively. A match is a take command whose first operand is a
    // reference to the very cell of the global "$" variable.
    for (HoStatement* statement = list->first; statement != nullptr; statement = statement->next) {
        const HoValue* first = operandAt(statement, 0);
        if (statement->command() == HO_COMMAND_TAKE && first != nullptr &&
            first->type == HoValueType::reference && first->object == currentElement) {
            return true;
        }
        if (HoStatementList* body = statement->body();
            body != nullptr && takesCurrentElement(body, currentElement)) {
            return true;
        }
    }
    return false;
}

// Operands 0 and 1 read "on <type>". When they are absent, the click type stays as it was: click
// from newTaskInfo, or press set by declareDo just before.
void declareClickType(HoScript* script, HoStatement* statement, HoTaskInfo* info) {
    const HoValue* on = valueAt(script, statement, 0);
    if (!present(on)) {
        return;
    }
    if (!isWord(on, names().on)) {
        declarationError(script, statement, "Invalid parameter - expected 'on'");
        return;
    }
    const HoValue* type = valueAt(script, statement, 1);
    if (!present(type)) {
        declarationError(script, statement,
                         "Expected click type after 'on' (click, press, release)");
        return;
    }
    // The type must be one of the four words; the first match sets the click type.
    const CompilerNames& n = names();
    for (HoSymbol* clickType : {n.click, n.press, n.release, n.drag}) {
        if (isWord(type, clickType)) {
            info->clickType = clickType;
            return;
        }
    }
    declarationError(script, statement, "Invalid click type (click, press, release, drag)");
}

// The same do statement may be declared again, once per sub-task, because they share one info; a
// different do statement in the same block is an error.
void declareDo(HoScript* script, HoStatement* statement) {
    HoTask* task = currentTask(script);
    if (task == nullptr || task->info == nullptr) {
        declarationError(script, statement, "Command %s cannot be used outside task/action block!",
                         "do");
        return;
    }
    HoTaskInfo* info = task->info;
    if (info->doStatement != nullptr && info->doStatement != statement) {
        declarationError(script, statement, "Duplicate command %s inside task/action block!", "do");
        return;
    }
    // Sub-tasks declare the same body again: the shared parts are taken only once.
    const bool firstPass = info->doStatement == nullptr;
    info->doStatement = statement;
    HoStatementList* body = statement->body();
    // A missing or empty body marks the task with Is_empty_task = 1.
    if (body == nullptr || body->first == nullptr) {
        setNumberProperty(task->properties, names().isEmptyTask, 1.0f);
    }
    const HoValue* currentElement =
        findVariable(globalOf(script), HO_KIND_PLAIN, names().currentElement, nullptr, nullptr,
                     false);
    // A body that takes the current element switches the click type to press and, when the task
    // has an element, passes that element's Take_task property and the task's value to copyValue.
    if (body != nullptr && currentElement != nullptr && takesCurrentElement(body, currentElement)) {
        if (present(&task->element)) {
            copyValue(ownerProperty(script, task->element, names().takeTask), &task->asValue);
        }
        info->clickType = names().press;
    }
    // The click type is read only on the first pass, so an explicit "on click" overrides the press
    // set above just once, for all sub-tasks.
    if (firstPass) {
        declareClickType(script, statement, info);
    }
}

// -- on, when, always --

void declareOn(HoScript* script, HoStatement* statement) {
    // Operand 0 must evaluate to a signal object and the optional operand 1 must be the word if.
    const HoValue* signal = valueAt(script, statement, 0);
    if (signal == nullptr || signal->type != HoValueType::signal || signal->object == nullptr) {
        declarationError(script, statement, "Invalid signal, already defined as %s",
                         printed(signal).c_str());
        return;
    }
    const HoValue* word = valueAt(script, statement, 1);
    if (present(word) && !isWord(word, names().ifWord)) {
        declarationError(script, statement, "Missing 'if' after signal name");
        return;
    }
    // Handlers accumulate, one per on statement, each with the task being declared (null outside
    // tasks); any handler counts as declaring the signal in checkScript.
    static_cast<HoSignal*>(signal->object)
        ->handlers.push_back(HoSignal::Handler{statement, currentTask(script)});
}

void declareWhen(HoScript* script, HoStatement* statement) {
    // Only elements of this script's scene may carry a when.
    const HoValue* element = valueAt(script, statement, 0);
    if (element == nullptr || element->type != HoValueType::element) {
        declarationError(script, statement, "Invalid element!");
        return;
    }
    HoScriptHost::ElementInfo info;
    if (!hostOf(script)->elementInfo(*element, &info) || info.sceneScript != script) {
        declarationError(script, statement, "Invalid element scene!");
        return;
    }
    HoValue* time = operandAt(statement, 1);
    // A missing time counts as 0 seconds; the delay is kept in hundredths, so 1.5 seconds becomes
    // 150.
    const float seconds = time != nullptr ? numberParameter(script, time, 0.0f) : 0.0f;
    script->timedBodies.push_back(HoTimedBody{*element, roundToInt(seconds * 100.0f),
                                              statement->body()});
}

void declareAlways(HoScript* script, HoStatement* statement) {
    // This only reports placement; always records nothing in this pass.
    if (currentTask(script) != nullptr) {
        declarationError(script, statement, "Command %s cannot be used inside task/action block!",
                         "always");
    }
}

// Maps a command to its handler in the table below; commands not listed are skipped by declare.
struct Declaration {
    int32_t command;
    void (*declare)(HoScript* script, HoStatement* statement);
};

// init needs nothing here: its bodies run after loading.
constexpr Declaration kDeclarations[] = {
    {HO_COMMAND_FUN, declareFunction}, {HO_COMMAND_TASK, declareTask},
    {HO_COMMAND_ACTION, declareTask},  {HO_COMMAND_DO, declareDo},
    {HO_COMMAND_ON, declareOn},        {HO_COMMAND_WHEN, declareWhen},
    {HO_COMMAND_ALWAYS, declareAlways},
};

}  // namespace

// Only the statements of this list are visited; a body is entered only where a handler calls
// declare, as declareTaskBody does. Each statement becomes currentStatement, so objects made while
// declaring it record it as their first use; the old value is restored at the end.
void declare(HoScript* script, HoStatementList* statements) {
    if (script == nullptr || statements == nullptr) {
        return;
    }
    HoStatement* saved = script->currentStatement;
    for (HoStatement* statement = statements->first; statement != nullptr;
         statement = statement->next) {
        script->currentStatement = statement;
        for (const Declaration& declaration : kDeclarations) {
            if (declaration.command == statement->command()) {
                declaration.declare(script, statement);
                break;
            }
        }
    }
    script->currentStatement = saved;
}

// ---- The post-compile check ----

namespace {

// Every format here takes the script's name and then one name. A null statement reports with an
// empty place.
void checkError(HoScript* script, const HoStatement* at, const char* format, const char* name) {
    if (script->runtime == nullptr) {
        return;
    }
    if (at != nullptr) {
        script->runtime->reportError(script, at, format, textOf(script->name), name);
    } else {
        script->runtime->reportErrorAt(script, HoErrorPlace{}, format, textOf(script->name), name);
    }
}

// A name counts when it starts with a lowercase letter or underscore: "score" counts, "Score" does
// not, and an empty name does not.
bool isPlayerStateName(const HoSymbol* name) {
    const char c = name->length > 0 ? name->name[0] : '\0';
    return (c >= 'a' && c <= 'z') || c == '_';
}

// Only plain variables are checked, and only those not exempted when they were made.
void checkNonSerializable(HoScript* script) {
    for (const HoVariable* variable : script->variables[HO_KIND_PLAIN]) {
        if (variable->exemptionCheck && isPlayerStateName(variable->name)) {
            checkError(script, nullptr, "Global variable in non-serializable scene - #%s:%s",
                       variable->name->name);
        }
    }
}

// The array of a task's sub-tasks (t[] beside t) is not a clash of names.
bool isSubTaskArray(const HoVariable* plain, const HoVariable* array) {
    // True only when the plain variable holds a task whose sub-task array is this array variable.
    return plain->kind == HO_KIND_TASK && plain->value->type == HoValueType::task &&
           static_cast<const HoTask*>(plain->value->object)->subTaskArray == array;
}

// For each array "x[]", findSymbol looks for "x" without interning it; a plain x of the same kind
// is a clash. This runs through checkScript, so runtime is not null here.
void checkArrayNames(HoScript* script, int32_t kind) {
    for (const HoVariable* variable : script->variables[kind]) {
        if (variable->array == nullptr || !isArrayName(variable->name)) {
            continue;
        }
        const std::string_view plainName(variable->name->name, size_t(variable->name->length - 2));
        const HoSymbol* plain = findSymbol(plainName);
        const HoVariable* other = plain != nullptr ? lookupVariable(script, kind, plain) : nullptr;
        if (other != nullptr && !isSubTaskArray(other, variable)) {
            script->runtime->reportErrorAt(script, HoErrorPlace{},
                                           "Variable %c%s used both as normal and array variable",
                                           kKindPrefixes[kind], plain->name);
        }
    }
}

// Resets a function, task or signal cell that nothing declared; reports it.
void checkDeclared(HoScript* script, HoValue* cell) {
    // An undeclared object is reported at its first use, and its cell is set to none, so later
    // lookups such as findFunction give null.
    const CompilerNames& n = names();
    if (cell->type == HoValueType::function) {
        const auto* function = static_cast<const HoFunction*>(cell->object);
        // Native functions, functions bound by fun and on_close pass.
        if (!function->native && !function->defined && function->name != n.onClose) {
            checkError(script, function->firstUse, "Function not defined: %s:%s",
                       textOf(function->name));
            *cell = kNoneValue;
        }
    } else if (cell->type == HoValueType::task) {
        const auto* task = static_cast<const HoTask*>(cell->object);
        // A task counts as declared once recordDeclaration has set its declaration.
        if (task->info == nullptr || task->info->declaration == nullptr) {
            checkError(script, task->info ? task->info->firstUse : nullptr,
                       "Task not defined: %s:%s", textOf(task->name));
            *cell = kNoneValue;
        }
    } else if (cell->type == HoValueType::signal) {
        const auto* signal = static_cast<const HoSignal*>(cell->object);
        const auto& exempt = n.engineSignals;
        // A signal passes when it has at least one handler or is one of the engine's own signals.
        if (signal->handlers.empty() &&
            std::find(std::begin(exempt), std::end(exempt), signal->name) == std::end(exempt)) {
            checkError(script, signal->firstUse, "Signal not defined: %s:%s",
                       textOf(signal->name));
            *cell = kNoneValue;
        }
    }
}

// Variables without an array are checked in their own cell. Arrays are walked over slots 1 to
// count, skipping empty slots and sub-tasks, which share their parent's info and exist only for
// tasks that were declared.
void checkDeclaredKind(HoScript* script, int32_t kind) {
    for (const HoVariable* variable : script->variables[kind]) {
        if (variable->array == nullptr) {
            checkDeclared(script, variable->value);
            continue;
        }
        // Objects named prefix_N live in the slots of prefix[].
        for (int32_t index = 1; index <= variable->array->count(); ++index) {
            HoValue* slot = variable->array->slot(index);
            const bool subTask = slot != nullptr && slot->type == HoValueType::task &&
                                 static_cast<const HoTask*>(slot->object)->parent != nullptr;
            if (slot != nullptr && !subTask) {
                checkDeclared(script, slot);
            }
        }
    }
}

}  // namespace

// Runs after the declaration pass: without a runtime nothing is checked. Clashes of array and
// plain names are checked for every kind, and then the functions, tasks and signals that nothing
// declared.
void checkScript(HoScript* script) {
    if (script == nullptr || script->runtime == nullptr) {
        return;
    }
    if (!script->serializable) {
        checkNonSerializable(script);
    }
    for (int32_t kind = 0; kind < HO_KIND_COUNT; ++kind) {
        checkArrayNames(script, kind);
    }
    checkDeclaredKind(script, HO_KIND_FUNCTION);
    checkDeclaredKind(script, HO_KIND_TASK);
    checkDeclaredKind(script, HO_KIND_SIGNAL);
}
