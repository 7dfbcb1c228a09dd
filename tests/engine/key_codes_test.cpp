// Key tables (engine key codes, virtual keys, scancodes) and the events the window
// procedure makes of keyboard and mouse messages.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "engine/key_codes.h"
#include "engine/kwindow.h"

namespace {

// ---- Key tables ----

// Every engine key is bound to a virtual key of its own, so the reverse table
// gives each one back.
TEST(KeyTable, EngineKeysRoundTripThroughTheirVirtualKeys) {
    // The reverse lookup belongs to KKeyTable, and virtualKeyOfEngineKey is the forward one. Each
    // code from 1 upward must map forward into 1..kVirtualKeyCount-1 and come back to itself.
    const KKeyTable table;
    for (int32_t code = 1; code < kEngineKeyCount; ++code) {
        const int32_t virtualKey = virtualKeyOfEngineKey(code);
        ASSERT_GT(virtualKey, 0) << "engine key " << code;
        ASSERT_LT(virtualKey, kVirtualKeyCount) << "engine key " << code;
        EXPECT_EQ(table.engineKey(virtualKey), code) << "engine key " << code;
    }
    // Outside 1..kEngineKeyCount-1, 0 included, the forward lookup gives 0 instead of a virtual
    // key.
    for (const int32_t outside : {0, -1, kEngineKeyCount}) {
        EXPECT_EQ(virtualKeyOfEngineKey(outside), 0) << outside;
    }
}

// Each of the 256 reverse entries is either no key or an engine key bound to
// exactly that virtual key; code 0 ("none") binds nothing.
TEST(KeyTable, ReverseTableHoldsOnlyWhatTheForwardTableBinds) {
    const KKeyTable table;
    for (int32_t virtualKey = 0; virtualKey < kVirtualKeyCount; ++virtualKey) {
        const int32_t code = table.engineKey(virtualKey);
        // Unbound virtual keys are skipped; only the bound ones must point back.
        if (code == kNoEngineKey) continue;
        EXPECT_GE(code, 1) << "vk " << virtualKey;
        EXPECT_EQ(virtualKeyOfEngineKey(code), virtualKey) << "vk " << virtualKey;
    }
    // Messages name the modifiers without their side; only the sided codes are
    // bound, so a modifier never counts as two keys.
    for (const int32_t virtualKey : {16, 17, 18, -1, kVirtualKeyCount}) {
        EXPECT_EQ(table.engineKey(virtualKey), kNoEngineKey) << "vk " << virtualKey;
    }
}

// Every position is found by its scancode, and what its keyboard message carries
// (virtual key, scan code, extended flag) tells it from every other position but
// one: the non-US hash key sends what backslash sends.
TEST(ScancodeTable, PositionsRoundTripThroughTheirMessages) {
    int32_t count = 0;
    const KScancodeKey* keys = scancodeKeys(&count);
    ASSERT_GT(count, 0);
    // Maps each message triple to the first position that produced it. try_emplace keeps that
    // first entry when a later position repeats the triple.
    std::map<std::tuple<int32_t, int32_t, bool>, int32_t> positionOfMessage;
    for (int32_t i = 0; i < count; ++i) {
        const KScancodeKey& key = keys[i];
        // The lookup must return the table's own entry, not an equal copy, so addresses are
        // compared.
        EXPECT_EQ(findScancodeKey(key.scancode), &key) << "scancode " << key.scancode;
        const auto [first, isNew] = positionOfMessage.try_emplace(
            {key.virtualKey, key.scanCode, key.extended}, key.scancode);
        // A repeated triple is allowed only when backslash came first and non-US hash repeats it,
        // so the table must list backslash before non-US hash.
        if (!isNew) {
            EXPECT_EQ(first->second, SDL_SCANCODE_BACKSLASH) << "scancode " << key.scancode;
            EXPECT_EQ(key.scancode, SDL_SCANCODE_NONUSHASH);
        }
    }
    // Negative values, SDL_SCANCODE_UNKNOWN, power, audio play and SDL_NUM_SCANCODES (one past the
    // last scancode) must all find nothing.
    for (const int32_t unknown : {-1, int32_t(SDL_SCANCODE_UNKNOWN), int32_t(SDL_SCANCODE_POWER),
                                  int32_t(SDL_SCANCODE_AUDIOPLAY), int32_t(SDL_NUM_SCANCODES)}) {
        EXPECT_EQ(findScancodeKey(unknown), nullptr) << "scancode " << unknown;
    }
}

// Every engine key can be typed: some position gives its virtual key.
TEST(ScancodeTable, EveryEngineKeyHasAPosition) {
    int32_t count = 0;
    const KScancodeKey* keys = scancodeKeys(&count);
    std::set<int32_t> typed;
    // A set, so the count below is 1 when some position gives that virtual key and 0 otherwise.
    for (int32_t i = 0; i < count; ++i) typed.insert(keys[i].virtualKey);
    for (int32_t code = 1; code < kEngineKeyCount; ++code) {
        EXPECT_EQ(typed.count(virtualKeyOfEngineKey(code)), 1u) << "engine key " << code;
    }
}

// Anchor keys through the whole chain: position, message, engine key.
struct AnchorKey {
    const char* name;
    SDL_Scancode scancode;
    // The sided code the position reports, such as 160 for Left Shift, which messages name 16.
    int32_t virtualKey;
    int32_t scanCode;
    // Return and Keypad Enter differ only in this flag.
    bool extended;
    // kNoEngineKey where the position exists but no engine key is bound, as for Caps Lock.
    int32_t engineKey;
};

// Return and Keypad Enter share virtual key 13, scan code 0x1C and engine key 8. Right Ctrl's 163
// is its sided code, bound to engine key 9.
const AnchorKey kAnchorKeys[] = {
    {"A", SDL_SCANCODE_A, 65, 0x1E, false, 26},
    {"Z", SDL_SCANCODE_Z, 90, 0x2C, false, 51},
    {"0", SDL_SCANCODE_0, 48, 0x0B, false, 52},
    {"Escape", SDL_SCANCODE_ESCAPE, 27, 0x01, false, 25},
    {"Return", SDL_SCANCODE_RETURN, 13, 0x1C, false, 8},
    {"Keypad Enter", SDL_SCANCODE_KP_ENTER, 13, 0x1C, true, 8},
    {"F1", SDL_SCANCODE_F1, 112, 0x3B, false, 11},
    {"F12", SDL_SCANCODE_F12, 123, 0x58, false, 22},
    {"Left", SDL_SCANCODE_LEFT, 37, 0x4B, true, 1},
    {"Up", SDL_SCANCODE_UP, 38, 0x48, true, 2},
    {"Down", SDL_SCANCODE_DOWN, 40, 0x50, true, 3},
    {"Right", SDL_SCANCODE_RIGHT, 39, 0x4D, true, 4},
    {"Keypad 7", SDL_SCANCODE_KP_7, 103, 0x47, false, 69},
    {"Left Shift", SDL_SCANCODE_LSHIFT, 160, 0x2A, false, 6},
    {"Right Ctrl", SDL_SCANCODE_RCTRL, 163, 0x1D, true, 9},
    {"Delete", SDL_SCANCODE_DELETE, 46, 0x53, true, 98},
    {"Caps Lock", SDL_SCANCODE_CAPSLOCK, 20, 0x3A, false, kNoEngineKey},
};

TEST(ScancodeTable, AnchorKeys) {
    const KKeyTable table;
    for (const AnchorKey& anchor : kAnchorKeys) {
        SCOPED_TRACE(anchor.name);
        const KScancodeKey* key = findScancodeKey(anchor.scancode);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->virtualKey, anchor.virtualKey);
        EXPECT_EQ(key->scanCode, anchor.scanCode);
        EXPECT_EQ(key->extended, anchor.extended);
        // Goes through the reverse table, so the sided codes 160 and 163 must be bound there.
        EXPECT_EQ(table.engineKey(anchor.virtualKey), anchor.engineKey);
    }
}

TEST(ScancodeTable, MessagesNameModifiersWithoutTheirSide) {
    // The sided pairs 160-161, 162-163 and 164-165 become 16, 17 and 18; other keys such as 65 and
    // 13 pass through unchanged.
    const std::pair<int32_t, int32_t> cases[] = {
        {160, 16}, {161, 16}, {162, 17}, {163, 17}, {164, 18}, {165, 18}, {65, 65}, {13, 13},
    };
    for (const auto& [polled, message] : cases) EXPECT_EQ(messageVirtualKey(polled), message);
}

TEST(ScancodeTable, ControlCharacters) {
    // Backspace, tab, return and escape give their own codes as characters; a letter or the space
    // key gives 0.
    const std::pair<int32_t, uint32_t> cases[] = {{8, 8},   {9, 9},  {13, 13},
                                                  {27, 27}, {65, 0}, {32, 0}};
    for (const auto& [vk, character] : cases) EXPECT_EQ(controlCharacterOfKey(vk), character);
}

// ---- Events of the window procedure ----

std::vector<KWindowEvent> received;
// Plain function used as the event callback. The pointer it receives is the one passed to
// setEventCallback, here the global received.
void record(const KWindowEvent& event, void* events) {
    static_cast<std::vector<KWindowEvent>*>(events)->push_back(event);
}

struct WindowProcedure : testing::Test {
    void SetUp() override {
        // received is global, so each test starts from an empty list.
        received.clear();
        window.aspectMode = K_ASPECT_BARS;
        // The default point 500,300 is the centre of 1000x600 and is expected to land on 640,384,
        // the centre of 1280x768. Both sizes have the ratio 5:3, so each coordinate scales by
        // 1.28.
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
        // Packs the message as keyboard messages do: repeat count 1 in the low 16 bits and the
        // scan code from bit 16, so 0x1E gives 0x1E0001.
        m.lParam = 1 | scanCode << 16;
        return m;
    }

    KWindow window{nullWindowBackend()};
};

// A key down sends a text event with the negated engine key (-26 for A) before the key event. The
// key event's character field holds the scan code 0x1E. A character message sends the character
// event first, then a text event with 97.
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
    // Only the shift message gets a text event (-103), even though its key event carries no engine
    // key. The key with virtual key 0 gets a key event and nothing else.
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].type, K_EVENT_TEXT);
    EXPECT_EQ(received[0].textCode, -103);
    EXPECT_EQ(received[1].type, K_EVENT_KEY_DOWN);
    EXPECT_EQ(received[1].keyCode, kNoEngineKey);
    EXPECT_EQ(received[2].type, K_EVENT_KEY_DOWN);
    EXPECT_EQ(received[3].type, K_EVENT_TEXT);
    // Characters above 255 reach the text event unchanged.
    EXPECT_EQ(received[3].textCode, 0x20AC);
}

// A key up brings no text event, and its character field holds the virtual key 39 where a key down
// holds the scan code.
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
    // Double messages give a button down followed by a double click, and a right button up adds a
    // context menu after the button up. Buttons are 1 left, 2 right and 3 middle; a move has 0.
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
            // 500 × 1.28 and 300 × 1.28.
            EXPECT_EQ(received[i].x, 640);
            EXPECT_EQ(received[i].y, 384);
        }
        // Only the first event of each case is checked for its button.
        EXPECT_EQ(received[0].button, c.button);
    }
    received.clear();
    KWindowMessage wheel = message(K_MSG_MOUSE_WHEEL);
    wheel.wheelDelta = -240;
    window.windowProc(wheel);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, K_EVENT_WHEEL);
    EXPECT_EQ(received[0].wheelDelta, -240);
    // The delta is passed on unchanged and also kept on the window.
    EXPECT_EQ(window.wheelDelta, -240);
}

TEST_F(WindowProcedure, ApplicationsKeyOpensTheContextMenu) {
    // Releasing virtual key 93 gives the key up first and then a context menu event.
    window.windowProc(key(K_MSG_KEY_UP, 93, 0x5D));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].type, K_EVENT_CONTEXT_MENU);
}

TEST_F(WindowProcedure, HookCanKeepMessagesFromBecomingEvents) {
    // The hook returns false only for the close message, which then gives no event.
    window.setMessageHook(
        [](KWindow*, const KWindowMessage& m) { return m.message != K_MSG_CLOSE; });
    window.windowProc(message(K_MSG_MOUSE_MOVE));
    window.windowProc(message(K_MSG_CLOSE));
    EXPECT_EQ(received.size(), 1u);
    // Closing still sets quit, even though its event was held back.
    EXPECT_TRUE(window.quit()) << "closing still ends the loop";
}

TEST_F(WindowProcedure, CursorOverTheFrameShowsTheSystemCursorUntilItReturns) {
    // Both settings are global; the counter starts at -1, below zero, with the game hiding the
    // cursor.
    setGameHidesCursor(true);
    setSystemCursorCounter(-1);
    // Moving over the frame marks the window and raises the counter to zero or above.
    window.windowProc(message(K_MSG_NC_MOUSE_MOVE));
    EXPECT_TRUE(window.cursorShownOverFrame);
    EXPECT_GE(systemCursorCounter(), 0);
    // Moving back into the client area clears the mark and lowers the counter below zero again.
    window.windowProc(message(K_MSG_MOUSE_MOVE));
    EXPECT_FALSE(window.cursorShownOverFrame);
    EXPECT_LT(systemCursorCounter(), 0);
    // Restored so later tests start from the defaults.
    setGameHidesCursor(false);
    setSystemCursorCounter(0);
}

}  // namespace
