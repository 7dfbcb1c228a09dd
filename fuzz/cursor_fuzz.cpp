// Fuzz entry: the .cur reader over arbitrary bytes.
#include <string>

#include "engine/cursor_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startFuzzServices();
    KCursorImage image;
    std::string error;
    readCursorFile({data, size}, &image, &error);
    return 0;
}
