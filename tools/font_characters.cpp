// The characters a font is made of: decoded from a UTF-8 text, or the default list.
#include <algorithm>

#include "font_maker.h"

namespace {

bool isControl(uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// One code point from the UTF-8 bytes at `*at`, moving `*at` past it; false for
// a malformed sequence (a stray continuation byte, a truncated or overlong
// sequence, a surrogate, a value beyond U+10FFFF).
bool decodeUtf8(std::span<const uint8_t> text, size_t* at, uint32_t* code) {
    const uint8_t lead = text[*at];
    int extra = 0;
    uint32_t value = 0;
    uint32_t smallest = 0;
    if (lead < 0x80) {
        value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, smallest = 0x10000;
    } else {
        return false;
    }
    if (text.size() - *at <= size_t(extra)) return false;
    for (int i = 1; i <= extra; ++i) {
        const uint8_t next = text[*at + i];
        if ((next & 0xC0) != 0x80) return false;
        value = value << 6 | (next & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *at += size_t(extra) + 1;
    *code = value;
    return true;
}

}  // namespace

bool decodeCharacterList(std::span<const uint8_t> text, std::vector<uint32_t>* codes,
                         std::string* error) {
    codes->clear();
    size_t at = 0;
    const uint8_t bom[] = {0xEF, 0xBB, 0xBF};
    if (text.size() >= 3 && std::equal(bom, bom + 3, text.begin())) at = 3;
    while (at < text.size()) {
        uint32_t code = 0;
        if (!decodeUtf8(text, &at, &code)) {
            *error = "bad UTF-8 at byte " + std::to_string(at);
            codes->clear();
            return false;
        }
        if (!isControl(code)) codes->push_back(code);
    }
    std::sort(codes->begin(), codes->end());
    codes->erase(std::unique(codes->begin(), codes->end()), codes->end());
    return true;
}

std::vector<uint32_t> defaultCharacterList() {
    std::vector<uint32_t> codes;
    for (uint32_t code = 0x20; code <= 0x7E; ++code) codes.push_back(code);
    for (uint32_t code = 0xA0; code <= 0xFF; ++code) codes.push_back(code);
    return codes;
}
