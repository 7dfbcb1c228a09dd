// Input scripts and the game loop of the commands that play a game folder.
#include "game_session.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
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

// A click also releases in the frame after its own, which must still be counted.
constexpr int64_t kLastFrame = INT64_MAX - 1;
// The pointer may leave the screen, but a position this far off stays far from
// the limits of the integer arithmetic it meets once sampled.
constexpr int32_t kCoordinateLimit = 1000000;

// A decimal number as the stream reads one: an optional sign, digits with an
// optional point (at least one digit), an optional exponent.
bool isDecimalNumber(const std::string& word) {
    size_t i = word.size() > 0 && (word[0] == '+' || word[0] == '-') ? 1 : 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i;
        return i - from;
    };
    size_t mantissa = digits();
    if (i < word.size() && word[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == word.size();
}

// One line's frame, action and coordinates into `events`; the reason when the
// line is refused.
std::string readInputLine(const std::string& first, std::istringstream& words,
                          InputScript* events) {
    const std::string malformed = "expected 'FRAME click|press|release|move X Y'";
    std::string action, xWord, yWord, rest;
    char* end = nullptr;
    errno = 0;
    const long long frame = std::strtoll(first.c_str(), &end, 10);
    const bool frameOverflows = errno == ERANGE;
    if (*end != '\0' || !(words >> action >> xWord >> yWord) || (words >> rest)) return malformed;
    const InputWord* known = nullptr;
    for (const InputWord& entry : kInputWords) {
        if (action == entry.word) known = &entry;
    }
    if (known == nullptr || !isDecimalNumber(xWord) || !isDecimalNumber(yWord)) return malformed;
    if (frameOverflows || frame < 1 || frame > kLastFrame) {
        return "frame " + first + " is out of range (1 to " + std::to_string(kLastFrame) + ")";
    }
    float position[2] = {};
    const std::string* coordinateWords[2] = {&xWord, &yWord};
    for (int i = 0; i < 2; ++i) {
        position[i] = std::strtof(coordinateWords[i]->c_str(), nullptr);
        if (!(std::fabs(position[i]) <= float(kCoordinateLimit))) {
            return std::string(i == 0 ? "X " : "Y ") + *coordinateWords[i] +
                   " is out of range (-" + std::to_string(kCoordinateLimit) + " to " +
                   std::to_string(kCoordinateLimit) + ")";
        }
    }
    events->emplace(frame, InputEvent{known->kind, position[0], position[1]});
    if (known->releaseNextFrame) {
        events->emplace(frame + 1, InputEvent{InputEvent::kRelease, position[0], position[1]});
    }
    return {};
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
        const std::string reason = readInputLine(first, words, events);
        if (!reason.empty()) {
            *error = path + ", line " + std::to_string(number) + ": " + reason;
            return false;
        }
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
