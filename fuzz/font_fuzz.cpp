// Fuzz entry for the font description reader and the text layout over it: the
// input is read as a font, and its own bytes are then measured, laid out and
// drawn (nothing is drawn without a window) in every encoding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "engine/ktext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KText font;
    (void)font.loadDescription(std::span<const uint8_t>(data, size));
    // Every glyph found is one of the code asked for; no code 0 is kept.
    for (const KGlyph& glyph : font.glyphs()) {
        const KGlyph* found = font.findGlyph(glyph.code);
        if (glyph.code == 0 || (found != nullptr && found->code != glyph.code)) __builtin_trap();
    }
    if (font.blockCount() > (0x110000 >> 11)) __builtin_trap();

    // The input again as a terminated text of every encoding: whole 32-bit
    // units followed by a zero one.
    std::vector<char> text(data, data + size);
    text.insert(text.end(), 4 + (4 - size % 4) % 4, '\0');
    for (int32_t encoding = -1; encoding <= K_ENCODING_UTF32; ++encoding) {
        (void)font.getStringWidth(text.data(), 1, 1, encoding);
        (void)countChars(text.data(), encoding);
        const char* p = text.data();
        while (decodeChar(&p, encoding) != 0) {
        }
        while (decodeCharBackward(&p, text.data(), encoding) != 0) {
        }
    }
    const int32_t box = size > 0 ? data[0] : 100;
    for (int32_t align = 0; align <= 4; ++align) {
        (void)font.getMultilineWidth(text.data(), -1, 0, box, 0, align, 0, -1);
        (void)font.getMultilineHeight(text.data(), -1, 0, box, 0, align, 1, 12);
        font.drawMultiline(text.data(), box / 3, 0, box, 0, align, 0, -1);
    }
    font.drawString(text.data(), 0, 0, 0, -1);
    font.drawStringFromRight(text.data(), 0, 0, 0);
    font.drawStringCenteredF(text.data(), 0, 100, 0, 0);
    return 0;
}
