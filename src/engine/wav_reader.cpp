// The WAV reader: a walk over the RIFF chunks that checks every size against the file.
#include "engine/wav_reader.h"

#include <algorithm>
#include <cstring>

namespace {

// The RIFF header is "RIFF", a 32-bit length and "WAVE"; a chunk header is a 4-byte id and a
// 32-bit size.
constexpr uint32_t kRiffHeaderSize = 12;
constexpr uint32_t kChunkHeaderSize = 8;
constexpr uint32_t kMinFormatSize = 16;
constexpr uint16_t kPcmTag = 1;

uint16_t read16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
uint32_t read32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Always returns false so that checks can end with `return fail(...)`; the reason is dropped when
// there is no error string.
bool fail(std::string* error, std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return false;
}

// The format chunk's fields at their offsets: tag 0, channels 2, rate 4, bits 14.
bool readFormat(std::span<const uint8_t> chunk, platform::AudioFormat* format, std::string* error) {
    if (chunk.size() < kMinFormatSize) return fail(error, "WAV format chunk shorter than 16 bytes");
    const uint16_t tag = read16(&chunk[0]);
    if (tag != kPcmTag) return fail(error, "WAV format " + std::to_string(tag) + " is not PCM");
    format->channels = read16(&chunk[2]);
    // The rate is stored unsigned; a value above 2^31 - 1 turns negative here and is refused by
    // the rate check.
    format->rate = int32_t(read32(&chunk[4]));
    format->bits = read16(&chunk[14]);
    if (format->channels < 1 || format->channels > 2) {
        return fail(error, "WAV with " + std::to_string(format->channels) + " channels");
    }
    if (format->bits != 8 && format->bits != 16) {
        return fail(error, "WAV with " + std::to_string(format->bits) + "-bit samples");
    }
    if (format->rate <= 0) return fail(error, "WAV with a sample rate of 0");
    return true;
}

}  // namespace

bool readWav(std::span<const uint8_t> file, KWavSound* out, std::string* error) {
    if (file.size() < kRiffHeaderSize || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        return fail(error, "not a RIFF WAVE file");
    }
    // The walk ends at whichever is nearer, the RIFF length plus its 8 header bytes or the
    // buffer's end; e.g. a length of 100 in 200 bytes gives 108.
    const uint64_t end = std::min<uint64_t>(uint64_t(read32(&file[4])) + 8, file.size());
    bool haveFormat = false, haveData = false;
    std::span<const uint8_t> data;
    // `at` is 64-bit, so `at + size` cannot wrap even for a size near 2^32.
    uint64_t at = kRiffHeaderSize;
    // The walk stops once both chunks were seen, so later chunks are never checked.
    while (!(haveFormat && haveData) && at + kChunkHeaderSize <= end) {
        const uint8_t* header = &file[at];
        const uint32_t size = read32(header + 4);
        at += kChunkHeaderSize;
        if (at + size > end) {
            return fail(error, "WAV chunk '" + std::string(reinterpret_cast<const char*>(header), 4) +
                                   "' of " + std::to_string(size) + " bytes passes the end of the file");
        }
        const std::span<const uint8_t> chunk = file.subspan(at, size);
        // Only the first "fmt " and the first "data" chunk count; repeated and unknown chunks are
        // skipped.
        if (std::memcmp(header, "fmt ", 4) == 0 && !haveFormat) {
            if (!readFormat(chunk, &out->format, error)) return false;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0 && !haveData) {
            data = chunk;
            haveData = true;
        }
        // An odd size is followed by one pad byte. The last chunk's pad may reach past `end`,
        // which only ends the loop.
        at += uint64_t(size) + (size & 1);
    }
    if (!haveFormat) return fail(error, "WAV without a format chunk");
    if (!haveData) return fail(error, "WAV without a data chunk");
    const uint32_t block = uint32_t(out->format.blockAlign());
    // A trailing partial block is dropped; with a 4-byte block, 1023 bytes become 1020.
    out->pcm = data.first(data.size() / block * block);
    return true;
}

std::string wavHeader(const platform::AudioFormat& format, uint32_t dataBytes) {
    std::string header;
    const auto number = [&header](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) header.push_back(char(uint8_t(value >> (8 * i))));
    };
    header += "RIFF";
    // 36 counts "WAVE" (4 bytes), the format chunk with its header (24) and the data chunk's
    // header (8). Together with "RIFF" and this field the header is 44 bytes.
    number(36 + dataBytes, 4);
    header += "WAVEfmt ";
    number(16, 4);
    number(1, 2);  // PCM
    number(uint32_t(format.channels), 2);
    number(uint32_t(format.rate), 4);
    number(uint32_t(format.rate * format.blockAlign()), 4);
    number(uint32_t(format.blockAlign()), 2);
    number(uint32_t(format.bits), 2);
    header += "data";
    number(dataBytes, 4);
    return header;
}
