// lumindra-tools savedump: each kind of saved-game file described as JSON, found
// by name and by content; missing and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "persist/save_stream.h"
#include "persist/value_encoding.h"
#include "script/symbol.h"
#include "tool_runner.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Writes a save stream field by field, the way the game's writers lay it out.
class Writer {
public:
    // Every file is opened with 96 and 12345; the dumps below report 96 as both user_version and
    // format_version.
    explicit Writer(const fs::path& path) { EXPECT_TRUE(stream_.openForWriting(path.string(), 96, 12345)); }
    // Closing in the destructor means a temporary Writer chain has written its whole file by the
    // end of its statement, which SetUpTestSuite relies on.
    ~Writer() { EXPECT_TRUE(stream_.close()); }

    Writer& i32(int32_t value) { return check(stream_.serializeInt(&value)); }
    Writer& f32(float value) { return check(stream_.serializeFloat(&value)); }
    Writer& byte(uint8_t value) { return check(stream_.serializeByte(&value)); }
    // A null name writes a null symbol; end() uses it to close the name lists below and to leave a
    // string slot empty.
    Writer& sym(const char* name) {
        HoSymbol* symbol = name != nullptr ? intern(name) : nullptr;
        return check(stream_.serializeSymbol(&symbol));
    }
    Writer& end() { return sym(nullptr); }
    // Tagged values: byte 0 alone is none, byte 1 is followed by a float, and byte 2 by a symbol;
    // they dump as null, a number and a string.
    Writer& none() { return byte(0); }
    Writer& number(float value) { return byte(1).f32(value); }
    Writer& string(const char* text) { return byte(2).sym(text); }
    // A value of an object type with a scene and a name (element, sound, ...).
    Writer& object(HoValueType type, const char* scene, const char* name) {
        HoSavedValue value{type};
        value.scene = intern(scene);
        value.name = intern(name);
        return check(serializeSavedValue(&stream_, &value));
    }
    Writer& checkpoint() { return check(stream_.checkpoint()); }
    int32_t position() const { return stream_.position(); }
    // Lets writeProfile go back and patch a field that was written as a placeholder.
    Writer& seek(int32_t position) { return check(stream_.seek(position)); }

private:
    // Uses EXPECT rather than ASSERT, so a failed write is recorded while the chain continues and
    // the destructor still closes the stream.
    Writer& check(bool written) {
        EXPECT_TRUE(written);
        return *this;
    }
    HoSaveStream stream_;
};

class Savedump : public testing::Test {
protected:
    static void SetUpTestSuite() {
        fs::remove_all(work());
        fs::create_directories(work());
        writeProfileList(work() / "profiles.sav");
        writeGameProperties(work() / "game.sav");
        writeProfile(work() / "anna.profile");
        // Two bytes with no known layout dump as kind raw, with the hex payload "6869" for 'h' and
        // 'i'.
        Writer(work() / "blob.bin").byte('h').byte('i').checkpoint();
    }
    static void TearDownTestSuite() { fs::remove_all(work()); }
    static fs::path work() { return tooltest::processFolder("savedump"); }

    static void writeProfileList(const fs::path& path) {
        // Index 2, then a count of 5 followed by five tagged slots: two strings, two nones and a
        // number, as in "slots":["Anna","Bob",null,null,7].
        Writer(path).i32(2).i32(5).string("Anna").string("Bob").none().none().number(7);
    }
    static void writeGameProperties(const fs::path& path) {
        // Each entry is a name, a float and a string symbol: music_seen has 1 and an empty string,
        // last has 0 and "intro", and the final end() closes the list.
        Writer(path).sym("music_seen").f32(1).end().sym("last").f32(0).sym("intro").end();
    }

    // A profile with one item, one scene with one changed element and a script
    // record of every section, and one profile variable.
    static void writeProfile(const fs::path& path) {
        Writer w(path);
        w.i32(0).checkpoint();
        // stateOffset is written near the end of the file, after the info section.
        const int32_t stateOffset = w.position();
        w.object(HoValueType::sound, "hall", "m_theme").checkpoint();
        // One item: name, count 1, used 0 and total 1, then its property list opened=1 closed by
        // end(); the end() on the next line closes the item list.
        w.sym("key").number(1).number(0).number(1).sym("opened").number(1).end().checkpoint();
        w.end().checkpoint();
        // The bar holds the single name "key".
        w.sym("key").end().checkpoint();
        // Starts the only scene record, named hall.
        w.sym("hall");
        // Element door: visibility changed (bit 11), position (bit 2), alpha (bit 24).
        w.sym("door").i32((1 << 11) | (1 << 2) | (1 << 24)).f32(3).f32(4).f32(0.5f);
        // Property note="read", then one end() closes the element's properties and another closes
        // the element list.
        w.sym("note").string("read").end().end();
        w.end();  // no groups
        // door_open=1; list[] has count 5 and then index/value pairs, here index 5 = "five",
        // closed by index 0; end() closes the variables.
        w.sym("door_open").number(1).sym("list[]").i32(5).i32(5).string("five").i32(0).end();
        w.end();  // no array keys
        // Task open_door: its state byte 0x80|3 dumps as state 3 with hovered true; the three ends
        // close its properties, its sub tasks and the task list.
        w.sym("open_door").byte(0x80 | 3).end().end().end();
        // Signal tick with 250 ticks, then ends for its properties and for the signal list.
        w.sym("tick").i32(250).end().end();
        w.end();  // no function properties
        // A count of 1 call: scene hall, 40 ticks, function fx of hall, and 1 argument, the number
        // 2.
        w.i32(1).sym("hall").i32(40).sym("hall").sym("fx").i32(1).number(2);
        // The scene's steps 1234 and slot "zoom" close the scene record.
        w.i32(1234).sym("zoom").checkpoint();
        // Closes the scene list, so the dump holds exactly one scene.
        w.end().checkpoint();
        w.sym("hall");
        // Nine nulls after "hall" make the ten slots the dump expects.
        for (int i = 1; i < 10; ++i) w.end();
        w.checkpoint();
        const int32_t infoOffset = w.position();
        // Info section: ?best = 12, closed by end().
        w.sym("?best").number(12).end().checkpoint();
        w.i32(stateOffset).checkpoint();
        w.seek(HoSaveStream::kHeaderSize).i32(infoOffset).checkpoint();
    }

    static tooltest::ToolResult dump(const std::string& file) {
        // Quotes keep the file name as one shell word.
        return tooltest::runTool(work(), "savedump '" + file + "'");
    }
    static Json dumpJson(const std::string& file) {
        const tooltest::ToolResult result = dump(file);
        EXPECT_EQ(result.status, 0) << result.err;
        // With exceptions off, output that is not JSON yields a discarded value that fails the
        // comparison instead of throwing.
        return Json::parse(result.out, nullptr, false);
    }
};

TEST_F(Savedump, SmallFilesAreDescribedWhole) {
    const struct {
        const char* file;
        const char* json;
    } cases[] = {
        {"profiles.sav",
         R"({"user_version":96,"format_version":96,"kind":"profile-list","index":2,
             "slots":["Anna","Bob",null,null,7]})"},
        {"game.sav",
         R"({"user_version":96,"format_version":96,"kind":"game-properties","properties":[
             {"name":"music_seen","number":1,"string":null},
             {"name":"last","number":0,"string":"intro"}]})"},
        {"blob.bin", R"({"user_version":96,"format_version":96,"kind":"raw","payload":"6869"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(dumpJson(c.file), Json::parse(c.json));
    }
}

TEST_F(Savedump, AProfileIsDescribedFieldByField) {
    const Json dumped = dumpJson("anna.profile");
    // value() gives "" when there is no kind key, so a wrong layout fails here with the whole dump
    // printed.
    ASSERT_EQ(dumped.value("kind", ""), "profile") << dumped.dump();
    EXPECT_EQ(dumped["info"], Json::parse(R"([{"name":"?best","value":12}])"));
    const Json& state = dumped["state"];
    EXPECT_EQ(state["music"], Json::parse(R"({"type":"sound","scene":"hall","name":"m_theme"})"));
    EXPECT_EQ(state["items"], Json::parse(R"([{"name":"key","count":1,"used_count":0,
        "total_count":1,"properties":{"opened":1}}])"));
    EXPECT_EQ(state["bar"], Json::parse(R"(["key"])"));
    EXPECT_EQ(state["slots"], Json::parse(R"(["hall",null,null,null,null,null,null,null,null,null])"));
    ASSERT_EQ(state["scenes"].size(), 1u);
    const Json& scene = state["scenes"][0];
    EXPECT_EQ(scene["name"], "hall");
    EXPECT_EQ(scene["elements"], Json::parse(R"([{"name":"door","flags":16779268,
        "position":{"x":3,"y":4},"alpha":0.5,"properties":{"note":"read"}}])"));
    EXPECT_EQ(scene["groups"], Json::array());
    EXPECT_EQ(scene["steps"], 1234);
    EXPECT_EQ(scene["slot"], "zoom");
    EXPECT_EQ(scene["script"], Json::parse(R"({
        "variables":[{"name":"door_open","value":1},
                     {"name":"list[]","count":5,"slots":[{"index":5,"value":"five"}]}],
        "array_keys":[],
        "tasks":[{"name":"open_door","state":3,"hovered":true,"properties":{},"sub_tasks":[]}],
        "signals":[{"name":"tick","ticks":250,"properties":{}}],
        "functions":[],
        "calls":[{"scene":{"type":"scene","name":"hall"},"ticks":40,
                  "function":{"type":"function","scene":"hall","name":"fx"},"arguments":[2]}]})"));
}

// A copy named unnamed.dat gives no hint from its name, so an equal dump shows that the layout was
// chosen from the bytes.
TEST_F(Savedump, AnyNameFindsTheLayoutFromTheContents) {
    for (const char* file : {"profiles.sav", "game.sav", "anna.profile", "blob.bin"}) {
        SCOPED_TRACE(file);
        // The loop reuses one target, so each copy must overwrite the previous one.
        fs::copy_file(work() / file, work() / "unnamed.dat", fs::copy_options::overwrite_existing);
        Json named = dumpJson(file), unnamed = dumpJson("unnamed.dat");
        EXPECT_EQ(unnamed, named);
    }
}

TEST_F(Savedump, MissingAndDamagedFilesFailWithOneLine) {
    const std::string profile = tooltest::readAll(work() / "anna.profile");
    const std::string list = tooltest::readAll(work() / "profiles.sav");
    std::string flipped = profile;
    // Flips bit 4 of byte 40 inside the profile's content.
    flipped[40] ^= 0x10;
    std::string header = list;
    // Flips bit 0 of byte 2, inside the list's header.
    header[2] ^= 1;
    const struct {
        const char* file;
        std::string bytes;  // empty: no file
        int status;
    } cases[] = {
        {"missing.sav", "", 1},
        {"cut.profile", profile.substr(0, profile.size() - 3), 2},
        {"flipped.profile", flipped, 2},
        {"flipped.dat", flipped, 2},  // known as a profile by its first checkpoint
        {"profiles.sav", list.substr(0, list.size() - 2), 2},
        {"game.sav", header, 2},
        {"short.bin", "0123456789", 2},
    };
    const fs::path folder = work() / "damaged";
    fs::create_directories(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Only missing.sav has no bytes, so it is never written and expects status 1; every
        // written case is damaged and expects 2, including files under the known names
        // profiles.sav and game.sav.
        if (!c.bytes.empty()) tooltest::writeAll(folder / c.file, c.bytes);
        const tooltest::ToolResult result = dump(std::string("damaged/") + c.file);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.out.empty()) << result.out;
        ASSERT_FALSE(result.err.empty());
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
}

}  // namespace
