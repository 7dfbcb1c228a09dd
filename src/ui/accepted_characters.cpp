// The accepted-character table.
#include "ui/accepted_characters.h"

#include <string>

#include "engine/utf.h"
#include "media/config_file.h"

// The flag set lives on the heap because it holds 69632 bits. The constructor sets 95 of them, for
// codes 32 to 126.
HoAcceptedCharacters::HoAcceptedCharacters()
    : flags_(std::make_unique<std::bitset<kCodePoints>>()) {
    for (uint32_t c = ' '; c <= '~'; ++c) flags_->set(c);
}

void HoAcceptedCharacters::load(const char* folder) {
    const std::string path = std::string(folder) + "/characters.cfg";
    HoTextFile file;
    if (!file.read(path.c_str())) return;
    while (file.nextLine()) {
        // line() is zero-terminated in place, which decodeUtf8 relies on.
        const char* text = file.line().data();
        const char* const end = text + file.line().size();
        while (text < end && uint8_t(*text) < 32) ++text;
        if (text == end || *text == ';') continue;
        while (text < end) {
            // decodeUtf8 advances text past each character, and a decoded 0 ends the line.
            const uint32_t c = decodeUtf8(&text);
            if (c == 0) break;
            // Control characters and code points at or beyond the table are dropped, which keeps
            // set() in range.
            if (c >= 32 && c < kCodePoints) flags_->set(c);
        }
    }
}

bool HoAcceptedCharacters::accepts(int32_t code) const {
    // Negative codes are key presses, so they skip the lookup.
    if (code < 0) return true;
    return uint32_t(code) < kCodePoints && flags_->test(uint32_t(code));
}
