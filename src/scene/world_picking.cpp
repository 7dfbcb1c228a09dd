// HoWorld's picking animations: starting a flight, its three phases, landing,
// and drawing it.
#include "scene/world_picking.h"

#include <algorithm>
#include <cmath>

#include "media/texture.h"
#include "scene/hud_keys.h"
#include "scene/scene_update.h"
#include "scene/world.h"

namespace {

// The end rectangle moves at most 2 units per step towards the item's current slot.
constexpr float kEndFollowStep = 2;
// The landing effect runs this many steps before the flight finishes.
constexpr int32_t kLandingTicks = 79;
// pickup_back starts with its timeline at -25, so it appears 25 steps after pickup_front.
constexpr int32_t kPickupBackDelay = 25;
// The popup length given to an item when a flight lands.
constexpr int32_t kPopupTicks = 200;

float numberIn(const HoValue& value) { return numberOr(value, 0); }

// The value never passes the target: 10 towards 13 by 2 gives 12, then 13.
float towards(float value, float target, float step) {
    return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

// A scene-less element's abs position is already used as screen position.
HoPoint screenPosition(const HoElement& element) {
    const HoPoint at{numberIn(element.absX), numberIn(element.absY)};
    return element.scene != nullptr ? sceneToScreen(element.scene, at) : at;
}

// Where an element lies, as its own abs values say (no camera).
HoFlightPoint placeOf(const HoElement& element) {
    // A target place has angle 0.
    return {numberIn(element.absX), numberIn(element.absY), numberIn(element.absW),
            numberIn(element.absH), element.pivotX, element.pivotY, 0};
}

// Visibility and activity are always switched together.
void showElement(HoElement* element) {
    if (element == nullptr) return;
    element->visible = true;
    element->active = true;
}

void hideElement(HoElement* element) {
    if (element == nullptr) return;
    element->visible = false;
    element->active = false;
}

void overridePosition(HoElement* element, float x, float y) {
    if (element == nullptr) return;
    element->overridesPosition = true;
    element->overrideX = x;
    element->overrideY = y;
}

}  // namespace

// Because the pool counts every record it has made, calling this again adds only what is missing
// to reach kPreparedRecords.
void HoWorldPicking::prepare() {
    while (pool_.count() < kPreparedRecords) free_.push_back(pool_.allocate());
}

// Reused records are reset to defaults. A fresh pool record is returned as the pool gives it,
// which is fine because start overwrites it whole.
HoPickingAnimation* HoWorldPicking::allocate() {
    if (free_.empty()) return pool_.allocate();
    HoPickingAnimation* animation = free_.back();
    free_.pop_back();
    *animation = HoPickingAnimation{};
    return animation;
}

int32_t HoWorldPicking::ticksOfKey(const char* key, float defaultSeconds) const {
    return hudTicks(world_.gameConfiguration(), key, defaultSeconds);
}

// ---- Starting ----

HoPickingAnimation* HoWorldPicking::start(const HoPickingRequest& request) {
    // Without an element nothing is counted and no flight starts.
    HoElement* e = request.element;
    if (e == nullptr) return nullptr;
    static HoSymbol* const kItem = intern("item");
    static HoSymbol* const kPickingImage = intern("Picking_image");
    HoPickingAnimation flight;
    const HoPoint from = screenPosition(*e);
    HoItem* item = nullptr;
    if (const HoValue* property = customProperty(*e, kItem)) item = itemOf(*property);
    if (item != nullptr) {
        // A fully used item has no room for a piece, so it gets no flight.
        if (item->total() == item->used()) return nullptr;
        HoWorldInventory& inventory = world_.inventory();
        // The piece is counted at take-off: held rises at once and inFlight marks it, so
        // updatePresence keeps the item hidden while held - inFlight < 1. land takes inFlight back
        // down.
        ++item->inFlight;
        inventory.changeItemCounts(item, 1, 0, -1);
        if (!item->heldByElement()) world_.hud().forcePositionByItem() = item->self;
        const HoItemVersion& version = request.version != nullptr
                                           ? inventory.findItemVersion(*item, request.version)
                                           : inventory.currentVersion(*item);
        flight.item = item;
        flight.texture = version.image(0, HoItemVariant::kNormal).texture;
        const HoSceneView& view = e->scene != nullptr ? e->scene->view : HoSceneView{};
        // The start size is the item box scaled by the element's scene view. A scene-less element
        // uses a default view.
        flight.start = {from.x, from.y, item->width * view.scaleX, item->height * view.scaleY,
                        0.5f, 0.5f, 0};
        // An item held by an element flies to the holder's place and keeps the picked element's
        // pivot. Any other item flies to its bar slot.
        if (const HoElement* holder = elementOf(item->holder)) {
            flight.end = placeOf(*holder);
            flight.start.pivotX = e->pivotX;
            flight.start.pivotY = e->pivotY;
        } else {
            flight.end = {item->slotX, item->slotY, item->width, item->height, 0.5f, 0.5f, 0};
        }
    } else {
        // A non-item flight needs a target, or nothing starts.
        if (request.target == nullptr) return nullptr;
        const HoValue* picture = customProperty(*e, kPickingImage);
        // A Picking_image property that names an element lends that element's picture and size.
        // Its imageElement is used when set.
        const HoElement* p = picture != nullptr && elementOf(*picture) != nullptr
                                 ? elementOf(*picture)
                                 : e;
        const HoElement* imageSource = p->imageElement != nullptr ? p->imageElement : p;
        flight.texture = imageSource->image.texture;
        flight.start = {from.x,    from.y,    numberIn(p->absW), numberIn(p->absH),
                        e->pivotX, e->pivotY, numberIn(e->angle)};
        flight.end = placeOf(*request.target);
    }
    flight.arcHeight = request.arcHeight;
    flight.bulge = request.bulge;
    flight.fade = request.fade;
    // Phase 0 finishes on the first step through the default case, and phase 3 starts in the
    // landing effect.
    flight.phase = std::clamp(request.startPhase, 0, 3);
    for (size_t i = 0; i < 2; ++i) {
        // Each trail element starts a particle instance in the hud scene at the
        // start position here once the particle layer makes instances.
        flight.trailElements[i] = request.trails[i];
        flight.bursts[i] = request.bursts[i];
    }
    HoPickingAnimation* animation = allocate();
    *animation = flight;
    running_.push_back(animation);
    return animation;
}

// ---- Stepping ----

void HoWorldPicking::land(HoPickingAnimation* a) {
    // landed makes landing happen once, whether it comes from the flight's end, finish or
    // finishItem.
    if (a->landed) return;
    a->landed = true;
    // The trails stop emitting here once they are alive.
    if (HoItem* item = a->item) {
        item->presence = 1;
        item->inFlight = std::max(item->inFlight - 1, 0);
        item->popupAge = 0;
        item->popupDuration = kPopupTicks;
    }
}

void HoWorldPicking::finish(HoPickingAnimation* a) {
    // finish lands first, so a flight cut short still gives its item the piece back.
    if (a == nullptr || a->finished) return;
    land(a);
    a->phase = 0;
    // The hold time comes from configuration, 2 seconds by default. Element-held items get none.
    if (a->item != nullptr && !a->item->heldByElement()) {
        world_.hud().setPickupHold(
            ticksOfKey("force_inventory_by_picking_animation_timeout", 2));
    }
    // The pickup elements are shared by all flights, so finishing any flight hides them.
    hideElement(world_.hud().pickupBack());
    hideElement(world_.hud().pickupFront());
    a->finished = true;
}

void HoWorldPicking::finishItem(const HoItem* item) {
    // An item with nothing in flight is skipped without walking the list.
    if (item == nullptr || item->inFlight <= 0) return;
    for (HoPickingAnimation* a : running_) {
        if (a->item == item && !a->finished) finish(a);
    }
}

// The landing effect: pickup_front at once, pickup_back a quarter second
// later, both following the item.
void HoWorldPicking::startLandingEffect(HoPickingAnimation* a) {
    // Called only from phase 2 after the null check, so the item is present.
    a->phase = 3;
    a->counter = 0;
    HoWorldHud& hud = world_.hud();
    if (HoElement* back = hud.pickupBack()) {
        overridePosition(back, a->item->x, a->item->y);
        // A negative timeline keeps the back element unshown until stepLandingEffect counts it up
        // to 0.
        back->timeline = float(-kPickupBackDelay);
    }
    if (HoElement* front = hud.pickupFront()) {
        showElement(front);
        overridePosition(front, a->item->x, a->item->y);
        front->timeline = 0;
    }
}

void HoWorldPicking::stepLandingEffect(HoPickingAnimation* a) {
    HoWorldHud& hud = world_.hud();
    HoElement* back = hud.pickupBack();
    if (a->item != nullptr) {
        overridePosition(back, a->item->x, a->item->y);
        overridePosition(hud.pickupFront(), a->item->x, a->item->y);
    }
    // Bursts start only on the first landing step, at the flight's end point.
    if (a->counter == 0) {
        for (HoElement* burst : a->bursts) {
            if (burst != nullptr) {
                world_.rendering().startBurst(burst, world_.hudScene(), nullptr, a->end.x,
                                              a->end.y);
            }
        }
    }
    ++a->counter;
    // The flight finishes on the 79th landing step.
    if (a->counter >= kLandingTicks) {
        finish(a);
        return;
    }
    if (back == nullptr) return;
    // The delay runs in the landing's own time: the scene moves a negative
    // time only while an animation plays, which would never show the element.
    if (back->timeline < 0) back->timeline = std::min(back->timeline + 1, 0.0f);
    // With a delay of 25, the back element shows on the 25th landing step.
    if (back->timeline >= 0 && !back->visible) showElement(back);
}

void HoWorldPicking::step() {
    const int32_t preTicks = ticksOfKey("hud_pre_picking_anim_time", 1);
    // Tick counts are read on every step, so configuration changes apply to running flights. The
    // flight length is at least 1.
    const int32_t flightTicks = std::max(ticksOfKey("hud_picking_anim_time", 1.5f), 1);
    // Walking backwards lets a finished record be swapped with the last one, which has already
    // been visited, so each record is stepped once.
    for (size_t i = running_.size(); i-- > 0;) {
        HoPickingAnimation* a = running_[i];
        HoItem* item = a->item;
        // While the item's slot moves in the bar, the end eases after it.
        if (!a->finished && item != nullptr && !item->heldByElement()) {
            a->end.x = towards(a->end.x, item->slotX, kEndFollowStep);
            a->end.y = towards(a->end.y, item->slotY, kEndFollowStep);
            a->end.width = towards(a->end.width, item->width, kEndFollowStep);
            a->end.height = towards(a->end.height, item->height, kEndFollowStep);
        }
        if (!a->finished) {
            switch (a->phase) {
                case 1:
                    // With preTicks 60, phase 2 begins after the 60th step.
                    if (++a->counter >= preTicks) {
                        a->phase = 2;
                        a->counter = 0;
                    }
                    break;
                case 2:
                    // From five ticks before the end the trails are told to
                    // stop emitting, once they are alive.
                    if (++a->counter < flightTicks) break;
                    // A flight without an item ends here with no landing effect.
                    if (item == nullptr) {
                        finish(a);
                        break;
                    }
                    land(a);
                    // An element-held item lands and finishes with no landing effect.
                    if (item->heldByElement()) {
                        finish(a);
                    } else {
                        startLandingEffect(a);
                    }
                    break;
                case 3:
                    stepLandingEffect(a);
                    break;
                default:
                    finish(a);
                    break;
            }
        }
        // Living trails are updated with the trail mode here, dead ones freed;
        // without the particle layer none is alive.
        if (a->finished && a->trails[0] == nullptr && a->trails[1] == nullptr) {
            running_[i] = running_.back();
            running_.pop_back();
            free_.push_back(a);
        }
    }
}

// Every record returns to the free list, finished or not.
void HoWorldPicking::clear() {
    for (HoPickingAnimation* a : running_) {
        // The piece was counted when it set off: it arrives at once.
        if (a->item != nullptr && !a->landed) {
            a->item->inFlight = std::max(a->item->inFlight - 1, 0);
            a->item->presence = 1;
        }
        free_.push_back(a);
    }
    running_.clear();
}

// An item arrives when its landing effect is over: finishing sets the pickup
// hold, which keeps the bar out from then on, so the bar never slides away
// between the landing and the hold.
bool HoWorldPicking::itemOnTheWay() const {
    return std::ranges::any_of(running_, [](const HoPickingAnimation* a) {
        return !a->finished && a->item != nullptr && !a->item->heldByElement();
    });
}

// ---- Drawing ----

bool HoWorldPicking::frameOf(const HoPickingAnimation& a, HoFlightFrame* frame) const {
    // Finished flights, flights without a texture and phases other than 1 and 2 draw nothing.
    if (a.finished || a.texture == nullptr || frame == nullptr) return false;
    const HoConfiguration* config = world_.gameConfiguration();
    if (a.phase == 1) {
        const int32_t fadeTicks = ticksOfKey("hud_pre_picking_fade_time", 0.5f);
        // The fade-in ramps linearly: with 30 fade ticks, counter 15 gives alpha 0.5. Fewer than 1
        // tick means alpha 1.
        frame->alpha =
            fadeTicks < 1 ? 1.0f : std::clamp(float(a.counter) / float(fadeTicks), 0.0f, 1.0f);
        const float k = a.counter < ticksOfKey("hud_pre_picking_anim_time", 1)
                            ? scaleCurve(config, "hud_pre_picking_factor_", "hud_pre_picking_time_",
                                         float(a.counter))
                            : 1.0f;
        *frame = {a.start.x,      a.start.y,      k * a.start.width, k * a.start.height,
                  a.start.pivotX, a.start.pivotY, a.start.angle,     frame->alpha};
        return true;
    }
    if (a.phase != 2) return false;
    const int32_t n = std::max(ticksOfKey("hud_picking_anim_time", 1.5f), 1);
    // h runs from 0 to 1. arc = h - h² peaks at 0.25 at h = 0.5, so an arcHeight of 200 lifts the
    // picture by 50 at mid-flight.
    const float h = float(a.counter) / float(n);
    const float arc = h - h * h;
    const auto mix = [h](float from, float to) { return from + h * (to - from); };
    frame->x = mix(a.start.x, a.end.x);
    frame->y = mix(a.start.y, a.end.y) - a.arcHeight * arc;
    // The aspect ratio is kept by interpolating the longer side. A 40x20 start with an end width
    // of 80 gives 60x30 at h = 0.5.
    if (a.start.width > a.start.height) {
        frame->width = mix(a.start.width, a.end.width);
        frame->height = a.start.height * frame->width / a.start.width;
    } else {
        frame->height = mix(a.start.height, a.end.height);
        frame->width = a.start.height > 0 ? a.start.width * frame->height / a.start.height : 0.0f;
    }
    // A bulge of 0.4 scales the picture by 1.1 at mid-flight, and by 1 at both ends.
    const float bulge = 1 + a.bulge * arc;
    frame->width *= bulge;
    frame->height *= bulge;
    frame->angle = mix(a.start.angle, a.end.angle);
    frame->pivotX = mix(a.start.pivotX, a.end.pivotX);
    frame->pivotY = mix(a.start.pivotY, a.end.pivotY);
    // Item flights stay opaque. Others fade out: fade 0.25 keeps alpha 1 until h = 0.75, then
    // falls to 0 at h = 1. The floor of 0.001 avoids dividing by zero.
    frame->alpha =
        a.item != nullptr ? 1.0f : std::clamp((1 - h) / std::max(a.fade, 0.001f), 0.0f, 1.0f);
    return true;
}

void HoWorldPicking::draw() {
    // Living trails are drawn first (alpha 1) once the particle layer exists;
    // in flight they follow the picture with trail mode 2.
    for (size_t i = running_.size(); i-- > 0;) {
        HoPickingAnimation* a = running_[i];
        // The trail mode is set even when the frame is not drawn.
        if (a->phase == 2) a->trailMode = 2;
        HoFlightFrame f;
        if (!frameOf(*a, &f) || !world_.rendering().drawing()) continue;
        const float c = tableCos(f.angle), s = tableSin(f.angle);
        const float w = f.width, h = f.height;
        // x0, y0 is the rotated rectangle's first corner, placed so the pivot lands on (x, y). At
        // angle 0 it is (x - w·pivotX, y - h·pivotY), and the other corners follow along the
        // rotated edges.
        const float x0 = f.x - c * w * f.pivotX - s * h * f.pivotY;
        const float y0 = f.y - c * h * f.pivotY + s * w * f.pivotX;
        const KPoint corners[4] = {{x0, y0},
                                   {x0 + c * w, y0 - s * w},
                                   {x0 + c * w + s * h, y0 - s * w + c * h},
                                   {x0 + s * h, y0 + c * h}};
        const HoTextureSize size = textureSize(a->texture);
        // The whole texture is drawn, with no frame selection.
        drawTexture(world_.spriteBatch(), a->texture, K_BLEND_MODE_NORMAL,
                    {0, 0, size.width, size.height}, {1, 1, 1, f.alpha}, corners);
    }
}
