// The file system as the game uses it: search orders, path forms, mounting and its
// messages, the verbose log, listings, long names and unmounting.
#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>
#include <vector>

#include "engine/archive_test_support.h"
#include "engine/resource_archive_internal.h"

namespace archive_test {
namespace {

// "data/long/" (10), 145 'd' characters and "/" make a 156-character folder. Adding 140 'f'
// characters and ".txt" brings the name to 300.
const std::string kLongFolder = "data/long/" + std::string(145, 'd') + "/";
const std::string kLongName = kLongFolder + std::string(140, 'f') + ".txt";  // 300 characters

std::string upper(std::string text) {
    // The cast to unsigned char is needed because passing toupper a negative char value is
    // undefined.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// One callback call as seen by the tests. The defaulted == lets whole vectors be compared with
// EXPECT_EQ.
struct Listed {
    std::string name;
    bool isFolder;
    bool operator==(const Listed&) const = default;
};

// It always returns true, so the visit covers every entry.
bool collect(const char* name, bool isFolder, void* userData) {
    static_cast<std::vector<Listed>*>(userData)->push_back({name, isFolder});
    return true;
}

std::vector<Listed> visited(KResourceArchive* archive) {
    std::vector<Listed> entries;
    archive->visitEntries(collect, &entries);
    return entries;
}

// ---- Search orders and path forms, against a tar and an encrypted zip ----

class ResourceSearch : public ArchiveTest, public ::testing::WithParamInterface<const char*> {
protected:
    // scenes.cfg is written loose with content that differs from the archive's copy, while
    // loose_only.txt exists only loose. Together they show which source each route prefers.
    void SetUp() override {
        ArchiveTest::SetUp();
        writeBytes(work_ / "data/scenes.cfg", "loose scenes\n");
        writeBytes(work_ / "data/loose_only.txt", "only loose\n");
        ASSERT_EQ(mountArchive(archivePath(GetParam()).c_str(), kPassword), K_RESOURCE_OK);
    }
};

// A whole-file load takes the archive copy but a stream takes the loose copy. getInfo follows the
// archive.
TEST_P(ResourceSearch, ArchiveWinsWholeFileReadsAndLooseFileWinsStreams) {
    const std::string inArchive = readBytes(tree() / "data/scenes.cfg");
    EXPECT_EQ(loaded("data/scenes.cfg"), inArchive);
    EXPECT_EQ(streamed("data/scenes.cfg"), "loose scenes\n");
    KResourceInfo info;
    ASSERT_TRUE(getResourceInfo("data/scenes.cfg", &info));
    EXPECT_TRUE(info.fromArchive);
    EXPECT_EQ(info.size, inArchive.size());
}

TEST_P(ResourceSearch, EachSourceFillsInForTheOther) {
    EXPECT_EQ(loaded("data/loose_only.txt"), "only loose\n");
    EXPECT_EQ(streamed("data/twelve.bin"), "0123456789AB");
    KResourceInfo info;
    ASSERT_TRUE(getResourceInfo("data/loose_only.txt", &info));
    EXPECT_FALSE(info.fromArchive);
    EXPECT_EQ(loaded("data/nowhere.txt"), "<none>");
    EXPECT_EQ(streamed("data/nowhere.txt"), "<none>");
    EXPECT_FALSE(getResourceInfo("data/nowhere.txt", &info));
}

TEST_P(ResourceSearch, PathFormsNameTheSameArchiveEntry) {
    const std::string& dataPath = KSystem::dataPath();
    // These forms use backslashes, a different case, and the data path joined by "/", "\\" or ":".
    // All must name the same archive entry.
    const std::string forms[] = {
        "data/scenes.cfg",
        "data\\scenes.cfg",
        "DATA\\Scenes.CFG",
        dataPath + "/data/scenes.cfg",
        upper(dataPath) + "/data/scenes.cfg",
        dataPath + "\\data\\scenes.cfg",
        dataPath + ":data/scenes.cfg",
    };
    const std::string inArchive = readBytes(tree() / "data/scenes.cfg");
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        KResourceInfo info;
        ASSERT_TRUE(getResourceInfo(form.c_str(), &info));
        EXPECT_TRUE(info.fromArchive);
        EXPECT_EQ(loaded(form), inArchive);
    }
    // A folder whose name merely begins with the data path is another folder.
    KResourceInfo info;
    // The data path is stripped only when a separator follows it.
    EXPECT_FALSE(getResourceInfo((dataPath + "x/data/scenes.cfg").c_str(), &info));
}

TEST_P(ResourceSearch, LooseNamesIgnoreCaseAndTakeBackslashes) {
    EXPECT_EQ(streamed("DATA\\LOOSE_ONLY.TXT"), "only loose\n");
    EXPECT_EQ(loaded("Data/Loose_Only.txt"), "only loose\n");
    EXPECT_EQ(streamed((KSystem::dataPath() + "/data/loose_only.txt").c_str()), "only loose\n");
}

TEST_P(ResourceSearch, TooLongPathsFindNothing) {
    // A 400-character name is longer than any name kept, so neither route finds it.
    const std::string longPath = "data/" + std::string(400, 'a');
    EXPECT_EQ(loaded(longPath), "<none>");
    EXPECT_EQ(streamed(longPath), "<none>");
}

INSTANTIATE_TEST_SUITE_P(
    Archives, ResourceSearch, ::testing::Values("content.tar", "content_secret.zip"),
    [](const auto& info) {
        // Instances are named after the archive up to its first dot, giving "content" and
        // "content_secret".
        return std::string(info.param).substr(0, std::string(info.param).find('.'));
    });

// ---- Mounting ----

using ResourceLayer = ArchiveTest;

TEST_F(ResourceLayer, MountingLogsTheArchiveOrItsAbsence) {
    struct Case {
        const char* file;                  // in the work folder
        std::optional<std::string> bytes;  // none: the file does not exist
        int32_t status;
        const char* message;  // %s stands for the path
    };
    const std::string zip = readBytes(archives() / "content.zip");
    const char* const added13 = "Resource: added archive '%s' with 13 entries";
    const char* const missing = "Resource: missing archive '%s'";
    // Counts are logged with "entry" for one and "entries" otherwise. Two zero blocks alone make a
    // valid empty archive. A missing, empty, short, text or half-cut file is not an archive.
    const Case cases[] = {
        {"content.tar", readBytes(archives() / "content.tar"), K_RESOURCE_OK, added13},
        {"content.zip", zip, K_RESOURCE_OK, added13},
        {"one.tar", tarFile("data/one.txt", "1") + zeroBlock() + zeroBlock(), K_RESOURCE_OK,
         "Resource: added archive '%s' with 1 entry"},
        {"nothing.tar", zeroBlock() + zeroBlock(), K_RESOURCE_OK,
         "Resource: added archive '%s' with 0 entries"},
        {"absent.pak", std::nullopt, K_RESOURCE_ARCHIVE_MISSING, missing},
        {"empty.pak", "", K_RESOURCE_ARCHIVE_MISSING, missing},
        {"short.pak", std::string(100, '\x7f'), K_RESOURCE_ARCHIVE_MISSING, missing},
        {"text.pak", std::string(3000, 'x'), K_RESOURCE_ARCHIVE_MISSING, missing},
        {"cut.zip", zip.substr(0, zip.size() / 2), K_RESOURCE_ARCHIVE_MISSING, missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = work_ / c.file;
        // A case without bytes leaves the file absent.
        if (c.bytes) writeBytes(path, *c.bytes);
        KSystem::clearLogCapture();
        EXPECT_EQ(mountArchive(path.c_str(), ""), c.status);
        char message[1024];
        std::snprintf(message, sizeof message, c.message, path.c_str());
        // On failure, the whole captured log is printed for comparison.
        EXPECT_TRUE(logged(message)) << KSystem::logCapture();
    }
}

TEST_F(ResourceLayer, AFolderIsNoArchive) {
    EXPECT_EQ(mountArchive(work_.c_str(), ""), K_RESOURCE_ARCHIVE_MISSING);
    EXPECT_EQ(lastMountedArchive(), nullptr);
}

// The first archive wins for scenes.cfg, and the second still supplies extra.txt. The last mounted
// archive lists only its own two entries.
TEST_F(ResourceLayer, TheFirstMountedArchiveThatHasTheFileWins) {
    ASSERT_EQ(mountArchive(archivePath("content.tar").c_str(), ""), K_RESOURCE_OK);
    writeBytes(work_ / "second.tar",
               tarFile("data/scenes.cfg", "second\n") + tarFile("data/extra.txt", "extra"));
    ASSERT_EQ(mountArchive((work_ / "second.tar").c_str(), ""), K_RESOURCE_OK);
    EXPECT_EQ(loaded("data/scenes.cfg"), readBytes(tree() / "data/scenes.cfg"));
    EXPECT_EQ(loaded("data/extra.txt"), "extra");
    const std::vector<Listed> expected = {{"data/scenes.cfg", false}, {"data/extra.txt", false}};
    EXPECT_EQ(visited(lastMountedArchive()), expected);
}

// The log repeats the caller's path unchanged, backslashes and case included, and says which
// source answered. Once verbose is off, nothing is logged, not even a failure.
TEST_F(ResourceLayer, VerboseLogsEveryOpenWithTheCallersPath) {
    writeBytes(work_ / "data/loose_only.txt", "only loose\n");
    ASSERT_EQ(mountArchive(archivePath("content.tar").c_str(), ""), K_RESOURCE_OK);
    struct Case {
        bool stream;
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {false, "data\\scenes.cfg", "Resource: opened 'data\\scenes.cfg' (archive)"},
        {false, "data/loose_only.txt", "Resource: opened 'data/loose_only.txt' (filesystem)"},
        {false, "data/nowhere", "Resource: failed to open 'data/nowhere'"},
        {true, "data/loose_only.txt", "Resource: opened 'data/loose_only.txt' (filesystem)"},
        {true, "DATA/twelve.bin", "Resource: opened 'DATA/twelve.bin' (archive)"},
        {true, "data\\nowhere", "Resource: failed to open 'data\\nowhere'"},
    };
    setResourceVerbose(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        KSystem::clearLogCapture();
        c.stream ? streamed(c.path) : loaded(c.path);
        EXPECT_TRUE(logged(c.message)) << KSystem::logCapture();
    }
    setResourceVerbose(false);
    KSystem::clearLogCapture();
    loaded("data/scenes.cfg");
    streamed("data/nowhere");
    EXPECT_EQ(KSystem::logCapture(), "");
}

// A failed open empties the slot, so the file it held before is closed rather than kept.
TEST_F(ResourceLayer, OpenResourceClosesWhatTheSlotHeld) {
    ASSERT_EQ(mountArchive(archivePath("content.zip").c_str(), ""), K_RESOURCE_OK);
    std::unique_ptr<KResourceFile> file;
    ASSERT_EQ(openResource(&file, "data/twelve.bin"), K_RESOURCE_OK);
    EXPECT_EQ(openResource(&file, "data/nowhere"), K_RESOURCE_NOT_FOUND);
    EXPECT_FALSE(file);
}

// unmountAll also drops the loose-file source, so even loose files vanish until
// createDirectArchive runs again. Calling either function twice is harmless.
TEST_F(ResourceLayer, UnmountAllReleasesEverySource) {
    writeBytes(work_ / "data/loose_only.txt", "only loose\n");
    ASSERT_EQ(mountArchive(archivePath("content.tar").c_str(), ""), K_RESOURCE_OK);
    unmountAll();
    EXPECT_EQ(lastMountedArchive(), nullptr);
    EXPECT_EQ(loaded("data/twelve.bin"), "<none>");
    EXPECT_EQ(loaded("data/loose_only.txt"), "<none>");
    unmountAll();  // again: nothing left to release
    createDirectArchive();
    createDirectArchive();
    EXPECT_EQ(loaded("data/loose_only.txt"), "only loose\n");
}

// The file opened before unmountAll still reads all 12 bytes afterwards.
TEST_F(ResourceLayer, OpenFilesOutliveTheirArchive) {
    for (const char* archive : {"content.tar", "content.zip"}) {
        SCOPED_TRACE(archive);
        ASSERT_EQ(mountArchive(archivePath(archive).c_str(), ""), K_RESOURCE_OK);
        std::unique_ptr<KResourceFile> file;
        ASSERT_EQ(openResource(&file, "data/twelve.bin"), K_RESOURCE_OK);
        unmountAll();
        createDirectArchive();
        char bytes[12];
        ASSERT_EQ(file->read(bytes, 12), K_RESOURCE_OK);
        EXPECT_EQ(std::string(bytes, 12), "0123456789AB");
    }
}

// Positions in archive files are signed 32-bit; a seek that would leave that range
// is refused, and reads hold the position at its largest value.
TEST_F(ResourceLayer, ArchivePositionsStayInSigned32BitRange) {
    for (const char* archive : {"content.tar", "content.zip"}) {
        SCOPED_TRACE(archive);
        ASSERT_EQ(mountArchive(archivePath(archive).c_str(), ""), K_RESOURCE_OK);
        auto file = lastMountedArchive()->openFile("data/twelve.bin");
        ASSERT_TRUE(file);
        // A seek far past the 12-byte file is accepted, because only the 32-bit range is checked.
        // The next +2 would pass INT32_MAX and is refused.
        ASSERT_EQ(file->seek(K_SEEK_SET, INT32_MAX - 1), K_RESOURCE_OK);
        EXPECT_EQ(file->seek(K_SEEK_CUR, 2), K_RESOURCE_READ_ERROR);
        char bytes[4];
        // Four bytes from INT32_MAX - 1 would overflow the position, so the read fails and holds
        // the position at INT32_MAX.
        EXPECT_EQ(file->read(bytes, 4), K_RESOURCE_READ_ERROR);
        int32_t position = 0;
        ASSERT_EQ(file->tell(&position), K_RESOURCE_OK);
        EXPECT_EQ(position, INT32_MAX);
        // INT32_MIN itself is accepted, but one step below it is refused.
        ASSERT_EQ(file->seek(K_SEEK_SET, INT32_MIN), K_RESOURCE_OK);
        EXPECT_EQ(file->seek(K_SEEK_CUR, -1), K_RESOURCE_READ_ERROR);
    }
}

// ---- Listings ----

TEST_F(ResourceLayer, VisitListsEveryEntryInArchiveOrder) {
    // The long name is listed cut to 259 of its 300 characters.
    const std::vector<Listed> expected = {
        {"data/", true},
        {"data/Mixed/", true},
        {"data/Mixed/Case.TXT", false},
        {"data/big.txt", false},
        {"data/empty.txt", false},
        {"data/long/", true},
        {kLongFolder, true},
        {kLongName.substr(0, 259), false},
        {"data/scenes.cfg", false},
        {"data/sub/", true},
        {"data/sub/deeper/", true},
        {"data/sub/deeper/leaf.txt", false},
        {"data/twelve.bin", false},
    };
    for (const char* archive : {"content.tar", "content.zip"}) {
        SCOPED_TRACE(archive);
        ASSERT_EQ(mountArchive(archivePath(archive).c_str(), ""), K_RESOURCE_OK);
        EXPECT_EQ(visited(lastMountedArchive()), expected);
        // The callback returns false on its third call, and the visit stops right there.
        int calls = 0;
        lastMountedArchive()->visitEntries(
            [](const char*, bool, void* count) { return ++*static_cast<int*>(count) < 3; }, &calls);
        EXPECT_EQ(calls, 3);
    }
    // A directory source lists no entries.
    EXPECT_TRUE(visited(std::make_unique<KResourceArchiveDirect>().get()).empty());
}

TEST_F(ResourceLayer, ListEntriesGivesTheDirectChildrenOfAFolder) {
    const std::vector<Listed> dataChildren = {
        {"Mixed/", true},      {"big.txt", false}, {"empty.txt", false},  {"long/", true},
        {"scenes.cfg", false}, {"sub/", true},     {"twelve.bin", false},
    };
    // Children are named relative to the folder. A trailing slash is optional and case is ignored.
    // "" lists the top level. A partial name or a file lists nothing but still returns true.
    const std::pair<const char*, std::vector<Listed>> cases[] = {
        {"data", dataChildren},
        {"data/", dataChildren},
        {"DATA/SUB", {{"deeper/", true}}},
        {"data/sub/deeper", {{"leaf.txt", false}}},
        {"", {{"data/", true}}},
        {"dat", {}},
        {"data/twelve.bin", {}},
    };
    for (const char* archive : {"content.tar", "content.zip"}) {
        ASSERT_EQ(mountArchive(archivePath(archive).c_str(), ""), K_RESOURCE_OK);
        for (const auto& [folder, expected] : cases) {
            SCOPED_TRACE(std::string(archive) + ": " + folder);
            std::vector<Listed> children;
            EXPECT_TRUE(lastMountedArchive()->listEntries(folder, collect, &children));
            EXPECT_EQ(children, expected);
        }
        // listEntries returns false when the callback stops it.
        EXPECT_FALSE(lastMountedArchive()->listEntries(
            "data", [](const char*, bool, void*) { return false; }, nullptr));
    }
    std::vector<Listed> none;
    EXPECT_TRUE(KResourceArchiveDirect().listEntries("data", collect, &none));
    EXPECT_TRUE(none.empty());
}

// ---- Long names ----

TEST_F(ResourceLayer, LongNamesOfEachArchiveFormat) {
    // "data/prefixed/" is 14 characters long, which is why substr(14) below takes only the part
    // after it.
    const std::string prefixed = "data/prefixed/" + std::string(90, 'p') + "/name.txt";
    // 8 + 88 + 4 make exactly 100 characters, filling the name field.
    const std::string name100 = "data/v7/" + std::string(88, 'n') + ".txt";
    struct Case {
        const char* archive;
        std::string path;
        const char* content;  // null: not found
    };
    const Case cases[] = {
        // GNU long name: kept to 259 characters, compared over the first 256.
        {"content.tar", kLongName, "long name\n"},
        {"content.tar", kLongName.substr(0, 256) + "-another-ending", "long name\n"},
        {"content.tar", kLongName.substr(0, 255), nullptr},
        // ustar: prefix, "/" and name.
        {"prefix_ustar.tar", prefixed, "prefixed\n"},
        {"prefix_ustar.tar", "DATA/PREFIXED/" + upper(prefixed.substr(14)), "prefixed\n"},
        // A name that fills the 100 bytes of the name field keeps 99 of them.
        {"name100_v7.tar", name100.substr(0, 99), "one hundred\n"},
        {"name100_v7.tar", name100, nullptr},
        // Zip names match at equal length only, so a name past 259 characters never does.
        {"content.zip", kLongName, nullptr},
        {"content.zip", kLongName.substr(0, 259), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + ": " + c.path);
        // Each case starts from a clean state with the loose-file source restored, so only its own
        // archive can answer.
        unmountAll();
        createDirectArchive();
        ASSERT_EQ(mountArchive(archivePath(c.archive).c_str(), ""), K_RESOURCE_OK);
        EXPECT_EQ(loaded(c.path), c.content ? c.content : "<none>");
    }
}

}  // namespace
}  // namespace archive_test
