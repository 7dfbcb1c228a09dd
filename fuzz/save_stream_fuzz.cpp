// Fuzz entry for the save-stream reader: the input is opened as a save file and
// read as values of every kind, with checkpoints and jumps, until a read fails.
#include <cstdint>
#include <vector>

#include "persist/save_stream.h"
#include "script/symbol.h"
#include "fuzz_support.h"

namespace {

// One read of the kind chosen by `step`; false once the stream refuses.
bool readOne(HoSaveStream* stream, int step) {
    uint8_t byte = 0;
    int32_t number = 0;
    float real = 0;
    HoSymbol* symbol = nullptr;
    uint8_t raw[24];
    switch (step % 7) {
        case 0: return stream->serializeByte(&byte);
        case 1: return stream->serializeInt(&number);
        case 2: return stream->serializeFloat(&real);
        case 3: return stream->serializeSymbol(&symbol);
        case 4: return stream->serializeBytes(raw, step % 25);
        case 5: return stream->checkpoint();
        default:
            // A jump to a position read from the file, as profiles do.
            return stream->serializeInt(&number) && stream->seek(number);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startFuzzServices();
    HoSaveStream stream;
    if (stream.openForReadingBytes(std::vector<uint8_t>(data, data + size)) !=
        HoSaveStream::kOpened) {
        return 0;
    }
    // The first payload byte picks the order of kinds, so every sequence is reachable.
    const int shift = size > 16 ? data[16] : 0;
    for (int step = 0; step < 4096 && readOne(&stream, step + shift); ++step) {
    }
    stream.close();
    return 0;
}
