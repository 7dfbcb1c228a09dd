// The per-step scene update and the animate, fade and blend operations.
//
// One step of a scene runs in a fixed order: timelines advance (only while the
// scene steps), tracks write the element channels, each element is updated
// (effects, hover, typing, transform, corners, opacity), "when" bodies fire, the
// view is computed and the elements are sorted by depth. The update walks the
// scene's update order, which keeps parents in front of their children: an
// element reached before its parent is moved to the end, so after the first
// step the order is settled and nothing moves any more. The walk of a settled
// order allocates nothing; custom properties are looked up only on elements
// that have any.
#include "scene/scene_update.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "scene/element_text.h"
#include "scene/scene.h"
#include "scene/update_order.h"
#include "scene/world.h"
#include "script/runtime.h"
#include "script/symbol.h"

namespace {

// ---- Values ----

void setNumber(HoValue& cell, float number) {
    cell = HoValue{HoValueType::number, number, nullptr};
}

// The custom properties the update reads, interned once for the program's life.
struct CustomNames {
    const HoSymbol* hoverScale = intern("hover_scale");
    const HoSymbol* moveArea = intern("move_area");
    const HoSymbol* takenOffsetX = intern("Taken_offset_x");
    const HoSymbol* takenOffsetY = intern("Taken_offset_y");
};

const CustomNames& customNames() {
    static const CustomNames names;
    return names;
}

float hoverScaleOf(HoElement* element) {
    return customNumber(*element, customNames().hoverScale);
}

// Time moves while the scene's script ran its update in this step, and in the
// one update of the preparation pass.
bool isStepping(const HoScene* scene) { return scene->stepping || scene->preparing; }

void addBusy(const HoElement* element, const char* reason, const void* key) {
    HoScene* scene = element->scene;
    if (scene == nullptr || scene->world == nullptr) return;
    scene->world->flow().addBusy(scene, reason, scene->name, element->name, key);
}

// ---- Sine and cosine tables ----

constexpr int32_t kTableSize = 65536;
constexpr float kStepsPerDegree = 182.04444f;

struct TrigTables {
    TrigTables() {
        for (int32_t i = 0; i < kTableSize; ++i) {
            const double radians = 2.0 * std::numbers::pi * i / kTableSize;
            sine[i] = float(std::sin(radians));
            cosine[i] = float(std::cos(radians));
        }
    }
    float sine[kTableSize];
    float cosine[kTableSize];
};

const TrigTables& trigTables() {
    static const TrigTables tables;
    return tables;
}

int32_t tableIndex(float degrees) {
    float steps = degrees * kStepsPerDegree;
    // Whole turns do not change the index; dropping them keeps the cast in range.
    if (!(std::fabs(steps) < 1073741824.0f)) {
        steps = std::isfinite(steps) ? std::fmod(steps, float(kTableSize)) : 0;
    }
    return int32_t(steps) & (kTableSize - 1);
}

// Cosine and sine of one angle from a single index computation.
struct Turn {
    float c, s;
};

Turn turnOf(float degrees) {
    const TrigTables& tables = trigTables();
    const int32_t i = tableIndex(degrees);
    return {tables.cosine[i], tables.sine[i]};
}

// ---- Timelines and tracks ----

void advanceTimeline(HoElement* e) {
    float t = e->timeline;
    if (e->animating) {
        const float to = float(e->animateTo);
        if (e->animateFrom > e->animateTo) {
            t -= e->speed;
            if (t <= to) {
                t = to;
                e->animating = false;
            }
        } else {
            t += e->speed;
            if (t >= to) {
                // An animation that ends at 0 lets the element run on into its idle loop.
                if (to < -0.001f) t = to;
                e->animating = false;
            }
        }
    } else if (t >= -0.001f) {
        t += e->speed;  // the idle loop; the animation segment holds still
    }
    e->timeline = t;
    setNumber(e->time, t / 100);
}

// Makes an angle track turn the shorter way round: the smaller of two keys
// more than half a turn apart is raised by whole turns.
void unwrapAngles(float* a, float* b) {
    const float d = std::fabs(*b - *a) - 180;
    if (d <= 0) return;
    float* smaller = *a < *b ? a : b;
    *smaller += 360 * (std::floor(d / 360) + 1);
}

float trackValue(const HoTrack& track, float t, bool isAngle) {
    const int32_t n = std::min(track.count, track.capacity);
    if (n <= 0) return 0;
    const int32_t* times = track.times;
    const float* values = track.values;
    if (n == 1 || t < float(times[0])) return values[0];
    const float last = float(times[n - 1]);
    if (t > last) {
        if (last <= 0) return values[n - 1];
        t -= std::trunc(t / last) * last;  // the idle loop repeats with the last key's time
    }
    int32_t lo = 0, hi = n - 1;
    while (lo < hi - 1) {
        const int32_t mid = (lo + hi) / 2;
        if (t < float(times[mid])) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    float a = values[lo], b = values[hi];
    const float span = float(times[hi]) - float(times[lo]);
    if (span == 0) return b;  // two keys at one time: the later one wins
    if (isAngle) unwrapAngles(&a, &b);
    return a + (b - a) * (t - float(times[lo])) / span;
}

void evaluateTracks(HoScene* scene) {
    for (const HoTrack* track : scene->tracks) {
        if (track == nullptr || track->target == nullptr || track->element == nullptr) continue;
        const HoElement* e = track->element;
        *track->target = trackValue(*track, e->timeline, track->target == &e->baseAngle);
    }
}

// ---- Fades and blends ----

void completeFade(HoElement* e) {
    HoElementEffects& fx = e->effects;
    fx.fadeElapsed = 0;
    fx.fadeDuration = 0;
    fx.fading = false;
    if (fx.fadingIn) return;
    e->visible = false;
    e->active = false;
    // Once particles exist, a faded-out element without a video also drops its
    // live particles here.
}

void endBlend(HoElement* e) {
    HoElementEffects& fx = e->effects;
    fx.blendElapsed = 0;
    fx.blendDuration = 0;
    fx.blending = false;
    setNumber(e->alpha, fx.blendingIn ? 1.0f : 0.0f);
}

// Where an interrupted effect of `oldSteps` stood, in a new one of `steps`: the
// same fraction, counted from the other end when the direction turns.
int32_t continuedCounter(int32_t oldCounter, int32_t oldSteps, int32_t steps, bool turned) {
    const int32_t counter = oldSteps != 0 ? int32_t(int64_t(oldCounter) * steps / oldSteps) : 0;
    return turned ? steps - counter : counter;
}

// The fraction of an effect done, 0 to 1 towards "in".
float effectLevel(int32_t counter, int32_t steps, bool in) {
    const float done = steps != 0 ? float(counter) / float(steps) : 1.0f;
    return in ? done : 1 - done;
}

void progressFade(HoElement* e, bool stepping) {
    HoElementEffects& fx = e->effects;
    if (!fx.fading) return;
    if (++fx.fadeElapsed >= fx.fadeDuration) return completeFade(e);
    if (!fx.fadeQuiet && stepping) addBusy(e, "FADING", fx.fadeKey);
}

void progressBlend(HoElement* e, bool stepping) {
    HoElementEffects& fx = e->effects;
    if (!fx.blending) return;
    if (++fx.blendElapsed >= fx.blendDuration) return endBlend(e);
    if (!fx.blendQuiet && stepping) addBusy(e, "BLENDING", fx.blendKey);
}

// ---- Hover and typing ----

// The first pass over the elements: timelines advance while the scene steps,
// and the hover links and update marks of the last update are cleared. Tracks
// read neither, so clearing them here saves a pass over the elements.
void startUpdate(HoScene* scene, bool stepping) {
    for (HoElement* e : scene->elements) {
        if (e == nullptr) continue;
        if (stepping) advanceTimeline(e);
        e->hoveredBy = nullptr;
        e->updatedThisStep = false;
    }
}

// Hover links point from an element to its highlight: the highlight learns
// which element's hover it shows.
void linkHovers(HoScene* scene) {
    for (HoElement* e : scene->elements) {
        if (e == nullptr) continue;
        if (HoElement* highlight = elementOf(e->hoverValue)) highlight->hoveredBy = e;
    }
}

void updateHoverFactor(HoElement* e, const HoPointerState& pointer) {
    if (!e->visible) {
        e->hoverFactor = 0;
        return;
    }
    const bool hovered = e->hoveredBy != nullptr
                             ? e->hoveredBy == pointer.hoveredElement
                             : e == pointer.hoveredElement && hoverScaleOf(e) > 0.01f;
    e->hoverFactor = hovered ? std::min(e->hoverFactor + 0.1f, 1.0f)
                             : std::max(e->hoverFactor - 0.1f, 0.0f);
}

void advanceTyping(HoElement* e) {
    const float count = numberOr(e->charsCount, 0);
    if (count > 0) setNumber(e->charsCount, count + numberOr(e->charsSpeed, 0));
}

// ---- Transform ----

struct Transform {
    float x = 0, y = 0, z = 0, angle = 0, sx = 1, sy = 1;
};

// The element's transform before its parent's; also sets its x, y, z and angle.
Transform ownTransform(HoElement* e, const HoPointerState& pointer) {
    const bool overridden = e->overridesPosition;
    const float x = overridden ? e->overrideX : e->baseX;
    const float y = overridden ? e->overrideY : e->baseY;
    const float z = e->overridesZ ? e->overrideZ : e->baseZ;
    const float angle = e->overridesAngle ? e->overrideAngle : e->baseAngle;
    setNumber(e->x, x);
    setNumber(e->y, y);
    setNumber(e->z, z);
    setNumber(e->angle, angle);
    Transform t;
    // The pixel snap belongs to the scene-file position, not to an override.
    t.x = numberOr(e->offsetX, 0) + x + (overridden ? 0 : e->pixelSnapX);
    t.y = numberOr(e->offsetY, 0) + y + (overridden ? 0 : e->pixelSnapY);
    t.z = numberOr(e->offsetZ, 0) + z - (e == pointer.takenElement ? pointer.takenOffsetZ : 0);
    t.angle = angle;
    const float scale = numberOr(e->scale, 1);
    t.sx = numberOr(e->scaleX, 1) * e->baseScaleX * scale;
    t.sy = e->baseScaleY * numberOr(e->scaleY, 1) * scale;
    const float hoverScale = hoverScaleOf(e);
    if (hoverScale > 0.01f) {
        const float f = (hoverScale - 1) * e->hoverFactor + 1;
        t.sx *= f;
        t.sy *= f;
    }
    return t;
}

// Follow flags, by index: which of the parent's values the child takes.
enum FollowFlag { kFollowLiveX = 0, kFollowLiveY = 2, kFollowAngle = 4, kFollowScaleX = 6,
                  kFollowScaleY = 7 };

void composeParent(const HoElement* e, const HoElement* parent, Transform& t) {
    const float x = t.x * numberOr(parent->absSx, 1);
    const float y = t.y * numberOr(parent->absSy, 1);
    const float parentAngle = numberOr(parent->absAngle, 0);
    const auto [c, s] = turnOf(parentAngle);
    const auto& follow = e->follow;
    if (follow[kFollowAngle]) t.angle += parentAngle;
    t.x = x * c + y * s + (follow[kFollowLiveX] ? numberOr(parent->absX, 0) : parent->initialAbsX);
    t.y = y * c - x * s + (follow[kFollowLiveY] ? numberOr(parent->absY, 0) : parent->initialAbsY);
    if (follow[kFollowScaleX]) t.sx *= numberOr(parent->absSx, 1);
    if (follow[kFollowScaleY]) t.sy *= numberOr(parent->absSy, 1);
    t.z += numberOr(parent->absZ, 0);
}

// The taken object hangs at the pointer, kept inside its move area if it has one.
void placeTakenObject(HoElement* e, HoScene* scene, const HoPointerState& pointer, Transform& t) {
    t.x = numberOr(scene->variables[HO_SV_POINTER_X], 0) + pointer.grabOffsetX;
    t.y = numberOr(scene->variables[HO_SV_POINTER_Y], 0) + pointer.grabOffsetY;
    const HoValue* area = customProperty(*e, customNames().moveArea);
    const HoElement* box = area != nullptr ? elementOf(*area) : nullptr;
    if (box == nullptr) return;
    float left = box->corners[0].x, right = left, top = box->corners[0].y, bottom = top;
    for (const HoPoint& p : box->corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    t.x = std::clamp(t.x, std::trunc(left), std::trunc(right));
    t.y = std::clamp(t.y, std::trunc(top), std::trunc(bottom));
}

void writeTransform(HoElement* e, const Transform& t) {
    setNumber(e->absX, t.x);
    setNumber(e->absY, t.y);
    setNumber(e->absZ, t.z);
    setNumber(e->absAngle, t.angle);
    setNumber(e->absSx, t.sx);
    setNumber(e->absSy, t.sy);
    const HoElement* sized = e->sizeElement != nullptr ? e->sizeElement : e;
    setNumber(e->absW, sized->width * t.sx);
    setNumber(e->absH, sized->height * t.sy);
}

// The element's quad, turned about its pivot. The taken object's quad is drawn
// shifted and scaled as configured for objects on the pointer.
void computeCorners(HoElement* e, const Transform& t, const HoPointerState& pointer) {
    float x = t.x, y = t.y;
    float w = numberOr(e->absW, 0), h = numberOr(e->absH, 0);
    if (e == pointer.takenElement) {
        const CustomNames& names = customNames();
        x += pointer.takenOffsetX + customNumber(*e, names.takenOffsetX);
        y += pointer.takenOffsetY + customNumber(*e, names.takenOffsetY);
        w *= pointer.takenScale;
        h *= pointer.takenScale;
    }
    const auto [c, s] = turnOf(t.angle);
    const float x0 = x - c * w * e->pivotX - s * h * e->pivotY;
    const float y0 = y - c * h * e->pivotY + s * w * e->pivotX;
    e->corners[0] = {x0, y0};
    e->corners[1] = {x0 + c * w, y0 - s * w};
    e->corners[2] = {x0 + c * w + s * h, y0 - s * w + c * h};
    e->corners[3] = {x0 + s * h, y0 + c * h};
}

void computeOpacity(HoElement* e) {
    if (!e->visible) {
        e->opacity = 0;
        return;
    }
    const HoElementEffects& fx = e->effects;
    float o = e->baseAlpha;
    if (fx.fading) o *= effectLevel(fx.fadeElapsed, fx.fadeDuration, fx.fadingIn);
    if (fx.blending) {
        setNumber(e->alpha, effectLevel(fx.blendElapsed, fx.blendDuration, fx.blendingIn));
    }
    o *= numberOr(e->alpha, 1);
    if (e->hoveredBy != nullptr) o *= e->hoverFactor;  // a highlight shows only with its hover
    e->opacity = o;
}

// ---- The element walk ----

HoElement* parentOf(const HoElement* e) {
    HoElement* parent = elementOf(e->parentValue);
    return parent != e ? parent : nullptr;  // following itself means following nothing
}

void updateElement(HoElement* e, HoScene* scene, const HoPointerState& pointer) {
    const bool stepping = isStepping(scene);
    e->updatedThisStep = true;
    if (e->animating && !e->animateQuiet && stepping) addBusy(e, "ANIMATING", e->animateKey);
    progressFade(e, stepping);
    progressBlend(e, stepping);
    updateHoverFactor(e, pointer);
    advanceTyping(e);

    Transform t = ownTransform(e, pointer);
    if (const HoElement* parent = parentOf(e)) composeParent(e, parent, t);
    if (e == pointer.takenElement) placeTakenObject(e, scene, pointer, t);
    if (scene->stepCount == 1) {
        e->initialAbsX = t.x;
        e->initialAbsY = t.y;
    }
    writeTransform(e, t);
    computeCorners(e, t, pointer);
    computeOpacity(e);
    // Particle instances and video clips follow here once those layers exist.
    // Until then no element has an instance or a playing clip.
    if (scene->world != nullptr) measureElementText(*scene->world, e);
}

// Updates the entries of the update order from `from` on as planned, and puts
// them in the planned order. The plan numbers each distinct element, and each
// parent that has no entry of its own.
void walkPlannedOrder(HoScene* scene, size_t from, const HoPointerState& pointer) {
    std::vector<HoElement*>& order = scene->updateOrder;
    std::unordered_map<const HoElement*, int32_t> numbers;
    std::vector<HoElement*> numbered;
    std::vector<HoUpdateNode> nodes;
    const auto numberOf = [&](HoElement* e) {
        const auto [it, added] = numbers.try_emplace(e, int32_t(nodes.size()));
        if (added) {
            numbered.push_back(e);
            nodes.push_back({-1, e->updatedThisStep});
        }
        return it->second;
    };
    std::vector<HoElement*> entries(order.begin() + ptrdiff_t(from), order.end());
    std::vector<int32_t> entryNodes;
    entryNodes.reserve(entries.size());
    for (HoElement* e : entries) entryNodes.push_back(e != nullptr ? numberOf(e) : -1);
    for (size_t v = 0, withEntries = nodes.size(); v < withEntries; ++v) {
        if (HoElement* parent = parentOf(numbered[v])) nodes[v].parent = numberOf(parent);
    }
    const HoUpdatePlan plan = planUpdateOrder(entryNodes, nodes);
    for (size_t k = 0; k < plan.order.size(); ++k) order[from + k] = entries[size_t(plan.order[k])];
    for (size_t k = 0; k < plan.order.size(); ++k) {
        if (plan.updates[k]) updateElement(order[from + k], scene, pointer);
    }
}

// Updates every element after the element it follows. An element whose parent
// is still pending moves to the end of the order; when every element left has
// moved once without any being updated (a cycle of parents, or a parent this
// scene does not update), the first of them is updated against its parent's
// previous transform. After the first step the order is settled, so the walk
// goes straight through and allocates nothing; from the first element that
// would move, the rest is planned at once instead of moved one at a time.
void walkUpdateOrder(HoScene* scene, const HoPointerState& pointer) {
    std::vector<HoElement*>& order = scene->updateOrder;
    for (size_t i = 0; i < order.size(); ++i) {
        HoElement* e = order[i];
        if (e == nullptr || e->updatedThisStep) continue;
        const HoElement* parent = parentOf(e);
        if (parent != nullptr && !parent->updatedThisStep) return walkPlannedOrder(scene, i, pointer);
        updateElement(e, scene, pointer);
    }
}

void updateElements(HoScene* scene) {
    static const HoPointerState kNoPointer;
    const HoPointerState& pointer = scene->world != nullptr ? scene->world->pointer().state() : kNoPointer;
    linkHovers(scene);
    walkUpdateOrder(scene, pointer);
}

// ---- Time triggers and depth ----

void runTimeTriggers(HoScene* scene) {
    HoScript* script = scene->script;
    if (script == nullptr) return;
    // By index: a body may run scripts, but never adds "when" bodies.
    for (size_t i = 0; i < script->timedBodies.size(); ++i) {
        const HoTimedBody& trigger = script->timedBodies[i];
        const HoElement* e = elementOf(trigger.element);
        if (e == nullptr || trigger.body == nullptr) continue;
        int32_t n = roundToInt(100 * numberOr(e->time, 0));
        const int32_t loop = std::max(roundToInt(100 * numberOr(e->loopTime, 0)), 1);
        if (n > 0) n %= loop;
        if (n == trigger.time) runTimedBody(script, trigger);
    }
}

bool drawnInFront(const HoElement* earlier, float z) {
    return earlier == nullptr || numberOr(earlier->absZ, 0) > z;
}

// Stable insertion sort: almost every step the order is already right and this
// is one pass. A null entry never moves itself; elements pass it.
void sortByDepth(std::vector<HoElement*>& elements) {
    for (size_t i = 1; i < elements.size(); ++i) {
        HoElement* e = elements[i];
        if (e == nullptr) continue;
        const float z = numberOr(e->absZ, 0);
        size_t j = i;
        for (; j > 0 && drawnInFront(elements[j - 1], z); --j) elements[j] = elements[j - 1];
        elements[j] = e;
    }
}

// ---- Sprite sheets ----

// The frame within one cycle of `length` hundredths at position `m`. A positive
// pause holds the first frame at the start of the cycle, a negative one holds the
// last frame at its end.
int64_t frameInCycle(int64_t frames, int64_t pause, int64_t length, int64_t m) {
    if (pause > 0) {
        const int64_t k = m - pause;
        return k >= 0 && length > pause ? frames * k / (length - pause) : 0;
    }
    const int64_t moving = pause + length;
    // Without a frame rate nothing moves: the sheet stays on its first frame.
    if (moving <= 0) return 0;
    return std::min(frames * m / moving, frames - 1);
}

}  // namespace

float tableSin(float degrees) { return trigTables().sine[tableIndex(degrees)]; }
float tableCos(float degrees) { return trigTables().cosine[tableIndex(degrees)]; }

void stepScene(HoScene* scene, bool sort) {
    if (scene == nullptr) return;
    const bool stepping = isStepping(scene);
    if (stepping) ++scene->stepCount;
    startUpdate(scene, stepping);
    evaluateTracks(scene);
    updateElements(scene);
    runTimeTriggers(scene);
    computeSceneView(scene);
    if (sort) sortByDepth(scene->elements);
    scene->renderAlpha = 1;
    scene->renderBlackness = 0;
    scene->firstDrawnElement = -1;
    scene->stepping = false;
}

void computeSceneView(HoScene* scene) {
    if (scene == nullptr) return;
    HoSceneView view;
    if (const HoElement* camera = scene->cameraElement) {
        const HoElement* root = scene->rootElement;
        const float rootW = root != nullptr ? numberOr(root->absW, 0) : 1280.0f;
        const float rootH = root != nullptr ? numberOr(root->absH, 0) : 768.0f;
        const float fx = std::fmax(numberOr(camera->absW, 0) / rootW, 0.001f);
        const float fy = std::fmax(numberOr(camera->absH, 0) / rootH, 0.001f);
        view.offsetX = -(numberOr(camera->absX, 0) - 640);
        view.offsetY = -(numberOr(camera->absY, 0) - 384);
        view.scaleX = 1 / fx;
        view.scaleY = 1 / fy;
        view.angle = numberOr(camera->angle, 0);
    }
    const float k = std::fmax(numberOr(scene->variables[HO_SV_CAMERA_SCALE], 1), 0.001f);
    view.offsetX = k * view.offsetX - numberOr(scene->variables[HO_SV_CAMERA_X], 0);
    view.offsetY = k * view.offsetY - numberOr(scene->variables[HO_SV_CAMERA_Y], 0);
    const float zoom = std::fmax(scene->zoomScale, 0.001f);
    view.scaleX *= k * zoom;
    view.scaleY *= k * zoom;
    view.zoom = zoom;
    view.zoomOffsetX = scene->zoomCentreX - 640;
    view.zoomOffsetY = scene->zoomCentreY - 384;
    scene->view = view;
}

HoPoint sceneToScreen(const HoScene* scene, HoPoint point) {
    const HoSceneView& v = scene->view;
    return {(point.x - 640 + v.offsetX) * v.scaleX + 640 + v.zoomOffsetX,
            (point.y - 384 + v.offsetY) * v.scaleY + 384 + v.zoomOffsetY};
}

HoPoint screenToScene(const HoScene* scene, HoPoint point) {
    const HoSceneView& v = scene->view;
    return {(point.x - 640 - v.zoomOffsetX) / v.scaleX + 640 - v.offsetX,
            (point.y - 384 - v.zoomOffsetY) / v.scaleY + 384 - v.offsetY};
}

void animateElement(HoElement* e, int32_t from, int32_t to, float speed, bool quiet,
                    const void* key) {
    if (e == nullptr) return;
    from = std::min(from, 0);
    to = std::min(to, 0);
    e->animating = from != to;
    e->animateFrom = from;
    e->animateTo = to;
    e->speed = std::fmax(speed, 0.01f);  // fmax also turns a NaN speed into the minimum
    e->timeline = float(from);
    setNumber(e->time, float(from) / 100);
    e->animateQuiet = quiet;
    e->animateKey = key;
    if (!quiet && from < 0 && from != to) addBusy(e, "ANIMATE", key);
}

void fadeElement(HoElement* e, bool fadeIn, int32_t steps, bool quiet, const void* key) {
    if (e == nullptr) return;
    HoElementEffects& fx = e->effects;
    int32_t counter = 0;
    if (fx.fading) {
        const int32_t oldCounter = fx.fadeElapsed, oldSteps = fx.fadeDuration;
        const bool oldIn = fx.fadingIn;
        completeFade(e);
        counter = continuedCounter(oldCounter, oldSteps, steps, oldIn != fadeIn);
    } else {
        counter = e->visible == fadeIn ? steps : 0;  // already there: nothing left to do
    }
    fx.fadeDuration = steps;
    fx.fadeElapsed = counter;
    fx.fadingIn = fadeIn;
    fx.fadeQuiet = quiet;
    fx.fadeKey = key;
    if (fadeIn) {
        e->visible = true;
        e->active = true;
    }
    if (!quiet && steps > 0) addBusy(e, "FADE", key);
    if (counter < steps) {
        fx.fading = true;
    } else {
        completeFade(e);
    }
}

void finishFade(HoElement* e) {
    if (e != nullptr && e->effects.fading) completeFade(e);
}

void blendElement(HoElement* e, bool blendIn, int32_t steps, bool quiet, const void* key) {
    if (e == nullptr) return;
    HoElementEffects& fx = e->effects;
    int32_t counter = 0;
    if (fx.blending) {
        const int32_t oldCounter = fx.blendElapsed, oldSteps = fx.blendDuration;
        const bool oldIn = fx.blendingIn;
        endBlend(e);
        counter = continuedCounter(oldCounter, oldSteps, steps, oldIn != blendIn);
    } else {
        const bool opaque = numberOr(e->alpha, 1) >= 0.999f;
        counter = opaque == blendIn ? steps : 0;
    }
    fx.blendDuration = steps;
    fx.blendElapsed = counter;
    fx.blendingIn = blendIn;
    fx.blendQuiet = quiet;
    fx.blendKey = key;
    if (!quiet && steps > 0) addBusy(e, "BLEND", key);
    if (counter < steps) {
        fx.blending = true;
    } else {
        endBlend(e);
    }
}

void restartIdleLoops(HoScene* scene) {
    if (scene == nullptr) return;
    for (HoElement* e : scene->elements) {
        if (e == nullptr) continue;
        if (e->timeline > 0) {
            e->timeline = 0;
            setNumber(e->time, 0);
        }
        e->hoverFactor = 0;
    }
}

HoFrameRect selectFrame(const HoImageRef& image, float textureWidth, float textureHeight, float t) {
    const int32_t columns = std::max<int32_t>(image.columns, 1);
    const int32_t rows = std::max<int32_t>(image.rows, 1);
    const int64_t frames = int64_t(columns) * rows;
    if (frames < 2) return {0, 0, textureWidth, textureHeight};
    const int64_t pause = image.pause;
    int64_t length = std::abs(pause);
    if (image.framesPerSecond > 0) {
        length += roundToInt(100.0f * float(frames) / image.framesPerSecond);
    }
    int64_t frame = 0;
    if (length > 0) {
        int64_t time = roundToInt(t);
        if (time < 0) time += (1 - time / length) * length;
        frame = frameInCycle(frames, pause, length, time % length);
    }
    // A negative first frame counts back from the last frame of the sheet.
    frame = ((image.firstFrame + frame) % frames + frames) % frames;
    const float width = textureWidth / float(columns), height = textureHeight / float(rows);
    return {float(frame % columns) * width, float(frame / columns) * height, width, height};
}
