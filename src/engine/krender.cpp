// The sprite renderer's GL set-up, state cache, fills, clip rectangle and resets.
//
// The cache mirrors the few GL states the renderer changes often (bound
// texture, blend function, client arrays, current colour) so that repeated
// draws with the same state make no calls. It is only ever a copy: whenever GL
// may have been changed behind its back (a new context, a mode switch, a buffer
// swap) the resets forget it and set GL to known values again.
#include "engine/krender.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/kbatch.h"
#include "engine/ktexture.h"
#include "engine/kwindow.h"

namespace {

// The only copy of the cached GL state. resetGLState and shutDownRenderer replace it wholesale
// with a default value, and rendererReady goes by its window pointer.
KRenderCache cache;
// Raised by countDrawCall after each glDrawArrays of a fill; it is read and zeroed through
// drawCallCount and resetDrawCallCount.
int64_t drawCalls = 0;
// Looked up once in loadDriver. It stays null when the driver has no such entry point, and
// uploadCompressedDxt5 then refuses to upload.
PFNGLCOMPRESSEDTEXIMAGE2DARBPROC compressedTexImage2D = nullptr;

// The fills' four vertices (a triangle strip) and their unused texture
// coordinates; GL reads them through the client arrays.
float staticVertices[8];
// Nothing here writes these, so as static storage they stay zero. They exist only so the texture
// coordinate pointer has somewhere valid to point.
float staticTexCoords[8];

// glGetString may return null, for example without a current context. Null becomes an empty string
// so that strtof and std::string get a valid pointer.
const char* glText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

// The leading number of a version string ("4.5 (Compatibility Profile) Mesa"),
// 1 when it has none.
float leadingVersion(const char* text) {
    // Example: "4.5 (Compatibility Profile) Mesa" parses as 4.5. For "" or text without a leading
    // number, strtof leaves end at text, so the result is 1.
    char* end = nullptr;
    const float version = std::strtof(text, &end);
    return end == text ? 1.0f : version;
}

void useStaticArrays() {
    // The pointer comparison skips the GL calls while the fill arrays are still bound. The colour
    // array is disabled so that the colour set by glColor4f applies to every vertex.
    if (cache.clientArrays == kStaticArrays) return;
    glDisableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, staticVertices);
    glTexCoordPointer(2, GL_FLOAT, 0, staticTexCoords);
    cache.clientArrays = kStaticArrays;
}

void setColour(float red, float green, float blue, float alpha) {
    glColor4f(red, green, blue, alpha);
    // The cache can then tell whether the GL colour is plain white without querying GL.
    cache.colourNotWhite = !(red == 1 && green == 1 && blue == 1 && alpha == 1);
}

// Draws the opaque or blended rectangle of fillRect and fillScreen.
void fillQuad(float x0, float y0, float x1, float y1, float red, float green, float blue,
              float alpha) {
    // Fills are never textured and always use normal blending, so fillRect's alpha of 1 draws an
    // opaque rectangle.
    unbindTexture();
    applyBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    setColour(red, green, blue, alpha);
    useStaticArrays();
    const float h = cache.flipHeight;
    // The strip order is top-left, top-right, bottom-left, bottom-right, with y flipped. Example:
    // with flipHeight 768, y0 0 and y1 100 become GL y 768 and 668. GL reads staticVertices at
    // draw time, so writing them just before glDrawArrays is enough.
    const float corners[8] = {x0, h - y0, x1, h - y0, x0, h - y1, x1, h - y1};
    std::memcpy(staticVertices, corners, sizeof corners);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    countDrawCall();
}

// Puts the scissor back to the game area after a clip rectangle changed it: the
// test stays on while letterboxing so that nothing is drawn into the bars.
void restoreScissor(KWindow* window) {
    // This does nothing unless setClipRect marked the scissor dirty, and it accepts a null window.
    if (!window || !window->scissorDirty) return;
    const KScreenGeometry& g = window->geometry;
    setScissor(g.letterboxing, g.gameAreaX, g.gameAreaY, g.gameAreaWidth, g.gameAreaHeight);
    window->scissorDirty = false;
}

// Limits a value to 0..high. Example: with high 800, -5 gives 0 and 900 gives 800.
float clampTo(float value, float high) { return value < 0 ? 0 : (value > high ? high : value); }

}  // namespace

// Identifies the fill arrays by the address of staticVertices, which is compared with
// cache.clientArrays.
const void* const kStaticArrays = staticVertices;

KRenderCache& renderCache() { return cache; }

// Needs the GL context current, because every query goes through glGet calls.
KDriverInfo loadDriver(void* (*getProcAddress)(const char* name)) {
    KDriverInfo info;
    info.version = leadingVersion(glText(GL_VERSION));
    info.vendor = glText(GL_VENDOR);
    info.renderer = glText(GL_RENDERER);
    // This is the raw pointer rather than glText, so that a null list can be told apart from an
    // empty one.
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    info.hasExtensionString = extensions != nullptr;
    info.extensions = extensions ? extensions : "";
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    info.maxTextureSize = maxSize;
    compressedTexImage2D = reinterpret_cast<PFNGLCOMPRESSEDTEXIMAGE2DARBPROC>(
        getProcAddress("glCompressedTexImage2DARB"));
    info.compressedTextures = compressedTexImage2D != nullptr;
    // With no extension string, edgeClamp keeps its default even on GL 1.2 or later. find is a
    // substring search, so a listed name that begins with the same text also counts.
    if (info.hasExtensionString) {
        const auto listed = [&](const char* name) {
            return info.extensions.find(name) != std::string::npos;
        };
        if (info.version >= 1.2f || listed("GL_EXT_texture_edge_clamp")) {
            info.edgeClamp = 2;
        } else if (listed("GL_SGIS_texture_edge_clamp")) {
            info.edgeClamp = 1;
        }
    }
    return info;
}

void initGLState(int32_t logicalWidth, int32_t logicalHeight) {
    glShadeModel(GL_FLAT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    setProjection(logicalWidth, logicalHeight);
}

void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    glViewport(x, y, width, height);
}

void setProjection(int32_t width, int32_t height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // GL y grows upward from 0 at the bottom, which is why other code flips logical y against
    // flipHeight.
    glOrtho(0, width, 0, height, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void clearScreen(float red, float green, float blue, float alpha) {
    glClearColor(red, green, blue, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
}

void setScissor(bool enabled, int32_t x, int32_t y, int32_t width, int32_t height) {
    glScissor(x, y, width, height);
    if (enabled) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void finishGL() { glFinish(); }

std::vector<uint32_t> readPixels(int32_t width, int32_t height) {
    // glReadPixels returns the bottom row first. The loop reverses the rows so that row 0 is the
    // top: with height 3, output row 0 copies source row 2.
    std::vector<uint32_t> bottomUp(size_t(width) * height);
    // Pixels are 4 bytes, so alignment 4 leaves no padding between rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bottomUp.data());
    std::vector<uint32_t> rows(bottomUp.size());
    for (int32_t y = 0; y < height; y++) {
        std::memcpy(&rows[size_t(y) * width], &bottomUp[size_t(height - 1 - y) * width],
                    size_t(width) * sizeof(uint32_t));
    }
    return rows;
}

// window must not be null: restoreScissor tolerates null, but the geometry read below does not.
// Calling this also drops any clip rectangle.
void setView(KWindow* window, float x, float y, float centreX, float centreY, float angle,
             float scaleX, float scaleY, bool clear) {
    restoreScissor(window);
    const KScreenGeometry& g = window->geometry;
    if (clear) {
        clearScreen(window->clearColor[0], window->clearColor[1], window->clearColor[2],
                    window->clearColor[3]);
    }
    setProjection(g.viewWidth, g.viewHeight);
    // The halves use integer division, so a view width of 801 gives 400.
    const float halfWidth = float(g.viewWidth / 2);
    const float halfHeight = float(g.viewHeight / 2);
    // Fixed-function GL applies these to vertices in reverse order. Vertices move by (x, -y), then
    // around the view centre they are scaled and rotated, and finally they shift by the centre
    // offset. y is negated because logical y grows downward.
    glTranslatef(centreX, -centreY, 0);
    glTranslatef(halfWidth, halfHeight, 0);
    glRotatef(angle, 0, 0, 1);
    glScalef(scaleX, scaleY, 1);
    glTranslatef(-halfWidth, -halfHeight, 0);
    glTranslatef(x, -y, 0);
}

void resetGLState(KWindow* window) {
    // Every state the cache tracks is then set explicitly, so the cache and GL agree afterwards.
    cache = KRenderCache{};
    cache.window = window;
    if (window) cache.flipHeight = float(window->geometry.logicalHeight);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glShadeModel(GL_FLAT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, staticVertices);
    glTexCoordPointer(2, GL_FLOAT, 0, staticTexCoords);
    cache.clientArrays = kStaticArrays;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    cache.blendSource = GL_SRC_ALPHA;
    cache.blendDestination = GL_ONE_MINUS_SRC_ALPHA;
    setColour(1, 1, 1, 1);
}

bool rendererReady() { return cache.window != nullptr; }

KWindow* rendererWindow() { return cache.window; }

// Textures and batch arrays are freed before the cache, and with it the window pointer, is
// cleared.
void shutDownRenderer() {
    releaseAllTextures();
    freeAllBatches();
    cache = KRenderCache{};
}

void resetFrameState() {
    // -1 matches no texture and no blend factor. The next bind or applyBlendFunction therefore
    // issues its GL call instead of trusting the stale cache.
    cache.boundTexture = -1;
    cache.textureScaleX = cache.textureScaleY = 1;
    cache.blendSource = cache.blendDestination = -1;
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    setColour(1, 1, 1, 1);
}

void setFlipHeight(float height) { cache.flipHeight = height; }
float flipHeight() { return cache.flipHeight; }

void fillRect(float x0, float y0, float x1, float y1, float red, float green, float blue) {
    fillQuad(x0, y0, x1, y1, red, green, blue, 1);
}

void fillScreen(float red, float green, float blue, float alpha) {
    if (alpha <= 0) return;
    // These sizes are used only when there is no window.
    float width = 1280, height = 768;
    if (cache.window) {
        width = float(cache.window->geometry.logicalWidth);
        height = float(cache.window->geometry.logicalHeight);
    }
    fillQuad(0, 0, width, height, red, green, blue, alpha);
}

// The box is computed in whole pixels: logical coordinates are truncated, then
// scaled into the game area with integer division.
void setClipRect(bool enabled, float x0, float y0, float x1, float y1) {
    // Example: view 800×600 and game area 1600×1200 at (0, 0). A clip of x 10..110 and y 20..70
    // gives left 20 and right 220, glBottom 1200−140 = 1060 and glTop 1200−40 = 1160, so the
    // scissor is (20, 1060, 200, 100).
    KWindow* window = cache.window;
    if (!window) return;
    if (!enabled) {
        restoreScissor(window);
        return;
    }
    const KScreenGeometry& g = window->geometry;
    const auto vw = float(g.viewWidth), vh = float(g.viewHeight);
    const auto left = int32_t(clampTo(x0, vw)), right = int32_t(clampTo(x1, vw));
    const auto top = int32_t(clampTo(y0, vh)), bottom = int32_t(clampTo(y1, vh));
    const int32_t windowLeft = left * g.gameAreaWidth / g.viewWidth + g.gameAreaX;
    const int32_t windowRight = right * g.gameAreaWidth / g.viewWidth + g.gameAreaX;
    const int32_t glBottom =
        g.gameAreaY + g.gameAreaHeight - bottom * g.gameAreaHeight / g.viewHeight;
    const int32_t glTop = g.gameAreaY + g.gameAreaHeight - top * g.gameAreaHeight / g.viewHeight;
    setScissor(true, windowLeft, glBottom, windowRight - windowLeft, glTop - glBottom);
    // The flag makes the next setView, or a disabling call, restore the game-area scissor.
    window->scissorDirty = true;
}

uint32_t largestTextureSide() {
    constexpr uint32_t kLargest = 16384;
    const int32_t reported = cache.window != nullptr ? cache.window->driver.maxTextureSize : 0;
    // The driver's value is capped at 16384. With no window, or a reported value of 0 or less, the
    // result is 16384.
    return reported > 0 ? std::min(uint32_t(reported), kLargest) : kLargest;
}

int64_t drawCallCount() { return drawCalls; }
void resetDrawCallCount() { drawCalls = 0; }
void countDrawCall() { drawCalls++; }

void unbindTexture() {
    // The scale resets even when no texture is bound, and the early return saves only the GL
    // calls.
    cache.textureScaleX = cache.textureScaleY = 1;
    if (cache.boundTexture == -1) return;
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    cache.boundTexture = -1;
}

void applyBlendFunction(int32_t source, int32_t destination) {
    // Blending is enabled on every call; only the blend function is cached.
    glEnable(GL_BLEND);
    if (source == cache.blendSource && destination == cache.blendDestination) return;
    glBlendFunc(GLenum(source), GLenum(destination));
    cache.blendSource = source;
    cache.blendDestination = destination;
}

bool uploadCompressedDxt5(int32_t width, int32_t height, int32_t byteSize, const void* blocks) {
    if (!compressedTexImage2D) return false;
    // The upload goes to level 0 of whatever GL_TEXTURE_2D is bound. DXT5 uses 16 bytes per 4×4
    // block, so 64×64 needs 16×16×16 = 4096 bytes.
    compressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, width, height, 0,
                         byteSize, blocks);
    return true;
}
