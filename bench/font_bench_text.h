// The text benchmarks' font and text: 95 ASCII glyphs of 7 pixels on one
// 128×128 page, and paragraphs of pseudo-random words.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/ktext.h"

namespace fontbench {

// Characters laid out per frame.
inline constexpr int32_t kCharacters = 10000;

// Glyphs 32..126 in a 16-column grid of 8×16 cells, advance 7, line height 16.
inline std::span<const uint8_t> description() {
    static const std::string text = [] {
        std::string out = "FONT 1 1 95\n";
        for (int c = 32; c <= 126; ++c) {
            const int x = (c - 32) % 16 * 8, y = (c - 32) / 16 * 16;
            out += std::to_string(c) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                   std::to_string(x + 6) + " " + std::to_string(y + 15) + " 7 16 0 0 0\n";
        }
        return out;
    }();
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// `count` characters of words 2 to 9 letters long, a line feed about every 400.
inline std::string paragraphs(int32_t count) {
    std::string text;
    uint32_t state = 2024;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 16;
    };
    while (int32_t(text.size()) < count) {
        const uint32_t length = 2 + next() % 8;
        for (uint32_t i = 0; i < length; ++i) text += char('a' + next() % 26);
        text += text.size() % 400 < 10 ? '\n' : ' ';
    }
    text.resize(size_t(count));
    return text;
}

}  // namespace fontbench
