// The world's scene drawing: the render list of each frame (which scenes are
// shown, in which order, with which alpha and darkening), occlusion culling,
// drawing a scene's elements back to front, and the world's particle bursts.
//
// The render list is rebuilt every frame, bottom first. Each queued scene gets
// its render fields (alpha, blackness, first drawn element); the scene's next
// update step resets them. A scene's first drawn element is its occluder: the
// nearest element that is opaque, unturned, in the normal blend mode and covers
// the whole screen; drawing starts there, and the render list starts at the
// topmost scene that has one, so nothing hidden is drawn.
//
// Drawing runs its whole logic with or without a renderer: headless runs queue
// the same scenes, find the same occluders, call the same Renderer functions
// and keep the same bursts; only the GL calls are left out.
//
// The batch is flushed only where the drawing state changes: a new texture or
// blend mode (the batch does that itself), a new clip rectangle, a new view, a
// fill, text. Runs of elements with the same camera scene and crop source cost
// nothing between them.
//
// Main thread only, inside the frame after the logic steps.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/block_pool.h"
#include "engine/kbatch.h"
#include "scene/scene.h"

class HoWorld;
class KWindow;

// One quad of an element's picture: the source rectangle (texture pixels, left,
// top, right, bottom) and the destination corners (top-left, top-right,
// bottom-right, bottom-left).
struct HoElementQuad {
    KSourceRect source;
    HoPoint corners[4];
};

// The quads that draw the source rectangle `source` of `element`'s picture onto
// `corners`: one quad, or the column or row strips of the element's wave (two
// or more columns win over rows). `stepCount` is the step count of the
// element's scene, which moves the wave. Replaces the contents of `quads`.
void elementQuads(const HoElement& element, const KSourceRect& source, const HoPoint corners[4],
                  int32_t stepCount, std::vector<HoElementQuad>* quads);

// The wave's phase for an element: a number 0..65535 from the characters of the
// name of the element held by its hstretching_owner property, else of its own
// name, so that elements sharing an owner wave in step and a frame can be
// reproduced from run to run.
int32_t wavePhase(const HoElement& element);

// Whether the bounding box of the four corners covers the whole 1280×768 screen.
bool coversScreen(const HoPoint corners[4]);

// Whether `element` hides everything behind it: visible, opacity at least 1, an
// angle that rounds to 0, corners that cover the screen, the normal blend mode in
// its own image, and an occluder by its flag (the group "clipping"), by its image
// (the plain black or white interface image) or by a video without alpha.
bool hidesScreen(const HoElement& element);

// A one-shot particle effect outside any element's own emitter: the particle
// element whose system it uses, the scene it is drawn in, the target element
// that shapes it (or none) and the emit point. The emitter's own state (its
// particles, delays and emission) belongs to the particle layer.
struct HoParticleBurst {
    HoElement* particles = nullptr;
    HoScene* scene = nullptr;
    HoElement* target = nullptr;
    float x = 0, y = 0;
    bool looping = false;
    bool active = false;    // started
    bool emitting = false;  // has emission to come or live particles
};

class HoWorldRender {
public:
    explicit HoWorldRender(HoWorld& world) : world_(world) {}
    HoWorldRender(const HoWorldRender&) = delete;
    HoWorldRender& operator=(const HoWorldRender&) = delete;

    // ---- The frame ----

    // Whether this frame draws: the renderer is up with its window. Set by the
    // world at the start of each frame; false in headless runs.
    void beginFrame();
    bool drawing() const { return window_ != nullptr; }
    // Whether a scene is being drawn now (code called from drawing, such as a
    // Renderer function, may draw too).
    bool insideScene() const { return sceneDepth_ > 0; }
    KWindow* window() const { return window_; }

    // The play scene with its slots, the HUD, the zoom-zone slots and the over-HUD
    // scene: queued, culled and drawn from the topmost scene with an occluder.
    void drawPlayScenes();
    // Appends `scene` to the render list with its alpha and blackness and finds
    // its occluder (only when it is drawn fully opaque).
    void queueScene(HoScene* scene, float alpha, float blackness);
    // Queues a slot's scene while the slot is open at all, with the scene's
    // Zoom_alpha and Background_blackness_alpha following the slot's level.
    void queueSlot(const HoSceneSlot& slot);
    // The scenes of this frame, bottom first, and the index drawing starts at.
    const std::vector<HoScene*>& renderList() const { return renderList_; }
    int32_t startIndex() const { return startIndex_; }

    // Draws one scene with its render fields: its blackness, then its elements
    // from its first drawn element (or the last) to the nearest, then its bursts.
    // Ends with the batch flushed and the identity view.
    void drawScene(HoScene* scene);

    // ---- Particle bursts ----

    // Starts a burst of the particle element `particles` in `scene`, shaped by
    // `target` (or none), at (x, y), and appends it to the burst list. The
    // record stays valid until stepBursts or removeBursts drops it.
    HoParticleBurst* startBurst(HoElement* particles, HoScene* scene, HoElement* target, float x,
                                float y);
    // Once per logic step: ticks every burst, last first, and drops those that
    // no longer emit, whatever scene they belong to.
    void stepBursts();
    // The active, emitting bursts of `scene`, last first. A burst whose particle
    // system has no image takes its target's image into the system for good,
    // acquiring that texture, so the system holds a reference to what it draws.
    void drawBursts(HoScene* scene);
    // Drops every burst (a play-scene switch).
    void removeBursts();
    const std::vector<HoParticleBurst*>& bursts() const { return bursts_; }

private:
    struct ElementState;

    void drawElement(HoScene* scene, HoElement* element, ElementState& state);
    void useCamera(const HoScene* scene, const HoElement& element, ElementState& state);
    void useCrop(const HoScene* scene, const HoElement& element, ElementState& state);
    bool callRenderer(HoElement* element, float opacity);
    void drawImage(HoElement* element, float opacity);
    void drawElementQuad(const HoElement& element, const KSourceRect& source,
                         const HoPoint corners[4], float opacity);
    void applyView(const HoSceneView& view);
    void identityView();
    void clipOff();
    void flush();

    HoWorld& world_;
    KWindow* window_ = nullptr;
    bool clipping_ = false;
    int32_t sceneDepth_ = 0;
    std::vector<HoScene*> renderList_;
    int32_t startIndex_ = 0;
    std::vector<HoElementQuad> quads_;  // reused by every element
    std::vector<HoParticleBurst*> bursts_;
    // Burst records never move; dropped ones wait in the free list for reuse.
    HoBlockPool<HoParticleBurst> burstPool_{64};
    std::vector<HoParticleBurst*> freeBursts_;
};
