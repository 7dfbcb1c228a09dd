// The saved form of script values: the value, reference and property-list
// encodings of saved games, and the translation of value cells to names and back.
//
// A saved file never holds pointers: an object value is stored as the names that
// find it again (its scene, its name, a sub-task's element, an array's kind).
// HoSavedValue is that named form. Every encoding is one routine over the named
// form that writes or reads according to the stream's mode; `describeValue` turns
// a cell into the named form before writing, `resolveValue` turns a read named
// form back into a value. Reading never looks anything up, so a reader can take a
// whole record apart, check it, and only then apply it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "persist/save_stream.h"
#include "script/value.h"

class HoScript;
class HoScriptRuntime;
class HoPropertyList;
struct HoSymbol;

// Saved games from this format version on carry a sub-task's element name in a
// task reference; older ones wrote "task.$element" as the task name.
inline constexpr int32_t kTaskElementVersion = 95;
// From this format version on a profile array's keyed entries follow its slots.
inline constexpr int32_t kProfileKeysVersion = 96;

// Variables, array variables and custom property keys whose names begin with a
// lower-case letter or "_" are the player's state. Null is not.
bool isPersistentName(const HoSymbol* name);
// "?" followed by a lower-case letter or "_": a profile variable of the global
// script, saved with the profile instead of the game.
bool isProfileName(const HoSymbol* name);

// A value as a saved file holds it.
struct HoSavedValue {
    HoValueType type = HoValueType::none;
    float number = 0.0f;          // number
    HoSymbol* scene = nullptr;    // the scene of the object, or the scene itself
    HoSymbol* name = nullptr;     // a string's text; the object's name (a sub-task: its task)
    HoSymbol* element = nullptr;  // a sub-task's element, else null
    int32_t kind = 0;             // an array's variable kind
};

// The value encoding: one type byte and the type's data. Fails at the end of the
// data, on a symbol too long, and on a type that cannot be saved.
bool serializeSavedValue(HoSaveStream* stream, HoSavedValue* value);
// The data after the type byte (for a scene: its name alone, as delayed calls
// store their scene).
bool serializeReference(HoSaveStream* stream, HoSavedValue* value);

// The named form of `value`. False when the value cannot be saved: a type outside
// the saved types, a null object, or an object the world cannot name.
bool describeValue(HoScriptRuntime* runtime, const HoValue& value, HoSavedValue* saved);
// The value the names stand for, looked up in the world; none when they do not
// resolve. An array variable that is missing is created in its scene's script.
// With `resolve` clear nothing is looked up and object values give none.
HoValue resolveValue(HoScriptRuntime* runtime, const HoSavedValue& saved, bool resolve = true);
// The script of the scene named `name`, or null.
HoScript* resolveSceneScript(HoScriptRuntime* runtime, HoSymbol* name);

// One entry of a saved property list.
struct HoSavedProperty {
    HoSymbol* name = nullptr;
    HoSavedValue value;
};
using HoSavedProperties = std::vector<HoSavedProperty>;

// The property-list encoding: key, value for each entry; a null key ends it.
bool serializeSavedProperties(HoSaveStream* stream, HoSavedProperties* properties);
// The persistent entries of `list` that changed since the baseline. False when
// one of them cannot be saved.
bool collectProperties(HoScriptRuntime* runtime, HoPropertyList* list, HoSavedProperties* saved);
// Stores the entries in `list` (non-persistent keys are dropped). An entry that
// equals the value its cell held before is marked transient again. With
// `resolve` clear, object values are stored as none.
void applyProperties(HoScriptRuntime* runtime, HoPropertyList* list,
                     const HoSavedProperties& saved, bool resolve);

// The encodings over live cells, for records that have nothing to check first.
// Writing describes and writes the cell; reading fills the cell while the stream's
// reading flag is set (resolving names unless its no-resolve flag is set, object
// values becoming none), and otherwise reads and drops. `serializePropertyList`
// reads the whole list before storing any entry.
bool serializeValue(HoSaveStream* stream, HoScriptRuntime* runtime, HoValue* cell);
bool serializePropertyList(HoSaveStream* stream, HoScriptRuntime* runtime, HoPropertyList* list);

// The list layout the records share: for each entry its `name` symbol and its
// data (written or read by `data(entry)`), then a null symbol. Reading replaces
// the list's contents; writing expects no entry to have a null name.
template <typename Entry, typename Data>
bool serializeNamedList(HoSaveStream* stream, std::vector<Entry>* entries, Data data) {
    if (stream->isWriting()) {
        for (Entry& entry : *entries) {
            if (!stream->serializeSymbol(&entry.name) || !data(entry)) return false;
        }
        HoSymbol* end = nullptr;
        return stream->serializeSymbol(&end);
    }
    entries->clear();
    for (;;) {
        Entry entry;
        if (!stream->serializeSymbol(&entry.name)) return false;
        if (entry.name == nullptr) return true;
        if (!data(entry)) return false;
        entries->push_back(std::move(entry));
    }
}
