// Key tables (engine key codes, virtual keys, scancodes) and the events the window
// procedure makes of keyboard and mouse messages.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/key_codes.h"
#include "engine/kwindow.h"

namespace {

// ---- Key tables ----

struct KeyRow {
    int32_t firstCode;
    std::vector<int32_t> virtualKeys;  // of firstCode, firstCode + 1, ...
};

// The engine key table, row by row.
const KeyRow kKeyRows[] = {
    {0, {0}},
    {1, {37, 38, 40, 39}},
    {5, {32}},
    {6, {160, 161}},
    {8, {13}},
    {9, {163, 162}},
    {11, {112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123}},
    {23, {8, 9, 27}},
    {26, {65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77,
          78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90}},
    {52, {48, 49, 50, 51, 52, 53, 54, 55, 56, 57}},
    {62, {96, 97, 98, 99, 100, 101, 102, 103, 104, 105}},
    {72, {106, 107, 109, 110, 111}},
    {77, {12}},
    {78, {164, 165}},
    {80, {91, 92, 93}},
    {83, {144, 145}},
    {85, {186, 187, 188, 189, 190, 191, 192}},
    {92, {219, 220, 221, 222}},
    {96, {35, 36, 46, 45, 44, 33, 34}},
};

TEST(KeyTable, EngineKeysKeepTheirVirtualKeys) {
    int32_t next = 0;
    for (const KeyRow& row : kKeyRows) {
        ASSERT_EQ(row.firstCode, next) << "rows cover the codes in order";
        for (size_t i = 0; i < row.virtualKeys.size(); ++i) {
            const int32_t code = row.firstCode + int32_t(i);
            EXPECT_EQ(virtualKeyOfEngineKey(code), row.virtualKeys[i]) << "engine key " << code;
        }
        next = row.firstCode + int32_t(row.virtualKeys.size());
    }
    EXPECT_EQ(next, kEngineKeyCount);
    EXPECT_EQ(virtualKeyOfEngineKey(-1), 0);
    EXPECT_EQ(virtualKeyOfEngineKey(kEngineKeyCount), 0);
}

TEST(KeyTable, ReverseTableFindsEveryEngineKey) {
    const KKeyTable table;
    std::set<int32_t> bound;
    for (int32_t code = 1; code < kEngineKeyCount; ++code) {
        EXPECT_EQ(table.engineKey(virtualKeyOfEngineKey(code)), code);
        bound.insert(virtualKeyOfEngineKey(code));
    }
    for (int32_t vk = 0; vk < kVirtualKeyCount; ++vk) {
        if (bound.count(vk) == 0) {
            EXPECT_EQ(table.engineKey(vk), kNoEngineKey) << "vk " << vk;
        }
    }
}

TEST(KeyTable, UnboundAndOutOfRangeCodesAreNoKey) {
    const KKeyTable table;
    for (int32_t vk : {0, 16, 17, 18, 20, 19, 226, 255, 256, -1}) {
        EXPECT_EQ(table.engineKey(vk), kNoEngineKey) << "vk " << vk;
    }
}

struct ScancodeCase {
    SDL_Scancode scancode;
    int32_t virtualKey;
    int32_t scanCode;
    bool extended;
};

const ScancodeCase kScancodeCases[] = {
    {SDL_SCANCODE_A, 65, 0x1E, false},        {SDL_SCANCODE_Z, 90, 0x2C, false},
    {SDL_SCANCODE_1, 49, 0x02, false},        {SDL_SCANCODE_0, 48, 0x0B, false},
    {SDL_SCANCODE_RETURN, 13, 0x1C, false},   {SDL_SCANCODE_KP_ENTER, 13, 0x1C, true},
    {SDL_SCANCODE_ESCAPE, 27, 0x01, false},   {SDL_SCANCODE_BACKSPACE, 8, 0x0E, false},
    {SDL_SCANCODE_TAB, 9, 0x0F, false},       {SDL_SCANCODE_SPACE, 32, 0x39, false},
    {SDL_SCANCODE_LSHIFT, 160, 0x2A, false},  {SDL_SCANCODE_RSHIFT, 161, 0x36, false},
    {SDL_SCANCODE_LCTRL, 162, 0x1D, false},   {SDL_SCANCODE_RCTRL, 163, 0x1D, true},
    {SDL_SCANCODE_LALT, 164, 0x38, false},    {SDL_SCANCODE_RALT, 165, 0x38, true},
    {SDL_SCANCODE_LGUI, 91, 0x5B, true},      {SDL_SCANCODE_RGUI, 92, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, 93, 0x5D, true}, {SDL_SCANCODE_F1, 112, 0x3B, false},
    {SDL_SCANCODE_F11, 122, 0x57, false},     {SDL_SCANCODE_F12, 123, 0x58, false},
    {SDL_SCANCODE_LEFT, 37, 0x4B, true},      {SDL_SCANCODE_UP, 38, 0x48, true},
    {SDL_SCANCODE_DOWN, 40, 0x50, true},      {SDL_SCANCODE_RIGHT, 39, 0x4D, true},
    {SDL_SCANCODE_KP_0, 96, 0x52, false},     {SDL_SCANCODE_KP_9, 105, 0x49, false},
    {SDL_SCANCODE_KP_MULTIPLY, 106, 0x37, false}, {SDL_SCANCODE_KP_PLUS, 107, 0x4E, false},
    {SDL_SCANCODE_KP_MINUS, 109, 0x4A, false}, {SDL_SCANCODE_KP_PERIOD, 110, 0x53, false},
    {SDL_SCANCODE_KP_DIVIDE, 111, 0x35, true}, {SDL_SCANCODE_CLEAR, 12, 0x4C, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144, 0x45, true}, {SDL_SCANCODE_SCROLLLOCK, 145, 0x46, false},
    {SDL_SCANCODE_SEMICOLON, 186, 0x27, false}, {SDL_SCANCODE_EQUALS, 187, 0x0D, false},
    {SDL_SCANCODE_COMMA, 188, 0x33, false},   {SDL_SCANCODE_MINUS, 189, 0x0C, false},
    {SDL_SCANCODE_PERIOD, 190, 0x34, false},  {SDL_SCANCODE_SLASH, 191, 0x35, false},
    {SDL_SCANCODE_GRAVE, 192, 0x29, false},   {SDL_SCANCODE_LEFTBRACKET, 219, 0x1A, false},
    {SDL_SCANCODE_BACKSLASH, 220, 0x2B, false}, {SDL_SCANCODE_RIGHTBRACKET, 221, 0x1B, false},
    {SDL_SCANCODE_APOSTROPHE, 222, 0x28, false}, {SDL_SCANCODE_END, 35, 0x4F, true},
    {SDL_SCANCODE_HOME, 36, 0x47, true},      {SDL_SCANCODE_DELETE, 46, 0x53, true},
    {SDL_SCANCODE_INSERT, 45, 0x52, true},    {SDL_SCANCODE_PRINTSCREEN, 44, 0x37, true},
    {SDL_SCANCODE_PAGEUP, 33, 0x49, true},    {SDL_SCANCODE_PAGEDOWN, 34, 0x51, true},
    {SDL_SCANCODE_CAPSLOCK, 20, 0x3A, false}, {SDL_SCANCODE_PAUSE, 19, 0x45, false},
};

TEST(ScancodeTable, PositionsGiveTheirUsKeyboardKeys) {
    for (const ScancodeCase& c : kScancodeCases) {
        SCOPED_TRACE(int(c.scancode));
        const KScancodeKey* key = findScancodeKey(c.scancode);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->virtualKey, c.virtualKey);
        EXPECT_EQ(key->scanCode, c.scanCode);
        EXPECT_EQ(key->extended, c.extended);
    }
    EXPECT_EQ(findScancodeKey(SDL_SCANCODE_UNKNOWN), nullptr);
    EXPECT_EQ(findScancodeKey(SDL_SCANCODE_AUDIOPLAY), nullptr);
}

TEST(ScancodeTable, EveryEngineKeyHasAPositionAndTheTableIsSorted) {
    int32_t count = 0;
    const KScancodeKey* keys = scancodeKeys(&count);
    std::set<int32_t> reachable;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) {
            EXPECT_LT(keys[i - 1].scancode, keys[i].scancode);
        }
        reachable.insert(virtualKeyOfEngineKey(KKeyTable().engineKey(keys[i].virtualKey)));
    }
    for (int32_t code = 1; code < kEngineKeyCount; ++code) {
        EXPECT_EQ(reachable.count(virtualKeyOfEngineKey(code)), 1u) << "engine key " << code;
    }
}

TEST(ScancodeTable, MessagesNameModifiersWithoutTheirSide) {
    const std::pair<int32_t, int32_t> cases[] = {
        {160, 16}, {161, 16}, {162, 17}, {163, 17}, {164, 18}, {165, 18}, {65, 65}, {13, 13},
    };
    for (const auto& [polled, message] : cases) EXPECT_EQ(messageVirtualKey(polled), message);
}

TEST(ScancodeTable, ControlCharacters) {
    const std::pair<int32_t, uint32_t> cases[] = {{8, 8},   {9, 9},  {13, 13},
                                                  {27, 27}, {65, 0}, {32, 0}};
    for (const auto& [vk, character] : cases) EXPECT_EQ(controlCharacterOfKey(vk), character);
}

// ---- Events of the window procedure ----

std::vector<KWindowEvent> received;
void record(const KWindowEvent& event, void* events) {
    static_cast<std::vector<KWindowEvent>*>(events)->push_back(event);
}

struct WindowProcedure : testing::Test {
    void SetUp() override {
        received.clear();
        window.aspectMode = K_ASPECT_BARS;
        ASSERT_TRUE(window.create(1000, 600, 1280, 768, "Events", 160));
        window.setEventCallback(record, &received);
    }

    KWindowMessage message(int32_t id, int32_t x = 500, int32_t y = 300) {
        KWindowMessage m;
        m.message = id;
        m.clientX = x;
        m.clientY = y;
        return m;
    }
    KWindowMessage key(int32_t id, int32_t virtualKey, int32_t scanCode) {
        KWindowMessage m = message(id);
        m.virtualKey = virtualKey;
        m.lParam = 1 | scanCode << 16;
        return m;
    }

    KWindow window{nullWindowBackend()};
};

TEST_F(WindowProcedure, KeyDownReachesTextInputFirst) {
    window.windowProc(key(K_MSG_KEY_DOWN, 65, 0x1E));
    KWindowMessage typed = message(K_MSG_CHAR);
    typed.character = 'a';
    window.windowProc(typed);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].type, K_EVENT_TEXT);
    EXPECT_EQ(received[0].textCode, -26);
    EXPECT_EQ(received[1].type, K_EVENT_KEY_DOWN);
    EXPECT_EQ(received[1].virtualKey, 65);
    EXPECT_EQ(received[1].keyCode, 26);
    EXPECT_EQ(received[1].character, 0x1E);
    EXPECT_EQ(received[1].message, K_MSG_KEY_DOWN);
    EXPECT_EQ(received[1].lParam, 1 | 0x1E << 16);
    EXPECT_EQ(received[2].type, K_EVENT_CHAR);
    EXPECT_EQ(received[2].character, 'a');
    EXPECT_EQ(received[3].type, K_EVENT_TEXT);
    EXPECT_EQ(received[3].textCode, 97);
}

TEST_F(WindowProcedure, UnboundKeysAndWideCharacters) {
    window.windowProc(key(K_MSG_KEY_DOWN, 16, 0x2A));  // shift, as messages name it
    window.windowProc(key(K_MSG_KEY_DOWN, 0, 0));      // a key without a virtual key
    KWindowMessage typed = message(K_MSG_CHAR);
    typed.character = 0x20AC;
    window.windowProc(typed);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].type, K_EVENT_TEXT);
    EXPECT_EQ(received[0].textCode, -103);
    EXPECT_EQ(received[1].type, K_EVENT_KEY_DOWN);
    EXPECT_EQ(received[1].keyCode, kNoEngineKey);
    EXPECT_EQ(received[2].type, K_EVENT_KEY_DOWN);
    EXPECT_EQ(received[3].type, K_EVENT_TEXT);
    EXPECT_EQ(received[3].textCode, 0x20AC);
}

TEST_F(WindowProcedure, KeyUpCarriesTheVirtualKeysLowByte) {
    window.windowProc(key(K_MSG_KEY_UP, 39, 0x4D));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, K_EVENT_KEY_UP);
    EXPECT_EQ(received[0].keyCode, 4);
    EXPECT_EQ(received[0].character, 39);
}

TEST_F(WindowProcedure, ButtonsWheelAndPositions) {
    struct Case {
        int32_t message;
        std::vector<KWindowEventType> types;
        int32_t button;
    };
    const Case cases[] = {
        {K_MSG_MOUSE_MOVE, {K_EVENT_MOUSE_MOVE}, 0},
        {K_MSG_LBUTTON_DOWN, {K_EVENT_MOUSE_DOWN}, 1},
        {K_MSG_LBUTTON_UP, {K_EVENT_MOUSE_UP}, 1},
        {K_MSG_LBUTTON_DOUBLE, {K_EVENT_MOUSE_DOWN, K_EVENT_DOUBLE_CLICK}, 1},
        {K_MSG_RBUTTON_DOWN, {K_EVENT_MOUSE_DOWN}, 2},
        {K_MSG_RBUTTON_UP, {K_EVENT_MOUSE_UP, K_EVENT_CONTEXT_MENU}, 2},
        {K_MSG_MBUTTON_DOWN, {K_EVENT_MOUSE_DOWN}, 3},
        {K_MSG_MBUTTON_DOUBLE, {K_EVENT_MOUSE_DOWN, K_EVENT_DOUBLE_CLICK}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        received.clear();
        window.windowProc(message(c.message, 500, 300));
        ASSERT_EQ(received.size(), c.types.size());
        for (size_t i = 0; i < received.size(); ++i) {
            EXPECT_EQ(received[i].type, c.types[i]);
            EXPECT_EQ(received[i].x, 640);
            EXPECT_EQ(received[i].y, 384);
        }
        EXPECT_EQ(received[0].button, c.button);
    }
    received.clear();
    KWindowMessage wheel = message(K_MSG_MOUSE_WHEEL);
    wheel.wheelDelta = -240;
    window.windowProc(wheel);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, K_EVENT_WHEEL);
    EXPECT_EQ(received[0].wheelDelta, -240);
    EXPECT_EQ(window.wheelDelta, -240);
}

TEST_F(WindowProcedure, ApplicationsKeyOpensTheContextMenu) {
    window.windowProc(key(K_MSG_KEY_UP, 93, 0x5D));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].type, K_EVENT_CONTEXT_MENU);
}

TEST_F(WindowProcedure, HookCanKeepMessagesFromBecomingEvents) {
    window.setMessageHook(
        [](KWindow*, const KWindowMessage& m) { return m.message != K_MSG_CLOSE; });
    window.windowProc(message(K_MSG_MOUSE_MOVE));
    window.windowProc(message(K_MSG_CLOSE));
    EXPECT_EQ(received.size(), 1u);
    EXPECT_TRUE(window.quit()) << "closing still ends the loop";
}

TEST_F(WindowProcedure, CursorOverTheFrameShowsTheSystemCursorUntilItReturns) {
    setGameHidesCursor(true);
    setSystemCursorCounter(-1);
    window.windowProc(message(K_MSG_NC_MOUSE_MOVE));
    EXPECT_TRUE(window.cursorShownOverFrame);
    EXPECT_GE(systemCursorCounter(), 0);
    window.windowProc(message(K_MSG_MOUSE_MOVE));
    EXPECT_FALSE(window.cursorShownOverFrame);
    EXPECT_LT(systemCursorCounter(), 0);
    setGameHidesCursor(false);
    setSystemCursorCounter(0);
}

}  // namespace
