// Pictures: the HoTexture operations, sizes, drawing through a batch, and reading atlas lists.
#include "media/texture.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/krender.h"
#include "engine/ktexture.h"
#include "engine/kwindow.h"
#include "engine/resource_archive.h"
#include "media/config_file.h"

namespace {

// Pictures are sampled smoothly and never repeat at their edges; clamping to the
// edge keeps the border colour out of the outermost pixels where the driver has it.
void setSampling(KTexture& texture) {
    const KWindow* window = KWindow::current();
    texture.filter = K_FILTER_LINEAR;
    texture.wrap =
        window != nullptr && window->edgeClamp != 0 ? K_WRAP_CLAMP_TO_EDGE : K_WRAP_CLAMP;
    texture.filterDirty = texture.wrapDirty = true;
}

float unitClamp(float value) { return std::clamp(value, 0.0f, 1.0f); }

// The printf "%.2d" form of a page number: 3 gives "03", -1 gives "-01".
std::string pageNumber(int32_t page) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", page);
    return text;
}

// The atlas list of one scene; see readAtlases.
void readAtlas(HoResourceCache& cache, const HoAtlasScene& scene) {
    const std::string folder(scene.folder), name(scene.name);
    HoTextFile file;
    if (!file.read((folder + "/_" + name + ".atlas").c_str())) return;
    int32_t currentPage = -1;
    HoTexture* page = nullptr;
    while (file.nextLine()) {
        if (!file.nextToken()) continue;
        const int32_t number = parseInteger(file.token());
        if (number != currentPage) {
            currentPage = number;
            page = cache.getTexture(folder + "/_" + name + "_" + pageNumber(number) + ".dds", false,
                                    false);
        }
        if (page == nullptr || !file.nextToken()) continue;
        HoTexture* image = cache.getTexture(folder + "/" + std::string(file.token()), false, false);
        image->atlasPage = page;
        for (float HoTexture::*field : {&HoTexture::atlasX, &HoTexture::atlasY,
                                        &HoTexture::atlasWidth, &HoTexture::atlasHeight}) {
            if (!file.nextToken()) break;
            image->*field = parseFloat(file.token());
        }
    }
}

}  // namespace

// ---- The record ----

HoTexture::~HoTexture() { purge(); }

bool HoTexture::load() {
    purge();
    if (atlasPage != nullptr) return false;
    auto loaded = std::make_unique<KTexture>();
    // Without a renderer there is no GL to upload to, but the size still lays out
    // the scenes.
    const bool read = rendererReady() ? loaded->loadFile(name) : loaded->readSize(name);
    if (!read) return false;
    setSampling(*loaded);
    texture = loaded.release();
    return true;
}

void HoTexture::unload() { purge(); }

void HoTexture::purge() {
    delete texture;
    texture = nullptr;
}

// ---- Sizes and drawing ----

int64_t textureFileSize(const char* name) {
    KResourceInfo info;
    if (!getResourceInfo(name, &info) || info.isFolder) return 0;
    return info.size;
}

HoTextureSize textureSize(const HoTexture* texture) {
    if (texture == nullptr) return {};
    if (texture->atlasPage != nullptr) return {texture->atlasWidth, texture->atlasHeight};
    if (texture->texture == nullptr) return {};
    return {texture->texture->width, texture->texture->height};
}

void drawTexture(KBatch& batch, HoTexture* texture, int32_t blendMode, const KSourceRect& source,
                 const HoColour& colour, const KPoint destination[4]) {
    if (texture == nullptr) return;
    const HoTexture* holder = texture->atlasPage != nullptr ? texture->atlasPage : texture;
    KTexture* bound = holder->texture;
    // A texture without a GL name (no renderer, or its upload failed) is bound as
    // none: the batch would otherwise draw its quad untextured.
    if (bound != nullptr && bound->textureId == -1) bound = nullptr;
    bindTexture(batch, bound, blendMode);
    if (bound == nullptr) return;
    bound->tint[0] = unitClamp(colour.r);
    bound->tint[1] = unitClamp(colour.g);
    bound->tint[2] = unitClamp(colour.b);
    bound->tint[3] = unitClamp(colour.a);
    bound->tintEnabled = true;
    // addQuad takes texture pixels increased by half a pixel and takes that half
    // off again, so the coordinates end up as the moved rectangle over the
    // allocated size.
    const float dx = texture->atlasPage != nullptr ? texture->atlasX : 0.0f;
    const float dy = texture->atlasPage != nullptr ? texture->atlasY : 0.0f;
    const float x0 = source.x0 + dx + 0.5f, x1 = source.x1 + dx + 0.5f;
    const float y0 = source.y0 + dy + 0.5f, y1 = source.y1 + dy + 0.5f;
    const KPoint corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    batch.addQuad(corners, destination);
}

void drawTextureStretched(KBatch& batch, HoTexture* texture, float x0, float y0, float x1, float y1,
                          float alpha) {
    const HoTextureSize size = textureSize(texture);
    const KPoint destination[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    drawTexture(batch, texture, K_BLEND_MODE_NORMAL, {0, 0, size.width, size.height},
                {1, 1, 1, alpha}, destination);
}

// ---- Atlas lists ----

void readAtlases(HoResourceCache& cache, std::span<const HoAtlasScene> scenes) {
    for (const HoAtlasScene& scene : scenes) readAtlas(cache, scene);
}
