// Fuzz entry: the DDS image decoder over arbitrary bytes.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzImageHandler(ddsImageHandler(), data, size);
}
