// lumindra-tools ls and cat on archives made by GNU tar and Info-ZIP, some of them
// damaged or patched to lie about their sizes afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

using tooltest::readAll;
using Result = tooltest::ToolResult;

class ArchiveTools : public testing::Test {
protected:
    static void SetUpTestSuite() {
        fs::remove_all(work());
        fs::create_directories(work() / "tree/data/scenes");
        // A name of 120 'L' characters plus ".scene" is longer than the 100-byte name field of a
        // ustar header, so only the GNU archive holds it; the ustar archive gets just Hall.scene.
        const std::string longName(120, 'L');
        std::ofstream(work() / "tree/data/game.cfg") << "hotspot_size_increment=4\n";
        std::ofstream(work() / "tree/data/scenes" / (longName + ".scene")) << "long\n";
        std::ofstream(work() / "tree/data/scenes/Hall.scene") << "hall\n";
        // Each command first changes into the tree, so the archives store relative paths that
        // start with "data/".
        const std::string in = "cd '" + (work() / "tree").string() + "' && ";
        // Sorted names, a zero owner and group and a zero mtime make the archive's content the
        // same on every run; the sorted order is the order LsListsEntriesInArchiveOrder expects.
        const std::string tarFlags = " --sort=name --owner=0 --group=0 --mtime=@0 ";
        ASSERT_EQ(std::system((in + "tar -cf ../gnu.tar" + tarFlags + "data").c_str()), 0);
        ASSERT_EQ(std::system((in + "tar --format=ustar -cf ../ustar.tar" + tarFlags +
                               "data/scenes/Hall.scene").c_str()), 0);
        // -P encrypts every entry with the password "secret", which the cat tests pass with
        // --password; -X leaves out extra file attributes.
        ASSERT_EQ(std::system((in + "zip -q -X -r -P secret ../locked.zip data").c_str()), 0);
        // 2000 bytes with no archive signature, which ls must refuse as no archive.
        std::ofstream(work() / "garbage.pak") << std::string(2000, 'g');

        // Names a terminal would act on (the last with a UTF-8 C1 control after a
        // printable "ü"); kept out of the tree above.
        fs::create_directories(work() / "odd/d");
        // These files live in their own folder and archive, so the listing of gnu.tar stays as
        // LsListsEntriesInArchiveOrder expects.
        for (const char* name : {"tab\tname", "esc\033[31mred", "back\\slash", "new\nline",
                                 "utf\xC3\xBC\xC2\x9B"}) {
            std::ofstream(work() / "odd/d" / name) << "x";
        }
        ASSERT_EQ(std::system(("cd '" + (work() / "odd").string() + "' && tar -cf ../odd.tar" +
                               tarFlags + "d").c_str()), 0);

        // damaged.zip is locked.zip with the signature of its first central directory header
        // changed, so no directory entry can be read.
        std::string zip = readAll(work() / "locked.zip");
        std::ofstream(work() / "damaged.zip", std::ios::binary)
            << zip.replace(zip.find("PK\1\2"), 4, "PK\1X");

        // One encrypted file whose compressed size (local header and directory)
        // claims 2 GB in an archive of a few hundred bytes.
        std::ofstream(work() / "odd/one.txt") << "one\n";
        ASSERT_EQ(std::system(("cd '" + (work() / "odd").string() +
                               "' && zip -q -X -P secret ../claims.zip one.txt").c_str()), 0);
        zip = readAll(work() / "claims.zip");
        // Offset 18 from the local header's signature is that header's compressed size field;
        // offset 20 from the central directory header's signature is the directory's copy, and
        // both are patched to the same value.
        zip.replace(zip.find("PK\3\4") + 18, 4, "\xF0\xFF\xFF\x7F");
        zip.replace(zip.find("PK\1\2") + 20, 4, "\xF0\xFF\xFF\x7F");
        std::ofstream(work() / "claims.zip", std::ios::binary) << zip;
    }

    // Every helper rebuilds this path per call; SetUpTestSuite fills it once for all tests and
    // TearDownTestSuite removes it.
    static fs::path work() { return tooltest::processFolder("archive_tools"); }
    static void TearDownTestSuite() { fs::remove_all(work()); }

    // The tool runs in the work folder, so the archive names in the arguments are relative to it.
    static Result tool(const std::string& args) { return tooltest::runTool(work(), args); }

    static void expectOneLineError(const Result& result) {
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.out.empty());
        // ASSERT stops here on an empty message, where size() - 1 below would wrap around.
        ASSERT_FALSE(result.err.empty());
        // The first newline must be the last character: for "a\nb\n" find gives 1 but size() - 1
        // is 3, so the check fails.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
};

}  // namespace

TEST_F(ArchiveTools, LsListsEntriesInArchiveOrder) {
    const std::string longName(120, 'L');
    const Result gnu = tool("ls gnu.tar");
    EXPECT_EQ(gnu.status, 0) << gnu.err;
    EXPECT_EQ(gnu.out, "data/\ndata/game.cfg\ndata/scenes/\ndata/scenes/Hall.scene\ndata/scenes/" +
                           longName + ".scene\n");

    const Result ustar = tool("ls ustar.tar");
    EXPECT_EQ(ustar.out, "data/scenes/Hall.scene\n");

    const Result zip = tool("ls locked.zip");
    EXPECT_EQ(zip.status, 0);
    // Only the presence of these entries is checked for the zip, not their order.
    EXPECT_NE(zip.out.find("data/scenes/\n"), std::string::npos);
    EXPECT_NE(zip.out.find("data/scenes/" + longName + ".scene\n"), std::string::npos);
}

TEST_F(ArchiveTools, CatPrintsTheFileIgnoringCase) {
    const Result tar = tool("cat gnu.tar DATA/Scenes/hall.SCENE");
    EXPECT_EQ(tar.status, 0) << tar.err;
    EXPECT_EQ(tar.out, "hall\n");

    // The entry path is written with backslashes in place of slashes.
    const Result zip = tool("cat --password secret locked.zip data\\\\game.cfg");
    EXPECT_EQ(zip.status, 0) << zip.err;
    EXPECT_EQ(zip.out, "hotspot_size_increment=4\n");
}

TEST_F(ArchiveTools, FailuresAreOneLineOnStandardError) {
    // Five failures, each expected with status 1, nothing on standard output and a message of one
    // line: a wrong password, a missing entry, a missing archive, a file that is no archive and
    // cat on a missing archive.
    expectOneLineError(tool("cat --password wrong locked.zip data/game.cfg"));
    expectOneLineError(tool("cat gnu.tar data/missing.cfg"));
    expectOneLineError(tool("ls missing.pak"));
    expectOneLineError(tool("ls garbage.pak"));
    expectOneLineError(tool("cat missing.pak data/game.cfg"));
}

TEST_F(ArchiveTools, LsEscapesControlCharactersInNames) {
    const Result odd = tool("ls odd.tar");
    EXPECT_EQ(odd.status, 0) << odd.err;
    // Backslash, ESC, newline and tab are written as escapes; the valid "ü" is kept as it is,
    // while the two bytes after it come out as octal escapes.
    EXPECT_EQ(odd.out,
              "d/\nd/back\\\\slash\nd/esc\\033[31mred\nd/new\\nline\nd/tab\\tname\n"
              "d/utf\xC3\xBC\\302\\233\n");
}

// Read under a memory limit: an allocation of the claimed 2 GB would end the tool.
TEST_F(ArchiveTools, EntriesClaimingHugeSizesFailWithTheirReason) {
    const Result claims =
        tooltest::runTool(work(), "cat --password secret claims.zip one.txt", tooltest::kSmallMemory);
    expectOneLineError(claims);
    // Only the start of the message is matched; the archive size that follows is not.
    EXPECT_NE(claims.err.find("cannot read 'one.txt' from 'claims.zip': entry 'one.txt' of archive "
                              "'claims.zip' claims 2147483632 compressed bytes, more than the "
                              "archive's "),
              std::string::npos)
        << claims.err;
}

TEST_F(ArchiveTools, ADamagedZipDirectoryFailsToMount) {
    const Result damaged = tool("ls damaged.zip");
    expectOneLineError(damaged);
    // "after 0 of" follows from the first directory header being the broken one.
    EXPECT_NE(damaged.err.find("cannot mount 'damaged.zip': archive 'damaged.zip' is damaged: its "
                               "central directory breaks off after 0 of "),
              std::string::npos)
        << damaged.err;
}

TEST_F(ArchiveTools, HelpAndUsage) {
    const Result help = tool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("ls"), std::string::npos);
    EXPECT_NE(help.out.find("cat"), std::string::npos);
    for (const char* command : {"ls", "cat"}) {
        const Result sub = tool(std::string(command) + " --help");
        EXPECT_EQ(sub.status, 0);
        // rfind with position 0 returning 0 means the text starts with the usage line.
        EXPECT_EQ(sub.out.rfind(std::string("usage: lumindra-tools ") + command, 0), 0u) << sub.out;
    }
    // Status 2 marks usage errors: a missing archive argument, an unknown option and an unknown
    // command.
    EXPECT_EQ(tool("ls").status, 2);
    EXPECT_EQ(tool("ls --bogus gnu.tar").status, 2);
    EXPECT_EQ(tool("frobnicate").status, 2);
}
