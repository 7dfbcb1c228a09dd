// Members of objects (object.name): the built-in property tables of the script's
// own objects, custom properties, array keys, string lengths and scene variables;
// members of the scene layer's objects are answered by the host.
//
// memberOf runs every time a member expression is evaluated, so the built-in names
// are interned once per table and a lookup compares symbol pointers only.
#include <array>
#include <cstddef>

#include "script/compiler.h"
#include "script/number_table.h"
#include "script/property_table.h"
#include "script/runtime.h"

namespace {

// A row of a built-in property table: the member's name, whether scripts may assign through it,
// and the getter that gives the address of that member's value for one object.
template <typename Object>
struct PropertyRow {
    const char* name;
    // When false, lookup refuses a write request for this name with "Invalid reference" and null,
    // before the getter runs.
    bool writable;
    // Getters return either a pointer into the object, which a writable row's caller assigns
    // through in place, or shared constant storage from none() or number().
    HoValue* (*get)(Object* object);
};

using hoproperty::constant;
using hoproperty::none;
using hoproperty::number;

// A symbol's own value stands for its name, and a null name reads as the none constant rather than
// null.
HoValue* symbolValue(HoSymbol* symbol) { return symbol != nullptr ? &symbol->asValue : none(); }

// Reports only when a runtime is attached; the null statement makes reportError fall back to the
// runtime's current statement.
void invalidReference(HoScript* script) {
    if (script != nullptr && script->runtime != nullptr) {
        script->runtime->reportError(script, nullptr, "Invalid reference");
    }
}

// A built-in property when the table has one, else the object's custom property.
template <typename Object, size_t N>
HoValue* lookup(HoScript* script, const HoPropertyTable<PropertyRow<Object>, N>& table, Object* object,
                HoPropertyList* custom, const HoSymbol* name, bool forWriting) {
    // Built-in names are matched first, so a custom property spelled like a row name is never
    // reached through this path.
    if (const PropertyRow<Object>* row = table.find(name)) {
        if (forWriting && !row->writable) {
            invalidReference(script);
            return nullptr;
        }
        return row->get(object);
    }
    // Unknown names go to the custom list, and forWriting is passed on as its create flag, so
    // assigning obj.foo appends foo holding none. Without a list the answer is null.
    return custom != nullptr ? custom->findProperty(name, forWriting) : nullptr;
}

// ---- Functions ----

constexpr PropertyRow<HoFunction> kFunctionRows[] = {
    {"name", false, [](HoFunction* f) { return symbolValue(f->name); }},
    {"scene", false, [](HoFunction* f) { return &f->script->ownerValue; }},
    {"owner", false, [](HoFunction* f) { return &f->owner; }},
};

HoValue* functionMember(HoScript* script, const HoValue& object, HoSymbol* name,
                        bool forWriting) {
    // A function-local static, so the row names are interned on the first function member access
    // and reused by every later one.
    static const HoPropertyTable table(kFunctionRows);
    auto* function = static_cast<HoFunction*>(object.object);
    return lookup(script, table, function, &function->properties, name, forWriting);
}

// ---- Tasks ----

HoValue* isCompleted(HoTask* task);

// blocker, pointer and using_object are the only writable rows; every other task member refuses
// assignment.
constexpr PropertyRow<HoTask> kTaskRows[] = {
    {"element", false, [](HoTask* t) { return &t->element; }},
    {"name", false, [](HoTask* t) { return symbolValue(t->name); }},
    {"parent_task", false, [](HoTask* t) { return t->parent ? &t->parent->asValue : none(); }},
    {"sub_tasks", false,
     [](HoTask* t) { return t->subTaskArray ? t->subTaskArray->value : none(); }},
    {"is_completed", false, isCompleted},
    {"state", false, [](HoTask* t) { return &t->stateName; }},
    {"old_state", false, [](HoTask* t) { return &t->oldStateName; }},
    {"blocker", true, [](HoTask* t) { return &t->blocker; }},
    {"scene", false, [](HoTask* t) { return &t->script->ownerValue; }},
    {"is_mandatory", false, [](HoTask* t) { return number(t->info && t->info->isTask); }},
    {"pointer", true, [](HoTask* t) { return &t->pointer; }},
    {"using_object", true, [](HoTask* t) { return t->info ? &t->info->usingObject : none(); }},
    {"is_hintable", false, [](HoTask* t) { return number(t->isHintable); }},
    {"is_hovered", false, [](HoTask* t) { return number(t->isHovered); }},
};

// Actions never complete: 0 for them (taskMember reports the misuse).
HoValue* isCompleted(HoTask* task) {
    // A task without info counts as a task, not an action. For example, info null and state
    // Completed gives 1.
    const bool isAction = task->info != nullptr && !task->info->isTask;
    // number() gives shared constant storage, so the answer is 0 or 1 and never a writable slot.
    return number(!isAction && task->state == HO_TASK_COMPLETED);
}

HoValue* taskMember(HoScript* script, const HoValue& object, HoSymbol* name, bool forWriting) {
    static const HoPropertyTable table(kTaskRows);
    // Interned once so the action check below compares a symbol pointer only.
    static const HoSymbol* const kIsCompleted = intern("is_completed");
    auto* task = static_cast<HoTask*>(object.object);
    // Only reads by actions are reported. The lookup still runs afterwards and answers 0 through
    // isCompleted.
    if (name == kIsCompleted && !forWriting && task->info != nullptr && !task->info->isTask &&
        script != nullptr && script->runtime != nullptr) {
        script->runtime->reportError(script, nullptr, "is_completed is not defined for actions");
    }
    return lookup(script, table, task, &task->properties, name, forWriting);
}

// ---- Signals ----

constexpr PropertyRow<HoSignal> kSignalRows[] = {
    {"name", false, [](HoSignal* s) { return symbolValue(s->name); }},
    {"scene", false, [](HoSignal* s) { return &s->script->ownerValue; }},
    {"timeout", false, [](HoSignal* s) { return &s->timeout; }},
};

HoValue* signalMember(HoScript* script, const HoValue& object, HoSymbol* name, bool forWriting) {
    static const HoPropertyTable table(kSignalRows);
    auto* signal = static_cast<HoSignal*>(object.object);
    return lookup(script, table, signal, &signal->properties, name, forWriting);
}

// ---- Variables and arrays ----

constexpr PropertyRow<HoVariable> kVariableRows[] = {
    {"name", false, [](HoVariable* v) { return symbolValue(v->name); }},
    {"value", false, [](HoVariable* v) { return v->value; }},
    {"scene", false, [](HoVariable* v) { return &v->script->ownerValue; }},
};

HoValue* variableMember(HoScript* script, const HoValue& object, HoSymbol* name,
                        bool forWriting) {
    static const HoPropertyTable table(kVariableRows);
    // Variables pass no custom list, so any name other than name, value and scene gives null, even
    // when writing.
    return lookup(script, table, static_cast<HoVariable*>(object.object), nullptr, name,
                  forWriting);
}

constexpr PropertyRow<HoVariable> kArrayRows[] = {
    {"name", false, [](HoVariable* v) { return symbolValue(v->name); }},
    {"count", false, [](HoVariable* v) { return number(v->array ? v->array->count() : 0); }},
};

// Names other than the built-in ones are the array's string keys.
HoValue* arrayMember(HoScript* script, const HoValue& object, HoSymbol* name, bool forWriting) {
    static const HoPropertyTable table(kArrayRows);
    auto* variable = static_cast<HoVariable*>(object.object);
    // Every array row is read-only, so any write to a built-in name is refused here. As a result,
    // string keys named "name" or "count" cannot be reached with member syntax.
    if (const PropertyRow<HoVariable>* row = table.find(name)) {
        if (forWriting) {
            invalidReference(script);
            return nullptr;
        }
        return row->get(variable);
    }
    // The remaining names are the array's string keys; forWriting is passed to findKey.
    return variable->array != nullptr ? variable->array->findKey(name, forWriting) : nullptr;
}

// ---- Strings and scenes ----

HoValue* stringMember(HoScript* script, const HoValue& object, HoSymbol* name, bool forWriting) {
    static const HoSymbol* const kLen = intern("len");
    // Strings have a single member, len. Any other name gives null without a report.
    if (name != kLen) {
        return nullptr;
    }
    if (forWriting) {
        invalidReference(script);
        return nullptr;
    }
    const auto* text = static_cast<const HoSymbol*>(object.object);
    // The length comes from the symbol's length field, and a null text reads as 0.
    return number(text != nullptr ? text->length : 0);
}

HoScriptHost* hostOf(HoScript* script) {
    // A missing script or runtime gives null, which the member handlers treat as having no host
    // and so no member.
    return script != nullptr && script->runtime != nullptr ? script->runtime->host : nullptr;
}

// Any name of a scene is the plain variable of that name in the scene's script.
HoValue* sceneMember(HoScript* script, const HoValue& object, HoSymbol* name, bool forWriting) {
    HoScriptHost* host = hostOf(script);
    // The host maps the scene value to its script; when it does not know the scene, the member is
    // null.
    HoScript* sceneScript = host != nullptr ? host->scriptOfScene(object) : nullptr;
    return sceneScript != nullptr
               ? findVariable(sceneScript, HO_KIND_PLAIN, name, nullptr, nullptr, true)
               : nullptr;
}

// Elements, groups, sounds and items belong to the scene layer.
HoValue* hostMember(HoScript* script, const HoValue& object, HoSymbol* name, bool forWriting) {
    HoScriptHost* host = hostOf(script);
    if (host == nullptr) {
        return nullptr;
    }
    bool readOnly = false;
    // The host may set readOnly when it refuses a write. Only a null answer to such a write is
    // reported; other nulls, such as unknown names, stay silent.
    HoValue* member = host->objectMember(object, name, forWriting, &readOnly);
    if (member == nullptr && forWriting && readOnly) {
        invalidReference(script);
    }
    return member;
}

using MemberHandler = HoValue* (*)(HoScript*, const HoValue&, HoSymbol*, bool);

// The handler of each value type; null for types without members.
constexpr std::array<MemberHandler, kValueTypeCount> kMemberHandlers = [] {
    // The array is value-initialised, so every type not assigned below keeps a null handler and
    // memberOf returns null for it.
    std::array<MemberHandler, kValueTypeCount> handlers{};
    handlers[size_t(HoValueType::string)] = stringMember;
    handlers[size_t(HoValueType::element)] = hostMember;
    handlers[size_t(HoValueType::group)] = hostMember;
    handlers[size_t(HoValueType::scene)] = sceneMember;
    handlers[size_t(HoValueType::item)] = hostMember;
    handlers[size_t(HoValueType::sound)] = hostMember;
    handlers[size_t(HoValueType::function)] = functionMember;
    handlers[size_t(HoValueType::task)] = taskMember;
    handlers[size_t(HoValueType::signal)] = signalMember;
    handlers[size_t(HoValueType::variableRef)] = variableMember;
    handlers[size_t(HoValueType::array)] = arrayMember;
    return handlers;
}();

}  // namespace

HoValue* memberOf(HoScript* script, const HoValue& object, HoSymbol* name, bool forWriting) {
    // The value's type number indexes the handler table directly.
    const size_t type = size_t(object.type.number());
    // The bounds check comes before the index, so a type number at or past kValueTypeCount never
    // reads outside the table.
    if (name == nullptr || type >= kMemberHandlers.size() || kMemberHandlers[type] == nullptr) {
        return nullptr;
    }
    // Handlers cast object.object without checking it, so a null object is stopped here after the
    // type has been accepted.
    if (object.object == nullptr) {
        return nullptr;  // a typed value without its object has no members
    }
    return kMemberHandlers[type](script, object, name, forWriting);
}

// Maps a task state number to its name symbol. The table is built on the first call and shared
// after that.
HoSymbol* taskStateName(int32_t state) {
    static const std::array<HoSymbol*, 10> kNames = [] {
        std::array<HoSymbol*, 10> names{};
        names.fill(intern(""));
        names[HO_TASK_DISABLED] = intern("Disabled");
        names[HO_TASK_ENABLED] = intern("Enabled");
        names[HO_TASK_COMPLETED] = intern("Completed");
        names[HO_TASK_IGNORED] = intern("Ignored");
        names[HO_TASK_EXECUTED] = intern("Executed");
        return names;
    }();
    // Out-of-range states, such as -1 or 10, get the symbol stored at index 4.
    return state >= 0 && state < int32_t(kNames.size()) ? kNames[size_t(state)] : kNames[4];
}
