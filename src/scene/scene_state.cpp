// The saved state of one scene: element records, group records, the script
// record, the step count and the scene of its own slot.
//
// An element record is its name, a flag word and the fields the flags select,
// then its custom properties. Each record goes through a named form
// (SavedElement): writing collects the element into it and writes it; reading
// reads it whole and then applies it, when the stream stores what it reads.
#include "scene/scene_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "persist/save_stream.h"
#include "persist/script_state.h"
#include "persist/value_encoding.h"
#include "scene/element.h"
#include "scene/scene.h"

namespace {

// Flag word bits. Bits 0-10 are the element's animation, override, fade and
// blend flags as they are; the others say which optional fields follow.
enum ElementBit : uint32_t {
    // stateFlags builds bits 0 to 10 from an array in this same order (entry i becomes bit i), so
    // these eleven bits and that array must stay in step or saved flags land on the wrong fields.
    kAnimating = 1u << 0,
    kAnimateQuiet = 1u << 1,
    kOverridesPosition = 1u << 2,
    kOverridesZ = 1u << 3,
    kOverridesAngle = 1u << 4,
    kFading = 1u << 5,
    kFadingIn = 1u << 6,
    kFadeQuiet = 1u << 7,
    kBlending = 1u << 8,
    kBlendingIn = 1u << 9,
    kBlendQuiet = 1u << 10,
    // From format 94 on, this bit means the visibility differs from the game start; below 94,
    // applyElement reads it as the visibility itself.
    kVisibilityChanged = 1u << 11,
    kBlendColour = 1u << 12,
    kParent = 1u << 13,
    kOffsetX = 1u << 14,
    kOffsetY = 1u << 15,
    kOffsetZ = 1u << 16,
    // Current files carry no field for this bit; files older than 93 carry one float after it,
    // which is read and dropped.
    kActivityChanged = 1u << 17,
    kCharsCount = 1u << 18,
    kCharsSpeed = 1u << 19,
    kHotspot = 1u << 20,
    kImageElement = 1u << 21,
    kSizeElement = 1u << 22,
    kTime = 1u << 23,
    kAlpha = 1u << 24,
    kSpeed = 1u << 25,
};

constexpr float kTolerance = 0.001f;
// applyElement raises a loaded speed to at least this, so a saved zero or negative speed still
// moves the timeline.
constexpr float kSlowestSpeed = 0.01f;
// Format versions whose records carry fields that are read and dropped.
constexpr int32_t kOldFieldsFrom = 86;
constexpr int32_t kOldFieldsTo = 92;
// Below this version the activity bit is the inverted activity rather than a change, and an extra
// float follows it.
constexpr int32_t kActivityNumberBefore = 93;
constexpr int32_t kVisibilityBitFrom = 94;

// One element record in memory; a field is read or written only when its bit is set, so the other
// fields keep these defaults.
struct SavedElement {
    HoSymbol* name = nullptr;
    int32_t flags = 0;
    float time = 0;
    int32_t animateFrom = 0, animateTo = 0;
    float speed = 1;
    float overrideX = 0, overrideY = 0, overrideZ = 0, overrideAngle = 0;
    int32_t fadeElapsed = 0, fadeDuration = 0;
    int32_t blendElapsed = 0, blendDuration = 0;
    float alpha = 1;
    float blend[3] = {1, 1, 1};
    HoSavedValue parent;
    float offsets[3] = {0, 0, 0};
    HoSavedValue charsCount, charsSpeed, hotspot;
    HoSavedValue imageElement, sizeElement;
    HoSavedProperties properties;

    bool has(uint32_t bit) const { return (uint32_t(flags) & bit) != 0; }
};

// Read only to stay aligned with older files; serializeGroupStates drops it after reading.
struct SavedGroup {
    HoSymbol* name = nullptr;
    HoSavedProperties properties;
};

// True when the two differ by more than kTolerance: far(1.002f, 1) is true, far(1.0005f, 1) is
// false.
bool far(float value, float from) { return std::fabs(value - from) > kTolerance; }

// ---- The encodings (both directions) ----

// Two symbols, the element's scene and its name; two null symbols for none.
bool serializeElementReference(HoSaveStream* stream, HoSavedValue* value) {
    // On reading the two symbols fill `value`; on writing they are taken from it, scene first.
    if (!stream->serializeSymbol(&value->scene) || !stream->serializeSymbol(&value->name)) {
        return false;
    }
    // The type is not stored but rebuilt from the name, so a null name comes back as no reference.
    value->type = value->name != nullptr ? HoValueType::element : HoValueType::none;
    return true;
}

// A value, and one number, that older files carry and nothing reads.
bool skipOldFields(HoSaveStream* stream, int values, int numbers) {
    // All values come before all numbers, matching their order in the file.
    for (int i = 0; i < values; ++i) {
        HoSavedValue dropped;
        if (!serializeSavedValue(stream, &dropped)) return false;
    }
    for (int i = 0; i < numbers; ++i) {
        float dropped = 0;
        if (!stream->serializeFloat(&dropped)) return false;
    }
    return true;
}

bool oldFormat(const HoSaveStream* stream) {
    // Both ends are inclusive: versions 86 to 92 carry the dropped fields.
    return stream->formatVersion() >= kOldFieldsFrom && stream->formatVersion() <= kOldFieldsTo;
}

// The optional fields in file order, each with the bit that makes it present.
bool serializeElementFields(HoSaveStream* stream, SavedElement* e) {
    // `when` runs a field's serialiser only if its bit is set; a clear bit counts as success, and
    // && stops at the first failing primitive.
    const auto when = [e](uint32_t bit, auto field) { return !e->has(bit) || field(); };
    // This chain is the file order, which is not the bit order (time, bit 23, comes first);
    // reordering it makes existing saves unreadable.
    return when(kTime, [&] { return stream->serializeFloat(&e->time); }) &&
           when(kAnimating, [&] {
               return stream->serializeInt(&e->animateFrom) && stream->serializeInt(&e->animateTo);
           }) &&
           when(kSpeed, [&] { return stream->serializeFloat(&e->speed); }) &&
           when(kOverridesPosition, [&] {
               return stream->serializeFloat(&e->overrideX) && stream->serializeFloat(&e->overrideY);
           }) &&
           when(kOverridesZ, [&] { return stream->serializeFloat(&e->overrideZ); }) &&
           when(kOverridesAngle, [&] { return stream->serializeFloat(&e->overrideAngle); }) &&
           when(kFading, [&] {
               return stream->serializeInt(&e->fadeElapsed) && stream->serializeInt(&e->fadeDuration);
           }) &&
           when(kBlending, [&] {
               return stream->serializeInt(&e->blendElapsed) &&
                      stream->serializeInt(&e->blendDuration);
           }) &&
           when(kAlpha, [&] { return stream->serializeFloat(&e->alpha); }) &&
           when(kBlendColour, [&] {
               return stream->serializeFloat(&e->blend[0]) && stream->serializeFloat(&e->blend[1]) &&
                      stream->serializeFloat(&e->blend[2]);
           }) &&
           when(kParent, [&] { return serializeSavedValue(stream, &e->parent); }) &&
           when(kOffsetX, [&] { return stream->serializeFloat(&e->offsets[0]); }) &&
           when(kOffsetY, [&] { return stream->serializeFloat(&e->offsets[1]); }) &&
           when(kOffsetZ, [&] { return stream->serializeFloat(&e->offsets[2]); }) &&
           when(kActivityChanged, [&] {
               return stream->formatVersion() >= kActivityNumberBefore || skipOldFields(stream, 0, 1);
           }) &&
           when(kCharsCount, [&] { return serializeSavedValue(stream, &e->charsCount); }) &&
           when(kCharsSpeed, [&] { return serializeSavedValue(stream, &e->charsSpeed); }) &&
           when(kHotspot, [&] { return serializeSavedValue(stream, &e->hotspot); }) &&
           when(kImageElement, [&] { return serializeElementReference(stream, &e->imageElement); }) &&
           when(kSizeElement, [&] { return serializeElementReference(stream, &e->sizeElement); }) &&
           serializeSavedProperties(stream, &e->properties);
}

// ---- Writing: what changed since the game start ----

HoScriptRuntime* runtimeOf(const HoScene* scene) {
    // Null for a scene without a script; that null is then passed to every describe and resolve
    // call of the scene.
    return scene->script != nullptr ? scene->script->runtime : nullptr;
}

// A null element succeeds and leaves `saved` as it is; changeFlags sets kImageElement and
// kSizeElement only for non-null elements, so the bit is clear then.
bool describeElement(HoScriptRuntime* runtime, const HoElement* element, HoSavedValue* saved) {
    if (element == nullptr) return true;
    return describeValue(runtime, element->self, saved);
}

// Sets the fields whose bits stay clear to what reading gives for a clear bit,
// so that the running game and a game loaded from the save agree.
void normalise(HoElement* e, uint32_t flags) {
    // A clear bit makes applyElement load these defaults, so the live element is set to them too:
    // a speed of 1.0005 without kSpeed becomes 1.
    if (!(flags & kSpeed)) e->speed = 1;
    if (!(flags & kAlpha)) e->alpha = numberValue(1);
    if (!(flags & kBlendColour)) e->blendColour = false;
    if (!(flags & kOffsetX)) e->offsetX = kNoneValue;
    if (!(flags & kOffsetY)) e->offsetY = kNoneValue;
    if (!(flags & kOffsetZ)) e->offsetZ = kNoneValue;
    if (!(flags & kCharsCount)) e->charsCount = kNoneValue;
    if (!(flags & kCharsSpeed)) e->charsSpeed = kNoneValue;
    if (!(flags & kHotspot)) e->hotspot = kNoneValue;
}

uint32_t stateFlags(const HoElement* e) {
    const HoElementEffects& fx = e->effects;
    const bool set[] = {e->animating,         e->animateQuiet, e->overridesPosition,
                        e->overridesZ,        e->overridesAngle, fx.fading,
                        fx.fadingIn,          fx.fadeQuiet,    fx.blending,
                        fx.blendingIn,        fx.blendQuiet};
    uint32_t flags = 0;
    // Animating and fading alone, for example, give 1 | 32 = 33.
    for (size_t bit = 0; bit < std::size(set); ++bit) flags |= set[bit] ? 1u << bit : 0;
    return flags;
}

// Bits 11 to 25: each is set when the element differs from its game-start state or its default by
// more than kTolerance.
uint32_t changeFlags(const HoElement* e) {
    const auto number = [](const HoValue& value) { return numberOr(value, 0.0f); };
    uint32_t flags = 0;
    const auto flag = [&flags](bool on, uint32_t bit) { flags |= on ? bit : 0; };
    flag(e->visible != e->previousVisible, kVisibilityChanged);
    flag(e->blendColour && (far(e->blendRed, 1) || far(e->blendGreen, 1) || far(e->blendBlue, 1)),
         kBlendColour);
    const HoElement* parent = elementOf(e->parentValue);
    // A parent is saved only when the followed element differs from the element's own parent, so
    // an unchanged parent writes nothing.
    flag(parent != nullptr && parent != e->parent, kParent);
    flag(std::fabs(number(e->offsetX)) > kTolerance, kOffsetX);
    flag(std::fabs(number(e->offsetY)) > kTolerance, kOffsetY);
    flag(std::fabs(number(e->offsetZ)) > kTolerance, kOffsetZ);
    flag(e->active != e->previousActive, kActivityChanged);
    flag(std::fabs(number(e->charsCount)) > kTolerance, kCharsCount);
    flag(std::fabs(number(e->charsSpeed)) > kTolerance, kCharsSpeed);
    flag(elementOf(e->hotspot) != nullptr, kHotspot);
    flag(e->imageElement != nullptr, kImageElement);
    flag(e->sizeElement != nullptr, kSizeElement);
    // The timeline is saved only while it is negative, inside an animation segment; at or above
    // zero it runs the idle loop, and loading restarts it at 0.
    flag(e->timeline < -kTolerance, kTime);
    flag(far(numberOr(e->alpha, 1.0f), 1), kAlpha);
    flag(far(e->speed, 1), kSpeed);
    return flags;
}

// The record of a modified element; false when a value cannot be saved.
bool collectElement(HoScriptRuntime* runtime, HoElement* e, SavedElement* saved) {
    // normalise runs after the flags are fixed and before the copy, so the element is reset to
    // exactly what a load of this record gives, e.g. an offsetX of 0.0005 becomes none.
    const uint32_t flags = stateFlags(e) | changeFlags(e);
    normalise(e, flags);
    saved->name = e->name;
    saved->flags = int32_t(flags);
    saved->time = e->timeline;
    saved->animateFrom = e->animateFrom;
    saved->animateTo = e->animateTo;
    saved->speed = e->speed;
    saved->overrideX = e->overrideX;
    saved->overrideY = e->overrideY;
    saved->overrideZ = e->overrideZ;
    saved->overrideAngle = e->overrideAngle;
    saved->fadeElapsed = e->effects.fadeElapsed;
    saved->fadeDuration = e->effects.fadeDuration;
    saved->blendElapsed = e->effects.blendElapsed;
    saved->blendDuration = e->effects.blendDuration;
    saved->alpha = numberOr(e->alpha, 1.0f);
    saved->blend[0] = e->blendRed;
    saved->blend[1] = e->blendGreen;
    saved->blend[2] = e->blendBlue;
    saved->offsets[0] = numberOr(e->offsetX, 0.0f);
    saved->offsets[1] = numberOr(e->offsetY, 0.0f);
    saved->offsets[2] = numberOr(e->offsetZ, 0.0f);
    // Describes a value cell only when its bit is set, so cells with clear bits are never
    // described and cannot fail.
    const auto value = [&](uint32_t bit, const HoValue& cell, HoSavedValue* out) {
        return !(flags & bit) || describeValue(runtime, cell, out);
    };
    return value(kParent, e->parentValue, &saved->parent) &&
           value(kCharsCount, e->charsCount, &saved->charsCount) &&
           value(kCharsSpeed, e->charsSpeed, &saved->charsSpeed) &&
           value(kHotspot, e->hotspot, &saved->hotspot) &&
           describeElement(runtime, e->imageElement, &saved->imageElement) &&
           describeElement(runtime, e->sizeElement, &saved->sizeElement) &&
           collectProperties(runtime, &e->properties, &saved->properties);
}

// ---- Reading: the record stored into the element ----

HoElement* elementValue(HoScriptRuntime* runtime, const HoSavedValue& saved) {
    // Null when the saved value does not resolve to an element.
    const HoValue value = resolveValue(runtime, saved);
    return elementOf(value);
}

void applyElement(HoScriptRuntime* runtime, const SavedElement& s, int32_t version, bool resolve,
                  HoElement* e) {
    const auto value = [&](const HoSavedValue& saved) { return resolveValue(runtime, saved, resolve); };
    // The element stays marked, so every later save writes its record again.
    e->modified = true;
    e->animating = s.has(kAnimating);
    e->animateQuiet = s.has(kAnimateQuiet);
    e->overridesPosition = s.has(kOverridesPosition);
    e->overridesZ = s.has(kOverridesZ);
    e->overridesAngle = s.has(kOverridesAngle);
    e->effects.fading = s.has(kFading);
    e->effects.fadingIn = s.has(kFadingIn);
    e->effects.fadeQuiet = s.has(kFadeQuiet);
    e->effects.blending = s.has(kBlending);
    e->effects.blendingIn = s.has(kBlendingIn);
    e->effects.blendQuiet = s.has(kBlendQuiet);
    // Without kTime the timeline restarts at 0; time mirrors it in hundredths, e.g. a timeline of
    // -250 gives a time of -2.5.
    e->timeline = s.has(kTime) ? s.time : 0.0f;
    e->time = numberValue(e->timeline / 100.0f);
    if (s.has(kAnimating)) {
        e->animateFrom = s.animateFrom;
        e->animateTo = s.animateTo;
    }
    e->speed = s.has(kSpeed) ? std::max(s.speed, kSlowestSpeed) : 1.0f;
    if (s.has(kOverridesPosition)) {
        e->overrideX = s.overrideX;
        e->overrideY = s.overrideY;
    }
    if (s.has(kOverridesZ)) e->overrideZ = s.overrideZ;
    if (s.has(kOverridesAngle)) e->overrideAngle = s.overrideAngle;
    if (s.has(kFading)) {
        e->effects.fadeElapsed = s.fadeElapsed;
        e->effects.fadeDuration = s.fadeDuration;
    }
    if (s.has(kBlending)) {
        e->effects.blendElapsed = s.blendElapsed;
        e->effects.blendDuration = s.blendDuration;
    }
    e->alpha = numberValue(s.has(kAlpha) ? s.alpha : 1.0f);
    e->blendColour = s.has(kBlendColour);
    if (e->blendColour) {
        e->blendRed = s.blend[0];
        e->blendGreen = s.blend[1];
        e->blendBlue = s.blend[2];
    }
    // Unlike the other value fields, a clear kParent keeps the parent the element already has
    // instead of clearing it.
    if (s.has(kParent)) e->parentValue = value(s.parent);
    HoValue* offsets[] = {&e->offsetX, &e->offsetY, &e->offsetZ};
    const uint32_t offsetBits[] = {kOffsetX, kOffsetY, kOffsetZ};
    for (int i = 0; i < 3; ++i) {
        *offsets[i] = s.has(offsetBits[i]) ? numberValue(s.offsets[i]) : kNoneValue;
    }
    e->charsCount = s.has(kCharsCount) ? value(s.charsCount) : kNoneValue;
    e->charsSpeed = s.has(kCharsSpeed) ? value(s.charsSpeed) : kNoneValue;
    e->hotspot = s.has(kHotspot) ? value(s.hotspot) : kNoneValue;
    // With resolving off, both references are cleared even when their bits are set.
    e->imageElement = s.has(kImageElement) && resolve ? elementValue(runtime, s.imageElement) : nullptr;
    e->sizeElement = s.has(kSizeElement) && resolve ? elementValue(runtime, s.sizeElement) : nullptr;
    // Visibility and activity are changes against the game start.
    if (version < kVisibilityBitFrom) {
        e->visible = s.has(kVisibilityChanged);
    } else {
        e->visible = e->previousVisible != s.has(kVisibilityChanged);
    }
    // Before 93 a set bit means inactive; from 93 it flips the game-start activity.
    if (version < kActivityNumberBefore) {
        e->active = !s.has(kActivityChanged);
    } else {
        e->active = e->previousActive != s.has(kActivityChanged);
    }
    applyProperties(runtime, &e->properties, s.properties, resolve);
}

}  // namespace

bool serializeElementStates(HoScene* scene, HoSaveStream* stream) {
    HoScriptRuntime* runtime = runtimeOf(scene);
    if (stream->isWriting()) {
        for (HoElement* e : scene->elements) {
            // Only modified elements have records; unmodified ones load with their game-start
            // state.
            if (e == nullptr || !e->modified) continue;
            SavedElement saved;
            if (!collectElement(runtime, e, &saved)) return false;
            // An element whose changes all fell within tolerance drops its modified flag, so later
            // saves skip it until something marks it again.
            if (saved.flags == 0 && saved.properties.empty()) {
                e->modified = false;
                continue;
            }
            if (!stream->serializeSymbol(&saved.name) || !stream->serializeInt(&saved.flags) ||
                !serializeElementFields(stream, &saved)) {
                return false;
            }
        }
        // A null symbol ends the list; reading stops at it.
        HoSymbol* end = nullptr;
        return stream->serializeSymbol(&end);
    }
    for (;;) {
        SavedElement saved;
        if (!stream->serializeSymbol(&saved.name)) return false;
        if (saved.name == nullptr) return true;
        if (!stream->serializeInt(&saved.flags) || !serializeElementFields(stream, &saved)) {
            return false;
        }
        // The record is read whole before the lookup, so a record whose element no longer exists
        // is still consumed and the stream stays aligned.
        HoElement* e = scene->findElement(saved.name);
        // A stream that reads without storing (a check pass) still walks every record but changes
        // no element.
        if (e != nullptr && stream->isReading()) {
            applyElement(runtime, saved, stream->formatVersion(), !stream->noResolve(), e);
        }
    }
}

// Groups carry no custom properties of their own, so a save writes no group
// records; the records of older saves are read and dropped.
bool serializeGroupStates(HoScene*, HoSaveStream* stream) {
    // The records land in a local vector that is dropped on return, so group state never reaches
    // the scene.
    std::vector<SavedGroup> groups;
    return serializeNamedList(stream, &groups, [stream](SavedGroup& group) {
        return serializeSavedProperties(stream, &group.properties);
    });
}

// File order: element records, group records, script state, old fields, step count, old fields,
// then the scene symbol of the own slot.
bool serializeSceneState(HoScene* scene, HoSaveStream* stream) {
    if (!serializeElementStates(scene, stream) || !serializeGroupStates(scene, stream)) return false;
    const bool scriptDone = stream->isWriting() ? saveScriptState(scene->script, stream)
                                                : loadScriptState(scene->script, stream);
    // Files of versions 86 to 92 carry one value and one float after the script state.
    if (!scriptDone || (oldFormat(stream) && !skipOldFields(stream, 1, 1))) return false;
    int32_t steps = scene->stepCount;
    // The same files carry three more floats after the step count.
    if (!stream->serializeInt(&steps) || (oldFormat(stream) && !skipOldFields(stream, 0, 3))) {
        return false;
    }
    HoSavedValue open;
    if (stream->isWriting() && scene->ownSlot.scene != nullptr &&
        !describeValue(runtimeOf(scene), scene->ownSlot.scene->self, &open)) {
        return false;
    }
    // Only the scene symbol of the description goes to the file.
    if (!stream->serializeSymbol(&open.scene)) return false;
    // Writing, or a check pass, stops here: the step count and the own slot change only when the
    // stream stores what it reads.
    if (stream->isWriting() || !stream->isReading()) return true;
    scene->stepCount = steps;
    // The type is rebuilt from the symbol, as for element references.
    open.type = open.scene != nullptr ? HoValueType::scene : HoValueType::none;
    HoScene* opened = nullptr;
    // With resolving off, `opened` stays null and the own slot is cleared.
    if (open.scene != nullptr && !stream->noResolve()) {
        const HoValue value = resolveValue(runtimeOf(scene), open);
        if (value.type == HoValueType::scene) opened = static_cast<HoScene*>(value.object);
    }
    scene->ownSlot.scene = opened;
    if (opened != nullptr) {
        // The zoom zone shows fully open, without its opening fade.
        scene->ownSlot.level = 1;
        opened->variables[HO_SV_IS_OPENED] = numberValue(1);
    }
    return true;
}
