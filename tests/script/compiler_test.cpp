// Tests of the code model and the compiler: variable tables, element names, name
// resolution, local slots, the declaration pass, the post-compile check and the
// members of objects.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/builtins.h"
#include "script/compiler.h"
#include "script/number_table.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/script.h"

namespace {

// An element, group or item of the fake scene layer.
struct FakeObject {
    // Symbol that objectMember hands out for the read-only name member and that elementInfo
    // reports as the element's name.
    HoSymbol* name = nullptr;
    // Script that elementInfo reports as the element's scene; the when and task checks compare it
    // with the script being compiled.
    HoScript* scene = nullptr;
    // Custom members: objectMember sends every name except name here, passing forWriting straight
    // through to findProperty.
    HoPropertyList properties;
    // Array and index recorded by noteArrayMember, so a test can check that door_3 was filed into
    // door[] at index 3.
    HoVariable* array = nullptr;
    int32_t index = 0;
    // Set by markElementHasTask when a task names this object as its element;
    // ATaskRecordsItsDeclaration reads it.
    bool hasTask = false;
};

// A scene layer with elements that have a read-only name and custom properties.
class FakeHost : public HoScriptHost {
public:
    // Errors are only collected; tests inspect them through reported() and errorsText() and clear
    // them between cases.
    void scriptError(const std::string& text) override { errors.push_back(text); }

    // Scene values point at an int in the fixture's sceneObjects, so that address is the key; an
    // unknown scene gives nullptr.
    HoScript* scriptOfScene(const HoValue& scene) override {
        const auto found = scenes.find(scene.object);
        return found != scenes.end() ? found->second : nullptr;
    }

    // The object is cast to FakeObject without checking its type, so only values made by newObject
    // or addElement may reach it.
    HoValue* objectMember(const HoValue& object, HoSymbol* name, bool forWriting,
                          bool* readOnly) override {
        auto* fake = static_cast<FakeObject*>(object.object);
        // Symbols are compared by pointer; intern is expected to return the same symbol for the
        // same text.
        if (name == intern("name")) {
            *readOnly = forWriting;
            // A write to name gets nullptr and *readOnly set to true; WritingMembers expects the
            // compiler to report that as "Invalid reference".
            return forWriting ? nullptr : &fake->name->asValue;
        }
        return fake->properties.findProperty(name, forWriting);
    }

    // Only element-typed values get an answer; groups and items built by newObject return false
    // here.
    bool elementInfo(const HoValue& element, ElementInfo* info) override {
        if (element.type != HoValueType::element) {
            return false;
        }
        const auto* fake = static_cast<const FakeObject*>(element.object);
        info->name = fake->name;
        info->sceneScript = fake->scene;
        return true;
    }

    // The compiler reports which array slot an element was filed into; the fake keeps only the
    // latest array and index.
    void noteArrayMember(const HoValue& object, HoVariable* array, int32_t index) override {
        auto* fake = static_cast<FakeObject*>(object.object);
        fake->array = array;
        fake->index = index;
    }

    void markElementHasTask(const HoValue& element) override {
        static_cast<FakeObject*>(element.object)->hasTask = true;
    }

    std::vector<std::string> errors;
    // Keys are addresses of sceneObjects entries; they stay valid because a deque never moves
    // elements on emplace_back.
    std::map<const void*, HoScript*> scenes;
};

// Each test gets a fresh runtime with builtins and two scenes, s1 and s2, both registered as
// global scene variables.
class CompilerTest : public testing::Test {
protected:
    // Builtins are registered and bound before any scene exists. Errors are cleared last, so
    // anything reported while making s1 and s2 does not count against a test.
    void SetUp() override {
        registerBuiltins(&runtime);
        bindBuiltinVariables(&runtime);
        s1 = newScene("s1");
        s2 = newScene("s2");
        host.errors.clear();
    }

    HoScript* global() { return runtime.globalScript.get(); }

    // A scene of its own for each case of a table.
    HoScript* freshScene() {
        // The n-th call in a test gets the letter 'A' plus n: the first is freshA, the third
        // freshC. Error texts in TaskDeclarationErrors depend on this lettering.
        const std::string name = std::string("fresh") + char('A' + freshCount++);
        // The interned symbol's text outlives the temporary std::string, so newScene gets a
        // pointer that stays valid.
        return newScene(intern(name)->name);
    }

    // The script is owned by scripts; its ownerValue points at a new int, which the host maps back
    // to the script, and the scene is entered in the global script so names such as +s2 resolve.
    HoScript* newScene(const char* name) {
        scripts.push_back(std::make_unique<HoScript>(&runtime, intern(name)));
        HoScript* script = scripts.back().get();
        sceneObjects.emplace_back();
        script->ownerValue = HoValue{HoValueType::scene, 0.0f, &sceneObjects.back()};
        host.scenes[&sceneObjects.back()] = script;
        // ownerValue is passed as the value to store, so the global scene variable holds the
        // scene's own value.
        findVariable(global(), HO_KIND_SCENE, intern(name), &script->ownerValue, nullptr, true);
        return script;
    }

    // The FakeObject lives in a deque, so the raw pointer in the returned value survives later
    // objects being added.
    HoValue newObject(HoScript* scene, HoValueType type, const char* name) {
        objects.emplace_back();
        objects.back().name = intern(name);
        objects.back().scene = scene;
        return HoValue{type, 0.0f, &objects.back()};
    }

    // An element stored the way the scene loader stores it.
    HoValue addElement(HoScript* scene, const char* name) {
        // Stored through findVariable with the object as value, so a name like door_3 is filed
        // into door[] at slot 3, as the scene loader would do.
        const HoValue element = newObject(scene, HoValueType::element, name);
        findVariable(scene, HO_KIND_ELEMENT, intern(name), &element, nullptr, true);
        return element;
    }

    // Parses `text` as the scene's own source and runs the declaration pass.
    void compile(HoScript* script, const char* text) {
        const std::string sourceName = std::string(script->name->name) + "_src";
        HoScriptSource* source = runtime.addSource(intern(sourceName), text);
        // Only the declaration pass runs after parsing; tests that need the post-compile check
        // call checkScript themselves.
        parseSource(script, &script->statements, source, nullptr, 1);
        declare(script, &script->statements);
    }

    // Looks a name up without creating it, so an absent variable gives nullptr rather than a new
    // empty slot.
    const HoValue* variable(HoScript* script, int32_t kind, const char* name) {
        return findVariable(script, kind, intern(name), nullptr, nullptr, false);
    }

    // Gives nullptr both when the name is missing and when its variable exists but holds some
    // other type, such as none after checkScript.
    HoFunction* function(HoScript* script, const char* name) {
        const HoValue* value = variable(script, HO_KIND_FUNCTION, name);
        return value && value->type == HoValueType::function
                   ? static_cast<HoFunction*>(value->object)
                   : nullptr;
    }

    HoTask* task(HoScript* script, const char* name) {
        const HoValue* value = variable(script, HO_KIND_TASK, name);
        return value && value->type == HoValueType::task ? static_cast<HoTask*>(value->object)
                                                         : nullptr;
    }

    HoSignal* signal(HoScript* script, const char* name) {
        const HoValue* value = variable(script, HO_KIND_SIGNAL, name);
        return value && value->type == HoValueType::signal ? static_cast<HoSignal*>(value->object)
                                                           : nullptr;
    }

    // Whether some reported error ends with `message`.
    bool reported(std::string_view message) const {
        for (const std::string& error : host.errors) {
            if (std::string_view(error).ends_with(message)) {
                return true;
            }
        }
        return false;
    }

    std::string errorsText() const {
        std::string text;
        for (const std::string& error : host.errors) {
            text += error + "\n";
        }
        return text;
    }

    // Uses the runtime's own printValue, so expectations show the text a script would see.
    static std::string print(const HoValue* value) {
        std::string text;
        printValue(value, text);
        return text;
    }

    // host is declared before runtime because runtime is built with &host and members are
    // initialised in declaration order.
    FakeHost host;
    HoScriptRuntime runtime{&host};
    // Deques keep the addresses of FakeObjects and scene ints stable, since values keep raw
    // pointers to them.
    std::deque<FakeObject> objects;
    std::deque<int> sceneObjects;
    // Declared after runtime, so the scripts are destroyed before the runtime they point to.
    std::vector<std::unique_ptr<HoScript>> scripts;
    HoScript* s1 = nullptr;
    HoScript* s2 = nullptr;
    int freshCount = 0;
};

// ---- The code model ----

TEST(StatementInfo, PacksAndCapsItsFields) {
    // Each case gives the four inputs to pack and the values read back out of the packed word.
    struct Case {
        int32_t line, source, operands, command;
        int32_t wantLine, wantSource, wantOperands, wantCommand;
    };
    // Values that are too large are capped, not masked: a line of 5000 reads back as 4095, the
    // largest value in 12 bits, rather than 5000 minus 4096, which is 904. The four caps of 12, 9,
    // 4 and 7 bits fill 32 bits.
    const Case cases[] = {
        {5, 3, 2, 22, 5, 3, 2, 22},
        {4095, 511, 15, 127, 4095, 511, 15, 127},
        {5000, 600, 20, 200, 4095, 511, 15, 127},
        {0, 0, 0, 1, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const uint32_t info = HoStatementInfo::pack(c.line, c.source, c.operands, c.command);
        EXPECT_EQ(HoStatementInfo::line(info), c.wantLine) << c.line;
        EXPECT_EQ(HoStatementInfo::sourceId(info), c.wantSource) << c.source;
        EXPECT_EQ(HoStatementInfo::operandCount(info), c.wantOperands) << c.operands;
        EXPECT_EQ(HoStatementInfo::command(info), c.wantCommand) << c.command;
    }
}

// '%' is not a variable kind; it marks locals, as the localSlot test shows, so it maps to none, as
// do letters and the null character.
TEST(VariableKinds, PrefixCharactersSelectKinds) {
    const std::pair<char, int32_t> cases[] = {
        {'#', HO_KIND_PLAIN},    {'$', HO_KIND_ELEMENT}, {'~', HO_KIND_GROUP},
        {'+', HO_KIND_SCENE},    {'^', HO_KIND_ITEM},    {'&', HO_KIND_FUNCTION},
        {'@', HO_KIND_TASK},     {'!', HO_KIND_SIGNAL},  {'*', HO_KIND_SOUND},
        {'%', HO_KIND_NONE},     {'a', HO_KIND_NONE},    {'\0', HO_KIND_NONE},
    };
    for (const auto& [c, kind] : cases) {
        EXPECT_EQ(kindOfPrefix(c), kind) << c;
    }
}

// newStatement takes the operand count. body() finds the block held in operand 0, so a statement
// with no block operand gives nullptr.
TEST_F(CompilerTest, StatementListsAppendInOrderAndFindTheirBody) {
    HoStatementList list;
    HoStatement* plain = s1->newStatement(2);
    HoStatement* withBody = s1->newStatement(1);
    plain->info = HoStatementInfo::pack(1, 0, 2, HO_COMMAND_CALL);
    withBody->info = HoStatementInfo::pack(2, 0, 0, HO_COMMAND_INIT);
    HoStatementList* body = s1->newList();
    withBody->operands[0] = HoValue{HoValueType::block, 0.0f, body};
    list.append(plain);
    list.append(withBody);
    EXPECT_EQ(list.first, plain);
    EXPECT_EQ(plain->next, withBody);
    EXPECT_EQ(list.last, withBody);
    EXPECT_EQ(plain->body(), nullptr);
    EXPECT_EQ(withBody->body(), body);
}

// The name is "ALL" plus the kind's prefix character; for the plain kind it is "ALL#". Each is a
// plain variable whose array is the script's all entry for that kind and starts empty.
TEST_F(CompilerTest, EveryScriptStartsWithItsNineAllArrays) {
    for (int32_t kind = 0; kind < HO_KIND_COUNT; ++kind) {
        const char name[] = {'A', 'L', 'L', kKindPrefixes[kind], '\0'};
        const HoValue* all = variable(s1, HO_KIND_PLAIN, name);
        ASSERT_NE(all, nullptr) << name;
        ASSERT_EQ(all->type, HoValueType::array) << name;
        EXPECT_EQ(static_cast<HoVariable*>(all->object)->array, s1->all[kind]) << name;
        EXPECT_EQ(s1->all[kind]->count(), 0) << name;
    }
}

// All arrays count from 1, and entries go in by creation order rather than by name: zeta comes
// first although alpha sorts before it.
TEST_F(CompilerTest, NewVariablesJoinTheAllArrayOfTheirKind) {
    HoVariable* a = nullptr;
    HoVariable* b = nullptr;
    findVariable(s1, HO_KIND_PLAIN, intern("zeta"), nullptr, &a, true);
    findVariable(s1, HO_KIND_PLAIN, intern("alpha"), nullptr, &b, true);
    // A name ending in [] makes an array variable, which is not listed in the all array, so the
    // count stays 2.
    findVariable(s1, HO_KIND_PLAIN, intern("list[]"), nullptr, nullptr, true);  // arrays don't
    HoArray* all = s1->all[HO_KIND_PLAIN];
    ASSERT_EQ(all->count(), 2);
    EXPECT_EQ(all->slot(1)->type, HoValueType::variableRef);
    EXPECT_EQ(all->slot(1)->object, a);
    EXPECT_EQ(all->slot(2)->object, b);
}

// Printed forms are the kind prefix, the scene name, a colon and the name; a variable reference is
// printed with a "variable:" prefix and an array with its [] name.
TEST_F(CompilerTest, ScriptObjectsPrintWithTheirSceneName) {
    HoVariable* plain = nullptr;
    HoVariable* array = nullptr;
    findVariable(s1, HO_KIND_PLAIN, intern("count"), nullptr, &plain, true);
    findVariable(s1, HO_KIND_PLAIN, intern("keys[]"), nullptr, &array, true);
    const HoValue variableRef{HoValueType::variableRef, 0.0f, plain};
    const std::pair<const HoValue*, const char*> cases[] = {
        {&findFunction(s1, intern("open"))->asValue, "&s1:open"},
        {&findTask(s1, intern("door"))->asValue, "@s1:door"},
        {&findSignal(s1, intern("ring"))->asValue, "!s1:ring"},
        {&variableRef, "variable:s1:count"},
        {array->value, "s1:keys[]"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(print(value), text);
    }
}

// ---- Variables ----

TEST_F(CompilerTest, VariablesAreFoundPerScriptAndKind) {
    // Lookups are kept apart by script and by kind: the same symbol yields different slots in s2
    // and under the element kind.
    HoSymbol* name = intern("door_open");
    EXPECT_EQ(findVariable(s1, HO_KIND_PLAIN, name, nullptr, nullptr, false), nullptr);
    HoValue* first = findVariable(s1, HO_KIND_PLAIN, name, nullptr, nullptr, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, HoValueType::none);
    EXPECT_EQ(findVariable(s1, HO_KIND_PLAIN, name, nullptr, nullptr, false), first);
    EXPECT_NE(findVariable(s2, HO_KIND_PLAIN, name, nullptr, nullptr, true), first);
    EXPECT_NE(findVariable(s1, HO_KIND_ELEMENT, name, nullptr, nullptr, true), first);
    // Many names stay findable in a table sorted by address.
    std::vector<HoValue*> values;
    // 200 names force the table to grow many times; each must still be found at the same slot
    // afterwards.
    for (int i = 0; i < 200; ++i) {
        values.push_back(findVariable(s1, HO_KIND_PLAIN, intern("v" + std::to_string(i)), nullptr,
                                      nullptr, true));
    }
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(variable(s1, HO_KIND_PLAIN, ("v" + std::to_string(i)).c_str()), values[i]);
    }
}

// door_3 is filed into door[] at index 3 and also found by its own name, and both give the same
// slot. lowestIndex follows the smallest filled index: 3, then 2 once door_2 is added.
TEST_F(CompilerTest, ElementNamesShareTheArraySlot) {
    const HoValue door = addElement(s1, "door_3");
    HoVariable* array = nullptr;
    HoValue* byName = findVariable(s1, HO_KIND_ELEMENT, intern("door_3"), nullptr, &array, false);
    ASSERT_NE(byName, nullptr);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->name, intern("door[]"));
    EXPECT_EQ(array->array->slot(3), byName);
    EXPECT_EQ(byName->object, door.object);
    EXPECT_EQ(array->array->lowestIndex(), 3);
    addElement(s1, "door_2");
    EXPECT_EQ(array->array->lowestIndex(), 2);
    const FakeObject& fake = *static_cast<FakeObject*>(door.object);
    EXPECT_EQ(fake.array, array);
    EXPECT_EQ(fake.index, 3);
    EXPECT_TRUE(host.errors.empty()) << errorsText();
}

// When a filled slot is given a different object, the first value is kept and a duplicate is
// reported; passing the same object again is quiet.
TEST_F(CompilerTest, ADifferentValueForAFilledSlotIsReported) {
    const HoValue first = addElement(s1, "door_3");
    const HoValue second = newObject(s1, HoValueType::element, "door_3");
    const HoValue* slot = findVariable(s1, HO_KIND_ELEMENT, intern("door_3"), &second, nullptr, true);
    EXPECT_EQ(slot->object, first.object);
    EXPECT_TRUE(reported("Duplicate variable in array $s1:door[] at index 3")) << errorsText();
    host.errors.clear();
    findVariable(s1, HO_KIND_ELEMENT, intern("door_3"), &first, nullptr, true);  // the same one
    EXPECT_TRUE(host.errors.empty()) << errorsText();
}

// findTask makes a disabled task with click type click on first mention and returns the same task
// after that. door_2 gets its own task even though it looks like an array member, so s1 then holds
// two tasks.
TEST_F(CompilerTest, FunctionTasksAndSignalsAreMadeOnFirstMention) {
    HoTask* made = findTask(s1, intern("open_chest"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->state, HO_TASK_DISABLED);
    EXPECT_EQ(print(&made->stateName), "Disabled");
    EXPECT_EQ(made->info->clickType, intern("click"));
    EXPECT_EQ(findTask(s1, intern("open_chest")), made);
    EXPECT_NE(findFunction(s1, intern("helper")), nullptr);
    EXPECT_NE(findSignal(s1, intern("ring")), nullptr);
    // Names of the form prefix_N still get their object.
    EXPECT_NE(findTask(s1, intern("door_2")), nullptr);
    EXPECT_EQ(s1->tasks.size(), 2u);

    // Once the runtime has started, findFunction no longer makes functions: it returns nullptr and
    // leaves a variable of type none. Existing tasks are still found.
    runtime.started = true;
    EXPECT_EQ(findFunction(s1, intern("late")), nullptr);
    EXPECT_EQ(variable(s1, HO_KIND_FUNCTION, "late")->type, HoValueType::none);
    EXPECT_EQ(findTask(s1, intern("open_chest")), made);
}

// A bound variable's value pointer is the outside storage itself. Binding the same name again
// returns the same variable and points it at the new storage.
TEST_F(CompilerTest, BoundVariablesUseOutsideStorage) {
    HoValue storage{HoValueType::number, 4.0f, nullptr};
    HoVariable* bound = bindVariable(s1, HO_KIND_PLAIN, intern("lives"), &storage);
    ASSERT_NE(bound, nullptr);
    EXPECT_FALSE(bound->exemptionCheck);
    EXPECT_EQ(variable(s1, HO_KIND_PLAIN, "lives"), &storage);
    HoValue other;
    EXPECT_EQ(bindVariable(s1, HO_KIND_PLAIN, intern("lives"), &other), bound);
    EXPECT_EQ(variable(s1, HO_KIND_PLAIN, "lives"), &other);
}

// ---- Names ----

TEST_F(CompilerTest, PrefixedNamesResolveToTheirVariable) {
    // Each case gives the text, the script and kind where the variable should live, and its bare
    // name.
    struct Case {
        const char* text;
        HoScript* where;
        int32_t kind;
        const char* name;
    };
    // A doubled prefix sends a name to the global script, and "##" alone names the global plain
    // variable "#". Items, scenes and doubled kinds also resolve globally, while a single * keeps
    // a sound in s1.
    const Case cases[] = {
        {"#visited", s1, HO_KIND_PLAIN, "visited"},
        {"##visited", global(), HO_KIND_PLAIN, "visited"},
        {"##", global(), HO_KIND_PLAIN, "#"},
        {"#$", global(), HO_KIND_PLAIN, "$"},
        {"#@", global(), HO_KIND_PLAIN, "@"},
        {"#?score", global(), HO_KIND_PLAIN, "?score"},
        {"$door", s1, HO_KIND_ELEMENT, "door"},
        {"$s2:door", s2, HO_KIND_ELEMENT, "door"},
        {"#s2:visited", s2, HO_KIND_PLAIN, "visited"},
        {"^key_2", global(), HO_KIND_ITEM, "key"},
        {"^key", global(), HO_KIND_ITEM, "key"},
        {"+s2", global(), HO_KIND_SCENE, "s2"},
        {"~~all_doors", global(), HO_KIND_GROUP, "all_doors"},
        {"@@quest", global(), HO_KIND_TASK, "quest"},
        {"&&helper", global(), HO_KIND_FUNCTION, "helper"},
        {"!!ring", global(), HO_KIND_SIGNAL, "ring"},
        {"**click", global(), HO_KIND_SOUND, "click"},
        {"*click", s1, HO_KIND_SOUND, "click"},
    };
    for (const Case& c : cases) {
        // A resolved name is a reference whose object is the variable's value slot, so it is
        // compared with the pointer that variable() returns.
        const HoValue value = resolveName(s1, c.text, nullptr, HO_KIND_NONE);
        ASSERT_EQ(value.type, HoValueType::reference) << c.text;
        EXPECT_EQ(value.object, variable(c.where, c.kind, c.name)) << c.text;
    }
    EXPECT_TRUE(host.errors.empty()) << errorsText();
}

// Without a prefix a name stays text, even with a colon in it. Passing a kind and a scope makes it
// a reference in that scope, creating the global function my_helper.
TEST_F(CompilerTest, NamesWithoutPrefixAreTextUnlessAKindIsAsked) {
    EXPECT_EQ(resolveName(s1, "hello", nullptr, HO_KIND_NONE).object, intern("hello"));
    EXPECT_EQ(resolveName(s1, "s2:door", nullptr, HO_KIND_NONE).object, intern("s2:door"));
    const HoValue call = resolveName(s1, "my_helper", global(), HO_KIND_FUNCTION);
    ASSERT_EQ(call.type, HoValueType::reference);
    EXPECT_EQ(call.object, variable(global(), HO_KIND_FUNCTION, "my_helper"));
}

// The explicit scope takes the place of s1 completely; nothing named mood is created in s1.
TEST_F(CompilerTest, ExplicitScopeReplacesTheScript) {
    const HoValue value = resolveName(s1, "#mood", s2, HO_KIND_NONE);
    EXPECT_EQ(value.object, variable(s2, HO_KIND_PLAIN, "mood"));
    EXPECT_EQ(variable(s1, HO_KIND_PLAIN, "mood"), nullptr);
}

TEST_F(CompilerTest, UnresolvableNamesGiveNone) {
    struct Case {
        const char* text;
        const char* error;  // or null
    };
    // A scene name that does not exist gives none without an error. $$ and doubled prefixes with a
    // script part give none and are reported.
    const Case cases[] = {
        {"$nowhere:door", nullptr},
        {"$$door", "$$variables are not supported - $$door"},
        {"##s2:visited", "##variable should not name a script - ##s2:visited"},
        {"@@s2:quest", "##variable should not name a script - @@s2:quest"},
    };
    for (const Case& c : cases) {
        host.errors.clear();
        EXPECT_EQ(resolveName(s1, c.text, nullptr, HO_KIND_NONE).type, HoValueType::none)
            << c.text;
        if (c.error != nullptr) {
            EXPECT_TRUE(reported(c.error)) << c.text << "\n" << errorsText();
        } else {
            EXPECT_TRUE(host.errors.empty()) << c.text << "\n" << errorsText();
        }
    }
}

// "#!" names a game property: resolving it builds a dynamic member node on the runtime's
// gameProperties object instead of a variable slot.
TEST_F(CompilerTest, GamePropertiesAreDynamicMembers) {
    const HoValue value = resolveName(s1, "#!volume", nullptr, HO_KIND_NONE);
    ASSERT_EQ(value.type, HoValueType::dynamicMemberExpression);
    const auto* node = static_cast<const HoDynamicMemberNode*>(value.object);
    EXPECT_EQ(node->owner, &runtime.gameProperties);
    EXPECT_EQ(node->name.object, intern("volume"));
}

TEST_F(CompilerTest, FirstUseOfAGlobalFunctionIsTheStatementCompiledHere) {
    compile(s1, "init {\n\n never_written 1 2\n}\n");
    HoFunction* made = function(global(), "never_written");
    ASSERT_NE(made, nullptr) << errorsText();
    ASSERT_NE(made->firstUse, nullptr);
    EXPECT_EQ(made->firstUse->line(), 3);
}

// ---- Local slots ----

TEST_F(CompilerTest, LocalsLiveInTheCurrentRootBlock) {
    // With no root block set there is nowhere to keep locals; the lookup fails and reports.
    EXPECT_EQ(localSlot(s1, intern("%i")), nullptr);
    EXPECT_TRUE(reported("Using local variable outside root block!")) << errorsText();
    HoStatementList* root = s1->newList();
    s1->currentRootBlock = root;
    HoValue* i = localSlot(s1, intern("%i"));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(localSlot(s1, intern("%i")), i);
    // Starts at 1 because %i already took one slot, so the loop fills the table up to exactly
    // kMaxLocals and the next name is refused.
    for (int n = 1; n < HoLocalTable::kMaxLocals; ++n) {
        EXPECT_NE(localSlot(s1, intern("%x" + std::to_string(n))), nullptr);
    }
    host.errors.clear();
    EXPECT_EQ(localSlot(s1, intern("%one_too_many")), nullptr);
    EXPECT_TRUE(reported("Too many local variables")) << errorsText();
    EXPECT_EQ(root->locals->count, HoLocalTable::kMaxLocals);
    // The root block is reset so the scene holds no current root block when the test ends.
    s1->currentRootBlock = nullptr;
}

// ---- Functions ----

TEST_F(CompilerTest, AFunctionIsDeclaredOnce) {
    compile(s1,
            "fun open_door %a {\n"
            "}\n"
            "fun open_door {\n"
            "}\n");
    HoFunction* open = function(s1, "open_door");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->defined);
    ASSERT_NE(open->declaration, nullptr);
    EXPECT_EQ(open->declaration->line(), 1);
    EXPECT_TRUE(reported("ERROR in script s1 (s1_src, line 3): DUPLICATE FUNCTION in script s1 -> "
                         "open_door (already defined in s1_src line 1)"))
        << errorsText();
}

TEST_F(CompilerTest, SubFunctionsBelongToTheirOwner) {
    const HoValue door = addElement(s1, "door");
    // A sub-function is stored under its full name "$door.check" in the scene's function table and
    // also becomes member check of the element.
    compile(s1, "fun $door.check {\n}\n");
    EXPECT_TRUE(host.errors.empty()) << errorsText();
    HoFunction* check = function(s1, "$door.check");
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->defined);
    EXPECT_EQ(check->owner.object, door.object);
    const HoValue* member = memberOf(s1, door, intern("check"), false);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->object, check);
}

TEST_F(CompilerTest, ASubFunctionOfAnArrayGoesToEachMember) {
    addElement(s1, "lamp_1");
    addElement(s1, "lamp_2");
    // An array owner expands to every member filed in lamp[], which gives one function per
    // element.
    compile(s1, "fun $lamp[].toggle {\n}\n");
    EXPECT_TRUE(host.errors.empty()) << errorsText();
    EXPECT_NE(function(s1, "$lamp_1.toggle"), nullptr);
    EXPECT_NE(function(s1, "$lamp_2.toggle"), nullptr);
}

TEST_F(CompilerTest, FunctionDeclarationErrors) {
    addElement(s1, "door");
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"fun $ghost.check {\n}\n", "Invalid owner element of sub-function"},
        {"fun ~ghost.check {\n}\n", "Invalid owner group of sub-function"},
        {"fun ^ghost.check {\n}\n", "Invalid owner item of sub-function"},
        {"def #n 5\nfun #n.check {\n}\n", "Invalid owner of sub-function"},
        {"fun $door.#x {\n}\n", "Invalid sub-function name"},
        {"fun \"\" {\n}\n", "Invalid function name"},
        {"fun 12 {\n}\n", "Invalid function declaration"},
        {"task t {\n fun helper {\n }\n}\n", "Functions inside tasks are not supported"},
        {"task t2 {\n fun $door.check {\n }\n}\n",
         "Sub-function inside task should be named .function-name"},
    };
    // Each case compiles into a new scene with its own door, so declarations from one case cannot
    // clash with the next.
    for (const Case& c : cases) {
        host.errors.clear();
        HoScript* scene = freshScene();
        addElement(scene, "door");
        compile(scene, c.text);
        EXPECT_TRUE(reported(c.error)) << c.text << "\n" << errorsText();
    }
}

TEST_F(CompilerTest, ASubFunctionInsideATaskBelongsToTheTask) {
    // ".reset" inside task quest is named "@quest.reset" and belongs to the task, which also gets
    // it as a member.
    compile(s1, "task quest {\n fun .reset {\n }\n}\n");
    EXPECT_TRUE(host.errors.empty()) << errorsText();
    HoFunction* reset = function(s1, "@quest.reset");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->owner.object, task(s1, "quest"));
    const HoValue* member = memberOf(s1, task(s1, "quest")->asValue, intern("reset"), false);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->object, reset);
}

// ---- Tasks and actions ----

TEST_F(CompilerTest, ATaskRecordsItsDeclaration) {
    const HoValue door = addElement(s1, "door");
    compile(s1,
            "\n"
            "task open_door hand $door ^key {\n"
            "}\n"
            "action knock {\n"
            "}\n");
    EXPECT_TRUE(host.errors.empty()) << errorsText();
    HoTask* open = task(s1, "open_door");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->info->isTask);
    EXPECT_EQ(open->element.object, door.object);
    EXPECT_TRUE(static_cast<FakeObject*>(door.object)->hasTask);
    EXPECT_EQ(open->pointer.object, intern("hand"));
    // The using object (^key) is not stored by the declaration pass, so it is still none here.
    EXPECT_EQ(open->info->usingObject.type, HoValueType::none);  // the item is not stored yet
    EXPECT_EQ(print(open->properties.findProperty(intern("declaration_script"), false)), "s1_src");
    EXPECT_EQ(print(open->properties.findProperty(intern("declaration_line"), false)), "2");
    HoTask* knock = task(s1, "knock");
    ASSERT_NE(knock, nullptr);
    EXPECT_FALSE(knock->info->isTask);
    EXPECT_EQ(knock->element.type, HoValueType::none);
}

// An empty array has no elements to expand over, so the task's body is declared once and the
// signal gets a single handler.
TEST_F(CompilerTest, ATaskOverSeveralElementsMakesSubTasks) {
    compile(s1,
            "task pick hand $nothing[] {\n"
            " on !ring {\n"
            " }\n"
            "}\n");
    // $abc[] is empty: no element, the body is declared once.
    EXPECT_EQ(signal(s1, "ring")->handlers.size(), 1u);

    HoScript* scene = newScene("s3");
    addElement(scene, "gem_1");
    addElement(scene, "gem_2");
    addElement(scene, "gem_3");
    host.errors.clear();
    // With three gems the task makes one sub-task per element, named task, dot and element, each
    // sharing the parent's info and owning one ring handler.
    compile(scene,
            "task pick hand $gem[] {\n"
            " on !ring {\n"
            " }\n"
            "}\n");
    EXPECT_TRUE(host.errors.empty()) << errorsText();
    HoTask* pick = task(scene, "pick");
    ASSERT_NE(pick, nullptr);
    const HoValue* subTasks = memberOf(scene, pick->asValue, intern("sub_tasks"), false);
    ASSERT_EQ(subTasks->type, HoValueType::array);
    HoArray* array = static_cast<HoVariable*>(subTasks->object)->array;
    ASSERT_EQ(array->count(), 3);
    const char* names[] = {"pick.$gem_1", "pick.$gem_2", "pick.$gem_3"};
    const std::vector<HoSignal::Handler>& handlers = signal(scene, "ring")->handlers;
    ASSERT_EQ(handlers.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto* sub = static_cast<const HoTask*>(array->slot(i + 1)->object);
        EXPECT_STREQ(sub->name->name, names[i]);
        EXPECT_EQ(sub->parent, pick);
        EXPECT_EQ(sub->info, pick->info);
        EXPECT_EQ(handlers[size_t(i)].task, sub);
    }
    // The sub_tasks member and the variable pick[] are the same array value, and checkScript must
    // not treat pick as both a plain and an array variable.
    EXPECT_EQ(variable(scene, HO_KIND_TASK, "pick[]"), subTasks);
    checkScript(scene);
    EXPECT_FALSE(reported("used both as normal and array variable")) << errorsText();
}

TEST_F(CompilerTest, TaskDeclarationErrors) {
    addElement(s2, "far_door");
    struct Case {
        const char* text;
        const char* error;
    };
    // Cases run in order in freshA to freshF, which is why the third message names freshC and the
    // fifth names freshE.
    const Case cases[] = {
        {"task t {\n}\ntask t {\n}\n",
         "DUPLICATE TASK in script freshA -> t (already defined in freshA_src line 1)"},
        {"task outer {\n task inner {\n }\n}\n", "Nested tasks are not supported!"},
        {"task t 5 {\n}\n", "Invalid task pointer in script freshC, task t"},
        {"task 7 {\n}\n", "Invalid task declaration"},
        {"task t hand $s2:far_door {\n}\n",
         "Invalid element in script freshE, task t - scene s2, element far_door"},
        {"task t {\n always {\n }\n}\n", "Command always cannot be used inside task/action block!"},
    };
    for (const Case& c : cases) {
        host.errors.clear();
        compile(freshScene(), c.text);
        EXPECT_TRUE(reported(c.error)) << c.text << "\n" << errorsText();
    }
}

// ---- do ----

TEST_F(CompilerTest, DoChoosesTheClickType) {
    struct Case {
        const char* text;
        const char* clickType;
        const char* error;  // or null
    };
    // Each case gives the source, the click type expected afterwards and the error, if any. A do
    // without "on" keeps the default click, and a faulty one still keeps click.
    const Case cases[] = {
        {"task t {\n do {\n  set #a 1\n }\n}\n", "click", nullptr},
        {"task t {\n do on drag {\n }\n}\n", "drag", nullptr},
        {"task t {\n do on release {\n }\n}\n", "release", nullptr},
        {"task t {\n do off press {\n }\n}\n", "click", "Invalid parameter - expected 'on'"},
        {"task t {\n do on {\n }\n}\n", "click",
         "Expected click type after 'on' (click, press, release)"},
        {"task t {\n do on hover {\n }\n}\n", "click",
         "Invalid click type (click, press, release, drag)"},
        {"task t {\n do {\n }\n do {\n }\n}\n", "click",
         "Duplicate command do inside task/action block!"},
    };
    for (const Case& c : cases) {
        host.errors.clear();
        HoScript* scene = freshScene();
        compile(scene, c.text);
        HoTask* t = task(scene, "t");
        ASSERT_NE(t, nullptr) << c.text;
        // The do statement is recorded even when its parameters are reported as wrong.
        EXPECT_NE(t->info->doStatement, nullptr) << c.text;
        EXPECT_EQ(t->info->clickType, intern(c.clickType)) << c.text;
        if (c.error != nullptr) {
            EXPECT_TRUE(reported(c.error)) << c.text << "\n" << errorsText();
        } else {
            EXPECT_TRUE(host.errors.empty()) << c.text << "\n" << errorsText();
        }
    }
}

TEST_F(CompilerTest, DoOutsideATaskIsReported) {
    compile(s1, "do {\n}\n");
    EXPECT_TRUE(reported("Command do cannot be used outside task/action block!")) << errorsText();
}

TEST_F(CompilerTest, AnEmptyDoAndATakeOfTheElementAreNoted) {
    const HoValue coin = addElement(s1, "coin");
    // The take sits inside an if within the do and is still noticed: pick_coin's click type
    // becomes press and coin's Take_task member points at the task.
    compile(s1,
            "task idle {\n do {\n }\n}\n"
            "task pick_coin hand $coin {\n do {\n  if #a {\n   take #$ 1\n  }\n }\n}\n");
    EXPECT_TRUE(host.errors.empty()) << errorsText();
    HoTask* idle = task(s1, "idle");
    HoTask* pick = task(s1, "pick_coin");
    // Only a task whose do block is empty gets Is_empty_task; for the other task the property is
    // missing, not zero.
    EXPECT_EQ(print(idle->properties.findProperty(intern("Is_empty_task"), false)), "1");
    EXPECT_EQ(pick->properties.findProperty(intern("Is_empty_task"), false), nullptr);
    EXPECT_EQ(pick->info->clickType, intern("press"));
    const HoValue* taker = memberOf(s1, coin, intern("Take_task"), false);
    ASSERT_NE(taker, nullptr);
    EXPECT_EQ(taker->object, pick);
}

// ---- on, when ----

TEST_F(CompilerTest, OnAddsAHandlerToTheSignal) {
    // The second on has an if condition; both add a handler, and a handler declared outside a task
    // has no task.
    compile(s1,
            "on !opened {\n}\n"
            "on !opened if #a = 1 {\n}\n");
    EXPECT_TRUE(host.errors.empty()) << errorsText();
    EXPECT_EQ(signal(s1, "opened")->handlers.size(), 2u);
    EXPECT_EQ(signal(s1, "opened")->handlers[0].task, nullptr);
}

TEST_F(CompilerTest, OnAndWhenErrors) {
    addElement(s2, "far_door");
    struct Case {
        const char* text;
        const char* error;
    };
    // A signal needs the ! prefix, a condition after it must start with if, and when needs an
    // element that belongs to the scene being compiled.
    const Case cases[] = {
        {"on #nothing {\n}\n", "Invalid signal, already defined as ?"},
        {"on opened {\n}\n", "Invalid signal, already defined as opened"},
        {"on !opened when #a = 1 {\n}\n", "Missing 'if' after signal name"},
        {"when #nothing 1 {\n}\n", "Invalid element!"},
        {"when $s2:far_door 1 {\n}\n", "Invalid element scene!"},
    };
    for (const Case& c : cases) {
        host.errors.clear();
        compile(freshScene(), c.text);
        EXPECT_TRUE(reported(c.error)) << c.text << "\n" << errorsText();
    }
}

TEST_F(CompilerTest, WhenAddsATimedBodyInHundredths) {
    const HoValue clock = addElement(s1, "clock");
    // The time is kept in hundredths of a second and rounded: 2.567 becomes 256.7, stored as 257.
    compile(s1, "when $clock 2.567 {\n}\n");
    EXPECT_TRUE(host.errors.empty()) << errorsText();
    ASSERT_EQ(s1->timedBodies.size(), 1u);
    EXPECT_EQ(s1->timedBodies[0].element.object, clock.object);
    EXPECT_EQ(s1->timedBodies[0].time, 257);
    EXPECT_NE(s1->timedBodies[0].body, nullptr);
}

// ---- The post-compile check ----

TEST_F(CompilerTest, UndeclaredFunctionsTasksAndSignalsBecomeNone) {
    compile(s1,
            "init {\n"
            " set #f &nope\n"
            " set #t @ghost\n"
            " set #s !silence\n"
            " set #o !opened\n"
            " set #c &on_close\n"
            "}\n");
    // Errors are cleared before the check, and the list is compared whole, so exactly these three
    // reports must appear, in this order, with the line of each use.
    host.errors.clear();
    checkScript(s1);
    const char* expected[] = {
        "ERROR in script s1 (s1_src, line 2): Function not defined: s1:nope",
        "ERROR in script s1 (s1_src, line 3): Task not defined: s1:ghost",
        "ERROR in script s1 (s1_src, line 4): Signal not defined: s1:silence",
    };
    EXPECT_EQ(host.errors, std::vector<std::string>(std::begin(expected), std::end(expected)));
    // Names that fail the check are turned into none, while opened and on_close keep their signal
    // and function types.
    EXPECT_EQ(variable(s1, HO_KIND_FUNCTION, "nope")->type, HoValueType::none);
    EXPECT_EQ(variable(s1, HO_KIND_TASK, "ghost")->type, HoValueType::none);
    EXPECT_EQ(variable(s1, HO_KIND_SIGNAL, "silence")->type, HoValueType::none);
    EXPECT_EQ(variable(s1, HO_KIND_SIGNAL, "opened")->type, HoValueType::signal);
    EXPECT_EQ(variable(s1, HO_KIND_FUNCTION, "on_close")->type, HoValueType::function);
}

TEST_F(CompilerTest, ANameUsedAsBothVariableAndArrayIsReported) {
    // #x is set as a plain variable and #x[2] as an array element, which the check reports as the
    // same name used both ways.
    compile(s1, "init {\n set #x 1\n set #x[2] 1\n}\n");
    checkScript(s1);
    EXPECT_TRUE(reported("Variable #x used both as normal and array variable")) << errorsText();
}

TEST_F(CompilerTest, PlayerStateInANonSerializableSceneIsReported) {
    HoValue storage;
    bindVariable(s1, HO_KIND_PLAIN, intern("engine_state"), &storage);
    s1->serializable = false;
    // In a scene that is not serializable, score and _seen are reported, but Shown and the bound
    // engine_state are not; exactly two errors are allowed.
    compile(s1, "init {\n set #score 1\n set #Shown 1\n set #_seen 1\n}\n");
    checkScript(s1);
    EXPECT_TRUE(reported("Global variable in non-serializable scene - #s1:score")) << errorsText();
    EXPECT_TRUE(reported("Global variable in non-serializable scene - #s1:_seen")) << errorsText();
    EXPECT_EQ(host.errors.size(), 2u) << errorsText();

    HoScript* exempt = newScene("exempt");
    exempt->serializable = false;
    // exemptVariables turns the check off for such a scene, so the same script reports nothing.
    exempt->exemptVariables = true;
    host.errors.clear();
    compile(exempt, "init {\n set #score 1\n}\n");
    checkScript(exempt);
    EXPECT_TRUE(host.errors.empty()) << errorsText();
}

// ---- Members ----

TEST_F(CompilerTest, TaskMembers) {
    compile(s1, "task quest hand {\n}\naction poke {\n}\n");
    HoTask* quest = task(s1, "quest");
    HoTask* poke = task(s1, "poke");
    struct Case {
        HoTask* task;
        const char* name;
        const char* printed;
    };
    // Members of a fresh task print like this; parent_task and element print as "?" when they hold
    // no value, and an action has is_mandatory 0.
    const Case cases[] = {
        {quest, "name", "quest"},         {quest, "state", "Disabled"},
        {quest, "old_state", "Disabled"}, {quest, "is_mandatory", "1"},
        {poke, "is_mandatory", "0"},      {quest, "is_completed", "0"},
        {quest, "pointer", "hand"},       {quest, "parent_task", "?"},
        {quest, "element", "?"},          {quest, "is_hovered", "0"},
    };
    for (const Case& c : cases) {
        const HoValue* member = memberOf(s1, c.task->asValue, intern(c.name), false);
        ASSERT_NE(member, nullptr) << c.name;
        EXPECT_EQ(print(member), c.printed) << c.name;
    }
    quest->state = HO_TASK_COMPLETED;
    EXPECT_EQ(print(memberOf(s1, quest->asValue, intern("is_completed"), false)), "1");
    EXPECT_EQ(memberOf(s1, quest->asValue, intern("scene"), false)->object, s1->ownerValue.object);
    EXPECT_TRUE(host.errors.empty()) << errorsText();

    // Asking an action for is_completed still returns 0 but also reports an error.
    EXPECT_EQ(print(memberOf(s1, poke->asValue, intern("is_completed"), false)), "0");
    EXPECT_TRUE(reported("is_completed is not defined for actions")) << errorsText();
}

TEST_F(CompilerTest, WritingMembers) {
    compile(s1, "task quest {\n}\n");
    const HoValue quest = task(s1, "quest")->asValue;
    host.errors.clear();
    // state is read-only, so a write returns nullptr and reports; blocker returns the task's own
    // field, so a write changes the task directly.
    EXPECT_EQ(memberOf(s1, quest, intern("state"), true), nullptr);
    EXPECT_TRUE(reported("Invalid reference")) << errorsText();
    EXPECT_EQ(memberOf(s1, quest, intern("blocker"), true), &task(s1, "quest")->blocker);
    EXPECT_NE(memberOf(s1, quest, intern("using_object"), true), nullptr);

    // An unknown name on a task is missing when read and created when written; the value written
    // can be read back.
    EXPECT_EQ(memberOf(s1, quest, intern("custom"), false), nullptr);
    HoValue* custom = memberOf(s1, quest, intern("custom"), true);
    ASSERT_NE(custom, nullptr);
    *custom = HoValue{HoValueType::number, 7.0f, nullptr};
    EXPECT_EQ(print(memberOf(s1, quest, intern("custom"), false)), "7");

    const HoValue door = addElement(s1, "door");
    host.errors.clear();
    // The element's name is read-only in FakeHost, and the compiler reports the refusal as
    // "Invalid reference".
    EXPECT_EQ(memberOf(s1, door, intern("name"), true), nullptr);
    EXPECT_TRUE(reported("Invalid reference")) << errorsText();
}

TEST_F(CompilerTest, MembersOfOtherObjects) {
    HoFunction* helper = findFunction(s1, intern("helper"));
    HoSignal* ring = findSignal(s1, intern("ring"));
    ring->timeout.number = 0.25f;
    HoVariable* keys = nullptr;
    findVariable(s1, HO_KIND_PLAIN, intern("keys[]"), nullptr, &keys, true);
    // keys_1 to keys_3 are filed into keys[], so its count member reads 3.
    for (int i = 1; i <= 3; ++i) {
        findVariable(s1, HO_KIND_PLAIN, intern("keys_" + std::to_string(i)), nullptr, nullptr, true);
    }
    HoVariable* mood = nullptr;
    HoValue* moodValue = findVariable(s2, HO_KIND_PLAIN, intern("mood"), nullptr, &mood, true);
    *moodValue = intern("calm")->asValue;
    const HoValue moodRef{HoValueType::variableRef, 0.0f, mood};
    const HoValue text = intern("lantern")->asValue;
    struct Case {
        HoValue object;
        const char* name;
        const char* printed;
    };
    // Each case gives an object, a member name and the printed member; for the text "lantern", len
    // is 7 characters.
    const Case cases[] = {
        {helper->asValue, "name", "helper"},
        {ring->asValue, "name", "ring"},
        {ring->asValue, "timeout", "0.25"},
        {*keys->value, "name", "keys[]"},
        {*keys->value, "count", "3"},
        {moodRef, "name", "mood"},
        {moodRef, "value", "calm"},
        {text, "len", "7"},
        {s2->ownerValue, "mood", "calm"},
    };
    for (const Case& c : cases) {
        const HoValue* member = memberOf(s1, c.object, intern(c.name), false);
        ASSERT_NE(member, nullptr) << c.name;
        EXPECT_EQ(print(member), c.printed) << c.name;
    }
    EXPECT_EQ(memberOf(s1, helper->asValue, intern("scene"), false)->object,
              s1->ownerValue.object);
    // Text has len but no size member, so the lookup gives nullptr.
    EXPECT_EQ(memberOf(s1, text, intern("size"), false), nullptr);
    // Other names of an array are its string keys; of a scene, its variables.
    EXPECT_EQ(memberOf(s1, *keys->value, intern("first"), false), nullptr);
    // Reading a missing string key gives nullptr; writing creates it in the array's key table,
    // where findKey finds the same slot.
    const HoValue* key = memberOf(s1, *keys->value, intern("first"), true);
    EXPECT_EQ(key, keys->array->findKey(intern("first"), false));
    const HoValue* fresh = memberOf(s1, s2->ownerValue, intern("fresh"), false);
    EXPECT_EQ(fresh, variable(s2, HO_KIND_PLAIN, "fresh"));
}

TEST(TaskStates, CodesHaveNames) {
    // Codes 0 to 3 and 9 have names; 4, 8, 10 and -1 give an empty name rather than failing.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "Disabled"}, {1, "Enabled"}, {2, "Completed"}, {3, "Ignored"},
        {9, "Executed"}, {4, ""},        {8, ""},          {-1, ""}, {10, ""},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_STREQ(taskStateName(code)->name, name) << code;
    }
}

}  // namespace
