// The world's HUD part: the inventory bar's view and behaviour, the tooltip
// beside the pointer, and the item carried on the pointer.
//
// The bar is a row of slots anchored on the element inventory_items of the hud
// scene. Its state runs 1 hidden -> 2 sliding in -> 3 shown -> 4 sliding out ->
// 1, with 0 (undecided) after a scene switch; the scripts animate the anchor in
// the hook functions and the engine waits for the animation to end. The bar is
// wanted while the game forces it, while something flies into it, for a while
// after a pickup and while the pointer is near the bottom edge.
//
// Every tuning value is a key of data/game.cfg, read again each time it is used
// (a missing key gives its default).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scene/item.h"
#include "script/value.h"

class HoWorld;
class HoTask;
class HoTexture;
class HoConfiguration;
struct HoFunction;
struct HoScene;
struct HoSymbol;

// The bar's state; the numbers are what scripts and tools see.
enum class HoBarState : int32_t {
    kUndecided = 0,
    kHidden = 1,
    kSlidingIn = 2,
    kShown = 3,
    kSlidingOut = 4,
};

// The six-key scale curve of the bar's wobble and the pre-picking growth:
// levels `<prefix>factor_0` .. `_5` (default 1, then 1) reached at the key times
// `<prefix>time_1` .. `_6` (seconds, default 0.5 each) with a cosine ease. The
// scale at `ticks` after the start; 1 beyond the last key. A segment of zero or
// negative length is passed over: the scale jumps to its end level.
float scaleCurve(const HoConfiguration* configuration, const char* factorPrefix,
                 const char* timePrefix, float ticks);

class HoWorldHud {
public:
    explicit HoWorldHud(HoWorld& world) : world_(world) {}
    HoWorldHud(const HoWorldHud&) = delete;
    HoWorldHud& operator=(const HoWorldHud&) = delete;

    // ---- Loading ----

    // Once the scripts are compiled: the hud scene's pickup elements, anchor and
    // scroll-button tasks, the global variables of the bar (created as none when
    // missing) and the root hook functions; the anchor's position is its origin.
    void bindNames();
    // The hud images of the gui_images scene's folder: the inactive and active
    // item-scene indicators and the tooltip background, loaded at once.
    void loadHudImages();

    // ---- The logic step ----

    // Before the pointer is dispatched: the pickup hold, the slide-out area at
    // the bottom edge and the bar's state machine. Skipped while the game waits.
    void updateBarState();
    // The pointer over the HUD and the bar: the hud scene's targets, the
    // right-click drop, the items (hover, take, click) and the scroll buttons.
    // True when it took the pointer (the scenes below get no targets then).
    bool handleInventoryPointer();
    // After the pointer follow-up: the bar state after a reset, presence levels,
    // the wobble, the picking animations, the bursts and the tooltip clock.
    void stepHud();
    // After the scene updates: bringing an item into view, scrolling, the layout
    // of every bar item, the inventory scene's update and the scroll buttons.
    void stepInventory();
    // The scene switch: pickup elements hidden, pickup hold and
    // force_inventory_timeout 0, the bar state undecided.
    void resetHud();
    // Whether the game wants the bar shown now.
    bool shouldShowBar() const;

    // Lays out one bar item: slide, position, slot, bar alpha, hover, override.
    void layoutItem(HoItem* item);
    // Lowers the first visible index by `d` (an item left the bar).
    void lowerFirstVisible(int32_t d);

    // ---- Drawing ----

    // render_inventory: the bar's items with their reflections, glows,
    // indicators, pop-ups and counters, at `alpha`.
    void drawInventory(float alpha);
    // The pointer display of a frame, after the pointer's name: the taken item,
    // the tooltip text; after the cursor: the tooltip.
    void drawTakenItem();
    void updateTooltip();
    void drawTooltip();
    // A pop-up text (an item's name beside its slot, a tooltip): typed in over
    // half a second on the tooltip background, optionally kept on the screen.
    void drawPopup(const std::string& text, float x, float y, int32_t age, float alpha,
                   bool keepOnScreen);
    // The item's tooltip text: its tooltip_key's localized text and its
    // tooltip_text, else the text of "item_" and its name (and "/" and its
    // version); empty when there is none.
    std::string itemTooltipText(const HoItem& item) const;

    // ---- The pointer ----

    // The pointer's name over the bar: "look" for the takeable item, or else
    // the hovered item, with an item scene, "pick" without; null over no item.
    HoSymbol* itemPointerName() const;
    // An item was taken onto the pointer / a taken item was dropped.
    void showTakenItem(const HoValue& item);
    void returnTakenItem(const HoValue& item);

    // ---- State ----

    HoBarState barState() const { return barState_; }
    int32_t firstVisibleIndex() const { return firstVisible_; }
    float scrollPosition() const { return scrollPosition_; }
    HoItem* hoveredItem() const { return hovered_; }
    HoItem* takeableItem() const { return takeable_; }
    int32_t pickupHold() const { return pickupHold_; }
    void setPickupHold(int32_t ticks) { pickupHold_ = ticks; }
    bool wobbling() const { return wobbleOn_; }
    int32_t wobbleTicks() const { return wobbleTicks_; }
    HoElement* anchor() const { return anchor_; }
    // The scroll buttons' tasks, inventory_left and inventory_right of the hud scene.
    HoTask* scrollLeftTask() const { return scrollLeft_; }
    HoTask* scrollRightTask() const { return scrollRight_; }
    HoElement* pickupBack() const { return pickupBack_; }
    HoElement* pickupFront() const { return pickupFront_; }
    // force_inventory_position_by_item, bound by bindNames.
    HoValue& forcePositionByItem() { return *forcePositionByItem_; }
    const std::string& tooltipText() const { return tooltip_; }
    bool tooltipShown() const { return tooltipShown_; }
    int32_t tooltipAge() const { return tooltipAge_; }
    int32_t tooltipFadeOut() const { return tooltipFadeOut_; }

    // The bar's visible slots (inventory_visible_items) and its configuration.
    int32_t visibleSlots() const;
    HoConfiguration* configuration() const;

private:
    void callHook(HoFunction* hook);
    void setBarState(HoBarState state);
    bool pointerInSlideOutArea() const;
    bool inventoryScenesAllowed() const;
    void stepWobble();
    void updateScrollButtons();
    void drawBarItem(const HoItem& item, float alpha);
    void drawIndicator(const HoItem& item, float alpha);
    void drawCounters(float alpha);
    void scrollBy(int32_t slots);

    HoWorld& world_;

    // ---- The bar ----
    HoBarState barState_ = HoBarState::kHidden;
    float scrollPosition_ = 0;
    int32_t firstVisible_ = 0;
    float scrollSpeed_ = 0;
    bool wobbleOn_ = false;
    int32_t wobbleTicks_ = 0;
    int32_t wobbleOrigin_ = 0;
    HoItem* hovered_ = nullptr;
    HoItem* takeable_ = nullptr;
    int32_t pickupHold_ = 0;
    float itemSize_ = 80, slotWidth_ = 80, upscaleStep_ = 0.03f, effectThreshold_ = 0.5f;
    // Whether each scroll button is shown; unknown until the first inventory
    // step, which hides a button the hud scene shows with nothing to scroll.
    std::optional<bool> leftShown_, rightShown_;

    // ---- Names bound once the scripts exist ----
    HoElement* anchor_ = nullptr;
    float anchorX0_ = 0, anchorY0_ = 0;
    HoElement* pickupBack_ = nullptr;
    HoElement* pickupFront_ = nullptr;
    HoTask* scrollLeft_ = nullptr;
    HoTask* scrollRight_ = nullptr;
    HoFunction* onShow_ = nullptr;
    HoFunction* onHide_ = nullptr;
    HoFunction* onSlideIn_ = nullptr;
    HoFunction* onSlideOut_ = nullptr;
    HoFunction* onScroll_ = nullptr;
    // Cells of the global variables; the fallbacks serve a world without scripts.
    HoValue ownForce_, ownForceTimeout_, ownForcePosition_, ownHoveredEffect_, ownPlusEffect_,
        ownPlusIndication_;
    HoValue* force_ = &ownForce_;
    HoValue* forceTimeout_ = &ownForceTimeout_;
    HoValue* forcePositionByItem_ = &ownForcePosition_;
    HoValue* hoveredEffect_ = &ownHoveredEffect_;
    HoValue* plusEffect_ = &ownPlusEffect_;
    HoValue* plusIndication_ = &ownPlusIndication_;

    // ---- Pictures ----
    HoTexture* itemInactive_ = nullptr;
    HoTexture* itemActive_ = nullptr;
    HoTexture* tooltipBack_ = nullptr;

    // ---- The tooltip ----
    std::string tooltip_;
    bool tooltipShown_ = false;
    int32_t tooltipAge_ = 0;
    int32_t tooltipFadeOut_ = 0;
};
