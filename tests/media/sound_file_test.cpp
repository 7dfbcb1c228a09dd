// Sound resources: their options, their KSound from load to unload, and the
// cache-wide stop, over the silent device.
#include "engine/ksound.h"
#include "media/media_test_support.h"
#include "media/resource_cache.h"

namespace media_test {
namespace {

// Each test starts a fresh KSound system on the silent backend with no stream thread, so playing
// and stopping can be checked without real audio output.
class SoundFile : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // Shuts down any system still running before starting one with these options, so each test
        // begins from the same audio state.
        KSound::shutdown();
        KSound::SystemOptions options;
        options.backend = platform::AudioBackend::kSilent;
        options.streamThread = false;
        KSound::startSystem(options);
    }
    void TearDown() override {
        // Shuts sound down before the base teardown runs.
        KSound::shutdown();
        MediaTest::TearDown();
    }

    // A loaded sound of the scene "s" from one of the test sounds.
    HoSoundFile* sound(const std::string& name, const char* fixture, std::string_view options) {
        // The caller's name becomes the file name in scene "s"; the fixture argument only picks
        // which test recording is copied in.
        const std::string path = "data/s/_sounds/" + name + ".ogg";
        write(path, readBytes(fs::path(LUMINDRA_TEST_DATA) / "sound" / fixture));
        HoSoundFile* file = cache.getSound(path);
        // The options are read before the acquire that loads the file.
        file->readOptions(options);
        cache.acquire(file, true);
        return file;
    }

    HoResourceCache cache;
};

// A leading number sets the sound's own volume and defaults to 1.0 when absent; uppercase L, R, X
// and S set loop, random start, exclusive and effect volume. Lowercase letters set nothing, and
// "1.5 S" shows that a space may come before a letter.
TEST_F(SoundFile, OptionsGiveTheOwnVolumeAndTheFlags) {
    const struct {
        const char* options;
        float volume;
        bool loop, random, exclusive, effect;
    } cases[] = {
        {"0.5LX", 0.5f, true, false, true, false}, {"LR", 1.0f, true, true, false, false},
        {"1.5 S", 1.5f, false, false, false, true}, {"lrxs", 1.0f, false, false, false, false},
        {"", 1.0f, false, false, false, false},     {"0", 0.0f, false, false, false, false},
    };
    for (const auto& c : cases) {
        // Appending the options to the path gives each case its own cache entry, so flags from one
        // case cannot carry into the next.
        HoSoundFile* file = cache.getSound(std::string("data/s/_sounds/") + c.options);
        file->readOptions(c.options);
        EXPECT_EQ(file->ownVolume, c.volume) << c.options;
        EXPECT_EQ(file->loop, c.loop) << c.options;
        EXPECT_EQ(file->randomStart, c.random) << c.options;
        EXPECT_EQ(file->exclusive, c.exclusive) << c.options;
        EXPECT_EQ(file->effectVolume, c.effect) << c.options;
    }
}

TEST_F(SoundFile, MusicStreamsAndEverythingElseIsASample) {
    HoSoundFile* music = sound("m_theme", "music.ogg", "L");
    HoSoundFile* wind = sound("amb_wind", "short.ogg", "L");
    ASSERT_TRUE(music->isLoaded());
    ASSERT_TRUE(wind->isLoaded());
    // music.ogg under "m_theme" is opened as a stream, while short.ogg under "amb_wind" is a
    // sample with a buffer of its own.
    EXPECT_TRUE(music->sound->isStream());
    EXPECT_FALSE(wind->sound->isStream());
    for (HoSoundFile* file : {music, wind}) {
        file->play(0.5);
        EXPECT_TRUE(file->isPlaying()) << file->name;
    }
    // The "L" option reaches the sample's platform buffer as looping.
    EXPECT_TRUE(platform::audioBufferLooping(wind->sound->buffer()));
    // Releasing the only acquire both unloads and stops the music.
    cache.release(music);
    EXPECT_FALSE(music->isLoaded());
    EXPECT_FALSE(music->isPlaying());
    wind->stop();
    EXPECT_FALSE(wind->isPlaying());
}

// Undecodable bytes leave the file unloaded, playing it does nothing, and loading a path that does
// not exist returns false.
TEST_F(SoundFile, AFileThatDoesNotDecodeLeavesNoSound) {
    write("data/s/_sounds/click.ogg", "not a sound");
    HoSoundFile* file = cache.getSound("data/s/_sounds/click.ogg");
    cache.acquire(file, true);
    EXPECT_FALSE(file->isLoaded());
    file->play(0);
    EXPECT_FALSE(file->isPlaying());
    EXPECT_FALSE(cache.getSound("data/s/_sounds/missing.ogg")->load());
}

TEST_F(SoundFile, StoppingAllSoundsSparesMusicAmbientAndExclusiveUnlessAll) {
    // "click" has the same "L" option as "amb_wind" and is still stopped by the partial stop, so
    // looping alone does not spare a sound.
    HoSoundFile* files[] = {sound("m_theme", "music.ogg", ""), sound("amb_wind", "short.ogg", "L"),
                            sound("gong", "short.ogg", "X"), sound("click", "short.ogg", "L")};
    for (HoSoundFile* file : files) file->play(0);
    cache.stopAllSounds(false);
    EXPECT_TRUE(files[0]->isPlaying());
    EXPECT_TRUE(files[1]->isPlaying());
    EXPECT_TRUE(files[2]->isPlaying());
    EXPECT_FALSE(files[3]->isPlaying());
    cache.stopAllSounds(true);
    for (HoSoundFile* file : files) EXPECT_FALSE(file->isPlaying()) << file->name;
}

}  // namespace
}  // namespace media_test
