// Key codes: the engine key table, its reverse, and the scancode table.
#include "engine/key_codes.h"

#include <algorithm>
#include <iterator>

namespace {

// The virtual-key code of each engine key code 0..102.
constexpr uint8_t kVirtualKeys[kEngineKeyCount] = {
    0,                                                          // 0 none
    37, 38, 40, 39,                                             // 1-4 left, up, down, right
    32,                                                         // 5 space
    160, 161,                                                   // 6-7 left, right shift
    13,                                                         // 8 enter
    163, 162,                                                   // 9-10 right, left control
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123,  // 11-22 F1-F12
    8, 9, 27,                                                   // 23-25 backspace, tab, escape
    65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77,         // 26-38 A-M
    78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90,         // 39-51 N-Z
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57,                     // 52-61 0-9
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105,               // 62-71 numeric pad 0-9
    106, 107, 109, 110, 111,                                    // 72-76 pad * + - . /
    12,                                                         // 77 clear
    164, 165,                                                   // 78-79 left, right alt
    91, 92, 93,                                                 // 80-82 left, right logo, menu
    144, 145,                                                   // 83-84 num lock, scroll lock
    186, 187, 188, 189, 190, 191, 192,                          // 85-91 ; = , - . / `
    219, 220, 221, 222,                                         // 92-95 [ \ ] '
    35, 36, 46, 45, 44, 33, 34,  // 96-102 end, home, delete, insert, print, page up, page down
};

// Scancodes are USB HID keyboard usages; the virtual key is what a US keyboard
// has at that position, the scan code what its keyboard message carries.
constexpr KScancodeKey kScancodeKeys[] = {
    {4, 65, 0x1E, false},   {5, 66, 0x30, false},   {6, 67, 0x2E, false},   // A B C
    {7, 68, 0x20, false},   {8, 69, 0x12, false},   {9, 70, 0x21, false},   // D E F
    {10, 71, 0x22, false},  {11, 72, 0x23, false},  {12, 73, 0x17, false},  // G H I
    {13, 74, 0x24, false},  {14, 75, 0x25, false},  {15, 76, 0x26, false},  // J K L
    {16, 77, 0x32, false},  {17, 78, 0x31, false},  {18, 79, 0x18, false},  // M N O
    {19, 80, 0x19, false},  {20, 81, 0x10, false},  {21, 82, 0x13, false},  // P Q R
    {22, 83, 0x1F, false},  {23, 84, 0x14, false},  {24, 85, 0x16, false},  // S T U
    {25, 86, 0x2F, false},  {26, 87, 0x11, false},  {27, 88, 0x2D, false},  // V W X
    {28, 89, 0x15, false},  {29, 90, 0x2C, false},                          // Y Z
    {30, 49, 0x02, false},  {31, 50, 0x03, false},  {32, 51, 0x04, false},  // 1 2 3
    {33, 52, 0x05, false},  {34, 53, 0x06, false},  {35, 54, 0x07, false},  // 4 5 6
    {36, 55, 0x08, false},  {37, 56, 0x09, false},  {38, 57, 0x0A, false},  // 7 8 9
    {39, 48, 0x0B, false},                                                  // 0
    {40, 13, 0x1C, false},  {41, 27, 0x01, false},  {42, 8, 0x0E, false},   // enter esc backspace
    {43, 9, 0x0F, false},   {44, 32, 0x39, false},                          // tab space
    {45, 189, 0x0C, false}, {46, 187, 0x0D, false}, {47, 219, 0x1A, false},  // - = [
    {48, 221, 0x1B, false}, {49, 220, 0x2B, false}, {50, 220, 0x2B, false},  // ] \ (non-US #)
    {51, 186, 0x27, false}, {52, 222, 0x28, false}, {53, 192, 0x29, false},  // ; ' `
    {54, 188, 0x33, false}, {55, 190, 0x34, false}, {56, 191, 0x35, false},  // , . /
    {57, 20, 0x3A, false},                                                   // caps lock
    {58, 112, 0x3B, false}, {59, 113, 0x3C, false}, {60, 114, 0x3D, false},  // F1-F3
    {61, 115, 0x3E, false}, {62, 116, 0x3F, false}, {63, 117, 0x40, false},  // F4-F6
    {64, 118, 0x41, false}, {65, 119, 0x42, false}, {66, 120, 0x43, false},  // F7-F9
    {67, 121, 0x44, false}, {68, 122, 0x57, false}, {69, 123, 0x58, false},  // F10-F12
    {70, 44, 0x37, true},   {71, 145, 0x46, false}, {72, 19, 0x45, false},   // print scroll pause
    {73, 45, 0x52, true},   {74, 36, 0x47, true},   {75, 33, 0x49, true},    // insert home page up
    {76, 46, 0x53, true},   {77, 35, 0x4F, true},   {78, 34, 0x51, true},    // delete end page down
    {79, 39, 0x4D, true},   {80, 37, 0x4B, true},   {81, 40, 0x50, true},    // right left down
    {82, 38, 0x48, true},   {83, 144, 0x45, true},                           // up, num lock
    {84, 111, 0x35, true},  {85, 106, 0x37, false}, {86, 109, 0x4A, false},  // pad / * -
    {87, 107, 0x4E, false}, {88, 13, 0x1C, true},                            // pad + enter
    {89, 97, 0x4F, false},  {90, 98, 0x50, false},  {91, 99, 0x51, false},   // pad 1 2 3
    {92, 100, 0x4B, false}, {93, 101, 0x4C, false}, {94, 102, 0x4D, false},  // pad 4 5 6
    {95, 103, 0x47, false}, {96, 104, 0x48, false}, {97, 105, 0x49, false},  // pad 7 8 9
    {98, 96, 0x52, false},  {99, 110, 0x53, false},                          // pad 0 .
    {100, 226, 0x56, false}, {101, 93, 0x5D, true},                          // non-US \, menu
    {104, 124, 0x64, false}, {105, 125, 0x65, false}, {106, 126, 0x66, false},  // F13-F15
    {107, 127, 0x67, false}, {108, 128, 0x68, false}, {109, 129, 0x69, false},  // F16-F18
    {110, 130, 0x6A, false}, {111, 131, 0x6B, false}, {112, 132, 0x6C, false},  // F19-F21
    {113, 133, 0x6D, false}, {114, 134, 0x6E, false}, {115, 135, 0x76, false},  // F22-F24
    {156, 12, 0x4C, false},                                                     // clear
    // left control, shift, alt, GUI; right control, shift, alt, GUI
    {224, 162, 0x1D, false}, {225, 160, 0x2A, false}, {226, 164, 0x38, false},
    {227, 91, 0x5B, true},   {228, 163, 0x1D, true},  {229, 161, 0x36, false},
    {230, 165, 0x38, true},  {231, 92, 0x5C, true},
};

// Keys that type a character of their own.
struct ControlCharacter {
    uint8_t virtualKey;
    uint8_t character;
};
constexpr ControlCharacter kControlCharacters[] = {{8, 8}, {9, 9}, {13, 13}, {27, 27}};

}  // namespace

int32_t virtualKeyOfEngineKey(int32_t code) {
    if (code < 0 || code >= kEngineKeyCount) return 0;
    return kVirtualKeys[code];
}

void KKeyTable::rebuild() {
    std::fill(std::begin(engineKeys_), std::end(engineKeys_), uint8_t(kNoEngineKey));
    // Code 0 stands for "none" and binds nothing.
    for (int32_t code = 1; code < kEngineKeyCount; ++code) {
        engineKeys_[kVirtualKeys[code]] = uint8_t(code);
    }
}

int32_t KKeyTable::engineKey(int32_t virtualKey) const {
    if (virtualKey < 0 || virtualKey >= kVirtualKeyCount) return kNoEngineKey;
    return engineKeys_[virtualKey];
}

const KScancodeKey* scancodeKeys(int32_t* count) {
    *count = int32_t(std::size(kScancodeKeys));
    return kScancodeKeys;
}

const KScancodeKey* findScancodeKey(int32_t scancode) {
    const auto* end = std::end(kScancodeKeys);
    const auto* found = std::lower_bound(
        std::begin(kScancodeKeys), end, scancode,
        [](const KScancodeKey& key, int32_t value) { return key.scancode < value; });
    return found != end && found->scancode == scancode ? found : nullptr;
}

int32_t messageVirtualKey(int32_t virtualKey) {
    switch (virtualKey) {
        case 160: case 161: return 16;
        case 162: case 163: return 17;
        case 164: case 165: return 18;
        default: return virtualKey;
    }
}

uint32_t controlCharacterOfKey(int32_t virtualKey) {
    for (const ControlCharacter& entry : kControlCharacters) {
        if (entry.virtualKey == virtualKey) return entry.character;
    }
    return 0;
}
