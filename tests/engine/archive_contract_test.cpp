// One contract for every source of files: the real file system, a tar archive, a
// zip archive and an encrypted zip archive, all holding the same tree. Where the
// sources are meant to differ (reads outside an entry, folder information), the
// difference is part of each source's row.
#include <cstring>
#include <ctime>

#include "engine/archive_test_support.h"
#include "engine/resource_archive_internal.h"

namespace archive_test {
namespace {

// One row of the parameter table. It says how to build and open a source, and what that source
// must answer in each case where sources are allowed to differ.
struct Source {
    const char* name;
    // Besides naming the archive file, this field chooses the archive class in makeSource.
    const char* archive;  // in archives(); null: the plain-directory archive
    const char* password;
    // The value that KResourceInfo::fromArchive must report for every file of this source.
    bool fromArchive;
    // What getInfo reports for "data/sub/": the two zip rows expect false, while the directory and
    // tar rows expect true.
    bool folderInfoIsFolder;
    // 10 bytes read at position 5 of the 12-byte data/twelve.bin:
    int32_t acrossEndStatus;
    // The position after that read. The directory stops at the file's end (12), while the archives
    // add the whole request to the start (5 + 10 = 15).
    int32_t acrossEndPosition;
    // Whether the three requested bytes past the end come back as zeros.
    bool acrossEndZeroFilled;
    // seek to -3, then 10 bytes read:
    int32_t beforeStartSeek;
    int32_t beforeStartRead;
};

// googletest finds PrintTo by argument-dependent lookup, so failure messages show the row's name
// instead of the struct's raw bytes.
void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

// The choice rests on the substring ".zip", so both the plain and the encrypted zip rows get the
// zip class, and any other archive name gets the tar class.
KResourceArchive* makeSource(const Source& source) {
    if (!source.archive) return new KResourceArchiveDirect();
    if (std::strstr(source.archive, ".zip")) return new KResourceArchiveZip();
    return new KResourceArchiveTar();
}

// Each row's fields follow the struct's order. Tar reports a read error across the end yet still
// moves to 15, while zip returns OK with zero fill. Only the directory refuses the negative seek.
const Source kSources[] = {
    {"Directory", nullptr, "", false, true, K_RESOURCE_READ_ERROR, 12, false, K_RESOURCE_READ_ERROR,
     K_RESOURCE_READ_ERROR},
    {"Tar", "content.tar", "", true, true, K_RESOURCE_READ_ERROR, 15, false, K_RESOURCE_OK,
     K_RESOURCE_READ_ERROR},
    {"Zip", "content.zip", "", true, false, K_RESOURCE_OK, 15, true, K_RESOURCE_OK, K_RESOURCE_OK},
    {"EncryptedZip", "content_secret.zip", kPassword, true, false, K_RESOURCE_OK, 15, true,
     K_RESOURCE_OK, K_RESOURCE_OK},
};

// Every TEST_P below runs once per row of kSources, against a fresh source opened in SetUp.
class ArchiveContract : public ArchiveTest, public ::testing::WithParamInterface<Source> {
protected:
    // The base SetUp runs first so that tree() and archivePath() are ready. The directory source
    // is never opened because it reads the file system itself. An ASSERT failure here skips the
    // test body.
    void SetUp() override {
        ArchiveTest::SetUp();
        source_.reset(makeSource(GetParam()));
        if (GetParam().archive) {
            ASSERT_EQ(
                source_->open(archivePath(GetParam().archive).c_str(), 0, GetParam().password),
                K_RESOURCE_OK);
        }
    }

    // The name of a tree file as this source is asked for it.
    std::string path(const std::string& name) const {
        // The directory source needs a full path under the tree, while archives are asked by the
        // name as stored.
        return GetParam().archive ? name : (tree() / name).string();
    }

    // The result is null when the source cannot open the name, which the tests check with
    // ASSERT_TRUE or EXPECT_FALSE.
    std::unique_ptr<KResourceFile> open(const std::string& name) {
        return source_->openFile(path(name).c_str());
    }

    // One source per test, owned here and released when the fixture is destroyed.
    std::unique_ptr<KResourceArchive> source_;
};

// Asked for, and the file of the tree that answers.
const std::pair<const char*, const char*> kFiles[] = {
    {"data/twelve.bin", "data/twelve.bin"},
    {"data/empty.txt", "data/empty.txt"},
    {"data/big.txt", "data/big.txt"},
    {"DATA/Mixed/case.txt", "data/Mixed/Case.TXT"},
    {"data/SUB/deeper/LEAF.txt", "data/sub/deeper/leaf.txt"},
};

TEST_P(ArchiveContract, InformationGivesSizeOriginAndTime) {
    std::tm stamp{};  // the stamp in local time, as zip archives keep it
    // std::tm counts years from 1900 and months from 0, so these fields are set in that form.
    stamp.tm_year = 121, stamp.tm_mon = 2, stamp.tm_mday = 4;
    // tm_isdst = -1 lets mktime decide daylight saving itself, so the expected time matches
    // whatever zone the test runs in.
    stamp.tm_hour = 5, stamp.tm_min = 6, stamp.tm_sec = 8, stamp.tm_isdst = -1;
    const bool isZip = GetParam().archive && std::strstr(GetParam().archive, ".zip");
    // Zip keeps local wall-clock time, so its expected value depends on the zone. The other
    // sources must give the fixed UTC stamp.
    const int64_t expectedTime = isZip ? int64_t(std::mktime(&stamp)) : kStampUtc;
    // Each asked name must reach its tree file even when the case of folders or file differs.
    for (const auto& [asked, file] : kFiles) {
        SCOPED_TRACE(asked);
        KResourceInfo info;
        ASSERT_TRUE(source_->getInfo(path(asked).c_str(), &info));
        EXPECT_FALSE(info.isFolder);
        EXPECT_EQ(info.fromArchive, GetParam().fromArchive);
        EXPECT_EQ(info.size, fs::file_size(tree() / file));
        EXPECT_EQ(info.modificationTime, expectedTime);
    }
}

TEST_P(ArchiveContract, LoadGivesTheBytesAndATerminator) {
    for (const auto& [asked, file] : kFiles) {
        SCOPED_TRACE(asked);
        KResourceBuffer buffer;
        ASSERT_TRUE(source_->loadFile(path(asked).c_str(), &buffer));
        EXPECT_EQ(text(buffer), readBytes(tree() / file));
        // data[size] is one byte past the content: every loader must add a zero there so the
        // buffer can serve as a C string.
        EXPECT_EQ(buffer.data[buffer.size], 0);
    }
}

TEST_P(ArchiveContract, StreamReadsWhatLoadGives) {
    for (const auto& [asked, file] : kFiles) {
        SCOPED_TRACE(asked);
        const std::string expected = readBytes(tree() / file);
        auto stream = open(asked);
        ASSERT_TRUE(stream);
        std::string bytes(expected.size(), '?');
        // The bytes are read in pieces of at most 1000, and the last piece takes the remainder.
        // For example, 2500 bytes are read as 1000, 1000 and 500.
        for (size_t at = 0; at < bytes.size(); at += 1000) {
            const auto piece = uint32_t(std::min<size_t>(1000, bytes.size() - at));
            ASSERT_EQ(stream->read(bytes.data() + at, piece), K_RESOURCE_OK);
        }
        EXPECT_EQ(bytes, expected);
        int32_t position = -1;
        EXPECT_EQ(stream->tell(&position), K_RESOURCE_OK);
        EXPECT_EQ(position, int32_t(expected.size()));
        // A zero-length read at the end still succeeds.
        EXPECT_EQ(stream->read(bytes.data(), 0), K_RESOURCE_OK);
    }
}

TEST_P(ArchiveContract, SeekMovesThePosition) {
    struct Step {
        KSeekOrigin origin;
        int32_t offset;
        int32_t position;
        const char* next2;  // the two bytes read there
    };
    // Each step starts where the last one left off, including the two bytes it read. With
    // "0123456789AB": set 4 reads "45" (now 6), +3 gives 9, reads "9A" (now 11), -11 gives 0, and
    // end-2 gives 10.
    const Step steps[] = {
        {K_SEEK_SET, 4, 4, "45"},   {K_SEEK_CUR, 3, 9, "9A"},   {K_SEEK_CUR, -11, 0, "01"},
        {K_SEEK_END, -2, 10, "AB"}, {K_SEEK_END, -12, 0, "01"}, {K_SEEK_SET, 11, 11, nullptr},
    };
    auto stream = open("data/twelve.bin");
    ASSERT_TRUE(stream);
    for (const Step& step : steps) {
        // The trace names a failing step by its expected position.
        SCOPED_TRACE(step.position);
        ASSERT_EQ(stream->seek(step.origin, step.offset), K_RESOURCE_OK);
        int32_t position = -1;
        ASSERT_EQ(stream->tell(&position), K_RESOURCE_OK);
        EXPECT_EQ(position, step.position);
        // The last step checks the position only and reads nothing.
        if (!step.next2) continue;
        char bytes[2];
        ASSERT_EQ(stream->read(bytes, 2), K_RESOURCE_OK);
        EXPECT_EQ(std::string(bytes, 2), step.next2);
    }
}

TEST_P(ArchiveContract, MissingFilesAndFoldersAreNotOpened) {
    // These names cover a missing file, a path below a file, a prefix of a real name, and two
    // folders. None of them may be loaded or opened.
    for (const char* name : {"data/missing.txt", "data/twelve.bin/x", "data/twelve.bi", "data/sub/",
                             "data/sub/deeper/"}) {
        SCOPED_TRACE(name);
        KResourceBuffer buffer;
        EXPECT_FALSE(source_->loadFile(path(name).c_str(), &buffer));
        // A failed load leaves the buffer without data.
        EXPECT_FALSE(buffer.data);
        EXPECT_FALSE(open(name));
    }
    KResourceInfo info;
    EXPECT_FALSE(source_->getInfo(path("data/missing.txt").c_str(), &info));
}

TEST_P(ArchiveContract, FolderInformation) {
    KResourceInfo info;
    ASSERT_TRUE(source_->getInfo(path("data/sub/").c_str(), &info));
    EXPECT_EQ(info.isFolder, GetParam().folderInfoIsFolder);
    // Whatever isFolder says, a folder's size is 0 in every source.
    EXPECT_EQ(info.size, 0u);
}

TEST_P(ArchiveContract, ReadingAcrossTheEnd) {
    auto stream = open("data/twelve.bin");
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->seek(K_SEEK_SET, 5), K_RESOURCE_OK);
    char bytes[10];
    // The '?' fill shows which bytes a read really wrote.
    std::memset(bytes, '?', sizeof bytes);
    EXPECT_EQ(stream->read(bytes, 10), GetParam().acrossEndStatus);
    // Only 7 of the 10 requested bytes exist, from position 5 up to 12, and every source must
    // deliver them.
    EXPECT_EQ(std::string(bytes, 7), "56789AB");
    if (GetParam().acrossEndZeroFilled) {
        EXPECT_EQ(std::string(bytes + 7, 3), std::string(3, '\0'));
    }
    int32_t position = -1;
    ASSERT_EQ(stream->tell(&position), K_RESOURCE_OK);
    EXPECT_EQ(position, GetParam().acrossEndPosition);
    // At or past the end, every source fails even a one-byte read, whatever it did with the read
    // that ran across the end.
    EXPECT_EQ(stream->read(bytes, 1), K_RESOURCE_READ_ERROR);  // wholly past the end
}

TEST_P(ArchiveContract, ReadingBeforeTheStart) {
    auto stream = open("data/twelve.bin");
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->seek(K_SEEK_SET, -3), GetParam().beforeStartSeek);
    // For the directory, the refused seek is the whole contract.
    if (GetParam().beforeStartSeek != K_RESOURCE_OK) return;
    char bytes[10];
    EXPECT_EQ(stream->read(bytes, 10), GetParam().beforeStartRead);
    int32_t position = -1;
    ASSERT_EQ(stream->tell(&position), K_RESOURCE_OK);
    // The position moves from -3 by the full 10 bytes, even for tar, whose read fails.
    EXPECT_EQ(position, 7);
    if (GetParam().beforeStartRead == K_RESOURCE_OK) {
        // Zip delivers zeros for the three bytes before the start, followed by the first seven
        // bytes of the file.
        EXPECT_EQ(std::string(bytes, 10), std::string(3, '\0') + "0123456");
    }
}

// Each instance is named after its row, so a failure reads, for example, as
// Sources/ArchiveContract.SeekMovesThePosition/Zip.
INSTANTIATE_TEST_SUITE_P(Sources, ArchiveContract, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace archive_test
