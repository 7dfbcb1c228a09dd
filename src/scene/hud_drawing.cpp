// HoWorld's HUD part, drawing: the inventory bar with its pop-ups and
// counters, the tooltip beside the pointer, and the item carried on the
// pointer.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/ktext.h"
#include "media/texture.h"
#include "scene/hud_keys.h"
#include "scene/world.h"
#include "scene/world_hud.h"

namespace {

// Screen size in pixels: drawPopup keeps a popup inside it, and uses its width as the wrapping
// width for popup text.
constexpr float kScreenWidth = 1280;
constexpr float kScreenHeight = 768;
// A fade step of 0.04 over 25 ticks covers exactly 0 to 1, so pop-ups fade in over their first 25
// ticks and fade out over their last 25.
constexpr int32_t kPopupFadeTicks = 25;
constexpr float kPopupFadeStep = 0.04f;
// Red, green and blue of the popup and tooltip text; the alpha comes from the caller.
constexpr float kPopupText[3] = {0.78f, 0.67f, 0.54f};
// The tooltip's fade-out count starts here, and drawTooltip turns it into alpha at 0.04 per tick,
// so 25 gives full opacity.
constexpr int32_t kTooltipFadeOut = 25;

float numberIn(const HoValue& value) { return numberOr(value, 0); }

// The symbol's characters up to its stored length, or an empty string for no symbol.
std::string textOf(const HoSymbol* symbol) {
    return symbol != nullptr ? std::string(symbol->name, size_t(symbol->length)) : std::string();
}

// The pointer leaves the game alone while it is paused or changing scenes.
bool pointerDisplayRuns(const HoWorld& world) {
    return !world.input().paused() && !world.flow().switchPending();
}

}  // namespace

// ---- Texts ----

std::string HoWorldHud::itemTooltipText(const HoItem& item) const {
    static HoSymbol* const kTooltipKey = intern("tooltip_key");
    static HoSymbol* const kTooltipText = intern("tooltip_text");
    const HoLocalization& texts = world_.localization();
    // The tooltip_key route wins only when its localized text plus tooltip_text is non-empty;
    // otherwise the name-based key below is tried.
    if (HoSymbol* key = symbolOf(item.properties.find(kTooltipKey))) {
        std::string text;
        if (const std::string* local = texts.text(key)) text = *local;
        if (const HoSymbol* extra = symbolOf(item.properties.find(kTooltipText))) {
            text += textOf(extra);
        }
        if (!text.empty()) return text;
    }
    // "item_" and the name after its first five characters (its own "item_"
    // prefix); a shorter name is taken whole.
    const std::string name = textOf(item.name);
    std::string key = "item_" + (name.size() >= 5 ? name.substr(5) : name);
    const HoItemVersion& version = world_.inventory().currentVersion(item);
    // Address comparison, so only a version other than the item's default adds a suffix: a name
    // "item_key" in version "rusty" gives key "item_key/rusty".
    if (&version != &item.defaultVersion) key += "/" + textOf(version.name);
    const std::string* local = texts.text(intern(key));
    // An empty result means no tooltip: drawPopup draws nothing, and updateTooltip goes on to the
    // pointer's targets.
    return local != nullptr ? *local : std::string();
}

void HoWorldHud::drawPopup(const std::string& text, float x, float y, int32_t age, float alpha,
                           bool keepOnScreen) {
    KText* font = world_.fonts().font(hudCount(configuration(), "hud_tooltip_font", 0, -1, 1000));
    if (font == nullptr || text.empty() || !world_.rendering().drawing()) return;
    const float width = font->getStringWidth(text.c_str(), 0, 1, K_ENCODING_UTF8);
    // Only the right and bottom edges are kept 6 px inside the screen: with width 200 and x 1200,
    // x becomes 1280 − 200 − 6 = 1074.
    if (keepOnScreen) {
        x = std::min(x, kScreenWidth - width - 6);
        y = std::min(y, kScreenHeight - float(font->getHeightPix()) - 6);
    }
    KBatch& batch = world_.spriteBatch();
    if (tooltipBack_ != nullptr && tooltipBack_->texture != nullptr) {
        const HoTextureSize back = textureSize(tooltipBack_);
        // The background is cut from the left of its texture rather than stretched. Text 120 wide
        // on a 300 wide texture gives 128; text 400 wide gives 300.
        const float partWidth = std::min(width, back.width - 8) + 8;
        const KPoint destination[4] = {{x - 2, y - 5},
                                       {x - 2 + partWidth, y - 5},
                                       {x - 2 + partWidth, y - 5 + back.height},
                                       {x - 2, y - 5 + back.height}};
        drawTexture(batch, tooltipBack_, K_BLEND_MODE_NORMAL, {0, 0, partWidth, back.height},
                    {1, 1, 1, alpha}, destination);
    }
    // The background goes through the sprite batch, so flushing here puts it under the text the
    // font draws.
    batch.flush();
    const int32_t length = int32_t(countChars(text.c_str(), K_ENCODING_UTF8));
    // Characters are revealed as age grows, and age below zero counts as 0. For 20 characters at
    // age 25, 20·25/50 = 10 are shown, and every text longer than ten characters is complete at
    // age 50.
    const int32_t shown = std::max(length, 10) * std::max(age, 0) / 50;
    font->setColor(kPopupText[0], kPopupText[1], kPopupText[2], alpha);
    // Left-aligned lines wrap within a box from x to one screen width beyond it.
    font->drawMultiline(text.c_str(), shown, roundToInt(x), roundToInt(x + kScreenWidth),
                        roundToInt(y), K_ALIGN_LEFT, 0, -1);
}

// ---- The bar ----

void HoWorldHud::drawInventory(float alpha) {
    HoWorldInventory& inventory = world_.inventory();
    // The hover particles of every bar item are drawn here (alpha bar alpha ×
    // presence) once the particle layer gives items their instances.
    for (const HoItem* item : inventory.bar()) drawBarItem(*item, alpha);
    for (const HoItem* item : inventory.bar()) {
        // A popup shows only while its age is below a positive duration.
        if (item->popupDuration <= 0 || item->popupAge >= item->popupDuration) continue;
        float a = 1;
        // With duration 100, age 10 gives 0.4, age 90 gives (100 − 90)·0.04 = 0.4, and ages 25 to
        // 75 give 1. For durations under 50 the fade-in branch takes precedence.
        if (item->popupAge < kPopupFadeTicks) {
            a = float(item->popupAge) * kPopupFadeStep;
        } else if (item->popupAge > item->popupDuration - kPopupFadeTicks) {
            a = float(item->popupDuration - item->popupAge) * kPopupFadeStep;
        }
        // Placed 30 right of and 18 below the item's position, and not kept on screen.
        drawPopup(itemTooltipText(*item), item->x + 30, item->y + 18, item->popupAge, a * alpha,
                  false);
    }
    drawCounters(alpha);
}

void HoWorldHud::drawBarItem(const HoItem& item, float alpha) {
    const HoConfiguration* config = configuration();
    HoWorldInventory& inventory = world_.inventory();
    // The image set is the count held minus those in flight, limited to 0 to 9.
    const int32_t set = std::clamp(item.held() - item.inFlight, 0, 9);
    // An upscale of 1 with the default key 0.3 gives scale 1.3.
    const float itemScale = 1 + item.upscale * hudKey(config, "inventory_upscale_size", 0.3f);
    const float a = item.barAlpha * item.presence * alpha;
    float wobbleScale = 1, indicatorFactor = 1;
    if (wobbleOn_) {
        const int32_t v = visibleSlots();
        // Each slot's wobble starts later according to its distance from wobbleOrigin_. With step
        // 0.07, slot 3 starts 21 ticks later.
        const int32_t p = std::clamp(item.barIndex - wobbleOrigin_, 0, std::max(v - 1, 0));
        const float step = std::max(hudKey(config, "inventory_wobble_step", 0.07f), 0.0f);
        const float t = float(wobbleTicks_) - float(p) * step * 100;
        wobbleScale = scaleCurve(config, "inventory_wobble_scale_factor_",
                                 "inventory_wobble_scale_time_", std::max(t, 0.0f));
        const float time = std::max(hudKey(config, "inventory_wobble_time", 0.2f), 0.01f);
        // The indicator fades in over 100·time ticks of the delayed wobble, 20 ticks with the
        // default 0.2.
        indicatorFactor = std::clamp(t / (100 * time), 0.0f, 1.0f);
    }
    const float scale = itemScale * wobbleScale;
    const float pivotX = hudKey(config, "inventory_item_pivot_x", 0.5f);
    const float pivotY = hudKey(config, "inventory_item_pivot_y", 0.5f);
    // Reflection, then glow, then the normal image, each drawn over the one before.
    inventory.drawItemImage(item, HoItemVariant::kReflection, set,
                            item.x + hudKey(config, "inventory_reflection_offset_x", 20),
                            item.y + hudKey(config, "inventory_reflection_offset_y", 20),
                            hudKey(config, "inventory_reflection_pivot_x", 0.5f),
                            hudKey(config, "inventory_reflection_pivot_y", 0.5f), scale, a);
    inventory.drawItemImage(item, HoItemVariant::kGlow, set, item.x, item.y, pivotX, pivotY, scale,
                            a);
    inventory.drawItemImage(item, HoItemVariant::kNormal, set, item.x, item.y, pivotX, pivotY,
                            scale, a);
    if (item.itemScene == nullptr || !world_.rendering().drawing()) return;
    // A replacement that has its own item scene decides whether the indicator shows as active.
    const HoItem& deciding = item.replacement != nullptr && item.replacement->itemScene != nullptr
                                 ? *item.replacement
                                 : item;
    const bool active =
        numberIn(deciding.isActive) >= 0.5f && numberIn(*plusIndication_) >= 0.5f;
    HoTexture* indicator = active ? itemActive_ : itemInactive_;
    if (indicator == nullptr) return;
    const float indicatorScale =
        1 + item.upscale * hudKey(config, "inventory_plus_upscale_size", 0.3f);
    const HoTextureSize size = textureSize(indicator);
    const float w = size.width * indicatorScale, h = size.height * indicatorScale;
    // The indicator is centred on the item, grows with its own upscale key and is faded in by the
    // wobble factor.
    drawTextureStretched(world_.spriteBatch(), indicator, item.x - w / 2, item.y - h / 2,
                         item.x + w / 2, item.y + h / 2, a * indicatorFactor);
}

void HoWorldHud::drawCounters(float alpha) {
    const HoConfiguration* config = configuration();
    KText* font = world_.fonts().font(hudCount(config, "inventory_font", 0, -1, 1000));
    if (font == nullptr || !world_.rendering().drawing()) return;
    static HoSymbol* const kCountX = intern("item_count_x");
    const float dx = hudKey(config, "inventory_counter_x", 0);
    const float dy = hudKey(config, "inventory_counter_y", 0);
    bool flushed = false;
    for (const HoItem* item : world_.inventory().bar()) {
        const int32_t left = item->total() - item->used();
        const float a = item->barAlpha * item->presence * alpha;
        // Counters show only for items with at least two uses left that are visible on the bar.
        if (left < 2 || !(item->barAlpha * item->presence > 0)) continue;
        const int32_t shown = item->held() - item->inFlight;
        char text[32];
        // An item_count_x property gives "x3"; otherwise the held count and uses left, as "3/5".
        if (item->properties.find(kCountX) != nullptr) {
            std::snprintf(text, sizeof text, "x%d", shown);
        } else {
            std::snprintf(text, sizeof text, "%d/%d", shown, left);
        }
        // The first counter flushes the batch so every bar image already queued lies under the
        // counter text.
        if (!flushed) {
            world_.spriteBatch().flush();
            flushed = true;
        }
        const float width = font->getStringWidth(text, 0, 1, K_ENCODING_UTF8);
        const float height = float(font->getHeightPix());
        // Centred on the item plus the configured offset, rounded to whole pixels.
        const float x = float(roundToInt(item->x + dx - width / 2));
        const float y = float(roundToInt(item->y + dy - height / 2));
        font->setColor(0, 0, 0, a);
        // Four black copies at one-pixel diagonal offsets form the outline under the white text.
        for (const float ox : {-1.0f, 1.0f}) {
            for (const float oy : {-1.0f, 1.0f}) {
                font->drawStringF(text, x + ox, y + oy, 0, 1, K_ENCODING_UTF8);
            }
        }
        font->setColor(1, 1, 1, a);
        font->drawStringF(text, x, y, 0, 1, K_ENCODING_UTF8);
    }
}

// ---- The pointer display ----

void HoWorldHud::drawTakenItem() {
    if (!pointerDisplayRuns(world_)) return;
    const HoItem* item = itemOf(world_.pointer().takenObject());
    if (item == nullptr) return;
    const HoConfiguration* config = configuration();
    const HoPointerState& p = world_.pointer().state();
    // Centred on the pointer plus the configured offset, at full opacity. The image set is the
    // held count without subtracting those in flight.
    world_.inventory().drawItemImage(
        *item, HoItemVariant::kNormal, std::clamp(item->held(), 0, 9),
        p.x + hudKey(config, "taken_offset_x", 0), p.y + hudKey(config, "taken_offset_y", 0), 0.5f,
        0.5f, hudKey(config, "taken_scale", 1), 1);
}

void HoWorldHud::updateTooltip() {
    if (!pointerDisplayRuns(world_)) return;
    static HoSymbol* const kTooltipKey = intern("tooltip_key");
    static HoSymbol* const kTooltipText = intern("tooltip_text");
    const HoWorldPointer& pointer = world_.pointer();
    std::string text;
    // The hovered item's tooltip is skipped while the pointer carries an element.
    if (pointer.takenObject().type != HoValueType::element && hovered_ != nullptr) {
        text = itemTooltipText(*hovered_);
    }
    if (text.empty()) {
        const HoPointerState& p = pointer.state();
        // Only the first target kind that has an element is used, even when it yields no text.
        for (const HoTargetKind kind :
             {HoTargetKind::kUse, HoTargetKind::kOtherUse, HoTargetKind::kClick,
              HoTargetKind::kWay}) {
            const HoElement* e = p.target(kind).element;
            if (e == nullptr) continue;
            if (HoSymbol* key = symbolOf(customProperty(*e, kTooltipKey))) {
                if (const std::string* local = world_.localization().text(key)) text = *local;
            }
            if (const HoSymbol* extra = symbolOf(customProperty(*e, kTooltipText))) {
                text += textOf(extra);
            }
            break;
        }
    }
    if (!text.empty()) {
        // A new text restarts the reveal and cancels any fade-out, while the same text keeps its
        // age.
        if (text != tooltip_) {
            tooltipAge_ = 0;
            tooltipFadeOut_ = 0;
            tooltip_ = text;
        }
        tooltipShown_ = true;
    } else if (tooltipShown_) {
        tooltipFadeOut_ = kTooltipFadeOut;
        tooltipShown_ = false;
    }
}

void HoWorldHud::drawTooltip() {
    if (!pointerDisplayRuns(world_) || !(tooltipShown_ || tooltipFadeOut_ >= 1)) return;
    const HoConfiguration* config = configuration();
    const HoPointerState& p = world_.pointer().state();
    const float x = float(roundToInt(p.x + hudKey(config, "tooltip_x", 40)));
    const float y = float(roundToInt(p.y + hudKey(config, "tooltip_y", 20)));
    // A fade-out count of 10 gives 0.4. Age adds a fade-in that reaches 1 at age 25, and the two
    // multiply.
    const float fade = tooltipFadeOut_ < 1 ? 1.0f : float(tooltipFadeOut_) * kPopupFadeStep;
    const float alpha = std::min(float(tooltipAge_) * kPopupFadeStep, 1.0f) * fade;
    drawPopup(tooltip_, x, y, tooltipAge_, alpha, true);
}
