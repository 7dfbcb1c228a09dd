// Property tables of elements, groups and scene sounds.
//
// Member access runs every time a script evaluates object.name, so each table
// interns its names once and a lookup compares symbol pointers only. A row names
// the property, how its storage is reached and whether scripts may write it.
#include "scene/scene_properties.h"

#include <cstddef>
#include <string>

#include "media/resource_cache.h"
#include "scene/item.h"
#include "scene/scene.h"
#include "script/number_table.h"
#include "script/property_table.h"
#include "script/symbol.h"

namespace {

// One built-in property: its script name, a getter returning the storage to read or write, and
// whether scripts may write it.
template <typename Object>
struct PropertyRow {
    const char* name;
    HoValue* (*get)(Object* object);
    bool writable;
};

using hoproperty::constant;
using hoproperty::none;
using hoproperty::number;

// Booleans are given to scripts as the numbers 1 and 0.
HoValue* truth(bool value) { return number(value ? 1 : 0); }
HoValue* nameValue(HoSymbol* name) { return name != nullptr ? &name->asValue : none(); }
HoValue* arrayValue(HoVariable* array) {
    return array != nullptr && array->value != nullptr ? array->value : none();
}
// Unlike nameValue, a missing element gives null rather than none(), so "image" and "size" then
// have no storage.
HoValue* selfOf(HoElement* element) { return element != nullptr ? &element->self : nullptr; }

// Returns the member itself, so a write lands directly in the object.
template <auto field, typename Object>
HoValue* storedIn(Object* object) {
    return &(object->*field);
}
// One overload per object type lets a table row name stored<&HoElement::x> without spelling out
// the object type.
template <HoValue HoElement::*field>
HoValue* stored(HoElement* element) {
    return storedIn<field>(element);
}
template <HoValue HoItem::*field>
HoValue* stored(HoItem* item) {
    return storedIn<field>(item);
}

// ---- Elements ----

HoValue* elementScene(HoElement* e) { return e->scene != nullptr ? &e->scene->self : none(); }
HoValue* elementName(HoElement* e) { return nameValue(e->name); }
HoValue* elementArray(HoElement* e) { return arrayValue(e->array); }
HoValue* elementIndex(HoElement* e) { return number(e->index); }
HoValue* elementActive(HoElement* e) { return truth(e->active); }
HoValue* elementVisible(HoElement* e) { return truth(e->visible); }
HoValue* elementHintable(HoElement* e) { return truth(e->isHintable); }
HoValue* elementImage(HoElement* e) { return selfOf(e->imageElement); }
HoValue* elementSize(HoElement* e) { return selfOf(e->sizeElement); }
// True when the element has at least one hotspot.
HoValue* elementHasHotspot(HoElement* e) { return truth(!e->hotspots.empty()); }
HoValue* elementVideoPlaying(HoElement* e) {
    return truth(e->holder != nullptr && e->holder->isPlaying());
}

// With a holder, every access overwrites loopTime with the holder's duration, or 0 when that is
// not positive; without one, the stored value is returned.
HoValue* elementLoopTime(HoElement* e) {
    if (e->holder != nullptr) {
        const float duration = e->holder->durationSeconds();
        e->loopTime = HoValue{HoValueType::number, duration > 0 ? duration : 0.0f, nullptr};
    }
    return &e->loopTime;
}

// Engine-computed positions such as x and abs_x are read-only, while offsets, scale, alpha and the
// like may be written by scripts.
constexpr PropertyRow<HoElement> kElementRows[] = {
    {"scene", elementScene, false},
    {"name", elementName, false},
    {"prefix", stored<&HoElement::prefix>, false},
    {"array", elementArray, false},
    {"index", elementIndex, false},
    {"parent", stored<&HoElement::parentValue>, true},
    {"x", stored<&HoElement::x>, false},
    {"y", stored<&HoElement::y>, false},
    {"z", stored<&HoElement::z>, false},
    {"offset_x", stored<&HoElement::offsetX>, true},
    {"offset_y", stored<&HoElement::offsetY>, true},
    {"offset_z", stored<&HoElement::offsetZ>, true},
    {"angle", stored<&HoElement::angle>, false},
    {"alpha", stored<&HoElement::alpha>, true},
    {"is_active", elementActive, false},
    {"is_visible", elementVisible, false},
    {"is_hintable", elementHintable, false},
    {"hover_element", stored<&HoElement::hoverValue>, true},
    {"Resource_element", stored<&HoElement::resourceElement>, true},
    {"abs_x", stored<&HoElement::absX>, false},
    {"abs_y", stored<&HoElement::absY>, false},
    {"abs_z", stored<&HoElement::absZ>, false},
    {"abs_angle", stored<&HoElement::absAngle>, false},
    {"abs_sx", stored<&HoElement::absSx>, false},
    {"abs_sy", stored<&HoElement::absSy>, false},
    {"abs_w", stored<&HoElement::absW>, false},
    {"abs_h", stored<&HoElement::absH>, false},
    {"scale", stored<&HoElement::scale>, true},
    {"scale_x", stored<&HoElement::scaleX>, true},
    {"scale_y", stored<&HoElement::scaleY>, true},
    {"time", stored<&HoElement::time>, false},
    {"start_time", stored<&HoElement::startTime>, true},
    {"loop_time", elementLoopTime, true},
    {"video_playing", elementVideoPlaying, false},
    {"image", elementImage, false},
    {"size", elementSize, false},
    {"has_hotspot", elementHasHotspot, false},
    {"hotspot", stored<&HoElement::hotspot>, true},
    {"chars_count", stored<&HoElement::charsCount>, true},
    {"chars_speed", stored<&HoElement::charsSpeed>, true},
    {"text_w", stored<&HoElement::textW>, false},
    {"text_h", stored<&HoElement::textH>, false},
    {"h_align", stored<&HoElement::hAlign>, true},
    {"v_align", stored<&HoElement::vAlign>, true},
    {"camera_scene", stored<&HoElement::cameraScene>, true},
};

// ---- Groups ----

HoValue* groupScene(HoGroup* g) { return &g->sceneValue; }
HoValue* groupName(HoGroup* g) { return nameValue(g->name); }
HoValue* groupPrefix(HoGroup* g) { return &g->prefix; }
HoValue* groupArray(HoGroup* g) { return arrayValue(g->array); }
HoValue* groupIndex(HoGroup* g) { return number(g->index); }
HoValue* groupCount(HoGroup* g) { return number(int64_t(g->members.size())); }
HoValue* groupStartTime(HoGroup* g) { return &g->startTime; }
HoValue* groupLoopTime(HoGroup* g) { return &g->loopTime; }

// The time of the first element member; a group without one gives the number 0.
HoValue* groupTime(HoGroup* g) {
    for (const HoValue& member : g->members) {
        if (member.type == HoValueType::element && member.object != nullptr) {
            return &static_cast<HoElement*>(member.object)->time;
        }
    }
    return number(0);
}

// Every group property is read-only.
constexpr PropertyRow<HoGroup> kGroupRows[] = {
    {"scene", groupScene, false},         {"name", groupName, false},
    {"prefix", groupPrefix, false},       {"array", groupArray, false},
    {"index", groupIndex, false},         {"count", groupCount, false},
    {"time", groupTime, false},           {"start_time", groupStartTime, false},
    {"loop_time", groupLoopTime, false},
};

// ---- Sounds ----

HoValue* soundName(HoSceneSound* s) { return nameValue(s->name); }
HoValue* soundScene(HoSceneSound* s) { return &s->sceneValue; }
HoValue* soundArray(HoSceneSound* s) { return arrayValue(s->array); }
HoValue* soundIndex(HoSceneSound* s) { return number(s->index); }
// False when the sound has no file.
HoValue* soundPlaying(HoSceneSound* s) { return truth(s->file != nullptr && s->file->isPlaying()); }
HoValue* soundMusic(HoSceneSound* s) { return truth(s->file != nullptr && s->music); }

constexpr PropertyRow<HoSceneSound> kSoundRows[] = {
    {"name", soundName, false},         {"scene", soundScene, false},
    {"array", soundArray, false},       {"index", soundIndex, false},
    {"is_playing", soundPlaying, false}, {"is_music", soundMusic, false},
    {"is_empty", soundMusic, false},
};

// ---- Items ----

HoValue* itemName(HoItem* i) { return nameValue(i->name); }

// count and used_count change only through the counting rules. Total_count,
// is_active, item_click_task and holder are how content sets an item up.
constexpr PropertyRow<HoItem> kItemRows[] = {
    {"name", itemName, false},
    {"count", stored<&HoItem::count>, false},
    {"used_count", stored<&HoItem::usedCount>, false},
    {"Total_count", stored<&HoItem::totalCount>, true},
    {"item_scene", stored<&HoItem::itemSceneValue>, false},
    {"is_active", stored<&HoItem::isActive>, true},
    {"item_click_task", stored<&HoItem::itemClickTask>, true},
    {"holder", stored<&HoItem::holder>, true},
};

// A built-in row's storage under the access rule; null with *readOnly for a
// write to a read-only one.
template <typename Object>
HoValue* builtIn(const PropertyRow<Object>& row, Object* object, bool forWriting, bool* readOnly) {
    // A write to a read-only row reports it through *readOnly and gives no storage; reads and
    // allowed writes return the getter's result.
    if (forWriting && !row.writable) {
        *readOnly = true;
        return nullptr;
    }
    return row.get(object);
}

template <typename Object, size_t N>
HoValue* builtInOnly(const HoPropertyTable<PropertyRow<Object>, N>& table, Object* object, const HoSymbol* name,
                     bool forWriting, bool* readOnly) {
    // Groups have no custom properties: an unknown name gives null, and for a write it is also
    // flagged as read-only.
    const PropertyRow<Object>* row = table.find(name);
    if (row != nullptr) return builtIn(*row, object, forWriting, readOnly);
    if (forWriting) *readOnly = true;
    return nullptr;
}

// ---- Printing ----

void appendName(const HoSymbol* name, std::string& text) {
    if (name != nullptr) text.append(name->name, size_t(name->length));
}

void appendSceneName(const HoScene* scene, std::string& text) {
    if (scene != nullptr) appendName(scene->name, text);
}

// Prints "$scene:name", e.g. "$cellar:door"; a null element prints only "$".
void printElement(const HoValue& value, std::string& text) {
    const auto* element = static_cast<const HoElement*>(value.object);
    text += '$';
    if (element == nullptr) return;
    appendSceneName(element->scene, text);
    text += ':';
    appendName(element->name, text);
}

void printGroup(const HoValue& value, std::string& text) {
    // Groups print as "~name", sounds as "*scene:name" and items as "^name".
    text += '~';
    if (const auto* group = static_cast<const HoGroup*>(value.object)) appendName(group->name, text);
}

void printSound(const HoValue& value, std::string& text) {
    const auto* sound = static_cast<const HoSceneSound*>(value.object);
    text += '*';
    if (sound == nullptr) return;
    appendSceneName(sound->scene, text);
    text += ':';
    appendName(sound->name, text);
}

void printItem(const HoValue& value, std::string& text) {
    text += '^';
    if (const auto* item = static_cast<const HoItem*>(value.object)) appendName(item->name, text);
}

}  // namespace

HoValue* elementMember(HoElement* element, const HoSymbol* name, bool forWriting, bool* readOnly) {
    // The table is built once, on the first call, as a function-local static.
    static const HoPropertyTable table(kElementRows);
    if (element == nullptr || name == nullptr) return nullptr;
    const PropertyRow<HoElement>* row = table.find(name);
    HoValue* storage = row != nullptr ? builtIn(*row, element, forWriting, readOnly)
                                      : element->properties.findProperty(name, forWriting);
    // Any access granted for writing marks the element modified, even before a value is stored.
    if (forWriting && storage != nullptr) element->modified = true;
    return storage;
}

HoValue* groupMember(HoGroup* group, const HoSymbol* name, bool forWriting, bool* readOnly) {
    static const HoPropertyTable table(kGroupRows);
    return group != nullptr ? builtInOnly(table, group, name, forWriting, readOnly) : nullptr;
}

HoValue* soundMember(HoSceneSound* sound, const HoSymbol* name, bool forWriting, bool* readOnly) {
    static const HoPropertyTable table(kSoundRows);
    if (sound == nullptr || name == nullptr) return nullptr;
    const PropertyRow<HoSceneSound>* row = table.find(name);
    // Unlike elements, a write access to a sound does not mark anything modified.
    return row != nullptr ? builtIn(*row, sound, forWriting, readOnly)
                          : sound->properties.findProperty(name, forWriting);
}

HoValue* itemMember(HoItem* item, const HoSymbol* name, bool forWriting, bool* readOnly) {
    static const HoPropertyTable table(kItemRows);
    if (item == nullptr || name == nullptr) return nullptr;
    const PropertyRow<HoItem>* row = table.find(name);
    return row != nullptr ? builtIn(*row, item, forWriting, readOnly)
                          : item->properties.findProperty(name, forWriting);
}

// Installs one printer per scene value type; values of these types print with their markers only
// after this has run.
void registerScenePrinters() {
    setValuePrinter(HoValueType::element, printElement);
    setValuePrinter(HoValueType::group, printGroup);
    setValuePrinter(HoValueType::sound, printSound);
    setValuePrinter(HoValueType::item, printItem);
}
