// Fuzz entry: the Ogg Vorbis loader over arbitrary bytes, decoded whole as a
// sample is and in small chunks with a rewind as a stream is.
#include <vector>

#include "engine/ogg_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::AudioFormat format;
    std::vector<uint8_t> pcm;
    std::string error;
    if (!decodeOggFile({data, size}, &format, &pcm, &error)) return 0;
    KOggDecoder decoder;
    if (!decoder.open({data, size}, &error)) return 0;
    std::vector<uint8_t> chunk(4096);
    for (int pass = 0; pass < 2; ++pass) {
        while (decoder.read(chunk.data(), int32_t(chunk.size())) > 0) {}
        if (!decoder.rewind()) break;
    }
    return 0;
}
