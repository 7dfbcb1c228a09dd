// The objects of a scene: elements with their image reference, keyframe tracks
// and hit polygons, groups of elements, and scene sounds.
//
// All of them are records from the world's block pools (engine/block_pool.h): they are
// created by the world, never freed singly and never moved, so plain pointers to
// them, and the `self` values scripts copy, stay valid for the world's life.
// Every script-visible field is a HoValue stored in the record and used directly
// as the property's storage (scene/scene_properties.cpp); anything else a script
// writes to an element goes to its custom property list.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "script/property_list.h"
#include "script/value.h"

struct HoScene;
struct HoElement;
struct HoSymbol;
struct HoVariable;
class HoTask;
class HoTexture;
class HoSoundFile;
class HoParticleSystem;

struct HoPoint {
    float x = 0;
    float y = 0;
};

// Texture, blend mode and sprite-sheet layout of an element.
struct HoImageRef {
    uint8_t blendMode = 0;       // 0: normal alpha blending
    int8_t columns = 0;          // sprite sheet; 0 or 1 mean a single column
    int8_t rows = 0;
    int8_t firstFrame = 0;       // frame shown at time 0
    float framesPerSecond = 0;
    int32_t pause = 0;  // hundredths of stillness per cycle: > 0 at its start, < 0 at its end
    HoTexture* texture = nullptr;
};

// The video (and its sound) shown by a "movie" element, as far as the scene
// model asks about it.
class HoElementVideo {
public:
    virtual ~HoElementVideo() = default;
    virtual float durationSeconds() const = 0;
    virtual bool isPlaying() const = 0;
    // Whether the picture carries alpha; a video without it hides what is behind
    // it when it covers the screen.
    virtual bool hasAlpha() const = 0;
};

// Keys of one float channel of an element, in ascending time. `times` and
// `values` have room for `capacity` keys, from the world's key pools.
struct HoTrack {
    HoElement* element = nullptr;
    int32_t count = 0;       // keys filled
    int32_t capacity = 0;
    int32_t* times = nullptr;  // hundredths; may be negative
    float* values = nullptr;
    float* target = nullptr;   // the element's channel it drives
};

// One hit polygon. `points` holds pointCount + 1 points (the last a copy of the
// first once finalised); `triangleAreas` the area of the triangle from the
// centroid over each edge.
struct HoHotspot {
    int32_t kind = 0;
    int32_t pointCount = 0;  // 3..100
    HoPoint* points = nullptr;
    HoPoint centroid;
    float area = 0;
    float* triangleAreas = nullptr;
};

// Counters of the fade and blend effects run by the scene update. The key is the
// statement that started the effect (null when none did); a busy entry with a
// key is listed once per step.
struct HoElementEffects {
    bool fading = false;
    bool fadingIn = false;
    bool fadeQuiet = false;
    int32_t fadeDuration = 0;  // steps
    int32_t fadeElapsed = 0;   // the counter
    const void* fadeKey = nullptr;
    bool blending = false;
    bool blendingIn = false;
    bool blendQuiet = false;
    int32_t blendDuration = 0;
    int32_t blendElapsed = 0;
    const void* blendKey = nullptr;
};

struct HoElement {
    static constexpr int32_t kMaxHotspots = 100;
    static constexpr int32_t kFollowFlags = 9;

    // ---- Identity ----
    HoScene* scene = nullptr;
    HoScene* sourceScene = nullptr;  // the scene whose file defined it (a template for copies)
    HoValue self;                    // type element, pointing here
    HoSymbol* name = nullptr;
    HoValue prefix;                  // the name up to its first "_" as a string; none without "_"
    HoVariable* array = nullptr;     // the element array holding it as name_N, and that N
    int32_t index = 0;

    // ---- Hierarchy ----
    HoElement* parent = nullptr;     // named by the scene file
    HoValue parentValue;             // the `parent` property: whose transform it follows

    // ---- Image ----
    HoImageRef image;
    HoElementVideo* holder = nullptr;
    HoElement* imageElement = nullptr;  // drawn instead of its own image
    HoElement* sizeElement = nullptr;   // whose width and height are used instead
    HoValue resourceElement;
    HoParticleSystem* particleResource = nullptr;
    void* particleInstance = nullptr;
    int32_t waveColumns = 0;
    float waveColumnSpeed = 1;
    float waveColumnAmplitude = 0.5f;
    int32_t waveRows = 0;
    float waveRowSpeed = 1;
    float waveRowAmplitude = 0.5f;

    // ---- Geometry ----
    float width = 0;
    float height = 0;
    float pivotX = 0.5f;
    float pivotY = 0.5f;
    std::array<bool, kFollowFlags> follow = {true, true, true, true, true, true, true, true, true};
    float baseX = 640;
    float baseY = 384;
    float baseZ = 0;
    HoValue x, y, z;
    HoValue offsetX, offsetY, offsetZ;
    float pixelSnapX = 0;
    float pixelSnapY = 0;
    float baseScaleX = 1;
    float baseScaleY = 1;
    float baseAngle = 0;
    float baseAlpha = 1;
    HoValue angle;
    float emission = 0;
    float tintRed = 1, tintGreen = 1, tintBlue = 1;
    float blendRed = 1, blendGreen = 1, blendBlue = 1;
    bool blendColour = false;
    float overrideX = 0, overrideY = 0, overrideZ = 0, overrideAngle = 0;
    bool overridesPosition = false, overridesZ = false, overridesAngle = false;
    HoValue scale, scaleX, scaleY;
    HoValue absX, absY, absZ, absAngle, absSx, absSy, absW, absH;
    HoPoint corners[4];  // top-left, top-right, bottom-right, bottom-left
    float initialAbsX = 0;
    float initialAbsY = 0;
    float opacity = 1;

    // ---- Timeline ----
    float timeline = 0;  // hundredths
    HoValue time, startTime, loopTime;  // seconds
    bool animating = false;
    bool animateQuiet = false;
    int32_t animateFrom = 0;  // hundredths, stored negated
    int32_t animateTo = 0;
    float speed = 1;          // hundredths per step
    const void* animateKey = nullptr;  // the statement that started the animation
    HoElementEffects effects;
    HoValue alpha;

    // ---- Flags ----
    bool visible = true;
    bool active = true;
    bool isHintable = false;
    bool previousVisible = true;
    bool previousActive = true;
    bool occluder = false;
    bool modified = false;
    bool updatedThisStep = false;
    bool hasTask = false;  // named by a task declaration
    bool pointerImage = false;  // a pointer of the pointers scene: drawn only as the pointer

    // ---- Pointer ----
    std::vector<HoHotspot*> hotspots;  // the hit shape, at most kMaxHotspots
    int32_t declaredHotspots = 0;      // polygons announced by the scene file
    float hotspotArea = 0;
    HoPoint hotspotCentre;
    HoValue hotspot;                   // an element hit-tested instead
    HoElement* cropElement = nullptr;
    HoValue hoverValue;
    HoElement* hoveredBy = nullptr;
    float hoverFactor = 0;
    // Set by the pointer's collect pass for one step: what a task offers here.
    bool markedClick = false, markedWay = false, markedUse = false, markedDrag = false;
    HoTask* handlerTask = nullptr;
    HoScene* portalScene = nullptr;

    // ---- Text ----
    int32_t fontIndex = 0;
    float textRed = 1, textGreen = 1, textBlue = 1;
    bool textFlag = false;
    HoValue hAlign, vAlign;
    HoValue charsCount, charsSpeed;
    HoValue textW, textH;
    HoValue cameraScene;

    // ---- Custom ----
    HoPropertyList properties;

    HoElement();
};

struct HoGroup {
    HoScene* scene = nullptr;
    HoValue sceneValue;
    HoSymbol* name = nullptr;
    HoValue prefix;  // the name up to its first "_"; none without "_"
    HoVariable* array = nullptr;
    int32_t index = 0;
    HoValue self;    // type group, pointing here
    std::vector<HoValue> members;  // element values in file order
    HoValue startTime, loopTime;   // the largest of the members' values

    HoGroup();
};

struct HoSceneSound {
    HoScene* scene = nullptr;
    HoValue sceneValue;
    HoSymbol* name = nullptr;
    HoValue self;  // type sound, pointing here
    HoVariable* array = nullptr;
    int32_t index = 0;
    HoSoundFile* file = nullptr;  // the sound file resource; null while none is known
    bool music = false;    // the file is music (name "m_...")
    bool ambient = false;  // "amb_..."
    bool voice = false;    // "vo_..."
    // What scripts set on the sound (volume_type), and is_played, which the
    // music player sets when the track has played to its end.
    HoPropertyList properties;
};

// The element a value holds, or null when it holds none.
// A custom property of the element, or null; looking adds nothing.
inline const HoValue* customProperty(const HoElement& element, const HoSymbol* key) {
    return element.properties.find(key);
}
// The number a custom property holds; 0 when it is missing or no number.
inline float customNumber(const HoElement& element, const HoSymbol* key) {
    const HoValue* value = customProperty(element, key);
    return value != nullptr ? numberOr(*value, 0) : 0.0f;
}

inline HoElement* elementOf(const HoValue& value) {
    return value.type == HoValueType::element ? static_cast<HoElement*>(value.object) : nullptr;
}

// Makes the element visible and active.
inline void showElement(HoElement* element) {
    if (element == nullptr) return;
    element->visible = true;
    element->active = true;
}
// Makes the element invisible and inactive (the particle layer clears its
// particles with its activity).
inline void hideElement(HoElement* element) {
    if (element == nullptr) return;
    element->visible = false;
    element->active = false;
}

// The prefix of a name: the part before its first "_", or null when the name has
// no "_" (or starts with one, which leaves nothing before it).
HoSymbol* namePrefix(const HoSymbol* name);
