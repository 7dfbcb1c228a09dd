// Requesting and releasing the media of a scene when it becomes or stops being
// the play scene: its elements' images and particle systems, its ambient sounds
// and other non-music sounds, and the same for its zoom zones.
#include "scene/scene_loader.h"

#include "media/resource_cache.h"
#include "scene/scene.h"
#include "scene/world.h"

namespace {

using ResourceAction = void (*)(HoResourceCache& cache, HoResource* resource);

void acquireResource(HoResourceCache& cache, HoResource* resource) {
    if (resource != nullptr) cache.acquire(resource, false);
}

void releaseResource(HoResourceCache& cache, HoResource* resource) {
    if (resource != nullptr) cache.release(resource);
}

// The element whose resources stand for `element`: itself, or the element its
// Resource_element names; any other value there means no resources.
const HoElement* resourceOwner(const HoElement* element) {
    const HoValue& named = element->resourceElement;
    if (named.type == HoValueType::none) return element;
    return named.type == HoValueType::element ? static_cast<const HoElement*>(named.object)
                                              : nullptr;
}

HoResource* soundFileOf(const HoValue& value) {
    if (value.type != HoValueType::sound || value.object == nullptr) return nullptr;
    return static_cast<HoSceneSound*>(value.object)->file;
}

void visitSceneResources(HoScene* scene, ResourceAction action, int depth) {
    HoResourceCache& cache = scene->world->resources();
    for (const HoElement* element : scene->elements) {
        const HoElement* owner = element ? resourceOwner(element) : nullptr;
        if (owner == nullptr) continue;
        action(cache, owner->image.texture);
        action(cache, owner->particleResource);
    }
    action(cache, soundFileOf(scene->variable(HO_SV_AMBIENT)));
    action(cache, soundFileOf(scene->variable(HO_SV_AMBIENT_OTHER)));
    for (const HoSceneSound* sound : scene->sounds) {
        if (sound != nullptr && !sound->music && !sound->ambient) {
            action(cache, sound->file);
        }
    }
    // Zoom zones hang below their scene; a parent chain cannot be deeper than
    // the scene list, which bounds the recursion.
    if (depth > int(scene->world->scenes().size())) return;
    for (HoScene* zone : scene->world->scenes()) {
        if (zone->parent == scene && zone->hasKind(HO_SCENE_ZOOM_ZONE)) {
            visitSceneResources(zone, action, depth + 1);
        }
    }
}

}  // namespace

void requestSceneResources(HoScene* scene) {
    if (scene != nullptr && scene->world != nullptr) visitSceneResources(scene, acquireResource, 0);
}

void releaseSceneResources(HoScene* scene) {
    if (scene != nullptr && scene->world != nullptr) visitSceneResources(scene, releaseResource, 0);
}
