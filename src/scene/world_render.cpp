// HoWorld's drawing of each frame and its pointer: the cleared game area with
// the splash or loading screen, the overlay (the fade of a scene switch, the
// pause notice, the pointers scene), the pointer list with its system cursors,
// the pointer chosen each frame and the drawn pointer image.
//
// Every GL call waits for the renderer: headless runs keep all the state the
// screens and the pointer change (element visibility, Current_pointer) and draw
// nothing.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/krender.h"
#include "media/texture.h"
#include "scene/scene_loader.h"
#include "scene/scene_update.h"
#include "scene/world.h"
#include "script/compiler.h"

namespace {

constexpr float kScreenWidth = 1280;
constexpr float kScreenHeight = 768;
// The loading screen fades in over the first tenth of the progress.
constexpr float kLoadingFadeEnd = 0.1f;
// Elements of the pointers scene with this prefix are the pointers.
constexpr std::string_view kPointerPrefix = "pointer_";

// Calls the script function `name` of `script` when the script defines it.
void callHook(HoScript* script, const char* name, HoValue* arguments, int32_t count) {
    if (script == nullptr) return;
    if (HoFunction* function = definedFunction(script, intern(name))) {
        callFunction(function, arguments, count);
    }
}

}  // namespace

// ---- The frame's drawing ----

void HoWorld::render() {
    KWindow* window = KWindow::current();
    const bool drawing = rendererReady() && window != nullptr;
    if (drawing) window->setView(0, 0, 0, 0, 0, 1, 1, true);
    if (stage >= kStageFirstLoading) drawStartupScreen(drawing);
    if (drawing) spriteBatch.flush();
}

void HoWorld::drawStartupScreen(bool drawing) {
    if (stage >= kStageSplash) {
        if (!drawing) return;
        HoTexture* splash = splashTextures[size_t(std::min(stage - kStageSplash, 9))];
        drawTextureStretched(spriteBatch, splash, 0, 0, kScreenWidth, kScreenHeight, 1);
        float black = 0;
        if (splashTicks < kSplashShownFrom) black = 1 - 0.01f * float(splashTicks);
        if (splashTicks > kSplashShownUntil) {
            black = std::min(0.01f * float(splashTicks - kSplashShownUntil), 1.0f);
        }
        spriteBatch.flush();
        fillScreen(0, 0, 0, black);
        return;
    }
    updateStartupScreen();
    if (!drawing) return;
    const float r =
        progressTotal > 0 ? std::clamp(float(progress) / float(progressTotal), 0.0f, 1.0f) : 1.0f;
    if (r < kLoadingFadeEnd) {
        spriteBatch.flush();
        fillScreen(0, 0, 0, 1 - 10 * r);
    }
}

void HoWorld::drawOverlay() {
    if (stage == kStagePlaying && sceneFade < 1 && rendererReady()) {
        spriteBatch.flush();
        fillScreen(fadeGray, fadeGray, fadeGray, 1 - sceneFade);
    }
    showPauseNotice();
}

// The pause notice of the pointers scene shows exactly while the world is
// paused: in play, and during the splash screens.
void HoWorld::showPauseNotice() {
    if (pointersScene == nullptr || (stage != kStagePlaying && stage < kStageSplash)) return;
    static HoSymbol* const kPauseNames[] = {intern("paused"), intern("paused_text")};
    for (HoSymbol* name : kPauseNames) {
        HoElement* element = pointersScene->findElement(name);
        if (element == nullptr || element->visible == paused) continue;
        element->visible = paused;
        element->active = paused;
    }
}

// ---- The pointer ----

void HoWorld::createPointers(KWindow* window) {
    destroyPointers();
    cursorWindow_ = window;
    pointersScene = findScene("pointers");
    if (pointersScene == nullptr) return;
    // The pointers are drawn from the first frame on, splash screens included.
    loadSceneContent(pointersScene);
    prepareScene(pointersScene);
    requestSceneResources(pointersScene);
    HoScript* script = pointersScene->script;
    currentPointer_ =
        findVariable(script, HO_KIND_PLAIN, intern("Current_pointer"), nullptr, nullptr, true);
    previousPointer_ =
        findVariable(script, HO_KIND_PLAIN, intern("Prev_pointer"), nullptr, nullptr, true);
    pointers_.reserve(10);
    for (HoElement* element : pointersScene->elements) {
        if (element == nullptr || element->name == nullptr) continue;
        const std::string_view elementName(element->name->name, size_t(element->name->length));
        if (!elementName.starts_with(kPointerPrefix)) continue;
        // The pointer is known by the rest of its name ("pointer_click" is the
        // pointer "click"), which is what the pointer choice names.
        element->pointerImage = true;
        const std::string file = "data/" + std::string(elementName) + ".cur";
        KCursorHandle cursor = window != nullptr ? window->loadCursor(file.c_str()) : nullptr;
        pointers_.push_back({intern(elementName.substr(kPointerPrefix.size())), element, cursor});
    }
}

void HoWorld::destroyPointers() {
    for (HoPointerEntry& entry : pointers_) {
        if (entry.cursor != nullptr && cursorWindow_ != nullptr) {
            cursorWindow_->destroyCursor(entry.cursor);
        }
    }
    pointers_.clear();
}

HoSymbol* HoWorld::choosePointerName() {
    static HoSymbol* const kClick = intern("click");
    static HoSymbol* const kWait = intern("wait");
    static HoSymbol* const kNone = intern("");
    if (paused) return kClick;
    if (stage >= kStageSplash) {
        return splashTicks < kSplashShownFrom || splashTicks >= kSplashShownUntil ? kWait : kClick;
    }
    if (stage == kStagePlaying) {
        if (playScene == nullptr || switchPending ||
            numberOr(playScene->variable(HO_SV_NO_POINTER), 0) >= 0.5f) {
            return kNone;
        }
    } else if (stage != kStageLastLoading) {
        return kNone;
    }
    if (waitingValue_ != nullptr && numberOr(*waitingValue_, 0) != 0) return kWait;
    const HoValue* wanted = findVariable(runtime_->globalScript.get(), HO_KIND_PLAIN,
                                         intern("Pointer"), nullptr, nullptr, false);
    if (const HoSymbol* name = symbolOf(wanted)) {
        for (const HoPointerEntry& entry : pointers_) {
            if (entry.name == name) return entry.name;
        }
    }
    // What lies under the pointer (items, tasks' pointers) chooses among the
    // rest once pointer interaction decides hovering; until then, "click".
    return kClick;
}

void HoWorld::showPointer(KWindow* window, const HoPointerDisplay& display) {
    HoSymbol* name = choosePointerName();
    if (currentPointer_ != nullptr) {
        const bool changed = symbolOf(currentPointer_) != name;
        if (previousPointer_ != nullptr) *previousPointer_ = *currentPointer_;
        *currentPointer_ = name->asValue;
        if (changed) callHook(pointersScene->script, "on_pointer_changed", nullptr, 0);
    }
    if (paused || name->length == 0 || window == nullptr) return;
    if (window->cursorShownOverFrame || !window->isForeground()) return;
    const HoPointerEntry* entry = nullptr;
    for (const HoPointerEntry& candidate : pointers_) {
        if (candidate.name == name) entry = &candidate;
    }
    if (entry != nullptr && std::ranges::find(display.hidden, name) != display.hidden.end()) {
        entry = nullptr;
    }
    if (display.systemCursor && entry != nullptr) {
        setGameHidesCursor(false);
        setSystemCursorCounter(0);
        window->setCursor(entry->cursor);
        return;
    }
    setSystemCursorCounter(-1);
    setGameHidesCursor(true);
    if (!display.systemCursor && entry != nullptr && rendererReady()) {
        drawPointerImage(*window, *entry);
    }
}

// The pointer element's current frame with its pivot on the pointer, as large
// in window pixels however the game area is scaled.
void HoWorld::drawPointerImage(const KWindow& window, const HoPointerEntry& entry) {
    const HoElement& element = *entry.element;
    const HoTextureSize size = textureSize(element.image.texture);
    const HoFrameRect frame = selectFrame(element.image, size.width, size.height, element.timeline);
    const float width = frame.width * hudPointerScale * window.cursorMapping.scaleX;
    const float height = frame.height * hudPointerScale * window.cursorMapping.scaleY;
    const float left = std::round(pointer.x - element.pivotX * width);
    const float top = std::round(pointer.y - element.pivotY * height);
    const float right = std::round(pointer.x - element.pivotX * width + width);
    const float bottom = std::round(pointer.y - element.pivotY * height + height);
    const KPoint corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const KSourceRect source{frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
    drawTexture(spriteBatch, element.image.texture, K_BLEND_MODE_NORMAL, source, HoColour{},
                corners);
}

// ---- Events the window hands to scripts ----

void HoWorld::callScrollHandler(int32_t delta) {
    const HoValue& current = runtime_->sceneValue;
    const auto* scene =
        current.type == HoValueType::scene ? static_cast<const HoScene*>(current.object) : nullptr;
    HoScript* script = scene != nullptr ? scene->script : runtime_->globalScript.get();
    HoValue argument = numberValue(float(delta));
    callHook(script, "on_scroll", &argument, 1);
}

void HoWorld::callGlobalHandler(const char* name, HoValue* arguments, int32_t count) {
    callHook(runtime_->globalScript.get(), name, arguments, count);
}
