// The world's inventory part: every item of the world, the inventory bar's
// membership and order, the counting rules, the hand-back of items from item
// scenes, the presence that fades items in and out of the bar, and the drawing
// of one item picture.
//
// Counts change only through changeItemCounts (and a loaded saved game), which
// keeps 0 <= used <= total and 0 <= count <= total - used and decides bar
// membership: an item is in the bar exactly when total != used, count >= 1 and
// no element holds it, except that an item whose item scene is open stays until
// the scene has closed (the hand-over).
//
// The bar's view (scrolling, layout, state, drawing) is the HUD part's.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/block_pool.h"
#include "scene/item.h"

class HoWorld;
struct HoScene;

class HoWorldInventory {
public:
    explicit HoWorldInventory(HoWorld& world) : world_(world) {}
    HoWorldInventory(const HoWorldInventory&) = delete;
    HoWorldInventory& operator=(const HoWorldInventory&) = delete;

    // Items and versions from the inventory scene, in its order: an element
    // without a parent defines an item (declared as ^name in the root script), an
    // element with one a version of the item its parent defines. Its image sets
    // are requested (loaded with the pending resources).
    void createItems();
    // The ps_inventory_hover effect of every item, when the particles scene has
    // one. The particle layer makes the instances; until it exists no item has one.
    void createHoverEffects();

    // All items in creation order, and the bar in bar order.
    const std::vector<HoItem*>& items() const { return items_; }
    // The item of that name, or null.
    HoItem* findItem(const HoSymbol* name) const;
    const std::vector<HoItem*>& bar() const { return bar_; }

    // The counting rules: used += du and count += dc, each clamped, then the
    // item joins the bar at `position` (-1: the end) or leaves it.
    void changeItemCounts(HoItem* item, int32_t countChange, int32_t usedChange, int32_t position);
    // Bar membership. An explicit position also shows the item at once. Removing
    // lowers the first visible index by `firstIndexDecrement` when the bar's end
    // comes into view.
    void addToBar(HoItem* item, int32_t position);
    void removeFromBar(HoItem* item, int32_t firstIndexDecrement);

    // The version named `name`, or the default one when it is null or names none.
    const HoItemVersion& findItemVersion(const HoItem& item, const HoSymbol* name) const;
    // The version the item's item_version property names.
    const HoItemVersion& currentVersion(const HoItem& item) const;

    // The slot code's calls when an item scene starts closing and has closed:
    // the bar comes out, a replacement takes the item's place, a pending
    // hand-over completes.
    void itemSceneClosing(HoScene* scene);
    void itemSceneClosed(HoScene* scene);
    // Whether the item's item scene is shown in the play scene's item slot (idle,
    // or closing while the open/close latch holds) and no element holds it.
    bool itemSceneShown(const HoItem& item) const;

    // One HUD step of the presence levels.
    void updatePresence();
    // A taken item was dropped: it shows in the bar at once.
    void showAtOnce(HoItem* item);

    // One item picture: `variant` of image set `set` of the item's current
    // version (its replacement's when it has one), falling back to set 0's; the
    // item box scaled by `scale` about the pivot (px, py) placed at (x, y).
    void drawItemImage(const HoItem& item, HoItemVariant variant, int32_t set, float x, float y,
                       float pivotX, float pivotY, float scale, float alpha);

    // ---- The inventory commands ----

    // pick_item: n more pieces held.
    void pickItem(HoItem* item, int32_t pieces);
    // use: n pieces (at most those held) go from held to used; a negative count
    // only evaluates bar membership again.
    void useItem(HoItem* item, int32_t pieces);
    // replace: the old item's flights end and its counts return to 0; the new
    // item gets one piece at the old item's bar position, or becomes its
    // replacement while its item scene is open.
    void replaceItem(HoItem* old, HoItem* replacement);
    // reset_inventory: the pieces held by every bar item count as used.
    void resetInventory();

private:
    HoItem* newItem(HoElement* element);
    void buildVersion(HoItemVersion& version, HoItem* item, HoElement* element, HoSymbol* name);

    HoWorld& world_;
    HoBlockPool<HoItem> pool_{100};
    std::vector<HoItem*> items_;
    std::vector<HoItem*> bar_;
};
