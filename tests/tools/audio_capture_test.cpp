// Levels and timing of the game's sound, measured from the mix that
// `lumindra-tools run --audio-wav` captures: a tone at a known volume that
// loops and fades out, a music crossfade, and a pause in the background. The
// silent device of a headless run counts as a working one (Audio_available).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ksound.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

constexpr double kRate = 44100;
// Windows of 50 ms hold whole cycles of both test tones (440 and 660 Hz).
constexpr size_t kWindow = 2205;
constexpr size_t kStepFrames = 441;
constexpr double kTone = 0.5;  // the fixtures' amplitude, of full scale

// The left channel of a 16-bit stereo WAV file, as -1..1; empty when the
// file is not one.
std::vector<double> leftChannel(const fs::path& path) {
    const std::string bytes = tooltest::readAll(path);
    std::vector<double> samples;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0) {
        return samples;
    }
    const auto sample = [&bytes](size_t at) {
        return int16_t(uint16_t(uint8_t(bytes[at])) | uint16_t(uint8_t(bytes[at + 1])) << 8);
    };
    const size_t dataBytes = size_t(uint8_t(bytes[40])) | size_t(uint8_t(bytes[41])) << 8 |
                             size_t(uint8_t(bytes[42])) << 16 | size_t(uint8_t(bytes[43])) << 24;
    EXPECT_EQ(dataBytes, bytes.size() - 44);
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4) samples.push_back(sample(at) / 32768.0);
    return samples;
}

// The amplitude of the `hz` sine in the window of kWindow frames at `start`.
double amplitude(const std::vector<double>& samples, size_t start, double hz) {
    std::complex<double> sum;
    for (size_t i = 0; i < kWindow && start + i < samples.size(); ++i) {
        sum += samples[start + i] * std::polar(1.0, -2 * M_PI * hz * double(i) / kRate);
    }
    return 2 * std::abs(sum) / double(kWindow);
}

// The gain of a volume percent: the attenuation table's hundredths of a decibel.
double gain(int32_t percent) { return std::pow(10.0, KSound::attenuation(percent) / 2000.0); }

// The first frame of the 10 ms step in which anything sounds.
size_t onset(const std::vector<double>& samples) {
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.001) return i / kStepFrames * kStepFrames;
    }
    ADD_FAILURE() << "nothing sounds";
    return 0;
}

size_t at(size_t origin, double seconds) { return origin + size_t(std::lround(seconds * kRate)); }

class AudioCapture : public testing::Test {
protected:
    // Plays a game whose start-up scene runs `script` and has the sounds
    // tone (440 Hz, looping), m_a (440 Hz music) and m_b (660 Hz music);
    // returns the captured left channel.
    std::vector<double> play(const std::string& script, int steps, const std::string& input = "",
                             const std::string& output = "") {
        const fs::path game = tooltest::processFolder("audio_capture");
        fs::remove_all(game);
        const fs::path common = fs::path(LUMINDRA_TEST_DATA) / "games/run/_common";
        fs::copy(common, game, fs::copy_options::recursive);
        const fs::path sounds = fs::path(LUMINDRA_TEST_DATA) / "sound";
        tooltest::writeAll(game / "data/scenes.cfg", "data/startup\n");
        tooltest::writeAll(game / "data/startup/_startup.scene", "O marker\n");
        tooltest::writeAll(game / "data/startup/_startup.script", script);
        tooltest::writeAll(game / "data/startup/_sounds/_sounds.cfg", "tone=L\nm_a=L\nm_b=L\n");
        fs::copy_file(sounds / "tone440.ogg", game / "data/startup/_sounds/tone.ogg");
        fs::copy_file(sounds / "tone440.ogg", game / "data/startup/_sounds/m_a.ogg");
        fs::copy_file(sounds / "tone660.ogg", game / "data/startup/_sounds/m_b.ogg");
        std::string args = "run --audio-wav mix.wav --steps " + std::to_string(steps);
        if (!input.empty()) {
            tooltest::writeAll(game / "input", input);
            args += " --input input";
        }
        const tooltest::ToolResult result = tooltest::runTool(game, args + " .");
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(result.out, output);
        std::vector<double> samples = leftChannel(game / "mix.wav");
        fs::remove_all(game);
        return samples;
    }
};

TEST_F(AudioCapture, AToneLoopsAtItsVolumeAndFadesOut) {
    const std::vector<double> mix = play(
        "on !opened {\n"
        "    set ##Option_sound_volume 1\n"
        "    sound *tone 0.5\n"
        "    after 2 {\n"
        "        sound *tone 0 0 1\n"
        "    }\n"
        "}\n",
        500);
    ASSERT_FALSE(mix.empty());
    const size_t start = onset(mix);
    // Steady at half volume for two seconds, across the loop's seam at 1 s.
    for (double t = 0.05; t < 1.95; t += 0.05) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(amplitude(mix, at(start, t), 440), kTone * gain(50), 0.01 * kTone);
    }
    // The fade over one second: down all the way, at a quarter half-way.
    double previous = 1;
    for (double t = 2.0; t < 3.0; t += 0.05) {
        const double level = amplitude(mix, at(start, t), 440);
        EXPECT_LE(level, previous + 0.002) << t;
        previous = level;
    }
    EXPECT_NEAR(amplitude(mix, at(start, 2.475), 440), kTone * gain(25), 0.1 * kTone * gain(25));
    for (size_t i = at(start, 3.05); i < mix.size(); ++i) ASSERT_EQ(mix[i], 0.0) << i;
}

TEST_F(AudioCapture, MusicCrossfadesOverTheFadeTime) {
    const std::vector<double> mix = play(
        "on !opened {\n"
        "    print ##Audio_available\n"
        "    set ##Option_music_volume 1\n"
        "    music *m_a\n"
        "    after 1 {\n"
        "        music *m_b 1\n"
        "    }\n"
        "}\n",
        500, "", "1\n");
    ASSERT_FALSE(mix.empty());
    const size_t start = onset(mix);
    const double full = kTone * gain(100);
    EXPECT_NEAR(amplitude(mix, at(start, 0.5), 440), full, 0.01);
    EXPECT_LT(amplitude(mix, at(start, 0.5), 660), 0.001);
    // The first track falls for a second, then the second rises for one.
    EXPECT_NEAR(amplitude(mix, at(start, 1.475), 440), kTone * gain(50), 0.1 * kTone * gain(50));
    EXPECT_LT(amplitude(mix, at(start, 1.475), 660), 0.001);
    EXPECT_LT(amplitude(mix, at(start, 2.05), 440), 0.001);
    EXPECT_NEAR(amplitude(mix, at(start, 2.475), 660), kTone * gain(50), 0.1 * kTone * gain(50));
    EXPECT_NEAR(amplitude(mix, at(start, 3.5), 660), full, 0.01);
    EXPECT_LT(amplitude(mix, at(start, 3.5), 440), 0.001);
}

TEST_F(AudioCapture, TheBackgroundPausesTheSound) {
    // The sound comes back with the window; the game itself then waits for a
    // click.
    const std::vector<double> mix = play(
        "on !opened {\n"
        "    set ##Option_sound_volume 1\n"
        "    sound *tone 0.5\n"
        "}\n",
        400, "200 focus-out\n300 focus-in\n320 click 5 5\n");
    ASSERT_FALSE(mix.empty());
    const double level = kTone * gain(50);
    const auto frame = [](int f) { return size_t(f) * kStepFrames; };
    EXPECT_NEAR(amplitude(mix, frame(190) - kWindow, 440), level, 0.01 * kTone);
    for (size_t i = frame(202); i < frame(299); ++i) ASSERT_EQ(mix[i], 0.0) << i / kStepFrames;
    EXPECT_NEAR(amplitude(mix, frame(302), 440), level, 0.01 * kTone);
    EXPECT_NEAR(amplitude(mix, frame(390), 440), level, 0.01 * kTone);
}

}  // namespace
