// KBatch: collects quads of one texture and blend state and draws them with one GL call.
//
// A batch is either not begun (quads are dropped) or begun with one texture;
// quads accumulate until the texture or blend mode changes, the arrays are full
// or the owner flushes. Vertices are stored ready for GL: positions already
// flipped (y' = H − y), texture coordinates divided by the texture's allocated
// size, one RGBA colour per vertex. Every batch is linked into one
// process-wide list so that the window can free all arrays when it goes.
//
// Main thread only; flushing needs the GL context current.
#pragma once

#include <cstdint>
#include <memory>

class KTexture;

struct KPoint {
    float x, y;
};

// A rectangle of texture pixels by its edges: left, top, right, bottom.
struct KSourceRect {
    float x0, y0, x1, y1;
};

// The texture and blend mode a batch's owner draws with now (see bindTexture).
struct KBatchTarget {
    KTexture* texture = nullptr;
    int32_t blendMode = 0;
};

class KBatch {
public:
    // Joins the list of batches, with no arrays (capacity 0) until setCapacity.
    KBatch();
    ~KBatch();
    KBatch(const KBatch&) = delete;
    KBatch& operator=(const KBatch&) = delete;

    // Frees and reallocates the arrays for `vertices` vertices (4 per quad)
    // and empties the batch (pending quads are dropped, not begun).
    void setCapacity(int32_t vertices);
    // Starts collecting quads of `texture` (not null), caching its allocated size.
    void begin(KTexture* texture);
    // Draws the pending quads, if any, and ends the batch (not begun).
    void flush();
    // A quad with explicit corners, in the order top-left, top-right,
    // bottom-right, bottom-left: `source` in texture pixels increased by 0.5,
    // `destination` in logical pixels. Coloured by the texture's tint when that
    // is enabled, else white. Dropped when the batch is not begun; a full batch
    // is flushed and begun again with the same texture first.
    void addQuad(const KPoint source[4], const KPoint destination[4]);
    // An axis-aligned quad of the source rectangle's size times `scale`, scaled
    // about the rectangle's centre moved by (centreX, centreY), at (x, y)
    // (text glyphs). Colour: the tint with its alpha times `alpha` when the tint
    // is enabled, else white with `alpha`. Nothing when alpha ≤ 0, scale ≤ 0 or
    // the batch is not begun.
    void addScaledQuad(const KSourceRect& source, float x, float y, float scale, float alpha,
                       float centreX, float centreY);

    int32_t capacity = 0;                         // vertices
    std::unique_ptr<float[]> positions;           // x, y per vertex (GL coordinates)
    std::unique_ptr<float[]> textureCoordinates;  // s, t per vertex
    std::unique_ptr<float[]> colours;             // r, g, b, a per vertex
    bool begun = false;
    KTexture* texture = nullptr;                // of the pending quads
    float textureWidth = 1, textureHeight = 1;  // its allocated size
    int32_t count = 0;                          // pending vertices

    // What bindTexture made current.
    KBatchTarget current;

    // Links of the list of batches.
    KBatch* previousBatch = nullptr;
    KBatch* nextBatch = nullptr;

private:
    // Room for one more quad: flushes and begins again when full; false when
    // there is no room at all (no arrays).
    bool makeRoom();
    // Writes one vertex at index `count` and advances.
    void addVertex(KPoint source, float x, float y, const float colour[4]);
};

// Game drawing's blend modes: 1 additive (source alpha, one), 2 multiplicative
// (zero, source colour), anything else normal (source alpha, one minus source
// alpha).
enum KBlendMode : int32_t {
    K_BLEND_MODE_NORMAL = 0,
    K_BLEND_MODE_ADDITIVE = 1,
    K_BLEND_MODE_MULTIPLY = 2,
};

// Makes `texture` with `blendMode` current for `batch`. When the pair differs
// from the batch's current one, pending quads are drawn first, the texture's
// blend fields are set from the mode and the batch begins with it; binding null
// leaves the batch not begun, so quads are dropped until a texture is bound.
// Binding the current pair again only begins the batch again if a flush ended
// it.
void bindTexture(KBatch& batch, KTexture* texture, int32_t blendMode);

// Frees the arrays of every batch (at window destruction); they stay empty
// until setCapacity.
void freeAllBatches();

// A texture is going away: batches holding its quads draw them now, and no
// batch keeps it as its texture or current pair.
void forgetTexture(const KTexture* texture);
