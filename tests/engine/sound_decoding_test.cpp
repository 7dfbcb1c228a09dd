// The WAV reader and the Ogg Vorbis decoder over files made with SoX and oggenc
// (tests/data/sound/make_sounds.sh), and over damaged copies of them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ogg_reader.h"
#include "engine/wav_reader.h"
#include "test_files.h"

namespace {

// Reads a file from the sound folder under LUMINDRA_TEST_DATA.
std::string soundFile(const char* name) {
    return testfiles::readBytes(std::string(LUMINDRA_TEST_DATA) + "/sound/" + name);
}

std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Writes the value low byte first, the byte order of WAV header fields.
void put16(std::string* b, size_t at, uint32_t v) {
    (*b)[at] = char(v & 255);
    (*b)[at + 1] = char(v >> 8 & 255);
}
// Writes the low 16 bits first and then the high 16 bits, giving a little-endian 32-bit field.
void put32(std::string* b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// ---- WAV ----

TEST(WavReader, ReadsTheFormatAndDataOfSoxFiles) {
    const struct {
        const char* file;
        int32_t channels, rate, bits;
        // PCM bytes: 2,205 one-byte mono frames, or 551 frames × 2 channels × 2 bytes = 2,204.
        size_t bytes;
    } cases[] = {
        // 2,205 frames of 8-bit mono: the odd-sized data chunk has a pad byte.
        {"tone8_mono.wav", 1, 22050, 8, 2205},
        {"tone16_stereo.wav", 2, 11025, 16, 2204},  // 551 frames
    };
    for (const auto& c : cases) {
        const std::string file = soundFile(c.file);
        KWavSound wav;
        std::string error;
        ASSERT_TRUE(readWav(bytesOf(file), &wav, &error)) << c.file << ": " << error;
        EXPECT_EQ(wav.format.channels, c.channels) << c.file;
        EXPECT_EQ(wav.format.rate, c.rate) << c.file;
        EXPECT_EQ(wav.format.bits, c.bits) << c.file;
        EXPECT_EQ(wav.pcm.size(), c.bytes) << c.file;
        // The samples are not copied: pcm points into the file just past its 44-byte header.
        EXPECT_EQ(wav.pcm.data(), bytesOf(file).data() + 44) << c.file;
    }
    // 8-bit data is unsigned: the sine starts at the middle, 128.
    const std::string mono = soundFile("tone8_mono.wav");
    KWavSound wav;
    ASSERT_TRUE(readWav(bytesOf(mono), &wav, nullptr));
    // 0x80 is the unsigned 8-bit midpoint, where the sine wave starts.
    EXPECT_EQ(wav.pcm[0], 0x80);
}

TEST(WavReader, FindsChunksAfterOtherOddSizedChunks) {
    std::string file = soundFile("tone16_stereo.wav");
    // A 3-byte "LIST" chunk (with its pad byte) before "fmt ".
    file.insert(12, std::string("LIST\x03\0\0\0abc\0", 12));
    // The RIFF length at offset 4 must cover the added 12 bytes, or the reader would refuse the
    // file as passing the end.
    put32(&file, 4, uint32_t(file.size() - 8));
    KWavSound wav;
    std::string error;
    ASSERT_TRUE(readWav(bytesOf(file), &wav, &error)) << error;
    EXPECT_EQ(wav.format.channels, 2);
    EXPECT_EQ(wav.pcm.size(), 2204u);
}

TEST(WavReader, RefusesDamagedAndUnplayableFiles) {
    // Offsets in the stereo file: RIFF length 4, fmt size 16, tag 20, channels 22,
    // rate 24, bits 34, data size 40.
    const struct {
        const char* what;
        std::function<void(std::string*)> damage;
        const char* reason;
    } cases[] = {
        {"empty", [](std::string* b) { b->clear(); }, "not a RIFF WAVE"},
        {"no WAVE magic", [](std::string* b) { (*b)[8] = 'X'; }, "not a RIFF WAVE"},
        {"cut in the header", [](std::string* b) { b->resize(30); }, "passes the end"},
        {"cut in the data", [](std::string* b) { b->resize(b->size() - 100); }, "passes the end"},
        {"data size past the end", [](std::string* b) { put32(b, 40, 0xFFFFFFF0); }, "passes the end"},
        {"RIFF length shorter than the data", [](std::string* b) { put32(b, 4, 100); }, "passes the end"},
        {"fmt chunk of 14 bytes", [](std::string* b) { put32(b, 16, 14); }, "shorter than 16"},
        {"zero channels", [](std::string* b) { put16(b, 22, 0); }, "0 channels"},
        {"three channels", [](std::string* b) { put16(b, 22, 3); }, "3 channels"},
        {"24-bit", [](std::string* b) { put16(b, 34, 24); }, "24-bit"},
        {"rate 0", [](std::string* b) { put32(b, 24, 0); }, "rate of 0"},
        {"rate past 2^31", [](std::string* b) { put32(b, 24, 0x80000000); }, "rate of 0"},
        {"not PCM (IEEE float)", [](std::string* b) { put16(b, 20, 3); }, "format 3 is not PCM"},
        {"no fmt chunk", [](std::string* b) { b->replace(12, 4, "junk"); }, "without a format"},
        {"no data chunk", [](std::string* b) { b->replace(36, 4, "junk"); }, "without a data"},
    };
    // Each case damages a fresh copy of the file, so only one fault is present at a time, and the
    // error text must contain the expected reason.
    for (const auto& c : cases) {
        std::string file = soundFile("tone16_stereo.wav");
        c.damage(&file);
        KWavSound wav;
        std::string error;
        EXPECT_FALSE(readWav(bytesOf(file), &wav, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// The header the tools write before captured PCM reads back as its format, and
// is byte for byte the one SoX writes.
TEST(WavReader, ReadsTheHeaderItsWriterMakes) {
    const std::string sox = soundFile("tone16_stereo.wav");
    KWavSound wav;
    ASSERT_TRUE(readWav(bytesOf(sox), &wav, nullptr));
    // Given the same size as the SoX data, the writer must reproduce the first 44 bytes exactly.
    const std::string header = wavHeader(wav.format, uint32_t(wav.pcm.size()));
    EXPECT_EQ(header, sox.substr(0, 44));
    // An 8-byte data chunk of silence, enough to read the header back.
    const std::string made = wavHeader(wav.format, 8) + std::string(8, '\0');
    KWavSound read;
    ASSERT_TRUE(readWav(bytesOf(made), &read, nullptr));
    EXPECT_EQ(read.format.channels, 2);
    EXPECT_EQ(read.format.rate, 11025);
    EXPECT_EQ(read.format.bits, 16);
}

// ---- Ogg Vorbis ----

TEST(OggReader, DecodesWholeFilesToSixteenBitPcm) {
    const struct {
        const char* file;
        int32_t channels;
        double seconds;
    } cases[] = {{"short.ogg", 1, 0.7}, {"music.ogg", 2, 2.0}, {"empty.ogg", 1, 0.0}};
    for (const auto& c : cases) {
        const std::string file = soundFile(c.file);
        platform::AudioFormat format;
        std::vector<uint8_t> pcm;
        std::string error;
        ASSERT_TRUE(decodeOggFile(bytesOf(file), &format, &pcm, &error)) << c.file << ": " << error;
        EXPECT_EQ(format.channels, c.channels) << c.file;
        EXPECT_EQ(format.rate, 22050) << c.file;
        EXPECT_EQ(format.bits, 16) << c.file;
        // Rounds seconds × 22050 to whole frames, then multiplies by 2 bytes and by the channel
        // count: 0.7 s mono gives 15,435 frames, or 30,870 bytes. empty.ogg must succeed with no
        // samples at all.
        EXPECT_EQ(pcm.size(), size_t(c.seconds * 22050 + 0.5) * 2 * c.channels) << c.file;
    }
}

TEST(OggReader, StreamsInChunksSeeksAndRewinds) {
    const std::string file = soundFile("music.ogg");
    platform::AudioFormat format;
    std::vector<uint8_t> whole;
    ASSERT_TRUE(decodeOggFile(bytesOf(file), &format, &whole, nullptr));
    KOggDecoder decoder;
    ASSERT_TRUE(decoder.open(bytesOf(file), nullptr));
    EXPECT_NEAR(decoder.duration(), 2.0, 0.001);
    std::vector<uint8_t> chunked, chunk(1001);
    // An odd chunk size of 1001 still returns whole 4-byte stereo 16-bit frames. The chunks joined
    // together must equal the one-call decode.
    for (int32_t got; (got = decoder.read(chunk.data(), int32_t(chunk.size()))) > 0;) {
        EXPECT_EQ(got % 4, 0);
        chunked.insert(chunked.end(), chunk.begin(), chunk.begin() + got);
    }
    EXPECT_EQ(chunked, whole);
    ASSERT_TRUE(decoder.rewind());
    ASSERT_GT(decoder.read(chunk.data(), 1000), 0);
    // After rewind, the first frame must match the start of the whole decode.
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + 4, whole.begin()));
    ASSERT_TRUE(decoder.seek(1.5));
    size_t rest = 0;
    for (int32_t got; (got = decoder.read(chunk.data(), 1000)) > 0;) rest += size_t(got);
    // Seeking to 1.5 s of 2.0 s leaves 0.5 × 22050 frames × 4 bytes = 44,100 bytes, within one
    // frame.
    EXPECT_NEAR(double(rest), 0.5 * 22050 * 4, 4.0);
}

TEST(OggReader, DamagedFilesFailOrDecodeLessWithoutCrashing) {
    const std::string good = soundFile("music.ogg");
    platform::AudioFormat format;
    std::vector<uint8_t> whole, pcm;
    ASSERT_TRUE(decodeOggFile(bytesOf(good), &format, &whole, nullptr));
    // Cut inside the headers: no stream at all.
    std::string error;
    // The first 200 bytes stop inside the Vorbis headers.
    EXPECT_FALSE(decodeOggFile(bytesOf(good.substr(0, 200)), &format, &pcm, &error));
    EXPECT_NE(error.find("not an Ogg Vorbis stream"), std::string::npos) << error;
    EXPECT_FALSE(decodeOggFile(bytesOf(std::string("OggS")), &format, &pcm, nullptr));
    // Cut in the audio: the part before the cut.
    if (decodeOggFile(bytesOf(good.substr(0, good.size() / 2)), &format, &pcm, nullptr)) {
        EXPECT_LT(pcm.size(), whole.size());
    }
    // Flipped bits anywhere: a clean failure or some sound, never a crash.
    for (size_t at = 0; at < good.size(); at += 97) {
        std::string damaged = good;
        damaged[at] = char(damaged[at] ^ 0x5A);
        if (decodeOggFile(bytesOf(damaged), &format, &pcm, nullptr)) {
            EXPECT_TRUE(format.channels == 1 || format.channels == 2) << at;
            EXPECT_LE(pcm.size(), whole.size() * 2) << at;
        }
    }
}

}  // namespace
