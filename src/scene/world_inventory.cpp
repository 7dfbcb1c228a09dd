// HoWorld's inventory part: items and versions from the inventory scene, the
// counting rules and bar membership, the hand-back from item scenes, presence
// and the drawing of item pictures.
#include "scene/world_inventory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/ksystem.h"
#include "engine/resource_archive.h"
#include "media/resource_cache.h"
#include "media/texture.h"
#include "scene/scene_update.h"
#include "scene/world.h"
#include "script/compiler.h"

namespace {

// Presence moves by at most this much per updatePresence call, so a full fade from 0 to 1 takes 50
// calls.
constexpr float kPresenceStep = 0.02f;
// The hold handed to the HUD when an item scene starts closing.
constexpr int32_t kClosingPickupHold = 200;

// Non-numbers and non-finite numbers give 0. The clamp keeps the cast inside int32_t range, and
// the cast truncates, so 3.9 gives 3 and -1.5 gives -1.
int32_t integerOf(const HoValue& value) {
    if (value.type != HoValueType::number || !std::isfinite(value.number)) return 0;
    const float v = std::clamp(value.number, -2.0e9f, 2.0e9f);
    return int32_t(v);
}

// A null symbol gives an empty string. The text is cut by the symbol's length, not by a
// terminator.
std::string textOf(const HoSymbol* symbol) {
    return symbol != nullptr ? std::string(symbol->name, size_t(symbol->length)) : std::string();
}

// `name` with its extension (from the last "." after the last "/") replaced
// by `suffix`.
std::string replaceExtension(std::string_view name, const std::string& suffix) {
    // For "items/key.png" with "_g.dds" the result is "items/key_g.dds". For "dir.v2/key" the dot
    // lies before the slash, so nothing is cut and the result is "dir.v2/key_g.dds".
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    const bool hasExtension = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    std::string result(hasExtension ? name.substr(0, dot) : name);
    result += suffix;
    return result;
}

}  // namespace

// ---- The item record ----

HoItem::HoItem() {
    // self points at this record, so scripts can hold the item as a value. All three counts start
    // at 0.
    self = HoValue{HoValueType::item, 0.0f, this};
    count = usedCount = totalCount = numberValue(0);
}

int32_t HoItem::held() const { return integerOf(count); }
int32_t HoItem::used() const { return integerOf(usedCount); }
int32_t HoItem::total() const { return integerOf(totalCount); }
bool HoItem::heldByElement() const {
    return holder.type == HoValueType::element && holder.object != nullptr;
}

// Drops the item name's length plus one separator character, and uses only that length, not the
// text. Item "key" (3) with element "key_gold" skips 4 and gives "gold". An element name of 4
// characters or fewer gives null.
HoSymbol* versionNameOf(const HoSymbol* itemName, const HoSymbol* elementName) {
    if (itemName == nullptr || elementName == nullptr) return nullptr;
    const int32_t skip = itemName->length + 1;
    if (elementName->length <= skip) return nullptr;
    return intern(std::string_view(elementName->name + skip, size_t(elementName->length - skip)));
}

// %.2d pads to two digits: set 3 on "key.png" gives "key_03.dds".
std::string itemSetImageName(std::string_view name, int32_t set) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%.2d.%s", set, "dds");
    return replaceExtension(name, suffix);
}

// The glow variant gets "_g.dds" and every other variant "_r.dds".
std::string itemVariantImageName(std::string_view name, HoItemVariant variant) {
    return replaceExtension(name, variant == HoItemVariant::kGlow ? "_g.dds" : "_r.dds");
}

// ---- Creation ----

void HoWorldInventory::createItems() {
    HoScene* inventory = world_.inventoryScene();
    if (inventory == nullptr) return;
    static HoSymbol* const kRoot = intern("root");
    // A version finds its item by its parent's name among the items made so far. A parent listed
    // after its child, or a parent that is itself a version, leaves the child skipped with no
    // report.
    for (HoElement* element : inventory->elements) {
        // The scene's root element stands for the scene, not for an item.
        if (element == nullptr || element->name == kRoot) continue;
        if (element->parent == nullptr) {
            newItem(element);
            continue;
        }
        const auto owner = std::ranges::find(items_, element->parent->name, &HoItem::name);
        if (owner == items_.end()) continue;
        HoItem* item = *owner;
        HoSymbol* name = versionNameOf(item->name, element->name);
        // The version is still built under the empty symbol, so it exists but no item_version
        // property can name it apart from others.
        if (name == nullptr) {
            world_.reportContent(textOf(inventory->path), 0,
                                 "the version " + textOf(element->name) + " of item " +
                                     textOf(item->name) + " has no name after the item's");
            name = intern("");
        }
        item->versions.emplace_back();
        buildVersion(item->versions.back(), item, element, name);
    }
}

HoItem* HoWorldInventory::newItem(HoElement* element) {
    // Records come from the block pool, and items_ keeps them in creation order.
    HoItem* item = pool_.allocate();
    item->world = &world_;
    item->name = element->name;
    item->element = element;
    // The item scene is the scene named like the element. When there is none, the item's scene
    // value is kNoneValue.
    item->itemScene = world_.findScene(element->name);
    item->itemSceneValue = item->itemScene != nullptr ? item->itemScene->self : kNoneValue;
    buildVersion(item->defaultVersion, item, element, element->name);
    items_.push_back(item);
    // Without a script runtime, no global variable is set for the item.
    if (HoScriptRuntime* runtime = world_.runtime()) {
        HoValue* cell = findVariable(runtime->globalScript.get(), HO_KIND_ITEM, item->name,
                                     &item->self, nullptr, true);
        if (cell != nullptr) *cell = item->self;
    }
    world_.hud().layoutItem(item);
    return item;
}

// Set 0's normal picture is the element's own; sets 1..9 and every glow and
// reflection picture exist when their files (or cached textures) do.
void HoWorldInventory::buildVersion(HoItemVersion& version, HoItem* item, HoElement* element,
                                    HoSymbol* name) {
    // Every slot first copies the element's image settings with no texture, so slots stay empty
    // unless a picture is found below.
    version.item = item;
    version.element = element;
    version.name = name;
    HoResourceCache& cache = world_.resources();
    const auto candidate = [&cache](const std::string& file) -> HoTexture* {
        // A file is used only when it is already cached or exists as a resource file. A texture
        // that is found is acquired from the cache.
        if (cache.findTexture(file) == nullptr && !resourceFileExists(file.c_str())) return nullptr;
        HoTexture* texture = cache.getTexture(file, false, false);
        if (texture != nullptr) cache.acquire(texture, false);
        return texture;
    };
    for (auto& set : version.images) {
        for (HoImageRef& image : set) {
            image = element->image;
            image.texture = nullptr;
        }
    }
    HoTexture* own = element->image.texture;
    // An element without a texture leaves every set and variant empty.
    if (own == nullptr) return;
    version.images[0][0].texture = own;
    // Sets 1 and up are named from the element's own texture: "key.png" gives "key_01.dds",
    // "key_02.dds" and so on.
    for (size_t set = 1; set < kItemImageSets; ++set) {
        version.images[set][0].texture = candidate(itemSetImageName(own->name, int32_t(set)));
    }
    // Glow and reflection pictures follow each set's normal picture name: "key_02.dds" gives
    // "key_02_g.dds". A set with no normal picture gets neither.
    for (auto& set : version.images) {
        const HoTexture* normal = set[0].texture;
        if (normal == nullptr) continue;
        set[size_t(HoItemVariant::kGlow)].texture =
            candidate(itemVariantImageName(normal->name, HoItemVariant::kGlow));
        set[size_t(HoItemVariant::kReflection)].texture =
            candidate(itemVariantImageName(normal->name, HoItemVariant::kReflection));
    }
}

void HoWorldInventory::createHoverEffects() {
    // Each item gets its instance of the particles scene's ps_inventory_hover
    // here, in the hud scene at the item's position, once the particle layer
    // makes instances; the layout turns its emission on and off.
}

// ---- Counting and the bar ----

void HoWorldInventory::changeItemCounts(HoItem* item, int32_t countChange, int32_t usedChange,
                                        int32_t position) {
    if (item == nullptr) return;
    // Used is changed first, so the held clamp sees the new room. With total 5, used 1, held 2, a
    // count change of -3 and a used change of +3 give used 4, then held clamp(-1, 0, 1) = 0, so
    // the item leaves the bar. Using int64_t keeps the sums from overflowing. A negative total
    // counts as 0.
    const int64_t total = std::max(item->total(), 0);
    const int64_t used = std::clamp<int64_t>(int64_t(item->used()) + usedChange, 0, total);
    item->usedCount = numberValue(float(used));
    const int64_t held =
        std::clamp<int64_t>(int64_t(item->held()) + countChange, 0, total - used);
    item->count = numberValue(float(held));
    // addToBar ignores an item already in the bar, so calling it on every change adds no
    // duplicate.
    if (total - used != 0 && held != 0) {
        addToBar(item, position);
        return;
    }
    // An item leaving the bar is also dropped from the pointer when it is the taken object.
    if (world_.pointer().takenObject().object == item) world_.pointer().dropTakenObject();
    removeFromBar(item, 1);
}

HoItem* HoWorldInventory::findItem(const HoSymbol* name) const {
    for (HoItem* item : items_) {
        if (item->name == name) return item;
    }
    return nullptr;
}

void HoWorldInventory::addToBar(HoItem* item, int32_t position) {
    // The bar never holds an item that is fully used or held by an element, or the same item
    // twice.
    if (item == nullptr || item->inBar() || item->total() == item->used() ||
        item->heldByElement()) {
        return;
    }
    const int32_t length = int32_t(bar_.size());
    // Size 3 with position 5 or -1 appends at index 3.
    if (position < 0 || position > length) {
        position = length;
    } else {
        // A replacement shows at once, without fading in.
        item->presence = item->presenceTarget = 1;
    }
    bar_.insert(bar_.begin() + position, item);
    // Every barIndex from the insertion point on is renumbered, because removeFromBar erases by
    // barIndex and needs it to equal the vector index.
    for (int32_t i = position; i < int32_t(bar_.size()); ++i) bar_[size_t(i)]->barIndex = i;
    item->slidePosition = float(position);
    showElement(item->element);
    world_.hud().layoutItem(item);
}

bool HoWorldInventory::itemSceneShown(const HoItem& item) const {
    // Closing counts as shown only while the flow's open/close latch holds.
    if (item.itemScene == nullptr || item.heldByElement()) return false;
    HoWorldFlow& flow = world_.flow();
    const HoSceneSlot* slot = flow.playItemSlot();
    if (slot == nullptr || slot->scene != item.itemScene) return false;
    return slot->state == HoSceneSlot::kIdle ||
           (slot->state == HoSceneSlot::kClosing && flow.openCloseLatch());
}

void HoWorldInventory::removeFromBar(HoItem* item, int32_t firstIndexDecrement) {
    if (item == nullptr) return;
    // While the item's scene is shown, removal is deferred: the item stays in the bar with
    // handOverPending set, and itemSceneClosed completes it.
    if (itemSceneShown(*item)) {
        item->handOverPending = true;
        return;
    }
    // Flights still carrying this item end first, so none lands on an item that has left the bar.
    if (item->inFlight > 0) world_.picking().finishItem(item);
    if (item->inBar()) {
        const int32_t index = item->barIndex;
        bar_.erase(bar_.begin() + index);
        for (int32_t i = index; i < int32_t(bar_.size()); ++i) bar_[size_t(i)]->barIndex = i;
        HoWorldHud& hud = world_.hud();
        // With 5 visible slots and 8 items, removing index 6 leaves 7 items. Since 6 + 5 > 7 and
        // the first visible index is at least 1, the view scrolls back by the decrement.
        if (index + hud.visibleSlots() > int32_t(bar_.size()) && hud.firstVisibleIndex() >= 1) {
            hud.lowerFirstVisible(firstIndexDecrement);
        }
    }
    // These are reset even when the item was not in the bar.
    item->barIndex = -1;
    item->barAlpha = 0;
    hideElement(item->element);
}

// ---- Versions ----

const HoItemVersion& HoWorldInventory::findItemVersion(const HoItem& item,
                                                       const HoSymbol* name) const {
    // The first version with that name wins. A null name or a name that matches nothing gives the
    // default version.
    if (name != nullptr) {
        for (const HoItemVersion& version : item.versions) {
            if (version.name == name) return version;
        }
    }
    return item.defaultVersion;
}

const HoItemVersion& HoWorldInventory::currentVersion(const HoItem& item) const {
    static HoSymbol* const kItemVersion = intern("item_version");
    // Falls back as findItemVersion does when the property names no version.
    return findItemVersion(item, symbolOf(item.properties.find(kItemVersion)));
}

// ---- Item scenes ----

namespace {

// Reads the scene script's Item variable without creating it. A scene without a script has no
// item.
HoItem* itemOfScene(HoScene* scene) {
    if (scene == nullptr || scene->script == nullptr) return nullptr;
    static HoSymbol* const kItem = intern("Item");
    const HoValue* value =
        findVariable(scene->script, HO_KIND_PLAIN, kItem, nullptr, nullptr, false);
    return value != nullptr ? itemOf(*value) : nullptr;
}

}  // namespace

void HoWorldInventory::itemSceneClosing(HoScene* scene) {
    HoWorldHud& hud = world_.hud();
    // The hold is set even when the scene has no item.
    hud.setPickupHold(kClosingPickupHold);
    HoItem* item = itemOfScene(scene);
    if (item != nullptr && !item->heldByElement()) hud.forcePositionByItem() = item->self;
}

void HoWorldInventory::itemSceneClosed(HoScene* scene) {
    HoItem* item = itemOfScene(scene);
    if (item == nullptr) return;
    // A replacement deferred by replaceItem gets its piece now, at the old item's index, which is
    // still valid because a pending hand-over kept the old item in the bar. A replacement with
    // total 1 and used 1 gets used -1 first, so its piece fits.
    if (HoItem* replacement = item->replacement) {
        const int32_t usedChange = replacement->total() == replacement->used() ? -1 : 0;
        changeItemCounts(replacement, 1, usedChange, item->barIndex);
        HoValue& position = world_.hud().forcePositionByItem();
        // The replacement becomes the force position only when none is set yet.
        if (!replacement->heldByElement() && position.type == HoValueType::none) {
            position = replacement->self;
        }
        item->replacement = nullptr;
    }
    // This runs after the insertion above, which pushed the old item one place along. Removing it
    // with decrement 0 leaves the replacement exactly where the old item was.
    if (item->handOverPending) {
        item->handOverPending = false;
        removeFromBar(item, 0);
    }
}

// ---- Presence ----

void HoWorldInventory::updatePresence() {
    const HoValue& taken = world_.pointer().takenObject();
    for (HoItem* item : items_) {
        // The taken item vanishes from the bar at once, with no fade.
        if (taken.object == item && taken.type == HoValueType::item) {
            item->presence = item->presenceTarget = 0;
            continue;
        }
        // An open item scene waiting to hand over to a replacement keeps the item fully present.
        const bool openWithReplacement =
            item->itemScene != nullptr && item->replacement != nullptr &&
            item->itemScene->number(HO_SV_IS_OPENED) > 0.5f;
        if (itemSceneShown(*item) || openWithReplacement) {
            item->presenceTarget = 1;
        } else {
            // Held 2 with 2 in flight gives 0 < 1, so the item fades out until a piece lands.
            const bool gone = item->total() == item->used() || item->held() - item->inFlight < 1;
            item->presenceTarget = gone ? 0.0f : 1.0f;
        }
        // The step never overshoots: presence 0.99 with target 1 becomes 1, not 1.01.
        if (item->presence < item->presenceTarget) {
            item->presence = std::min(item->presence + kPresenceStep, item->presenceTarget);
        } else {
            item->presence = std::max(item->presence - kPresenceStep, item->presenceTarget);
        }
    }
}

void HoWorldInventory::showAtOnce(HoItem* item) {
    if (item != nullptr) item->presence = 1;
}

// ---- Drawing ----

void HoWorldInventory::drawItemImage(const HoItem& item, HoItemVariant variant, int32_t set,
                                     float x, float y, float pivotX, float pivotY, float scale,
                                     float alpha) {
    // Nothing is drawn outside a drawing pass.
    if (!world_.rendering().drawing()) return;
    // The picture comes from the replacement, but the box size below stays the item's own.
    const HoItem& source = item.replacement != nullptr ? *item.replacement : item;
    const HoItemVersion& version = currentVersion(source);
    // Out-of-range sets are clamped. A missing picture falls back to set 0 of the same variant,
    // and when that is missing too, nothing is drawn.
    const size_t s = size_t(std::clamp(set, 0, int32_t(kItemImageSets) - 1));
    const HoImageRef* image = &version.image(s, variant);
    if (image->texture == nullptr) image = &version.image(0, variant);
    if (image->texture == nullptr) return;
    // The element's timeline picks the animation frame; an item without an element uses age 0.
    const float age = source.element != nullptr ? source.element->timeline : 0.0f;
    const HoTextureSize size = textureSize(image->texture);
    const HoFrameRect frame = selectFrame(*image, size.width, size.height, age);
    const float w = item.width, h = item.height;
    const float width = w * scale, height = h * scale;
    // At scale 1 the box is centred on (x, y), and scaling keeps the pivot point fixed. With w
    // 100, scale 2 and pivot 0.5, left is x - 100. With pivot 0, left is x - 50, the unscaled left
    // edge.
    const float left = x + (pivotX - 0.5f) * w - width * pivotX;
    const float top = y + (pivotY - 0.5f) * h - height * pivotY;
    const KPoint destination[4] = {
        {left, top}, {left + width, top}, {left + width, top + height}, {left, top + height}};
    drawTexture(world_.spriteBatch(), image->texture, image->blendMode,
                {frame.x, frame.y, frame.x + frame.width, frame.y + frame.height},
                {1, 1, 1, alpha}, destination);
}

// ---- The inventory commands ----

void HoWorldInventory::pickItem(HoItem* item, int32_t pieces) {
    // A negative count takes held pieces away, clamped at 0.
    changeItemCounts(item, pieces, 0, -1);
}

void HoWorldInventory::useItem(HoItem* item, int32_t pieces) {
    if (item == nullptr) return;
    // A negative count changes nothing and only decides bar membership again.
    if (pieces < 0) {
        changeItemCounts(item, 0, 0, -1);
        return;
    }
    // The count is capped at the pieces held: held 2 and a request of 5 move 2 from held to used.
    const int32_t n = std::min(pieces, std::max(item->held(), 0));
    changeItemCounts(item, -n, n, -1);
}

void HoWorldInventory::replaceItem(HoItem* old, HoItem* replacement) {
    if (old == nullptr) return;
    world_.picking().finishItem(old);
    // Read before the old item's counts are cleared: clearing them takes it out
    // of the bar.
    const int32_t position = old->barIndex;
    // Both counts go to 0, which removes the old item from the bar, unless its item scene is
    // shown. In that case handOverPending is set and the item stays.
    changeItemCounts(old, -old->held(), -old->used(), -1);
    if (replacement == nullptr) return;
    // A pending hand-over defers the replacement to itemSceneClosed, which gives it the old item's
    // place.
    if (old->handOverPending) {
        old->replacement = replacement;
        return;
    }
    // A fully used replacement gets one used piece back, so total 1 and used 1 become used 0 and
    // held 1.
    const int32_t usedChange = replacement->used() == replacement->total() ? -1 : 0;
    changeItemCounts(replacement, 1, usedChange, position);
}

void HoWorldInventory::resetInventory() {
    // Each change takes an item out of the bar the loop walks.
    const std::vector<HoItem*> held = bar_;
    // Every held piece moves to used, so each item leaves the bar unless a hand-over keeps it.
    for (HoItem* item : held) changeItemCounts(item, -item->held(), item->held(), -1);
    // Items kept by a pending hand-over are reset here and dropped with the rest of the bar.
    for (HoItem* item : bar_) {
        item->barIndex = -1;
        item->barAlpha = 0;
    }
    bar_.clear();
}
