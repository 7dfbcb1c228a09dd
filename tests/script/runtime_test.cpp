// Tests of the runtime and the command table that script case files cannot reach:
// the table's layout, error texts and their limit, the order of delayed entries,
// task-state propagation, the nesting limit across signals and tasks, and the
// evaluation of index nodes built by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ksystem.h"
#include "script/builtins.h"
#include "script/compiler.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/symbol.h"

namespace {

// Collects error reports and printed lines in one vector, in the order they arrive, so a test can
// compare its whole output at once, errors and prints mixed.
class RecordingHost : public HoScriptHost {
public:
    void scriptError(const std::string& text) override { lines.push_back(text); }
    void printLine(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class RuntimeTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the runtime exists before the scene that is given
    // its address. Each test then starts from the built-in commands, variables and game built-ins,
    // plus two empty sources named common_all and common_all_post.
    RuntimeTest() : runtime(&host), scene(&runtime, intern("room")) {
        registerBuiltins(&runtime);
        bindBuiltinVariables(&runtime);
        registerGameBuiltins(&runtime);
        runtime.addSource(intern("common_all"), "");
        runtime.addSource(intern("common_all_post"), "");
    }

    // Compiles `text` as the scene's script and runs its init bodies.
    void run(const std::string& text) {
        compileSceneScript(&scene, runtime.addSource(intern("room"), text));
        checkScript(&scene);
        runInitBodies(&scene);
    }

    // Looks up a plain variable of the global script by its interned name. The nesting test treats
    // a null result as not yet defined, so callers should check before they dereference it.
    HoValue* global(const char* name) {
        return findVariable(runtime.globalScript.get(), HO_KIND_PLAIN, intern(name), nullptr,
                            nullptr, false);
    }

    // The order of these three members is the order of construction the constructor relies on: the
    // host, then the runtime that reports to it, then the scene built on that runtime.
    RecordingHost host;
    HoScriptRuntime runtime;
    HoScript scene;
};

// ---- The command table ----

TEST_F(RuntimeTest, TableHoldsTheCommandsInTheirFixedOrder) {
    struct Case {
        int32_t index;
        const char* name;
        int32_t count;
        bool body;
        bool declaration;
        bool handler;
    };
    // Only these sampled slots are checked field by field; the total count is checked separately,
    // just below.
    const Case cases[] = {
        {1, "include", 1, false, true, false},  {6, "fun", 101, true, true, false},
        {13, "always", 0, true, true, false},   {14, "if", 3, true, false, true},
        {19, "call", 101, false, false, true},  {21, "call_fx", 102, false, false, true},
        {44, "print", 100, false, false, true}, {46, "show", 1, false, false, true},
        {88, "disable", 1, false, false, true}, {114, "restart", 1, false, false, true},
    };
    // The highest sampled slot is 114 and the count is 115. lookupCommand returns 0 for names
    // outside the table, so slot 0 means not found, and the commands fill slots 1 to 114.
    EXPECT_EQ(runtime.commandCount, 115);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runtime.lookupCommand(intern(c.name)), c.index);
        const HoFunction* command = runtime.commands[c.index];
        EXPECT_EQ(command->argumentCount, c.count);
        EXPECT_EQ(command->takesBody, c.body);
        EXPECT_EQ(command->declarationLevel, c.declaration);
        EXPECT_EQ(command->handler != nullptr, c.handler);
        // The runtime keeps a second handler array indexed by slot; it must match each command's
        // own handler pointer.
        EXPECT_EQ(runtime.handlers[c.index], command->handler);
        EXPECT_TRUE(command->native && command->defined && command->inTable);
    }
}

// Game natives can be found as functions of the global script but have no table slot:
// lookupCommand gives 0 for them, and inTable is false.
TEST_F(RuntimeTest, GameNativesAreFunctionsOutsideTheTable) {
    EXPECT_EQ(runtime.lookupCommand(intern("get_game_property")), 0);
    const HoFunction* native = findFunction(runtime.globalScript.get(), intern("pick_item"));
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(native->native && native->defined);
    EXPECT_FALSE(native->inTable);
    EXPECT_EQ(native->argumentCount, 2);
}

TEST_F(RuntimeTest, BuiltinVariablesAreBound) {
    EXPECT_EQ(global("Initializing")->number, 1.0f);
    // The "@" and "+" variables are bound to fields of the runtime itself, checked by pointer
    // identity rather than by value.
    EXPECT_EQ(global("@"), &runtime.taskValue);
    EXPECT_EQ(global("+"), &runtime.sceneValue);
    // The array variable is returned through the out parameter, and its array must be the
    // runtime's own call stack.
    HoVariable* callStack = nullptr;
    findVariable(runtime.globalScript.get(), HO_KIND_PLAIN, intern("Call_stack[]"), nullptr,
                 &callStack, false);
    ASSERT_NE(callStack, nullptr);
    EXPECT_EQ(callStack->array, runtime.callStack);
}

// An empty handler; the tests compare only its address.
void installedHandler(HoScript*, HoValue*, int32_t) {}

// The layers above fill in the handlers the script core leaves to them; nothing
// else can be installed, so a misspelt name is refused rather than lost.
TEST_F(RuntimeTest, InstallingNeedsABuiltinLeftToTheLayersAbove) {
    const struct {
        const char* name;
        bool installed;
    } cases[] = {
        {"take", true},               // a table command of a layer above
        {"get_game_property", true},  // a game native outside the table
        {"tkae", false},              // misspelt
        {"set", false},               // the script core's own
        {"task", false},              // a declaration
        {"record", false},            // a function of the global script, no built-in
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HoFunction* function = findFunction(runtime.globalScript.get(), intern(c.name));
        // The handler is saved first, so a refused install can be shown to leave the old one in
        // place.
        const HoNativeHandler before = function->handler;
        EXPECT_EQ(installCommand(&runtime, c.name, installedHandler), c.installed);
        EXPECT_EQ(function->handler, c.installed ? installedHandler : before);
        // Table commands must also have their slot in the handler array updated; an index of 0
        // means the function is outside the table, and no slot is checked.
        const int32_t index = runtime.lookupCommand(function->name);
        if (index > 0) {
            EXPECT_EQ(runtime.handlers[index], function->handler);
        }
    }
    const HoCommandHandler list[] = {{"untake", installedHandler}, {"untkae", installedHandler}};
    // A list with a bad name makes the call report failure, yet the valid entry before it is still
    // installed, as the next check shows.
    EXPECT_FALSE(installCommands(&runtime, list));
    const HoFunction* untake = findFunction(runtime.globalScript.get(), intern("untake"));
    EXPECT_EQ(untake->handler, installedHandler);
}

// How often the log holds the line "<text>".
int logLines(const std::string& text) {
    // Counts how often ": text" followed by a newline occurs in the captured log, so only whole
    // line endings after a ": " prefix are counted. Each new search starts one character past the
    // last match.
    const std::string log = KSystem::logCapture();
    const std::string line = ": " + text + "\n";
    int count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
}

TEST_F(RuntimeTest, ACommandWhoseLayerIsMissingSaysSoOnce) {
    KSystem::clearLogCapture();
    // take runs twice, untake three times in the loop, and reset_inventory once. Each still logs
    // its message exactly once, and none reaches the host as a script error, so print goes on and
    // prints "done".
    run("init {\n take a b\n for %i 1 3 {\n  untake a\n }\n take a b\n"
        " reset_inventory\n print done\n}\n");
    EXPECT_EQ(host.lines, (std::vector<std::string>{"done"}));
    for (const char* line : {"take: not available yet", "untake: not available yet",
                             "reset_inventory: not available yet"}) {
        EXPECT_EQ(logLines(line), 1) << line << "\n" << KSystem::logCapture();
    }
    // print has a handler from the script core, so it never logs the message.
    EXPECT_EQ(logLines("print: not available yet"), 0);
}

// ---- Error texts ----

TEST_F(RuntimeTest, ErrorTextsNameTheSceneSourceAndLine) {
    HoStatement* statement = scene.newStatement(0);
    HoScriptSource* source = runtime.addSource(intern("hall"), "");
    statement->info = HoStatementInfo::pack(12, source->id, 0, 0);
    HoStatement* console = scene.newStatement(0);
    console->info = HoStatementInfo::pack(3, 400, 0, 0);

    runtime.reportError(&scene, statement, "bad %d", 7);
    runtime.reportError(&scene, console, "x");
    // An empty place drops the parenthesized source and line from the text.
    runtime.reportErrorAt(&scene, HoErrorPlace{}, "no line");
    EXPECT_EQ(host.lines, (std::vector<std::string>{
                              "ERROR in script room (hall, line 12): bad 7",
                              "ERROR in script room (<console>, line 3): x",
                              "ERROR in script room: no line",
                          }));
}

TEST_F(RuntimeTest, AStatementReportsALimitedNumberOfErrors) {
    // One statement fails 1000 times. Only kMaxReportsPerStatement of those reports reach the
    // host, and the run goes on to print "done", so the host ends with that limit plus one lines.
    run("init {\n for %i 1 1000 {\n error repeated %i\n }\n print done\n}\n");
    ASSERT_EQ(host.lines.size(), size_t(HoScriptRuntime::kMaxReportsPerStatement) + 1);
    EXPECT_EQ(host.lines.front(), "ERROR in script room (room, line 3): repeated 1");
    EXPECT_EQ(host.lines.back(), "done");
}

// ---- Delayed calls ----

std::vector<int> ranCalls;

// recordCall is a plain function pointer with no context, so it writes to the file-level ranCalls.
// The operand count is ignored, and only the first operand is read.
void recordCall(HoScript*, HoValue* operands, int32_t count) {
    ranCalls.push_back(int(operands[0].number));
}

TEST_F(RuntimeTest, DueDelayedCallsRunInTheirListOrder) {
    // Entry 1 leaves the list first and entry 3, the last, moves into its place:
    // from then on 3 runs before 2 when both are due on the same tick.
    HoFunction* record = findFunction(&scene, intern("record"));
    // Setting the native flag and the handler makes the scheduled calls of "record" run
    // recordCall.
    record->native = true;
    record->handler = recordCall;
    const struct {
        int id;
        float seconds;
    } calls[] = {{1, 0.01f}, {2, 0.02f}, {3, 0.02f}};
    for (const auto& call : calls) {
        HoValue argument{HoValueType::number, float(call.id), nullptr};
        scheduleCall(&scene, call.seconds, record, &argument, 1);
    }
    ranCalls.clear();
    // The first step finds only the 0.01 s entry due; the second finds both 0.02 s entries.
    stepScheduledCalls(&scene);
    EXPECT_EQ(ranCalls, (std::vector<int>{1}));
    stepScheduledCalls(&scene);
    EXPECT_EQ(ranCalls, (std::vector<int>{1, 3, 2}));
    EXPECT_TRUE(scene.scheduledCalls.empty());
}

TEST_F(RuntimeTest, AbortRemovesThePendingCallsOfAFunction) {
    HoFunction* record = findFunction(&scene, intern("record"));
    HoFunction* other = findFunction(&scene, intern("other"));
    scheduleCall(&scene, 1, record, nullptr, 0);
    scheduleCall(&scene, 1, other, nullptr, 0);
    scheduleCall(&scene, 2, record, nullptr, 0);
    // Both pending calls of "record" are removed even though they have different delays; the call
    // of "other" stays.
    abortCalls(&scene, record);
    ASSERT_EQ(scene.scheduledCalls.size(), 1u);
    EXPECT_EQ(scene.scheduledCalls[0]->function, other);
}

// ---- Task states ----

struct TaskFamily {
    HoTask* parent;
    std::vector<HoTask*> subs;
};

// Builds a parent task with subCount sub-tasks, all sharing one info marked as a task. The
// sub-tasks are appended to a singly linked list through firstSubTask, lastSubTask and next.
TaskFamily makeFamily(HoScript* script, int subCount) {
    HoTaskInfo* info = script->newTaskInfo();
    info->isTask = true;
    TaskFamily family{script->newTask(), {}};
    family.parent->script = script;
    family.parent->info = info;
    for (int i = 0; i < subCount; ++i) {
        HoTask* sub = script->newTask();
        sub->script = script;
        sub->info = info;
        sub->parent = family.parent;
        (family.parent->lastSubTask ? family.parent->lastSubTask->next
                                    : family.parent->firstSubTask) = sub;
        family.parent->lastSubTask = sub;
        family.subs.push_back(sub);
    }
    return family;
}

TEST_F(RuntimeTest, SubTaskStatesReachTheParent) {
    struct Case {
        const char* what;
        std::vector<int32_t> states;  // set on sub-task 0, 1, 2 in turn
        int32_t parent;
    };
    // The parent's state is derived from its sub-tasks. All completed, or ignored mixed with
    // completed, gives completed. One enabled gives enabled. One completed with two left unset
    // gives disabled.
    const Case cases[] = {
        {"all completed", {HO_TASK_COMPLETED, HO_TASK_COMPLETED, HO_TASK_COMPLETED},
         HO_TASK_COMPLETED},
        {"ignored and completed", {HO_TASK_IGNORED, HO_TASK_COMPLETED, HO_TASK_COMPLETED},
         HO_TASK_COMPLETED},
        {"one enabled", {HO_TASK_ENABLED}, HO_TASK_ENABLED},
        {"one of three completed", {HO_TASK_COMPLETED}, HO_TASK_DISABLED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TaskFamily family = makeFamily(&scene, 3);
        for (size_t i = 0; i < c.states.size(); ++i) {
            setTaskState(family.subs[i], c.states[i]);
        }
        EXPECT_EQ(family.parent->state, c.parent);
    }
}

TEST_F(RuntimeTest, AParentStateReachesEverySubTask) {
    TaskFamily family = makeFamily(&scene, 2);
    setTaskState(family.parent, HO_TASK_ENABLED);
    // Each sub-task takes the parent's new state and keeps the previous one, enabled, in oldState.
    setTaskState(family.parent, HO_TASK_IGNORED);
    for (const HoTask* sub : family.subs) {
        EXPECT_EQ(sub->state, HO_TASK_IGNORED);
        EXPECT_EQ(sub->oldState, HO_TASK_ENABLED);
    }
}

// ---- Nesting ----

TEST_F(RuntimeTest, RunsThatRecurseWithoutFunctionsStopAtTheNestingLimit) {
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"signal", "init {\n call !again\n}\non !again {\n add ##depth 1\n call !again\n}\n"},
        {"task",
         "action again {\n do {\n add ##depth 1\n call @again\n }\n}\n"
         "init {\n call @again\n}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.lines.clear();
        // Each case gets a fresh scene script, so the init body of an earlier case does not run
        // again.
        HoScript script(&runtime, intern("room"));
        compileSceneScript(&script, runtime.addSource(intern("room"), c.text));
        checkScript(&script);
        // depth is reset because the previous case left it at the limit. It is null before any
        // case has run its add.
        global("depth") ? (void)(*global("depth") = kNoneValue) : (void)0;
        runInitBodies(&script);
        ASSERT_FALSE(host.lines.empty());
        EXPECT_NE(host.lines[0].find("STACK OVERFLOW"), std::string::npos) << host.lines[0];
        // The counter stops at exactly kMaxCallDepth, and nestingDepth returns to 0 once the
        // overflow unwinds.
        EXPECT_EQ(global("depth")->number, float(HoScriptRuntime::kMaxCallDepth));
        EXPECT_EQ(runtime.nestingDepth, 0);
    }
}

TEST_F(RuntimeTest, ABreakOutsideALoopEndsOnlyItsRootBlock) {
    // A break inside stop_early ends only that function's body, so the loop goes on. The break at
    // the root of the first init body ends that body, and the second init body still runs.
    run("fun stop_early {\n print in\n break\n print never\n}\n"
        "init {\n for %i 1 2 {\n call stop_early\n print loop %i\n }\n break\n print never\n}\n"
        "init {\n print second\n}\n");
    EXPECT_EQ(host.lines,
              (std::vector<std::string>{"in", "loop 1", "in", "loop 2", "second"}));
    EXPECT_FALSE(runtime.stop);
}

// ---- Index nodes ----

TEST_F(RuntimeTest, ArrayIndicesCombineAndCountFromTheEnd) {
    HoVariable* variable = nullptr;
    // The final true lets findVariable create grid[] here; the node below needs variable to be
    // set.
    findVariable(&scene, HO_KIND_PLAIN, intern("grid[]"), nullptr, &variable, true);
    HoIndexNode node;
    node.base = HoValue{HoValueType::array, 0.0f, variable};
    HoValue operand{HoValueType::indexExpression, 0.0f, &node};
    const auto number = [](float n) { return HoValue{HoValueType::number, n, nullptr}; };

    // With first 2 and second 3, the indices combine to element 23. Reading returns null and does
    // not grow the array; writing grows it to 23 elements and returns slot 23.
    node.first = number(2);
    node.second = number(3);
    EXPECT_EQ(evaluate(&scene, &operand, false), nullptr);  // reading makes nothing
    HoValue* cell = evaluate(&scene, &operand, true);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(variable->array->count(), 23);
    EXPECT_EQ(variable->array->slot(23), cell);

    node.first = kNoneValue;
    // With no first index, -1 counts from the end, so it reaches slot 23, the cell made above.
    node.second = number(-1);  // the last element
    EXPECT_EQ(evaluate(&scene, &operand, false), cell);
    node.second = number(0);
    // Index 0 yields no cell, even when writing.
    EXPECT_EQ(evaluate(&scene, &operand, true), nullptr);

    // A symbol as the second index makes a keyed entry when writing, and findKey finds it without
    // creating it.
    node.second = intern("key")->asValue;
    HoValue* keyed = evaluate(&scene, &operand, true);
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(variable->array->findKey(intern("key"), false), keyed);
}

TEST_F(RuntimeTest, SubstringsAreNeverTargets) {
    HoIndexNode node;
    node.base = intern("hello")->asValue;
    // A number index on a string base gives its first 3 characters, "hel". The same node used for
    // writing returns null.
    node.second = HoValue{HoValueType::number, 3.0f, nullptr};
    HoValue operand{HoValueType::indexExpression, 0.0f, &node};
    const HoValue* part = evaluate(&scene, &operand, false);
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(static_cast<HoSymbol*>(part->object)->name, "hel");
    EXPECT_EQ(evaluate(&scene, &operand, true), nullptr);
}

}  // namespace
