// Start-up steps of the entry: command line, text keys, folders, language and title.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/ksystem.h"
#include "game/game_builtins.h"
#include "game/hogame.h"
#include "game/startup.h"
#include "game_folder_test.h"
#include "script/startup_names.h"
#include "script/compiler.h"
#include "script/symbol.h"

namespace fs = std::filesystem;

namespace {

// A game folder with a data/ folder, as the current directory and data path.
class GameFolder : public GameFolderTest {
protected:
    // data/ exists before the folder is entered, so relative paths used below, such as
    // data/language.txt, resolve inside this test's own folder.
    void SetUp() override {
        folder_ = freshTestFolder("startup");
        fs::create_directories(folder_ / "data");
        enterGameFolder(folder_);
    }
    // Binary mode keeps CR and LF exactly as the test writes them, which the key-reading tests
    // depend on.
    void write(const char* name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }

    fs::path folder_;
};

}  // namespace

TEST(CommandLine, SplitsAtSingleBlanksAndQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    // Traced: each single blank ends a word, so two blanks give an empty word between them. Quotes
    // keep blanks inside one word, and an unclosed quote runs to the end. A bare pair of quotes
    // gives one empty word, and an empty line gives no words.
    const Case cases[] = {
        {"", {}},
        {"-streaming", {"-streaming"}},
        {"a b", {"a", "b"}},
        {"a  b", {"a", "", "b"}},
        {"\"two words\" c", {"two words", "c"}},
        {"x \"unterminated quote", {"x", "unterminated quote"}},
        {"\"\"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.words) << c.line;
}

TEST(CommandLine, OnlyTheExactWordSelectsStreaming) {
    struct Case {
        std::vector<std::string> words;
        bool streaming;
    };
    // Matching is exact and case-sensitive and may hit at any position among the words; an empty
    // list leaves streaming off.
    const Case cases[] = {
        {{"-x", "-streaming", "y"}, true},
        {{"-Streaming"}, false},
        {{"-streaming2"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        HoGame game;
        applyCommandLine(game, c.words);
        EXPECT_EQ(game.streaming, c.streaming);
    }
}

TEST(Editions, NameTheTitleFolderAndChooseThePassword) {
    // From these cases, the first flag adds Streaming, the second CE and the third Survey, and
    // Survey is left out when CE is set.
    EXPECT_EQ(titleFolderName(false, false, false), "Lumindra - Veilspire");
    EXPECT_EQ(titleFolderName(true, false, true), "Lumindra - Veilspire - Streaming - Survey");
    EXPECT_EQ(titleFolderName(false, true, true), "Lumindra - Veilspire - CE");
    EXPECT_EQ(titleFolderName(true, true, false), "Lumindra - Veilspire - Streaming - CE");

    // All three passwords are 60 characters long, and with both flags set the survey password is
    // chosen.
    const std::string survey = archivePassword(false, true);
    const std::string ce = archivePassword(true, false);
    const std::string standard = archivePassword(false, false);
    EXPECT_EQ(archivePassword(true, true), survey);  // the survey build wins
    for (const std::string& password : {survey, ce, standard}) EXPECT_EQ(password.size(), 60u);
    EXPECT_NE(survey, ce);
    EXPECT_NE(ce, standard);
}

TEST_F(GameFolder, CreatesDeveloperAndTitleFolders) {
    const std::string appData = (folder_ / "appdata").string();
    fs::create_directories(appData);
    // The user folder sits inside a fixed developer folder under appData and is named for the
    // title; calling again when it already exists returns the same path.
    const std::string user = createUserFolders(appData, false, false, true);
    EXPECT_EQ(user, appData + "/Quorvex/Lumindra - Veilspire - Survey");
    EXPECT_TRUE(fs::is_directory(user));
    EXPECT_EQ(createUserFolders(appData, false, false, true), user);  // existing: fine
}

TEST_F(GameFolder, ReadTextKeyTakesTheLastExactMatch) {
    // The file mixes CR LF, LF and lone CR line ends, and its last line has no '=' and no line
    // end.
    write("keys.txt",
          "Title=first\r\ntitle=lower\nTitle = spaced\rTitle=second=part\r\nOther=x\nTitle");
    // Traced: the value is everything after the first '=', and the last matching line wins, so
    // Title gives second=part. Matching is exact and case-sensitive, so "Title " picks the spaced
    // line with its leading blank and title picks lower. A missing key, file, file name or key
    // name gives an empty string.
    EXPECT_EQ(readTextKey("keys.txt", "Title"), "second=part");
    EXPECT_EQ(readTextKey("keys.txt", "Title "), " spaced");  // no trimming
    EXPECT_EQ(readTextKey("keys.txt", "title"), "lower");
    EXPECT_EQ(readTextKey("keys.txt", "Missing"), "");
    EXPECT_EQ(readTextKey("missing.txt", "Title"), "");
    EXPECT_EQ(readTextKey("", "Title"), "");
    EXPECT_EQ(readTextKey("keys.txt", ""), "");

    write("long.txt", "Key=" + std::string(300, 'v') + "\n");
    // A 300-character value comes back cut to 255.
    EXPECT_EQ(readTextKey("long.txt", "Key"), std::string(255, 'v'));
}

TEST_F(GameFolder, LanguageChoosesSuffixTitleFileAndIcon) {
    // language.txt gives the suffix _de, which selects game_title_de.txt and icon 161; with
    // ceEdition set, the TitleCE key is used instead of Title.
    write("data/language.txt", "Language=de\n");
    write("data/game_title_de.txt", "Title=Deutsch\nTitleCE=Sammleredition\n");
    write("data/game_title.txt", "Title=English\n");
    HoGame game;
    game.ceEdition = false;
    readLanguageAndTitle(game);
    EXPECT_EQ(game.languageSuffix, "_de");
    EXPECT_EQ(game.gameTitle, "Deutsch");
    EXPECT_EQ(game.iconId, 161);
    game.ceEdition = true;
    readLanguageAndTitle(game);
    EXPECT_EQ(game.gameTitle, "Sammleredition");

    // An empty language gives no suffix and icon 160. game_title.txt has no TitleCE key, so the CE
    // title falls back to the built-in name, and without CE the title comes from Title.
    write("data/language.txt", "Language=\n");
    readLanguageAndTitle(game);
    EXPECT_EQ(game.languageSuffix, "");
    EXPECT_EQ(game.iconId, 160);
    EXPECT_EQ(game.gameTitle, "Lumindra: Veilspire Collector's Edition");  // no TitleCE key
    game.ceEdition = false;
    readLanguageAndTitle(game);
    EXPECT_EQ(game.gameTitle, "English");
}

TEST(Language, IconsOfTheShippedLanguages) {
    // Only the exact lowercase codes listed map to their own icon; unknown, uppercase or padded
    // codes fall back to 160, as no language does.
    const std::pair<const char*, int32_t> cases[] = {
        {"", 160},  {"de", 161}, {"fr", 162}, {"es", 163}, {"it", 164}, {"nl", 165},
        {"br", 166}, {"jp", 167}, {"ru", 168}, {"DE", 160}, {"pl", 160}, {"de ", 160},
    };
    for (const auto& [code, icon] : cases) EXPECT_EQ(iconIdForLanguage(code), icon) << code;
}

TEST(SplashSlots, HoldTheLogosInShowingOrder) {
    // Slot 0 holds a logo only in the portal edition, while slots 1 and 2 hold the two start-up
    // logos in showing order.
    registerStartupNames();
    HoGame game;
    game.portalEdition = false;
    fillSplashSlots(game);
    EXPECT_EQ(game.splashScreens[0], nullptr);
    ASSERT_NE(game.splashScreens[1], nullptr);
    EXPECT_STREQ(game.splashScreens[1]->name, "data/_interface/splash/_qoz.png");
    EXPECT_STREQ(game.splashScreens[2]->name, "data/_interface/splash/_developer.png");
    game.portalEdition = true;
    fillSplashSlots(game);
    ASSERT_NE(game.splashScreens[0], nullptr);
    EXPECT_STREQ(game.splashScreens[0]->name, "data/portal_logo.png");
}

TEST(GameObject, StartsWithTheDefaultSettings) {
    HoGame game;
    EXPECT_EQ(game.settingFullscreen.type, HoValueType::number);
    EXPECT_EQ(game.settingFullscreen.number, 1.0f);
    EXPECT_EQ(game.settingMusicVolume.number, 0.7f);
    EXPECT_EQ(game.settingAspectRatio.number, 0.0f);
    // A fresh game starts fullscreen with 0.7 volumes, aspect 0, a 1280 by 768 screen, no forced
    // fullscreen (-1) and every options menu flag on.
    EXPECT_EQ(game.screenWidth, 1280);
    EXPECT_EQ(game.screenHeight, 768);
    EXPECT_EQ(game.forceFullscreen, -1);
    EXPECT_TRUE(game.firstWorld);
    for (bool flag : game.optionsMenuFlags) EXPECT_TRUE(flag);
}

TEST(GameObject, ScriptsSeeItsSettingsThroughBoundVariables) {
    HoGame game;
    HoWorld world;
    world.initializeScripts();
    ASSERT_TRUE(installGameBuiltins(world.runtime(), &game));
    HoScript* global = world.runtime()->globalScript.get();
    const std::pair<const char*, HoValue*> cases[] = {
        {"Option_music_volume", &game.settingMusicVolume},
        {"Forced_fullscreen_mode", &game.settingForcedFullscreen},
        {"PARAM3", &game.parameters[3]},
    };
    // Each name resolves to the address of the HoGame field itself, so a script write changes the
    // game's setting directly; PARAM3 maps to parameters[3].
    for (const auto& [name, storage] : cases) {
        EXPECT_EQ(findVariable(global, HO_KIND_PLAIN, intern(name), nullptr, nullptr, false), storage)
            << name;
    }
}
