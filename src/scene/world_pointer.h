// The world's pointer part: where the pointer is and what it holds, the
// pointers of the pointers scene with their system cursors, the pointer chosen
// each frame, and the drawn pointer image.
//
// The pointer list is made once per world (createPointers) and its cursors are
// destroyed with the part, in the window that made them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/kwindow.h"
#include "script/value.h"

class HoWorld;
struct HoElement;
struct HoScene;
struct HoSymbol;

// The pointer as the scene update sees it: the hovered element and the taken
// object with its offsets (the taken-object keys of data/game.cfg).
struct HoPointerState {
    float x = 0, y = 0;  // logical screen pixels
    HoElement* hoveredElement = nullptr;
    HoElement* takenElement = nullptr;
    float grabOffsetX = 0, grabOffsetY = 0;
    float takenOffsetX = 0, takenOffsetY = 0, takenOffsetZ = 10000, takenScale = 1;
};

// One pointer of the pointers scene: its name (the element "pointer_click" is
// the pointer "click"), the element and the system cursor made from the
// element's .cur file (null when there is none).
struct HoPointerEntry {
    HoSymbol* name = nullptr;
    HoElement* element = nullptr;
    KCursorHandle cursor = nullptr;
};

// How the game wants the pointer shown this frame.
struct HoPointerDisplay {
    // The system cursor with the pointer's cursor file rather than a drawn image.
    bool systemCursor = false;
    // Pointers the game's settings hide in both modes.
    std::vector<const HoSymbol*> hidden;
};

class HoWorldPointer {
public:
    explicit HoWorldPointer(HoWorld& world) : world_(world) {}
    ~HoWorldPointer();
    HoWorldPointer(const HoWorldPointer&) = delete;
    HoWorldPointer& operator=(const HoWorldPointer&) = delete;

    HoPointerState& state() { return state_; }
    const HoPointerState& state() const { return state_; }
    // Moves the pointer to a logical screen point.
    void moveTo(float x, float y);
    // Lets go of the taken object.
    void dropTakenObject() { state_.takenElement = nullptr; }

    // Reads the pointers scene: its Current_pointer and Prev_pointer, and one
    // entry per "pointer_" element with the system cursor of data/<name>.cur
    // made in `window` (none without a window). The scene's content is loaded
    // and prepared at once: the pointers are drawn from the first frame on.
    void createPointers(KWindow* window);
    HoScene* pointersScene() const { return pointersScene_; }
    const std::vector<HoPointerEntry>& pointers() const { return pointers_; }

    // Once per logic step: every scene that may be shown gets the pointer in its
    // own coordinates (Pointer_x and Pointer_y).
    void placeInScenes();

    // The name of the pointer this frame: "wait", "click", a name the variable
    // Pointer holds, or the empty name for none.
    HoSymbol* choosePointerName();
    // Once per frame after the overlay: Current_pointer and Prev_pointer (with
    // on_pointer_changed whenever Current_pointer changes), then the system
    // cursor or the drawn pointer image.
    void showPointer(KWindow* window, const HoPointerDisplay& display);

    // The size of the drawn pointer (game.cfg hud_pointer_scale).
    void setHudPointerScale(float scale) { hudPointerScale_ = scale; }

private:
    void destroyPointers();
    void drawPointerImage(const KWindow& window, const HoPointerEntry& entry);

    HoWorld& world_;
    HoPointerState state_;
    HoScene* pointersScene_ = nullptr;
    std::vector<HoPointerEntry> pointers_;
    KWindow* cursorWindow_ = nullptr;  // where the pointers' system cursors were made
    HoValue* currentPointer_ = nullptr;
    HoValue* previousPointer_ = nullptr;
    float hudPointerScale_ = 1;
};
