// Tar archives made by hand: where the header walk ends, what it keeps and skips,
// damaged headers and data, and which first blocks make a file a tar archive.
#include <vector>

#include "engine/archive_test_support.h"

namespace archive_test {
namespace {

// Each test writes hand-built bytes to one file in the work folder and mounts it through the
// resource layer.
class TarArchive : public ArchiveTest {
protected:
    // The path is kept so that tests can match log lines that name it. Because every call writes
    // the same file, loops unmount before mounting again.
    int32_t mountBytes(const std::string& bytes) {
        path_ = (work_ / "test.tar").string();
        writeBytes(path_, bytes);
        return mountArchive(path_.c_str(), "");
    }

    // The lambda captures nothing, so it converts to the callback's function pointer. Returning
    // true keeps the walk going, so the names come in archive order.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        lastMountedArchive()->visitEntries(
            [](const char* name, bool, void* out) {
                static_cast<std::vector<std::string>*>(out)->push_back(name);
                return true;
            },
            &result);
        return result;
    }

    std::string path_;
};

TEST_F(TarArchive, WhereTheHeaderWalkEnds) {
    const std::string a = tarFile("a.txt", "first");
    const std::string b = tarFile("b.txt", "second");
    const std::string zero = zeroBlock();
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
    };
    // A single zero block is skipped, while two in a row end the walk. A header of only 300 of its
    // 512 bytes is dropped.
    const Case cases[] = {
        {"two zero blocks end it, whatever follows", a + zero + zero + b, {"a.txt"}},
        {"one zero block, then the end of the file", a + b + zero, {"a.txt", "b.txt"}},
        {"one zero block between entries", a + zero + b + zero + zero, {"a.txt", "b.txt"}},
        {"no zero block at all", a + b, {"a.txt", "b.txt"}},
        {"a header cut short at the end", a + b.substr(0, 300), {"a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this step, the previous case's archive would stay mounted and lastMountedArchive
        // would not be this case's.
        unmountAll();
        ASSERT_EQ(mountBytes(c.bytes), K_RESOURCE_OK);
        EXPECT_EQ(names(), c.names);
    }
}

// An empty entry has no data blocks, so the next header must follow directly. Its buffer still
// holds the terminating zero at data[0].
TEST_F(TarArchive, AnEmptyEntryTakesOnlyItsHeader) {
    ASSERT_EQ(
        mountBytes(tarFile("data/empty.txt", "") + tarFile("data/next.txt", "next") + zeroBlock()),
        K_RESOURCE_OK);
    KResourceBuffer buffer;
    ASSERT_TRUE(loadResource("data/empty.txt", &buffer));
    EXPECT_EQ(buffer.size, 0u);
    EXPECT_EQ(buffer.data[0], 0);
    EXPECT_EQ(loaded("data/next.txt"), "next");
}

// "-0001000" is not a size the walk accepts: it stops there, logs a warning and keeps only the
// entries before. The mount still returns OK.
TEST_F(TarArchive, ANegativeSizeEndsTheWalkAndKeepsTheEntriesBefore) {
    TarHeaderFields damaged = headerFields("data/damaged.txt");
    damaged.size = "-0001000";
    ASSERT_EQ(mountBytes(tarFile("data/a.txt", "kept") + tarHeader(damaged) +
                         tarFile("data/c.txt", "lost")),
              K_RESOURCE_OK);
    EXPECT_TRUE(logged("Resource: archive '" + path_ + "' seems to be invalid, WARNING"));
    EXPECT_TRUE(logged("Resource: added archive '" + path_ + "' with 1 entry"));
    EXPECT_EQ(names(), std::vector<std::string>{"data/a.txt"});
    EXPECT_EQ(loaded("data/a.txt"), "kept");
}

// The header promises 5000 bytes but only 1000 follow. Loading fails, the stream opens but its
// read fails, and the earlier entry is untouched.
TEST_F(TarArchive, DataPastTheEndOfTheFileFailsCleanly) {
    // 2^32 bytes: also past the signed 32-bit range.
    const TarHeaderFields huge = headerFields("data/huge.bin", '0', int64_t(1) << 32);
    const TarHeaderFields cut = headerFields("data/cut.bin", '0', 5000);
    ASSERT_EQ(mountBytes(tarFile("data/a.txt", "kept") + tarHeader(cut) + std::string(1000, 'c')),
              K_RESOURCE_OK);
    EXPECT_EQ(loaded("data/cut.bin"), "<none>");
    auto file = lastMountedArchive()->openFile("data/cut.bin");
    ASSERT_TRUE(file);
    std::string bytes(5000, '?');
    EXPECT_EQ(file->read(bytes.data(), 5000), K_RESOURCE_READ_ERROR);
    EXPECT_EQ(loaded("data/a.txt"), "kept");

    unmountAll();
    ASSERT_EQ(mountBytes(tarHeader(huge) + std::string(512, 'h')), K_RESOURCE_OK);
    KResourceInfo info;
    ASSERT_TRUE(getResourceInfo("data/huge.bin", &info));
    // A size beyond the signed 32-bit range is reported as INT32_MAX.
    EXPECT_EQ(info.size, uint32_t(INT32_MAX));
    EXPECT_EQ(loaded("data/huge.bin"), "<none>");
}

TEST_F(TarArchive, ACutArchiveKeepsWhatComesBeforeTheCut) {
    const std::string whole = readBytes(archives() / "content.tar");
    const size_t bigHeader = whole.find("data/big.txt");
    ASSERT_NE(bigHeader, std::string::npos);
    // The cut keeps the big.txt header and 1000 bytes of its data. Entries before it stay
    // loadable, while big.txt and the twelve.bin after it do not.
    ASSERT_EQ(mountBytes(whole.substr(0, bigHeader + 512 + 1000)), K_RESOURCE_OK);
    EXPECT_EQ(loaded("data/Mixed/Case.TXT"), "mixed case\n");
    EXPECT_EQ(loaded("data/big.txt"), "<none>");
    EXPECT_EQ(loaded("data/twelve.bin"), "<none>");
}

// The long-name record renames only the header right after it. "data/short1.txt" is therefore
// never listed, and short2 keeps its own name.
TEST_F(TarArchive, ALongNameNamesExactlyTheNextHeader) {
    const std::string longName = "data/" + std::string(150, 'L') + ".txt";
    ASSERT_EQ(mountBytes(tarLongName(longName) + tarFile("data/short1.txt", "one") +
                         tarFile("data/short2.txt", "two")),
              K_RESOURCE_OK);
    EXPECT_EQ(names(), (std::vector<std::string>{longName, "data/short2.txt"}));
    EXPECT_EQ(loaded(longName), "one");
}

// The type flags used are '2' for a link, 'x' for an extended header whose 17 data bytes are
// skipped, '5' for a folder and '\0' for an old-style file. Only the last two become entries.
TEST_F(TarArchive, OnlyFilesAndFoldersBecomeEntries) {
    ASSERT_EQ(
        mountBytes(tarHeader(headerFields("data/link.txt", '2')) +
                   tarHeader(headerFields("PaxHeaders/data", 'x', 17)) +
                   padToBlock("17 path=whatever\n") + tarHeader(headerFields("data/folder/", '5')) +
                   tarHeader(headerFields("data/old.txt", '\0', 3)) + padToBlock("old")),
        K_RESOURCE_OK);
    EXPECT_EQ(names(), (std::vector<std::string>{"data/folder/", "data/old.txt"}));
    EXPECT_EQ(loaded("data/old.txt"), "old");
}

// Only the first header's checksum decides whether the file counts as a tar at all. Either way of
// summing is accepted, but a sum off by one is refused.
TEST_F(TarArchive, TheFirstHeaderMustCarryItsChecksum) {
    struct Case {
        const char* what;
        bool signedChecksum;
        int checksumError;
        int32_t status;
    };
    const Case cases[] = {
        {"sum of unsigned bytes", false, 0, K_RESOURCE_OK},
        {"sum of signed bytes", true, 0, K_RESOURCE_OK},
        {"a wrong sum", false, 1, K_RESOURCE_ARCHIVE_MISSING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TarHeaderFields fields =
            headerFields("data/caf\xC3\xA9.txt");  // bytes above 127: the sums differ
        fields.signedChecksum = c.signedChecksum;
        fields.checksumError = c.checksumError;
        unmountAll();
        // The log is cleared so that logged() sees only this case's messages.
        KSystem::clearLogCapture();
        EXPECT_EQ(mountBytes(tarHeader(fields) + zeroBlock() + zeroBlock()), c.status);
        EXPECT_EQ(logged("Resource: missing archive '" + path_ + "'"), c.status != K_RESOURCE_OK);
    }
}

// A checksum off by 7 in the second header is accepted without complaint.
TEST_F(TarArchive, LaterHeadersAreNotChecked) {
    TarHeaderFields fields = headerFields("data/b.txt", '0', 2);
    fields.checksumError = 7;
    ASSERT_EQ(mountBytes(tarFile("data/a.txt", "a") + tarHeader(fields) + padToBlock("bb")),
              K_RESOURCE_OK);
    EXPECT_EQ(loaded("data/b.txt"), "bb");
}

TEST_F(TarArchive, UstarPrefixAndNameAreJoined) {
    TarHeaderFields fields = headerFields(std::string(100, 'n'), '0', 2);
    fields.prefix = "data/" + std::string(150, 'p');
    fields.ustar = true;
    ASSERT_EQ(mountBytes(tarHeader(fields) + padToBlock("ok")), K_RESOURCE_OK);
    // 155 prefix characters, then "/", then 99 of the 100 name characters make 255. A name that
    // fills its field loses its last byte.
    const std::string joined = fields.prefix + "/" + std::string(99, 'n');  // 255 characters
    EXPECT_EQ(names(), std::vector<std::string>{joined});
    EXPECT_EQ(loaded(joined), "ok");
}

}  // namespace
}  // namespace archive_test
