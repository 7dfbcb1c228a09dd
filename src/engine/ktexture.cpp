// KTexture: decoding, uploading and releasing GL textures, and the list of live textures.
#include "engine/ktexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "engine/image_handler.h"
#include "engine/kbatch.h"
#include "engine/krender.h"
#include "engine/ksystem.h"
#include "engine/resource_archive.h"

static_assert(K_FILTER_NEAREST == GL_NEAREST && K_FILTER_LINEAR == GL_LINEAR);
static_assert(K_WRAP_REPEAT == GL_REPEAT && K_WRAP_CLAMP == GL_CLAMP &&
              K_WRAP_CLAMP_TO_EDGE == GL_CLAMP_TO_EDGE);
static_assert(K_BLEND_ZERO == GL_ZERO && K_BLEND_ONE == GL_ONE &&
              K_BLEND_SRC_COLOR == GL_SRC_COLOR && K_BLEND_SRC_ALPHA == GL_SRC_ALPHA &&
              K_BLEND_ONE_MINUS_SRC_ALPHA == GL_ONE_MINUS_SRC_ALPHA &&
              K_BLEND_DST_COLOR == GL_DST_COLOR);
static_assert(K_FORMAT_RGBA == GL_RGBA && K_FORMAT_DXT5 == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);

namespace {

KTexture* liveTextures = nullptr;

// Images that do not fill their texture are copied here first; it only grows.
std::vector<uint32_t> scratch;

// No GL the renderer runs on offers larger textures (see largestTextureSide);
// the bound also keeps a long, thin image from asking for an absurd square
// scratch buffer.
constexpr uint32_t kLargestTextureSide = 16384;

constexpr uint32_t kBlockBytes = 16;  // one DXT5 block of 4×4 pixels

struct BlendPair {
    int32_t source, destination;
};
// The text renderer's presets, by number.
constexpr BlendPair kBlendPresets[] = {
    {K_BLEND_SRC_ALPHA, K_BLEND_ONE},                  // 0
    {K_BLEND_SRC_ALPHA, K_BLEND_ONE_MINUS_SRC_ALPHA},  // 1
    {K_BLEND_ONE, K_BLEND_ONE_MINUS_SRC_ALPHA},        // 2
    {K_BLEND_ZERO, K_BLEND_ONE_MINUS_SRC_ALPHA},       // 3
    {K_BLEND_SRC_ALPHA, K_BLEND_ONE},                  // 4
    {K_BLEND_ZERO, K_BLEND_SRC_COLOR},                 // 5
};

// The smallest power of two of at least 4 that is at least `side`.
uint32_t automaticSide(uint32_t side) {
    uint32_t texture = 4;
    while (texture < side && texture <= kLargestTextureSide) texture *= 2;
    return texture;
}

// Copies `rows` rows of `rowBytes` from `source` (packed) into the scratch
// buffer with rows of `textureRowBytes`, clearing the rest of every row and the
// row after the last; returns the scratch buffer.
const void* copyToScratch(const void* source, size_t rowBytes, size_t rows, size_t textureRowBytes,
                          size_t textureRows) {
    const size_t words = (textureRowBytes * textureRows + 3) / 4;
    if (scratch.size() < words) scratch.resize(words);
    auto* target = reinterpret_cast<uint8_t*>(scratch.data());
    const auto* from = static_cast<const uint8_t*>(source);
    const size_t copied = std::min(rowBytes, textureRowBytes);
    const size_t copiedRows = std::min(rows, textureRows);
    for (size_t y = 0; y < copiedRows; y++) {
        std::memcpy(target + y * textureRowBytes, from + y * rowBytes, copied);
        std::memset(target + y * textureRowBytes + copied, 0, textureRowBytes - copied);
    }
    if (copiedRows < textureRows)
        std::memset(target + copiedRows * textureRowBytes, 0, textureRowBytes);
    return scratch.data();
}

uint32_t blocks(uint32_t side) { return (side + 3) / 4; }

// GL's texture image for the bound texture: a new one, or new contents of the
// existing one of the same size and format. False when DXT5 blocks cannot be
// uploaded.
bool sendPixels(bool replace, bool compressed, uint32_t width, uint32_t height, const void* data) {
    if (compressed) {
        // A compressed image is replaced by specifying it again on the same name.
        const auto bytes = int32_t(blocks(width) * blocks(height) * kBlockBytes);
        return uploadCompressedDxt5(int32_t(width), int32_t(height), bytes, data);
    }
    if (replace) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, data);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(width), GLsizei(height), 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, data);
    }
    return true;
}

// The pixels as GL gets them: the caller's when they fill the texture, else a
// padded copy in the scratch buffer.
const void* paddedPixels(bool compressed, const void* pixels, uint32_t sourceWidth,
                         uint32_t sourceHeight, uint32_t textureWidth, uint32_t textureHeight) {
    if (textureWidth == sourceWidth && textureHeight == sourceHeight) return pixels;
    if (compressed) {
        return copyToScratch(pixels, blocks(sourceWidth) * kBlockBytes, blocks(sourceHeight),
                             blocks(textureWidth) * kBlockBytes, blocks(textureHeight));
    }
    return copyToScratch(pixels, size_t(sourceWidth) * 4, sourceHeight, size_t(textureWidth) * 4,
                         textureHeight);
}

// A new GL texture holding `data`, left bound; 0 when the pixels could not be
// sent. The identity modelview is in place while it is made.
GLuint createTexture(bool compressed, uint32_t width, uint32_t height, const void* data) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const bool sent = sendPixels(false, compressed, width, height, data);
    glPopMatrix();
    if (sent) return name;
    glDeleteTextures(1, &name);
    return 0;
}

// The image fields of `texture` from what a decode found out; the next upload
// takes the decoder's format.
void describeImage(KTexture& texture, const KImageInfo& info) {
    texture.imageWidth = info.width;
    texture.imageHeight = info.height;
    texture.hasAlpha = info.hasAlpha;
    texture.uncompressed = info.uncompressed;
    texture.width = float(info.width);
    texture.height = float(info.height);
    texture.uploadUncompressed = info.uncompressed;
    texture.uploadWithAlpha = info.hasAlpha;
}

}  // namespace

KTexture::KTexture() {
    nextTexture = liveTextures;
    if (liveTextures) liveTextures->previousTexture = this;
    liveTextures = this;
}

KTexture::~KTexture() {
    forgetTexture(this);
    release();
    if (previousTexture) previousTexture->nextTexture = nextTexture;
    if (nextTexture) nextTexture->previousTexture = previousTexture;
    if (liveTextures == this) liveTextures = nextTexture;
}

bool KTexture::loadFile(const char* path) {
    KResourceBuffer file;
    if (!loadResource(path, &file)) return false;
    return decode(path, file.data.get(), file.size);
}

bool KTexture::readSize(const char* path) {
    release();
    KResourceBuffer file;
    if (!loadResource(path, &file)) return false;
    KImageHandler* handler = imageHandler(chooseImageHandler(path));
    KImageInfo info;
    if (!handler || !handler->decode({file.data.get(), file.size}, &info, {})) return false;
    describeImage(*this, info);
    return true;
}

bool KTexture::decode(const char* fileName, const uint8_t* data, uint32_t size) {
    release();
    KImageHandler* handler = imageHandler(chooseImageHandler(fileName));
    if (!handler) return false;
    KImageInfo info;
    const std::span<uint32_t> pixels = sharedPixelBuffer();
    if (!handler->decode({data, size}, &info, pixels)) return false;
    describeImage(*this, info);
    return upload(0, pixels.data(), imageWidth, imageHeight, 0);
}

bool KTexture::uploadPixels(const uint32_t* pixels, uint32_t pixelsWidth, uint32_t pixelsHeight,
                            bool withAlpha) {
    imageWidth = pixelsWidth;
    imageHeight = pixelsHeight;
    width = float(pixelsWidth);
    height = float(pixelsHeight);
    hasAlpha = uploadWithAlpha = withAlpha;
    uncompressed = uploadUncompressed = true;
    return upload(0, pixels, pixelsWidth, pixelsHeight, 0);
}

bool KTexture::upload(uint32_t textureWidth, const void* pixels, uint32_t sourceWidth,
                      uint32_t sourceHeight, uint32_t textureHeight) {
    if (!pixels || sourceWidth == 0 || sourceHeight == 0) return false;
    if (textureWidth == 0) textureWidth = automaticSide(std::max(sourceWidth, sourceHeight));
    if (textureHeight == 0) textureHeight = textureWidth;
    const uint32_t largest = largestTextureSide();
    if (textureWidth > largest || textureHeight > largest) {
        KSystem::logMessage(
            "Texture: a %ux%u image needs a %ux%u texture, larger than the %ux%u the display "
            "adapter supports",
            sourceWidth, sourceHeight, textureWidth, textureHeight, largest, largest);
        return false;
    }
    const bool compressed = !uploadUncompressed;
    const int32_t format = compressed ? K_FORMAT_DXT5 : K_FORMAT_RGBA;
    const void* data =
        paddedPixels(compressed, pixels, sourceWidth, sourceHeight, textureWidth, textureHeight);

    unbindTexture();
    glEnable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool sent;
    if (textureId != -1 && internalFormat == format && allocatedWidth == float(textureWidth) &&
        allocatedHeight == float(textureHeight)) {
        glBindTexture(GL_TEXTURE_2D, GLuint(textureId));
        sent = sendPixels(true, compressed, textureWidth, textureHeight, data);
    } else {
        const GLuint name = createTexture(compressed, textureWidth, textureHeight, data);
        sent = name != 0;
        if (sent) {
            release();
            textureId = name;
            internalFormat = format;
            allocatedWidth = float(textureWidth);
            allocatedHeight = float(textureHeight);
        }
    }
    filterDirty = wrapDirty = true;
    glDisable(GL_TEXTURE_2D);
    return sent;
}

void KTexture::release() {
    if (textureId != -1) {
        if (renderCache().boundTexture == textureId) unbindTexture();
        const auto name = GLuint(textureId);
        glDeleteTextures(1, &name);
    }
    textureId = -1;
    internalFormat = -1;
    allocatedWidth = allocatedHeight = 1;
}

void KTexture::setBlendPreset(int32_t preset) {
    if (preset < 0 || preset >= int32_t(std::size(kBlendPresets))) return;
    blendSource = kBlendPresets[preset].source;
    blendDestination = kBlendPresets[preset].destination;
}

void releaseAllTextures() {
    for (KTexture* texture = liveTextures; texture; texture = texture->nextTexture) {
        texture->release();
    }
}

KTexture* firstTexture() { return liveTextures; }
