// The game loop of the commands that play a game folder: each frame's input
// lines become the window's input sample and keyboard messages, and the window
// is in front or behind as the lines say.
//
// The session's window backend sits in front of the display's (headless or
// SDL): the display still opens, draws and shows the window, while the pump
// hands the window the input's keyboard messages, the foreground is the
// input's, and the background wait lets the input's frames pass instead of
// blocking on the display.
#include "game_session.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include "engine/key_codes.h"
#include "engine/ksound.h"
#include "engine/ksystem.h"
#include "engine/kwindow.h"
#include "game/hogame.h"
#include "game/startup.h"
#include "scene/world.h"
#include "script/startup_names.h"

namespace {

// ---- Output ----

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
    if (session->seed) world->runtime()->random.seed(*session->seed);
}

// ---- Keyboard messages ----

// The engine key codes of the alt keys, whose state a key message carries.
constexpr int32_t kLeftAlt = 78, kRightAlt = 79;

// A key message as the display layer sends one for engine key `code`: the
// side-less virtual key of a modifier, the key's scan code and the flags.
KWindowMessage keyMessage(const KWindow& window, int32_t code, bool down) {
    const int32_t virtualKey = virtualKeyOfEngineKey(code);
    KWindowMessage message;
    message.message = down ? K_MSG_KEY_DOWN : K_MSG_KEY_UP;
    message.virtualKey = messageVirtualKey(virtualKey);
    uint32_t flags = 1;  // repeat count
    int32_t count = 0;
    const KScancodeKey* keys = scancodeKeys(&count);
    for (int32_t i = 0; i < count; ++i) {
        if (keys[i].virtualKey != virtualKey) continue;
        flags |= uint32_t(keys[i].scanCode) << 16 | uint32_t(keys[i].extended) << 24;
        break;
    }
    const bool* held = window.input.keys;
    if (held[kLeftAlt] || held[kRightAlt]) flags |= 1u << 29;
    if (!down) flags |= 3u << 30;  // it was down and goes up
    message.lParam = int32_t(flags);
    return message;
}

KWindowMessage characterMessage(uint32_t character, int32_t lParam) {
    KWindowMessage message;
    message.message = K_MSG_CHAR;
    message.character = character;
    message.lParam = lParam;
    return message;
}

// The messages of a key going down or up; backspace, tab, enter and escape also
// type their control character, as a keyboard does.
void queueKey(GameSession& session, const KWindow& window, int32_t code, bool down) {
    const KWindowMessage key = keyMessage(window, code, down);
    session.messages.push_back(key);
    const uint32_t character = down ? controlCharacterOfKey(key.virtualKey) : 0;
    if (character != 0) session.messages.push_back(characterMessage(character, key.lParam));
}

// Messages carry the cursor's client position, as the display's do.
void deliverMessages(GameSession& session, KWindow* window) {
    std::vector<KWindowMessage> messages;
    messages.swap(session.messages);
    const int32_t x = clientCursorX(window->cursorMapping, int32_t(window->input.x));
    const int32_t y = clientCursorY(window->cursorMapping, int32_t(window->input.y));
    for (KWindowMessage& message : messages) {
        message.clientX = x;
        message.clientY = y;
        window->windowProc(message);
    }
}

// ---- Frames ----

// The pointer moves to the event's position, with its button change.
void applyPointerEvent(KInputSample& input, const InputEvent& event) {
    input.x = event.x;
    input.y = event.y;
    switch (event.kind) {
        case InputEvent::kPress:
        case InputEvent::kRelease:
            input.buttons[0] = event.kind == InputEvent::kPress;
            break;
        case InputEvent::kRightPress:
        case InputEvent::kRightRelease:
            input.buttons[1] = event.kind == InputEvent::kRightPress;
            break;
        default:
            break;
    }
}

// The next frame's lines into the window's input sample, the message queue and
// the foreground.
void advanceFrame(GameSession& session) {
    ++session.frame;
    KWindow& window = *session.game->window;
    window.inputFromDisplay = false;
    const auto [first, last] = session.events.equal_range(session.frame);
    for (auto it = first; it != last; ++it) {
        const InputEvent& event = it->second;
        switch (event.kind) {
            case InputEvent::kKeyDown:
            case InputEvent::kKeyUp:
                window.input.keys[event.code] = event.kind == InputEvent::kKeyDown;
                queueKey(session, window, event.code, event.kind == InputEvent::kKeyDown);
                break;
            case InputEvent::kCharacter:
                session.messages.push_back(characterMessage(uint32_t(event.code), 1));
                break;
            case InputEvent::kFocusOut:
            case InputEvent::kFocusIn:
                session.foreground = event.kind == InputEvent::kFocusIn;
                break;
            default:
                applyPointerEvent(window.input, event);
                break;
        }
    }
}

// Whether the window is in front once the lines of `frame` have been played.
bool inFrontAfter(const GameSession& session, int64_t frame) {
    bool front = session.foreground;
    const auto [first, last] = session.events.equal_range(frame);
    for (auto it = first; it != last; ++it) {
        if (it->second.kind == InputEvent::kFocusOut) front = false;
        if (it->second.kind == InputEvent::kFocusIn) front = true;
    }
    return front;
}

void startFrame(int64_t, void* user) { advanceFrame(*static_cast<GameSession*>(user)); }

// ---- The session's window backend ----

// The display's table with the entries the session takes over. The window knows
// only its table, so the session is found from it: the table is the first
// member of this standard-layout record.
struct SessionBackend {
    KWindowBackend table;
    const KWindowBackend* display;
    GameSession* session;
};
static_assert(std::is_standard_layout_v<SessionBackend>);

const SessionBackend& sessionBackendOf(const KWindow* window) {
    return *reinterpret_cast<const SessionBackend*>(&window->backend());
}

void pumpSession(KWindow* window) {
    const SessionBackend& backend = sessionBackendOf(window);
    backend.display->pump(window);
    deliverMessages(*backend.session, window);
}

bool sessionInFront(KWindow* window) { return sessionBackendOf(window).session->foreground; }

// The background wait of a playing game. Instead of blocking until the display
// sends something, each call lets one frame of the input pass; frames spent
// here are no passes of the game's loop, so they come off its frame limit. The
// wait ends when the next frame brings the window to the front (that frame is
// then the loop's next pass, whose pump sees the activation), or when the run's
// frames are spent.
void waitInSession(KWindow* window) {
    const SessionBackend& backend = sessionBackendOf(window);
    GameSession& session = *backend.session;
    backend.display->pump(window);
    if (window->quit()) return;
    if (session.frame >= session.lastFrame) {
        window->requestQuit();
        return;
    }
    if (inFrontAfter(session, session.frame + 1)) {
        session.foreground = true;
        return;
    }
    advanceFrame(session);
    // The sound device goes on in the background, silent while the game's
    // sounds are paused.
    const double frameTime = session.game->fixedFrameTime;
    KSound::advanceGameTime(HoWorld::stepsBetween(0, frameTime > 0 ? frameTime : HoWorld::kStepMs));
    --session.game->frameLimit;
    deliverMessages(session, window);
}

}  // namespace

bool preparePlayerFolder(const std::string& dir, std::string* folder, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code failure;
    const fs::path path = fs::absolute(dir, failure);
    if (!failure) fs::create_directories(path, failure);
    if (failure || !fs::is_directory(path)) {
        *error = "cannot create the player folder '" + dir + "'" +
                 (failure ? ": " + failure.message() : "");
        return false;
    }
    *folder = path.lexically_normal().string();
    // The game names its player files "FOLDER/NAME".
    while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
    return true;
}

void playGameSession(GameSession& session, HoGame& game, int64_t frames, double frameTime) {
    registerStartupNames();
    session.game = &game;
    session.lastFrame = frames;
    const KWindowBackend* display = game.windowBackend;
    SessionBackend backend{*display, display, &session};
    backend.table.pump = pumpSession;
    backend.table.isForeground = sessionInFront;
    backend.table.waitForMessage = waitInSession;
    game.windowBackend = &backend.table;
    game.frameLimit = frames;
    game.fixedFrameTime = frameTime;
    game.frameHook = startFrame;
    game.frameHookUser = &session;
    game.worldHook = attachToWorld;
    game.worldHookUser = &session;
    fillSplashSlots(game);
    readLanguageAndTitle(game);
    const bool ownFolder = !session.userFolder.empty();
    game.userFolder = ownFolder ? session.userFolder
                                : createUserFolders(KSystem::appDataFolder(), game.streaming,
                                                    game.ceEdition, game.surveyEdition);
    if (ownFolder) KSystem::attachLogFile((game.userFolder + "/log.txt").c_str());
    game.run();
    if (ownFolder) KSystem::detachLogFile();
    game.windowBackend = display;
    std::fflush(stdout);
}
