// The player's options file, the game properties and the streaming configuration:
// reading with clamps, forced modes and option flags, the exact written form,
// writes that fail leaving the old file, damaged property files, the script
// commands, and the streaming configuration's parts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/ksystem.h"
#include "engine/platform/durable_file.h"
#include "game/game_builtins.h"
#include "game/hogame.h"
#include "game/options.h"
#include "persist/save_stream.h"
#include "scene/world.h"
#include "script/compiler.h"
#include "script/parser.h"
#include "script/symbol.h"
#include "game_folder_test.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// The exact text formatOptions gives for a new HoGame: each line ends in CR LF and volumes carry
// three decimals, so 0.7 is written as 0.700. The failed-write tests compare the file on disk
// against it to show the old content survived.
const char kDefaultOptions[] =
    "fullscreen=1\r\naspectratio=0\r\nhardware_cursor=0\r\n"
    "music=0.700\r\nambient=0.700\r\nsfx=0.700\r\nvoice=0.700\r\n";

// A new, empty player folder for the running test.
fs::path freshPlayerFolder() {
    // The folder is named suite.test so no two tests share a player folder; a slash in a test name
    // would otherwise open a nested path.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    const fs::path folder = fs::path(LUMINDRA_TEST_WORK) / "options" / name;
    // Removing it first means each run starts with no options.cfg or game.sav left over from an
    // earlier run.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Every durable write of the test fails this way until the guard goes.
struct WriteFault {
    // The fault is set for the whole process, so one guard at a time is meant to live; the
    // destructor restores kNone even when an ASSERT ends the test early, so later writes in other
    // tests go through normally.
    explicit WriteFault(platform::DurableWriteFault fault) {
        platform::setDurableWriteFaultForTesting(fault);
    }
    ~WriteFault() { platform::setDurableWriteFaultForTesting(platform::DurableWriteFault::kNone); }
};

// Three stages a durable write can fail at: no room on disk, a failed sync and a failed final
// rename. The tests loop over all three and expect the same outcome from each.
constexpr platform::DurableWriteFault kWriteFaults[] = {
    platform::DurableWriteFault::kDiskFull,
    platform::DurableWriteFault::kSyncFails,
    platform::DurableWriteFault::kRenameFails,
};

// The log lines written while `action` ran.
template <typename Action>
std::string loggedBy(Action action) {
    // Clearing first keeps lines from earlier work out of the returned text, so a find() on it
    // only matches what the action logged.
    KSystem::clearLogCapture();
    action();
    return KSystem::logCapture();
}

// ---- options.cfg ----

TEST(OptionsFile, LinesSetTheirSettingsClampedToTheirRanges) {
    // Each case names its setting by a pointer to member, so one loop checks every setting.
    // Traced: fullscreen=5 clamps to 2, -1 to 0, and 1.9 becomes 1; aspectratio=2x reads the
    // leading 2; music=abc and an empty value give 0; 1e-9 reads only the 1. A key must match
    // exactly, case included, with nothing between it and '='. CR, LF and CR LF each end a line,
    // and a later line overrides an earlier one.
    const struct {
        const char* text;
        HoValue HoGame::*setting;
        float expected;
    } cases[] = {
        {"fullscreen=0", &HoGame::settingFullscreen, 0},
        {"fullscreen=5", &HoGame::settingFullscreen, 2},
        {"fullscreen=-1", &HoGame::settingFullscreen, 0},
        {"fullscreen=1.9", &HoGame::settingFullscreen, 1},
        {"fullscreen=99999999999999999999999", &HoGame::settingFullscreen, 2},
        {"fullscreen=", &HoGame::settingFullscreen, 0},
        {"aspectratio=2x", &HoGame::settingAspectRatio, 2},
        {"hardware_cursor=7", &HoGame::settingHardwareCursor, 1},
        {"music=1.5", &HoGame::settingMusicVolume, 1},
        {"music=abc", &HoGame::settingMusicVolume, 0},
        {"music=-0.5", &HoGame::settingMusicVolume, 0},
        {"music=0.25", &HoGame::settingMusicVolume, 0.25f},
        {"music=.5", &HoGame::settingMusicVolume, 0.5f},
        {"ambient=1e-9", &HoGame::settingAmbientVolume, 1},  // no exponents: 1
        {"sfx=0.125", &HoGame::settingSfxVolume, 0.125f},
        {"voice=0.5\r\nvoice=0.25", &HoGame::settingVoiceVolume, 0.25f},  // the later wins
        {"sfx=3", &HoGame::settingSfxVolume, 1},
        {"music=0.1\rmusic=0.2\nmusic=0.3\r\n", &HoGame::settingMusicVolume, 0.3f},
        // Not a line of a setting: the default stays.
        {"music =0.1", &HoGame::settingMusicVolume, 0.7f},
        {"Music=0.1", &HoGame::settingMusicVolume, 0.7f},
        {"music0.1\n\n=\n\xff\xfe=1", &HoGame::settingMusicVolume, 0.7f},
    };
    // A fresh HoGame per case keeps the 0.7 default visible when a line is rejected, and the type
    // check shows that a rejected or clamped value still stays a number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HoGame game;
        applyOptionsText(game, c.text);
        EXPECT_EQ((game.*c.setting).type, HoValueType::number);
        EXPECT_FLOAT_EQ((game.*c.setting).number, c.expected);
    }
    // A hundred thousand digits overflow any float; the read must still clamp to 1 rather than
    // fail or keep the default.
    HoGame huge;
    applyOptionsText(huge, "music=" + std::string(100000, '9'));
    EXPECT_FLOAT_EQ(huge.settingMusicVolume.number, 1);
}

// With the music flag off, the file's music line is skipped while the sfx line is applied, yet
// formatOptions still writes music, here as the 0.700 default.
TEST(OptionsFile, AnOptionTheMenuDoesNotOfferIsNotReadButIsWritten) {
    HoGame game;
    game.optionsMenuFlags[kOptionMusicVolume] = false;
    applyOptionsText(game, "music=0.2\r\nsfx=0.2\r\n");
    EXPECT_FLOAT_EQ(game.settingMusicVolume.number, 0.7f);
    EXPECT_FLOAT_EQ(game.settingSfxVolume.number, 0.2f);
    EXPECT_NE(formatOptions(game).find("\r\nmusic=0.700\r\n"), std::string::npos);
}

// Forced modes beat the file: forceFullscreen 0 replaces the file's 2, and forceCustomCursor 1
// turns hardware_cursor from 1 to 0, while aspectratio 1 comes from the file. The logged music
// value shows the three-decimal form, 0.2504 appearing as 0.250.
TEST(OptionsFile, ForcedModesOverrideTheFileAndTheSettingsAreLogged) {
    const fs::path folder = freshPlayerFolder();
    testfiles::writeBytes(folder / "options.cfg",
                          "fullscreen=2\nhardware_cursor=1\naspectratio=1\nmusic=0.2504\n");
    HoGame game;
    game.userFolder = folder.string();
    game.forceFullscreen = 0;
    game.forceCustomCursor = 1;
    const std::string log = loggedBy([&] { readOptions(game); });
    EXPECT_NE(log.find(": Game: fullscreen=0, aspectratio=1, hardware_cursor=0, music=0.250, "
                       "ambient=0.700, sfx=0.700, voice=0.700\n"),
              std::string::npos)
        << log;

    // Without a file the forced modes still apply; halves round away from zero.
    HoGame bare;
    // No userFolder is set, so readOptions finds no file; forceAspectRatio still sets 2, and the
    // log shows 0.5 rounded to 1 and -0.5 to -1.
    bare.forceAspectRatio = 2;
    bare.settingFullscreen = numberValue(0.5f);
    bare.settingHardwareCursor = numberValue(-0.5f);
    const std::string bareLog = loggedBy([&] { readOptions(bare); });
    EXPECT_FLOAT_EQ(bare.settingAspectRatio.number, 2);
    EXPECT_NE(bareLog.find(": Game: fullscreen=1, aspectratio=2, hardware_cursor=-1, "),
              std::string::npos)
        << bareLog;
}

TEST(OptionsFile, IsWrittenWholeAndReadBack) {
    const fs::path folder = freshPlayerFolder();
    HoGame game;
    game.userFolder = folder.string();
    // Before any change the formatted text equals kDefaultOptions byte for byte.
    EXPECT_EQ(formatOptions(game), kDefaultOptions);
    ASSERT_TRUE(writeOptions(game));
    EXPECT_EQ(testfiles::readBytes(folder / "options.cfg"), kDefaultOptions);

    // Written values are rounded for the file: aspect 1.5 is stored as 2 and voice 0.0625 as
    // 0.062. Reading that file back must format identically to the game that wrote it.
    game.settingFullscreen = numberValue(0);
    game.settingAspectRatio = numberValue(1.5f);
    game.settingVoiceVolume = numberValue(0.0625f);
    ASSERT_TRUE(writeOptions(game));
    HoGame again;
    again.userFolder = folder.string();
    readOptions(again);
    EXPECT_EQ(formatOptions(again), formatOptions(game));
    EXPECT_EQ(testfiles::readBytes(folder / "options.cfg"),
              "fullscreen=0\r\naspectratio=2\r\nhardware_cursor=0\r\nmusic=0.700\r\n"
              "ambient=0.700\r\nsfx=0.700\r\nvoice=0.062\r\n");
    // Only options.cfg may remain, so a successful durable write leaves no temporary file behind.
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename(), "options.cfg");  // no temporary file left
    }
}

TEST(OptionsFile, AFailedWriteKeepsTheOldFile) {
    const fs::path folder = freshPlayerFolder();
    HoGame game;
    game.userFolder = folder.string();
    // A first good write puts the defaults on disk, so each faulted write below must leave exactly
    // kDefaultOptions there.
    ASSERT_TRUE(writeOptions(game));
    game.settingMusicVolume = numberValue(0.1f);
    for (const platform::DurableWriteFault fault : kWriteFaults) {
        SCOPED_TRACE(int(fault));
        const WriteFault guard(fault);
        EXPECT_FALSE(writeOptions(game));
        EXPECT_EQ(testfiles::readBytes(folder / "options.cfg"), kDefaultOptions);
        // A failed write still leaves the in-memory setting at the new 0.1; only the file keeps
        // the old value.
        EXPECT_FLOAT_EQ(game.settingMusicVolume.number, 0.1f);
    }
    // Without a userFolder there is nowhere to write, and writeOptions reports failure.
    HoGame noFolder;
    EXPECT_FALSE(writeOptions(noFolder));
}

// ---- game.sav ----

TEST(GameProperties, RoundTripInOrderWithOneRecordPerKey) {
    const fs::path folder = freshPlayerFolder();
    HoGame game;
    game.userFolder = folder.string();
    // visits is set twice and gone gets the none value. The list still holds three records: visits
    // keeps its first place with the later 4.5, and a none value is recorded rather than dropped.
    setGameProperty(game, intern("visits"), numberValue(3));
    setGameProperty(game, intern("name"), intern("Ada")->asValue);
    setGameProperty(game, intern("visits"), numberValue(4.5f));
    setGameProperty(game, intern("gone"), kNoneValue);
    ASSERT_EQ(game.gameProperties.size(), 3u);
    ASSERT_TRUE(writeGameProperties(game, 12345));

    HoGame again;
    again.userFolder = folder.string();
    readGameProperties(again);
    ASSERT_EQ(again.gameProperties.size(), 3u);
    // After reading, the records keep the order they were first set in. A string property has
    // number 0 plus its symbol, and the none property has neither.
    const struct {
        const char* key;
        float number;
        const char* string;
    } expected[] = {{"visits", 4.5f, nullptr}, {"name", 0, "Ada"}, {"gone", 0, nullptr}};
    for (size_t i = 0; i < 3; ++i) {
        const HoGame::GameProperty& p = again.gameProperties[i];
        EXPECT_EQ(p.key, intern(expected[i].key));
        EXPECT_EQ(p.number, expected[i].number);
        EXPECT_EQ(p.string, expected[i].string ? intern(expected[i].string) : nullptr);
    }
    // Setting a number over a string property clears its string, and a key that was never set
    // finds nullptr.
    setGameProperty(again, intern("name"), numberValue(2));
    EXPECT_EQ(findGameProperty(again, intern("name"))->string, nullptr);
    EXPECT_EQ(findGameProperty(again, intern("absent")), nullptr);
}

// The bytes of a game.sav holding one property, written with `userVersion`.
std::string propertyFile(const fs::path& path, int32_t userVersion) {
    // Writes one record straight through HoSaveStream: the key k, the number 1 and a null string
    // symbol, then a null key that ends the list, stopping there without a closing checkpoint. It
    // writes to `path`, so callers must put their own bytes there afterwards.
    HoSaveStream stream;
    EXPECT_TRUE(stream.openForWriting(path.string(), userVersion, 7));
    HoSymbol* key = intern("k");
    HoSymbol* none = nullptr;
    float number = 1;
    EXPECT_TRUE(stream.serializeSymbol(&key) && stream.serializeFloat(&number) &&
                stream.serializeSymbol(&none) && stream.serializeSymbol(&none));
    EXPECT_TRUE(stream.close());
    return testfiles::readBytes(path);
}

TEST(GameProperties, ADamagedOrNewerFileGivesNoPropertiesAndStays) {
    const fs::path folder = freshPlayerFolder();
    const fs::path path = folder / "game.sav";
    HoGame writer;
    writer.userFolder = folder.string();
    setGameProperty(writer, intern("k"), numberValue(1));
    ASSERT_TRUE(writeGameProperties(writer, 99));
    const std::string good = testfiles::readBytes(path);
    std::string flipped = good;
    flipped[22] ^= 0x01;  // inside the number
    // Each case is written over game.sav in turn. The newer-version file comes from propertyFile
    // with one more than kGamePropertiesVersion, and its log names the version it found.
    const struct {
        const char* name;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"cut in a record", good.substr(0, good.size() - 9), "is damaged"},
        {"cut in the header", good.substr(0, 10), "is damaged"},
        {"a changed byte", flipped, "is damaged"},
        {"garbage", std::string(40, 'x'), "is damaged"},
        {"a newer version", propertyFile(path, kGamePropertiesVersion + 1), "is of version 97.96"},
    };
    // game starts with the writer's property, so an empty list proves the read cleared it. The
    // file must also stay byte for byte as it was: a bad file is reported, not removed or
    // rewritten.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testfiles::writeBytes(path, c.bytes);
        HoGame game;
        game.userFolder = folder.string();
        game.gameProperties = writer.gameProperties;
        const std::string log = loggedBy([&] { readGameProperties(game); });
        EXPECT_TRUE(game.gameProperties.empty());
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(testfiles::readBytes(path), c.bytes);
    }
    // A file that ends at the null key, with no closing checkpoint, is read.
    testfiles::writeBytes(path, propertyFile(path, kGamePropertiesVersion));
    HoGame plain;
    plain.userFolder = folder.string();
    readGameProperties(plain);
    EXPECT_EQ(plain.gameProperties.size(), 1u);
}

TEST(GameProperties, AFailedWriteKeepsTheOldFileAndTheList) {
    // The same pattern as for options.cfg, applied to game.sav.
    const fs::path folder = freshPlayerFolder();
    HoGame game;
    game.userFolder = folder.string();
    setGameProperty(game, intern("k"), numberValue(1));
    ASSERT_TRUE(writeGameProperties(game, 1));
    const std::string old = testfiles::readBytes(folder / "game.sav");
    setGameProperty(game, intern("k"), numberValue(2));
    for (const platform::DurableWriteFault fault : kWriteFaults) {
        SCOPED_TRACE(int(fault));
        const WriteFault guard(fault);
        EXPECT_FALSE(writeGameProperties(game, 1));
        EXPECT_EQ(testfiles::readBytes(folder / "game.sav"), old);
        // The list keeps the new 2 even though the file still holds the value 1 from the first
        // write.
        EXPECT_EQ(findGameProperty(game, intern("k"))->number, 2);
    }
}

// ---- The script commands ----

// A world with the game's built-ins over `game`, running `text` as the init
// body of the root scene and collecting what it prints.
std::vector<std::string> runScript(HoGame& game, const std::string& text) {
    // Each call builds its own world, so variables and script state do not carry over between
    // calls; only the HoGame passed in, and the files in its userFolder, persist.
    HoWorld world;
    world.initializeScripts();
    EXPECT_TRUE(installGameBuiltins(world.runtime(), &game));
    std::vector<std::string> lines;
    // Printed lines reach the vector through the void pointer passed as user data; the bool
    // argument is ignored here.
    world.setScriptOutput(
        [](const std::string& line, bool, void* out) {
            static_cast<std::vector<std::string>*>(out)->push_back(line);
        },
        &lines);
    HoScriptRuntime* runtime = world.runtime();
    // Both sources are registered empty before the game source is compiled.
    runtime->addSource(intern("common_all"), "");
    runtime->addSource(intern("common_all_post"), "");
    HoScript* global = world.rootScene()->script;
    // The test text is wrapped in an init block of the source named game, compiled into the root
    // scene's script and run once by runInitBodies.
    compileSceneScript(global, runtime->addSource(intern("game"), "init {\n" + text + "}\n"));
    runInitBodies(global);
    return lines;
}

TEST(OptionCommands, SettersConvertTheirValuesAndHonourForcedModes) {
    HoGame game;
    // Both modes are forced before the script runs, so the aspect ratio and hardware cursor
    // setters below have no visible effect.
    game.forceAspectRatio = 2;
    game.forceCustomCursor = 1;
    const std::vector<std::string> lines = runScript(game,
        "set_option_fullscreen_mode 1.5\n"
        "set_option_aspect_ratio 0\n"
        "set_option_hardware_cursor 1\n"
        "set_option_music_volume 0.25\n"
        "set_option_ambient_volume \"loud\"\n"
        "set_option_sound_volume 0.5\n"
        "set_option_voice_volume 1\n"
        "print ##Option_fullscreen_mode ##Option_aspect_ratio ##Option_hardware_cursor\n"
        "print ##Option_music_volume ##Option_ambient_volume ##Option_sound_volume "
        "##Option_voice_volume\n"
        "set_option_fullscreen_mode \"x\"\n"
        "print ##Option_fullscreen_mode ##Options_Menu_Button_Enabled\n");
    // Traced: fullscreen 1.5 rounds to 2; aspect stays at the forced 2; the hardware cursor shows
    // 0 under the forced custom cursor; the string "loud" sets ambient to 0; sound 0.5 prints as
    // 0.50. The string "x" leaves fullscreen at 2, and the options button flag prints 1.
    EXPECT_EQ(lines, (std::vector<std::string>{"2 2 0", "0.25 0 0.50 1", "2 1"}));
    EXPECT_FLOAT_EQ(game.settingMusicVolume.number, 0.25f);
}

TEST(OptionCommands, SaveAndLoadOptionsReportThroughSaveResult) {
    const fs::path folder = freshPlayerFolder();
    HoGame game;
    game.userFolder = folder.string();
    std::vector<std::string> lines = runScript(game,
        "print ##SaveResult\n"
        "set_option_music_volume 0.5\n"
        "save_options\n"
        "print ##SaveResult\n"
        "set_option_music_volume 0.1\n"
        "load_options\n"
        "print ##Option_music_volume\n");
    // SaveResult reads 0 both before any save and after a good one, and load_options replaces the
    // 0.1 held in memory with the file's 0.5.
    EXPECT_EQ(lines, (std::vector<std::string>{"0", "0", "0.50"}));
    EXPECT_NE(testfiles::readBytes(folder / "options.cfg").find("\r\nmusic=0.500\r\n"),
              std::string::npos);

    // The guard lasts for the rest of the test, so this save fails at the rename: SaveResult
    // becomes -1 and the file still says 0.500.
    const WriteFault guard(platform::DurableWriteFault::kRenameFails);
    lines = runScript(game, "set_option_music_volume 0.9\nsave_options\nprint ##SaveResult\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"-1"}));
    EXPECT_NE(testfiles::readBytes(folder / "options.cfg").find("\r\nmusic=0.500\r\n"),
              std::string::npos);
}

TEST(OptionCommands, GamePropertiesAreKeptInGameSav) {
    const fs::path folder = freshPlayerFolder();
    HoGame game;
    game.userFolder = folder.string();
    std::vector<std::string> lines = runScript(game,
        "set #v 5\n"
        "get_game_property \"name\" #v\n"
        "print #v\n"
        "set_game_property \"name\" \"Ada\"\n"
        "set_game_property \"count\" 3\n"
        "set_game_property \"count\" 4\n"
        "set_game_property 7 8\n"
        "get_game_property \"name\" #v\n"
        "get_game_property \"count\" #w\n"
        "print #v #w ##SaveResult\n");
    // get_game_property on an unset key makes #v print "?". The numeric key 7 adds no record, so
    // only name and count remain, count once with the later 4. A SaveResult of 0 shows the setter
    // wrote game.sav.
    EXPECT_EQ(lines, (std::vector<std::string>{"?", "Ada 4 0"}));
    ASSERT_EQ(game.gameProperties.size(), 2u);

    // A new HoGame reading the same folder sees count 4, so the value reached the disk.
    HoGame restarted;
    restarted.userFolder = folder.string();
    readGameProperties(restarted);
    lines = runScript(restarted, "get_game_property \"count\" #w\nprint #w\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"4"}));

    const WriteFault guard(platform::DurableWriteFault::kDiskFull);
    lines = runScript(restarted,
                      "set_game_property \"count\" 9\nget_game_property \"count\" #w\n"
                      "print #w ##SaveResult\n");
    // Under the disk-full fault the new 9 is still kept in memory and read back, while SaveResult
    // reports -1.
    EXPECT_EQ(lines, (std::vector<std::string>{"9 -1"}));
}

// ---- streaming_config.xml ----

TEST(StreamingConfig, SetsTheOptionFlagsAndForcedModes) {
    HoGame game;
    // The two elements set to 0 clear the two flags expected false, and the spaces around the 0
    // are accepted; VoiceVolumeEnabled 2 leaves its flag set. ForceFullScreen 1 forces fullscreen,
    // an empty ForceAspectRatio gives 0, and the absent ForceCustomCursor stays at -1.
    applyStreamingConfig(game, R"(<?xml version="1.0"?>
<StreamingServiceConfiguration>
  <UserInterfaceConfiguration>
    <OptionsMenuButton enabled="1">
      <MusicVolumeEnabled>0</MusicVolumeEnabled>
      <ExternalLinksEnabled> 0 </ExternalLinksEnabled>
      <VoiceVolumeEnabled>2</VoiceVolumeEnabled>
    </OptionsMenuButton>
  </UserInterfaceConfiguration>
  <ForceFullScreen>1</ForceFullScreen>
  <ForceAspectRatio></ForceAspectRatio>
</StreamingServiceConfiguration>)");
    const bool expected[HoGame::kOptionsMenuFlags] = {true, true, true, true, false,
                                                      true, true, true, false};
    for (int i = 0; i < HoGame::kOptionsMenuFlags; ++i) {
        EXPECT_EQ(game.optionsMenuFlags[i], expected[i]) << i;
    }
    EXPECT_EQ(game.forceFullscreen, 1);
    EXPECT_EQ(game.forceAspectRatio, 0);
    EXPECT_EQ(game.forceCustomCursor, -1);
}

TEST(StreamingConfig, ADisabledButtonIgnoresItsOptions) {
    HoGame game;
    // With enabled="0" the button's own flag goes false, and the FullScreenEnabled inside it is
    // not applied, so that flag stays true.
    applyStreamingConfig(game,
                         "<StreamingServiceConfiguration><UserInterfaceConfiguration>"
                         "<OptionsMenuButton enabled=\"0\"><FullScreenEnabled>0"
                         "</FullScreenEnabled></OptionsMenuButton>"
                         "</UserInterfaceConfiguration></StreamingServiceConfiguration>");
    EXPECT_FALSE(game.optionsMenuFlags[kOptionsButton]);
    EXPECT_TRUE(game.optionsMenuFlags[kOptionFullscreen]);
}

TEST(StreamingConfig, OtherDocumentsChangeNothing) {
    // An empty text, another root element, an unclosed document and plain text each leave
    // forceFullscreen at its -1 default. The second holds a ForceFullScreen that must not count
    // outside the expected root.
    for (const char* xml : {"", "<Other><ForceFullScreen>1</ForceFullScreen></Other>",
                            "<StreamingServiceConfiguration><ForceFullScreen>1",
                            "not xml at all"}) {
        SCOPED_TRACE(xml);
        HoGame game;
        applyStreamingConfig(game, xml);
        EXPECT_EQ(game.forceFullscreen, -1);
    }
}

TEST(StreamingConfig, FillsCursorOverridesAndSplashSlots) {
    HoGame game;
    // Slot 1 starts with another image, so the check below shows the config replaces it.
    game.splashScreens[1] = intern("data/old.png");
    // Traced: visible="0" gives false, "x" gives true, and a missing visible attribute gives
    // false.
    std::string xml =
        "<StreamingServiceConfiguration><Cursors>"
        "<Cursor name=\"look\" visible=\"0\"/><Cursor name=\"pick\" visible=\"x\"/>"
        "<Cursor name=\"use\"/><Cursor visible=\"1\"/>";
    // This appends more "c" cursors than there are override slots, and the last slot still ends up
    // named c.
    for (int i = 0; i < HoGame::kCursorOverrides; ++i) xml += "<Cursor name=\"c\" visible=\"1\"/>";
    xml += "</Cursors><SplashScreens>"
           "<SplashScreen order=\"2\">data/two.png</SplashScreen>"
           "<SplashScreen order=\"10\">data/ten.png</SplashScreen>"
           "<SplashScreen order=\"11\">data/eleven.png</SplashScreen>"
           "<SplashScreen order=\"3\"></SplashScreen>"
           "</SplashScreens></StreamingServiceConfiguration>";
    applyStreamingConfig(game, xml);
    const HoGame::CursorOverride* cursors = game.cursorOverrides;
    EXPECT_EQ(cursors[0].name, intern("look"));
    EXPECT_FALSE(cursors[0].visible);
    EXPECT_EQ(cursors[1].name, intern("pick"));
    EXPECT_TRUE(cursors[1].visible);
    EXPECT_EQ(cursors[2].name, intern("use"));
    EXPECT_FALSE(cursors[2].visible);
    EXPECT_EQ(cursors[HoGame::kCursorOverrides - 1].name, intern("c"));
    // order counts from one: order 2 fills slot 1 and order 10 slot 9, while order 11 fills no
    // slot and the empty order 3 leaves slot 2 null.
    for (int i = 0; i < HoGame::kSplashSlots; ++i) {
        const HoSymbol* expected = i == 1 ? intern("data/two.png")
                                   : i == 9 ? intern("data/ten.png")
                                            : nullptr;
        EXPECT_EQ(game.splashScreens[i], expected) << i;
    }
}

class StreamingConfigFile : public GameFolderTest {};

TEST_F(StreamingConfigFile, IsReadBesideTheGame) {
    // enterGameFolder makes this the game folder, where readStreamingConfig looks for
    // streaming_config.xml. With no file the -1 default stays; the same game then reads the file
    // written beside it.
    const fs::path folder = freshTestFolder("options");
    enterGameFolder(folder);
    HoGame game;
    readStreamingConfig(game);  // none there
    EXPECT_EQ(game.forceCustomCursor, -1);
    testfiles::writeBytes(folder / "streaming_config.xml",
                          "<StreamingServiceConfiguration><ForceCustomCursor>1</ForceCustomCursor>"
                          "</StreamingServiceConfiguration>");
    readStreamingConfig(game);
    EXPECT_EQ(game.forceCustomCursor, 1);
}

}  // namespace
