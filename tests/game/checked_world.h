// A world loaded from the game folder entered the way `check` loads it: the
// game's built-ins over the settings (with the language of data/language.txt),
// the edition, then every loading stage.
#pragma once

#include "game/game_builtins.h"
#include "game/hogame.h"
#include "game/startup.h"
#include "scene/scene_loader.h"
#include "scene/world.h"

inline bool loadAsCheckDoes(HoWorld& world, HoGame& settings, HoLoadReport* report) {
    settings.languageCode = readTextKey("data/language.txt", "Language");
    world.initializeScripts();
    if (!installGameBuiltins(world.runtime(), &settings)) return false;
    world.setEdition(HoWorldEdition{settings.languageCode, settings.ceEdition});
    return loadWorld(world, report);
}
