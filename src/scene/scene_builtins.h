// The scene layer's part of the built-ins: the handlers of its commands, the
// global variables the world and its parts own, and the hooks it calls.
#pragma once

#include "script/value.h"

class HoScriptRuntime;

// The world's cells that scripts see as Tick, Time and Initializing; they must
// outlive the runtime.
struct HoWorldClockCells {
    HoValue* tick = nullptr;
    HoValue* time = nullptr;
    HoValue* initializing = nullptr;
};

// Installs the handlers of the element, animation, particle, sound, flow and
// pointer commands and the per-task check of the pointer, and makes the world's
// built-in variables in the global script: Tick,
// Time and Initializing bound to `clock`, engine_speed (1), and as none the
// values of the pointer, the music levels, and of the HUD, the inventory and the
// hint engine that are still to come. Run once after registerBuiltins and
// bindBuiltinVariables, before any scene script is compiled. False when any
// handler or variable was refused; everything else is installed all the same.
[[nodiscard]] bool installSceneBuiltins(HoScriptRuntime* runtime, const HoWorldClockCells& clock);

// The hook functions of the global script that the scene layer calls when the
// game's scripts define them. The pointer looks its own up once the scripts are
// compiled; the others are looked up by name when their event happens.
enum class HoSceneHook {
    // The pointer code: a click that hits no task, a click while the game waits,
    // a carried item used where no task accepts it.
    dummyClick,
    waitingClick,
    invalidUse,
    // The scene sound player, when a sound starts.
    soundPlayed,
    // The inventory (which lives in the world until it has a layer of its own):
    // an item taken onto the pointer or dropped, and the inventory bar.
    objectTaken,
    objectUntaken,
    scrollInventory,
    inventoryShow,
    inventoryHide,
    inventorySlidein,
    inventorySlideout,
};
inline constexpr int kSceneHookCount = int(HoSceneHook::inventorySlideout) + 1;

// The function name of a hook ("on_dummy_click", ...).
const char* sceneHookName(HoSceneHook hook);
