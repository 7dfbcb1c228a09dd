// The sound device: the mixer's levels, sums, format conversion, play flags and
// cursors through the silent device, buffers destroyed while a mix runs, and the
// SDL device through SDL's disk driver, which writes its output to a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/audio.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Two channels, kAudioRate frames a second, 16 bits: one frame is four bytes.
constexpr AudioFormat kStereo16 = {2, kAudioRate, 16};

// Little-endian 16-bit PCM; for example -2 (0xFFFE) becomes the bytes 0xFE 0xFF.
std::vector<uint8_t> pcm16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int16_t sample : samples) {
        bytes.push_back(uint8_t(sample & 0xFF));
        bytes.push_back(uint8_t(uint16_t(sample) >> 8));
    }
    return bytes;
}

std::vector<uint8_t> constantStereo16(int32_t frames, int16_t left, int16_t right) {
    std::vector<int16_t> samples;
    // Interleaves the channels, left then right, for each frame.
    for (int32_t i = 0; i < frames; ++i) samples.insert(samples.end(), {left, right});
    return pcm16(samples);
}

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The silent device, opened for each test, with its mix captured to a temporary file.
class AudioMixer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openAudio(AudioBackend::kSilent));
        // Every frame the silent device mixes is appended to this temporary file, which `mix`
        // reads back.
        capture_ = std::tmpfile();
        ASSERT_NE(capture_, nullptr);
        captureAudio(capture_);
    }
    void TearDown() override {
        // Buffers from `make` are destroyed while the device is still open.
        for (AudioBuffer* buffer : buffers_) destroyAudioBuffer(buffer);
        captureAudio(nullptr);
        closeAudio();
        if (capture_) std::fclose(capture_);
    }

    // Registers the buffer for destruction in TearDown and fills it from offset 0. It returns
    // nullptr without writing when the format is rejected.
    AudioBuffer* make(const AudioFormat& format, const std::vector<uint8_t>& bytes) {
        AudioBuffer* buffer = createAudioBuffer(format, uint32_t(bytes.size()));
        if (buffer) {
            buffers_.push_back(buffer);
            writeAudioBuffer(buffer, 0, bytes.data(), uint32_t(bytes.size()));
        }
        return buffer;
    }

    // Mixes `frames` frames and returns them, left and right interleaved.
    std::vector<int16_t> mix(int32_t frames) {
        // Remembers where this mix starts in the capture, advances the device, flushes, then seeks
        // back and reads only the new frames.
        const long start = std::ftell(capture_);
        advanceSilentAudio(frames);
        std::fflush(capture_);
        std::vector<int16_t> samples(size_t(frames) * 2);
        std::fseek(capture_, start, SEEK_SET);
        // Reading in 4-byte elements counts whole stereo frames.
        EXPECT_EQ(std::fread(samples.data(), 4, size_t(frames), capture_), size_t(frames));
        return samples;
    }

    std::FILE* capture_ = nullptr;
    std::vector<AudioBuffer*> buffers_;
};

TEST_F(AudioMixer, LevelFollowsVolumeAndPan) {
    struct Case {
        int32_t volume, pan;
        int32_t left, right;
    };
    // Volume and pan are in hundredths of a decibel: -600 is -6 dB, which gives 16422, and -1200
    // gives 8230.
    const int32_t half = int32_t(32767 * std::pow(10.0, -0.3));     // -6 dB
    const int32_t quarter = int32_t(32767 * std::pow(10.0, -0.6));  // -12 dB
    // Gain is never above full (500 is clamped to 32767), -20000 is silent, positive pan lowers
    // the left side and negative pan the right, and volume and pan add up: -6 dB and -6 dB give a
    // quarter.
    const Case cases[] = {
        {0, 0, 32767, 32767},   {-600, 0, half, half},   {kAudioSilence, 0, 0, 0},
        {-20000, 0, 0, 0},      {500, 0, 32767, 32767},  {0, 600, half, 32767},
        {-600, -600, half, quarter},  {0, -10000, 32767, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        // A fresh buffer each case, exactly 64 frames long, so mix(64) plays it to its end and it
        // stops.
        AudioBuffer* buffer = make(kStereo16, constantStereo16(64, 32767, 32767));
        setAudioBufferVolume(buffer, c.volume);
        setAudioBufferPan(buffer, c.pan);
        playAudioBuffer(buffer, false);
        const std::vector<int16_t> out = mix(64);
        for (int32_t i = 0; i < 64; ++i) {
            ASSERT_NEAR(out[2 * i], c.left, 1) << "frame " << i;
            ASSERT_NEAR(out[2 * i + 1], c.right, 1) << "frame " << i;
        }
        EXPECT_FALSE(audioBufferPlaying(buffer));
    }
}

TEST_F(AudioMixer, SumsBuffersAndClipsAtSixteenBits) {
    struct Case {
        int16_t first, second;
        int16_t sum;
    };
    // 20000 + 20000 = 40000 clips to 32767, and -40000 clips to -32768.
    const Case cases[] = {{20000, -5000, 15000}, {20000, 20000, 32767}, {-20000, -20000, -32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.second);
        // Both buffers last exactly the 32 mixed frames, so nothing is still playing when the next
        // case starts.
        playAudioBuffer(make(kStereo16, constantStereo16(32, c.first, c.first)), false);
        playAudioBuffer(make(kStereo16, constantStereo16(32, c.second, c.second)), false);
        const std::vector<int16_t> out = mix(32);
        for (int16_t sample : out) ASSERT_EQ(sample, c.sum);
    }
}

TEST_F(AudioMixer, ConvertsFormatAndRate) {
    struct Case {
        const char* name;
        AudioFormat format;
        std::vector<uint8_t> bytes;
        std::vector<int16_t> out;  // left, right pairs, then silence
    };
    // Unsigned 8-bit becomes (b - 128) × 256, so 0xC0 becomes 16384. Mono goes to both sides. At
    // 22050 Hz each frame is held for two output frames, at 11025 Hz the output steps linearly 0,
    // 1000, 2000, 3000 toward 4000 and then holds it, and at 88200 Hz every second frame is taken.
    const Case cases[] = {
        {"8-bit unsigned mono at 22050 Hz", {1, 22050, 8}, {0xC0, 0x40},
         {16384, 16384, 0, 0, -16384, -16384, -16384, -16384}},
        {"8-bit unsigned stereo", {2, kAudioRate, 8}, {0xC0, 0x40, 0x80, 0xFF},
         {16384, -16384, 0, 127 * 256}},
        {"16-bit mono at 11025 Hz", {1, 11025, 16}, pcm16({0, 4000}),
         {0, 0, 1000, 1000, 2000, 2000, 3000, 3000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000}},
        {"16-bit stereo at 88200 Hz", {2, 88200, 16}, pcm16({100, -100, 200, -200, 300, -300, 400, -400}),
         {100, -100, 300, -300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioBuffer* buffer = make(c.format, c.bytes);
        ASSERT_NE(buffer, nullptr);
        playAudioBuffer(buffer, false);
        // Four frames more than expected, to check for silence after the end.
        const std::vector<int16_t> out = mix(int32_t(c.out.size() / 2) + 4);
        std::vector<int16_t> expected = c.out;
        expected.resize(out.size(), 0);
        EXPECT_EQ(out, expected);
        EXPECT_FALSE(audioBufferPlaying(buffer));
        // After playing to the end, the cursor sits at the buffer's size in bytes.
        EXPECT_EQ(audioBufferCursor(buffer), c.bytes.size());
    }
}

TEST_F(AudioMixer, EightBitMonoAtHalfRateLastsTwiceItsFrames) {
    // 2205 mono bytes at 22050 Hz last 0.1 s, which is 4410 output frames (8820 samples) at each
    // frame's doubling.
    AudioBuffer* buffer = make({1, 22050, 8}, std::vector<uint8_t>(2205, 0xC0));  // a tenth of a second
    playAudioBuffer(buffer, false);
    const std::vector<int16_t> out = mix(4410 + 10);
    for (int32_t i = 0; i < 4410 * 2; ++i) ASSERT_EQ(out[i], 16384) << "sample " << i;
    for (size_t i = 4410 * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "sample " << i;
    EXPECT_FALSE(audioBufferPlaying(buffer));
    EXPECT_EQ(audioBufferCursor(buffer), 2205u);
}

TEST_F(AudioMixer, OnceStopsAtTheEndLoopWraps) {
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looped" : "once");
        AudioBuffer* buffer = make(kStereo16, constantStereo16(100, 1000, 1000));
        playAudioBuffer(buffer, loop);
        EXPECT_EQ(audioBufferLooping(buffer), loop);
        // 150 frames over a 100-frame buffer: frame 99 is its last frame, and frame 149 is either
        // frame 49 of the second pass or silence.
        const std::vector<int16_t> out = mix(150);
        EXPECT_EQ(out[2 * 99], 1000);
        EXPECT_EQ(out[2 * 149], loop ? 1000 : 0);
        EXPECT_EQ(audioBufferPlaying(buffer), loop);
        // Looped, the cursor has wrapped to 50 frames (200 bytes); played once, it stays at the
        // end, 400 bytes.
        EXPECT_EQ(audioBufferCursor(buffer), loop ? 50u * 4 : 100u * 4);
        stopAudioBuffer(buffer);
    }
}

TEST_F(AudioMixer, CursorIsSetInWholeFramesAndKeptByStop) {
    AudioBuffer* buffer = make(kStereo16, constantStereo16(100, 1000, 1000));
    // 203 is rounded down to the whole frame at 200, and 100000 is clamped to the end, 400.
    setAudioBufferCursor(buffer, 203);
    EXPECT_EQ(audioBufferCursor(buffer), 200u);
    setAudioBufferCursor(buffer, 100000);
    EXPECT_EQ(audioBufferCursor(buffer), 400u);

    // Starting at frame 80 leaves 20 frames: output frame 19 is the last with sound and frame 20
    // is silent.
    setAudioBufferCursor(buffer, 80 * 4);
    playAudioBuffer(buffer, false);
    std::vector<int16_t> out = mix(30);
    EXPECT_EQ(out[2 * 19], 1000);
    EXPECT_EQ(out[2 * 20], 0);

    setAudioBufferCursor(buffer, 0);
    playAudioBuffer(buffer, true);
    mix(10);
    // Stop clears both playing and looping but keeps the cursor at the 10 frames (40 bytes)
    // already played, and later mixes stay silent.
    stopAudioBuffer(buffer);
    EXPECT_FALSE(audioBufferPlaying(buffer));
    EXPECT_FALSE(audioBufferLooping(buffer));
    out = mix(10);
    EXPECT_EQ(out, std::vector<int16_t>(20, 0));
    EXPECT_EQ(audioBufferCursor(buffer), 40u);
}

TEST_F(AudioMixer, RejectsInvalidBuffers) {
    // Three channels, 24 bits, a rate of 0 and a size of 0 are all refused.
    EXPECT_EQ(createAudioBuffer({3, kAudioRate, 16}, 64), nullptr);
    EXPECT_EQ(createAudioBuffer({2, kAudioRate, 24}, 64), nullptr);
    EXPECT_EQ(createAudioBuffer({2, 0, 16}, 64), nullptr);
    EXPECT_EQ(createAudioBuffer(kStereo16, 0), nullptr);
    // Smaller than one frame: plays nothing and stops, even looped.
    AudioBuffer* buffer = make(kStereo16, {1, 2});
    playAudioBuffer(buffer, true);
    EXPECT_EQ(mix(4), std::vector<int16_t>(8, 0));
    EXPECT_FALSE(audioBufferPlaying(buffer));
}

// One thread mixes, one moves and reads the cursor of a looped buffer, and this
// one creates, plays and destroys buffers: under ThreadSanitizer or
// AddressSanitizer an unguarded state or a mix touching a freed buffer fails.
TEST_F(AudioMixer, BuffersChangedAndDestroyedWhileMixing) {
    // 300 frames, 1200 bytes.
    const std::vector<uint8_t> pcm = constantStereo16(300, 500, -500);
    AudioBuffer* looped = make(kStereo16, pcm);
    playAudioBuffer(looped, true);
    std::atomic<bool> done = false;
    std::thread mixing([&] {
        while (!done) advanceSilentAudio(441);
    });
    std::atomic<int> cursorErrors = 0;
    // Every cursor read must be frame-aligned and inside the buffer. The positions it sets, (i %
    // 300) × 4, stay between 0 and 1196.
    std::thread moving([&] {
        for (uint32_t i = 0; !done; ++i) {
            const uint32_t cursor = audioBufferCursor(looped);
            if (cursor % 4 != 0 || cursor >= pcm.size()) ++cursorErrors;
            if (i % 16 == 0) setAudioBufferCursor(looped, (i % 300) * 4);
            if (i % 64 == 0) setAudioBufferVolume(looped, -int32_t(i % 1000));
        }
    });
    // Alternately looped and once-played buffers, each destroyed right after it starts and
    // possibly during a mix; the loop stops early if creation fails.
    for (int i = 0; i < 500; ++i) {
        AudioBuffer* buffer = createAudioBuffer(kStereo16, uint32_t(pcm.size()));
        if (!buffer) break;
        writeAudioBuffer(buffer, 0, pcm.data(), uint32_t(pcm.size()));
        playAudioBuffer(buffer, i % 2 == 0);
        setAudioBufferVolume(buffer, -i);
        setAudioBufferCursor(buffer, audioBufferCursor(buffer) + 4);
        if (i % 3 == 0) std::this_thread::yield();
        destroyAudioBuffer(buffer);
    }
    done = true;
    mixing.join();
    moving.join();
    EXPECT_EQ(cursorErrors, 0);
    // The looped buffer is still playing at the end, and the mixer ran at least once.
    EXPECT_TRUE(audioBufferPlaying(looped));
    EXPECT_GT(mixedAudioFrames(), 0);
}

// The SDL device with an audio driver chosen through the environment.
class AudioDevice : public testing::Test {
protected:
    // Clearing the variables keeps the chosen driver from reaching later tests.
    void TearDown() override {
        closeAudio();
        pauseAudioOutput(false);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

TEST_F(AudioDevice, FallsBackToSilentWithoutADriver) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // An unknown driver makes openAudio return false, but audio is still open, on the silent
    // device, with an error text set.
    EXPECT_FALSE(openAudio(AudioBackend::kSdl));
    EXPECT_TRUE(audioOpen());
    EXPECT_EQ(audioBackend(), AudioBackend::kSilent);
    EXPECT_NE(std::string(audioError()), "");
    EXPECT_FALSE(openAudio(AudioBackend::kSdl));  // still the first open's answer
    advanceSilentAudio(441);
    // The silent device counts the frames it is advanced by; while output is paused, advancing
    // adds nothing.
    EXPECT_EQ(mixedAudioFrames(), 441);
    pauseAudioOutput(true);
    advanceSilentAudio(441);
    EXPECT_EQ(mixedAudioFrames(), 441);
    closeAudio();
    EXPECT_FALSE(audioOpen());
}

// SDL's disk driver writes every period it pulls to a file: that file must hold
// our mix, which the capture also saw. Meanwhile buffers come and go.
TEST_F(AudioDevice, SdlDiskDriverWritesTheMix) {
    const fs::path folder = fs::path(LUMINDRA_TEST_WORK);
    fs::create_directories(folder);
    const fs::path output = folder / "disk_audio.raw";
    // Removed first, so the check reads only this run's output.
    fs::remove(output);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);

    const std::vector<uint8_t> pcm = constantStereo16(1000, 12345, -12345);
    AudioBuffer* buffer = createAudioBuffer(kStereo16, uint32_t(pcm.size()));
    writeAudioBuffer(buffer, 0, pcm.data(), uint32_t(pcm.size()));
    playAudioBuffer(buffer, true);
    // The capture records every mixed frame, which is checked against the pause count at the end.
    std::FILE* capture = std::tmpfile();
    captureAudio(capture);

    ASSERT_TRUE(openAudio(AudioBackend::kSdl)) << audioError();
    EXPECT_EQ(audioBackend(), AudioBackend::kSdl);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for 8192 mixed frames or ten seconds, while creating and destroying silent looped
    // buffers that race SDL's mixing thread.
    while (mixedAudioFrames() < 8192 && std::chrono::steady_clock::now() < deadline) {
        AudioBuffer* passing = createAudioBuffer(kStereo16, uint32_t(pcm.size()));
        setAudioBufferVolume(passing, kAudioSilence);
        playAudioBuffer(passing, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        destroyAudioBuffer(passing);
    }
    ASSERT_GE(mixedAudioFrames(), 8192);

    pauseAudioOutput(true);
    // Once paused, the frame count must stay fixed for 60 ms.
    const int64_t pausedAt = mixedAudioFrames();
    advanceSilentAudio(441);  // not the silent device: nothing happens
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(mixedAudioFrames(), pausedAt);
    closeAudio();
    captureAudio(nullptr);
    destroyAudioBuffer(buffer);

    const std::vector<uint8_t> written = readFile(output);
    // Silence while SDL's device starts paused, our mix (what the capture saw, or
    // its beginning), then the silence SDL plays while the output is paused.
    ASSERT_EQ(written.size() % 4, 0u);
    const std::vector<uint8_t> frame = constantStereo16(1, 12345, -12345);
    // True when the four bytes at `i` are one frame of the looped buffer.
    const auto ours = [&](size_t i) {
        return i + 4 <= written.size() && std::equal(frame.begin(), frame.end(), written.begin() + i);
    };
    size_t first = 0;
    // Every byte before the first frame of the mix must be zero.
    for (; first < written.size() && !ours(first); ++first) ASSERT_EQ(written[first], 0) << "byte " << first;
    size_t last = first;
    while (last < written.size() && ours(last)) last += 4;
    // At least 4096 frames of the mix were written, but never more than were mixed before the
    // pause.
    EXPECT_GE(last - first, 4096u * 4);
    EXPECT_LE(last - first, size_t(pausedAt * 4));
    for (size_t i = last; i < written.size(); ++i) ASSERT_EQ(written[i], 0) << "byte " << i;
    std::fflush(capture);
    // The capture holds exactly the frames counted before the pause, four bytes each.
    EXPECT_EQ(std::ftell(capture), long(pausedAt * 4));
    std::fclose(capture);
}

}  // namespace
