// KTexture: one GL texture of the sprite renderer with its sampling and blend state.
//
// Unless the caller gives a size, a texture is square, its side the smallest
// power of two of at least 4 that holds the image. An image smaller than its
// texture sits at the top-left corner with cleared pixels to its right and one
// cleared row (one cleared block row for DXT5 data) below it, so that filtering
// at its edges blends with transparent black rather than with whatever the
// memory held. Every KTexture is linked into one process-wide list
// so that all GL names can be released before the context goes; the objects
// themselves outlive contexts and are simply uploaded again.
//
// Main thread only; every call that touches GL needs the context current.
#pragma once

#include <cstdint>

// GL's values of the enums a KTexture stores, so that callers need no GL header.
enum KTextureFilter : int32_t { K_FILTER_NEAREST = 0x2600, K_FILTER_LINEAR = 0x2601 };
enum KTextureWrap : int32_t {
    K_WRAP_REPEAT = 0x2901,
    K_WRAP_CLAMP = 0x2900,
    K_WRAP_CLAMP_TO_EDGE = 0x812F,
};
enum KBlendFactor : int32_t {
    K_BLEND_ZERO = 0,
    K_BLEND_ONE = 1,
    K_BLEND_SRC_COLOR = 0x0300,
    K_BLEND_SRC_ALPHA = 0x0302,
    K_BLEND_ONE_MINUS_SRC_ALPHA = 0x0303,
    K_BLEND_DST_COLOR = 0x0306,
};
enum KTextureFormat : int32_t { K_FORMAT_RGBA = 0x1908, K_FORMAT_DXT5 = 0x83F3 };

class KTexture {
public:
    // Defaults as below; the texture joins the list of live textures.
    KTexture();
    // Releases the GL texture and leaves the list. Batches that still hold quads
    // of this texture draw them first.
    ~KTexture();
    KTexture(const KTexture&) = delete;
    KTexture& operator=(const KTexture&) = delete;

    // Reads the whole file through the virtual file system and decodes it; the
    // file's bytes are freed before returning. False when the file is missing
    // or decode fails.
    bool loadFile(const char* path);
    // Reads the file like loadFile but decodes only its header: the image fields
    // get the image's size and flags and no GL texture is made (any old one is
    // released). This is how a run without a renderer learns picture sizes. False
    // when the file is missing or its header does not decode.
    bool readSize(const char* path);
    // Releases the old texture, decodes `data` with the handler of the file
    // name's extension into the shared pixel buffer and uploads it at the
    // automatic size. False for an extension without a handler or a failed
    // decode; the texture then has no GL name and draws nothing.
    bool decode(const char* fileName, const uint8_t* data, uint32_t size);
    // Uploads width × height 32-bit pixels (0xAARRGGBB words, rows top to bottom)
    // at the automatic size; marks the texture uncompressed.
    bool uploadPixels(const uint32_t* pixels, uint32_t width, uint32_t height, bool withAlpha);
    // Uploads an image into a texture of textureWidth × textureHeight (0: the
    // smallest power of two of at least 4 that holds the image's larger side;
    // a zero height means the width). `pixels` are 32-bit words when
    // uploadUncompressed is set, else DXT5 blocks, ⌈w/4⌉·⌈h/4⌉ of 16 bytes.
    // A texture of the same size and format keeps its GL name. Afterwards no
    // texture is bound. False, with the texture unchanged, when there are no
    // pixels, a side would exceed 16384 or DXT5 blocks cannot be uploaded (no
    // compressed-texture entry point).
    bool upload(uint32_t textureWidth, const void* pixels, uint32_t imageWidth,
                uint32_t imageHeight, uint32_t textureHeight);
    // Deletes the GL texture (unbinding it when it is bound); the fields that
    // describe it go back to "none". The image fields stay.
    void release();
    // Blend functions of the text renderer's presets 0..5; other values change
    // nothing.
    void setBlendPreset(int32_t preset);

    // Filled by the decoder.
    uint32_t imageWidth = 0, imageHeight = 0;
    bool hasAlpha = false;
    bool uncompressed = true;     // 32-bit pixels rather than DXT5 blocks
    float width = 0, height = 0;  // the image size as floats

    // Copies of the decoder's flags that choose the GL format of the next upload.
    bool uploadUncompressed = true, uploadWithAlpha = false;
    int32_t filter = K_FILTER_NEAREST;  // minification and magnification
    int32_t blendSource = K_BLEND_SRC_ALPHA, blendDestination = K_BLEND_ONE_MINUS_SRC_ALPHA;
    int32_t wrap = K_WRAP_CLAMP;  // s and t
    bool tintEnabled = false;
    float tint[4] = {1, 1, 1, 1};  // multiplied into every vertex when enabled

    int64_t textureId = -1;                         // GL name, -1 none
    int32_t internalFormat = -1;                    // K_FORMAT_RGBA or K_FORMAT_DXT5, -1 none
    float allocatedWidth = 1, allocatedHeight = 1;  // size of the GL texture
    // Filter and wrap are applied at the next bind when set.
    bool filterDirty = true, wrapDirty = true;

    // Links of the list of live textures.
    KTexture* previousTexture = nullptr;
    KTexture* nextTexture = nullptr;
};

// Releases the GL name of every live texture (at window destruction, while the
// context still exists). The textures stay usable and may be uploaded again.
void releaseAllTextures();
// The live textures' list head, for walking with nextTexture.
KTexture* firstTexture();
