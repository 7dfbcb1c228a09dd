// Input scripts and the game loop of the commands that play a game folder.
#include "game_session.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/kwindow.h"
#include "game/hogame.h"
#include "game/startup.h"
#include "scene/world.h"
#include "script/startup_names.h"
#include "tool_command.h"

namespace {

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

void writeOutputLine(const std::string& line, bool isError, void* user) {
    if (isError) ++static_cast<GameSession*>(user)->errors;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void writeTraceLine(const std::string& line, void* user) {
    const auto* session = static_cast<const GameSession*>(user);
    std::printf("# %lld %s\n", static_cast<long long>(session->frame), line.c_str());
}

void attachToWorld(HoWorld* world, void* user) {
    auto* session = static_cast<GameSession*>(user);
    world->setScriptOutput(writeOutputLine, session);
    if (session->trace) world->setTraceOutput(writeTraceLine, session);
}

void applyFrameInput(int64_t frame, void* user) {
    auto* session = static_cast<GameSession*>(user);
    session->frame = frame + 1;
    KWindow& window = *session->game->window;
    window.inputFromDisplay = false;
    KInputSample& input = window.input;
    const auto [first, last] = session->events.equal_range(session->frame);
    for (auto it = first; it != last; ++it) {
        const InputEvent& event = it->second;
        input.x = event.x;
        input.y = event.y;
        if (event.kind == InputEvent::kPress) input.buttons[0] = true;
        if (event.kind == InputEvent::kRelease) input.buttons[0] = false;
    }
}

}  // namespace

bool readInputScript(const std::string& path, InputScript* events, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!readFileWhole(path, kMaxInputFileBytes, "an input file", &bytes, error)) return false;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    for (int32_t number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#') continue;
        std::string action, rest;
        float x = 0, y = 0;
        char* end = nullptr;
        const long long frame = std::strtoll(first.c_str(), &end, 10);
        const bool parsed =
            *end == '\0' && frame >= 1 && (words >> action >> x >> y) && !(words >> rest);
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
        if (known->releaseNextFrame)
            events->emplace(frame + 1, InputEvent{InputEvent::kRelease, x, y});
    }
    return true;
}

void playGameSession(GameSession& session, HoGame& game, int64_t frames, double frameTime) {
    registerStartupNames();
    session.game = &game;
    game.frameLimit = frames;
    game.fixedFrameTime = frameTime;
    game.frameHook = applyFrameInput;
    game.frameHookUser = &session;
    game.worldHook = attachToWorld;
    game.worldHookUser = &session;
    fillSplashSlots(game);
    readLanguageAndTitle(game);
    game.run();
    std::fflush(stdout);
}
