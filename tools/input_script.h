// Input scripts of the commands that play a game folder: one input event per
// line, frames counted from 1, read into events ordered by frame (lines of one
// frame keep the order of the file).
#pragma once

#include <cstdint>
#include <map>
#include <string>

// The lines of an input FILE, for the commands' help texts.
#define LUMINDRA_INPUT_FILE_HELP                                                      \
    "FILE holds input, one event per line, frames counted from 1:\n"                  \
    "  FRAME click X Y     left button down in FRAME, up in the next frame\n"         \
    "  FRAME rclick X Y    right button down in FRAME, up in the next frame\n"        \
    "  FRAME press X Y     left button down from FRAME on\n"                          \
    "  FRAME release X Y   left button up from FRAME on\n"                            \
    "  FRAME move X Y      the pointer moves to X Y (logical pixels, 1280x768)\n"     \
    "  FRAME key CODE      the key with engine key code CODE (decimal, 1 to 102)\n"   \
    "                      goes down in FRAME and up in the next frame\n"             \
    "  FRAME char U+XXXX   the character U+XXXX (4 to 6 hex digits, U+0001 to\n"      \
    "                      U+10FFFF but no surrogate) is typed\n"                     \
    "  FRAME focus-out     the window goes to the background\n"                       \
    "  FRAME focus-in      the window comes back to the front\n"                      \
    "FRAME is at most 9223372036854775806, X and Y lie within -1000000..1000000.\n"   \
    "Empty lines and lines starting with # are skipped. Keys and characters reach\n"  \
    "the game as the window's keyboard messages. While playing (not during the\n"     \
    "splash and loading screens) a game in the background waits: its frames, which\n" \
    "still count, are not drawn and no game time passes until a focus-in line;\n"    \
    "back in front it stays paused until the next left click, which only resumes.\n"

// What one line does in its frame.
struct InputEvent {
    enum Kind {
        kMove,          // the pointer moves to x, y
        kPress,         // the left button goes down at x, y
        kRelease,       // the left button goes up at x, y
        kRightPress,    // the right button goes down at x, y
        kRightRelease,  // the right button goes up at x, y
        kKeyDown,       // engine key `code` goes down
        kKeyUp,         // engine key `code` goes up
        kCharacter,     // the character with code point `code` is typed
        kFocusOut,      // the window goes to the background
        kFocusIn,       // the window comes to the front
    };
    Kind kind;
    float x = 0, y = 0;  // the pointer kinds
    int32_t code = 0;    // the key kinds and kCharacter
};

using InputScript = std::multimap<int64_t, InputEvent>;

// The last frame a line may name: a click also releases in the frame after its
// own, which must still be counted.
inline constexpr int64_t kLastInputFrame = INT64_MAX - 1;

// Reads FILE into events by frame; false with `error` set ("FILE, line N:
// reason") on the first line that is malformed or names a number out of range.
bool readInputScript(const std::string& path, InputScript* events, std::string* error);
