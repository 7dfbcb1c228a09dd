// System services: path resolution, the log, folders and listing, the shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/ksystem.h"
#include "engine/platform/system.h"

namespace fs = std::filesystem;

namespace {

// Reports whether a path's first component names an existing root folder. Only "tmp" and "home"
// do, so the results below do not depend on the machine.
bool onlyTmpExists(std::string_view first) { return first == "tmp" || first == "home"; }

// Removes anything left from an earlier run before creating the folder empty.
fs::path freshFolder(const char* name) {
    const fs::path folder = fs::path(LUMINDRA_TEST_WORK) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    // Records whether the variable was set and its old value before overwriting it.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    // Puts back the old value, or unsets a variable that did not exist before.
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Keeps the caller's pointer, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace

TEST(ResolvePath, FollowsTheContentAndAbsoluteRules) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // A leading slash, backslash or colon before a folder that is not an existing root still means
    // a content path under the base. Double slashes or backslashes, and drive letters, stay
    // absolute, with backslashes turned into slashes. An empty path gives the base followed by
    // "/".
    const Case cases[] = {
        {"data/a.png", "/game/data/a.png"},
        {"/data/a.png", "/game/data/a.png"},        // content path: no /data at the root
        {"\\data\\a.png", "/game/data/a.png"},
        {":data/a.png", "/game/data/a.png"},
        {"data\\scenes.cfg", "/game/data/scenes.cfg"},
        {"/tmp/save.dat", "/tmp/save.dat"},         // an existing root folder: absolute
        {"/home/u/x", "/home/u/x"},
        {"//srv/share/f", "//srv/share/f"},
        {"\\\\srv\\share\\f", "//srv/share/f"},
        {"D:/x/y.txt", "D:/x/y.txt"},
        {"", "/game/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KSystem::resolvePath(c.path, "/game", onlyTmpExists), c.expected) << c.path;
    }
}

TEST(ResolvePath, CutsToTheLongestPath) {
    const std::string longName(400, 'a');
    // 400 characters after "/game/" are cut to kMaxPath, keeping the beginning.
    const std::string resolved = KSystem::resolvePath(longName, "/game", onlyTmpExists);
    EXPECT_EQ(resolved.size(), KSystem::kMaxPath);
    EXPECT_EQ(resolved.substr(0, 7), "/game/a");
}

TEST(ResolvePath, UsesTheRealRootForAbsolutePaths) {
    // Without a base and a folder check, the real data path and the real root folders are used.
    EXPECT_EQ(KSystem::resolvePath("/tmp/x"), "/tmp/x");
    EXPECT_EQ(KSystem::resolvePath("/no-such-root-folder-here/a.png"),
              KSystem::dataPath() + "/no-such-root-folder-here/a.png");
}

TEST(SlashConversion, ChangesEverySeparatorInPlace) {
    std::string text = "a/b\\c/d";
    // Returns 7 for this 7-character text, which holds 3 separators.
    EXPECT_EQ(KSystem::toBackslashes(text), 7u);
    EXPECT_EQ(text, "a\\b\\c\\d");
    KSystem::toForwardSlashes(text);
    EXPECT_EQ(text, "a/b/c/d");
}

TEST(SystemDescription, NamesKernelReleaseAndDistribution) {
    // The kernel version "6.1.0-18-amd64" gives "6.1" and build 0 from its third number. An empty
    // distribution name gives "Linux" in the parentheses.
    EXPECT_EQ(KSystem::describeSystem("Linux", "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm)"),
              "Linux 6.1 build 0 (Debian GNU/Linux 12 (bookworm))");
    EXPECT_EQ(KSystem::describeSystem("Linux", "5.15.3", ""), "Linux 5.15 build 3 (Linux)");
}

TEST(Log, LineCarriesTheTimeAndEndsInALineFeed) {
    // The hours, minutes and seconds are zero-padded to two digits.
    EXPECT_EQ(KSystem::formatLogLine(9, 5, 3, "System: hello"), "09:05:03: System: hello\n");
    const std::string message(3000, 'm');
    // The whole line, time and line feed included, is capped at kMaxLogLine.
    EXPECT_EQ(KSystem::formatLogLine(1, 2, 3, message.c_str()).size(), KSystem::kMaxLogLine);
}

TEST(Log, CutsMessagesAndFillsTheCaptureToItsLimit) {
    // The capture is shared by the whole process, so it is emptied first and again at the end.
    KSystem::clearLogCapture();
    const std::string longMessage(5000, 'x');
    KSystem::logMessage("%s", longMessage.c_str());
    std::string capture = KSystem::logCapture();
    // "HH:MM:SS: " + 2047 characters + "\n"
    ASSERT_EQ(capture.size(), 10u + KSystem::kMaxLogMessage + 1);
    EXPECT_EQ(capture.substr(10, 5), "xxxxx");
    EXPECT_EQ(capture.back(), '\n');

    // Five more full lines overflow the capture. It keeps bytes up to kLogCaptureSize, and once it
    // is full later messages are dropped entirely.
    for (int i = 0; i < 5; ++i) KSystem::logMessage("%s", longMessage.c_str());
    capture = KSystem::logCapture();
    EXPECT_EQ(capture.size(), KSystem::kLogCaptureSize);  // the last line only partly
    KSystem::logMessage("Game: dropped");
    EXPECT_EQ(KSystem::logCapture().find("dropped"), std::string::npos);
    KSystem::clearLogCapture();
}

TEST(Log, LinesFromManyThreadsStayWhole) {
    const fs::path folder = freshFolder("log_threads");
    const std::string file = (folder / "log.txt").string();
    ASSERT_TRUE(KSystem::attachLogFile(file.c_str()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // Four threads write 200 lines each, 800 in all. Each line must end in " end" and have
            // the time's colon at index 2, which shows that writes from different threads do not
            // interleave within a line.
            for (int i = 0; i < 200; ++i) KSystem::logMessage("Sound: thread %d line %d end", t, i);
        });
    }
    for (std::thread& thread : threads) thread.join();
    KSystem::detachLogFile();

    std::ifstream in(file);
    std::string line;
    int threadLines = 0;
    while (std::getline(in, line)) {
        if (line.find("Sound: thread") == std::string::npos) continue;
        ++threadLines;
        EXPECT_EQ(line.substr(line.size() - 4), " end") << line;
        EXPECT_EQ(line[2], ':');
    }
    EXPECT_EQ(threadLines, 800);
}

TEST(Log, AttachedFileStartsWithTheCapturedLines) {
    KSystem::clearLogCapture();
    KSystem::logMessage("Game: before the file");
    const fs::path folder = freshFolder("log_attach");
    const std::string file = (folder / "log.txt").string();
    // Attaching writes out the lines captured so far, so the earlier message comes before the
    // later one.
    ASSERT_TRUE(KSystem::attachLogFile(file.c_str()));
    KSystem::logMessage("Game: after the file");
    KSystem::detachLogFile();

    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t before = text.find("Game: before the file");
    ASSERT_NE(before, std::string::npos);
    EXPECT_GT(text.find("Game: after the file"), before);
    // A file under a root folder that does not exist cannot be attached.
    EXPECT_FALSE(KSystem::attachLogFile("/no-such-root-folder-here/log.txt"));
    KSystem::clearLogCapture();
}

TEST(ListDirectory, ReportsEveryEntryAndStopsWhenAsked) {
    const fs::path folder = freshFolder("listing");
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "file.txt") << "x";

    std::set<std::pair<std::string, bool>> seen;
    KSystem::listDirectory(
        folder.c_str(),
        [](const char* name, bool isFolder, void* user) {
            // The user pointer carries the set that collects name and folder-flag pairs; returning
            // true continues the listing.
            static_cast<std::set<std::pair<std::string, bool>>*>(user)->insert({name, isFolder});
            return true;
        },
        &seen);
    const std::set<std::pair<std::string, bool>> expected = {
        {".", true}, {"..", true}, {"sub", true}, {"file.txt", false}};
    EXPECT_EQ(seen, expected);

    int calls = 0;
    KSystem::listDirectory(
        folder.c_str(),
        [](const char*, bool, void* user) {
            ++*static_cast<int*>(user);
            // Returning false stops the listing after the first entry.
            return false;
        },
        &calls);
    EXPECT_EQ(calls, 1);
    // Called only to show that a missing folder returns, even with a null callback.
    KSystem::listDirectory((folder / "missing").c_str(), nullptr, nullptr);
}

TEST(UserFolders, FollowTheXdgSettings) {
    const fs::path home = freshFolder("home");
    // Each ScopedEnv is restored when it leaves scope, in reverse order, so HOME is put back last.
    ScopedEnv homeEnv("HOME", home.string());
    {
        ScopedEnv data("XDG_DATA_HOME", (home / "xdg-data").string());
        // An absolute XDG_DATA_HOME is used as it stands and created if needed.
        EXPECT_EQ(KSystem::appDataFolder(), (home / "xdg-data").string());
        EXPECT_TRUE(fs::is_directory(home / "xdg-data"));
    }
    {
        ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
        // A relative XDG_DATA_HOME is ignored in favour of $HOME/.local/share.
        EXPECT_EQ(KSystem::appDataFolder(), (home / ".local/share").string());
    }
    ScopedEnv config("XDG_CONFIG_HOME", (home / "cfg").string());
    // With no user-dirs.dirs in XDG_CONFIG_HOME, Documents under HOME is used.
    EXPECT_EQ(KSystem::documentsFolder(), (home / "Documents").string());
    fs::create_directories(home / "cfg");
    std::ofstream(home / "cfg/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    // XDG_DOCUMENTS_DIR from that file is read with $HOME expanded, and the folder it names is
    // created.
    EXPECT_EQ(KSystem::documentsFolder(), (home / "Papers").string());
    EXPECT_TRUE(fs::is_directory(home / "Papers"));
}

TEST(OpenUrl, RefusesTextThatIsNotOneUrl) {
    EXPECT_FALSE(KSystem::openUrl(nullptr));
    EXPECT_FALSE(KSystem::openUrl(""));
    EXPECT_FALSE(KSystem::openUrl("--help"));
    // Refused: null, empty text, text that begins with a dash, and a 300-character string.
    EXPECT_FALSE(KSystem::openUrl(std::string(300, 'a').c_str()));
}

TEST(LocalFiles, OpenByUtf8NameAndCreateFolders) {
    const fs::path folder = freshFolder("local_files");
    // A non-ASCII UTF-8 name; u8path is used to check it on disk.
    const std::string name = (folder / "Größe ✓.txt").string();
    std::FILE* file = KSystem::openLocalFile(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(fs::exists(fs::u8path(name)));
    const std::string sub = (folder / "sub").string();
    EXPECT_TRUE(KSystem::createFolder(sub.c_str()));
    EXPECT_TRUE(KSystem::createFolder(sub.c_str()));  // existing: no error
    // A folder whose parent is missing is not created, so createFolder does not create parents.
    EXPECT_FALSE(KSystem::createFolder((folder / "no/such/parent").c_str()));
}

TEST(LargeBlocks, AreAlignedZeroFilledAndWholeWhateverTheSize) {
    // 1 byte, exactly one page, and one byte over, which round up to 1, 1 and 2 pages.
    for (const size_t bytes : {size_t{1}, platform::kLargePageBytes, platform::kLargePageBytes + 1}) {
        auto* block = static_cast<unsigned char*>(platform::allocateLargeBlock(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % platform::kLargePageBytes, 0u);
        // Every byte of the rounded-up size is there, and starts as zero.
        const size_t size = (bytes + platform::kLargePageBytes - 1) / platform::kLargePageBytes *
                            platform::kLargePageBytes;
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[size - 1], 0);
        // Writing the last byte of the rounded size shows that the whole size is usable; the block
        // is freed with the size that was asked for.
        block[size - 1] = 1;
        platform::freeLargeBlock(block, bytes);
    }
}
