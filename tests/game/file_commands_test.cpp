// The file commands: log lines, names that stay inside their folder, key/value
// files written safely and read back at once, line lists, document copies and
// the command processor.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/ksystem.h"
#include "engine/platform/durable_file.h"
#include "game/file_commands.h"
#include "game/game_builtins.h"
#include "game_folder_test.h"
#include "scene/world.h"
#include "script/compiler.h"
#include "script/parser.h"
#include "script/symbol.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh root containing a game folder, which is entered as the game folder and
// holds content files, and a user folder where logs and cfg files are written. The documents
// folder is not created by SetUp, so its absence shows that nothing was saved there.
class FileCommands : public GameFolderTest {
protected:
    void SetUp() override {
        root_ = freshTestFolder("file_commands");
        fs::create_directories(content());
        fs::create_directories(user());
        enterGameFolder(content());
        // Clearing the capture means the tests that search the log see only messages from their
        // own runs.
        KSystem::clearLogCapture();
    }
    void TearDown() override {
        // The write fault is a global setting, so it is reset here as well; otherwise a test that
        // ends early could leave the fault set for the next test.
        platform::setDurableWriteFaultForTesting(platform::DurableWriteFault::kNone);
        GameFolderTest::TearDown();
    }

    fs::path user() const { return root_ / "user"; }
    fs::path documents() const { return root_ / "documents"; }
    fs::path content() const { return root_ / "game"; }

    // Runs `body` as the init body of a fresh world's root scene; returns what it
    // printed.
    std::vector<std::string> run(const std::string& body) {
        // Each run builds a new world, so script variables do not carry over between runs. Files
        // on disk do carry over, and the step-by-step tests rely on that.
        HoWorld world;
        world.initializeScripts();
        // A null game installs the built-ins without a game object.
        EXPECT_TRUE(installGameBuiltins(world.runtime(), nullptr));
        EXPECT_TRUE(installFileCommands(world.runtime(),
                                        HoFileFolders{user().string(), documents().string()}));
        struct Output {
            std::vector<std::string> lines, errors;
        } output;
        // Error lines are collected apart from printed lines, so every run can require that no
        // errors occurred, while only printed lines are returned.
        world.setScriptOutput(
            [](const std::string& line, bool isError, void* out) {
                Output* o = static_cast<Output*>(out);
                (isError ? o->errors : o->lines).push_back(line);
            },
            &output);
        HoScriptRuntime* runtime = world.runtime();
        runtime->addSource(intern("common_all"), "");
        runtime->addSource(intern("common_all_post"), "");
        HoScript* global = world.rootScene()->script;
        // The body is wrapped in an init block, so runInitBodies runs it straight after the script
        // is checked.
        compileSceneScript(global, runtime->addSource(intern("game"), "init {\n" + body + "\n}\n"));
        checkScript(global);
        runInitBodies(global);
        const HoValue* result = findVariable(global, HO_KIND_PLAIN, intern(kSaveResultVariable),
                                             nullptr, nullptr, false);
        // If the script never set SaveResult, or set it to something that is not a number, 99 is
        // kept as the marker for that.
        saveResult_ = result != nullptr ? numberOr(*result, 99) : 99;
        EXPECT_EQ(output.errors, std::vector<std::string>{});
        return output.lines;
    }

    static std::string read(const fs::path& path) { return testfiles::readBytes(path); }

    fs::path root_;
    float saveResult_ = 99;  // SaveResult after the last run; 99 when unset
};

TEST_F(FileCommands, LogFilesInTheUserFolder) {
    // Numbers print with two decimals (2.5 as 2.50), #None arguments are left out, fcreatelog
    // empties an existing log, fdeletelog removes it, and a name that is not a string creates no
    // file.
    const struct {
        const char* body;
        const char* text;  // of test.txt; null: no such file
    } cases[] = {
        {"flog \"test\" 1 a 2.5", "1 a 2.50\n"},
        {"flog \"test\" #None a #None b\nflog \"test\" #None", "a b\n\n"},
        {"flog \"test\" one\nfcreatelog \"test\"\nflog \"test\" two", "two\n"},
        {"fcreatelog \"test\"", ""},
        {"flog \"test\" x\nfdeletelog \"test\"", nullptr},
        {"flog 5 x", nullptr},  // the name must be a string
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Removing the log first keeps each case from seeing the file a previous case left behind.
        fs::remove(user() / "test.txt");
        run(c.body);
        if (c.text == nullptr) {
            EXPECT_FALSE(fs::exists(user() / "test.txt"));
        } else {
            EXPECT_EQ(read(user() / "test.txt"), c.text);
        }
    }
}

TEST_F(FileCommands, NamesThatLeaveTheirFolderAreRefused) {
    testfiles::writeBytes(content() / "x.cfg", "k=\"content\"\n");
    // The names cover the empty name, a parent step with either kind of slash, a parent step after
    // a subfolder, an absolute path, a leading backslash and a drive letter.
    const std::string names[] = {"",     "../x", "sub/../../x", "..\\x", (root_ / "x").string(),
                                 "\\x", "C:/x"};
    const char* const commands[] = {
        "ftouch \"%s\"",       "fcreatelog \"%s\"",     "flog \"%s\" line",
        "write_cfg \"%s\" k v", "read_cfg #R \"%s\" k\nprint #R", "read_lines #L[] \"%s\"",
        "save_document_file \"x.cfg\" \"%s\"",
    };
    for (const char* command : commands) {
        for (const std::string& name : names) {
            char body[400];
            std::snprintf(body, sizeof body, command, name.c_str());
            SCOPED_TRACE(body);
            KSystem::clearLogCapture();
            const std::vector<std::string> printed = run(body);
            // Every command must log a refusal for every name. A refused read_cfg leaves #R unset,
            // and print shows an unset value as "?".
            EXPECT_NE(KSystem::logCapture().find("refuses the file name"), std::string::npos);
            for (const std::string& line : printed) EXPECT_EQ(line, "?");  // read_cfg: none
        }
    }
    // Nothing appeared beside the user folder, in it or in the documents folder.
    EXPECT_FALSE(fs::exists(root_ / "x"));
    EXPECT_FALSE(fs::exists(root_ / "x.txt"));
    // No command wrote anything into the user folder.
    EXPECT_TRUE(fs::is_empty(user()));
    EXPECT_FALSE(fs::exists(documents()));
    // A refused write_cfg reports -1 through SaveResult.
    run("write_cfg \"../x\" k v");
    EXPECT_EQ(saveResult_, -1);
}

// Subfolders are accepted: ftouch, write_cfg and save_document_file create missing folders, and a
// backslash counts as a separator. flog writes only into a folder that already exists.
TEST_F(FileCommands, SubfoldersStayAllowed) {
    fs::create_directories(user() / "logs");
    testfiles::writeBytes(content() / "data/notes.bin", "notes");
    run("ftouch \"a/b/c.dat\"\n"
        "flog \"logs/day\" 1\n"
        "flog \"missing/day\" 1\n"
        "write_cfg \"cfg\\s.cfg\" k v\n"
        "save_document_file \"data/notes.bin\" \"Game/Notes/n.bin\"");
    EXPECT_TRUE(fs::is_regular_file(user() / "a/b/c.dat"));
    EXPECT_EQ(read(user() / "logs/day.txt"), "1\n");
    EXPECT_FALSE(fs::exists(user() / "missing"));  // logs do not make folders
    // write_cfg quotes each value and ends each line with CR LF.
    EXPECT_EQ(read(user() / "cfg/s.cfg"), "k=\"v\"\r\n");
    EXPECT_EQ(read(documents() / "Game/Notes/n.bin"), "notes");
    EXPECT_EQ(KSystem::logCapture().find("refuses"), std::string::npos);
}

// Reads show the content file's values until write_cfg writes. After that a rewritten key reads
// back its new value at once, other keys keep their values, and the content file itself never
// changes.
TEST_F(FileCommands, ReadCfgSeesWhatWriteCfgWrote) {
    testfiles::writeBytes(content() / "settings.cfg", "volume=0.5\nname=\"Ada\"\n");
    const struct {
        const char* body;
        std::vector<std::string> printed;
    } steps[] = {
        {"read_cfg #V \"settings.cfg\" volume\nread_cfg #N \"settings.cfg\" name\n"
         "read_cfg #M \"settings.cfg\" missing\nprint #V #N #M",
         {"0.5 Ada ?"}},
        {"write_cfg \"settings.cfg\" volume 0.75\nread_cfg #V \"settings.cfg\" volume\n"
         "read_cfg #N \"settings.cfg\" name\nprint #V #N",
         {"0.75 Ada"}},
        {"write_cfg \"settings.cfg\" name \"Grace Hopper\"\nread_cfg #N \"settings.cfg\" name\n"
         "write_cfg \"settings.cfg\" name Ada\nread_cfg #M \"settings.cfg\" name\nprint #N #M",
         {"Grace Hopper Ada"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.body);
        EXPECT_EQ(run(step.body), step.printed);
    }
    // saveResult_ holds only the last run's result, which is 0 here after the successful writes.
    EXPECT_EQ(saveResult_, 0);
    EXPECT_EQ(read(content() / "settings.cfg"), "volume=0.5\nname=\"Ada\"\n");  // content untouched
}

TEST_F(FileCommands, AFailedWriteKeepsTheOldFile) {
    using platform::DurableWriteFault;
    for (DurableWriteFault fault :
         {DurableWriteFault::kDiskFull, DurableWriteFault::kSyncFails, DurableWriteFault::kRenameFails}) {
        SCOPED_TRACE(int(fault));
        fs::remove_all(user());
        fs::create_directories(user());
        // Each fault is tried against a good file written first without any fault.
        run("write_cfg \"s.cfg\" k old");
        ASSERT_EQ(saveResult_, 0);
        platform::setDurableWriteFaultForTesting(fault);
        // The failed write does not change what read_cfg sees, even within the same run.
        EXPECT_EQ(run("write_cfg \"s.cfg\" k new\nread_cfg #K \"s.cfg\" k\nprint #K"),
                  std::vector<std::string>{"old"});
        platform::setDurableWriteFaultForTesting(DurableWriteFault::kNone);
        EXPECT_EQ(saveResult_, -1);
        EXPECT_EQ(read(user() / "s.cfg"), "k=\"old\"\r\n");
        // The user folder holds exactly one entry, so the failed write left no temporary file
        // beside s.cfg.
        EXPECT_EQ(std::distance(fs::directory_iterator(user()), fs::directory_iterator()), 1);
    }
}

TEST_F(FileCommands, ReadLinesFillsTheArrayWithTheContentsLines) {
    testfiles::writeBytes(content() / "data/lines.txt", "one\r\ntwo words\n\nfour");
    // The stale entry at index 9 is cleared. CR LF and LF both end a line, an empty line stays as
    // an empty entry, and a last line without a newline still counts.
    EXPECT_EQ(run("set #L[9] stale\nread_lines #L[] \"data/lines.txt\"\n"
                  "for_each %l #L[] {\n print %l\n}\nprint #L[9]"),
              (std::vector<std::string>{"one", "two words", "", "four", "?"}));
    // A missing file also empties the array rather than leaving old entries.
    EXPECT_EQ(run("set #L[1] stale\nread_lines #L[] \"data/missing.txt\"\nprint #L[1]"),
              std::vector<std::string>{"?"});
}

TEST_F(FileCommands, ExecRunsItsLineThroughTheShell) {
    const fs::path out = root_ / "exec out.txt";
    // The whole line goes through the shell: printf gets '%s|%s\n' with 1 and 2.50, and the ">"
    // argument acts as a redirection into the quoted path.
    run("exec \"printf '%s|%s\\n'\" 1 2.5 \">\" \"'" + out.string() + "'\"");
    EXPECT_EQ(read(out), "1|2.50\n");
    run("exec \"exit 3\"");
    // A nonzero exit status is reported in the log.
    EXPECT_NE(KSystem::logCapture().find("exec returned"), std::string::npos);
}

// open_url hands its text to the desktop's opener as one argument, never to a
// shell: a stand-in opener on the PATH records the arguments it got.
TEST_F(FileCommands, OpenUrlHandsTheTextOverAsOneArgument) {
    const fs::path bin = root_ / "bin", seen = root_ / "seen.txt";
    // The xdg-open script on PATH records its argument count and its first argument in a temporary
    // file and then renames it, so the test never reads a half-written record.
    testfiles::writeBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" +
                                                seen.string() + ".tmp' && mv '" + seen.string() +
                                                ".tmp' '" + seen.string() + "'\n");
    ::chmod((bin / "xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    // If the text passed through a shell, the part after the semicolon would run and create the
    // file checked below.
    run("open_url \"http://example.org/a b;touch '" + (root_ / "pwned").string() + "'\"\nopen_url \"\"");
    ::setenv("PATH", path.c_str(), 1);
    // The opener runs detached: wait until it has written what it got.
    for (int i = 0; i < 500 && !fs::exists(seen); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(read(seen), "1\nhttp://example.org/a b;touch '" + (root_ / "pwned").string() + "'\n");
    EXPECT_FALSE(fs::exists(root_ / "pwned"));
}

}  // namespace
