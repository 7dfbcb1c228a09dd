// HoWorld's drawing of each frame: the cleared game area with the splash or
// loading screen, and the overlay (the fade of a scene switch, the pause notice,
// the pointers scene).
//
// Every GL call waits for the renderer: headless runs keep all the state the
// screens change (element visibility, the loading bar) and draw nothing.
#include <algorithm>
#include <cmath>

#include "engine/krender.h"
#include "media/texture.h"
#include "scene/world.h"
#include "script/compiler.h"

namespace {

constexpr float kScreenWidth = 1280;
constexpr float kScreenHeight = 768;
// The loading screen fades in over the first tenth of the progress.
constexpr float kLoadingFadeEnd = 0.1f;

}  // namespace

void HoWorld::render() {
    KWindow* window = KWindow::current();
    const bool drawing = rendererReady() && window != nullptr;
    if (drawing) window->setView(0, 0, 0, 0, 0, 1, 1, true);
    if (!startup_.playing()) drawStartupScreen(drawing);
    // The scenes are drawn here once scene rendering exists.
    if (drawing) spriteBatch_.flush();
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
    // The loading scene is drawn here once scene rendering exists.
    if (!drawing) return;
    const float r = startup_.progressRatio();
    if (r < kLoadingFadeEnd) {
        spriteBatch_.flush();
        fillScreen(0, 0, 0, 1 - 10 * r);
    }
}

void HoWorld::drawOverlay() {
    const float fade = flow_.sceneFade();
    if (startup_.playing() && fade < 1 && rendererReady()) {
        spriteBatch_.flush();
        const float grey = flow_.fadeGray();
        fillScreen(grey, grey, grey, 1 - fade);
    }
    showPauseNotice();
    // The pointers scene is drawn here once scene rendering exists.
}

// The pause notice of the pointers scene shows exactly while the world is
// paused: in play, and during the splash screens.
void HoWorld::showPauseNotice() {
    HoScene* pointers = pointer_.pointersScene();
    if (pointers == nullptr || !(startup_.playing() || startup_.inSplash())) return;
    static HoSymbol* const kPauseNames[] = {intern("paused"), intern("paused_text")};
    const bool paused = input_.paused();
    for (HoSymbol* name : kPauseNames) {
        HoElement* element = pointers->findElement(name);
        if (element == nullptr || element->visible == paused) continue;
        element->visible = paused;
        element->active = paused;
    }
}
