// Fuzz entry for the text-file reader and key/value configurations: the input is
// read as text and as raw bytes line by line, token by token and as ranges, then
// parsed as a configuration whose every key is looked up again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "media/config_file.h"

namespace {

void walkTokens(std::span<const uint8_t> bytes, HoTextFile::Conversion conversion) {
    HoTextFile file;
    file.assign(bytes, conversion);
    while (file.nextLine()) {
        if (file.lineNumber() % 2 == 0) {
            HoRange range;
            while (file.nextRange(0.5f, &range)) {
            }
            continue;
        }
        while (file.nextToken()) {
            parseInteger(file.token());
            parseFloat(file.token());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    walkTokens(bytes, HoTextFile::Conversion::text);
    walkTokens(bytes, HoTextFile::Conversion::raw);

    // A table of its own, made anew every few thousand inputs, so that the keys of
    // earlier inputs do not pile up for the whole run.
    static std::unique_ptr<HoSymbolTable> symbols;
    static int inputs = 0;
    if (!symbols || ++inputs % 4096 == 0) symbols = std::make_unique<HoSymbolTable>();
    HoConfiguration configuration;
    configuration.parse(bytes, *symbols);
    for (const HoConfigEntry* entry : configuration.entries()) {
        if (configuration.find(entry->key) != entry) __builtin_trap();
    }
    configuration.unload();
    return 0;
}
