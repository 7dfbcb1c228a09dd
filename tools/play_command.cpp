// The "play" subcommand: plays a game folder in its real window (a display is
// needed), with a fixed frame time and input read from a file, and writes
// chosen frames as PNG files.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/krender.h"
#include "engine/platform/sdl_window.h"
#include "engine/resource_archive.h"
#include "game/hogame.h"
#include "game_session.h"
#include "png_writer.h"
#include "tool_command.h"

namespace {

const char kPlayHelp[] =
    "usage: lumindra-tools play [--frames N] [--input FILE] [--seed N]\n"
    "                           [--user-dir DIR] [--screenshot OUT.png]\n"
    "                           [--shot FRAME OUT.png]... GAME_DIR\n\n"
    "Runs the game in GAME_DIR (its data/ folder, and data.pak when present) in\n"
    "its window, as the game runs, for N frames (default 1000) of exactly 10 ms\n"
    "of game time each, then exits. --screenshot writes the last frame, each\n"
    "--shot (repeatable) frame FRAME, as an RGB PNG of the whole window; FRAME\n"
    "lies within 1..N (a later frame is a usage error). The window is a\n"
    "1280x768 window whatever the options say, and the pointer, the keyboard\n"
    "and the foreground follow FILE, not the display. A display is needed (for\n"
    "example under xvfb-run).\n"
    LUMINDRA_INPUT_FILE_HELP
    "A frame spent in the background is not drawn: a shot of it is not written,\n"
    "nor one of a frame after the game ended.\n"
    LUMINDRA_SEED_HELP
    LUMINDRA_USER_DIR_HELP
    "Prints every print line and script error in order.\n"
    "Exit status: 0 without script errors, 1 with, 2 for a usage error, an\n"
    "unreadable or malformed FILE, a player folder that cannot be created, a\n"
    "GAME_DIR without a data/ folder, no display, or a screenshot that was not\n"
    "taken or cannot be written.\n";

// The default length of a run, in frames, when --frames is not given.
constexpr int64_t kDefaultFrames = 1000;
// Game time per frame: 1000 frames are 10 seconds of game time.
constexpr double kFrameMs = 10.0;

// A frame to write, and where.
struct Shot {
    // Frame numbers count from 1, like those of the input file.
    int64_t frame = 0;
    std::string path;
    // Set by takeScreenshots when the frame is captured; reportShots names each shot still false.
    bool taken = false;
};

// Filled by parsePlayArgs. After checkShots, shots also holds the --screenshot file as a shot of
// the last frame.
struct PlayArgs {
    int64_t frames = kDefaultFrames;
    std::string inputPath;
    std::string screenshotPath;
    std::string userDir;
    std::optional<uint32_t> seed;
    std::vector<Shot> shots;
    bool help = false;
    std::vector<std::string> positional;
    std::string error;
};

// "--shot FRAME OUT.png" at args[i]; returns the index of its last word.
size_t parseShot(const std::vector<std::string>& args, size_t i, PlayArgs* parsed) {
    Shot shot;
    // The option needs two more words: "--shot 5" at the end of the arguments fails here.
    if (i + 2 >= args.size()) {
        parsed->error = "--shot needs a frame and a file";
    } else if (!parseCount(args[i + 1], &shot.frame) || shot.frame < 1) {
        parsed->error = "--shot needs a frame of 1 or more";
    } else {
        shot.path = args[i + 2];
        parsed->shots.push_back(shot);
    }
    // Always returns i + 2, even when words are missing. The loop stops anyway because the error
    // is set, so an index past the end is never read.
    return i + 2;
}

// The last frame is a shot too; every shot must be of a frame of the run.
void checkShots(PlayArgs* parsed) {
    if (!parsed->screenshotPath.empty()) {
        // --screenshot becomes one more shot of the last frame: with --frames 300 it is a shot of
        // frame 300.
        parsed->shots.push_back(Shot{parsed->frames, parsed->screenshotPath});
    }
    // This runs after all options are read, so --frames counts wherever it appears: "--shot 500
    // a.png --frames 300" is rejected.
    for (const Shot& shot : parsed->shots) {
        if (shot.frame <= parsed->frames) continue;
        parsed->error = "--shot frame " + std::to_string(shot.frame) +
                        " is beyond the last frame (" + std::to_string(parsed->frames) + ")";
        return;
    }
}

PlayArgs parsePlayArgs(const std::vector<std::string>& args) {
    PlayArgs parsed;
    for (size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& word = args[i];
        const bool hasValue = i + 1 < args.size();
        int64_t count = 0;
        if (word == "--help" || word == "-h") {
            parsed.help = true;
        } else if (word == "--frames") {
            // A non-number and 0 both fail, because a run needs at least one frame.
            if (!hasValue || !parseCount(args[++i], &parsed.frames) || parsed.frames < 1) {
                parsed.error = "--frames needs a count of 1 or more";
            }
        } else if (word == "--input") {
            if (!hasValue) parsed.error = "--input needs a file";
            else parsed.inputPath = args[++i];
        } else if (word == "--seed") {
            if (!hasValue || !parseCount(args[++i], &count)) {
                parsed.error = "--seed needs a count of 0 or more";
            }
            // scriptSeedOf turns the count into the seed that the session is given.
            parsed.seed = scriptSeedOf(count);
        } else if (word == "--user-dir") {
            if (!hasValue) parsed.error = "--user-dir needs a folder";
            else parsed.userDir = args[++i];
        } else if (word == "--screenshot") {
            if (!hasValue) parsed.error = "--screenshot needs a file";
            else parsed.screenshotPath = args[++i];
        } else if (word == "--shot") {
            // The returned index is the last word of --shot, and the loop's ++i steps past it.
            i = parseShot(args, i, &parsed);
        } else if (word.size() > 1 && word[0] == '-') {
            parsed.error = "unknown option '" + word + "'";
        } else {
            parsed.positional.push_back(word);
        }
    }
    if (parsed.error.empty()) checkShots(&parsed);
    return parsed;
}

// Shared with takeScreenshots through the game's late-hook pointer. session gives the current
// frame and whether the window is in front.
struct Screenshots {
    const GameSession* session = nullptr;
    std::vector<Shot> shots;
    std::vector<std::string> errors;  // files that could not be written
};

// The finished picture of a frame that is wanted, before it is shown: written
// at once, so that the shots taken so far are there whatever happens later.
void takeScreenshots(void* user) {
    auto* screenshots = static_cast<Screenshots*>(user);
    const GameSession& session = *screenshots->session;
    // Nothing is taken while the window is in the background or before the renderer is ready; such
    // a shot stays untaken and reportShots names it.
    if (!session.foreground || !rendererReady()) return;
    std::vector<uint32_t> pixels;
    const KScreenGeometry& g = session.game->window->geometry;
    for (Shot& shot : screenshots->shots) {
        // A shot is handled only in its own frame and at most once.
        if (shot.frame != session.frame || shot.taken) continue;
        // The framebuffer is read only when some shot wants this frame, and only once, so several
        // shots of one frame share a single read.
        if (pixels.empty()) pixels = readPixels(g.framebufferWidth, g.framebufferHeight);
        // A shot is marked taken before it is written, so a failed write is not tried again; its
        // error goes into errors instead.
        shot.taken = true;
        std::string error;
        if (!writePngFile(shot.path, pixels.data(), g.framebufferWidth, g.framebufferHeight,
                          &error)) {
            screenshots->errors.push_back(error);
        }
    }
}

// Reports every shot that was not written; false when there was one.
bool reportShots(const Screenshots& screenshots) {
    for (const std::string& error : screenshots.errors) printToolError("play", error);
    bool complete = screenshots.errors.empty();
    for (const Shot& shot : screenshots.shots) {
        if (shot.taken) continue;
        complete = false;
        const std::string frame = std::to_string(shot.frame);
        // For a shot that was not taken, a session that stopped before its frame means the game
        // ended; otherwise the frame was reached but not drawn.
        printToolError("play", (screenshots.session->frame < shot.frame
                                    ? "the game ended before frame " + frame
                                    : "frame " + frame + " was not drawn (the window was in the "
                                                         "background)") +
                                   "; " + shot.path + " was not written");
    }
    return complete;
}

int playGame(const std::vector<std::string>& args) {
    const PlayArgs parsed = parsePlayArgs(args);
    // The 1 is the one positional argument, GAME_DIR.
    if (int status = checkToolArgs("play", kPlayHelp, parsed, 1); status >= 0) return status;
    GameSession session;
    session.seed = parsed.seed;
    std::string error;
    // The input file is read before the display is checked, so a malformed FILE is reported even
    // where no display exists.
    if (!parsed.inputPath.empty() && !readInputScript(parsed.inputPath, &session.events, &error)) {
        printToolError("play", error);
        return 2;
    }
    if (!sdlDisplayAvailable()) {
        printToolError("play", "no display (run it under xvfb-run, or set DISPLAY)");
        return 2;
    }
    if (!parsed.userDir.empty() &&
        !preparePlayerFolder(parsed.userDir, &session.userFolder, &error)) {
        printToolError("play", error);
        return 2;
    }
    // The player folder is prepared before the game folder is entered, so a relative --user-dir is
    // taken from the caller's directory.
    if (!enterGameFolder("play", parsed.positional[0])) return 2;

    HoGame game;
    game.windowBackend = &sdlWindowBackend();
    game.forceFullscreen = 0;
    Screenshots screenshots{&session, parsed.shots, {}};
    // The hook is installed only when there is a shot to take.
    if (!screenshots.shots.empty()) {
        game.lateHook = takeScreenshots;
        game.lateHookUser = &screenshots;
    }
    playGameSession(session, game, parsed.frames, kFrameMs);
    unmountAll();
    // A shot that is missing or not written gives 2 even when scripts also reported errors.
    if (!reportShots(screenshots)) return 2;
    return session.errors > 0 ? 1 : 0;
}

}  // namespace

const ToolCommand kPlayCommands[] = {
    {"play", "play a game folder in its window and take screenshots", kPlayHelp, playGame},
};
const size_t kPlayCommandCount = sizeof(kPlayCommands) / sizeof(kPlayCommands[0]);
