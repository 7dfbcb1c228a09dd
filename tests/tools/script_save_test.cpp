// `lumindra-tools script --save/--load`: a script runs, saves its state, and a
// second run of the same script loads it and carries on where the first stopped.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// Scripts folder passed to every run with --scripts, found beside the test data folder's parent.
const fs::path kScripts = fs::path(LUMINDRA_TEST_DATA).parent_path() / "script/cases/_scripts";

using tooltest::readAll;
using ToolRun = tooltest::ToolResult;

class ScriptSaveTest : public testing::Test {
protected:
    // The folder name carries the process id, so tests running in parallel processes never share
    // files; each test makes the folder and the destructor removes it.
    ScriptSaveTest()
        : dir_(fs::temp_directory_path() / ("lumindra_save_" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
    }
    ~ScriptSaveTest() override { fs::remove_all(dir_); }

    fs::path file(const std::string& name) const { return dir_ / name; }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary) << text;
    }

    // Unlike runTool, this runs in the current folder and sets no XDG_DATA_HOME; status -1 marks a
    // tool that did not exit normally, for example one killed by a signal.
    ToolRun tool(const std::string& arguments) const {
        const std::string command = "'" LUMINDRA_TOOLS_EXE "' script --scripts '" +
                                    kScripts.string() + "' " + arguments + " >'" +
                                    file("out").string() + "' 2>'" + file("err").string() + "'";
        const int raw = std::system(command.c_str());
        ToolRun run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = readAll(file("out"));
        run.err = readAll(file("err"));
        return run;
    }

private:
    fs::path dir_;
};

// The first run plays (guarded by #played, which the saved state carries) and
// saves after one tick; the second loads and runs on.
const char kRoom[] = R"(
fun later %a %b %c {
    print later %a %b %c
}
task chest {
    do {
        print chest
    }
}
init {
    set #played 0
    set #door_open 0
    set #Score 0
    set #slots_1 1
    set #slots_5 3
    signal !play 0.01
}
on !play if #played = 0 {
    set #played 1
    set #door_open 1
    set #door_open 0
    set #Score 10
    set #score 3
    set #slots_5 50
    set #bag[][apple] 4
    enable @chest
    set @chest.opened 1
    signal !alarm 2.5
    call_fx 0.4 later 1 two +room
    after 0.3 {
        print "after body"
    }
}
on !play {
    print state #door_open #Score #score #slots[].count #slots_5 #bag[][apple]
    print task @chest.state @chest.opened !alarm.timeout
}
on !alarm {
    print alarm
}
)";

TEST_F(ScriptSaveTest, ASecondRunCarriesOnFromTheSavedState) {
    write("room.script", kRoom);
    const std::string script = "'" + file("room.script").string() + "'";
    const std::string state = "'" + file("room.sav").string() + "'";

    // One tick runs !play once: door_open is back to 0, #Score 10 and #score 3 print as two
    // variables, the array count prints 5 with slots 1 and 5 set, the bag holds 4 and the alarm
    // timeout is 2.50.
    const ToolRun first = tool("--ticks 1 --save " + state + " " + script);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out,
              "state 0 10 3 5 50 4\n"
              "task Enabled 1 2.50\n");

    // The loaded #played keeps the first handler from running again; #score, the array values and
    // the bag come back, #Score prints 0, the timeout prints 2.49, and 260 ticks reach the call_fx
    // and the alarm.
    const ToolRun second = tool("--load " + state + " --ticks 260 " + script);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out,
              "state 0 0 3 5 50 4\n"
              "task Enabled 1 2.49\n"
              "later 1 two +room\n"
              "alarm\n");
}

TEST_F(ScriptSaveTest, StateThatCannotBeLoadedStopsTheRun) {
    write("room.script", kRoom);
    // 40 copies of one byte, which is not a save file.
    write("damaged.sav", std::string(40, '\x5A'));
    const std::string script = "'" + file("room.script").string() + "'";
    struct Case {
        const char* file;
        const char* message;
    };
    // A damaged file and a missing one both stop the run with status 1 and no output; only the
    // message tells them apart.
    for (const Case& c : {Case{"damaged.sav", "is damaged"}, Case{"missing.sav", "cannot read"}}) {
        const ToolRun run = tool("--load '" + file(c.file).string() + "' --ticks 5 " + script);
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.out, "") << c.file;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST_F(ScriptSaveTest, AFileCutShortIsDamaged) {
    write("room.script", kRoom);
    const std::string script = "'" + file("room.script").string() + "'";
    ASSERT_EQ(tool("--ticks 1 --save '" + file("room.sav").string() + "' " + script).status, 0);
    const std::string whole = readAll(file("room.sav"));
    // Cut inside the root script's record: the scene's record alone is whole.
    write("cut.sav", whole.substr(0, whole.size() - 6));
    // No --ticks here: the load alone must fail.
    const ToolRun run = tool("--load '" + file("cut.sav").string() + "' " + script);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is damaged"), std::string::npos) << run.err;
}

TEST_F(ScriptSaveTest, BytesAfterTheLastRecordAreDamageAsForSaveunpack) {
    write("room.script", kRoom);
    const std::string script = "'" + file("room.script").string() + "'";
    ASSERT_EQ(tool("--ticks 1 --save '" + file("room.sav").string() + "' " + script).status, 0);
    // Three extra bytes, the count that the message must name.
    write("tail.sav", readAll(file("room.sav")) + "xyz");
    const ToolRun run = tool("--load '" + file("tail.sav").string() + "' " + script);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("tail.sav' is damaged: 3 bytes follow its last record"),
              std::string::npos)
        << run.err;
    // The path given is absolute, so the folder only sets where the tool runs; saveunpack exits 2
    // for the same file, while the script run exits 1.
    const tooltest::ToolResult unpack =
        tooltest::runTool(file(""), "saveunpack '" + file("tail.sav").string() + "'");
    EXPECT_EQ(unpack.status, 2);
    EXPECT_NE(unpack.err.find("is damaged"), std::string::npos) << unpack.err;
}

// The scene name comes from the file name: room_5 and room_1048576 keep their numbers,
// room_1048577 and room_2000000 give +scene, and room_99999999999 keeps its number again.
TEST_F(ScriptSaveTest, AnyFileNameNamesAScene) {
    struct Case {
        const char* file;
        const char* scene;
    } const cases[] = {
        {"room_5.script", "+room_5"},
        {"room_1048576.script", "+room_1048576"},
        {"room_1048577.script", "+scene"},
        {"room_2000000.script", "+scene"},
        {"room_99999999999.script", "+room_99999999999"},
    };
    for (const Case& c : cases) {
        // The one-line script prints #+ once at init.
        write(c.file, "init {\n    print #+\n}\n");
        const ToolRun run = tool("'" + file(c.file).string() + "'");
        EXPECT_EQ(run.status, 0) << c.file;
        EXPECT_EQ(run.out, std::string(c.scene) + "\n") << c.file;
    }
}

}  // namespace
