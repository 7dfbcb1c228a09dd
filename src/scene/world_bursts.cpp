// The world's particle bursts: one-shot particle effects started by the emit
// command and the HUD, each drawn in one scene, stepped once per logic step
// whatever scene it belongs to, and dropped once it no longer emits.
//
// The burst list is unordered: a dropped burst's place is taken by the last
// one. Records come from the render part's pool and go back to its free list.
#include <algorithm>

#include "media/resource_cache.h"
#include "scene/world.h"
#include "scene/world_render.h"

namespace {

// ---- The emitter ----
// A burst's emission, its particles and their drawing belong to the particle
// layer. Until it exists a burst starts inactive and never emits, so the next
// stepBursts drops it, and there are no particles to draw.

// Starts the burst's emitter: active and emitting with its start delay. A burst
// whose element has no particle system never emits.
void startEmitter(HoParticleBurst& burst) {
    burst.active = false;
    burst.emitting = false;
}

// One logic step of the emitter with emission allowed.
void tickEmitter(HoParticleBurst& burst) {}

// Draws the burst's live particles around its emit point (and its target's
// centre for relative particles), with the target's opacity, blend colour and
// tint, without the scene's alpha.
void drawParticles(const HoParticleBurst& burst, HoTexture* image) {}

}  // namespace

HoParticleBurst* HoWorldRender::startBurst(HoElement* particles, HoScene* scene,
                                           HoElement* target, float x, float y) {
    HoParticleBurst* burst = nullptr;
    if (!freeBursts_.empty()) {
        burst = freeBursts_.back();
        freeBursts_.pop_back();
    } else {
        burst = burstPool_.allocate();
    }
    *burst = HoParticleBurst{particles, scene, target, x, y};
    startEmitter(*burst);
    bursts_.push_back(burst);
    return burst;
}

void HoWorldRender::stepBursts() {
    for (size_t i = bursts_.size(); i-- > 0;) {
        HoParticleBurst* burst = bursts_[i];
        tickEmitter(*burst);
        if (burst->emitting) continue;
        bursts_[i] = bursts_.back();
        bursts_.pop_back();
        freeBursts_.push_back(burst);
    }
}

void HoWorldRender::removeBursts() {
    freeBursts_.insert(freeBursts_.end(), bursts_.begin(), bursts_.end());
    bursts_.clear();
}

void HoWorldRender::drawBursts(HoScene* scene) {
    for (size_t i = bursts_.size(); i-- > 0;) {
        const HoParticleBurst& burst = *bursts_[i];
        if (burst.scene != scene || !burst.active || !burst.emitting) continue;
        HoParticleSystem* system =
            burst.particles != nullptr ? burst.particles->particleResource : nullptr;
        if (system == nullptr) continue;
        HoTexture* targetImage = burst.target != nullptr ? burst.target->image.texture : nullptr;
        if (system->image == nullptr && targetImage != nullptr) {
            // The system keeps the image for every later user of its file, and
            // releases it with itself: it needs a reference of its own.
            system->image = targetImage;
            world_.resources().acquire(targetImage, false);
        }
        if (system->image == nullptr) continue;
        if (drawing()) drawParticles(burst, system->image);
    }
}
