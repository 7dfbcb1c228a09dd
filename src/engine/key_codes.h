// Key codes: the 103 engine key codes the game and its scripts use, the
// virtual-key code each one stands for, the reverse table from virtual keys, and
// the physical key positions (scancodes) of the display layer.
//
// Engine key codes are small and dense (0..102, 103 for "no key") so that the
// input arrays stay short. Each is bound to one virtual-key code, the number the
// keyboard messages carry; those numbers are kept exactly as content and scripts
// know them (65 for A, 13 for enter, 160 for left shift ...). A scancode names a
// position on the keyboard by its USB HID usage, the numbering the display layer
// reports keys in; a table maps each position to the virtual key printed on a US
// keyboard there.
#pragma once

#include <cstdint>

// How many engine key codes there are; the value itself means "no key".
inline constexpr int32_t kEngineKeyCount = 103;
inline constexpr int32_t kNoEngineKey = 103;
inline constexpr int32_t kVirtualKeyCount = 256;

// The engine key codes with a meaning of their own in the window.
enum KEngineKey : int32_t {
    K_KEY_NUM_LOCK = 83,     // reads the toggle state, not the pressed state
    K_KEY_SCROLL_LOCK = 84,  // likewise
};

// The virtual-key code of engine key `code` (0 for code 0 and for codes outside
// 0..102).
int32_t virtualKeyOfEngineKey(int32_t code);

// The reverse table: every virtual-key code 0..255 to its engine key code, 103
// when no engine key is bound to it. Built from the forward table, so the two
// never disagree.
class KKeyTable {
public:
    KKeyTable() { rebuild(); }
    void rebuild();
    // 103 for unbound codes and for numbers outside 0..255.
    int32_t engineKey(int32_t virtualKey) const;

private:
    uint8_t engineKeys_[kVirtualKeyCount];
};

// A keyboard position (USB HID usage, which is also the display layer's scancode)
// with the virtual key it produces and the PC scan code a keyboard message
// carries for it (set 1; `extended` for the keys that send the 0xE0 prefix).
struct KScancodeKey {
    uint16_t scancode;
    uint8_t virtualKey;
    uint8_t scanCode;
    bool extended;
};

// The whole table, in scancode order.
const KScancodeKey* scancodeKeys(int32_t* count);
// The entry of a scancode; null when the position has no virtual key.
const KScancodeKey* findScancodeKey(int32_t scancode);

// Keyboard messages name the modifier keys by their side-less codes (16 shift, 17
// control, 18 alt), while the polled state tells left from right (160..165).
int32_t messageVirtualKey(int32_t virtualKey);

// The character a key produces by itself whatever the layout (backspace 8, tab 9,
// enter 13, escape 27), 0 for every other key. The display layer reports these as
// key presses only; the window turns them into character messages as well.
uint32_t controlCharacterOfKey(int32_t virtualKey);
