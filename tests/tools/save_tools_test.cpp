// lumindra-tools savepack and saveunpack: round trips, damaged and missing files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

using tooltest::readAll;
using tooltest::writeAll;
using Result = tooltest::ToolResult;

// Fixture whose suite shares one work folder per process; SetUpTestSuite writes payload.bin and
// empty.bin once and TearDownTestSuite removes the folder, so tests may overwrite outputs such as
// packed.sav but must leave those two inputs alone.
class SaveTools : public testing::Test {
protected:
    static void SetUpTestSuite() {
        fs::remove_all(work());
        fs::create_directories(work());
        std::string payload;
        // The conversion keeps only the low 8 bits, so i=37 gives 259 and stores byte 3; the 3000
        // bytes therefore run through many byte values, not just printable text.
        for (int i = 0; i < 3000; ++i) payload += char(i * 7);
        writeAll(work() / "payload.bin", payload);
        writeAll(work() / "empty.bin", "");
    }
    static fs::path work() { return tooltest::processFolder("save_tools"); }
    static void TearDownTestSuite() { fs::remove_all(work()); }

    static Result tool(const std::string& args) { return tooltest::runTool(work(), args); }

    // A failure must be exactly one line: nothing on stdout, and stderr's first newline must be
    // its last character, which fails both for an earlier line break and for a missing final
    // newline.
    static void expectOneLineError(const Result& result, int status) {
        EXPECT_EQ(result.status, status);
        EXPECT_TRUE(result.out.empty()) << result.out;
        ASSERT_FALSE(result.err.empty());
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
};

}  // namespace

TEST_F(SaveTools, PackThenUnpackGivesThePayloadBack) {
    struct Case {
        const char* payload;
        const char* version;
        const char* line;
    };
    const Case cases[] = {
        {"payload.bin", "96", "user 96 format 96 payload 3000\n"},
        {"payload.bin", "65535", "user 65535 format 96 payload 3000\n"},
        {"empty.bin", "1", "user 1 format 96 payload 0\n"},
    };
    for (const Case& c : cases) {
        const Result pack = tool(std::string("savepack --user-version ") + c.version + " " +
                                 c.payload + " packed.sav");
        ASSERT_EQ(pack.status, 0) << pack.err;
        // Packing adds a fixed 20 bytes whatever the payload: 3020 bytes for payload.bin and 20
        // for the empty file.
        EXPECT_EQ(fs::file_size(work() / "packed.sav"), fs::file_size(work() / c.payload) + 20);
        const Result unpack = tool("saveunpack packed.sav --out unpacked.bin");
        EXPECT_EQ(unpack.status, 0) << unpack.err;
        // The printed user number follows --user-version, up to 65535, while the format number
        // stays 96 in every case.
        EXPECT_EQ(unpack.out, c.line);
        EXPECT_EQ(readAll(work() / "unpacked.bin"), readAll(work() / c.payload));
    }
}

TEST_F(SaveTools, PackedBytesAreScrambledAndDifferEachTime) {
    ASSERT_EQ(tool("savepack --user-version 96 payload.bin a.sav").status, 0);
    ASSERT_EQ(tool("savepack --user-version 96 payload.bin b.sav").status, 0);
    const std::string a = readAll(work() / "a.sav"), b = readAll(work() / "b.sav");
    // Two packs of the same input must differ somewhere in their first 8 bytes yet agree from byte
    // 16 on.
    EXPECT_NE(a.substr(0, 8), b.substr(0, 8));
    EXPECT_EQ(a.substr(16), b.substr(16));
    // The payload's first 32 bytes must not appear anywhere in the packed file.
    EXPECT_EQ(a.find(readAll(work() / "payload.bin").substr(0, 32)), std::string::npos);
    const Result unpack = tool("saveunpack a.sav");
    EXPECT_EQ(unpack.status, 0);
    EXPECT_EQ(unpack.out, "user 96 format 96 payload 3000\n");
}

TEST_F(SaveTools, DamagedFilesExitWithTwo) {
    ASSERT_EQ(tool("savepack --user-version 96 payload.bin good.sav").status, 0);
    const std::string good = readAll(work() / "good.sav");
    // Flips bit 2 of one byte in a copy, so good stays intact for the other cases.
    auto flipped = [&](size_t at) {
        std::string bytes = good;
        bytes[at] = char(bytes[at] ^ 0x04);
        return bytes;
    };
    // Damage lands in every region: offsets 1 and 14 inside the first 16 bytes, 1000 inside the
    // payload and size-2 near the end, plus cuts to 500, 12 and 16 bytes and one byte appended.
    const std::pair<const char*, std::string> cases[] = {
        {"random word", flipped(1)},
        {"header checkpoint", flipped(14)},
        {"payload byte", flipped(1000)},
        {"final checkpoint", flipped(good.size() - 2)},
        {"cut in the payload", good.substr(0, 500)},
        {"cut in the header", good.substr(0, 12)},
        {"header only", good.substr(0, 16)},
        {"an extra byte", good + "x"},
    };
    for (const auto& [name, bytes] : cases) {
        writeAll(work() / "bad.sav", bytes);
        SCOPED_TRACE(name);
        expectOneLineError(tool("saveunpack bad.sav --out never.bin"), 2);
        // never.bin is not removed between cases, so if one case wrote it, this check would fail
        // for every later case as well.
        EXPECT_FALSE(fs::exists(work() / "never.bin"));
    }
}

// Status 1 covers files that cannot be read or written: a missing input, a folder given as input,
// an output inside a missing folder, and an output that names an existing folder.
TEST_F(SaveTools, MissingFilesExitWithOne) {
    fs::create_directories(work() / "folder");
    expectOneLineError(tool("saveunpack missing.sav"), 1);
    expectOneLineError(tool("saveunpack folder"), 1);
    expectOneLineError(tool("savepack --user-version 96 missing.bin out.sav"), 1);
    expectOneLineError(tool("savepack --user-version 96 payload.bin no-folder/out.sav"), 1);
    expectOneLineError(tool("savepack --user-version 96 payload.bin folder"), 1);
    // Only the missing.bin case names out.sav, so its failure must leave no output file behind.
    EXPECT_FALSE(fs::exists(work() / "out.sav"));
}

TEST_F(SaveTools, HelpAndUsage) {
    for (const char* command : {"savepack", "saveunpack"}) {
        const Result sub = tool(std::string(command) + " --help");
        EXPECT_EQ(sub.status, 0);
        // rfind with position 0 matches only at the start, so stdout must begin with the usage
        // line for that subcommand.
        EXPECT_EQ(sub.out.rfind(std::string("usage: lumindra-tools ") + command, 0), 0u) << sub.out;
    }
    const Result help = tool("--help");
    EXPECT_NE(help.out.find("savepack"), std::string::npos);
    EXPECT_NE(help.out.find("saveunpack"), std::string::npos);
    // Each of these exits 2: no --user-version, the values 0 and 65536 just outside 1..65535, the
    // non-numeric 9x, flags with no value, the wrong number of arguments and an unknown flag.
    for (const char* args : {"savepack payload.bin out.sav", "savepack --user-version 0 payload.bin x",
                             "savepack --user-version 65536 payload.bin x",
                             "savepack --user-version 9x payload.bin x",
                             "savepack --user-version", "saveunpack", "saveunpack a b",
                             "saveunpack a.sav --out", "saveunpack --bogus a.sav"}) {
        EXPECT_EQ(tool(args).status, 2) << args;
    }
}
