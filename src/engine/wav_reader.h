// The WAV reader: finds the PCM format and the sound data of a RIFF WAVE file in
// memory; and the header that makes PCM a WAV file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/platform/audio.h"

struct KWavSound {
    platform::AudioFormat format;
    // The sound data, whole blocks only; points into the bytes given to readWav.
    std::span<const uint8_t> pcm;
};

// Reads `file` as a RIFF WAVE file of PCM sound: 1 or 2 channels, 8-bit unsigned
// or 16-bit signed samples, any rate above 0. Chunks are walked from offset 12
// (ids and sizes little-endian, odd sizes followed by one pad byte) until both
// the "fmt " and the "data" chunk were seen; every chunk must lie inside the file
// and inside the length its RIFF header gives. False, with a one-line reason in
// `error` (when not null), for anything else.
[[nodiscard]] bool readWav(std::span<const uint8_t> file, KWavSound* out, std::string* error);

// The 44-byte header of a RIFF WAVE file holding `dataBytes` bytes of PCM in
// `format`: the RIFF length, the 16-byte format chunk and the data chunk's id
// and size. The PCM follows it.
std::string wavHeader(const platform::AudioFormat& format, uint32_t dataBytes);
