// HoScene: a scene of the game and the script it owns. The root scene "game"
// owns the global script; every other scene owns a script of its own.
#pragma once

#include <memory>

#include "script/script.h"

struct HoScene {
    HoSymbol* name = nullptr;
    // The scene's script: its own, or the runtime's global script for the root.
    HoScript* script = nullptr;
    std::unique_ptr<HoScript> ownedScript;
    // This scene as a script value (type scene).
    HoValue selfValue;
    bool isRoot = false;
    bool serializable = true;
};
