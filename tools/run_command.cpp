// The "run" subcommand: plays a game folder headless, as the game runs (splash
// and loading stages included), with a fixed frame time and input read from a
// file, printing what the scripts print and report.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ksystem.h"
#include "engine/platform/system.h"
#include "engine/resource_archive.h"
#include "game/hogame.h"
#include "game/startup.h"
#include "scene/world.h"
#include "script/startup_names.h"
#include "tool_command.h"

namespace {

const char kRunHelp[] =
    "usage: lumindra-tools run [--steps N] [--input FILE] [--trace] GAME_DIR\n\n"
    "Runs the game in GAME_DIR (its data/ folder, and data.pak when present)\n"
    "without a display, as the game runs: splash screens, loading stages, then\n"
    "play, for N frames (default 1000) of exactly 10 ms each (one logic step per\n"
    "frame once playing).\n"
    "FILE holds input, one event per line, frames counted from 1:\n"
    "  FRAME click X Y     left button down in FRAME, up in the next frame\n"
    "  FRAME press X Y     left button down from FRAME on\n"
    "  FRAME release X Y   left button up from FRAME on\n"
    "  FRAME move X Y      the pointer moves to X Y (logical pixels, 1280x768)\n"
    "Empty lines and lines starting with # are skipped.\n"
    "Prints every print line and script error in order; with --trace also one\n"
    "line per flow event, \"# FRAME event\": stage changes, play-scene switches,\n"
    "scenes opened and closed in slots, scene signals raised, restart and quit.\n"
    "Exit status: 0 without script errors, 1 with, 2 for a usage error, an\n"
    "unreadable or malformed FILE, or a GAME_DIR without a data/ folder.\n";

constexpr int64_t kDefaultFrames = 1000;
constexpr double kFrameMs = 10.0;

struct RunArgs {
    int64_t frames = kDefaultFrames;
    std::string inputPath;
    bool trace = false;
    bool help = false;
    std::vector<std::string> positional;
    std::string error;
};

RunArgs parseRunArgs(const std::vector<std::string>& args) {
    RunArgs parsed;
    for (size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& word = args[i];
        if (word == "--help" || word == "-h") {
            parsed.help = true;
        } else if (word == "--trace") {
            parsed.trace = true;
        } else if (word == "--steps") {
            char* end = nullptr;
            const long long n = i + 1 < args.size() ? std::strtoll(args[i + 1].c_str(), &end, 10) : -1;
            if (i + 1 >= args.size() || args[i + 1].empty() || *end != '\0' || n < 0) {
                parsed.error = "--steps needs a count of 0 or more";
            } else {
                parsed.frames = n;
                ++i;
            }
        } else if (word == "--input") {
            if (i + 1 >= args.size()) parsed.error = "--input needs a file";
            else parsed.inputPath = args[++i];
        } else if (word.size() > 1 && word[0] == '-') {
            parsed.error = "unknown option '" + word + "'";
        } else {
            parsed.positional.push_back(word);
        }
    }
    return parsed;
}

// ---- Input ----

// What one frame's input does to the sampled state.
struct InputEvent {
    enum Kind { kMove, kPress, kRelease };
    Kind kind;
    float x, y;
};

using InputScript = std::multimap<int64_t, InputEvent>;

struct InputWord {
    const char* word;
    InputEvent::Kind kind;
    bool releaseNextFrame;
};

constexpr InputWord kInputWords[] = {
    {"click", InputEvent::kPress, true},
    {"press", InputEvent::kPress, false},
    {"release", InputEvent::kRelease, false},
    {"move", InputEvent::kMove, false},
};

// Reads FILE into events by frame; false with `error` set on a bad line.
bool readInputScript(const std::string& path, InputScript* events, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read '" + path + "'";
        return false;
    }
    std::string line;
    for (int32_t number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#') continue;
        long long frame = 0;
        std::string action, rest;
        float x = 0, y = 0;
        char* end = nullptr;
        frame = std::strtoll(first.c_str(), &end, 10);
        const bool parsed = *end == '\0' && frame >= 1 && (words >> action >> x >> y) && !(words >> rest);
        const InputWord* known = nullptr;
        for (const InputWord& entry : kInputWords) {
            if (action == entry.word) known = &entry;
        }
        if (!parsed || known == nullptr) {
            *error = path + ", line " + std::to_string(number) +
                     ": expected 'FRAME click|press|release|move X Y'";
            return false;
        }
        events->emplace(frame, InputEvent{known->kind, x, y});
        if (known->releaseNextFrame) events->emplace(frame + 1, InputEvent{InputEvent::kRelease, x, y});
    }
    return true;
}

// ---- The headless window ----

// A display that is always in front, never waits and shows nothing; the input
// comes from the run's input script.
bool openHeadless(KWindow*) { return true; }
void closeHeadless(KWindow*) {}
void pumpHeadless(KWindow* window) {
    if (platform::quitSignalled()) window->requestQuit();
}
bool headlessInFront(KWindow*) { return true; }
void presentHeadless(KWindow*) {}
void waitHeadless(KWindow*) {}

const KWindowBackend kHeadlessBackend = {
    "headless", openHeadless, closeHeadless, pumpHeadless, headlessInFront, presentHeadless,
    waitHeadless,
};

struct RunState {
    HoGame* game = nullptr;
    InputScript events;
    bool trace = false;
    int64_t frame = 0;  // counted from 1
    int32_t errors = 0;
};

void writeOutputLine(const std::string& line, bool isError, void* user) {
    if (isError) ++static_cast<RunState*>(user)->errors;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void writeTraceLine(const std::string& line, void* user) {
    const auto* run = static_cast<const RunState*>(user);
    std::printf("# %lld %s\n", static_cast<long long>(run->frame), line.c_str());
}

void attachToWorld(HoWorld* world, void* user) {
    auto* run = static_cast<RunState*>(user);
    world->setScriptOutput(writeOutputLine, run);
    if (run->trace) world->setTraceOutput(writeTraceLine, run);
}

void applyFrameInput(int64_t frame, void* user) {
    auto* run = static_cast<RunState*>(user);
    run->frame = frame + 1;
    KInputSample& input = run->game->window->input;
    const auto [first, last] = run->events.equal_range(run->frame);
    for (auto it = first; it != last; ++it) {
        const InputEvent& event = it->second;
        input.x = event.x;
        input.y = event.y;
        if (event.kind == InputEvent::kPress) input.buttons[0] = true;
        if (event.kind == InputEvent::kRelease) input.buttons[0] = false;
    }
}

int runGame(const std::vector<std::string>& args) {
    const RunArgs parsed = parseRunArgs(args);
    if (int status = checkToolArgs("run", kRunHelp, parsed, 1); status >= 0) return status;
    RunState run;
    run.trace = parsed.trace;
    std::string error;
    if (!parsed.inputPath.empty() && !readInputScript(parsed.inputPath, &run.events, &error)) {
        printToolError("run", error);
        return 2;
    }
    if (!enterGameFolder("run", parsed.positional[0])) return 2;

    registerStartupNames();
    HoGame game;
    gGame = &game;
    run.game = &game;
    game.windowBackend = &kHeadlessBackend;
    game.frameLimit = parsed.frames;
    game.fixedFrameTime = kFrameMs;
    game.frameHook = applyFrameInput;
    game.frameHookUser = &run;
    game.worldHook = attachToWorld;
    game.worldHookUser = &run;
    fillSplashSlots(game);
    readLanguageAndTitle(game);
    game.run();
    gGame = nullptr;
    std::fflush(stdout);
    unmountAll();
    return run.errors > 0 ? 1 : 0;
}

}  // namespace

const ToolCommand kRunCommands[] = {
    {"run", "play a game folder headless with input from a file", kRunHelp, runGame},
};
const size_t kRunCommandCount = sizeof(kRunCommands) / sizeof(kRunCommands[0]);
