// The world's picking animations: a found element flies on an arc from its
// place in the scene into its inventory slot (or onto any target element),
// optionally trailing particles, and lands with a small effect, after which the
// item's name pops up beside its slot.
//
// An animation runs phase 1 (the picture grows in place by the pre-picking
// curve), phase 2 (the flight) and, for an item that lands in the bar, phase 3
// (the landing effect of the hud scene's pickup_back and pickup_front); phase 0
// is done. An item's piece is counted when the flight starts but shows in the
// bar (count - in flight) only once it lands.
//
// Records come from a pool of the world; a finished one goes back to its free
// list once its trails have died out.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/block_pool.h"
#include "script/value.h"

class HoWorld;
class HoTexture;
struct HoElement;
struct HoItem;
struct HoSymbol;

// Where a flying picture is at one end of its flight: centre, size, pivot and
// angle (degrees).
struct HoFlightPoint {
    float x = 0, y = 0, width = 0, height = 0;
    float pivotX = 0.5f, pivotY = 0.5f;
    float angle = 0;
};

struct HoPickingAnimation {
    HoItem* item = nullptr;  // null for a plain flight to an element
    HoTexture* texture = nullptr;
    float arcHeight = 100;
    float bulge = 1;
    float fade = 0.5f;
    HoFlightPoint start, end;
    int32_t phase = 0;  // 1 pre-picking, 2 flight, 3 landing effect, 0 done
    int32_t counter = 0;
    // The trails' particle elements; the particle layer gives them instances
    // that follow the flight. Without that layer no trail is alive.
    HoElement* trailElements[2] = {};
    void* trails[2] = {};
    int32_t trailMode = 0;
    HoElement* bursts[2] = {};
    bool landed = false;
    bool finished = false;
};

// What start_picking_anim hands over: the element, the target and the
// numbers, with their defaults.
struct HoPickingRequest {
    HoElement* element = nullptr;
    HoElement* target = nullptr;
    float arcHeight = 100;
    float bulge = 1;
    float fade = 0.5f;
    int32_t startPhase = 2;
    HoElement* trails[2] = {};
    const HoSymbol* version = nullptr;
    HoElement* bursts[2] = {};
};

// The frame of a drawn flight: the picture's rectangle with its pivot at (x, y),
// turned by `angle` about that point, and its alpha.
struct HoFlightFrame {
    float x = 0, y = 0, width = 0, height = 0;
    float pivotX = 0.5f, pivotY = 0.5f;
    float angle = 0;
    float alpha = 1;
};

class HoWorldPicking {
public:
    // Records made at loading.
    static constexpr size_t kPreparedRecords = 10;

    explicit HoWorldPicking(HoWorld& world) : world_(world) {}
    HoWorldPicking(const HoWorldPicking&) = delete;
    HoWorldPicking& operator=(const HoWorldPicking&) = delete;

    // Makes the ten records of the pool (loading).
    void prepare();
    // start_picking_anim. Returns the new animation, or null when nothing starts
    // (an item whose pieces are all used, a plain flight without a target).
    HoPickingAnimation* start(const HoPickingRequest& request);
    // One HUD step of every animation, last first.
    void step();
    // render_picking_animations.
    void draw();
    // Ends the animation at once: the piece lands, the bar stays out for the
    // pickup timeout, the pickup elements hide.
    void finish(HoPickingAnimation* animation);
    // Ends every unfinished animation of the item (it leaves the bar or is replaced).
    void finishItem(const HoItem* item);
    // Drops every animation (a play-scene switch).
    void clear();

    // Whether an unfinished animation (flying or landing) carries an item that
    // lands in the bar.
    bool itemOnTheWay() const;
    const std::vector<HoPickingAnimation*>& animations() const { return running_; }

    // Where and how an animation is drawn now; false when it draws nothing
    // (finished, no texture, or phase 3).
    bool frameOf(const HoPickingAnimation& animation, HoFlightFrame* frame) const;

private:
    HoPickingAnimation* allocate();
    void land(HoPickingAnimation* animation);
    void startLandingEffect(HoPickingAnimation* animation);
    void stepLandingEffect(HoPickingAnimation* animation);
    int32_t ticksOfKey(const char* key, float defaultSeconds) const;

    HoWorld& world_;
    HoBlockPool<HoPickingAnimation> pool_{kPreparedRecords};
    std::vector<HoPickingAnimation*> free_;
    std::vector<HoPickingAnimation*> running_;
};
