// What the subcommands that play a game folder share: the input script played
// frame by frame, printing the scripts' output, and the game object set up as
// the game's entry sets it up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/kwindow.h"
#include "input_script.h"

class HoGame;

// A game played by a tool: its input, its output and where it is.
struct GameSession {
    HoGame* game = nullptr;
    InputScript events;
    bool trace = false;
    // The seed of the script random generator of every world the run creates (a
    // restart creates a new one); absent: the generator's standard seed, as in
    // the game.
    std::optional<uint32_t> seed;
    int64_t frame = 0;      // the frame being played, counted from 1
    int64_t lastFrame = 0;  // the run's last frame
    // Whether the window is in front, as the input puts it: until a focus-out.
    bool foreground = true;
    int32_t errors = 0;  // script errors printed
    // The player folder given with --user-dir, absolute; empty: the game's own
    // folder under the user's data folder.
    std::string userFolder;
    // Keyboard messages of the current frame, handed to the window at its next
    // pump.
    std::vector<KWindowMessage> messages;
};

// The --seed option of the commands' help texts.
#define LUMINDRA_SEED_HELP                                                          \
    "--seed N starts the scripts' random generator (the MT19937 behind\n"          \
    "set_random) of every world of the run from N modulo 4294967296 (2^32): N\n"  \
    "and N + 4294967296 draw alike. Without it the generator starts from its\n"  \
    "standard seed 5489, as in the game.\n"

// The --user-dir option of the commands' help texts.
#define LUMINDRA_USER_DIR_HELP                                                      \
    "--user-dir DIR makes DIR the player folder, created when missing: the\n"     \
    "options (options.cfg), the game properties (game.sav), the profiles, the\n" \
    "scripts' log files and the engine's log (log.txt) go there. Without it the\n" \
    "game's own player folder under $XDG_DATA_HOME (or ~/.local/share) is used,\n" \
    "without the engine's log.\n"

// DIR of --user-dir as the session's player folder: made absolute from the
// current directory and created with any missing parents. False, with `error`
// set, when it cannot be created.
bool preparePlayerFolder(const std::string& dir, std::string* folder, std::string* error);

// The seed a tool's "--seed N" gives the generator: N modulo 2^32, the width of
// the generator's seed (so N and N + 4294967296 seed alike).
inline uint32_t scriptSeedOf(int64_t count) { return uint32_t(uint64_t(count)); }

// Plays the game folder that is the current data path for `frames` frames of
// `frameTime` milliseconds each, with the session's player folder (and its log
// file while the game runs), with the session's input and every print line,
// script error (and with `trace` every flow event) on standard output. `game`
// has the backend of its display set; the session puts its own in front of it
// for the run (the input decides the keyboard, the pointer and the foreground),
// and its hooks are the session's. Frames the window spends waiting in the
// background count as frames of the run.
void playGameSession(GameSession& session, HoGame& game, int64_t frames, double frameTime);
