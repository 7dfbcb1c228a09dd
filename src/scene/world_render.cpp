// HoWorld's drawing of each frame: the cleared game area with the splash or
// loading screen, or the scenes of the render list; the overlay (the fade of a
// scene switch, the pause notice, the pointers scene); and the render part that
// queues, culls and draws scenes element by element.
//
// Every GL call waits for the renderer: headless runs keep all the state the
// screens change (element visibility, the loading bar, occluders, Renderer
// calls, bursts) and draw nothing.
#include "scene/world_render.h"

#include <algorithm>
#include <cmath>

#include "engine/krender.h"
#include "engine/kwindow.h"
#include "media/texture.h"
#include "scene/element_text.h"
#include "scene/scene_update.h"
#include "scene/world.h"
#include "script/compiler.h"
#include "script/runtime.h"

namespace {

constexpr float kScreenWidth = 1280;
constexpr float kScreenHeight = 768;
constexpr float kCentreX = 640;
constexpr float kCentreY = 384;
// The loading screen fades in over the first tenth of the progress.
constexpr float kLoadingFadeEnd = 0.1f;
// Opacity below which an element's picture and text are not drawn.
constexpr float kInvisibleOpacity = 0.001f;
// Crop offsets of at most this size count as none.
constexpr float kNoCropOffset = 0.001f;

// The plain interface images that content lays over the whole screen to hide
// what is behind.
constexpr std::string_view kOccluderImages[] = {"data/_interface/images/black.dds",
                                                "data/_interface/images/white.dds"};

// Custom properties drawing reads, interned once.
struct RenderNames {
    HoSymbol* cropOffsetX = intern("crop_offset_x");
    HoSymbol* cropOffsetY = intern("crop_offset_y");
    HoSymbol* renderer = intern("Renderer");
    HoSymbol* hstretchingOwner = intern("hstretching_owner");
};

const RenderNames& names() {
    static const RenderNames interned;
    return interned;
}

HoPoint lerp(HoPoint a, HoPoint b, float f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

// Strip k of n of a wave with speed v and amplitude a: how far its edges move
// on the destination (d0, d1) and in the source (s0, s1), as fractions.
struct StripFractions {
    float d0, d1, s0, s1;
};

StripFractions stripFractions(int32_t k, int32_t n, float v, float a, int32_t stepCount,
                              int32_t phase) {
    const float f0 = float(k) / float(n);
    const float f1 = float(k + 1) / float(n);
    const float step = float(stepCount + 137 * k + 7 * phase);
    const float t0 = step * v;
    const float t1 = (step + 137) * v;
    StripFractions s;
    s.d0 = f0 + tableCos(0.63f * t0) * a * 0.001f;
    s.d1 = f1 + tableCos(0.63f * t1) * a * 0.001f;
    s.s0 = k == 0 ? 0.0f : std::clamp(f0 + tableSin(0.85f * t0) * a * 0.00026f, 0.0f, 1.0f);
    s.s1 = k == n - 1 ? 1.0f : std::clamp(f1 + tableSin(0.85f * t1) * a * 0.00026f, 0.0f, 1.0f);
    return s;
}

// The view a scene is drawn through, for points: the scene's offset and scale
// with its zoom offset, the view angle left out.
HoPoint throughView(const HoSceneView& v, HoPoint p, float ox, float oy) {
    return {(p.x - kCentreX + ox + v.offsetX) * v.scaleX + kCentreX + v.zoomOffsetX,
            (p.y - kCentreY + oy + v.offsetY) * v.scaleY + kCentreY + v.zoomOffsetY};
}

HoScene* cameraSceneOf(const HoElement& element) {
    const HoValue& value = element.cameraScene;
    return value.type == HoValueType::scene ? static_cast<HoScene*>(value.object) : nullptr;
}

// The runtime's running context, kept across a call made from drawing so that
// whatever code was running before the frame finds its context unchanged.
struct RuntimeContext {
    explicit RuntimeContext(HoScriptRuntime* runtime)
        : runtime(runtime),
          script(runtime->currentScript),
          scene(runtime->sceneValue),
          statement(runtime->currentStatement),
          lastCondition(runtime->lastCondition),
          stop(runtime->stop),
          rootBlock(runtime->rootBlock),
          task(runtime->currentTask),
          taskValue(runtime->taskValue),
          element(runtime->elementValue),
          item(runtime->itemValue),
          function(runtime->currentFunction) {}
    ~RuntimeContext() {
        runtime->currentScript = script;
        runtime->sceneValue = scene;
        runtime->currentStatement = statement;
        runtime->lastCondition = lastCondition;
        runtime->stop = stop;
        runtime->rootBlock = rootBlock;
        runtime->currentTask = task;
        runtime->taskValue = taskValue;
        runtime->elementValue = element;
        runtime->itemValue = item;
        runtime->currentFunction = function;
    }
    RuntimeContext(const RuntimeContext&) = delete;
    RuntimeContext& operator=(const RuntimeContext&) = delete;

    HoScriptRuntime* runtime;
    HoScript* script;
    HoValue scene;
    HoStatement* statement;
    HoValue lastCondition;
    bool stop;
    HoStatementList* rootBlock;
    HoTask* task;
    HoValue taskValue;
    HoValue element;
    HoValue item;
    HoFunction* function;
};

}  // namespace

// ---- Pictures of elements ----

int32_t wavePhase(const HoElement& element) {
    const HoElement* owner = nullptr;
    if (const HoValue* value = customProperty(element, names().hstretchingOwner)) {
        owner = elementOf(*value);
    }
    const HoSymbol* name = owner != nullptr ? owner->name : element.name;
    if (name == nullptr) return 0;
    // The symbol's hash mixes every character of a short name (and evenly spaced
    // ones of a long name), so it depends on the text alone.
    return int32_t((name->hash ^ name->hash >> 16) & 0xFFFF);
}

void elementQuads(const HoElement& element, const KSourceRect& source, const HoPoint corners[4],
                  int32_t stepCount, std::vector<HoElementQuad>* quads) {
    quads->clear();
    const bool columns = element.waveColumns >= 2;
    const int32_t n = columns ? element.waveColumns : element.waveRows;
    if (n < 2) {
        quads->push_back({source, {corners[0], corners[1], corners[2], corners[3]}});
        return;
    }
    const float v = columns ? element.waveColumnSpeed : element.waveRowSpeed;
    const float a = columns ? element.waveColumnAmplitude : element.waveRowAmplitude;
    const int32_t phase = wavePhase(element);
    const HoPoint& c0 = corners[0];
    const HoPoint& c1 = corners[1];
    const HoPoint& c2 = corners[2];
    const HoPoint& c3 = corners[3];
    for (int32_t k = 0; k < n; ++k) {
        const StripFractions f = stripFractions(k, n, v, a, stepCount, phase);
        HoElementQuad quad{source, {}};
        if (columns) {
            quad.corners[0] = lerp(c0, c1, f.d0);
            quad.corners[1] = lerp(c0, c1, f.d1);
            quad.corners[2] = lerp(c3, c2, f.d1);
            quad.corners[3] = lerp(c3, c2, f.d0);
            quad.source.x0 = source.x0 + (source.x1 - source.x0) * f.s0;
            quad.source.x1 = source.x0 + (source.x1 - source.x0) * f.s1;
        } else {
            quad.corners[0] = lerp(c0, c3, f.d0);
            quad.corners[1] = lerp(c1, c2, f.d0);
            quad.corners[2] = lerp(c1, c2, f.d1);
            quad.corners[3] = lerp(c0, c3, f.d1);
            quad.source.y0 = source.y0 + (source.y1 - source.y0) * f.s0;
            quad.source.y1 = source.y0 + (source.y1 - source.y0) * f.s1;
        }
        quads->push_back(quad);
    }
}

bool coversScreen(const HoPoint corners[4]) {
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, corners[i].x);
        maxX = std::max(maxX, corners[i].x);
        minY = std::min(minY, corners[i].y);
        maxY = std::max(maxY, corners[i].y);
    }
    return minX <= 0.5f && maxX >= kScreenWidth - 0.5f && minY <= 0.5f &&
           maxY >= kScreenHeight - 0.5f;
}

bool hidesScreen(const HoElement& element) {
    if (!element.visible || element.opacity < 1) return false;
    if (roundToInt(numberOr(element.absAngle, 0)) != 0) return false;
    if (element.image.blendMode != K_BLEND_MODE_NORMAL || !coversScreen(element.corners)) {
        return false;
    }
    if (element.occluder) return true;
    if (const HoTexture* texture = element.image.texture) {
        const std::string_view name(texture->name);
        for (std::string_view image : kOccluderImages) {
            if (name == image) return true;
        }
    }
    return element.holder != nullptr && !element.holder->hasAlpha();
}

// ---- The frame ----

void HoWorld::render() {
    render_.beginFrame();
    KWindow* window = render_.window();
    if (window != nullptr) setView(window, 0, 0, 0, 0, 0, 1, 1, true);
    if (startup_.exitRequested()) {
        if (window != nullptr) {
            spriteBatch_.flush();
            fillScreen(0, 0, 0, 1);
        }
    } else if (!startup_.playing()) {
        drawStartupScreen(window != nullptr);
    } else if (!flow_.switchPending() && flow_.playScene() != nullptr && flow_.sceneFade() > 0) {
        render_.drawPlayScenes();
    }
    if (window != nullptr) spriteBatch_.flush();
}

void HoWorld::drawStartupScreen(bool drawing) {
    if (startup_.inSplash()) {
        if (!drawing) return;
        const int32_t slot = std::min(int32_t(startup_.stage()) - int32_t(HoStage::kSplash),
                                      HoWorldStartup::kSplashSlots - 1);
        drawTextureStretched(spriteBatch_, startup_.splashTexture(slot), 0, 0, kScreenWidth,
                             kScreenHeight, 1);
        const int32_t ticks = startup_.splashTicks();
        float black = 0;
        if (ticks < HoWorldStartup::kSplashShownFrom) black = 1 - 0.01f * float(ticks);
        if (ticks > HoWorldStartup::kSplashShownUntil) {
            black = std::min(0.01f * float(ticks - HoWorldStartup::kSplashShownUntil), 1.0f);
        }
        spriteBatch_.flush();
        fillScreen(0, 0, 0, black);
        return;
    }
    startup_.updateLoadingScreen();
    if (HoScene* loading = startup_.loadingScene(); loading != nullptr && startup_.loading()) {
        render_.drawScene(loading);
    }
    if (!drawing) return;
    const float r = startup_.progressRatio();
    if (r < kLoadingFadeEnd) {
        spriteBatch_.flush();
        fillScreen(0, 0, 0, 1 - 10 * r);
    }
}

void HoWorld::drawOverlay() {
    render_.beginFrame();
    const float fade = flow_.sceneFade();
    if (startup_.playing() && fade < 1 && render_.drawing()) {
        spriteBatch_.flush();
        const float grey = flow_.fadeGray();
        fillScreen(grey, grey, grey, 1 - fade);
    }
    if (!startup_.playing() && !startup_.inSplash()) return;
    showPauseNotice();
    // During the splash screens the pointers scene shows only the pause notice.
    if (!startup_.playing() && !input_.paused()) return;
    if (HoScene* pointers = pointer_.pointersScene()) render_.drawScene(pointers);
}

// The pause notice of the pointers scene shows exactly while the world is
// paused: in play, and during the splash screens.
void HoWorld::showPauseNotice() {
    HoScene* pointers = pointer_.pointersScene();
    if (pointers == nullptr) return;
    static HoSymbol* const kPauseNames[] = {intern("paused"), intern("paused_text")};
    const bool paused = input_.paused();
    for (HoSymbol* name : kPauseNames) {
        HoElement* element = pointers->findElement(name);
        if (element == nullptr || element->visible == paused) continue;
        element->visible = paused;
        element->active = paused;
    }
}

// ---- The render list ----

void HoWorldRender::beginFrame() { window_ = rendererReady() ? rendererWindow() : nullptr; }

void HoWorldRender::drawPlayScenes() {
    HoWorldFlow& flow = world_.flow();
    HoScene* play = flow.playScene();
    renderList_.clear();
    queueScene(play, 1, 0);
    queueSlot(play->ownSlot);
    if (HoSceneSlot* item = flow.playItemSlot()) queueSlot(*item);
    HoScene* hud = world_.hudScene();
    if (play->number(HO_SV_NO_HUD) < 0.5f && hud != nullptr) queueScene(hud, 1, 0);
    // Zoom-zone slot 0 lies below the over-HUD scene, slots 1..9 above it.
    const auto& zoomZoneSlots = flow.zoomSlots();
    queueSlot(zoomZoneSlots[0]);
    if (HoScene* overHud = world_.overHudScene()) queueScene(overHud, 1, 0);
    for (size_t i = 1; i < zoomZoneSlots.size(); ++i) queueSlot(zoomZoneSlots[i]);

    startIndex_ = 0;
    for (int32_t i = int32_t(renderList_.size()) - 1; i >= 1; --i) {
        const HoScene* scene = renderList_[size_t(i)];
        const int32_t first = scene->firstDrawnElement;
        if (first < 0 || first >= int32_t(scene->elements.size())) continue;
        const HoElement* occluder = scene->elements[size_t(first)];
        if (occluder != nullptr && coversScreen(occluder->corners)) {
            startIndex_ = i;
            break;
        }
    }
    for (size_t i = size_t(startIndex_); i < renderList_.size(); ++i) drawScene(renderList_[i]);
}

void HoWorldRender::queueScene(HoScene* scene, float alpha, float blackness) {
    renderList_.push_back(scene);
    scene->renderAlpha = alpha;
    scene->renderBlackness = blackness;
    // A scene drawn without an update since its last frame must not keep an
    // occluder that was found then.
    scene->firstDrawnElement = -1;
    if (alpha < 1) return;
    for (size_t i = 0; i < scene->elements.size(); ++i) {
        const HoElement* element = scene->elements[i];
        if (element != nullptr && hidesScreen(*element)) {
            scene->firstDrawnElement = int32_t(i);
            return;
        }
    }
}

void HoWorldRender::queueSlot(const HoSceneSlot& slot) {
    HoScene* scene = slot.scene;
    if (scene == nullptr || slot.level <= 0) return;
    const float zoomAlpha = scene->number(HO_SV_ZOOM_ALPHA);
    const float blackness = scene->number(HO_SV_BACKGROUND_BLACKNESS_ALPHA);
    queueScene(scene, zoomAlpha + (1 - zoomAlpha) * slot.level, blackness * slot.level);
}

// ---- Drawing a scene ----

// What the previous element of the walk left set: its camera scene and its crop
// source.
struct HoWorldRender::ElementState {
    const HoScene* camera = nullptr;
    const HoElement* crop = nullptr;
};

void HoWorldRender::drawScene(HoScene* scene) {
    if (scene == nullptr) return;
    if (scene->renderBlackness > 0 && drawing()) {
        flush();
        fillScreen(0, 0, 0, scene->renderBlackness);
    }
    applyView(scene->view);
    clipOff();
    ElementState state;
    ++sceneDepth_;
    const int32_t count = int32_t(scene->elements.size());
    const int32_t first = scene->firstDrawnElement >= 0 ? scene->firstDrawnElement : count - 1;
    // By index, and the count read afresh: a Renderer function may add elements.
    for (int32_t i = std::min(first, count - 1); i >= 0; --i) {
        if (i >= int32_t(scene->elements.size())) continue;
        HoElement* element = scene->elements[size_t(i)];
        if (element == nullptr || !element->visible || element->pointerImage) continue;
        drawElement(scene, element, state);
    }
    --sceneDepth_;
    clipOff();
    applyView(scene->view);
    drawBursts(scene);
    flush();
    identityView();
}

// An element with a camera scene is drawn through that scene's view; a change
// of camera scene from the previous element ends any clipping.
void HoWorldRender::useCamera(const HoScene* scene, const HoElement& element,
                              ElementState& state) {
    const HoScene* camera = cameraSceneOf(element);
    if (camera == state.camera) return;
    applyView(camera != nullptr ? camera->view : scene->view);
    clipOff();
    state.camera = camera;
    state.crop = nullptr;
}

// The crop source is the element's crop element, or the element itself moved
// by its crop offsets when they are not negligible. Its box, through the
// scene's own view (without the angle), is the clip rectangle.
void HoWorldRender::useCrop(const HoScene* scene, const HoElement& element, ElementState& state) {
    float ox = 0, oy = 0;
    const HoElement* crop = element.cropElement;
    if (crop == nullptr) {
        ox = customNumber(element, names().cropOffsetX);
        oy = customNumber(element, names().cropOffsetY);
        if (std::fabs(ox) > kNoCropOffset || std::fabs(oy) > kNoCropOffset) crop = &element;
    }
    if (crop == state.crop) return;
    state.crop = crop;
    if (crop == nullptr) {
        clipOff();
        return;
    }
    if (!drawing()) return;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const HoPoint& corner : crop->corners) {
        const HoPoint p = throughView(scene->view, corner, ox, oy);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    flush();
    setClipRect(true, x0, y0, x1, y1);
    clipping_ = true;
}

void HoWorldRender::drawElement(HoScene* scene, HoElement* element, ElementState& state) {
    useCamera(scene, *element, state);
    useCrop(scene, *element, state);
    const float opacity = element->opacity * scene->renderAlpha;
    if (callRenderer(element, opacity)) return;
    if (element->particleResource != nullptr) {
        // The element's particle instance is drawn here, with the scene's render
        // alpha as its draw alpha, once the particle layer exists. Nothing else
        // of a particle element is drawn.
        return;
    }
    if (opacity < kInvisibleOpacity) return;
    drawImage(element, opacity);
    drawElementText(world_, element, opacity);
}

// Calls the element's Renderer function with the opacity, when it holds a
// defined one; the element is then drawn by nothing else.
bool HoWorldRender::callRenderer(HoElement* element, float opacity) {
    const HoValue* value = customProperty(*element, names().renderer);
    if (value == nullptr || value->type != HoValueType::function) return false;
    auto* function = static_cast<HoFunction*>(value->object);
    if (function == nullptr || !function->defined) return false;
    HoScriptRuntime* runtime = world_.runtime();
    if (runtime == nullptr) return false;
    const RuntimeContext saved(runtime);
    HoValue argument = numberValue(opacity);
    callFunction(function, &argument, 1);
    return true;
}

void HoWorldRender::drawImage(HoElement* element, float opacity) {
    const HoElement* source = element->imageElement != nullptr ? element->imageElement : element;
    HoTexture* texture = source->image.texture;
    if (texture == nullptr) return;
    if (element->holder != nullptr) {
        // The video's current frame is drawn here (its colour part only) once
        // the video layer exists; without a current frame nothing is drawn.
        return;
    }
    if (!drawing()) return;
    const HoTextureSize size = textureSize(texture);
    const HoFrameRect frame =
        selectFrame(source->image, size.width, size.height, element->timeline);
    const KSourceRect rect{frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
    drawElementQuad(*element, rect, element->corners, opacity);
}

void HoWorldRender::drawElementQuad(const HoElement& element, const KSourceRect& source,
                                    const HoPoint corners[4], float opacity) {
    HoColour colour{element.tintRed, element.tintGreen, element.tintBlue, opacity};
    if (element.blendColour) {
        colour.r *= element.blendRed;
        colour.g *= element.blendGreen;
        colour.b *= element.blendBlue;
    }
    const HoImageRef& image =
        element.imageElement != nullptr ? element.imageElement->image : element.image;
    const int32_t stepCount = element.scene != nullptr ? element.scene->stepCount : 0;
    elementQuads(element, source, corners, stepCount, &quads_);
    KBatch& batch = world_.spriteBatch();
    for (const HoElementQuad& quad : quads_) {
        const KPoint destination[4] = {{quad.corners[0].x, quad.corners[0].y},
                                       {quad.corners[1].x, quad.corners[1].y},
                                       {quad.corners[2].x, quad.corners[2].y},
                                       {quad.corners[3].x, quad.corners[3].y}};
        drawTexture(batch, image.texture, image.blendMode, quad.source, colour, destination);
    }
}

// ---- Drawing state ----

void HoWorldRender::applyView(const HoSceneView& v) {
    if (!drawing()) return;
    flush();
    setView(window_, v.offsetX, v.offsetY, v.zoomOffsetX, v.zoomOffsetY, v.angle, v.scaleX,
            v.scaleY, false);
}

void HoWorldRender::identityView() {
    if (drawing()) setView(window_, 0, 0, 0, 0, 0, 1, 1, false);
}

void HoWorldRender::clipOff() {
    if (!clipping_) return;
    clipping_ = false;
    if (!drawing()) return;
    flush();
    setClipRect(false, 0, 0, 0, 0);
}

void HoWorldRender::flush() {
    if (drawing()) world_.spriteBatch().flush();
}
