// HoWorld's pointer part: the pointer list with its system cursors, the pointer
// in every scene's coordinates, the pointer chosen each frame and the drawn
// pointer image.
//
// Every GL call waits for the renderer: headless runs keep all the state the
// pointer changes (Current_pointer, Prev_pointer) and draw nothing.
#include "scene/world_pointer.h"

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

// Elements of the pointers scene with this prefix are the pointers.
constexpr std::string_view kPointerPrefix = "pointer_";

}  // namespace

HoWorldPointer::~HoWorldPointer() { destroyPointers(); }

void HoWorldPointer::moveTo(float x, float y) {
    state_.x = x;
    state_.y = y;
}

// ---- The pointer list ----

void HoWorldPointer::createPointers(KWindow* window) {
    destroyPointers();
    cursorWindow_ = window;
    pointersScene_ = world_.findScene("pointers");
    if (pointersScene_ == nullptr) return;
    // The pointers are drawn from the first frame on, splash screens included.
    loadSceneContent(pointersScene_);
    prepareScene(pointersScene_);
    requestSceneResources(pointersScene_);
    HoScript* script = pointersScene_->script;
    currentPointer_ =
        findVariable(script, HO_KIND_PLAIN, intern("Current_pointer"), nullptr, nullptr, true);
    previousPointer_ =
        findVariable(script, HO_KIND_PLAIN, intern("Prev_pointer"), nullptr, nullptr, true);
    pointers_.reserve(10);
    for (HoElement* element : pointersScene_->elements) {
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

void HoWorldPointer::destroyPointers() {
    for (HoPointerEntry& entry : pointers_) {
        if (entry.cursor != nullptr && cursorWindow_ != nullptr) {
            cursorWindow_->destroyCursor(entry.cursor);
        }
    }
    pointers_.clear();
}

// ---- The pointer in the scenes ----

void HoWorldPointer::placeInScenes() {
    const HoInputState& input = world_.input().state();
    const HoPoint screen{input.x, input.y};
    const auto place = [&screen](HoScene* scene) {
        if (scene == nullptr) return;
        const HoPoint p = screenToScene(scene, screen);
        scene->variables[HO_SV_POINTER_X] = HoValue{HoValueType::number, p.x, nullptr};
        scene->variables[HO_SV_POINTER_Y] = HoValue{HoValueType::number, p.y, nullptr};
    };
    HoWorldFlow& flow = world_.flow();
    HoScene* playScene = flow.playScene();
    place(world_.rootScene());
    if (playScene != nullptr) {
        place(playScene);
        place(playScene->ownSlot.scene);
        if (HoSceneSlot* item = flow.playItemSlot()) place(item->scene);
    }
    place(world_.hudScene());
    place(world_.inventoryScene());
    const auto& zoomSlots = flow.zoomSlots();
    place(zoomSlots[0].scene);
    place(world_.overHudScene());
    for (size_t i = 1; i < zoomSlots.size(); ++i) place(zoomSlots[i].scene);
    place(pointersScene_);
}

// ---- The pointer of the frame ----

HoSymbol* HoWorldPointer::choosePointerName() {
    static HoSymbol* const kClick = intern("click");
    static HoSymbol* const kWait = intern("wait");
    static HoSymbol* const kNone = intern("");
    const HoWorldStartup& startup = world_.startup();
    const HoWorldFlow& flow = world_.flow();
    if (world_.input().paused()) return kClick;
    if (startup.inSplash()) {
        const int32_t ticks = startup.splashTicks();
        return ticks < HoWorldStartup::kSplashShownFrom ||
                       ticks >= HoWorldStartup::kSplashShownUntil
                   ? kWait
                   : kClick;
    }
    if (startup.playing()) {
        HoScene* playScene = flow.playScene();
        if (playScene == nullptr || flow.switchPending() ||
            numberOr(playScene->variable(HO_SV_NO_POINTER), 0) >= 0.5f) {
            return kNone;
        }
    } else if (startup.stage() != HoStage::kContinuePrompt) {
        return kNone;
    }
    if (flow.waiting()) return kWait;
    const HoValue* wanted = findVariable(world_.runtime()->globalScript.get(), HO_KIND_PLAIN,
                                         intern("Pointer"), nullptr, nullptr, false);
    if (const HoSymbol* name = symbolOf(wanted)) {
        for (const HoPointerEntry& entry : pointers_) {
            if (entry.name == name) return entry.name;
        }
    }
    // The inventory bar's takeable item, or else its hovered item, names the
    // pointer before the scenes do.
    if (HoSymbol* overItem = world_.hud().itemPointerName()) return overItem;
    return hoverPointerName();
}

void HoWorldPointer::showPointer(KWindow* window, const HoPointerDisplay& display) {
    HoSymbol* name = choosePointerName();
    if (currentPointer_ != nullptr) {
        const bool changed = symbolOf(currentPointer_) != name;
        if (previousPointer_ != nullptr) *previousPointer_ = *currentPointer_;
        *currentPointer_ = name->asValue;
        if (changed) {
            if (HoFunction* hook =
                    definedFunction(pointersScene_->script, intern("on_pointer_changed"))) {
                callFunction(hook, nullptr, 0);
            }
        }
    }
    HoWorldHud& hud = world_.hud();
    hud.drawTakenItem();
    hud.updateTooltip();
    showCursor(window, display, name);
    hud.drawTooltip();
}

void HoWorldPointer::showCursor(KWindow* window, const HoPointerDisplay& display,
                                HoSymbol* name) {
    if (world_.input().paused() || name->length == 0 || window == nullptr) return;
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
void HoWorldPointer::drawPointerImage(const KWindow& window, const HoPointerEntry& entry) {
    const HoElement& element = *entry.element;
    const HoTextureSize size = textureSize(element.image.texture);
    const HoFrameRect frame = selectFrame(element.image, size.width, size.height, element.timeline);
    const float width = frame.width * hudPointerScale_ * window.cursorMapping.scaleX;
    const float height = frame.height * hudPointerScale_ * window.cursorMapping.scaleY;
    const float left = std::round(state_.x - element.pivotX * width);
    const float top = std::round(state_.y - element.pivotY * height);
    const float right = std::round(state_.x - element.pivotX * width + width);
    const float bottom = std::round(state_.y - element.pivotY * height + height);
    const KPoint corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const KSourceRect source{frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
    drawTexture(world_.spriteBatch(), element.image.texture, K_BLEND_MODE_NORMAL, source,
                HoColour{}, corners);
}
