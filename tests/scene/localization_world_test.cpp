// The world's localization table: the file of the world's language, read when
// the world is brought up, its faults reported with file and line, and the
// scripts' view of it through the local-text commands and Localization_keys[].
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_folder_test.h"
#include "scene/scene_loader.h"
#include "scene_world.h"

namespace fs = std::filesystem;

namespace {

class LocalizationWorldTest : public GameFolderTest {
protected:
    void SetUp() override {
        const fs::path folder = freshTestFolder("localization");
        fs::create_directories(folder / "data");
        write(folder / "data/_localization.txt", "title\t\"Default\"\n");
        write(folder / "data/_localization_fr.txt",
              "; French\ntitle\t\"Titre\"\nbad key\t\"x\"\ntitle\t\"Encore\"\n"
              "long\t\"un\ndeux\"\n");
        enterGameFolder(folder);
    }

    // Written in binary mode so that line endings reach the reader exactly as given.
    static void write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Clearing lines first means the result holds only the reports of this one load.
    std::vector<std::string> loadFor(const char* languageCode) {
        scene.world.setEdition(HoWorldEdition{languageCode, false});
        scene.lines.clear();
        scene.world.loadLocalization();
        return scene.lines;
    }

    SceneWorld scene;
};

TEST_F(LocalizationWorldTest, ReadsTheFileOfTheLanguage) {
    const struct {
        const char* code;
        const char* title;  // "?" when the table has no such key
        size_t keys;
    } cases[] = {{"", "Default", 1}, {"fr", "Titre", 3}, {"xx", "?", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        loadFor(c.code);
        EXPECT_EQ(scene.world.localization().size(), c.keys);
        const std::string script = "init {\n get_local_text %t \"title\"\n print %t\n}\n";
        HoScene* reader = scene.topScene((std::string("reader_") + c.code).c_str());
        EXPECT_EQ(scene.run(reader, script), std::vector<std::string>{c.title});
    }
}

TEST_F(LocalizationWorldTest, ReportsFaultsWithFileAndLine) {
    const std::vector<std::string> lines = loadFor("fr");
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 is a prefix test: the start of the message is pinned and its ending is
    // left free.
    EXPECT_EQ(lines[0].rfind("ERROR in data/_localization_fr.txt, line 3: the key 'bad key'", 0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("ERROR in data/_localization_fr.txt, line 4: the key 'title' was "
                             "defined on line 2 already",
                             0),
              0u)
        << lines[1];
}

TEST_F(LocalizationWorldTest, ScriptsSeeTheTableAndItsKeys) {
    loadFor("fr");
    HoScene* room = scene.topScene("room");
    const std::vector<std::string> printed = scene.run(room, R"(init {
    get_local_text %t "long"
    print %t
    set_local_text "added" "new"
    has_local_text %h "added"
    print ##Localization_keys[].count %h
    for_each %k ##Localization_keys[] {
        print %k
    }
})");
    // "4 1" is the key count after set_local_text adds a fourth key, then has_local_text giving 1;
    // the keys are listed in file order, with the added one last.
    const std::vector<std::string> expected = {"un\ndeux", "4 1", "title", "bad key", "long",
                                               "added"};
    EXPECT_EQ(printed, expected);
    const std::string* added = scene.world.localization().text(intern("added"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(*added, "new");
}

TEST_F(LocalizationWorldTest, BringingTheWorldUpReadsTheTable) {
    scene.world.setEdition(HoWorldEdition{"fr", false});
    // Bringing the world up reads the table of the edition's language on its own, with no
    // loadLocalization call.
    openWorld(scene.world, false, nullptr);
    EXPECT_EQ(scene.world.localization().size(), 3u);
}

}  // namespace
