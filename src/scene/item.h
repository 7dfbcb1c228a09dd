// Inventory items: the objects the player collects. Each item is defined by an
// element of the inventory scene, exists once per world, and counts the pieces
// held, the pieces used up and the pieces the game has in all.
//
// An item's pictures come in versions: the defining element gives the default
// version and each of its child elements one more (the child key_broken of the
// item key is the version "broken"). A version has ten image sets, set 0 for the
// default picture and sets 1..9 for the counts 1..9 (key_01.dds .. key_09.dds),
// and each set a normal, a glow (_g) and a reflection (_r) image, any of which
// may be missing.
//
// Item records come from the world's block pool of items: never freed before the
// world, never moved, so the `self` values scripts hold stay valid.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scene/element.h"
#include "script/property_list.h"
#include "script/value.h"

class HoWorld;
struct HoItem;

// The three pictures of one image set.
enum class HoItemVariant : int32_t {
    kNormal = 0,
    kGlow = 1,        // "_g"
    kReflection = 2,  // "_r"
};
inline constexpr size_t kItemVariants = 3;
// Set 0 and one set for each count 1..9.
inline constexpr size_t kItemImageSets = 10;

struct HoItemVersion {
    HoItem* item = nullptr;
    HoElement* element = nullptr;
    HoSymbol* name = nullptr;
    // By set, then by variant: the element's image layout with the set's texture,
    // or a null texture where the file is missing.
    std::array<std::array<HoImageRef, kItemVariants>, kItemImageSets> images;

    const HoImageRef& image(size_t set, HoItemVariant variant) const {
        return images[set][size_t(variant)];
    }
};

struct HoItem {
    HoValue self;  // type item, pointing here
    HoWorld* world = nullptr;
    HoSymbol* name = nullptr;
    HoElement* element = nullptr;  // the defining element of the inventory scene

    // ---- In the bar ----
    float slidePosition = -1;  // the bar position it is drawn at; follows barIndex
    int32_t barIndex = -1;     // -1: not in the bar
    float x = 0, y = 0;        // drawn centre, screen pixels
    float width = 0, height = 0;
    float slotX = 0, slotY = 0;  // where a picking animation lands
    float upscale = 0;           // hover enlargement 0..1
    float presence = 0, presenceTarget = 0;
    float barAlpha = 0;
    bool effectOn = false;  // the hover particles emit this step
    void* hoverParticles = nullptr;
    int32_t popupAge = 0, popupDuration = 0;

    // ---- Pictures ----
    HoItemVersion defaultVersion;
    std::vector<HoItemVersion> versions;

    // ---- Pieces and hand-over ----
    int32_t inFlight = 0;           // pieces still flying into the bar
    bool handOverPending = false;   // leaves the bar once its item scene has closed
    HoItem* replacement = nullptr;  // takes its place when its item scene closes
    HoScene* itemScene = nullptr;

    // ---- Script properties ----
    HoValue itemSceneValue;
    HoValue isActive;
    HoValue itemClickTask;
    HoValue holder;
    HoValue count, usedCount, totalCount;
    HoPropertyList properties;

    HoItem();

    // Pieces held, used and in the game, as integers.
    int32_t held() const;
    int32_t used() const;
    int32_t total() const;
    // Whether the item's holder is an element (which then shows it instead of the bar).
    bool heldByElement() const;
    bool inBar() const { return barIndex >= 0; }
};

// The item a value holds, or null.
inline HoItem* itemOf(const HoValue& value) {
    return value.type == HoValueType::item ? static_cast<HoItem*>(value.object) : nullptr;
}

// The name of an item version: the version element's name without the item's
// name and the "_" after it. Null when the element's name is not longer than
// that (the caller reports it).
HoSymbol* versionNameOf(const HoSymbol* itemName, const HoSymbol* elementName);

// The names of a version's image files: set k of the picture `name` (k 1..9:
// the extension replaced by "_%.2d.dds"), and a set's glow or reflection
// picture (the extension replaced by "_g.dds" / "_r.dds"). A name without an
// extension gets the suffix appended.
std::string itemSetImageName(std::string_view name, int32_t set);
std::string itemVariantImageName(std::string_view name, HoItemVariant variant);
