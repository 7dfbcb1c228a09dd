// The world's pointer part: where the pointer is and what it holds, the
// pointers of the pointers scene with their system cursors, the pointer chosen
// each frame, and the drawn pointer image; and the pointer interaction: which
// element under the pointer a task can act on, the firing of those targets, the
// hover state and the taken object.
//
// The pointer list is made once per world (createPointers) and its cursors are
// destroyed with the part, in the window that made them.
//
// Interaction runs in three stages of every logic step: pointerReset takes the
// button edges, pointerDispatch runs the collect pass and the hit search of the
// scenes the player can act on (collectAndHit) and records the pointer targets,
// then the scripts run their tasks through the per-task check (which reads the
// fired targets), and pointerFollowUp handles what no task took. Targets, marks
// and use lists live for one step; the hover task reaches the next step only as
// the previous hover task; a taken object stays until it is dropped.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/kwindow.h"
#include "script/value.h"

class HoWorld;
class HoTask;
struct HoElement;
struct HoFunction;
struct HoScene;
struct HoSymbol;
class HoScript;

// The four kinds of pointer target, in the order the pointer name looks at them.
enum class HoTargetKind : int32_t {
    kClick = 0,     // a task with a plain do block
    kWay = 1,       // a task leading to another scene
    kUse = 2,       // a task accepting the taken object
    kOtherUse = 3,  // a use task that does not accept what is taken (or nothing is)
};
inline constexpr size_t kTargetKinds = 4;

// The element under the pointer that a task of one kind can act on, and the same
// element again when the task's event happened in this step: the target fires.
struct HoPointerTarget {
    HoElement* element = nullptr;
    HoElement* fired = nullptr;
};

// Whether something hangs at the pointer; the numbers are what scripts saved.
enum class HoTakeState : int32_t {
    kNothing = 0,
    kTaken = 5,
};

// The elements that accept one object (an element or an item), rebuilt by every
// collect pass.
struct HoUseList {
    HoValue object;
    std::vector<HoElement*> elements;
};

// The pointer as the scene update and the pointer interaction see it. Buttons
// are indexed 0 (left) and 1 (right).
struct HoPointerState {
    static constexpr int kLeft = 0;
    static constexpr int kRight = 1;

    float x = 0, y = 0;  // logical screen pixels
    bool held[2] = {};
    // This step's edges; clicked starts equal to pressed and may be consumed.
    bool pressed[2] = {}, released[2] = {}, clicked[2] = {};
    float pressX = 0, pressY = 0;  // where the left button went down last
    bool dragging = false;         // held and moved more than 10 pixels in x or y
    bool handled = false;          // a pointer task ran in this step
    bool clickOnNothing = false;   // a left click with something taken hit no target
    std::array<HoPointerTarget, kTargetKinds> targets;
    HoValue usingObject;  // the taken object at the moment a use fired
    HoElement* hoveredElement = nullptr;
    HoTask* hoverTask = nullptr;
    HoTask* previousHoverTask = nullptr;
    HoTakeState takeState = HoTakeState::kNothing;
    HoElement* takenElement = nullptr;  // Taken_object when it holds an element
    float grabOffsetX = 0, grabOffsetY = 0;
    float takeX = 0, takeY = 0;  // the pointer when the object was taken
    // The taken-object keys of data/game.cfg.
    float takenOffsetX = 0, takenOffsetY = 0, takenOffsetZ = 10000, takenScale = 1;

    HoPointerTarget& target(HoTargetKind kind) { return targets[size_t(kind)]; }
    const HoPointerTarget& target(HoTargetKind kind) const { return targets[size_t(kind)]; }
};

// The root scene's functions the pointer calls when the game defines them.
struct HoPointerHooks {
    HoFunction* objectTaken = nullptr;    // (take flag)
    HoFunction* objectUntaken = nullptr;  // (1 after a right-click drop, else 0)
    HoFunction* dummyClick = nullptr;     // a click nothing handled
    HoFunction* waitingClick = nullptr;   // a click nothing handled while waiting
    HoFunction* invalidUse = nullptr;     // a use task fired with the wrong object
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
    // on_pointer_changed whenever Current_pointer changes), the taken item and
    // the tooltip's text, then the system cursor or the drawn pointer image,
    // and the tooltip over it.
    void showPointer(KWindow* window, const HoPointerDisplay& display);

    // The size of the drawn pointer (game.cfg hud_pointer_scale).
    void setHudPointerScale(float scale) { hudPointerScale_ = scale; }

    // ---- Interaction (scene/pointer_interaction.cpp) ----

    // Binds Taken_object, Old_taken_object, forced_task and forced_item of the
    // global script; after the scene built-ins are installed.
    void bindVariables();
    // Looks the root functions up in the global script. Their scripts must be
    // compiled: the loading stages do it once every script is.
    void lookupRootFunctions();
    const HoPointerHooks& hooks() const { return hooks_; }

    // The three pointer stages of a logic step (the scripts run between the
    // second and the third), and the hover-end dispatch at the start of each
    // active script's step.
    void pointerReset();
    void pointerDispatch();
    void pointerFollowUp();
    void endHovers(HoScript* script);
    // The collect pass over the scene's tasks and the hit search at the scene's
    // pointer; true when a target was found.
    bool collectAndHit(HoScene* scene);

    // Puts an element or an item onto the pointer (anything else is refused):
    // what was taken is dropped first, and on_object_taken gets `flag` (0 or 1).
    void takeObject(const HoValue& object, int32_t flag);
    // Drops the taken object, when there is one: it becomes Old_taken_object and
    // on_object_untaken is called with 1 for a drop by the right button, else 0.
    void dropTakenObject(bool byRightClick = false);
    const HoValue& takenObject() const { return *takenObject_; }
    // The elements that accept `object` in this step, or null.
    const HoUseList* useListOf(const HoValue& object) const;

    // The per-task check's branches for a task with a do block and an element,
    // by the task's target value: none (click), a scene (way) or anything else
    // (use). Collect marks the element; execute runs the task when its element's
    // target fired, and keeps the hover state of the hover task.
    void collectTask(HoTask* task, HoElement* element, const HoValue& target);
    void executeTask(HoTask* task, HoElement* element, const HoValue& target);
    // Whether an executed check can do anything in this step: a target fired or
    // a task is hovered (the check skips the rest otherwise).
    bool executionPending() const;
    // The forced task and item of the per-task check (none when unbound).
    const HoValue& forcedTask() const { return *forcedTask_; }
    const HoValue& forcedItem() const { return *forcedItem_; }

private:
    void destroyPointers();
    void showCursor(KWindow* window, const HoPointerDisplay& display, HoSymbol* name);
    void drawPointerImage(const KWindow& window, const HoPointerEntry& entry);
    HoSymbol* hoverPointerName() const;

    // Interaction helpers (scene/pointer_interaction.cpp).
    void takeButtonEdges();
    bool dispatchToScenes();
    void keepTargetsWithTasks();
    void hitSearch(HoScene* scene, bool* found);
    bool fires(const HoElement* element) const;
    void setTarget(HoTargetKind kind, HoElement* element);
    HoUseList& useListFor(const HoValue& object);
    bool inTakenUseList(const HoElement* element) const;
    void hover(HoTask* task);
    void callHook(HoFunction* hook, HoValue* arguments, int32_t count);
    void syncTaken();

    HoWorld& world_;
    HoPointerState state_;
    HoScene* pointersScene_ = nullptr;
    std::vector<HoPointerEntry> pointers_;
    KWindow* cursorWindow_ = nullptr;  // where the pointers' system cursors were made
    HoValue* currentPointer_ = nullptr;
    HoValue* previousPointer_ = nullptr;
    float hudPointerScale_ = 1;

    HoPointerHooks hooks_;
    std::vector<HoUseList> useLists_;
    size_t useListCount_ = 0;  // lists in use this step; the rest keep their storage
    std::vector<HoValue*> members_;  // the objects of the task being checked
    // Cells of the global variables; the fallbacks serve a world without scripts.
    HoValue ownTaken_, ownOldTaken_, ownForcedTask_, ownForcedItem_;
    HoValue* takenObject_ = &ownTaken_;
    HoValue* oldTakenObject_ = &ownOldTaken_;
    const HoValue* forcedTask_ = &ownForcedTask_;
    const HoValue* forcedItem_ = &ownForcedItem_;
};
