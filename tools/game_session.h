// What the subcommands that play a game folder share: input scripts (one input
// event per line, frames counted from 1), printing the scripts' output, and the
// game object set up as the game's entry sets it up.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class HoGame;
struct KInputSample;

// The lines of an input FILE, for the commands' help texts.
#define LUMINDRA_INPUT_FILE_HELP                                                    \
    "FILE holds input, one event per line, frames counted from 1:\n"                \
    "  FRAME click X Y     left button down in FRAME, up in the next frame\n"       \
    "  FRAME press X Y     left button down from FRAME on\n"                        \
    "  FRAME release X Y   left button up from FRAME on\n"                          \
    "  FRAME move X Y      the pointer moves to X Y (logical pixels, 1280x768)\n"   \
    "FRAME is at most 9223372036854775806, X and Y lie within -1000000..1000000.\n" \
    "Empty lines and lines starting with # are skipped.\n"

// What one frame's input does to the sampled state.
struct InputEvent {
    enum Kind { kMove, kPress, kRelease };
    Kind kind;
    float x, y;
};

using InputScript = std::multimap<int64_t, InputEvent>;

// Reads FILE into events by frame; false with `error` set on a bad line.
bool readInputScript(const std::string& path, InputScript* events, std::string* error);

// A game played by a tool: its input, its output and where it is.
struct GameSession {
    HoGame* game = nullptr;
    InputScript events;
    bool trace = false;
    int64_t frame = 0;  // the frame being played, counted from 1
    int32_t errors = 0;  // script errors printed
};

// Plays the game folder that is the current data path for `frames` frames of
// `frameTime` milliseconds each, with the session's input and every print line,
// script error (and with `trace` every flow event) on standard output. `game`
// has its window backend set; its hooks are the session's.
void playGameSession(GameSession& session, HoGame& game, int64_t frames, double frameTime);
