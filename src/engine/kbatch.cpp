// KBatch: filling the vertex arrays and drawing them, binding textures, the list of batches.
#include "engine/kbatch.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "engine/krender.h"
#include "engine/ktexture.h"

namespace {

// Head of a doubly linked list of every live batch; the constructor pushes at the front and the
// destructor unlinks.
KBatch* liveBatches = nullptr;

// GL_QUADS takes four vertices per quad, so room is always reserved in steps of four.
constexpr int32_t kQuadVertices = 4;
constexpr float kWhite[4] = {1, 1, 1, 1};

struct BlendPair {
    int32_t source, destination;
};
// Indexed by KBlendMode.
constexpr BlendPair kBlendModes[] = {
    {K_BLEND_SRC_ALPHA, K_BLEND_ONE_MINUS_SRC_ALPHA},
    {K_BLEND_SRC_ALPHA, K_BLEND_ONE},
    {K_BLEND_ZERO, K_BLEND_SRC_COLOR},
};

// Any value other than additive or multiply becomes normal, so unknown modes draw with the normal
// blend pair.
int32_t knownBlendMode(int32_t mode) {
    return mode == K_BLEND_MODE_ADDITIVE || mode == K_BLEND_MODE_MULTIPLY ? mode
                                                                          : K_BLEND_MODE_NORMAL;
}

// GL would keep reading freed arrays if the cache still named them current.
void forgetClientArrays(const KBatch* batch) {
    if (renderCache().clientArrays == batch) renderCache().clientArrays = nullptr;
}

// Texture-coordinate and colour pointers are re-issued only when a different batch's arrays were
// current; the vertex pointer is set on every flush.
void useClientArrays(const KBatch& batch) {
    KRenderCache& cache = renderCache();
    if (cache.clientArrays == &batch) return;
    glEnableClientState(GL_COLOR_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, batch.textureCoordinates.get());
    glColorPointer(4, GL_FLOAT, 0, batch.colours.get());
    cache.clientArrays = &batch;
}

// Binds the texture (texturing off for a texture without a GL name) and applies
// its pending filter and wrap.
void applyTexture(KTexture& texture) {
    KRenderCache& cache = renderCache();
    if (texture.textureId == -1) {
        unbindTexture();
        return;
    }
    if (texture.textureId != cache.boundTexture) {
        // Texture state is enabled only when coming from the unbound state (-1), which
        // unbindTexture restores.
        if (cache.boundTexture == -1) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glEnable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_RECTANGLE_ARB);
        }
        glBindTexture(GL_TEXTURE_2D, GLuint(texture.textureId));
        cache.boundTexture = texture.textureId;
        cache.textureScaleX = texture.allocatedWidth;
        cache.textureScaleY = texture.allocatedHeight;
    }
    // Filter and wrap changes are applied lazily and only after the bind, so they reach this
    // texture's GL object.
    if (texture.filterDirty) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, texture.filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, texture.filter);
        texture.filterDirty = false;
    }
    if (texture.wrapDirty) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, texture.wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, texture.wrap);
        texture.wrapDirty = false;
    }
}

void applyColour(const KTexture& texture) {
    KRenderCache& cache = renderCache();
    // The cache records a non-white current colour so that white is restored only after a tint was
    // actually set.
    if (texture.tintEnabled) {
        glColor4fv(texture.tint);
        cache.colourNotWhite = true;
    } else if (cache.colourNotWhite) {
        glColor4f(1, 1, 1, 1);
        cache.colourNotWhite = false;
    }
}

}  // namespace

KBatch::KBatch() {
    nextBatch = liveBatches;
    if (liveBatches) liveBatches->previousBatch = this;
    liveBatches = this;
}

// The cache is cleared first so it never names this object's arrays after they are freed.
KBatch::~KBatch() {
    forgetClientArrays(this);
    if (previousBatch) previousBatch->nextBatch = nextBatch;
    if (nextBatch) nextBatch->previousBatch = previousBatch;
    if (liveBatches == this) liveBatches = nextBatch;
}

// A negative count becomes zero, and zero frees all arrays. Each vertex holds 2 position, 2
// texture and 4 colour floats, and any unflushed vertices are dropped.
void KBatch::setCapacity(int32_t vertices) {
    forgetClientArrays(this);
    capacity = vertices > 0 ? vertices : 0;
    positions = capacity ? std::make_unique<float[]>(size_t(capacity) * 2) : nullptr;
    textureCoordinates = capacity ? std::make_unique<float[]>(size_t(capacity) * 2) : nullptr;
    colours = capacity ? std::make_unique<float[]>(size_t(capacity) * 4) : nullptr;
    count = 0;
    begun = false;
}

// The allocated size is cached for the texture-coordinate division; `newTexture` must not be null.
void KBatch::begin(KTexture* newTexture) {
    texture = newTexture;
    textureWidth = newTexture->allocatedWidth;
    textureHeight = newTexture->allocatedHeight;
    count = 0;
    begun = true;
}

// With nothing pending, flush only ends the batch. Otherwise it sets arrays, texture, blend and
// colour before drawing `count` vertices.
void KBatch::flush() {
    if (!begun || count == 0) {
        begun = false;
        return;
    }
    useClientArrays(*this);
    applyTexture(*texture);
    applyBlendFunction(texture->blendSource, texture->blendDestination);
    applyColour(*texture);
    glVertexPointer(2, GL_FLOAT, 0, positions.get());
    glDrawArrays(GL_QUADS, 0, count);
    countDrawCall();
    count = 0;
    begun = false;
}

// With capacity 8 and count 8, adding a quad needs 12, so the batch draws and restarts on the same
// texture. A capacity below 4 can never hold a quad, so it refuses.
bool KBatch::makeRoom() {
    if (count + kQuadVertices <= capacity) return true;
    if (capacity < kQuadVertices) return false;
    KTexture* same = texture;
    flush();
    begin(same);
    return true;
}

// The half-texel offset with division by the allocated size means a source x of 32.5 in a 64-wide
// texture becomes 0.5.
void KBatch::addVertex(KPoint source, float x, float y, const float colour[4]) {
    positions[count * 2] = x;
    positions[count * 2 + 1] = y;
    textureCoordinates[count * 2] = (source.x - 0.5f) / textureWidth;
    textureCoordinates[count * 2 + 1] = (source.y - 0.5f) / textureHeight;
    for (int32_t i = 0; i < 4; i++) colours[count * 4 + i] = colour[i];
    count++;
}

void KBatch::addQuad(const KPoint source[4], const KPoint destination[4]) {
    if (!begun || !makeRoom()) return;
    const float* colour = texture->tintEnabled ? texture->tint : kWhite;
    // Y is flipped; with a flip height of 600, destination y 10 becomes 590.
    const float h = flipHeight();
    for (int32_t i = 0; i < kQuadVertices; i++) {
        addVertex(source[i], destination[i].x, h - destination[i].y, colour);
    }
}

void KBatch::addScaledQuad(const KSourceRect& source, float x, float y, float scale, float alpha,
                           float centreX, float centreY) {
    if (alpha <= 0 || scale <= 0 || !begun || !makeRoom()) return;
    const float w = source.x1 - source.x0, h = source.y1 - source.y0;
    // Scaling is about an anchor at the rectangle's centre plus the given offset. For w=100,
    // centre 0, x=0 and scale 2, the anchor is 50, left is -50 and right is 150, so the anchor
    // stays at 50.
    const float ax = w / 2 + centreX, ay = h / 2 + centreY;
    const float left = ax + x - ax * scale, top = ay + y - ay * scale;
    const float right = left + w * scale, bottom = top + h * scale;
    const float* tint = texture->tint;
    // `alpha` multiplies the tint's alpha, or stands alone when there is no tint.
    const float colour[4] = {texture->tintEnabled ? tint[0] : 1, texture->tintEnabled ? tint[1] : 1,
                             texture->tintEnabled ? tint[2] : 1,
                             texture->tintEnabled ? tint[3] * alpha : alpha};
    const float flip = flipHeight();
    addVertex({source.x0, source.y0}, left, flip - top, colour);
    addVertex({source.x1, source.y0}, right, flip - top, colour);
    addVertex({source.x1, source.y1}, right, flip - bottom, colour);
    addVertex({source.x0, source.y1}, left, flip - bottom, colour);
}

// A changed pair flushes the old vertices first. The chosen blend factors are stored on the
// texture, where flush reads them, and a null texture leaves the batch ended.
void bindTexture(KBatch& batch, KTexture* texture, int32_t blendMode) {
    const int32_t mode = knownBlendMode(blendMode);
    if (texture == batch.current.texture && mode == batch.current.blendMode) {
        // A flush for a clip rectangle or a fill ended the batch; the pair is
        // still the one to draw with.
        if (texture && !batch.begun) batch.begin(texture);
        return;
    }
    batch.flush();
    batch.current = {texture, mode};
    if (!texture) return;
    texture->blendSource = kBlendModes[mode].source;
    texture->blendDestination = kBlendModes[mode].destination;
    batch.begin(texture);
}

// Only the arrays are freed; each batch stays in the list.
void freeAllBatches() {
    for (KBatch* batch = liveBatches; batch; batch = batch->nextBatch) batch->setCapacity(0);
}

// Pending vertices are drawn first. Clearing `current` stops a later bindTexture with the same
// pointer from being taken as unchanged.
void forgetTexture(const KTexture* texture) {
    for (KBatch* batch = liveBatches; batch; batch = batch->nextBatch) {
        if (batch->texture == texture) {
            batch->flush();
            batch->texture = nullptr;
            batch->begun = false;
        }
        if (batch->current.texture == texture) batch->current = {};
    }
}
