// Fuzz entry for the .scene reader: the input is read as a scene file into a
// scene of a headless world, as the scene itself and as a template without root.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz_support.h"
#include "scene/scene_loader.h"
#include "scene/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startFuzzServices();
    // A world of its own per input: scenes and elements are never freed singly.
    auto world = std::make_unique<HoWorld>();
    world->initializeScripts();
    world->setHotspotSizeIncrement(2);
    HoScene* scene = world->addScene(intern("fuzzed"));
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    readSceneText(scene, scene, text, "fuzzed.scene", true);
    readSceneText(scene, scene, text, "fuzzed.scene", false);
    // No chain of parents is longer than the element list: there is no cycle.
    for (const HoElement* element : scene->elements) {
        size_t steps = 0;
        for (const HoElement* e = element; e != nullptr; e = e->parent) {
            if (++steps > scene->elements.size()) __builtin_trap();
        }
    }
    return 0;
}
