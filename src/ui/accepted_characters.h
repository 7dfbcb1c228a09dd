// The characters keyboard text input may deliver to scripts: the printable ASCII
// characters plus every character a game lists in its fonts folder, so that a
// text field never receives a character its fonts cannot draw.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>

class HoAcceptedCharacters {
public:
    // Code points from U+0000 up to (not including) this one have a flag.
    static constexpr uint32_t kCodePoints = 0x11000;

    // Only space (U+0020) to tilde (U+007E).
    HoAcceptedCharacters();

    // Adds every character of "<folder>/characters.cfg": lines decoded as UTF-8,
    // control characters ignored, empty lines and lines beginning with ";"
    // skipped. A missing file adds nothing.
    void load(const char* folder);

    // Whether a character event with this code reaches the scripts: codes below
    // 0 (pressed keys) always do.
    bool accepts(int32_t code) const;

private:
    std::unique_ptr<std::bitset<kCodePoints>> flags_;
};
