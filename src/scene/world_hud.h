// The world's HUD part as the pointer reaches it: the inventory bar's state
// before the pointer is dispatched, the bar's own pointer handling, and the
// bar's view of an item that is taken onto the pointer or dropped.
//
// The inventory and its bar are not built yet: every call here does nothing and
// answers "not handled", so the pointer works on the scenes alone. The
// inventory fills these calls in without changing their callers.
#pragma once

#include "script/value.h"

class HoWorld;

class HoWorldHud {
public:
    explicit HoWorldHud(HoWorld& world) : world_(world) {}
    HoWorldHud(const HoWorldHud&) = delete;
    HoWorldHud& operator=(const HoWorldHud&) = delete;

    // Before the pointer is dispatched: the bar's hover and item checks.
    // Not built yet: does nothing.
    void updateBarState();
    // The pointer over the HUD and the inventory bar, while the game does not
    // wait: the hud scene's targets, the bar's items and scroll buttons, and the
    // right-click drop of the taken object. True when it took the pointer (the
    // scenes below get no targets then). Not built yet: false.
    bool handleInventoryPointer();
    // An item was taken onto the pointer / a taken item is given back to the
    // bar. Not built yet: nothing changes in the bar.
    void showTakenItem(const HoValue& item);
    void returnTakenItem(const HoValue& item);

private:
    [[maybe_unused]] HoWorld& world_;
};
