// The code model of the script language: sources, statements and their operand
// nodes, variables, functions, tasks, signals, delayed bodies and calls, and the
// per-scene HoScript that owns them.
//
// A script file becomes a linked list of statements whose operands are compiled
// values (script/value.h). Names are resolved while parsing: an operand that names
// a variable is a reference straight to the variable's HoValue, so running a
// statement never looks a name up. Everything a HoScript creates (statements,
// operand arrays, nodes, variables, functions, tasks, signals) lives in the
// script's pools until the script is destroyed; pointers to them stay valid that
// long. Symbols and property-list nodes live for the whole program.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/array.h"
#include "script/property_list.h"
#include "script/symbol.h"
#include "script/value.h"
#include "script/variable_table.h"

class HoScript;
class HoScriptRuntime;
struct HoStatement;

// ---- Sources ----

// One script file, loaded once and kept for the whole run.
struct HoScriptSource {
    HoSymbol* name = nullptr;  // the file's base name
    int32_t id = 0;            // position in the source table, recorded capped at 511
    std::string text;          // the file's bytes (NUL-terminated by std::string)
    int32_t useCount = 0;      // how often it was parsed
};

// ---- Statements ----

// Local variables of a root block (a function body, a task's do body, an on,
// after, init, always or def body): at most 32 slots, made on first use.
struct HoLocalTable {
    static constexpr int kMaxLocals = 32;
    int32_t count = 0;
    HoSymbol* names[kMaxLocals] = {};
    HoValue values[kMaxLocals] = {};
};

// A list of statements: a file's top level or a body between braces. A list that
// is a root block owns a local table (made on first use of a % name).
struct HoStatementList {
    HoStatement* first = nullptr;
    HoStatement* last = nullptr;
    HoLocalTable* locals = nullptr;

    void append(HoStatement* statement);
};

// The packed information word of a statement:
// bits 0-11 line (capped at 4095), 12-20 source id (capped at 511),
// 21-24 operand count (0-15), 25-31 command index (1-127).
struct HoStatementInfo {
    static uint32_t pack(int32_t line, int32_t sourceId, int32_t operandCount, int32_t command);
    static int32_t line(uint32_t info) { return int32_t(info & 0xFFF); }
    static int32_t sourceId(uint32_t info) { return int32_t((info >> 12) & 0x1FF); }
    static int32_t operandCount(uint32_t info) { return int32_t((info >> 21) & 0xF); }
    static int32_t command(uint32_t info) { return int32_t((info >> 25) & 0x7F); }
};

// Indices of the command table that the parser, the compiler and the runtime
// recognise statements by. Registration order fixes them.
enum HoCommandIndex : int32_t {
    HO_COMMAND_INCLUDE = 1,
    HO_COMMAND_INCLUDE_FOR_EACH = 2,
    HO_COMMAND_DEF = 3,
    HO_COMMAND_IFDEF = 4,
    HO_COMMAND_IFNDEF = 5,
    HO_COMMAND_FUN = 6,
    HO_COMMAND_TASK = 7,
    HO_COMMAND_ACTION = 8,
    HO_COMMAND_DO = 9,
    HO_COMMAND_ON = 10,
    HO_COMMAND_WHEN = 11,
    HO_COMMAND_INIT = 12,
    HO_COMMAND_ALWAYS = 13,
    HO_COMMAND_IF = 14,
    HO_COMMAND_ELSE = 15,
    HO_COMMAND_FOR = 16,
    HO_COMMAND_FOR_EACH = 17,
    HO_COMMAND_BREAK = 18,
    HO_COMMAND_CALL = 19,
    HO_COMMAND_AFTER = 20,
    HO_COMMAND_CALL_FX = 21,
    HO_COMMAND_TAKE = 81,
};

struct HoStatement {
    HoStatement* next = nullptr;
    uint32_t info = 0;
    // operandCount values, then one of type block when the command takes a body.
    HoValue* operands = nullptr;

    int32_t line() const { return HoStatementInfo::line(info); }
    int32_t sourceId() const { return HoStatementInfo::sourceId(info); }
    int32_t operandCount() const { return HoStatementInfo::operandCount(info); }
    int32_t command() const { return HoStatementInfo::command(info); }
    // The body of a statement whose command takes one, else null.
    HoStatementList* body() const;
};

// ---- Compiled operand nodes (the objects of the compiled-code value types) ----

struct HoIndexNode {  // type indexExpression: base[first, second]
    HoValue base;
    HoValue first;   // none when only one index was written
    HoValue second;
};

struct HoMemberNode {  // type memberExpression: object.name
    HoValue object;
    HoValue name;  // a string, or an operand that gives the name at run time
};

struct HoScopedNode {  // type scopedExpression: scope::<prefix>name
    HoValue scope;
    HoValue name;
    int32_t kind = 0;  // the variable kind of the name's prefix
    bool create = false;  // written with ":::"
};

struct HoDynamicMemberNode {  // type dynamicMemberExpression: #!name
    void* owner = nullptr;  // fixed at compile time (the world's game-property table)
    HoValue name;
};

// ---- Variables ----

// Variable kinds, chosen by the first character of a name.
enum HoVariableKind : int32_t {
    HO_KIND_PLAIN = 0,     // #
    HO_KIND_ELEMENT = 1,   // $
    HO_KIND_GROUP = 2,     // ~
    HO_KIND_SCENE = 3,     // +
    HO_KIND_ITEM = 4,      // ^
    HO_KIND_FUNCTION = 5,  // &
    HO_KIND_TASK = 6,      // @
    HO_KIND_SIGNAL = 7,    // !
    HO_KIND_SOUND = 8,     // *
    HO_KIND_COUNT = 9,
    HO_KIND_NONE = -1,
};

// The prefix characters in kind order.
inline constexpr char kKindPrefixes[] = "#$~+^&@!*";
// The kind of a prefix character, or HO_KIND_NONE.
int32_t kindOfPrefix(char c);

struct HoVariable {
    HoScript* script = nullptr;
    int32_t kind = HO_KIND_PLAIN;
    bool exemptionCheck = false;  // checked by "Global variable in non-serializable scene"
    bool allElements = false;     // an array named ..._ALL[]
    HoSymbol* name = nullptr;
    HoValue* value = nullptr;     // ownValue, or a field elsewhere for bound variables
    HoArray* array = nullptr;     // for names ending in "[]"
    HoValue ownValue;
};

// ---- Functions, tasks, signals ----

using HoNativeHandler = void (*)(HoScript* script, HoValue* operands, int32_t count);

struct HoFunction {
    HoFunction* next = nullptr;
    HoScript* script = nullptr;
    HoSymbol* name = nullptr;
    HoValue asValue;  // a function value pointing here
    HoValue owner;    // the owning scene, or the element/group/item/task of a sub-function
    bool inTable = false;
    bool defined = false;
    bool native = false;
    bool takesBody = false;
    bool declarationLevel = false;
    HoStatement* declaration = nullptr;  // the fun statement
    HoNativeHandler handler = nullptr;
    int32_t argumentCount = 0;           // N, or 100 + M for "at least M"
    HoStatement* firstUse = nullptr;
    HoPropertyList properties;
};

// Something that performs one action when the runtime calls it.
class HoCallable {
public:
    virtual ~HoCallable() = default;
    virtual void perform() = 0;
};

// Task state codes.
enum HoTaskState : int32_t {
    HO_TASK_DISABLED = 0,
    HO_TASK_ENABLED = 1,
    HO_TASK_COMPLETED = 2,
    HO_TASK_IGNORED = 3,
    HO_TASK_EXECUTED = 9,
};

// What a task and its sub-tasks share.
struct HoTaskInfo {
    HoStatement* declaration = nullptr;  // the task or action statement
    HoValue usingObject;
    HoStatement* doStatement = nullptr;
    HoSymbol* clickType = nullptr;       // click, press, release or drag
    HoStatement* firstUse = nullptr;
    bool isTask = false;                 // task (mandatory) rather than action
};

class HoTask : public HoCallable {
public:
    void perform() override;  // runs the do body

    HoTask* next = nullptr;  // next task of the script, or next sibling sub-task
    HoValue asValue;
    HoScript* script = nullptr;
    HoSymbol* name = nullptr;
    HoTaskInfo* info = nullptr;
    HoTask* parent = nullptr;
    HoTask* firstSubTask = nullptr;
    HoTask* lastSubTask = nullptr;
    HoVariable* subTaskArray = nullptr;  // @name[]
    HoValue element;                     // the task's element, or none
    HoValue pointer;
    int32_t state = HO_TASK_DISABLED;
    HoValue stateName;
    int32_t oldState = HO_TASK_DISABLED;
    HoValue oldStateName;
    HoValue blocker;
    // The state and blocker when the game started: a saved game holds the tasks
    // that differ from them.
    int32_t baselineState = HO_TASK_DISABLED;
    HoValue baselineBlocker;
    HoPropertyList properties;
    bool isHintable = false;
    bool isHovered = false;
};

class HoSignal : public HoCallable {
public:
    void perform() override;  // fires the signal

    struct Handler {
        HoStatement* statement;  // the on statement
        HoTask* task;            // the task current when it was declared
    };

    HoSignal* next = nullptr;
    HoScript* script = nullptr;
    HoSymbol* name = nullptr;
    HoValue asValue;
    HoStatement* firstUse = nullptr;
    std::vector<Handler> handlers;
    int32_t ticks = 0;  // ticks until it fires; 0 when not armed
    HoValue timeout;    // seconds remaining, as a number
    HoPropertyList properties;
};

// A call_fx waiting for its tick.
class HoScheduledCall : public HoCallable {
public:
    void perform() override;

    HoScript* script = nullptr;
    int32_t ticks = 0;
    HoFunction* function = nullptr;
    int32_t argumentCount = 0;
    HoValue arguments[15];
};

// An after body waiting for its tick, with the context it was made in.
class HoScheduledCommand : public HoCallable {
public:
    void perform() override;

    HoScript* script = nullptr;
    int32_t ticks = 0;
    HoStatementList* body = nullptr;
    HoTask* task = nullptr;
    HoValue element;
    HoStatementList* rootBlock = nullptr;
    HoValue locals[HoLocalTable::kMaxLocals];
};

// A when body: run by the scene's element animation at a time of its element.
struct HoTimedBody {
    HoValue element;
    int32_t time = 0;  // hundredths of a second
    HoStatementList* body = nullptr;
};

// ---- The script of one scene ----

class HoScript {
public:
    HoScript(HoScriptRuntime* runtime, HoSymbol* sceneName);
    ~HoScript();
    HoScript(const HoScript&) = delete;
    HoScript& operator=(const HoScript&) = delete;

    HoScriptRuntime* runtime;
    // The owning scene: its name names the script in messages; `owner` is the scene
    // object of the scene layer (null for scenes the script layer made itself) and
    // ownerValue its scene value.
    HoSymbol* name;
    void* owner = nullptr;
    HoValue ownerValue;
    bool serializable = true;
    bool exemptVariables = false;  // variables created here skip the serializable check
    bool compiled = false;
    bool updatedOnce = false;

    HoStatementList statements;
    std::vector<std::unique_ptr<HoScheduledCommand>> scheduledCommands;
    std::vector<std::unique_ptr<HoScheduledCall>> scheduledCalls;
    // Per kind, walked in the order of the name symbols' addresses.
    HoVariableTable variables[HO_KIND_COUNT];
    // Per kind, the array of the variable ALL<prefix>: every non-array variable of
    // that kind as a variable_ref, in creation order.
    HoArray* all[HO_KIND_COUNT] = {};
    std::vector<HoFunction*> functions;
    std::vector<HoTask*> tasks;
    // The first top-level task of each declaring statement, so that a step finds
    // a declaration's task without walking `tasks`. Tasks are only ever appended
    // and their declarations are set while compiling, so the index is extended
    // from `tasksIndexed` on each use.
    std::unordered_map<const HoStatement*, HoTask*> tasksByDeclaration;
    size_t tasksIndexed = 0;
    std::vector<HoSignal*> signals;
    std::vector<HoTimedBody> timedBodies;

    // Compile-time context: the statement whose operands are being compiled, and
    // the root block whose local table % names use.
    HoStatement* currentStatement = nullptr;
    HoStatementList* currentRootBlock = nullptr;

    // Allocation in the script's pools; the objects live as long as the script.
    // A statement gets `valueCount` none values plus one spare none after them, so
    // that body() may look one past the operands of any statement.
    HoStatement* newStatement(int32_t valueCount);
    // `count` none values in a row (at least one).
    HoValue* newValues(int32_t count);
    HoStatementList* newList();
    HoLocalTable* newLocalTable();
    HoIndexNode* newIndexNode();
    HoMemberNode* newMemberNode();
    HoScopedNode* newScopedNode();
    HoDynamicMemberNode* newDynamicMemberNode();
    HoVariable* newVariable();
    HoArray* newArray(std::string_view name);
    HoFunction* newFunction();
    HoTask* newTask();
    HoTaskInfo* newTaskInfo();
    HoSignal* newSignal();

private:
    struct Pools;
    std::unique_ptr<Pools> pools_;
};
