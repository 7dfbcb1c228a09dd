// The "play" subcommand: plays a game folder in its real window (a display is
// needed), with a fixed frame time and input read from a file, and writes the
// last frame as a PNG.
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
    "usage: lumindra-tools play [--frames N] [--input FILE] [--screenshot OUT.png] GAME_DIR\n\n"
    "Runs the game in GAME_DIR (its data/ folder, and data.pak when present) in\n"
    "its window, as the game runs, for N frames (default 1000) of exactly 10 ms\n"
    "of game time each, then writes the last frame (the whole window) to\n"
    "OUT.png and exits. The window is a 1280x768 window whatever the options\n"
    "say, and the pointer follows FILE, not the mouse. A display is needed\n"
    "(for example under xvfb-run).\n"
    LUMINDRA_INPUT_FILE_HELP
    "Prints every print line and script error in order.\n"
    "Exit status: 0 without script errors, 1 with, 2 for a usage error, an\n"
    "unreadable or malformed FILE, a GAME_DIR without a data/ folder, no\n"
    "display, or a screenshot that cannot be written.\n";

constexpr int64_t kDefaultFrames = 1000;
constexpr double kFrameMs = 10.0;

struct PlayArgs {
    int64_t frames = kDefaultFrames;
    std::string inputPath;
    std::string screenshotPath;
    bool help = false;
    std::vector<std::string> positional;
    std::string error;
};

PlayArgs parsePlayArgs(const std::vector<std::string>& args) {
    PlayArgs parsed;
    for (size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& word = args[i];
        const bool hasValue = i + 1 < args.size();
        if (word == "--help" || word == "-h") {
            parsed.help = true;
        } else if (word == "--frames") {
            if (!hasValue || !parseCount(args[++i], &parsed.frames) || parsed.frames < 1) {
                parsed.error = "--frames needs a count of 1 or more";
            }
        } else if (word == "--input") {
            if (!hasValue) parsed.error = "--input needs a file";
            else parsed.inputPath = args[++i];
        } else if (word == "--screenshot") {
            if (!hasValue) parsed.error = "--screenshot needs a file";
            else parsed.screenshotPath = args[++i];
        } else if (word.size() > 1 && word[0] == '-') {
            parsed.error = "unknown option '" + word + "'";
        } else {
            parsed.positional.push_back(word);
        }
    }
    return parsed;
}

struct Screenshot {
    const GameSession* session = nullptr;
    int64_t lastFrame = 0;
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
};

// The finished picture of the last frame, before it is shown.
void takeScreenshot(void* user) {
    auto* shot = static_cast<Screenshot*>(user);
    if (shot->session->frame != shot->lastFrame || !rendererReady()) return;
    const KScreenGeometry& g = shot->session->game->window->geometry;
    shot->width = g.framebufferWidth;
    shot->height = g.framebufferHeight;
    shot->pixels = readPixels(shot->width, shot->height);
}

int playGame(const std::vector<std::string>& args) {
    const PlayArgs parsed = parsePlayArgs(args);
    if (int status = checkToolArgs("play", kPlayHelp, parsed, 1); status >= 0) return status;
    GameSession session;
    std::string error;
    if (!parsed.inputPath.empty() && !readInputScript(parsed.inputPath, &session.events, &error)) {
        printToolError("play", error);
        return 2;
    }
    if (!sdlDisplayAvailable()) {
        printToolError("play", "no display (run it under xvfb-run, or set DISPLAY)");
        return 2;
    }
    if (!enterGameFolder("play", parsed.positional[0])) return 2;

    HoGame game;
    game.windowBackend = &sdlWindowBackend();
    game.forceFullscreen = 0;
    Screenshot shot;
    shot.session = &session;
    shot.lastFrame = parsed.frames;
    if (!parsed.screenshotPath.empty()) {
        game.lateHook = takeScreenshot;
        game.lateHookUser = &shot;
    }
    playGameSession(session, game, parsed.frames, kFrameMs);
    unmountAll();
    if (!parsed.screenshotPath.empty()) {
        if (shot.pixels.empty()) {
            printToolError("play", "the game ended before frame " + std::to_string(parsed.frames) +
                                       "; no screenshot was taken");
            return 2;
        }
        if (!writePngFile(parsed.screenshotPath, shot.pixels.data(), shot.width, shot.height,
                          &error)) {
            printToolError("play", error);
            return 2;
        }
    }
    return session.errors > 0 ? 1 : 0;
}

}  // namespace

const ToolCommand kPlayCommands[] = {
    {"play", "play a game folder in its window and take a screenshot", kPlayHelp, playGame},
};
const size_t kPlayCommandCount = sizeof(kPlayCommands) / sizeof(kPlayCommands[0]);
