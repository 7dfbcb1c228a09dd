// KSound over the silent device: the volume table, samples, the refills of
// streams as the play cursor moves from half to half, and the global pause.
// The stream thread is off except where a test says; the tests move the play
// cursors themselves and run the thread's cycle with serviceStreams.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/ksound.h"
#include "engine/ksystem.h"
#include "engine/ogg_reader.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

std::string soundPath(const char* name) { return std::string(LUMINDRA_TEST_DATA) + "/sound/" + name; }

class KSoundTest : public testing::Test {
protected:
    void SetUp() override { start(false); }
    void TearDown() override { KSound::shutdown(); }

    static void start(bool thread) {
        KSound::shutdown();
        KSound::SystemOptions options;
        options.backend = platform::AudioBackend::kSilent;
        options.streamThread = thread;
        KSound::startSystem(options);
        KSystem::clearLogCapture();
    }

    // Moves the play cursor into `half` and runs one cycle of the stream thread.
    static void cursorInto(KSound& sound, uint32_t half) {
        platform::setAudioBufferCursor(sound.buffer(), half * KSound::kStreamHalf + 64);
        KSound::serviceStreams();
    }

    // How many times the cursor crossed into the other half before the stream
    // stopped (each position is serviced twice: the second cycle must do nothing).
    static int crossingsUntilStop(KSound& sound, int limit) {
        for (int crossing = 1; crossing <= limit; ++crossing) {
            const bool inSecond = platform::audioBufferCursor(sound.buffer()) >= KSound::kStreamHalf;
            cursorInto(sound, inSecond ? 0 : 1);
            KSound::serviceStreams();
            if (!sound.isPlaying()) return crossing;
        }
        return -1;
    }

    // Halves of PCM in a whole Ogg file.
    static int halvesOf(const char* name) {
        const std::string file = testfiles::readBytes(soundPath(name));
        platform::AudioFormat format;
        std::vector<uint8_t> pcm;
        EXPECT_TRUE(decodeOggFile({reinterpret_cast<const uint8_t*>(file.data()), file.size()}, &format,
                                  &pcm, nullptr));
        return int((pcm.size() + KSound::kStreamHalf - 1) / KSound::kStreamHalf);
    }

    fs::path work_ = fs::path(LUMINDRA_TEST_WORK) / "ksound";
};

TEST_F(KSoundTest, VolumeTable) {
    const struct {
        int32_t percent, attenuation;
    } cases[] = {{0, -10000}, {1, -5523}, {50, -831}, {90, -126}, {99, -12}, {100, -12}, {-3, -10000}, {250, -12}};
    for (const auto& c : cases) EXPECT_EQ(KSound::attenuation(c.percent), c.attenuation) << c.percent;
}

TEST_F(KSoundTest, SamplesLoadByExtensionInAnyCase) {
    fs::create_directories(work_);
    for (const char* name : {"tone8_mono.wav", "short.ogg"}) {
        fs::copy_file(soundPath(name), work_ / name, fs::copy_options::overwrite_existing);
    }
    fs::copy_file(soundPath("tone8_mono.wav"), work_ / "LOUD.WAV", fs::copy_options::overwrite_existing);
    fs::copy_file(soundPath("short.ogg"), work_ / "Quiet.Ogg", fs::copy_options::overwrite_existing);
    fs::copy_file(soundPath("short.ogg"), work_ / "tune.mp3", fs::copy_options::overwrite_existing);
    testfiles::writeBytes(work_ / "broken.wav", "RIFF\x04\0\0\0WAVE");
    const struct {
        const char* name;
        bool loads;
        uint32_t bytes;
    } cases[] = {
        {"tone8_mono.wav", true, 2205}, {"LOUD.WAV", true, 2205},   {"short.ogg", true, 15435 * 2},
        {"Quiet.Ogg", true, 15435 * 2}, {"tune.mp3", false, 0},     {"broken.wav", false, 0},
        {"missing.ogg", false, 0},
    };
    for (const auto& c : cases) {
        KSound sound;
        EXPECT_EQ(sound.loadSample((work_ / c.name).c_str(), false), c.loads) << c.name;
        EXPECT_EQ(sound.isLoaded(), c.loads) << c.name;
        if (c.loads) {
            EXPECT_EQ(platform::audioBufferSize(sound.buffer()), c.bytes) << c.name;
        } else {
            EXPECT_EQ(sound.buffer(), nullptr) << c.name;
        }
    }
}

TEST_F(KSoundTest, SamplesPlayFromTheStartOnceOrLooped) {
    for (bool loop : {false, true}) {
        KSound sound;
        ASSERT_TRUE(sound.loadSample(soundPath("tone16_stereo.wav").c_str(), loop));
        EXPECT_EQ(sound.volume(), 100);
        platform::setAudioBufferCursor(sound.buffer(), 400);
        EXPECT_FALSE(sound.isPlaying());
        sound.playSample();
        EXPECT_TRUE(sound.isPlaying());
        EXPECT_EQ(platform::audioBufferLooping(sound.buffer()), loop);
        EXPECT_EQ(platform::audioBufferCursor(sound.buffer()), 0u);
        sound.stop();
        EXPECT_FALSE(sound.isPlaying());
    }
}

TEST_F(KSoundTest, StreamRefillsEachHalfAndPlaysTheLastToItsEnd) {
    const int halves = halvesOf("music.ogg");
    ASSERT_GE(halves, 4);
    KSound sound;
    ASSERT_TRUE(sound.loadStream(soundPath("music.ogg").c_str()));
    EXPECT_EQ(platform::audioBufferSize(sound.buffer()), KSound::kStreamBuffer);
    for (int round = 0; round < 2; ++round) {  // a second play starts again from the start
        sound.playStream(false, false, 0);
        EXPECT_TRUE(sound.isPlaying());
        // Two halves are filled at the start, one more at each crossing; the
        // crossing after the last one finds nothing, and the next stops the
        // stream, once the cursor has left the last half with sound.
        EXPECT_EQ(crossingsUntilStop(sound, 50), halves) << round;
    }
}

TEST_F(KSoundTest, StreamShorterThanOneHalfStillPlays) {
    ASSERT_EQ(halvesOf("short.ogg"), 1);
    KSound sound;
    ASSERT_TRUE(sound.loadStream(soundPath("short.ogg").c_str()));
    sound.playStream(false, false, 0);
    EXPECT_TRUE(sound.isPlaying());
    cursorInto(sound, 0);  // still in the first half: nothing changes
    EXPECT_TRUE(sound.isPlaying());
    EXPECT_EQ(crossingsUntilStop(sound, 5), 1);
}

TEST_F(KSoundTest, RandomStartTakesTheCallersNumber) {
    const int halves = halvesOf("music.ogg");
    KSound sound;
    ASSERT_TRUE(sound.loadStream(soundPath("music.ogg").c_str()));
    // From 90 % of 2 s only 0.2 s are left: less than a half.
    sound.playStream(false, true, 0.9);
    EXPECT_EQ(crossingsUntilStop(sound, 50), 1);
    sound.playStream(false, true, 0.0);
    EXPECT_EQ(crossingsUntilStop(sound, 50), halves);
}

TEST_F(KSoundTest, LoopingStreamsRewindAndEmptyOnesDoNotStart) {
    KSound music;
    ASSERT_TRUE(music.loadStream(soundPath("short.ogg").c_str()));
    music.playStream(true, false, 0);
    EXPECT_EQ(crossingsUntilStop(music, 40), -1);
    music.stop();
    EXPECT_FALSE(music.isPlaying());
    // A stream with no sound at all: one rewind per fill, then it gives up.
    KSound empty;
    ASSERT_TRUE(empty.loadStream(soundPath("empty.ogg").c_str()));
    for (bool loop : {true, false}) {
        KSystem::clearLogCapture();
        empty.playStream(loop, false, 0);
        EXPECT_FALSE(empty.isPlaying()) << loop;
        EXPECT_NE(KSystem::logCapture().find("decodes nothing, not started"), std::string::npos) << loop;
    }
}

TEST_F(KSoundTest, TheStreamThreadRefillsAndStopsStreamsItself) {
    start(true);
    KSound sound;
    ASSERT_TRUE(sound.loadStream(soundPath("short.ogg").c_str()));
    sound.playStream(false, false, 0);
    EXPECT_TRUE(sound.isPlaying());
    platform::setAudioBufferCursor(sound.buffer(), KSound::kStreamHalf + 64);
    for (int wait = 0; wait < 2000 && sound.isPlaying(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(sound.isPlaying());
    // A looping stream refilled by the thread while the main thread moves its
    // cursor, asks about it, pauses, resumes and stops it.
    KSound music;
    ASSERT_TRUE(music.loadStream(soundPath("music.ogg").c_str()));
    music.playStream(true, false, 0);
    for (int move = 0; move < 30; ++move) {
        platform::setAudioBufferCursor(music.buffer(), (move % 2 + 1) % 2 * KSound::kStreamHalf + 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        EXPECT_EQ(music.isPlaying(), move <= 10 || move >= 13) << move;
        music.setVolume(move);
        if (move == 10) KSound::pauseAll();
        if (move == 12) KSound::resumeAll();
    }
    music.stop();
    EXPECT_FALSE(music.isPlaying());
}

TEST_F(KSoundTest, PauseAllResumesExactlyWhatPlayedWhereItWas) {
    KSound loop, idle, music;
    ASSERT_TRUE(loop.loadSample(soundPath("tone16_stereo.wav").c_str(), true));
    ASSERT_TRUE(idle.loadSample(soundPath("tone8_mono.wav").c_str(), false));
    ASSERT_TRUE(music.loadStream(soundPath("music.ogg").c_str()));
    loop.playSample();
    platform::setAudioBufferCursor(loop.buffer(), 1000);
    music.playStream(false, false, 0);
    cursorInto(music, 1);
    platform::setAudioBufferCursor(music.buffer(), KSound::kStreamHalf + 400);

    KSound::pauseAll();
    EXPECT_TRUE(KSound::globallyPaused());
    for (KSound* sound : {&loop, &idle, &music}) {
        EXPECT_FALSE(sound->isPlaying());
        EXPECT_FALSE(platform::audioBufferPlaying(sound->buffer()));
    }
    // While paused, requests are ignored and nothing loads.
    idle.playSample();
    music.playStream(true, false, 0);
    loop.stop();
    KSound late;
    EXPECT_FALSE(late.loadSample(soundPath("tone8_mono.wav").c_str(), false));
    EXPECT_FALSE(platform::audioBufferPlaying(idle.buffer()));
    EXPECT_FALSE(platform::audioBufferPlaying(music.buffer()));

    KSound::resumeAll();
    EXPECT_FALSE(KSound::globallyPaused());
    EXPECT_TRUE(loop.isPlaying());
    EXPECT_TRUE(platform::audioBufferLooping(loop.buffer()));
    EXPECT_EQ(platform::audioBufferCursor(loop.buffer()), 1000u);
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(platform::audioBufferCursor(music.buffer()), KSound::kStreamHalf + 400);
    EXPECT_FALSE(idle.isPlaying());
    // The stream goes on refilling where it was: the half crossed into before
    // the pause was refilled then, so the next crossing refills again.
    EXPECT_EQ(crossingsUntilStop(music, 50), halvesOf("music.ogg") - 1);
}

TEST_F(KSoundTest, ShutdownEmptiesSoundsThatOutliveIt) {
    KSound music;
    ASSERT_TRUE(music.loadStream(soundPath("music.ogg").c_str()));
    music.playStream(true, false, 0);
    KSound::shutdown();
    EXPECT_FALSE(music.isLoaded());
    EXPECT_FALSE(music.isPlaying());
    EXPECT_NE(KSystem::logCapture().find("Sound: primary buffer released"), std::string::npos);
}

}  // namespace
