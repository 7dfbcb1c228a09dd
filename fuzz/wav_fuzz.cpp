// Fuzz entry: the WAV reader over arbitrary bytes; the data it finds must lie
// inside the input.
#include <cstdlib>

#include "engine/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KWavSound wav;
    std::string error;
    if (!readWav({data, size}, &wav, &error)) return 0;
    if (wav.pcm.data() < data || wav.pcm.data() + wav.pcm.size() > data + size) std::abort();
    volatile uint32_t sum = 0;
    for (const uint8_t byte : wav.pcm) sum = sum + byte;
    return 0;
}
