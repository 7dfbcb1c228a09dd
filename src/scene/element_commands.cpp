// The script commands that drive elements, their effects, particles and sounds.
//
// The element operand of most commands is a list operand: an element, a group's
// members or an array's slots. Entries that are not elements are skipped, and
// every element taken from a list is marked modified, since saved games keep
// exactly the modified elements. Operands of the wrong type are skipped without
// a message; a missing or none value switches a transform override off.
//
// The commands only set state; the scene update makes it visible on the next
// steps. The sound commands hand their sounds to the world's sound player. The
// particle layer keeps its own state (particle instances, video playback), so
// the particle commands check their operands and leave the rest as a request in
// the world's media requests.
#include "scene/element_commands.h"

#include <algorithm>
#include <cstdint>

#include "media/resource_cache.h"
#include "scene/element.h"
#include "scene/hit_test.h"
#include "scene/scene.h"
#include "scene/scene_update.h"
#include "scene/world.h"
#include "script/array.h"
#include "script/builtins.h"
#include "script/runtime.h"
#include "script/symbol.h"

namespace {

// A blend colour this close to white draws as no colour at all.
constexpr float kColourTolerance = 0.001f;
// The slowest an animation may play, in hundredths per step.
constexpr float kSlowestSpeed = 0.01f;
constexpr float kDefaultEffectSeconds = 0.2f;

// ---- Operands ----

template <typename T>
T* objectOf(const HoValue* value, HoValueType type) {
    return value != nullptr && value->type == type ? static_cast<T*>(value->object) : nullptr;
}

HoElement* elementOf(const HoValue* value) {
    return value != nullptr ? elementOf(*value) : nullptr;
}

HoArray* arrayOf(const HoValue* value) {
    const HoVariable* variable = objectOf<HoVariable>(value, HoValueType::array);
    return variable != nullptr ? variable->array : nullptr;
}

bool isNumber(const HoValue* value) {
    return value != nullptr && value->type == HoValueType::number;
}

HoElement* elementOperand(HoScript* script, HoValue* operand) {
    return elementOf(evaluate(script, operand, false));
}

// Seconds as hundredths (logic steps), rounded half away from zero. A negative
// delay or duration means none: the effect happens at once.
int32_t ticks(float seconds) { return std::max(0, roundToInt(100.0f * seconds)); }

// The scene of the running code: the current scene, else the script's own.
HoScene* currentScene(HoScript* script) {
    if (HoScene* scene = objectOf<HoScene>(&script->runtime->sceneValue, HoValueType::scene)) {
        return scene;
    }
    return static_cast<HoScene*>(script->owner);
}

void addRequest(HoScript* script, const HoMediaRequest& request) {
    HoScene* scene = currentScene(script);
    if (scene != nullptr && scene->world != nullptr) scene->world->mediaRequests().push_back(request);
}

// Runs `action` on each entry of the list operand. The member list comes from
// the runtime's reusable buffers, one per nesting level, because an action may
// run script code that takes lists of its own.
template <typename Action>
void forEachEntry(HoScript* script, HoValue* operand, Action action) {
    HoScriptRuntime* runtime = script->runtime;
    std::vector<HoValue*>* members = runtime->listBuffer(runtime->listDepth++);
    asList(script, operand, members);
    for (HoValue* member : *members) action(member);
    --runtime->listDepth;
}

// Runs `action` on each element of the list operand, marking it modified.
template <typename Action>
void forEachElement(HoScript* script, HoValue* operand, Action action) {
    forEachEntry(script, operand, [&](HoValue* member) {
        if (HoElement* element = elementOf(member)) {
            element->modified = true;
            action(element);
        }
    });
}

// ---- Visibility and activity ----

void finishRunningFade(HoElement* element) {
    if (element->effects.fading) finishFade(element);
}

void commandShow(HoScript* script, HoValue* operands, int32_t) {
    forEachElement(script, &operands[0], [](HoElement* element) {
        finishRunningFade(element);
        element->visible = true;
        element->active = true;
    });
}

// Particle emission and video playback stop with the element's activity: the
// scene update stops a clip whose element is inactive, and the particle layer
// keeps its instances itself.
void commandHide(HoScript* script, HoValue* operands, int32_t) {
    forEachElement(script, &operands[0], [](HoElement* element) {
        finishRunningFade(element);
        element->visible = false;
        element->active = false;
    });
}

// A task answers start, stop and reset through the function its custom
// property of that name holds; a task without one ignores the command.
void callTaskHandler(HoTask* task, const char* name) {
    const HoValue* handler = task->properties.findProperty(intern(name), false);
    if (HoFunction* function = objectOf<HoFunction>(handler, HoValueType::function)) {
        callFunction(function, nullptr, 0);
    }
}

// start, stop and reset: elements take the activity, tasks are asked through
// their handler functions.
template <bool active>
void setActivity(HoScript* script, HoValue* operand, const char* taskHandler) {
    forEachEntry(script, operand, [&](HoValue* member) {
        if (HoElement* element = elementOf(member)) {
            element->modified = true;
            element->active = active;
        } else if (HoTask* task = objectOf<HoTask>(member, HoValueType::task)) {
            callTaskHandler(task, taskHandler);
        }
    });
}

void commandStart(HoScript* script, HoValue* operands, int32_t) {
    setActivity<true>(script, &operands[0], "start");
}

void commandStop(HoScript* script, HoValue* operands, int32_t) {
    setActivity<false>(script, &operands[0], "stop");
}

void commandReset(HoScript* script, HoValue* operands, int32_t) {
    setActivity<false>(script, &operands[0], "reset");
}

// ---- Transform overrides ----

void commandMove(HoScript* script, HoValue* operands, int32_t) {
    const HoValue* x = evaluate(script, &operands[1], false);
    const HoValue* y = evaluate(script, &operands[2], false);
    const HoElement* anchor = elementOf(x);
    const bool toPoint = isNumber(x) && isNumber(y);
    forEachElement(script, &operands[0], [&](HoElement* element) {
        element->overridesPosition = anchor != nullptr || toPoint;
        if (anchor != nullptr) {
            element->overrideX = numberOr(anchor->absX, 0);
            element->overrideY = numberOr(anchor->absY, 0);
        } else if (toPoint) {
            element->overrideX = x->number;
            element->overrideY = y->number;
        }
    });
}

// set_z and rotate: the override becomes the number, or the given element's
// value of the same channel.
template <bool HoElement::*flag, float HoElement::*field, HoValue HoElement::*channel>
void commandOverride(HoScript* script, HoValue* operands, int32_t) {
    const HoValue* value = evaluate(script, &operands[1], false);
    const HoElement* source = elementOf(value);
    const bool given = source != nullptr || isNumber(value);
    const float number = source != nullptr ? numberOr(source->*channel, 0)
                          : given           ? value->number
                                            : 0;
    forEachElement(script, &operands[0], [&](HoElement* element) {
        element->*flag = given;
        if (given) element->*field = number;
    });
}

void commandBlend(HoScript* script, HoValue* operands, int32_t) {
    const float alpha = numberParameter(script, &operands[1], 1.0f);
    bool written = false;
    float colour[3];
    for (int32_t i = 0; i < 3; ++i) {
        const HoValue* value = evaluate(script, &operands[2 + i], false);
        written = written || isNumber(value);
        colour[i] = isNumber(value) ? value->number : 1.0f;
    }
    const bool tinted = written && std::any_of(colour, colour + 3, [](float c) {
                            return c > 1.0f + kColourTolerance || c < 1.0f - kColourTolerance;
                        });
    forEachElement(script, &operands[0], [&](HoElement* element) {
        element->alpha = numberValue(alpha);
        element->blendColour = tinted;
        if (!tinted) return;
        element->blendRed = colour[0];
        element->blendGreen = colour[1];
        element->blendBlue = colour[2];
    });
}

// set_image and set_size: another element lends its image or its size; none
// gives the element back its own.
template <HoElement* HoElement::*field>
void commandBorrow(HoScript* script, HoValue* operands, int32_t) {
    HoElement* lender = elementOperand(script, &operands[1]);
    forEachElement(script, &operands[0], [&](HoElement* element) { element->*field = lender; });
}

// ---- Timelines, fades and blends ----

// A time in seconds as a position in the animation segment, which lies at
// negative hundredths.
int32_t segmentTime(float seconds) {
    const int32_t hundredths = roundToInt(100.0f * seconds);
    return hundredths > 0 ? -hundredths : hundredths;
}

template <bool quiet>
void commandAnimate(HoScript* script, HoValue* operands, int32_t) {
    HoScriptRuntime* runtime = script->runtime;
    const float fromSeconds = numberParameter(script, &operands[1], 0.0f);
    const int32_t from = segmentTime(fromSeconds);
    const int32_t to = segmentTime(numberParameter(script, &operands[2], fromSeconds));
    float speed = numberParameter(script, &operands[3], 1.0f);
    if (!(speed >= kSlowestSpeed)) speed = kSlowestSpeed;  // also a NaN speed
    if (from != to) runtime->host->trace("ANIMATE");
    const void* key = runtime->currentStatement;
    forEachElement(script, &operands[0], [&](HoElement* element) {
        animateElement(element, from, to, speed, quiet, key);
    });
}

enum class Effect { fade, blend };

// The eight fade and blend commands: the kind of effect, its direction and
// whether it keeps the player waiting are the only differences.
template <Effect kind, bool in, bool quiet>
void commandEffect(HoScript* script, HoValue* operands, int32_t) {
    HoScriptRuntime* runtime = script->runtime;
    if (runtime->initFlag) {
        runtime->reportError(script, nullptr, "Fade command should not be used in init");
    }
    const int32_t steps = ticks(numberParameter(script, &operands[1], kDefaultEffectSeconds));
    const void* key = runtime->currentStatement;
    forEachElement(script, &operands[0], [&](HoElement* element) {
        if constexpr (kind == Effect::fade) {
            fadeElement(element, in, steps, quiet, key);
        } else {
            blendElement(element, in, steps, quiet, key);
        }
    });
}

// ---- Hit tests ----

// Places a point of the element's own axes (its polygon coordinates) in the
// scene: scaled, turned like its corners, and moved to its position.
HoPoint placeInScene(const HoElement* element, HoPoint local) {
    const float angle = numberOr(element->absAngle, 0);
    const float c = tableCos(angle);
    const float s = tableSin(angle);
    const float x = local.x * numberOr(element->absSx, 0);
    const float y = local.y * numberOr(element->absSy, 0);
    return HoPoint{numberOr(element->absX, 0) + x * c + y * s,
                   numberOr(element->absY, 0) + y * c - x * s};
}

// Calls `visit` with each test point of the element until it returns false:
// the points of its hit polygons, or its four corners when it has none.
template <typename Visit>
void forEachTestPoint(const HoElement* element, Visit visit) {
    bool hasPolygons = false;
    for (const HoHotspot* polygon : element->hotspots) {
        if (polygon == nullptr || polygon->points == nullptr || polygon->pointCount < 3) continue;
        hasPolygons = true;
        for (int32_t i = 0; i < polygon->pointCount; ++i) {
            if (!visit(placeInScene(element, polygon->points[i]))) return;
        }
    }
    if (hasPolygons) return;
    for (const HoPoint& corner : element->corners) {
        if (!visit(corner)) return;
    }
}

// With `needed` 0 every test point of `probe` must hit `shape`; with n ≥ 1, n
// of them suffice.
bool probeHits(const HoElement* shape, const HoElement* probe, int32_t needed) {
    bool result = needed <= 0;
    int32_t inside = 0;
    forEachTestPoint(probe, [&](HoPoint point) {
        const bool hit = hitTest(shape, point);
        if (needed <= 0) return result = hit;
        if (hit && ++inside >= needed) result = true;
        return !result;
    });
    return result;
}

void commandCheckHit(HoScript* script, HoValue* operands, int32_t) {
    HoValue* target = evaluate(script, &operands[0], true);
    if (target != nullptr) copyValue(target, nullptr);
    const HoElement* shape = elementOperand(script, &operands[1]);
    if (shape == nullptr) return;
    const HoElement* probe = elementOperand(script, &operands[2]);
    const bool hit = probe != nullptr
                         ? probeHits(shape, probe, intParameter(script, &operands[3], 0))
                         : hitTest(shape, HoPoint{numberParameter(script, &operands[2], 0.0f),
                                                  numberParameter(script, &operands[3], 0.0f)});
    if (hit && target != nullptr) *target = numberValue(1.0f);
}

// ---- Particles ----

// Where a burst starts, in the coordinates of the scene it is drawn in.
HoPoint emitPoint(const HoScene* scene, const HoElement* source, const HoElement* shape,
                  float x, float y) {
    const HoSceneView& view = scene->view;
    if (source != nullptr) {
        return HoPoint{(numberOr(source->absX, 0) + x) * view.scaleX,
                       (numberOr(source->absY, 0) + y) * view.scaleY};
    }
    if (shape != nullptr) return HoPoint{x, y};
    return HoPoint{(x - 640.0f + view.offsetX) * view.scaleX + 640.0f,
                   (y - 384.0f + view.offsetY) * view.scaleY + 384.0f};
}

void commandEmit(HoScript* script, HoValue* operands, int32_t) {
    HoElement* particles = elementOperand(script, &operands[0]);
    if (particles == nullptr) return;
    HoElement* source = elementOperand(script, &operands[1]);
    const HoValue* place = evaluate(script, &operands[4], false);
    HoElement* shape = elementOf(place);
    HoScene* scene = objectOf<HoScene>(place, HoValueType::scene);
    if (scene == nullptr) scene = shape != nullptr ? shape->scene : nullptr;
    if (scene == nullptr) scene = source != nullptr ? source->scene : currentScene(script);
    if (scene == nullptr) return;
    const float x = numberParameter(script, &operands[2], 0.0f);
    const float y = numberParameter(script, &operands[3], 0.0f);
    const HoPoint point = emitPoint(scene, source, shape, x, y);
    HoMediaRequest request{HoMediaRequest::kEmit};
    request.element = particles;
    request.scene = scene;
    request.shape = shape;
    request.x = point.x;
    request.y = point.y;
    addRequest(script, request);
}

void commandSetParticleOption(HoScript* script, HoValue* operands, int32_t) {
    HoElement* particles = elementOperand(script, &operands[0]);
    const HoValue* option = evaluate(script, &operands[1], false);
    if (particles == nullptr || option == nullptr || option->type != HoValueType::string) return;
    HoMediaRequest request{HoMediaRequest::kSetParticleOption};
    request.element = particles;
    request.option = static_cast<const HoSymbol*>(option->object);
    request.value = numberParameter(script, &operands[2], 0.0f);
    addRequest(script, request);
}

// Until the particle layer keeps the parameters, there is none to read back.
void commandGetParticleOption(HoScript* script, HoValue* operands, int32_t) {
    HoValue* target = evaluate(script, &operands[0], true);
    if (target != nullptr) *target = numberValue(0.0f);
}

void commandSaveParticles(HoScript* script, HoValue* operands, int32_t) {
    HoElement* particles = elementOperand(script, &operands[0]);
    if (particles == nullptr) return;
    HoMediaRequest request{HoMediaRequest::kSaveParticles};
    request.element = particles;
    addRequest(script, request);
}

// ---- Sounds ----

// An array of sounds plays one entry per call in turn. Its custom property
// Sound_auto_play_index remembers the last entry played (none before the first).
HoValue* nextEntry(HoArray* array) {
    HoValue* played = array->findKey(intern("Sound_auto_play_index"), true);
    if (played == nullptr) return nullptr;
    // 64-bit, so that a script's huge index cannot overflow.
    int64_t next = int64_t(isNumber(played) ? roundToInt(played->number) : 0) + 1;
    if (next < 1 || next > array->count()) next = 1;
    *played = numberValue(float(next));
    return array->slot(int32_t(next));
}

HoSceneSound* soundOf(const HoValue* value) {
    return objectOf<HoSceneSound>(value, HoValueType::sound);
}

HoSceneSound* soundOperand(HoScript* script, HoValue* operand) {
    HoValue* value = evaluate(script, operand, false);
    if (HoArray* array = arrayOf(value)) value = nextEntry(array);
    return soundOf(value);
}

// The world's sound player, or null outside a world.
HoWorldSound* soundPlayer(HoScript* script) {
    HoWorld* world = worldOfScript(script);
    return world != nullptr ? &world->sound() : nullptr;
}

void commandSound(HoScript* script, HoValue* operands, int32_t) {
    HoSceneSound* sound = soundOperand(script, &operands[0]);
    const float volume = numberParameter(script, &operands[1], 1.0f);
    const int32_t delay = ticks(numberParameter(script, &operands[2], 0.0f));
    const int32_t fade = ticks(numberParameter(script, &operands[3], 0.0f));
    if (HoWorldSound* player = soundPlayer(script)) player->play(sound, volume, delay, fade);
}

// The current voice line stops whatever the operand is.
void commandVoice(HoScript* script, HoValue* operands, int32_t) {
    HoSceneSound* sound = soundOperand(script, &operands[0]);
    const float volume = numberParameter(script, &operands[1], 1.0f);
    const int32_t delay = ticks(numberParameter(script, &operands[2], 0.0f));
    if (HoWorldSound* player = soundPlayer(script)) {
        player->stopVoiceLine();
        player->play(sound, volume, delay, 0);
    }
}

// The fade time is in seconds; anything but a number is 0.
void commandMusic(HoScript* script, HoValue* operands, int32_t) {
    HoSceneSound* sound = soundOf(evaluate(script, &operands[0], false));
    const float seconds = numberParameter(script, &operands[1], 0.0f);
    if (HoWorldSound* player = soundPlayer(script)) player->musicSwitch(sound, seconds);
}

// No sound ends the ambient loop.
void commandAmbient(HoScript* script, HoValue* operands, int32_t) {
    HoSceneSound* sound = soundOf(evaluate(script, &operands[0], false));
    if (HoWorldSound* player = soundPlayer(script)) player->ambientSwitch(sound);
}

// ---- The handler table ----

const HoCommandHandler kElementCommands[] = {
    {"show", commandShow},
    {"hide", commandHide},
    {"start", commandStart},
    {"stop", commandStop},
    {"reset", commandReset},
    {"move", commandMove},
    {"set_z", commandOverride<&HoElement::overridesZ, &HoElement::overrideZ, &HoElement::z>},
    {"rotate",
     commandOverride<&HoElement::overridesAngle, &HoElement::overrideAngle, &HoElement::angle>},
    {"blend", commandBlend},
    {"set_image", commandBorrow<&HoElement::imageElement>},
    {"set_size", commandBorrow<&HoElement::sizeElement>},
    {"animate", commandAnimate<false>},
    {"animate_fx", commandAnimate<true>},
    {"fadein", commandEffect<Effect::fade, true, false>},
    {"fadein_fx", commandEffect<Effect::fade, true, true>},
    {"fadeout", commandEffect<Effect::fade, false, false>},
    {"fadeout_fx", commandEffect<Effect::fade, false, true>},
    {"blendin", commandEffect<Effect::blend, true, false>},
    {"blendin_fx", commandEffect<Effect::blend, true, true>},
    {"blendout", commandEffect<Effect::blend, false, false>},
    {"blendout_fx", commandEffect<Effect::blend, false, true>},
    {"check_hit", commandCheckHit},
    {"emit", commandEmit},
    {"set_ps_option", commandSetParticleOption},
    {"get_ps_option", commandGetParticleOption},
    {"save_ps", commandSaveParticles},
    {"sound", commandSound},
    {"voice", commandVoice},
    {"music", commandMusic},
    {"ambient", commandAmbient},
};

}  // namespace

bool installElementCommands(HoScriptRuntime* runtime) {
    return installCommands(runtime, kElementCommands);
}
