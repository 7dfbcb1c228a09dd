// The script commands that drive elements: visibility and activity, transform
// overrides, blending and colour, timelines, fades and blends, hit tests, and the
// particle and sound requests.
#pragma once

#include <cstdint>
#include <vector>

#include "script/value.h"

class HoScriptRuntime;
struct HoScene;
struct HoSceneSound;
struct HoElement;
struct HoSymbol;

// Installs the handlers of the element, animation, particle and sound commands
// (installing again changes nothing); false when one was refused.
[[nodiscard]] bool installElementCommands(HoScriptRuntime* runtime);

// A particle request of a script, kept until the particle layer carries it out.
struct HoMediaRequest {
    enum Kind : int32_t { kEmit, kSetParticleOption, kSaveParticles };
    Kind kind = kEmit;
    HoElement* element = nullptr;      // the particle element
    HoScene* scene = nullptr;          // emit: the scene the burst is drawn in
    HoElement* shape = nullptr;        // emit: the target element shaping the burst, or null
    float x = 0, y = 0;                // emit: the emit point
    const HoSymbol* option = nullptr;  // set_ps_option: the option name
    float value = 0;                   // set_ps_option: the value as the script gave it
};
