// Tests of the parser: statement shapes, error texts, operand compilation,
// parse-time substitution, definitions, conditions, inclusion, and hostile text.
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "script/builtins.h"
#include "script/compiler.h"
#include "script/parser.h"
#include "script/runtime.h"

namespace {

// The fixture wires a runtime to a host that records each error text and answers element queries
// from a map. Builtins are registered, and the script folder points at a path that does not exist,
// so includes find only sources added in memory unless a test replaces the folders.
class Parser : public testing::Test {
protected:
    struct Host : HoScriptHost {
        std::vector<std::string> errors;
        // Keyed by the element's object pointer, which elementInfo takes from the value it is
        // asked about.
        std::map<const void*, ElementInfo> elements;

        void scriptError(const std::string& text) override { errors.push_back(text); }
        bool elementInfo(const HoValue& element, ElementInfo* info) override {
            // An element missing from the map is reported as unknown by returning false and
            // leaving info untouched.
            const auto found = elements.find(element.object);
            if (found == elements.end()) return false;
            *info = found->second;
            return true;
        }
    };

    // host is declared before runtime, so it is constructed first and already exists when the
    // runtime takes its address.
    Parser() : runtime(&host) {
        registerBuiltins(&runtime);
        runtime.scriptFolders = {"/nonexistent-lumindra-scripts"};
        // The script is named test_scene. Error heads and <SCENE_NAME> expansions in the tests
        // below use that name.
        script = std::make_unique<HoScript>(&runtime, intern("test_scene"));
    }

    HoScriptSource* addSource(const std::string& name, const std::string& text) {
        return runtime.addSource(intern(name), text);
    }

    // Parses `text` as a new source into a new list.
    HoStatementList* parse(const std::string& text, int level = 0) {
        // Each call gets a fresh list and a fresh source name (src1, src2, ...). sourceName then
        // lets tests rebuild the exact error head.
        HoStatementList* list = script->newList();
        sourceName = "src" + std::to_string(++sourceCount);
        // level selects which commands are allowed. In the cases below, set is refused at level 1,
        // while fun and task are refused at level 0.
        parseSource(script.get(), list, addSource(sourceName, text), nullptr, level);
        return list;
    }

    // "command/operands" per statement, bodies in braces.
    std::string describe(const HoStatementList* list) {
        std::string out;
        // Prints "name/operandCount" per statement, looking the name up through the statement's
        // command index. It recurses only into non-empty bodies, so "{ }" prints nothing.
        for (const HoStatement* s = list->first; s != nullptr; s = s->next) {
            out += out.empty() ? "" : " ";
            out += std::string(runtime.commands[s->command()]->name->name) + "/" +
                   std::to_string(s->operandCount());
            const HoStatementList* body = s->body();
            if (body != nullptr && body->first != nullptr) out += "{" + describe(body) + "}";
        }
        return out;
    }

    // The error texts without their "ERROR in script ...: " heads.
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const std::string& error : host.errors) {
            size_t at = error.find("): ");
            at = at != std::string::npos ? at + 3 : error.find(": ") + 2;
            out.push_back(error.substr(at));
        }
        return out;
    }

    // Compiles one operand outside any parse, so errors it reports carry no source or line.
    HoValue compile(std::string_view text, int32_t kind = HO_KIND_NONE) {
        HoValue value;
        compileOperand(script.get(), text, &value, false, nullptr, kind);
        return value;
    }
    // Resolves with kind -1 and returns the object pointer that compiled references are compared
    // against.
    void* variable(std::string_view name) { return resolveName(script.get(), name, nullptr, -1).object; }
    std::string text(const HoValue& value) {
        // Non-strings yield a marker text so that a failed comparison shows what went wrong.
        if (value.type != HoValueType::string) return "<not a string>";
        return static_cast<const HoSymbol*>(value.object)->name;
    }
    // The string the last statement of `list` got as operand `i`.
    std::string lastOperand(const HoStatementList* list, int i) {
        return list->last != nullptr ? text(list->last->operands[i]) : "<no statement>";
    }

    Host host;
    HoScriptRuntime runtime;
    std::unique_ptr<HoScript> script;
    std::string sourceName;
    int sourceCount = 0;
};

// ---- Statements ----

TEST_F(Parser, StatementsTakeTheirShape) {
    // Comments after ';' are dropped. An unknown first word becomes call with the function as
    // operand 0, so "my_helper 1 2" is call/3. An on statement with an empty body shows only its
    // five operands.
    const struct {
        const char* text;
        int level;
        const char* shape;
    } cases[] = {
        {"set #a 5 ; comment", 0, "set/2"},
        {";set #a 5\n  ; another", 0, ""},
        {"\n\nset #a 1\n\n", 0, "set/2"},
        {"if #a = 1 { set #b 2 }", 0, "if/3{set/2}"},
        {"if #a { set #b 2 }\nelse {\n set #b 3\n}", 0, "if/3{set/2} else/0{set/2}"},
        {"my_helper 1 2", 0, "call/3"},
        {"call &f 1", 0, "call/2"},
        {"sqrt #a", 0, "sqrt/2"},
        {"print", 0, "print/0"},
        {"print 1 2 3", 0, "print/3"},
        {"set #a 1 { set #b 2 }", 0, "set/2"},   // a body after a command without one is dropped
        {"set #a 1 }\nset #b 2", 0, "set/2"},     // a stray } ends the file
        {"fun f { set #a 1 }\ntask t {\n do { set #b 1 }\n}", 1,
         "fun/1{set/2} task/4{do/2{set/2}}"},
        {"on !s if #a = 1 { }", 1, "on/5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(parse(c.text, c.level)), c.shape) << c.text;
    }
}

// An implicit call resolves the function in the global script, but "call my_helper" resolves it in
// the scene script. The two objects must therefore differ.
TEST_F(Parser, ImplicitCallsLookTheFunctionUpInTheGlobalScript) {
    const HoStatementList* list = parse("my_helper 1 2\ncall my_helper");
    HoScript* global = runtime.globalScript.get();
    const HoValue implicit = list->first->operands[0];
    const HoValue explicitCall = list->last->operands[0];
    EXPECT_EQ(implicit.object, resolveName(global, "my_helper", nullptr, HO_KIND_FUNCTION).object);
    EXPECT_EQ(explicitCall.object,
              resolveName(script.get(), "my_helper", nullptr, HO_KIND_FUNCTION).object);
    EXPECT_NE(implicit.object, explicitCall.object);
    // The call's arguments follow the function, starting at operand 1.
    EXPECT_EQ(list->first->operands[1].number, 1.0f);
}

// Operand counts are fitted to each command. sqrt is padded to 2, with the missing operand of type
// none. set with three operands is cut to 2, and print with 17 is cut to 15. Each cut reports one
// error.
TEST_F(Parser, ParameterCountsArePaddedAndCut) {
    const HoStatementList* list = parse(
        "sqrt #a\n"
        "set #a 1 2\n"
        "print 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17");
    EXPECT_EQ(describe(list), "sqrt/2 set/2 print/15");
    EXPECT_EQ(list->first->operands[1].type, HoValueType::none);
    EXPECT_EQ(list->last->operands[14].number, 15.0f);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Too many command parameters",
                                                    "Too many command parameters"}));
}

TEST_F(Parser, ErrorsCarryTheSourceAndLine) {
    parse("set #a 1\n\nset #b []");
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "ERROR in script test_scene (" + sourceName +
                                  ", line 3): Null array constants are not supported");
    host.errors.clear();
    parse("set #a 1\n}\n\nset #b 2");  // reported where the ignored rest begins
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0],
              "ERROR in script test_scene (" + sourceName + ", line 4): Unexpected end of script");
}

// Each case starts with no errors and compares the messages without their heads. A stray } with
// only blank lines after it, and an if with no operator, report nothing.
TEST_F(Parser, ReportsEachProblemWithItsMessage) {
    const struct {
        const char* text;
        int level;
        std::vector<std::string> messages;
    } cases[] = {
        {"if #a = 1 {\n set #b 2\n", 0, {"Expected }"}},
        {"set #a 1\n}\nset #b 2", 0, {"Unexpected end of script"}},
        {"}\n\n", 0, {}},  // nothing follows the stray }
        {"set #a 1 }\n\n; x", 0, {"Unexpected end of script"}},
        {"set #a 1", 1, {"This command cannot be used here!"}},
        {"fun f { }", 0, {"This command cannot be used here!"}},
        {"task t { set #a 1 }", 1, {"This command cannot be used here!"}},
        {"if #a ! 1", 0, {"Invalid operator"}},
        {"if #a", 0, {}},
        {"if #a <?> 1", 0, {}},  // an operator that expanded to nothing is not written
        {"on !s if #a ~ 1 { }", 1, {"Invalid operator"}},
        {"on !s if #a { }", 1, {}},
        {"fun f %a b %c { }", 1, {"Formal function parameters must start with %"}},
        {"ifdef #a ! 1", 0, {"Invalid condition"}},
        {"set #a []", 0, {"Null array constants are not supported"}},
        {"set #a x]", 0, {"Invalid indexing - missing ["}},
        {"set #a abc[1]", 0, {"Invalid indexing - unknown array type"}},
        {"set #a game::x", 0, {"Invalid variable prefix"}},
        {"set #a game::+x", 0,
         {"Dynamic scene variables are supported only in the form game::+%scene_name"}},
        {"set #a \"abc", 0, {"Invalid text constant"}},
        {"set #a %x", 0, {"Using local variable outside root block!"}},
        {"include nothing_here", 0, {"ERROR: Script 'nothing_here' does not exist!"}},
    };
    for (const auto& c : cases) {
        host.errors.clear();
        parse(c.text, c.level);
        EXPECT_EQ(messages(), c.messages) << c.text;
    }
}

// Formal parameters %a and %b take local slots 0 and 1, and %c from the body takes slot 2. The fun
// operand for %b and the body's use of %b point at the same slot, values[1].
TEST_F(Parser, FormalParametersTakeTheFirstLocalSlots) {
    const HoStatementList* list = parse("fun f %a %b { set %c %b }", 1);
    ASSERT_NE(list->first, nullptr);
    const HoStatement* fun = list->first;
    const HoLocalTable* locals = fun->body()->locals;
    ASSERT_NE(locals, nullptr);
    ASSERT_EQ(locals->count, 3);
    EXPECT_EQ(locals->names[0], intern("%a"));
    EXPECT_EQ(locals->names[1], intern("%b"));
    EXPECT_EQ(locals->names[2], intern("%c"));
    EXPECT_EQ(fun->operands[2].type, HoValueType::localReference);
    EXPECT_EQ(fun->operands[2].object, &locals->values[1]);
    EXPECT_EQ(fun->body()->first->operands[1].object, &locals->values[1]);
    // Parsing the definition must not leave its root block set, or later operands would compile as
    // locals of it.
    EXPECT_EQ(script->currentRootBlock, nullptr);
}

// ---- Operands ----

TEST_F(Parser, ConstantsCompileToTheirValues) {
    // The cases expect a trailing f to give 15f as 1.5, a trailing t to give 250t as 2.5, and a
    // trailing - to negate. Hex is read, and trailing letters after digits are ignored, as in 7a.
    // A leading ? compiles to none.
    const struct {
        const char* text;
        HoValueType type;
        float number;
    } cases[] = {
        {"15f", HoValueType::number, 1.5f},   {"-0x10", HoValueType::number, -16.0f},
        {"'A'", HoValueType::number, 65.0f},  {"1.5", HoValueType::number, 1.5f},
        {"0x1F", HoValueType::number, 31.0f}, {"0xff", HoValueType::number, 255.0f},
        {"250t", HoValueType::number, 2.5f},  {"1-", HoValueType::number, -1.0f},
        {"-3", HoValueType::number, -3.0f},   {"7a", HoValueType::number, 7.0f},
        {"", HoValueType::none, 0.0f},        {"?anything", HoValueType::none, 0.0f},
    };
    for (const auto& c : cases) {
        const HoValue value = compile(c.text);
        EXPECT_EQ(value.type, c.type) << c.text;
        EXPECT_FLOAT_EQ(value.number, c.number) << c.text;
    }
    // A hundred nines is beyond float range, so the result is FLT_MAX instead of infinity.
    EXPECT_EQ(compile(std::string(100, '9')).number, FLT_MAX);  // saturates
}

// Quoted texts lose their quotes, and bare words, including "-", become strings. Brackets and
// colons inside quotes or words are not parsed as indexing or scopes.
TEST_F(Parser, TextsCompileToStrings) {
    const struct {
        const char* text;
        const char* value;
    } cases[] = {
        {"\"a b\"", "a b"}, {"\"\"", ""}, {"word", "word"}, {"-", "-"},
        {"\"a.b[1]\"", "a.b[1]"}, {"with:colon", "with:colon"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(compile(c.text)), c.value) << c.text;
    }
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(Parser, IndexExpressionsAddressArrays) {
    // Two subscripts give an index node whose base is the array variable named with "[]", here
    // "$door[]".
    const HoValue door = compile("$door[2,3]");
    ASSERT_EQ(door.type, HoValueType::indexExpression);
    const auto* node = static_cast<const HoIndexNode*>(door.object);
    EXPECT_EQ(node->base.object, variable("$door[]"));
    EXPECT_EQ(node->first.number, 2.0f);
    EXPECT_EQ(node->second.number, 3.0f);

    // With one subscript the value goes into second and first stays none. The base "#s[]" is a
    // different variable from "#s".
    const HoValue s = compile("#s[3]");
    ASSERT_EQ(s.type, HoValueType::indexExpression);
    node = static_cast<const HoIndexNode*>(s.object);
    EXPECT_EQ(node->base.object, variable("#s[]"));
    EXPECT_NE(node->base.object, variable("#s"));
    EXPECT_EQ(node->first.type, HoValueType::none);
    EXPECT_EQ(node->second.number, 3.0f);

    // An array name without subscripts compiles to a plain reference to that array variable.
    const HoValue items = compile("$items[]");
    EXPECT_EQ(items.type, HoValueType::reference);
    EXPECT_EQ(items.object, variable("$items[]"));

    // A subscript can itself be an index expression, and it compiles to a nested node.
    const HoValue nested = compile("#a[#b[1,2],3]");
    ASSERT_EQ(nested.type, HoValueType::indexExpression);
    node = static_cast<const HoIndexNode*>(nested.object);
    EXPECT_EQ(node->first.type, HoValueType::indexExpression);
    EXPECT_EQ(node->second.number, 3.0f);
}

TEST_F(Parser, IndexBasesThatAreNotArrayNamesCompileAsWritten) {
    // A root block must be set for %s to compile as a local. It is cleared afterwards so later
    // compiles do not see it.
    HoStatementList* root = script->newList();
    script->currentRootBlock = root;
    const HoValue local = compile("%s[3]");
    ASSERT_EQ(local.type, HoValueType::indexExpression);
    EXPECT_EQ(static_cast<const HoIndexNode*>(local.object)->base.type,
              HoValueType::localReference);

    const HoValue member = compile("#x.y[2]");
    ASSERT_EQ(member.type, HoValueType::indexExpression);
    EXPECT_EQ(static_cast<const HoIndexNode*>(member.object)->base.type,
              HoValueType::memberExpression);
    script->currentRootBlock = nullptr;
}

// The last dot splits the object from the member name. "#a[1].b.c" thus nests as
// member(member(index, b), c), and in "#a.#b" the name is a variable reference.
TEST_F(Parser, MemberExpressionsSplitAtTheLastDot) {
    const HoValue plain = compile("#a.b");
    ASSERT_EQ(plain.type, HoValueType::memberExpression);
    const auto* node = static_cast<const HoMemberNode*>(plain.object);
    EXPECT_EQ(node->object.object, variable("#a"));
    EXPECT_EQ(text(node->name), "b");

    const HoValue dynamic = compile("#a.#b");
    node = static_cast<const HoMemberNode*>(dynamic.object);
    EXPECT_EQ(node->name.object, variable("#b"));

    const HoValue chained = compile("#a[1].b.c");
    ASSERT_EQ(chained.type, HoValueType::memberExpression);
    node = static_cast<const HoMemberNode*>(chained.object);
    EXPECT_EQ(text(node->name), "c");
    ASSERT_EQ(node->object.type, HoValueType::memberExpression);
    EXPECT_EQ(static_cast<const HoMemberNode*>(node->object.object)->object.type,
              HoValueType::indexExpression);
}

// A scope prefix names a scene, and the sign before the name picks the kind: $ for element, # for
// plain, @ for task. A third colon sets create. In every case the scope is a reference to the
// scene variable.
TEST_F(Parser, ScopedExpressionsNameAKindInAScene) {
    const struct {
        const char* text;
        int32_t kind;
        bool create;
        const char* name;
    } cases[] = {
        {"game::$x", HO_KIND_ELEMENT, false, "x"},
        {"game:::#x", HO_KIND_PLAIN, true, "x"},
        {"s05::@t", HO_KIND_TASK, false, "t"},
    };
    for (const auto& c : cases) {
        const HoValue value = compile(c.text);
        ASSERT_EQ(value.type, HoValueType::scopedExpression) << c.text;
        const auto* node = static_cast<const HoScopedNode*>(value.object);
        EXPECT_EQ(node->kind, c.kind) << c.text;
        EXPECT_EQ(node->create, c.create) << c.text;
        EXPECT_EQ(text(node->name), c.name) << c.text;
        EXPECT_EQ(node->scope.type, HoValueType::reference) << c.text;  // the scene variable
    }
    HoStatementList* root = script->newList();
    script->currentRootBlock = root;
    // After "+" the scene name is a local, so it compiles only while a root block is set.
    const HoValue dynamicScene = compile("game::+%scene");
    ASSERT_EQ(dynamicScene.type, HoValueType::scopedExpression);
    EXPECT_EQ(static_cast<const HoScopedNode*>(dynamicScene.object)->name.type,
              HoValueType::localReference);
    script->currentRootBlock = nullptr;
    EXPECT_TRUE(host.errors.empty());
}

// Only these six exact texts are accepted, so "==" and "> " with a trailing space are both
// refused.
TEST_F(Parser, OperatorsAreTheSixComparisons) {
    for (const char* op : {"=", ">=", ">", "<=", "<", "<>"}) {
        EXPECT_TRUE(isValidOperator(op)) << op;
    }
    for (const char* op : {"", "==", "!=", "=<", "<<", "if", "> "}) {
        EXPECT_FALSE(isValidOperator(op)) << op;
    }
}

// ---- Substitution ----

TEST_F(Parser, SubstitutionsExpandParametersAtParseTime) {
    // Definitions take effect at parse time, so the later parses below expand them.
    parse("def #count 7\ndef #i 2\ndef #k_2 hello\ndef #s \"a b\"");
    // A '<' with no closing '>' is left as written. <NAME> and <BASE_NAME> expand to their own
    // names here, and <?> expands to nothing. Inner references expand first: <#k_<#i>> becomes
    // <#k_2>, which becomes hello.
    const struct {
        const char* parameter;
        const char* expanded;
    } cases[] = {
        {"<", "<"},
        {"<>", "<>"},
        {"a<=b", "a<=b"},
        {"a<#count>b", "a7b"},
        {"<SCENE_NAME>_door", "test_scene_door"},
        {"<NAME>", "NAME"},
        {"<BASE_NAME>", "BASE_NAME"},
        {"<?>z", "z"},
        {"<#k_<#i>>", "hello"},
        {"a<b", "a<b"},
        {"x<#s>y", "xa by"},
    };
    for (const auto& c : cases) {
        const HoStatementList* list = parse(std::string("set #x ") + c.parameter);
        EXPECT_EQ(lastOperand(list, 1), c.expanded) << c.parameter;
    }
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(Parser, ExpansionsAreCutAtTheParameterBuffer) {
    // The buffer keeps 2047 characters: the opening quote plus 2046 letters. The closing quote is
    // lost, so the text is reported as invalid, but the operand still keeps the letters.
    const HoStatementList* quoted = parse("set #x \"" + std::string(3000, 'a') + "\"");
    EXPECT_EQ(lastOperand(quoted, 1), std::string(2046, 'a'));  // lost its closing quote
    EXPECT_EQ(messages(), std::vector<std::string>{"Invalid text constant"});

    parse("def #s " + std::string(50, 'b'));
    std::string many;
    for (int i = 0; i < 100; ++i) many += "<#s>";
    // One hundred expansions of 50 characters each make 5000, which is cut to 2047.
    const HoStatementList* expanded = parse("set #x " + many);
    EXPECT_EQ(lastOperand(expanded, 1), std::string(2047, 'b'));
}

// ---- Definitions and conditions ----

TEST_F(Parser, DefAssignsWhileParsingAndRunsItsBody) {
    // def adds no statement to the list. A def body runs at parse time, so #w ends at 7. Inside
    // the body %x holds 3, which is copied into #z.
    const HoStatementList* list = parse(
        "def #v 5\n"
        "def #w 1 {\n set #w 7\n}\n"
        "def %x 3 { set #z %x }");
    EXPECT_EQ(describe(list), "");
    EXPECT_EQ(static_cast<HoValue*>(variable("#v"))->number, 5.0f);
    EXPECT_EQ(static_cast<HoValue*>(variable("#w"))->number, 7.0f);
    EXPECT_EQ(static_cast<HoValue*>(variable("#z"))->number, 3.0f);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(Parser, ConditionsKeepOrDropTheirBodies) {
    // With #on set to 1, ifdef #on keeps its body and ifndef #on drops it. "ifdef #on = 2" is
    // false and drops its body, while "ifndef #on = 2" is true and keeps its body, including the
    // nested ifdef. Kept bodies are spliced inline, giving the sets of #a, #d and #e.
    const HoStatementList* list = parse(
        "def #on 1\n"
        "ifdef #on { set #a 1 }\n"
        "ifndef #on { set #b 1 }\n"
        "ifdef #on = 2 { set #c 1 }\n"
        "ifndef #on = 2 {\n set #d 1\n ifdef #on { set #e 1 }\n}\n"
        "ifdef ? { include nothing_here }");
    EXPECT_EQ(describe(list), "set/2 set/2 set/2");
    const HoStatement* first = list->first;
    EXPECT_EQ(first->operands[0].object, variable("#a"));
    EXPECT_EQ(first->next->operands[0].object, variable("#d"));
    EXPECT_EQ(list->last->operands[0].object, variable("#e"));
    EXPECT_TRUE(host.errors.empty());  // dropped bodies include nothing
}

// ---- Inclusion ----

TEST_F(Parser, IncludesParseAnotherSourceInPlace) {
    HoScriptSource* included = addSource("inc_a", "set #a 1\n\nset #b []");
    const HoStatementList* list = parse("include inc_a\nset #c 3\ninclude inc_a");
    EXPECT_EQ(describe(list), "set/2 set/2 set/2 set/2 set/2");
    EXPECT_EQ(included->useCount, 2);
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_EQ(host.errors[0],
              "ERROR in script test_scene (inc_a, line 3): Null array constants are not supported");
}

TEST_F(Parser, IncludedFilesAreReadFromTheFirstScriptFolderThatHasThem) {
    // The directory is removed first so that files from earlier runs cannot change the result.
    const std::filesystem::path root = std::filesystem::path(LUMINDRA_TEST_WORK) / "parser";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "first");
    std::filesystem::create_directories(root / "second");
    std::ofstream(root / "second" / "disk_inc.script") << "set #from second";
    // Folders are searched in order, and only the second one has disk_inc.script.
    runtime.scriptFolders = {(root / "first").string(), (root / "second").string()};
    const HoStatementList* list = parse("include disk_inc\ninclude disk_inc");
    EXPECT_EQ(describe(list), "set/2 set/2");
    EXPECT_EQ(text(list->first->operands[1]), "second");
    // The second include reuses the source loaded from disk, so useCount reaches 2 without another
    // file being found.
    HoScriptSource* loaded = runtime.findSource(intern("disk_inc"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->useCount, 2);
    EXPECT_TRUE(host.errors.empty());
}

// self includes itself twice, so both attempts are refused: two errors and one statement. ping
// includes pong, which tries ping again; that is refused once, leaving the sets of #p and #q.
TEST_F(Parser, IncludeCyclesAreRefused) {
    addSource("self", "set #a 1\ninclude self\ninclude self");
    addSource("ping", "set #p 1\ninclude pong");
    addSource("pong", "set #q 1\ninclude ping");
    EXPECT_EQ(describe(parse("include self")), "set/2");
    EXPECT_EQ(messages(), (std::vector<std::string>{"Script 'self' includes itself",
                                                    "Script 'self' includes itself"}));
    host.errors.clear();
    EXPECT_EQ(describe(parse("include ping")), "set/2 set/2");
    EXPECT_EQ(messages(), std::vector<std::string>{"Script 'ping' includes itself"});
}

TEST_F(Parser, IncludeChainsAreBounded) {
    // Nesting stops at 32 levels, and the error names the file at which the limit is hit.
    for (int i = 0; i < 40; ++i) {  // a chain deeper than the nesting limit
        addSource("deep" + std::to_string(i), "include deep" + std::to_string(i + 1));
    }
    parse("include deep0");
    EXPECT_EQ(messages(),
              std::vector<std::string>{"Includes nested deeper than 32 levels - deep31"});

    host.errors.clear();
    // Each file includes the next twice, which would mean 2^30 parses. A budget of included text
    // stops it instead.
    for (int i = 0; i < 30; ++i) {  // each file includes the next twice: 2^30 parses
        const std::string next = "twice" + std::to_string(i + 1);
        addSource("twice" + std::to_string(i), "include " + next + "\ninclude " + next);
    }
    addSource("twice30", "");
    parse("include twice0");
    ASSERT_EQ(host.errors.size(), 1u);  // reported once, then every include is refused
    // This checks only the prefix, because the file reached when the budget runs out depends on
    // that budget.
    EXPECT_EQ(messages()[0].rfind("Too much included script text - twice", 0), 0u);

    host.errors.clear();  // the next top-level parse has a budget of its own
    // twice29 includes the empty twice30 twice. That yields no statements and, with a fresh
    // budget, no error.
    EXPECT_EQ(describe(parse("include twice29")), "");
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

// An error names the file and line being parsed at that moment: the included file
// while it is parsed, the including one again afterwards, none outside parsing.
TEST_F(Parser, ErrorPlacesFollowTheFileBeingParsed) {
    addSource("inc_b", "set #a 1\nset #b []");
    parse("include inc_b\nset #c []");
    compile("[]");
    EXPECT_EQ(host.errors, (std::vector<std::string>{
                               "ERROR in script test_scene (inc_b, line 2): Null array constants "
                               "are not supported",
                               "ERROR in script test_scene (" + sourceName +
                                   ", line 2): Null array constants are not supported",
                               "ERROR in script test_scene: Null array constants are not supported",
                           }));
}

TEST_F(Parser, IncludeForEachRunsTheTemplatePerElement) {
    // The host describes four elements. s1_door belongs to scene s1, the copy has its fifth field
    // set, and lamp_2 and lamp_3 belong to the lamps array with the lowest noted index 2.
    int door = 0, copy = 0, lamp2 = 0, lamp3 = 0;
    HoVariable* lamps = nullptr;
    findVariable(script.get(), HO_KIND_ELEMENT, intern("lamp[]"), nullptr, &lamps, true);
    ASSERT_NE(lamps, nullptr);
    lamps->array->noteElementIndex(3);
    lamps->array->noteElementIndex(2);
    host.elements[&door] = {intern("s1_door"), intern("s1"), nullptr, 0, false, nullptr};
    host.elements[&copy] = {intern("s1_copy"), nullptr, nullptr, 0, true, nullptr};
    host.elements[&lamp2] = {intern("lamp_2"), nullptr, lamps, 2, false, nullptr};
    host.elements[&lamp3] = {intern("lamp_3"), nullptr, lamps, 3, false, nullptr};
    int slot = 0;
    for (void* element : {(void*)&door, (void*)&copy, (void*)&lamp3, (void*)&lamp2}) {
        // The elements are stored in list_1 to list_4, which the test expects include_for_each
        // #list[] to visit in that order.
        HoValue value{HoValueType::element, 0.0f, element};
        const std::string name = "list_" + std::to_string(++slot);
        findVariable(script.get(), HO_KIND_PLAIN, intern(name), &value, nullptr, true);
    }
    addSource("tmpl", "set #x <NAME>/<BASE_NAME>/<GROUP_NAME>");
    const HoStatementList* list = parse("include_for_each #list[] tmpl");
    // The copy yields no statement, and the two lamps yield one between them. door gives NAME
    // s1_door and BASE_NAME door, while the lamp statement names the array, lamp[].
    ASSERT_EQ(describe(list), "set/2 set/2");
    EXPECT_EQ(text(list->first->operands[1]), "s1_door/door/s1_door");
    EXPECT_EQ(text(list->last->operands[1]), "lamp/lamp/lamp[]");
    EXPECT_TRUE(host.errors.empty());
}

// The scene source is parsed between common_all and common_all_post, so the defs run a, then b,
// then c, giving "abc". Only fun is left as a statement.
TEST_F(Parser, SceneScriptsAreWrappedInTheCommonScriptsOnce) {
    addSource("common_all", "def #order a");
    addSource("common_all_post", "def #order <#order>c");
    HoScriptSource* scene = addSource("scene", "def #order <#order>b\nfun f { }");
    compileSceneScript(script.get(), scene);
    EXPECT_TRUE(script->compiled);
    EXPECT_EQ(text(*static_cast<HoValue*>(variable("#order"))), "abc");
    EXPECT_EQ(describe(&script->statements), "fun/1");
    // A second compile of an already compiled script does nothing, so useCount stays 1.
    compileSceneScript(script.get(), scene);
    EXPECT_EQ(scene->useCount, 1);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(Parser, MissingCommonScriptsAreReported) {
    // Each missing common script is reported on its own.
    compileSceneScript(script.get(), addSource("lonely", ""));
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "ERROR: Script 'common_all' does not exist!",
                              "ERROR: Script 'common_all_post' does not exist!"}));
}

// ---- Hostile text ----

TEST_F(Parser, DeepBracesAreCutOffAndSkipped) {
    // Nesting is cut at 200 levels with one error. The excess braces are skipped, and parsing goes
    // on, so #b is still the last statement.
    std::string text;
    for (int i = 0; i < 10000; ++i) text += "if 1 {\n";
    text += "set #a 1\n";
    for (int i = 0; i < 10000; ++i) text += "}\n";
    text += "set #b 2";
    const HoStatementList* list = parse(text);
    EXPECT_EQ(list->last->operands[0].object, variable("#b"));
    EXPECT_EQ(messages(), std::vector<std::string>{"Braces nested deeper than 200 levels"});

    host.errors.clear();
    parse(std::string(10000, '{') + " " + std::string(5000, '{'));
    EXPECT_FALSE(host.errors.empty());
}

TEST_F(Parser, RunawayExpressionsAreBounded) {
    std::string chain = "b";
    // A 900-link member chain exceeds the 64-level expression limit and reports a single error.
    for (int i = 0; i < 900; ++i) chain = "a." + chain;
    parse("set #x " + chain);
    EXPECT_EQ(messages(), std::vector<std::string>{"Expression nested deeper than 64 levels"});

    host.errors.clear();
    // One hundred nested '<' exceed the 16-level substitution limit.
    parse("set #x " + std::string(100, '<') + "x" + std::string(100, '>'));
    EXPECT_EQ(messages(), std::vector<std::string>{"Substitutions nested deeper than 16 levels"});
}

TEST_F(Parser, HostileTextNeverBreaksTheParse) {
    // A one-megabyte word is cut to the 2047-character buffer.
    const HoStatementList* longLine = parse("set #x " + std::string(1 << 20, 'x'));
    EXPECT_EQ(lastOperand(longLine, 1), std::string(2047, 'x'));

    // An unclosed quote or substitution ends with its line, so the next lines still parse.
    const HoStatementList* open = parse("set #a \"abc\nset #b 'x\nset #c <#a");
    EXPECT_EQ(describe(open), "set/2 set/2 set/2");

    // The fixed seed makes the random bytes the same on every run. These parses must only return,
    // with no particular result checked.
    std::mt19937 random(1234);
    std::string bytes(1 << 16, '\0');
    for (char& c : bytes) c = char(random());
    parse(bytes);
    parse(bytes, 1);
    parse(std::string(100000, '}'));
    parse(std::string(100000, '<'));
    SUCCEED();
}

}  // namespace
