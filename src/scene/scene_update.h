// The per-step update of a scene: element timelines, keyframe tracks, fades and
// blends, hover factors, typing, the absolute transforms, corners and opacity,
// the "when" bodies, the scene's view and the depth sort; and the operations
// scripts start effects with (animate, fade, blend).
//
// Times are hundredths of a second. An element's idle loop is the part of its
// timeline at t >= 0 and runs whenever the scene steps; its animation segment is
// the part at t < 0 and moves only while an animation plays.
#pragma once

#include <cstdint>

#include "scene/element.h"

struct HoScene;

// Sine and cosine of an angle in degrees from the 65536-entry tables: the index
// is (int)(degrees * 182.04444) & 0xFFFF.
float tableSin(float degrees);
float tableCos(float degrees);

// One update step of the scene. When the scene is stepping (its script ran its
// update in this step, or it is being prepared) its step count rises and its
// element timelines advance. With `sort` the elements are sorted by depth
// afterwards. Ends by resetting the render fields and clearing stepping.
void stepScene(HoScene* scene, bool sort);

// The scene's view from its camera element, camera variables and zoom.
void computeSceneView(HoScene* scene);

// A scene point as shown on the screen through the scene's view (the view angle
// is not applied), and the inverse: a screen point in the scene's coordinates
// (the scene's Pointer_x and Pointer_y).
HoPoint sceneToScreen(const HoScene* scene, HoPoint point);
HoPoint screenToScene(const HoScene* scene, HoPoint point);

// Plays the animation segment from `from` to `to` (hundredths, 0 or below;
// positive values count as 0) at `speed` hundredths per step. Unless quiet, an
// animation into the segment adds the busy reason "ANIMATE".
void animateElement(HoElement* element, int32_t from, int32_t to, float speed, bool quiet,
                    const void* key);
// Fades the element in or out over `steps` steps (continuing from the same
// point when a fade is already running). A fade in shows the element at once.
void fadeElement(HoElement* element, bool fadeIn, int32_t steps, bool quiet, const void* key);
// Ends a running fade at once: counters 0; after a fade out the element is
// invisible and inactive.
void finishFade(HoElement* element);
// Blends the element's alpha value to 1 (in) or 0 (out) over `steps` steps.
void blendElement(HoElement* element, bool blendIn, int32_t steps, bool quiet, const void* key);

// Resets every element's positive timeline position to 0 (restarting its idle
// loop) and its hover factor to 0; done when a scene opens.
void restartIdleLoops(HoScene* scene);

// The source rectangle of the sprite-sheet frame an image shows at time `t`
// (hundredths, rounded half away from zero), for a texture of the given size.
struct HoFrameRect {
    float x = 0, y = 0, width = 0, height = 0;
};
HoFrameRect selectFrame(const HoImageRef& image, float textureWidth, float textureHeight, float t);
