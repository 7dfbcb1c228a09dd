// The sprite renderer: the only code that calls OpenGL. Everything on screen is a
// textured or plain quad in logical pixels (1280×768, origin top left, y down);
// vertices go to GL with y' = H − y, H being the current flipping height.
//
// KTexture (ktexture.h) holds one GL texture with its sampling and blend state;
// KBatch (kbatch.h) collects quads of one texture and draws them with client
// arrays. This header holds the process-wide GL state cache and the calls the
// window and the frame make: driver queries, the GL set-up, viewport and view,
// clearing, fills, the clip rectangle and the resets. All of it belongs to the
// main thread, with the window's GL context current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KWindow;
class KBatch;

// What the driver reports, asked once when the context exists.
struct KDriverInfo {
    float version = 1;            // leading number of the version string (1 when none)
    std::string vendor;
    std::string renderer;
    std::string extensions;       // the extension string ("" when the driver gives none)
    bool hasExtensionString = false;
    int32_t maxTextureSize = 0;   // as reported (0 possible)
    bool compressedTextures = false;  // the compressed-texture upload entry point resolved
    int32_t edgeClamp = 0;        // 0 none, 1 SGIS extension, 2 core or EXT
};

// Resolves the GL entry points that are not part of OpenGL 1.1 (compressed
// texture upload) through `getProcAddress` (SDL_GL_GetProcAddress) and reads the
// driver's strings and limits. Call once after the context became current.
KDriverInfo loadDriver(void* (*getProcAddress)(const char* name));

// The fixed GL state of a new context: flat shading, no depth test, culling or
// lighting; projection 0..width × 0..height with depth −100..100; identity
// modelview.
void initGLState(int32_t logicalWidth, int32_t logicalHeight);
void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
// Projection over width × height with depth −100..100 and identity modelview
// (the frame draws its bars over the whole window this way).
void setProjection(int32_t width, int32_t height);
void clearScreen(float red, float green, float blue, float alpha);
// The scissor box in window pixels (GL's origin bottom left); disabled when
// `enabled` is false.
void setScissor(bool enabled, int32_t x, int32_t y, int32_t width, int32_t height);
// Waits until GL has finished drawing.
void finishGL();
// Reads the back buffer (window pixels, rows top to bottom) as 0xAARRGGBB words.
std::vector<uint32_t> readPixels(int32_t width, int32_t height);

// The view transform of the window: projection over the view size with depth
// −100..100, then translate (centreX, −centreY), translate to the middle of the
// view (half width and height in whole pixels), rotate by `angle` degrees about
// z, scale, translate back, translate (x, −y). With `clear`, clears the colour
// buffer with the window's clear colour first. A dirty scissor is restored
// first.
void setView(KWindow* window, float x, float y, float centreX, float centreY, float angle,
             float scaleX, float scaleY, bool clear);

// Forgets every cached state and sets the renderer's defaults for `window`
// (after creating the context or switching modes); the flipping height becomes
// the window's logical height.
void resetGLState(KWindow* window);
// Whether the renderer is up: resetGLState ran for a window whose context still
// exists. Without it textures are not uploaded.
bool rendererReady();
// The window the renderer draws into (the one resetGLState was given); null
// while the renderer is not up.
KWindow* rendererWindow();
// The window's context is about to go: releases the GL name of every texture and
// the arrays of every batch, and forgets the window (rendererReady becomes false).
void shutDownRenderer();
// After every buffer swap: forget the bound texture, texture scale and blend
// function; texturing off; colour white.
void resetFrameState();
// The flipping height H of vertex y coordinates (the window height while the
// frame draws its bars, the logical height otherwise).
void setFlipHeight(float height);
float flipHeight();

// An opaque rectangle in logical coordinates (any alpha is ignored).
void fillRect(float x0, float y0, float x1, float y1, float red, float green, float blue);
// The whole logical screen, blended; nothing when alpha ≤ 0.
void fillScreen(float red, float green, float blue, float alpha);
// Clips drawing to a rectangle in logical coordinates (clamped to the view and
// mapped into the game area), or ends clipping.
void setClipRect(bool enabled, float x0, float y0, float x1, float y1);

// The largest texture side an upload may ask for: what the current window's
// driver supports, at most 16384.
uint32_t largestTextureSide();

// Draw calls made since the counter was last reset (benchmarks and tests).
int64_t drawCallCount();
void resetDrawCallCount();

// ---- Shared by the renderer's own files (krender.cpp, ktexture.cpp, kbatch.cpp) ----

// The process-wide GL state cache. It lets the renderer skip calls that would
// set what GL already has; resetGLState and resetFrameState invalidate it.
struct KRenderCache {
    // Bound texture name, -1 none. Texturing and the texture-coordinate array
    // are on exactly while a texture is bound.
    int64_t boundTexture = -1;
    float textureScaleX = 1, textureScaleY = 1;  // allocated size of the bound texture
    int32_t blendSource = -1, blendDestination = -1;  // -1: not known
    bool colourNotWhite = false;
    // The client arrays GL draws from: a KBatch, kStaticArrays (the fills'
    // four vertices), or null when not known.
    const void* clientArrays = nullptr;
    KWindow* window = nullptr;
    float flipHeight = 768;
};
KRenderCache& renderCache();
extern const void* const kStaticArrays;

// Texturing and the texture-coordinate array off, no texture bound.
void unbindTexture();
// Blending on with this function (the call only when it differs from the cache).
void applyBlendFunction(int32_t source, int32_t destination);
// Counts one draw call.
void countDrawCall();
// Uploads DXT5 blocks into the bound texture through the compressed-texture
// entry point that loadDriver resolved; false (nothing done) when it is missing.
bool uploadCompressedDxt5(int32_t width, int32_t height, int32_t byteSize, const void* blocks);
