// The script runtime: the running context (current script, statement, task,
// element, item), the command table, the source table, error and print output,
// and the entry points that run statements, calls, tasks, signals and delayed
// bodies.
//
// The script layer knows nothing of scenes, elements, items or sounds; what it
// needs of them it asks the HoScriptHost that the world installs. A host that
// answers nothing still runs every script that does not touch those objects.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/script.h"

struct HoParseContext;

// What the script layer asks of the world around it. Every operation has a
// default that answers "nothing there".
class HoScriptHost {
public:
    virtual ~HoScriptHost() = default;

    // Output: a finished error text ("ERROR in script ..."), a print line, a trace
    // event of the flow ("AFTER", "AFTERING").
    virtual void scriptError(const std::string& text) {}
    virtual void printLine(const std::string& text) {}
    virtual void trace(const char* event) {}

    // The script of a scene value (type scene), or null.
    virtual HoScript* scriptOfScene(const HoValue& scene) { return nullptr; }

    // A member of an element, group, sound or item (built-in property or custom
    // property; created on demand when writing). Null when absent, or when the
    // property cannot be written (the caller then reports "Invalid reference" if
    // `readOnly` was set).
    virtual HoValue* objectMember(const HoValue& object, HoSymbol* name, bool forWriting,
                                  bool* readOnly) {
        return nullptr;
    }
    // The member elements of a group, in order.
    virtual void groupMembers(const HoValue& group, std::vector<HoValue*>* members) {}

    // What the compiler needs of an element.
    struct ElementInfo {
        HoSymbol* name = nullptr;
        HoSymbol* prefix = nullptr;     // its string prefix, or null
        HoVariable* array = nullptr;    // the element array it belongs to, or null
        int32_t index = 0;              // its index in that array
        bool isTemplateCopy = false;
        HoScript* sceneScript = nullptr;  // the script of the element's scene
    };
    virtual bool elementInfo(const HoValue& element, ElementInfo* info) { return false; }
    // An element or group stored as name_N remembers its array and index.
    virtual void noteArrayMember(const HoValue& object, HoVariable* array, int32_t index) {}
    virtual void markElementHasTask(const HoValue& element) {}
    // The position of an element (for get_distance); false when it is none.
    virtual bool elementPosition(const HoValue& element, float* x, float* y) { return false; }

    // The localization table: the text of a key, or null when the key is missing
    // or has no text; setting adds a missing key.
    virtual const std::string* localText(HoSymbol* key) { return nullptr; }
    virtual void setLocalText(HoSymbol* key, const std::string* text) {}
};

// Where a compile-time error happened.
struct HoErrorPlace {
    const HoScriptSource* source = nullptr;  // null: "<console>"
    int32_t line = 0;                        // 0: no line known
};

class HoScriptRuntime {
public:
    static constexpr int kCommandSlots = 128;
    static constexpr int kMaxCallDepth = 65;

    explicit HoScriptRuntime(HoScriptHost* host);
    ~HoScriptRuntime();
    HoScriptRuntime(const HoScriptRuntime&) = delete;
    HoScriptRuntime& operator=(const HoScriptRuntime&) = delete;

    HoScriptHost* host;
    // The script of the root scene "game": global variables, built-ins, hooks.
    std::unique_ptr<HoScript> globalScript;

    // ---- Running context ----
    HoScript* currentScript = nullptr;
    HoValue sceneValue;        // bound to "+"
    HoStatement* currentStatement = nullptr;
    HoValue lastCondition;     // number 1 or 0, read by else
    bool stop = false;         // set by break
    HoStatementList* rootBlock = nullptr;
    HoTask* currentTask = nullptr;
    HoValue taskValue;         // bound to "@"
    HoValue elementValue;      // bound to "$"
    HoValue itemValue;         // bound to "^"
    HoFunction* currentFunction = nullptr;
    HoArray* callStack = nullptr;  // the array of Call_stack[]
    int32_t callDepth = 0;     // function calls on callStack
    // Nested runs of every kind (function calls, task runs, signal firings): the
    // limit of kMaxCallDepth holds for all of them together, so a signal or task
    // that fires or runs itself cannot exhaust the native stack.
    int32_t nestingDepth = 0;
    bool initFlag = true;
    bool started = false;
    bool collectMode = false;
    bool hintMode = false;
    bool glitterMode = false;

    // ---- Tables ----
    // Table indices the runtime itself needs (the table's order is fixed).
    enum CommandIndex : int32_t {
        kCommandTask = 7,
        kCommandAction = 8,
        kCommandInit = 12,
        kCommandAlways = 13,
    };
    HoFunction* commands[kCommandSlots] = {};
    // handlers[i] is commands[i]->handler, kept beside the table so that running a
    // statement reaches its handler with one load less. Both are filled together
    // by registration and never change afterwards.
    HoNativeHandler handlers[kCommandSlots] = {};
    int32_t commandCount = 1;  // the next free slot; slot 0 is never used
    // The index of the command named `name` (slots 1..commandCount-1), or 0.
    int32_t lookupCommand(const HoSymbol* name) const;

    // Script files by base name, loaded once.
    HoScriptSource* findSource(HoSymbol* name);
    HoScriptSource* addSource(HoSymbol* name, std::string text);
    const HoScriptSource* sourceById(int32_t id) const;
    // The folder script files are looked up in by name (data/_interface/_scripts,
    // then tools/data/_interface/_scripts, through the file system).
    std::vector<std::string> scriptFolders = {"data/_interface/_scripts",
                                              "tools/data/_interface/_scripts"};

    // The persistent game properties reached with #!name.
    HoPropertyList gameProperties;

    // The runtime's own hooks, looked up in the global script once the built-ins
    // are bound (lookupHooks). The layers above call theirs by name.
    struct Hooks {
        HoFunction* onTaskState = nullptr;
        HoFunction* onTaskExecuted = nullptr;
    } hooks;
    // By row of the built-ins (command_table.h): which commands whose layer is
    // not built yet have said so in the log.
    std::vector<bool> unavailableReported;

    // The per-task check of the hint engine, installed by that layer; null: none.
    void (*checkTask)(HoScript* script, HoTask* task) = nullptr;

    // Takes the baseline of saved games for each script at the game start, after
    // the init signals; installed by the world; null: none.
    void (*takeBaseline)(HoScript* script) = nullptr;

    // What the layers above do at the end of startGame, once the game has
    // started (the game layer calls its forced full-screen hook); null: nothing.
    void (*gameStarted)(HoScriptRuntime* runtime) = nullptr;

    // Statements whose first word was no command, so that they call the global
    // function of that name, with the script they were compiled in and the cell
    // of the global function variable they call: kept only when
    // `noteImplicitCalls` is set (by the content check, which asks
    // undefinedImplicitCalls about them once everything is compiled).
    struct ImplicitCall {
        const HoScript* script;
        const HoStatement* statement;
        const HoValue* cell;
        const HoSymbol* name;
    };
    bool noteImplicitCalls = false;
    std::vector<ImplicitCall> implicitCalls;

    // The top-level parse running now (parser.cpp), through which compile-time
    // errors find the file and line being parsed; null outside parsing.
    HoParseContext* parse = nullptr;

    // The generator behind set_random (MT19937, seeded once).
    std::mt19937 random;
    // A uniform number in [0, 1).
    double uniform();

    // ---- Reporting ----
    // "ERROR in script <scene> (<source>, line <n>): <message>" at the statement
    // (or the current statement when null); without a line "ERROR in script
    // <scene>: <message>". Goes to the log and to the host. Returns false when the
    // statement has already reported kMaxReportsPerStatement errors and this one
    // was dropped.
    bool reportError(const HoScript* script, const HoStatement* at, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void reportErrorAt(const HoScript* script, const HoErrorPlace& place, const char* format,
                       ...) __attribute__((format(printf, 4, 5)));
    void reportErrorV(const HoScript* script, const HoErrorPlace& place, const char* format,
                      va_list arguments);
    // A print line: to the log and to the host.
    void print(const std::string& text);
    // One statement reports at most this many errors, so that an error inside a
    // loop that runs millions of times cannot flood the log and the host.
    static constexpr int32_t kMaxReportsPerStatement = 100;

    // ---- Storage for running code ----
    // A new none value that lives as long as the runtime (new array slots made by
    // writes), or null when memory is exhausted. Values come from blocks and are
    // never freed singly.
    HoValue* newValue();
    // A text buffer that commands building texts reuse, so that they do not
    // allocate once it has grown. Only one command uses it at a time.
    std::string textBuffer;
    // A reusable member list for the for_each loop at nesting `depth`.
    std::vector<HoValue*>* listBuffer(int32_t depth);
    int32_t listDepth = 0;

private:
    static constexpr size_t kValuesPerBlock = 16384;

    std::vector<std::unique_ptr<HoScriptSource>> sources_;
    std::unordered_map<const HoSymbol*, HoScriptSource*> sourcesByName_;
    std::unordered_map<const HoStatement*, int32_t> reportCounts_;
    struct FreeBlock {
        void operator()(HoValue* block) const;
    };
    std::vector<std::unique_ptr<HoValue[], FreeBlock>> valueBlocks_;
    size_t valuesUsed_ = kValuesPerBlock;
    std::vector<std::unique_ptr<std::vector<HoValue*>>> listBuffers_;
};

// ---- Evaluation ----

// The value an operand stands for: a variable's value for references and locals,
// the addressed value for index, member, scoped and dynamic-member nodes, the
// operand itself otherwise. Null when absent. With `forWriting`, missing array
// slots, custom properties and scoped variables are created; a constant gives
// null.
HoValue* evaluateNode(HoScript* script, HoValue* operand, bool forWriting);
inline HoValue* evaluate(HoScript* script, HoValue* operand, bool forWriting) {
    if (operand == nullptr) {
        return nullptr;
    }
    // Variables, locals and constants are the common cases; only the expression
    // nodes (the types from indexExpression on) need the full evaluation.
    const HoValueType type = operand->type;
    if (type == HoValueType::reference || type == HoValueType::localReference) {
        return static_cast<HoValue*>(operand->object);
    }
    if (type < HoValueType::indexExpression) {
        return forWriting ? nullptr : operand;
    }
    return evaluateNode(script, operand, forWriting);
}

// The members of a list operand: a group's elements, an array's slots (empty ones
// as null), or the value alone.
void asList(HoScript* script, HoValue* operand, std::vector<HoValue*>* members);

// Operand `index` of a command's `count` operands, evaluated; null past the end.
inline const HoValue* operandAt(HoScript* script, HoValue* operands, int32_t count,
                                int32_t index) {
    return index < count ? evaluate(script, &operands[index], false) : nullptr;
}
// The operand's number rounded half away from zero, or `fallback` when it is not
// a number.
inline int32_t intParameter(HoScript* script, HoValue* operand, int32_t fallback) {
    const HoValue* value = evaluate(script, operand, false);
    return value != nullptr && value->type == HoValueType::number ? roundToInt(value->number)
                                                                  : fallback;
}
// The operand's number, or `fallback` when it is not a number.
inline float numberParameter(HoScript* script, HoValue* operand, float fallback) {
    const HoValue* value = evaluate(script, operand, false);
    return value != nullptr && value->type == HoValueType::number ? value->number : fallback;
}

// The condition a operator b; without an operator, the truth of a.
bool evaluateCondition(HoScript* script, HoValue* a, HoValue* op, HoValue* b);

// ---- Execution ----

// Runs a statement list. As a root block it becomes rootBlock while it runs (its
// locals cleared first when asked). A `break` ends every list up to the innermost
// loop; one outside any loop ends its root block (the stop flag never leaves a
// root block), so it cannot cut short the code that called, ran or fired it.
void executeList(HoScript* script, HoStatementList* list, bool root, bool clearLocals);
// executeList without root: the body of if, else, for or for_each, which shares
// the locals of the code around it. Inline, because loops run it every pass.
inline void runBody(HoScript* script, HoStatementList* body) {
    if (body == nullptr) {
        return;
    }
    HoScriptRuntime* runtime = script->runtime;
    HoStatement* const savedStatement = runtime->currentStatement;
    for (HoStatement* statement = body->first; statement != nullptr; statement = statement->next) {
        const HoNativeHandler handler = runtime->handlers[statement->command()];
        if (handler == nullptr) {
            continue;  // declarations
        }
        runtime->currentStatement = statement;
        handler(script, statement->operands, statement->operandCount());
        if (runtime->stop) {
            break;
        }
    }
    runtime->currentStatement = savedStatement;
}
// Calls a function with evaluated arguments (compiled) or raw operands (native).
// Refused with "STACK OVERFLOW" when kMaxCallDepth runs are already nested.
void callFunction(HoFunction* function, HoValue* arguments, int32_t count);
void setTaskState(HoTask* task, int32_t state);
// Runs the task's do body; fires the signal's handlers. Both count as nested runs
// for the "STACK OVERFLOW" limit.
void runTask(HoTask* task);
void fireSignal(HoSignal* signal);
// Arms a signal for `seconds`; 0 or less arms it for one tick.
void armSignal(HoSignal* signal, float seconds);
void disarmSignal(HoSignal* signal);
// Creates the delayed body of an after statement / the delayed call of call_fx.
// A delay of 0 or less is due at the next tick.
void scheduleCommand(HoScript* script, float seconds, HoStatementList* body);
void scheduleCall(HoScript* script, float seconds, HoFunction* function, HoValue* arguments,
                  int32_t count);
// Removes the pending calls of `function` from the script's list.
void abortCalls(HoScript* script, HoFunction* function);

// ---- Per-tick entry points (the world applies each to every active script) ----
void stepScheduledCommands(HoScript* script);
void stepScheduledCalls(HoScript* script);
void stepSignals(HoScript* script);
// One signal's tick: counts an armed, unpaused signal down and fires it at 0.
void stepSignal(HoSignal* signal);
void updateScript(HoScript* script);

// Runs a when body of the script as a root block with cleared locals, with the
// script's scene and the body's element current and no task.
void runTimedBody(HoScript* script, const HoTimedBody& body);

// After a script passed its post-compile check: its init bodies.
void runInitBodies(HoScript* script);
// Once every scene is loaded: fires each script's init signal (in the given
// order), takes the baseline of saved games (the takeBaseline hook), ends
// initialisation, starts the game and calls gameStarted.
void startGame(HoScriptRuntime* runtime, const std::vector<HoScript*>& scriptsInOrder);
