// The value, reference and property-list encodings of saved games, and the
// naming and lookup of the objects that values refer to.
#include "persist/value_encoding.h"

#include <string>
#include <string_view>

#include "script/compiler.h"
#include "script/runtime.h"
#include "script/symbol.h"

namespace {

// What follows the type byte, per type. Types without kSavable cannot be saved.
enum Layout : uint8_t {
    // The bits combine. serializeReference tests kNumber and kTaskReference first, and each of
    // those is the whole of the data. Otherwise the scene symbol, the kind int and the name symbol
    // follow in that order, each only when its bit is set.
    kSavable = 1,
    kNumber = 2,
    kScene = 4,
    kKind = 8,
    kName = 16,
    kTaskReference = 32,
};

// Indexed by the value type's code. An array is written as its scene symbol, its kind int, then
// its name symbol. The zero entries make the compiled-code types unsavable, so serializeSavedValue
// refuses them in both directions.
constexpr uint8_t kLayouts[kValueTypeCount] = {
    kSavable,                              // none
    kSavable | kNumber,                    // number
    kSavable | kName,                      // string: its text
    kSavable | kScene | kName,             // element
    kSavable | kScene | kName,             // group
    kSavable | kScene,                     // scene
    kSavable | kName,                      // item
    kSavable | kScene | kName,             // sound
    kSavable | kScene | kName,             // function
    kSavable | kTaskReference,             // task
    kSavable | kScene | kName,             // signal
    0, 0, 0, 0,                            // compiled-code types
    kSavable | kScene | kKind | kName,     // array
    0, 0, 0, 0,                            // compiled-code types
};

// A code past the table gives 0 rather than an out-of-bounds read, so a bad type byte from a file
// is simply not savable.
uint8_t layoutOf(HoValueType type) {
    const size_t index = static_cast<size_t>(type);
    return index < size_t(kValueTypeCount) ? kLayouts[index] : 0;
}

// Only ASCII lower-case letters and "_" qualify; names starting with an upper-case letter, a
// digit, "?" or "$" do not.
bool startsPersistent(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

std::string_view textOf(const HoSymbol* symbol) {
    return std::string_view(symbol->name, size_t(symbol->length));
}

// A saved game before format version 95 named a sub-task "task.$element".
void splitOldTaskName(HoSavedValue* value) {
    // Splits at the first dot only: "open.$door" gives name "open" and element "door", and "a.b.c"
    // gives name "a" and element "b.c". A name without a dot is left whole, with the element still
    // null.
    if (value->name == nullptr) return;
    const std::string_view full = textOf(value->name);
    const size_t dot = full.find('.');
    if (dot == std::string_view::npos) return;
    std::string_view element = full.substr(dot + 1);
    if (!element.empty() && element[0] == '$') element.remove_prefix(1);
    value->element = intern(element);
    value->name = intern(full.substr(0, dot));
}

// Writing always emits the element symbol, null for a top-level task. Reading takes it only from
// files new enough to carry it, and otherwise recovers it from the old dotted name.
bool serializeTaskReference(HoSaveStream* stream, HoSavedValue* value) {
    if (!stream->serializeSymbol(&value->scene) || !stream->serializeSymbol(&value->name)) {
        return false;
    }
    if (stream->isWriting() || stream->formatVersion() >= kTaskElementVersion) {
        return stream->serializeSymbol(&value->element);
    }
    splitOldTaskName(value);
    return true;
}

}  // namespace

// A null or empty symbol is not persistent.
bool isPersistentName(const HoSymbol* name) {
    return name != nullptr && name->length > 0 && startsPersistent(name->name[0]);
}

// Needs at least two characters, so "?" alone, or "?" followed by an upper-case letter, is not a
// profile name.
bool isProfileName(const HoSymbol* name) {
    return name != nullptr && name->length > 1 && name->name[0] == '?' &&
           startsPersistent(name->name[1]);
}

// The && chain stops at the first part that fails, so a short stream fails without reading further
// parts.
bool serializeReference(HoSaveStream* stream, HoSavedValue* value) {
    const uint8_t layout = layoutOf(value->type);
    if ((layout & kSavable) == 0) return false;
    if (layout & kNumber) return stream->serializeFloat(&value->number);
    if (layout & kTaskReference) return serializeTaskReference(stream, value);
    return ((layout & kScene) == 0 || stream->serializeSymbol(&value->scene)) &&
           ((layout & kKind) == 0 || stream->serializeInt(&value->kind)) &&
           ((layout & kName) == 0 || stream->serializeSymbol(&value->name));
}

bool serializeSavedValue(HoSaveStream* stream, HoSavedValue* value) {
    uint8_t code = static_cast<uint8_t>(value->type);
    // The byte goes through a local copy. On reading, a code outside the saved types fails here,
    // before value->type is overwritten.
    if (!stream->serializeByte(&code) || (layoutOf(HoValueType(code)) & kSavable) == 0) {
        return false;
    }
    value->type = HoValueType(code);
    return serializeReference(stream, value);
}

// ---- Naming objects ----

namespace {

// Calls visit(script) for the global script and then each scene's script until
// it returns true; true when one did.
template <typename Visit>
bool anySceneScript(HoScriptRuntime* runtime, Visit visit) {
    // The global script is visited first. A scene whose script is the global one is skipped so
    // that it is not visited twice, and entries that hold no scene value are passed over.
    HoScript* global = runtime->globalScript.get();
    if (visit(global)) return true;
    for (const HoVariable* variable : global->variables[HO_KIND_SCENE]) {
        const HoValue* value = variable->value;
        if (value == nullptr || value->type != HoValueType::scene) continue;
        HoScript* script = runtime->host->scriptOfScene(*value);
        if (script != nullptr && script != global && visit(script)) return true;
    }
    return false;
}

// Identity, not content: the same type and the same object pointer.
bool sameObject(const HoValue* cell, const HoValue& value) {
    return cell != nullptr && cell->type == value.type && cell->object == value.object;
}

// The name of the variable of `kind` in `script` that holds `value`: a plain
// variable's name, or prefix_N for slot N of the array prefix[].
HoSymbol* variableNameOf(HoScript* script, int32_t kind, const HoValue& value) {
    // Arrays flagged allElements are skipped. Slots are numbered from 1, and the name assumes the
    // array variable's name ends in "[]": slot 3 of "doors[]" becomes "doors_3".
    for (const HoVariable* variable : script->variables[kind]) {
        if (variable->array == nullptr) {
            if (sameObject(variable->value, value)) return variable->name;
            continue;
        }
        if (variable->allElements) continue;
        const HoArray* array = variable->array;
        for (int32_t index = 1; index <= array->count(); ++index) {
            if (!sameObject(array->slot(index), value)) continue;
            std::string name(textOf(variable->name));
            name.resize(name.size() - 2);  // the "[]"
            return intern(name + "_" + std::to_string(index));
        }
    }
    return nullptr;
}

// Groups and sounds are named by the scene variable that holds them.
bool nameByVariables(HoScriptRuntime* runtime, const HoValue& value, int32_t kind,
                     HoSavedValue* saved) {
    // Each visit overwrites both fields. When no script matches, the name is left null, the scene
    // holds the last script tried, and the answer is false.
    return anySceneScript(runtime, [&](HoScript* script) {
        saved->name = variableNameOf(script, kind, value);
        saved->scene = script->name;
        return saved->name != nullptr;
    });
}

HoSymbol* elementName(HoScriptRuntime* runtime, const HoValue& element, HoScript** scene) {
    HoScriptHost::ElementInfo info;
    // Null when the host cannot describe the element or the element has no name. The out scene is
    // written only on success.
    if (!runtime->host->elementInfo(element, &info) || info.name == nullptr) return nullptr;
    if (scene != nullptr) *scene = info.sceneScript;
    return info.name;
}

bool describeElement(HoScriptRuntime* runtime, const HoValue& value, HoSavedValue* saved) {
    HoScript* scene = nullptr;
    // Both the name and the scene script are required; a nameless element or one outside any scene
    // script cannot be saved.
    saved->name = elementName(runtime, value, &scene);
    saved->scene = scene != nullptr ? scene->name : nullptr;
    return saved->name != nullptr && saved->scene != nullptr;
}

bool describeTask(HoScriptRuntime* runtime, const HoTask* task, HoSavedValue* saved) {
    // A top-level task is its scene and name. A sub-task is saved as its parent task's name plus
    // its element's name, which is the pair resolveTask walks back.
    saved->scene = task->script != nullptr ? task->script->name : nullptr;
    if (task->parent == nullptr) {
        saved->name = task->name;
        return saved->scene != nullptr && saved->name != nullptr;
    }
    saved->name = task->parent->name;
    saved->element = elementName(runtime, task->element, nullptr);
    return saved->scene != nullptr && saved->name != nullptr && saved->element != nullptr;
}

// Objects of the script layer know their script and name.
template <typename Object>
bool describeScriptObject(const Object* object, HoSavedValue* saved) {
    // Functions, signals and array variables share this; a null script leaves the scene null and
    // fails.
    saved->scene = object->script != nullptr ? object->script->name : nullptr;
    saved->name = object->name;
    return saved->scene != nullptr && saved->name != nullptr;
}

bool describeObject(HoScriptRuntime* runtime, const HoValue& value, HoSavedValue* saved) {
    switch (value.type.code()) {
        case HoValueType::element: return describeElement(runtime, value, saved);
        case HoValueType::group: return nameByVariables(runtime, value, HO_KIND_GROUP, saved);
        case HoValueType::sound: return nameByVariables(runtime, value, HO_KIND_SOUND, saved);
        case HoValueType::item:
            // Items carry no scene. They are looked up only among the global script's item
            // variables, both here and in resolveObject.
            saved->name = variableNameOf(runtime->globalScript.get(), HO_KIND_ITEM, value);
            return saved->name != nullptr;
        case HoValueType::scene: {
            // A scene value carries only its script's name, matching serializeReference's
            // scene-only layout.
            const HoScript* script = runtime->host->scriptOfScene(value);
            saved->scene = script != nullptr ? script->name : nullptr;
            return saved->scene != nullptr;
        }
        case HoValueType::function:
            return describeScriptObject(static_cast<const HoFunction*>(value.object), saved);
        case HoValueType::task:
            return describeTask(runtime, static_cast<const HoTask*>(value.object), saved);
        case HoValueType::signal:
            return describeScriptObject(static_cast<const HoSignal*>(value.object), saved);
        case HoValueType::array: {
            // An array value's object is its HoVariable. Its kind is kept because resolveArray
            // must search that kind again.
            const auto* variable = static_cast<const HoVariable*>(value.object);
            saved->kind = variable->kind;
            return describeScriptObject(variable, saved);
        }
        default: return false;
    }
}

}  // namespace

bool describeValue(HoScriptRuntime* runtime, const HoValue& value, HoSavedValue* saved) {
    *saved = HoSavedValue{};
    saved->type = value.type;
    if ((layoutOf(value.type) & kSavable) == 0) return false;
    switch (value.type.code()) {
        case HoValueType::none: return true;
        case HoValueType::number: saved->number = value.number; return true;
        case HoValueType::string:
            // A string's object is its interned symbol, so the text is saved as that symbol.
            saved->name = static_cast<HoSymbol*>(value.object);
            return saved->name != nullptr;
        default: return value.object != nullptr && describeObject(runtime, value, saved);
    }
}

// ---- Finding objects by name ----

namespace {

// The scene value named `name`: the global script's scene variable, or the root
// scene itself.
HoValue sceneValue(HoScriptRuntime* runtime, HoSymbol* name) {
    // The global script's scene variable of that name comes first. Otherwise, when the name is the
    // global script's own name and its owner is a scene, that owner is used.
    HoScript* global = runtime->globalScript.get();
    if (name == nullptr) return kNoneValue;
    const HoValue* scene = findVariable(global, HO_KIND_SCENE, name, nullptr, nullptr, false);
    if (scene != nullptr && scene->type == HoValueType::scene) return *scene;
    if (name == global->name && global->ownerValue.type == HoValueType::scene) {
        return global->ownerValue;
    }
    return kNoneValue;
}

// The object of `type` held by the variable `name` of `kind` in `script`.
HoValue objectIn(HoScript* script, int32_t kind, HoSymbol* name, HoValueType type) {
    // Only an exact type match with a non-null object counts; anything else gives none.
    if (script == nullptr || name == nullptr) return kNoneValue;
    const HoValue* value = findVariable(script, kind, name, nullptr, nullptr, false);
    return value != nullptr && value->type == type && value->object != nullptr ? *value
                                                                               : kNoneValue;
}

HoValue resolveTask(HoScriptRuntime* runtime, const HoSavedValue& saved) {
    const HoValue task = objectIn(resolveSceneScript(runtime, saved.scene), HO_KIND_TASK,
                                  saved.name, HoValueType::task);
    // Sub-tasks are matched by interned element symbol, a pointer comparison. When none matches,
    // the answer is none rather than the parent task.
    if (task.type != HoValueType::task || saved.element == nullptr) return task;
    for (HoTask* sub = static_cast<HoTask*>(task.object)->firstSubTask; sub != nullptr;
         sub = sub->next) {
        if (elementName(runtime, sub->element, nullptr) == saved.element) return sub->asValue;
    }
    return kNoneValue;
}

HoValue resolveArray(HoScriptRuntime* runtime, const HoSavedValue& saved) {
    // The kind comes from the file, so its range is checked before indexing, and the name must
    // keep its "[]". The final true in findVariable is the create flag the header describes.
    HoScript* script = resolveSceneScript(runtime, saved.scene);
    if (script == nullptr || saved.name == nullptr || saved.kind < 0 ||
        saved.kind >= HO_KIND_COUNT || !textOf(saved.name).ends_with("[]")) {
        return kNoneValue;
    }
    HoVariable* variable = nullptr;
    findVariable(script, saved.kind, saved.name, nullptr, &variable, true);
    return variable != nullptr && variable->array != nullptr
               ? HoValue{HoValueType::array, 0.0f, variable}
               : kNoneValue;
}

// Object types found by (kind, type) among the variables of their scene's script.
HoValue resolveInScene(HoScriptRuntime* runtime, const HoSavedValue& saved, int32_t kind) {
    // The kind passed in mirrors the one describeObject searched, so a name found on saving is
    // found again on loading.
    return objectIn(resolveSceneScript(runtime, saved.scene), kind, saved.name, saved.type);
}

HoValue resolveObject(HoScriptRuntime* runtime, const HoSavedValue& saved) {
    switch (saved.type) {
        case HoValueType::element: return resolveInScene(runtime, saved, HO_KIND_ELEMENT);
        case HoValueType::group: return resolveInScene(runtime, saved, HO_KIND_GROUP);
        case HoValueType::sound: return resolveInScene(runtime, saved, HO_KIND_SOUND);
        case HoValueType::function: return resolveInScene(runtime, saved, HO_KIND_FUNCTION);
        case HoValueType::signal: return resolveInScene(runtime, saved, HO_KIND_SIGNAL);
        case HoValueType::scene: return sceneValue(runtime, saved.scene);
        case HoValueType::item:
            return objectIn(runtime->globalScript.get(), HO_KIND_ITEM, saved.name,
                            HoValueType::item);
        case HoValueType::task: return resolveTask(runtime, saved);
        case HoValueType::array: return resolveArray(runtime, saved);
        default: return kNoneValue;
    }
}

// The value to store: plain values as they are, object values looked up, or none
// when names are not to be resolved.
HoValue storedValue(HoScriptRuntime* runtime, const HoSavedValue& saved, bool resolve) {
    // Numbers, strings and none need no lookup, so they are restored even with resolve clear; only
    // object types become none then.
    switch (saved.type) {
        case HoValueType::number: return HoValue{HoValueType::number, saved.number, nullptr};
        case HoValueType::string:
            return saved.name != nullptr ? saved.name->asValue : kNoneValue;
        case HoValueType::none: return kNoneValue;
        default: return resolve ? resolveObject(runtime, saved) : kNoneValue;
    }
}

}  // namespace

// When the host has no script for the global script's own name, the global script itself is
// answered. Any other unresolved name gives null.
HoScript* resolveSceneScript(HoScriptRuntime* runtime, HoSymbol* name) {
    const HoValue scene = sceneValue(runtime, name);
    HoScript* global = runtime->globalScript.get();
    HoScript* script = scene.type == HoValueType::scene ? runtime->host->scriptOfScene(scene)
                                                        : nullptr;
    if (script == nullptr && name != nullptr && name == global->name) return global;
    return script;
}

// A thin public entry over storedValue.
HoValue resolveValue(HoScriptRuntime* runtime, const HoSavedValue& saved, bool resolve) {
    return storedValue(runtime, saved, resolve);
}

// ---- Property lists ----

bool serializeSavedProperties(HoSaveStream* stream, HoSavedProperties* properties) {
    // Each entry is its key symbol followed by the full value encoding, including the type byte.
    return serializeNamedList(stream, properties, [stream](HoSavedProperty& property) {
        return serializeSavedValue(stream, &property.value);
    });
}

// Skips non-persistent keys and transient cells, which are unchanged since the baseline. The first
// unsavable value fails the whole list, leaving `saved` partly filled.
bool collectProperties(HoScriptRuntime* runtime, HoPropertyList* list, HoSavedProperties* saved) {
    saved->clear();
    for (const HoPropertyNode* node = list->first(); node != nullptr; node = node->next) {
        if (!isPersistentName(node->key) || node->value.type.isTransient()) continue;
        HoSavedProperty property;
        // Symbols are never changed through a saved form; the list keeps keys const.
        property.name = const_cast<HoSymbol*>(node->key);
        if (!describeValue(runtime, node->value, &property.value)) return false;
        saved->push_back(property);
    }
    return true;
}

void applyProperties(HoScriptRuntime* runtime, HoPropertyList* list,
                     const HoSavedProperties& saved, bool resolve) {
    for (const HoSavedProperty& property : saved) {
        if (!isPersistentName(property.name)) continue;
        // Keys are cast from const only to fit the saved form; the symbols are not modified
        // through it.
        HoValue* cell = list->findProperty(property.name, true);
        if (cell == nullptr) continue;
        // The old value is kept so that a load matching it can be re-marked transient. Without
        // that, an unchanged value would count as changed and be written on the next save.
        const HoValue before = *cell;
        *cell = storedValue(runtime, property.value, resolve);
        if (compareValues(&before, cell) == 0) cell->type.markTransient();
    }
}

// ---- Over live cells ----

bool serializeValue(HoSaveStream* stream, HoScriptRuntime* runtime, HoValue* cell) {
    // There are three modes. Writing describes and then writes the cell. Reading with the reading
    // flag set stores the cell. Otherwise the value is parsed and checked only, and the cell is
    // untouched.
    HoSavedValue saved;
    if (stream->isWriting()) {
        return describeValue(runtime, *cell, &saved) && serializeSavedValue(stream, &saved);
    }
    if (!serializeSavedValue(stream, &saved)) return false;
    if (stream->isReading()) *cell = storedValue(runtime, saved, !stream->noResolve());
    return true;
}

// On reading, the whole list is parsed into `saved` before anything is applied, so a failure
// partway through leaves `list` as it was.
bool serializePropertyList(HoSaveStream* stream, HoScriptRuntime* runtime, HoPropertyList* list) {
    HoSavedProperties saved;
    if (stream->isWriting()) {
        return collectProperties(runtime, list, &saved) && serializeSavedProperties(stream, &saved);
    }
    if (!serializeSavedProperties(stream, &saved)) return false;
    if (stream->isReading()) applyProperties(runtime, list, saved, !stream->noResolve());
    return true;
}
