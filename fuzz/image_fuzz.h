// The body shared by the image decoder fuzz entries: the image is decoded once
// for its size and then into a buffer of exactly that many pixels, so a write
// past the image is caught by the address sanitizer.
#pragma once

#include <vector>

#include "engine/image_handler.h"
#include "fuzz_support.h"

inline int fuzzImageHandler(KImageHandler& handler, const uint8_t* data, size_t size) {
    startFuzzServices();
    KImageInfo info;
    if (!handler.decode({data, size}, &info, {})) return 0;
    const size_t words = info.uncompressed ? size_t(info.width) * info.height
                                           : (size_t(info.width) * info.height + 3) / 4;
    std::vector<uint32_t> pixels(words == 0 ? 1 : words);
    handler.decode({data, size}, &info, pixels);
    return 0;
}
