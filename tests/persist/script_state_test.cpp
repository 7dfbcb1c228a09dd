// Script state in saved games: the baseline, the exact record of each kind of
// change, round trips of every saved value type into a fresh game, and damaged
// records that must fail without changing anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "persist/save_stream.h"
#include "persist/script_state.h"
#include "persist/value_encoding.h"
#include "script/builtins.h"
#include "script/compiler.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/symbol.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The scene layer's objects as far as the tests need them.
struct TestElement {
    // elementInfo hands this back as the element's name; the save-failure test gives one element a
    // null name, and such an element cannot be saved.
    HoSymbol* name;
    HoScript* scene;
};

// Printed lines and script errors go into the one list, so a test sees output and errors in order.
// The other overrides read the object pointers that Game stores in its values.
class SceneHost : public HoScriptHost {
public:
    void scriptError(const std::string& text) override { lines.push_back(text); }
    void printLine(const std::string& text) override { lines.push_back(text); }
    HoScript* scriptOfScene(const HoValue& scene) override {
        // Only scene values map to a script, and their object pointer is taken to be that
        // HoScript, as Game sets up for the global script and room.
        return scene.type == HoValueType::scene ? static_cast<HoScript*>(scene.object) : nullptr;
    }
    bool elementInfo(const HoValue& element, ElementInfo* info) override {
        // Non-elements and null objects report false; any other element value must point at a
        // TestElement, since it is cast without a check.
        if (element.type != HoValueType::element || element.object == nullptr) return false;
        const auto* known = static_cast<const TestElement*>(element.object);
        info->name = known->name;
        info->sceneScript = known->scene;
        return true;
    }
    void groupMembers(const HoValue& group, std::vector<HoValue*>* members) override {
        // Every group gets the same members, lamp and chair; for a value that is not a group the
        // list is left as it was.
        if (group.type == HoValueType::group) *members = groupElements;
    }
    std::vector<std::string> lines;
    std::vector<HoValue*> groupElements;  // of every group
};

// The global script "game" and the scene "room" with the elements lamp and chair,
// the group lights of both and the sound bell; the item key. The scene's script is
// compiled from `text`, initialised and the game started (taking the baseline);
// `fun play` is then what play changed.
class Game {
public:
    // Members are built in declaration order, so host exists before runtime takes its address, and
    // runtime before room does. Everything is bound before the scene text is compiled, and
    // startGame runs only after the init bodies, so the values init sets form the baseline and an
    // empty play changes nothing.
    explicit Game(const std::string& text) : runtime(&host), room(&runtime, intern("room")) {
        registerBuiltins(&runtime);
        bindBuiltinVariables(&runtime);
        registerGameBuiltins(&runtime);
        runtime.addSource(intern("common_all"), "");
        runtime.addSource(intern("common_all_post"), "");
        // The hook is set before startGame, which is given both scripts below.
        runtime.takeBaseline = takeScriptBaseline;
        HoScript* global = runtime.globalScript.get();
        // Each owner value is a scene whose object is the script itself, which is what
        // scriptOfScene casts back.
        global->ownerValue = HoValue{HoValueType::scene, 0.0f, global};
        room.ownerValue = HoValue{HoValueType::scene, 0.0f, &room};
        // The scene room and the item key are variables of the global script, while lamp, chair,
        // lights and bell are variables of room; this is why the item round trip looks key up in
        // the global script.
        bind(global, HO_KIND_SCENE, "room", room.ownerValue);
        bind(&room, HO_KIND_ELEMENT, "lamp", HoValue{HoValueType::element, 0.0f, &lamp});
        bind(&room, HO_KIND_ELEMENT, "chair", HoValue{HoValueType::element, 0.0f, &chair});
        bind(&room, HO_KIND_GROUP, "lights", HoValue{HoValueType::group, 0.0f, &lights});
        bind(&room, HO_KIND_SOUND, "bell", HoValue{HoValueType::sound, 0.0f, &bell});
        bind(global, HO_KIND_ITEM, "key", HoValue{HoValueType::item, 0.0f, &key});
        // Pointers to room's variable cells. The open task's hand is ~lights, so its sub-tasks
        // follow these members, and sub-task 2 is chair, as the sub_task record shows.
        host.groupElements = {variable("lamp", HO_KIND_ELEMENT),
                              variable("chair", HO_KIND_ELEMENT)};
        compileSceneScript(&room, runtime.addSource(intern("room"), text));
        checkScript(&room);
        runInitBodies(&room);
        startGame(&runtime, {global, &room});
    }

    static void bind(HoScript* script, int32_t kind, const char* name, const HoValue& value) {
        findVariable(script, kind, intern(name), &value, nullptr, true);
    }
    // Runs the scene's play function with no arguments; the scene text must define fun play.
    void play() { callFunction(findFunction(&room, intern("play")), nullptr, 0); }
    void tick(int count) {
        // Each tick steps scheduled commands, then scheduled calls, then signals, each over the
        // global script before room. Delays count in these ticks: the records store 0.4 seconds as
        // 40 and 2.5 seconds as 250.
        const std::vector<HoScript*> scripts = {runtime.globalScript.get(), &room};
        for (int i = 0; i < count; ++i) {
            for (HoScript* script : scripts) stepScheduledCommands(script);
            for (HoScript* script : scripts) stepScheduledCalls(script);
            for (HoScript* script : scripts) stepSignals(script);
        }
    }
    HoValue* variable(const char* name, int32_t kind = HO_KIND_PLAIN, bool create = false) {
        // Searches room only, never the global script. It returns nullptr for a missing variable
        // unless create is set, and the default kind is a plain variable.
        return findVariable(&room, kind, intern(name), nullptr, nullptr, create);
    }
    template <typename Object>
    Object* object(const char* name, int32_t kind) {
        // A missing variable yields nullptr instead of dereferencing a null value.
        const HoValue* value = variable(name, kind);
        return value != nullptr ? static_cast<Object*>(value->object) : nullptr;
    }
    HoTask* task(const char* name) { return object<HoTask>(name, HO_KIND_TASK); }
    HoSignal* signal(const char* name) { return object<HoSignal>(name, HO_KIND_SIGNAL); }

    // The declaration order of host, runtime and room is required by the constructor's initialiser
    // list.
    SceneHost host;
    HoScriptRuntime runtime;
    HoScript room;
    TestElement lamp{intern("lamp"), &room};
    TestElement chair{intern("chair"), &room};
    // Only their addresses matter: they serve as the objects of the group, sound and item values,
    // and their contents are never read.
    char lights = 0, bell = 0, key = 0;
};

std::string workFile() {
    // The process id keeps concurrent test runs from sharing one name.
    return (std::filesystem::temp_directory_path() /
            ("lumindra_script_state_" + std::to_string(getpid()) + ".sav"))
        .string();
}

// The bytes of a stream (never written to disk) after `write`.
Bytes streamBytes(const std::function<bool(HoSaveStream&)>& write) {
    HoSaveStream stream;
    // A failure in opening or in write gives an empty result, which the round trip asserts
    // against.
    if (!stream.openForWriting(workFile(), 96, 12345) || !write(stream)) return {};
    return stream.buffer();
}

Bytes save(HoScript* script) {
    return streamBytes([script](HoSaveStream& s) { return saveScriptState(script, &s); });
}

// reading false reads the whole record without applying it. noResolve turns object values into
// none and drops delayed calls. A stream that does not open gives false.
bool load(HoScript* script, const Bytes& bytes, bool reading = true, bool noResolve = false) {
    HoSaveStream stream;
    if (stream.openForReadingBytes(bytes) != HoSaveStream::kOpened) return false;
    stream.setReading(reading);
    stream.setNoResolve(noResolve);
    return loadScriptState(script, &stream);
}

// Writers of expected records.
void sym(HoSaveStream& s, const char* name) {
    // A null name writes a null symbol, which closes a list.
    HoSymbol* symbol = name != nullptr ? intern(name) : nullptr;
    s.serializeSymbol(&symbol);
}
// A record holds five name lists, each closed by a null symbol, followed by a count of delayed
// calls. So end(s, 5), integer(s, 0) is the record of a game with no changes.
void end(HoSaveStream& s, int lists = 1) {
    for (int i = 0; i < lists; ++i) sym(s, nullptr);
}
void integer(HoSaveStream& s, int32_t value) { s.serializeInt(&value); }
void byte(HoSaveStream& s, uint8_t value) { s.serializeByte(&value); }
void number(HoSaveStream& s, float value) {
    // The leading 1 is the type byte of a number value; in the delayed-call record, strings use 2
    // and elements use 3.
    byte(s, 1);
    s.serializeFloat(&value);
}

// Init sets the baseline values. slots_1, slots_2 and slots_5 fill the array slots[] at 1, 2 and
// 5, and Score's capital letter keeps it out of the record, as upper_case_never shows.
const char kWorld[] = R"(
fun later %a %b %c {
    print later %a %b %c
}
task door {
    do {
        print door
    }
}
task open hand ~lights {
    do {
        print open
    }
}
init {
    set #door_open 0
    set #untouched 5
    set #Score 0
    set #slots_1 1
    set #slots_2 2
    set #slots_5 3
    set #bag[][apple] 1
    set !alarm.note 1
}
on !alarm {
    print alarm
}
)";

// ---- What a record holds ----

struct RecordCase {
    const char* name;
    const char* play;
    std::function<void(HoSaveStream&)> expected;  // the whole record
};

class RecordHolds : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordHolds, ExactlyTheChangedState) {
    // Each case's play text becomes the body of fun play, appended to the world.
    Game game(std::string(kWorld) + "fun play {\n" + GetParam().play + "\n}\n");
    game.play();
    const Bytes actual = save(&game.room);
    const Bytes expected = streamBytes([](HoSaveStream& s) {
        GetParam().expected(s);
        return true;
    });
    // The first 16 bytes are the header, which the expected bytes also have; only the payload
    // after it is compared, byte for byte.
    ASSERT_GE(actual.size(), 16u);
    EXPECT_EQ(Bytes(actual.begin() + 16, actual.end()),
              Bytes(expected.begin() + 16, expected.end()));
}

// List order in these records: plain variables and indexed arrays, keyed arrays, tasks, signals,
// functions, then the delayed calls.
const RecordCase kRecordCases[] = {
    {"nothing_changed", "", [](HoSaveStream& s) { end(s, 5), integer(s, 0); }},
    {"written_back_to_start_value", "set #door_open 1\nset #door_open 0",
     [](HoSaveStream& s) { sym(s, "door_open"), number(s, 0), end(s, 5), integer(s, 0); }},
    {"new_lower_case_variable", "set #score 3",
     [](HoSaveStream& s) { sym(s, "score"), number(s, 3), end(s, 5), integer(s, 0); }},
    {"upper_case_never", "set #Score 10\nset #Later 1",
     [](HoSaveStream& s) { end(s, 5), integer(s, 0); }},
    {"array_slot_written", "set #slots_5 50",
     [](HoSaveStream& s) {
         // An indexed array writes its name, its count 5, each changed slot as an index and a
         // value, and a zero index to end the slots. Slots 1 and 2 keep their init values and are
         // not written.
         sym(s, "slots[]"), integer(s, 5), integer(s, 5), number(s, 50), integer(s, 0);
         end(s, 5), integer(s, 0);
     }},
    {"array_keyed_entry", "set #bag[][apple] 4\nset #bag[][Pear] 5",
     [](HoSaveStream& s) {
         // bag[] goes in the second list, after one null symbol. The Pear entry written in play
         // does not appear.
         end(s), sym(s, "bag[]"), byte(s, 0), sym(s, "apple"), number(s, 4), end(s, 5);
         integer(s, 0);
     }},
    {"task_back_to_baseline", "enable @door\ndisable @door",
     [](HoSaveStream& s) { end(s, 5), integer(s, 0); }},
    {"task_enabled_with_property", "enable @door\nset @door.seen 1",
     [](HoSaveStream& s) {
         // A task entry is its name, a state byte, its property list and its sub-task list. Three
         // nulls close door's properties, its sub-tasks and the task list, and two more close
         // signals and functions.
         end(s, 2), sym(s, "door"), byte(s, 1), sym(s, "seen"), number(s, 1), end(s, 3);
         end(s, 2), integer(s, 0);
     }},
    {"task_blocker", "set @door.blocker 5",
     [](HoSaveStream& s) {
         // With state byte 0x40, the blocker value follows directly, here the number 5, before the
         // property list.
         end(s, 2), sym(s, "door"), byte(s, 0x40), number(s, 5), end(s, 3), end(s, 2);
         integer(s, 0);
     }},
    {"sub_task", "enable @open[][2]",
     [](HoSaveStream& s) {
         end(s, 2), sym(s, "open"), byte(s, 1), end(s);  // enabling a sub-task enables its task
         // chair is sub-task 2 of open. Its entry is a name, a state byte and a property list,
         // after which the sub-task list and the task list close.
         sym(s, "chair"), byte(s, 1), end(s, 2), end(s), end(s, 2), integer(s, 0);
     }},
    {"signal_armed", "signal !alarm 2.5",
     [](HoSaveStream& s) {
         // A signal entry is its name, its tick count and a property list, so 2.5 seconds becomes
         // 250 ticks.
         end(s, 3), sym(s, "alarm"), integer(s, 250), end(s, 3), integer(s, 0);
     }},
    {"signal_property", "set !alarm.note 2",
     [](HoSaveStream& s) {
         // An unarmed signal with a changed property still writes a tick count of 0.
         end(s, 3), sym(s, "alarm"), integer(s, 0), sym(s, "note"), number(s, 2), end(s, 3);
         integer(s, 0);
     }},
    {"function_property", "set &later.count 2",
     [](HoSaveStream& s) {
         // A function entry is its name followed directly by its property list.
         end(s, 4), sym(s, "later"), sym(s, "count"), number(s, 2), end(s, 2), integer(s, 0);
     }},
    {"delayed_call_but_not_after_body", "call_fx 0.4 later 1 two $lamp\nafter 0.3 {\nprint x\n}",
     [](HoSaveStream& s) {
         // One call: the scene whose queue holds it, its 40 ticks, the scene and name of the
         // function, then three arguments, each with a type byte. The arguments are the number 1,
         // the string two as a symbol, and $lamp as its scene and name. The after body is not
         // written.
         end(s, 5), integer(s, 1), sym(s, "room"), integer(s, 40), sym(s, "room"), sym(s, "later");
         integer(s, 3), number(s, 1), byte(s, 2), sym(s, "two");
         byte(s, 3), sym(s, "room"), sym(s, "lamp");
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordHolds, testing::ValuesIn(kRecordCases),
                         [](const testing::TestParamInfo<RecordCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Round trips into a fresh game ----

struct ValueCase {
    const char* name;
    std::function<HoValue(Game&)> make;
};

// Copies the room variable's value; the variable must exist.
HoValue valueOf(Game& game, const char* name, int32_t kind) { return *game.variable(name, kind); }

const ValueCase kValueCases[] = {
    {"none", [](Game&) { return kNoneValue; }},
    {"number", [](Game&) { return HoValue{HoValueType::number, -2.5f, nullptr}; }},
    {"string", [](Game&) { return intern("hello there")->asValue; }},
    {"element", [](Game& g) { return valueOf(g, "lamp", HO_KIND_ELEMENT); }},
    {"group", [](Game& g) { return valueOf(g, "lights", HO_KIND_GROUP); }},
    {"scene", [](Game& g) { return g.room.ownerValue; }},
    {"item", [](Game& g) {
         return *findVariable(g.runtime.globalScript.get(), HO_KIND_ITEM, intern("key"), nullptr,
                              nullptr, false);
     }},
    {"sound", [](Game& g) { return valueOf(g, "bell", HO_KIND_SOUND); }},
    {"function", [](Game& g) { return valueOf(g, "later", HO_KIND_FUNCTION); }},
    {"task", [](Game& g) { return valueOf(g, "door", HO_KIND_TASK); }},
    {"sub_task", [](Game& g) { return g.task("open")->lastSubTask->asValue; }},
    {"signal", [](Game& g) { return valueOf(g, "alarm", HO_KIND_SIGNAL); }},
    {"array", [](Game& g) { return valueOf(g, "slots[]", HO_KIND_PLAIN); }},
};

class ValueRoundTrip : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueRoundTrip, FindsTheSameObjectInAFreshGame) {
    // held is created in room after the baseline is taken, so it counts as changed and is written.
    Game before(kWorld);
    *before.variable("held", HO_KIND_PLAIN, true) = GetParam().make(before);
    const Bytes bytes = save(&before.room);
    ASSERT_FALSE(bytes.empty());

    // A second game gives each object a new address, so equal pointers show that the saved names
    // were resolved in this game.
    Game after(kWorld);
    ASSERT_TRUE(load(&after.room, bytes));
    const HoValue* loaded = after.variable("held");
    ASSERT_NE(loaded, nullptr);
    const HoValue wanted = GetParam().make(after);
    EXPECT_EQ(loaded->type, wanted.type);
    EXPECT_EQ(loaded->object, wanted.object);
    EXPECT_EQ(loaded->number, wanted.number);
    // A loaded value counts as changed, so it carries no transient mark.
    EXPECT_FALSE(loaded->type.isTransient());
}

INSTANTIATE_TEST_SUITE_P(Types, ValueRoundTrip, testing::ValuesIn(kValueCases),
                         [](const testing::TestParamInfo<ValueCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ScriptState, ValuesThatCannotBeSavedFailTheSaveWritingNothing) {
    Game game(kWorld);
    TestElement nameless{nullptr, &game.room};
    // The cases are a reference to a variable cell, an element with no name, a group value whose
    // object no variable holds, and a task value with no task.
    const HoValue cases[] = {
        HoValue{HoValueType::variableRef, 0.0f, game.variable("door_open")},
        HoValue{HoValueType::element, 0.0f, &nameless},
        HoValue{HoValueType::group, 0.0f, &nameless},  // held by no variable
        HoValue{HoValueType::task, 0.0f, nullptr},
    };
    for (const HoValue& value : cases) {
        *game.variable("held", HO_KIND_PLAIN, true) = value;
        HoSaveStream stream;
        ASSERT_TRUE(stream.openForWriting(workFile(), 96, 1));
        EXPECT_FALSE(saveScriptState(&game.room, &stream)) << int(value.type.number());
        // A failed save leaves only the header in the buffer.
        EXPECT_EQ(stream.buffer().size(), size_t(HoSaveStream::kHeaderSize));
    }
}

// Touches each kind of saved state once; $lamp gives the door's blocker an element value.
const char kPlayed[] = R"(
fun play {
    set #door_open 1
    set #slots_5 50
    set #bag[][apple] 4
    set &later.count 2
    enable @door
    set @door.blocker $lamp
    enable @open[][2]
    set @door.seen 1
    signal !alarm 2.5
    call_fx 0.4 later 1 two 3
    after 0.3 {
        print after
    }
}
)";

Bytes playedRecord() {
    Game game(std::string(kWorld) + kPlayed);
    game.play();
    // Set directly after play so that the record carries the hover flag, which the loading test
    // expects back.
    game.task("door")->isHovered = true;
    return save(&game.room);
}

TEST(ScriptState, LoadingRestoresTasksSignalsAndDelayedCalls) {
    const Bytes bytes = playedRecord();
    Game game(std::string(kWorld) + kPlayed);
    // Loaded into a game built from the same text but not played.
    ASSERT_TRUE(load(&game.room, bytes));

    const HoTask* door = game.task("door");
    EXPECT_EQ(door->state, HO_TASK_ENABLED);
    EXPECT_EQ(door->oldState, HO_TASK_DISABLED);
    EXPECT_TRUE(door->isHovered);
    EXPECT_EQ(door->blocker.object, &game.lamp);
    EXPECT_EQ(game.task("open")->lastSubTask->state, HO_TASK_ENABLED);
    EXPECT_EQ(game.task("open")->firstSubTask->state, HO_TASK_DISABLED);
    EXPECT_EQ(game.signal("alarm")->ticks, 250);
    EXPECT_EQ(game.signal("alarm")->timeout.number, 2.5f);
    EXPECT_EQ(game.variable("door_open")->number, 1.0f);
    // The call_fx survives but the after body does not, so one call is queued and no command.
    ASSERT_EQ(game.room.scheduledCalls.size(), 1u);
    EXPECT_TRUE(game.room.scheduledCommands.empty());

    // Saved with 40 ticks, the call stays silent for 39 ticks and prints on the 40th.
    game.tick(39);
    EXPECT_TRUE(game.host.lines.empty());
    game.tick(1);
    EXPECT_EQ(game.host.lines, std::vector<std::string>{"later 1 two 3"});
}

TEST(ScriptState, ADelayedCallSavedFarBelowZeroRunsAtTheNextTick) {
    const Bytes bytes = streamBytes([](HoSaveStream& s) {
        end(s, 5);
        // The call has INT32_MIN ticks, scene room, function later and one argument; after loading
        // it runs on the first tick instead of waiting.
        integer(s, 1), sym(s, "room"), integer(s, INT32_MIN), sym(s, "room"), sym(s, "later");
        integer(s, 1), number(s, 7);
        return true;
    });
    Game game(kWorld);
    ASSERT_TRUE(load(&game.room, bytes));
    game.tick(1);
    // later takes three parameters and only one was saved; the other two print as question marks.
    EXPECT_EQ(game.host.lines, std::vector<std::string>{"later 7 ? ?"});
}

TEST(ScriptState, LoadedStateIsSavedAgainAndEqualPropertiesBecomeTransient) {
    const Bytes bytes = playedRecord();
    Game game(std::string(kWorld) + kPlayed);
    ASSERT_TRUE(load(&game.room, bytes));
    // The loaded state counts as changed: a second save holds it again.
    const Bytes again = save(&game.room);
    // Saving right after loading gives the same payload as the record that was loaded.
    EXPECT_EQ(Bytes(again.begin() + 16, again.end()), Bytes(bytes.begin() + 16, bytes.end()));

    // A saved property equal to the value the cell holds is the baseline again.
    Game same(std::string(kWorld) + "fun play {\nset !alarm.note 2\nset !alarm.note 1\n}\n");
    same.play();
    const Bytes noteBytes = save(&same.room);
    Game fresh(kWorld);
    ASSERT_TRUE(load(&fresh.room, noteBytes));
    // The record holds note 1, the value init gives it, so loading leaves the cell marked
    // transient instead of counting it as changed.
    const HoValue* note = fresh.signal("alarm")->properties.findProperty(intern("note"), false);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->type.isTransient());
}

TEST(ScriptState, ArraysTakeTheSavedCountAndKeepTheirBaselineSlots) {
    // Play writes slot 7, beyond the baseline count of 5.
    Game before(kWorld + std::string("fun play {\nset #slots_7 70\n}\n"));
    before.play();
    const Bytes bytes = save(&before.room);
    Game after(kWorld);
    ASSERT_TRUE(load(&after.room, bytes));
    const auto* slots = static_cast<HoVariable*>(after.variable("slots[]")->object);
    // The count becomes 7; slots are numbered from 1, so slot 7 is the last.
    ASSERT_EQ(slots->array->count(), 7);
    EXPECT_EQ(slots->array->slot(2)->number, 2.0f);
    // Slot 6 was never written, in init or in play, so it stays empty.
    EXPECT_EQ(slots->array->slot(6), nullptr);
    EXPECT_EQ(slots->array->slot(7)->number, 70.0f);
}

// One slot a byte, plus one whole array for a slot written far out in play.
TEST(ScriptState, ArraysGainNoMoreSlotsThanTheRecordHasBytesAndOneArray) {
    // m[] has 100 slots from the start; each record below is 54 bytes long.
    constexpr int32_t kArray = HoArray::kMaxIndex;
    // m_100 in init gives m[] 100 slots in the baseline.
    const std::string world = kWorld + std::string("init {\nset #m_100 1\n}\n");
    const auto record = [](const char* first, int32_t firstCount, int32_t secondCount) {
        return streamBytes([=](HoSaveStream& s) {
            // Each array entry is a name, a count and an immediate zero index, so only the count
            // grows the array; a[] and b[] do not exist before the load.
            sym(s, first), integer(s, firstCount), integer(s, 0);
            sym(s, "b[]"), integer(s, secondCount), integer(s, 0), end(s, 5);
            integer(s, 0);
            return true;
        });
    };
    struct Case {
        const char* first;
        int32_t firstCount, secondCount;
        bool loads;
    } const cases[] = {
        {"a[]", 54, 0, true},
        {"a[]", kArray, 54, true},
        {"a[]", kArray, 55, false},
        {"a[]", kArray, kArray, false},
        {"m[]", 100, 54, true},
        {"m[]", kArray, 154, true},
        {"m[]", kArray, 155, false},
    };
    // Growth beyond each array's current count is summed and must stay within the record's 54
    // bytes plus kArray. Taking a[] to kArray uses up the kArray part and leaves 54 for b[];
    // taking m[] to kArray gains only kArray minus 100, which leaves 154.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + std::to_string(c.firstCount));
        const Bytes bytes = record(c.first, c.firstCount, c.secondCount);
        ASSERT_EQ(bytes.size(), 16u + 54u);
        Game game(world);
        // The same game is loaded twice; the second load reads without applying.
        EXPECT_EQ(load(&game.room, bytes), c.loads);
        EXPECT_EQ(load(&game.room, bytes, false), c.loads);  // checked even when dropped
        const HoValue* b = game.variable("b[]");
        EXPECT_EQ(b != nullptr && static_cast<HoVariable*>(b->object)->array->count() > 0,
                  c.loads && c.secondCount > 0);
    }
}

TEST(ScriptState, ReadingWithoutApplyingChangesNothing) {
    const Bytes bytes = playedRecord();
    Game game(std::string(kWorld) + kPlayed);
    // The full read succeeds, yet the values, task states and call queue stay at their baseline.
    EXPECT_TRUE(load(&game.room, bytes, false));
    EXPECT_EQ(game.variable("door_open")->number, 0.0f);
    EXPECT_EQ(game.task("door")->state, HO_TASK_DISABLED);
    EXPECT_TRUE(game.room.scheduledCalls.empty());
}

TEST(ScriptState, WithoutResolvingObjectValuesBecomeNoneAndCallsAreDropped) {
    const Bytes bytes = playedRecord();
    Game game(std::string(kWorld) + kPlayed);
    EXPECT_TRUE(load(&game.room, bytes, true, true));
    // Plain numbers are still applied.
    EXPECT_EQ(game.variable("door_open")->number, 1.0f);
    // The blocker was $lamp, an object value, so it becomes none.
    EXPECT_EQ(game.task("door")->blocker.type, HoValueType::none);
    EXPECT_TRUE(game.room.scheduledCalls.empty());
}

TEST(ScriptState, NamesThatDoNotResolveAreReadAndDropped) {
    const Bytes bytes = streamBytes([](HoSaveStream& s) {
        // The variables list holds Upper, which is dropped, and lower, which is kept; the
        // keyed-array list that follows is empty.
        sym(s, "Upper"), number(s, 1), sym(s, "lower"), number(s, 2), end(s);
        end(s);
        // Entries for a task, a signal and a function that room lacks are read in full and
        // skipped.
        sym(s, "no_task"), byte(s, 1), end(s, 2), end(s);
        sym(s, "no_signal"), integer(s, 9), end(s, 2);
        sym(s, "no_function"), end(s, 2);
        // One call whose queue scene, elsewhere, is not room and whose function, missing, does not
        // exist, with no arguments; it is not queued.
        integer(s, 1), sym(s, "elsewhere"), integer(s, 5), sym(s, "room"), sym(s, "missing");
        integer(s, 0);
        return true;
    });
    Game game(kWorld);
    ASSERT_TRUE(load(&game.room, bytes));
    EXPECT_EQ(game.variable("Upper"), nullptr);
    EXPECT_EQ(game.variable("lower")->number, 2.0f);
    EXPECT_TRUE(game.room.scheduledCalls.empty());
}

TEST(ScriptState, OldTaskReferencesSplitAtTheFirstDot) {
    const Bytes bytes96 = streamBytes([](HoSaveStream& s) {
        // Type byte 9 with scene room and the name open.$chair, which splits into the task open
        // and $chair.
        sym(s, "held"), byte(s, 9), sym(s, "room"), sym(s, "open.$chair"), end(s, 5);
        integer(s, 0);
        return true;
    });
    // The same payload behind a header of format version 94.
    Bytes bytes;
    uint32_t checksum = 0;
    // Three words are written least significant byte first. Each plain byte is added to the
    // checksum before being scrambled by its position, and the third word puts 94 in its low half.
    // The checksum follows unscrambled.
    for (uint32_t word : {7u, 7u, (96u << 16) | 94u}) {
        for (int i = 0; i < 4; ++i) {
            const uint8_t plain = uint8_t(word >> (8 * i));
            checksum = HoSaveStream::addToChecksum(checksum, plain);
            bytes.push_back(HoSaveStream::scramble(plain, uint32_t(bytes.size())));
        }
    }
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(checksum >> (8 * i)));
    // The payload of the record written above, without its own 16-byte header.
    bytes.insert(bytes.end(), bytes96.begin() + 16, bytes96.end());

    Game game(kWorld);
    ASSERT_TRUE(load(&game.room, bytes));
    // The old name resolves to open's sub-task for chair, its last.
    EXPECT_EQ(game.variable("held")->object, game.task("open")->lastSubTask);
}

// ---- Damaged records ----

TEST(ScriptState, EveryTruncatedRecordFailsWithoutChangingTheScript) {
    const Bytes bytes = playedRecord();
    Game game(std::string(kWorld) + kPlayed);
    // Every prefix, from the bare header up to one byte short, must fail. The loop reuses the same
    // game, so any partial apply would show in the checks below.
    for (size_t size = 16; size < bytes.size(); ++size) {
        ASSERT_FALSE(load(&game.room, Bytes(bytes.begin(), bytes.begin() + long(size)))) << size;
    }
    EXPECT_EQ(game.variable("door_open")->number, 0.0f);
    // The baseline value keeps its transient mark, so nothing was written to it.
    EXPECT_TRUE(game.variable("door_open")->type.isTransient());
    EXPECT_EQ(game.task("door")->state, HO_TASK_DISABLED);
    EXPECT_EQ(game.signal("alarm")->ticks, 0);
    EXPECT_TRUE(game.room.scheduledCalls.empty());
}

struct DamageCase {
    const char* name;
    std::function<void(HoSaveStream&)> write;
};

// Each begins with a valid variable that must not be stored.
const DamageCase kDamageCases[] = {
    {"reference_type", [](HoSaveStream& s) { sym(s, "x"), byte(s, 11); }},
    {"compiled_code_type", [](HoSaveStream& s) { sym(s, "x"), byte(s, 16); }},
    {"unknown_type", [](HoSaveStream& s) { sym(s, "x"), byte(s, 200); }},
    {"symbol_too_long", [](HoSaveStream& s) { integer(s, 65536), integer(s, 0); }},
    {"symbol_length_below_null", [](HoSaveStream& s) { integer(s, -2); }},
    {"negative_slot_count", [](HoSaveStream& s) { sym(s, "a[]"), integer(s, -1); }},
    {"huge_slot_count", [](HoSaveStream& s) { sym(s, "a[]"), integer(s, 0x7FFFFFFF); }},
    {"slot_beyond_count", [](HoSaveStream& s) { sym(s, "a[]"), integer(s, 2), integer(s, 3); }},
    {"negative_call_count", [](HoSaveStream& s) { end(s, 5), integer(s, -1); }},
    {"too_many_arguments",
     [](HoSaveStream& s) {
         // A call to room's later that declares 16 arguments, which must fail the load.
         end(s, 5), integer(s, 1), sym(s, "room"), integer(s, 1), sym(s, "room"), sym(s, "later");
         integer(s, 16);
     }},
    {"property_type_in_task",
     [](HoSaveStream& s) { end(s, 2), sym(s, "door"), byte(s, 1), sym(s, "k"), byte(s, 12); }},
};

class DamagedRecord : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedRecord, FailsWithoutStoringTheValidPart) {
    const Bytes bytes = streamBytes([](HoSaveStream& s) {
        // door_open 9 comes first and is valid, so an unchanged door_open shows that nothing is
        // applied unless the whole record reads.
        sym(s, "door_open"), number(s, 9);
        GetParam().write(s);
        for (int i = 0; i < 64; ++i) byte(s, 0);  // whatever follows
        return true;
    });
    Game game(kWorld);
    EXPECT_FALSE(load(&game.room, bytes));
    EXPECT_EQ(game.variable("door_open")->number, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecord, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- The transient mark ----

TEST(TransientMark, WritesClearItAndCopiesNeverCarryIt) {
    // A copy drops the mark while the cell keeps it, and compareValues treats the two as equal.
    HoValue cell{HoValueType::number, 1.0f, nullptr};
    cell.type.markTransient();
    const HoValue copy = cell;
    EXPECT_FALSE(copy.type.isTransient());
    EXPECT_TRUE(cell.type.isTransient());
    EXPECT_EQ(compareValues(&copy, &cell), 0);

    // Assigning a whole value, or a new type, clears the mark.
    cell = HoValue{HoValueType::number, 1.0f, nullptr};
    EXPECT_FALSE(cell.type.isTransient());
    cell.type.markTransient();
    cell.type = HoValueType::number;
    EXPECT_FALSE(cell.type.isTransient());
}

TEST(TransientMark, ArithmeticInPlaceClearsIt) {
    // add 0 and mul 1 leave the numbers as they were but still count as writes.
    Game game(std::string(kWorld) + "fun play {\nadd #door_open 0\nmul #untouched 1\n}\n");
    game.play();
    EXPECT_FALSE(game.variable("door_open")->type.isTransient());
    EXPECT_FALSE(game.variable("untouched")->type.isTransient());
    // Score is untouched in play and keeps its baseline mark.
    EXPECT_TRUE(game.variable("Score")->type.isTransient());
}

}  // namespace
