// HoWorld's HUD part: until the inventory bar exists, its pointer calls leave
// everything to the scenes.
#include "scene/world_hud.h"

void HoWorldHud::updateBarState() {}

bool HoWorldHud::handleInventoryPointer() { return false; }

void HoWorldHud::showTakenItem(const HoValue&) {}

void HoWorldHud::returnTakenItem(const HoValue&) {}
