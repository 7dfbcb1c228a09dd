// The world's sound player over real sound files on the silent device, which
// plays in game time: the play rule of the sound commands, fades, delayed
// starts, the music's crossfades, the ambient loop across scene changes and
// the volume composition.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/ksound.h"
#include "game_folder_test.h"
#include "media/resource_cache.h"
#include "scene/scene_loader.h"
#include "scene/world.h"
#include "script/compiler.h"
#include "script/runtime.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Sounds of the scene "room": name, options, the fixture it plays (none: no file).
const struct {
    const char* name;
    const char* options;
    const char* fixture;
} kRoomSounds[] = {
    {"hit", "", "short.ogg"},         {"rain", "L", "short.ogg"},
    {"amb_wind", "L", "short.ogg"},   {"amb_rain", "L", "short.ogg"},
    {"gong", "X", "short.ogg"},       {"mute", "", nullptr},
    {"m_theme", "L", "music.ogg"},    {"m_other", "L", "music.ogg"},
    {"m_end", "", "short.ogg"},       {"m_random", "LR", "music.ogg"},
    {"vo_line", "", "short.ogg"},
    {"step_1", "", "short.ogg"},      {"step_2", "", "short.ogg"},
};

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class SoundPlayerTest : public GameFolderTest {
protected:
    void SetUp() override {
        folder_ = freshTestFolder("sound_player");
        writeText(folder_ / "data/scenes.cfg", "data/room\ndata/room/zz_box\ndata/hall\ndata/yard\n");
        std::string list;
        for (const auto& s : kRoomSounds) {
            list += std::string(s.name) + "=" + s.options + "\n";
            if (s.fixture == nullptr) continue;
            const fs::path target = folder_ / "data/room/_sounds" / (std::string(s.name) + ".ogg");
            fs::create_directories(target.parent_path());
            fs::copy_file(fs::path(LUMINDRA_TEST_DATA) / "sound" / s.fixture, target);
        }
        writeText(folder_ / "data/room/_sounds/_sounds.cfg", list);
        for (const char* scene : {"room/_room", "room/zz_box/_zz_box", "hall/_hall", "yard/_yard"}) {
            writeText(folder_ / "data" / (std::string(scene) + ".scene"), "O marker\n");
        }
        enterGameFolder(folder_);
        KSound::shutdown();
        KSound::SystemOptions options;
        options.backend = platform::AudioBackend::kSilent;
        options.streamThread = false;
        KSound::startSystem(options);
    }

    void TearDown() override {
        world_.reset();
        KSound::shutdown();
        GameFolderTest::TearDown();
    }

    // Loads the game with the room's script made of !case_i signals running
    // `bodies` (and `rest` as it is), and makes the room the play scene.
    void start(const std::vector<std::string>& bodies, const std::string& rest = "") {
        std::string text = rest;
        for (size_t i = 0; i < bodies.size(); ++i) {
            text += "\non !case_" + std::to_string(i) + " {\n" + bodies[i] + "\n}\n";
        }
        writeText(folder_ / "data/room/_room.script", text);
        world_ = std::make_unique<HoWorld>();
        world().initializeScripts();
        world().setScriptOutput(collect, this);
        world().runtime()->addSource(intern("common_all"), "");
        world().runtime()->addSource(intern("common_all_post"), "");
        ASSERT_TRUE(loadWorld(world(), nullptr));
        ASSERT_TRUE(lines_.empty()) << lines_[0];
        room = world().findScene("room");
        // Ambient sounds load with their scene only as its ambient loops.
        room->variable(HO_SV_AMBIENT_OTHER) = sound("amb_wind")->self;
        goTo(room);
    }

    HoWorld& world() { return *world_; }
    HoWorldSound& player() { return world_->sound(); }

    // One logic step, and its 10 ms of sound.
    void step(int count = 1) {
        for (int i = 0; i < count; ++i) {
            world().step();
            KSound::advanceGameTime(1);
        }
    }

    Lines fire(size_t i) {
        lines_.clear();
        armSignal(findSignal(room->script, intern("case_" + std::to_string(i))), 0);
        world().runtime()->sceneValue = room->self;
        world().stepScripts({room->script});
        return lines_;
    }

    // Goes to `scene` and steps until it is shown.
    void goTo(HoScene* scene) {
        world().flow().gotoScene(scene, nullptr, 0);
        const HoWorldFlow& flow = world().flow();
        for (int i = 0; i < 300 && (flow.playScene() != scene || flow.switchPending() ||
                                    flow.transition() != HoTransition::kIdle);
             ++i) {
            step();
        }
        ASSERT_EQ(flow.playScene(), scene);
    }

    HoSceneSound* sound(const char* name) {
        for (HoSceneSound* s : room->sounds) {
            if (std::string(s->name->name) == name) return s;
        }
        ADD_FAILURE() << "no sound " << name;
        return nullptr;
    }
    HoSoundFile* file(const char* name) { return sound(name)->file; }
    bool playing(const char* name) { return file(name)->isPlaying(); }
    int32_t volume(const char* name) { return file(name)->sound->volume(); }

    // The player's lists in one line: what plays, the fading list with each
    // sound's level > target / timer, the pending starts, the voice line and
    // the queued music.
    std::string state() {
        std::string text;
        const auto add = [&text](const std::string& part) {
            text += (text.empty() ? "" : "; ") + part;
        };
        const auto nameOf = [](const HoSoundFile* f) {
            return std::string(static_cast<const HoSceneSound*>(f->entry)->name->name);
        };
        const auto number = [](float x) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%g", double(x));
            return std::string(buffer);
        };
        for (const auto& s : kRoomSounds) {
            if (s.fixture != nullptr && playing(s.name)) add(std::string("plays ") + s.name);
        }
        for (const HoSoundFile* f : player().fadingList()) {
            add("fades " + nameOf(f) + " " + number(f->requestedLevel) + ">" + number(f->fade) +
                "/" + std::to_string(f->fadeTimer));
        }
        for (const HoPendingStart& p : player().pendingStarts()) {
            add("waits " + nameOf(p.file) + " " + std::to_string(p.countdown) + " " + number(p.level));
        }
        if (player().currentVoiceLine() != nullptr) add("voice " + nameOf(player().currentVoiceLine()));
        if (player().currentAmbient() != nullptr) add("ambient " + nameOf(player().currentAmbient()));
        if (const HoSceneSound* next = player().nextMusic()) {
            add("next " + std::string(next->name->name) + " in " +
                std::to_string(player().musicFadeSteps()));
        }
        return text;
    }

    // Stops and forgets everything, as a scene change with a new ambient does.
    void silence() {
        player().ambientSwitch(nullptr);
        player().setAmbientChangePending(true);
        player().stopSceneSounds(nullptr, true);
        player().cancelPendingStarts(nullptr);
        player().stopVoiceLine();
        player().musicSwitch(nullptr, 0);
        world().resources().stopAllSounds(true);
        player().setAmbientChangePending(false);
    }

    static void collect(const std::string& line, bool, void* user) {
        static_cast<SoundPlayerTest*>(user)->lines_.push_back(line);
    }

    fs::path folder_;
    std::unique_ptr<HoWorld> world_;
    Lines lines_;
    HoScene* room = nullptr;
};

TEST_F(SoundPlayerTest, CommandsFollowThePlayRule) {
    const struct {
        const char* body;
        const char* expected;
    } cases[] = {
        {"sound *hit", "plays hit"},
        {"sound *hit 0.5 1 0.257", "waits hit 100 0.5"},
        {"sound *hit 1 -2 -1", "plays hit"},
        {"sound *hit 0", ""},  // a stop request leaves one-shot sounds alone
        {"sound *rain 0.5\nsound *rain 0", ""},  // a loop stops at once
        {"sound *rain 0.5\nsound *rain 0 0 0.5", "plays rain; fades rain 0.5>0/50"},
        {"sound *rain 1 1", "plays rain; fades rain 1>1/0"},  // loops are never delayed
        {"sound *amb_wind 0.8 2 1", "plays amb_wind; fades amb_wind 0>0.8/100"},
        {"sound *gong 1 1", "plays gong; fades gong 1>1/0"},
        {"sound *m_theme\nsound *mute\nsound 5", ""},
        {"voice *vo_line 0.7 0.5", "waits vo_line 50 0.7; voice vo_line"},
        {"voice *vo_line\nvoice *hit", "plays hit"},  // the first line stops
        {"voice *vo_line\nvoice", ""},
        {"music *m_theme 2", "next m_theme in 200"},
        {"music *m_theme 2\nmusic 5 \"x\"", ""},
        {"music *hit 1", ""},  // only music files
        {"ambient *amb_wind", "plays amb_wind; fades amb_wind 1>1/0; ambient amb_wind"},
        {"ambient *amb_wind\nambient *amb_rain",
         "plays amb_rain; fades amb_rain 1>1/0; ambient amb_rain"},
        {"ambient *amb_wind\nambient", ""},
    };
    std::vector<std::string> bodies;
    for (const auto& c : cases) bodies.emplace_back(c.body);
    start(bodies);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].body);
        silence();
        fire(i);
        EXPECT_EQ(state(), cases[i].expected);
    }
}

TEST_F(SoundPlayerTest, ArraysPlayTheirEntriesInTurn) {
    start({"sound *step[]", "set *step[\"Sound_auto_play_index\"] 9",
           "set *step[\"Sound_auto_play_index\"] -3", "print *step[\"Sound_auto_play_index\"]"});
    const struct {
        size_t fire;
        const char* plays;
    } cases[] = {{0, "plays step_1"}, {0, "plays step_2"}, {0, "plays step_1"},
                 {1, ""},             {0, "plays step_1"}, {2, ""},
                 {0, "plays step_1"}};  // past the end or below 1: the first entry
    for (const auto& c : cases) {
        silence();
        fire(c.fire);
        if (c.fire == 0) EXPECT_EQ(state(), c.plays);
    }
    EXPECT_EQ(fire(3), Lines{"1"});
}

TEST_F(SoundPlayerTest, FadesMoveTheLevelAndOnlyAFadeToSilenceEndsTheSound) {
    start({"sound *rain 1", "sound *rain 0 0 0.5", "sound *amb_wind 0.1 0 2"});
    fire(0);
    step();
    EXPECT_EQ(volume("rain"), 100);
    fire(1);
    step(49);
    EXPECT_TRUE(playing("rain"));
    EXPECT_NEAR(file("rain")->requestedLevel, 0.02f, 1e-4f);
    EXPECT_EQ(volume("rain"), 2);
    step();
    EXPECT_FALSE(playing("rain"));
    EXPECT_EQ(state(), "");

    // From silence up to 0.1 over 200 steps: the first step's level (0.0005)
    // is below the silence threshold, but the fade goes up.
    fire(2);
    step();
    EXPECT_TRUE(playing("amb_wind"));
    step(199);
    EXPECT_EQ(state(), "plays amb_wind; fades amb_wind 0.1>0.1/0");
    EXPECT_EQ(volume("amb_wind"), 10);
}

TEST_F(SoundPlayerTest, DelayedStartsWaitTheirStepsAndOneShotsLeaveTheList) {
    start({"sound *hit 1 1", "sound *gong 0.5"});
    fire(0);
    step(99);
    EXPECT_FALSE(playing("hit"));
    step();
    EXPECT_TRUE(playing("hit"));
    EXPECT_EQ(volume("hit"), 100);

    // A one-shot on the fading list (exclusive) leaves it when it has played.
    fire(1);
    step();
    EXPECT_EQ(state(), "plays hit; plays gong; fades gong 0.5>0.5/0");
    step(80);  // the fixture plays 0.7 s
    EXPECT_EQ(state(), "");

    // A thousand starts in one step all wait, then all start.
    for (int i = 0; i < 1000; ++i) player().play(sound("hit"), 1, 2, 0);
    EXPECT_EQ(player().pendingStarts().size(), 1000u);
    step(2);
    EXPECT_TRUE(player().pendingStarts().empty());
    EXPECT_TRUE(playing("hit"));
}

TEST_F(SoundPlayerTest, MusicCrossfadesReversesAndFadesOut) {
    start({"music *m_theme 2", "music *m_other 2", "music none 1", "print ##Music"},
          "init {\nset #music_volume 0.8\n}\n");
    fire(0);
    step();
    EXPECT_EQ(player().musicState(), HoMusicState::kPlaying);
    EXPECT_EQ(fire(3), Lines{"*room:m_theme"});
    EXPECT_TRUE(playing("m_theme"));
    step(159);  // 160 steps of 1/200 up to the scene's 0.8
    EXPECT_NEAR(player().musicFade(), 0.8f, 1e-4f);
    step(10);
    EXPECT_FLOAT_EQ(player().musicFade(), 0.8f);
    EXPECT_EQ(volume("m_theme"), 80);

    // Another track: the first fades out in 2 s, then the second rises from 0.
    fire(1);
    step(100);
    EXPECT_EQ(player().musicState(), HoMusicState::kFadingOut);
    EXPECT_NEAR(player().musicFade(), 0.3f, 1e-4f);
    // Back to the first before it has gone: it rises again, and the queued
    // track is forgotten.
    fire(0);
    EXPECT_EQ(state(), "plays m_theme");
    step(100);
    EXPECT_NEAR(player().musicFade(), 0.8f, 1e-4f);
    fire(1);
    int steps = 0;
    while (steps < 300 && player().currentMusic() == sound("m_theme")) {
        step();
        ++steps;
    }
    // From 0.8 down to 0.01; in the step it gets there the next track starts.
    EXPECT_GE(steps, 158);
    EXPECT_LE(steps, 159);
    EXPECT_EQ(player().currentMusic(), sound("m_other"));
    EXPECT_FALSE(playing("m_theme"));
    EXPECT_TRUE(playing("m_other"));
    EXPECT_FLOAT_EQ(player().musicFade(), 0.005f);
    EXPECT_FALSE(file("m_theme")->isLoaded());  // released once it stopped

    fire(2);
    step(100);
    EXPECT_EQ(fire(3), Lines{"?"});
    EXPECT_EQ(player().musicState(), HoMusicState::kIdle);
    EXPECT_FALSE(playing("m_other"));
}

TEST_F(SoundPlayerTest, ATrackThatEndsIsMarkedPlayed) {
    start({"music *m_end", "print *m_end.is_played ##Music"});
    EXPECT_EQ(fire(1), Lines{"? ?"});
    fire(0);
    step();
    EXPECT_TRUE(playing("m_end"));
    step(90);  // 0.7 s of sound and the stream's tail
    EXPECT_EQ(fire(1), Lines{"1 ?"});
    EXPECT_EQ(player().musicState(), HoMusicState::kIdle);
}

TEST_F(SoundPlayerTest, RandomStartsDrawFromTheScriptsGenerator) {
    start({"sound *hit\nmusic *m_theme", "music *m_random"});
    std::mt19937& generator = world().runtime()->random;
    std::mt19937 expected = generator;
    fire(0);
    step();
    EXPECT_TRUE(playing("m_theme"));
    EXPECT_EQ(generator, expected);  // only a random start draws
    fire(1);
    step(200);
    EXPECT_TRUE(playing("m_random"));
    expected();
    EXPECT_EQ(generator, expected);
}

TEST_F(SoundPlayerTest, SceneSoundsStopButExclusiveOnesAndTheAmbient) {
    start({"sound *rain\nsound *gong\nambient *amb_wind"});
    fire(0);
    step();
    player().stopSceneSounds(nullptr, false);
    EXPECT_EQ(state(), "plays amb_wind; plays gong; fades amb_wind 1>1/0; fades gong 1>1/0; "
                       "ambient amb_wind");
    player().setAmbientChangePending(true);
    player().stopSceneSounds(nullptr, false);
    EXPECT_EQ(state(), "plays gong; fades gong 1>1/0");
    player().stopSceneSounds(room, false);
    EXPECT_EQ(state(), "");
}

TEST_F(SoundPlayerTest, AGotoKeepsTheSharedAmbientPlaying) {
    writeText(folder_ / "data/hall/_hall.script", "init {\nset #ambient *room:amb_wind\n}\n");
    writeText(folder_ / "data/yard/_yard.script", "init {\nset #ambient *room:amb_rain\n}\n");
    start({"sound *rain\nsound *hit"}, "init {\nset #ambient *amb_wind\n}\n");
    HoScene* hall = world().findScene("hall");
    HoScene* yard = world().findScene("yard");
    EXPECT_EQ(state(), "plays amb_wind; fades amb_wind 1>1/0; ambient amb_wind");
    fire(0);
    step();

    // The same ambient plays on through the switch; the room's loop and its
    // one-shot stop.
    world().flow().gotoScene(hall, nullptr, 0);
    for (int i = 0; i < 300 && world().flow().switchPending() == false; ++i) {
        step();
        ASSERT_TRUE(playing("amb_wind"));
    }
    goTo(hall);
    EXPECT_TRUE(playing("amb_wind"));
    EXPECT_FALSE(playing("rain"));
    EXPECT_FALSE(playing("hit"));

    // Another ambient replaces it.
    goTo(yard);
    EXPECT_FALSE(file("amb_wind")->isLoaded());
    EXPECT_TRUE(playing("amb_rain"));
    EXPECT_EQ(player().currentAmbient(), file("amb_rain"));
}

TEST_F(SoundPlayerTest, VolumesComposeLevelsSettingsFadesAndOverlays) {
    start({"sound *rain 0.8", "set ##Global_sound_volume 0.5", "set *rain.volume_type \"voice\"",
           "set ##Global_voice_volume 0.25", "sound *hit 0.6"});
    fire(0);
    step();
    EXPECT_EQ(volume("rain"), 80);
    fire(1);
    step();
    EXPECT_EQ(volume("rain"), 40);
    fire(2);
    fire(3);
    step();
    EXPECT_EQ(volume("rain"), 20);
    fire(4);
    EXPECT_EQ(volume("hit"), 30);  // a one-shot's volume is set as it starts

    // While a zoom zone is open over the room, the room's loops are at half.
    world().flow().openScene(world().findScene("zz_box"));
    step(100);
    ASSERT_EQ(room->ownSlot.level, 1.0f);
    EXPECT_EQ(volume("rain"), 10);

}

TEST_F(SoundPlayerTest, TheSceneFadeTakesDownAllButExclusiveSounds) {
    start({"sound *rain 0.8\nsound *gong 0.5"}, "init {\nset #Close_time 0.5\n}\n");
    fire(0);
    world().flow().gotoScene(world().findScene("hall"), nullptr, 0);
    step(10);
    const float fade = world().flow().sceneFade();
    ASSERT_GT(fade, 0.0f);
    ASSERT_LT(fade, 1.0f);
    EXPECT_EQ(volume("rain"), roundToInt(80 * fade));
    EXPECT_EQ(volume("gong"), 50);
}

}  // namespace
