// The baseline and the saved-game record of one script.
//
// Saving first collects the changed state into a HoSavedScript (names instead of
// pointers) and then writes it; loading reads a whole HoSavedScript and only then
// applies it. The record's encoding is one routine for both directions, so the
// layout written and the layout read cannot drift apart.
#include "persist/script_state.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "persist/save_stream.h"
#include "persist/value_encoding.h"
#include "script/compiler.h"
#include "script/runtime.h"

namespace {

// No array grows beyond its highest index, so no saved count may exceed it.
constexpr int32_t kMaxSlotCount = HoArray::kMaxIndex;
// Bounds the argument count in both directions: serializeCall rejects a read count above it, and
// collectCalls clamps to it, so a writer never produces a count its own reader would refuse.
constexpr int32_t kMaxCallArguments = 15;

// A variable is an array only when its name ends in "[]". A null name counts as plain, so its
// record is encoded as a single value.
bool isArrayName(const HoSymbol* name) {
    return name != nullptr && std::string_view(name->name, size_t(name->length)).ends_with("[]");
}

// Two values match when their type and object pointer match. The number field is compared only for
// number values, so other types ignore whatever their number field holds.
bool sameValue(const HoValue& a, const HoValue& b) {
    return a.type == b.type && a.object == b.object &&
           (a.type != HoValueType::number || a.number == b.number);
}

// ---- The encoding (both directions) ----

bool serializeSlots(HoSaveStream* stream, HoSavedVariable* variable) {
    // The count is checked after the int is transferred, so a reader rejects -1 or anything above
    // kMaxSlotCount before it reads a single slot.
    if (!stream->serializeInt(&variable->count) || variable->count < 0 ||
        variable->count > kMaxSlotCount) {
        return false;
    }
    // Writing emits each collected slot as its index and then its value, followed by a 0 index.
    // Slot indices start at 1, so 0 can end the list. For example, count 3 with slots 1 and 3
    // gives 3, 1, v, 3, v, 0.
    if (stream->isWriting()) {
        for (HoSavedSlot& slot : variable->slots) {
            if (!stream->serializeInt(&slot.index) || !serializeSavedValue(stream, &slot.value)) {
                return false;
            }
        }
        int32_t end = 0;
        return stream->serializeInt(&end);
    }
    for (;;) {
        HoSavedSlot slot;
        // Reading stops at the 0 index. Each other index must lie in 1..count. Indices are not
        // checked for order or repeats, so a repeated index is pushed twice and applied twice, and
        // the later value wins.
        if (!stream->serializeInt(&slot.index)) return false;
        if (slot.index == 0) return true;
        if (slot.index < 0 || slot.index > variable->count ||
            !serializeSavedValue(stream, &slot.value)) {
            return false;
        }
        variable->slots.push_back(slot);
    }
}

// A plain variable's value, or an array's slots (a profile array's keyed entries
// following them).
bool serializeVariableData(HoSaveStream* stream, HoSavedVariable* variable) {
    // Plain variables carry one value. Array variables carry the slot list and, for names starting
    // with '?', their keyed entries, but only in files whose format version has them.
    if (!isArrayName(variable->name)) return serializeSavedValue(stream, &variable->value);
    if (!serializeSlots(stream, variable)) return false;
    // The stream's format version decides this for both directions, so a reader skips the keys for
    // files older than kProfileKeysVersion and stays aligned with what those files hold.
    const bool keysFollow =
        variable->name->name[0] == '?' && stream->formatVersion() >= kProfileKeysVersion;
    return !keysFollow || serializeSavedProperties(stream, &variable->keys);
}

// The flags byte comes first because its blocker bit tells the reader whether a blocker value
// follows. Properties always follow.
bool serializeTaskRecord(HoSaveStream* stream, HoSavedTask* task) {
    return stream->serializeByte(&task->flags) &&
           ((task->flags & kSavedTaskBlocker) == 0 || serializeSavedValue(stream, &task->blocker)) &&
           serializeSavedProperties(stream, &task->properties);
}

// Nesting is one level deep: each sub-task uses only serializeTaskRecord, so a sub-task never
// carries a sub-list of its own.
bool serializeTask(HoSaveStream* stream, HoSavedTask* task) {
    return serializeTaskRecord(stream, task) &&
           serializeNamedList(stream, &task->subTasks, [stream](HoSavedTask& sub) {
               return serializeTaskRecord(stream, &sub);
           });
}

// The field order is scene, ticks, function, argument count, then arguments. When reading, the
// size taken from the vector is replaced by the count read from the file and checked against
// 0..kMaxCallArguments before the resize. This keeps the vector at no more than 15 entries.
bool serializeCall(HoSaveStream* stream, HoSavedCall* call) {
    int32_t count = int32_t(call->arguments.size());
    if (!serializeReference(stream, &call->scene) || !stream->serializeInt(&call->ticks) ||
        !serializeReference(stream, &call->function) || !stream->serializeInt(&count) ||
        count < 0 || count > kMaxCallArguments) {
        return false;
    }
    call->arguments.resize(size_t(count));
    for (HoSavedValue& argument : call->arguments) {
        if (!serializeSavedValue(stream, &argument)) return false;
    }
    return true;
}

// The call count has no upper bound. Each entry is created only as it is read, so a large count
// fails at the end of the buffer instead of allocating up front.
bool serializeCalls(HoSaveStream* stream, std::vector<HoSavedCall>* calls) {
    int32_t count = int32_t(calls->size());
    if (!stream->serializeInt(&count) || count < 0) return false;
    if (!stream->isWriting()) calls->clear();  // grows as calls are read: the count is not trusted
    for (int32_t i = 0; i < count; ++i) {
        if (!stream->isWriting()) calls->emplace_back();
        if (!serializeCall(stream, &(*calls)[size_t(i)])) return false;
    }
    return true;
}

}  // namespace

// Six lists are transferred in a fixed order: variables, array keys, tasks, signals, functions,
// then calls. The first failure stops the chain, which can leave a reader's record partly filled;
// loadScriptState then applies nothing.
bool serializeScriptRecord(HoSaveStream* stream, HoSavedScript* record) {
    // One generic lambda serves every entry type that carries only a properties list; signals and
    // functions use it.
    const auto properties = [stream](auto& entry) {
        return serializeSavedProperties(stream, &entry.properties);
    };
    return serializeNamedList(stream, &record->variables,
                              [stream](HoSavedVariable& variable) {
                                  return serializeVariableData(stream, &variable);
                              }) &&
           serializeNamedList(stream, &record->arrayKeys,
                              [stream](HoSavedArrayKeys& array) {
                                  // The kind byte is stored as read here and is validated only
                                  // when applied, by applyArrayKeys.
                                  return stream->serializeByte(&array.kind) &&
                                         serializeSavedProperties(stream, &array.keys);
                              }) &&
           serializeNamedList(stream, &record->tasks,
                              [stream](HoSavedTask& task) { return serializeTask(stream, &task); }) &&
           serializeNamedList(stream, &record->signals,
                              [stream, properties](HoSavedSignal& signal) {
                                  return stream->serializeInt(&signal.ticks) && properties(signal);
                              }) &&
           serializeNamedList(stream, &record->functions, properties) &&
           serializeCalls(stream, &record->calls);
}

namespace {

// ---- Collecting what changed ----

bool collectVariable(HoScriptRuntime* runtime, const HoVariable* variable, HoSavedVariable* saved) {
    // A plain variable produces a value only when its cell exists and is not marked transient,
    // that is, when it was written after the baseline. Otherwise the entry keeps a default value
    // and the call still succeeds.
    saved->name = variable->name;
    if (!isArrayName(variable->name)) {
        const HoValue* cell = variable->value;
        return cell == nullptr || cell->type.isTransient() ||
               describeValue(runtime, *cell, &saved->value);
    }
    const HoArray* array = variable->array;
    // The count is the array's full current count, even though only slots written since the
    // baseline are listed.
    saved->count = array != nullptr ? array->count() : 0;
    for (int32_t index = 1; index <= saved->count; ++index) {
        const HoValue* cell = array->slot(index);
        if (cell == nullptr || cell->type.isTransient()) continue;
        saved->slots.push_back(HoSavedSlot{index, {}});
        if (!describeValue(runtime, *cell, &saved->slots.back().value)) return false;
    }
    return true;
}

// An array counts as changed only when at least one slot was collected; its count alone does not
// keep the entry. A plain variable counts when its cell is non-null and not transient.
bool variableChanged(const HoVariable* variable, const HoSavedVariable& saved) {
    if (isArrayName(variable->name)) return !saved.slots.empty();
    return variable->value != nullptr && !variable->value->type.isTransient();
}

// Only plain-kind variables with persistent names are considered. The entries are built first and
// then filtered by variableChanged.
bool collectVariables(HoScript* script, std::vector<HoSavedVariable>* saved) {
    for (const HoVariable* variable : script->variables[HO_KIND_PLAIN]) {
        if (!isPersistentName(variable->name)) continue;
        HoSavedVariable entry;
        if (!collectVariable(script->runtime, variable, &entry)) return false;
        if (variableChanged(variable, entry)) saved->push_back(std::move(entry));
    }
    return true;
}

// This walks the variable tables of every kind, not only plain ones. The kind is stored as a byte
// so the loader can look the name up in the same table. An array whose collected keys are empty is
// left out.
bool collectArrayKeys(HoScript* script, std::vector<HoSavedArrayKeys>* saved) {
    for (int32_t kind = 0; kind < HO_KIND_COUNT; ++kind) {
        for (HoVariable* variable : script->variables[kind]) {
            if (!isPersistentName(variable->name) || variable->array == nullptr) continue;
            HoSavedArrayKeys entry{variable->name, uint8_t(kind), {}};
            if (!collectProperties(script->runtime, &variable->array->keys(), &entry.keys)) {
                return false;
            }
            if (!entry.keys.empty()) saved->push_back(std::move(entry));
        }
    }
    return true;
}

// The task record of `task`; `changed` tells whether the task differs from its
// baseline in anything a record holds.
bool collectTaskRecord(HoScriptRuntime* runtime, HoTask* task, HoSavedTask* saved, bool* changed) {
    // The blocker is compared against the copy markTask stored at the baseline, not against a
    // transient mark.
    const bool blockerChanged = !sameValue(task->blocker, task->baselineBlocker);
    // One byte packs the state masked by kSavedTaskState together with the blocker bit and the
    // hovered bit. The state is always written, even when it is unchanged.
    saved->flags = uint8_t((task->state & kSavedTaskState) | (blockerChanged ? kSavedTaskBlocker : 0) |
                           (task->isHovered ? kSavedTaskHovered : 0));
    if (blockerChanged && !describeValue(runtime, task->blocker, &saved->blocker)) return false;
    // Being hovered alone makes the task count as changed, as do a state other than the baseline
    // one, a changed blocker, or any collected property.
    if (!collectProperties(runtime, &task->properties, &saved->properties)) return false;
    *changed = task->state != task->baselineState || blockerChanged || task->isHovered ||
               !saved->properties.empty();
    return true;
}

// Sub-tasks with no element are skipped. Unchanged ones are dropped. A changed sub-task is saved
// under its element's name, and the whole save fails if the element cannot be described as an
// element.
bool collectSubTasks(HoScriptRuntime* runtime, HoTask* task, HoSavedTask* saved) {
    for (HoTask* sub = task->firstSubTask; sub != nullptr; sub = sub->next) {
        if (sub->element.type == HoValueType::none) continue;
        HoSavedTask entry;
        bool changed = false;
        if (!collectTaskRecord(runtime, sub, &entry, &changed)) return false;
        if (!changed) continue;
        HoSavedValue element;
        if (!describeValue(runtime, sub->element, &element) ||
            element.type != HoValueType::element) {
            return false;
        }
        entry.name = element.name;
        saved->subTasks.push_back(std::move(entry));
    }
    return true;
}

// A task is kept when it changed itself or when any of its sub-tasks did. An unchanged parent is
// therefore still written so that its changed sub-tasks have an entry to live in.
bool collectTasks(HoScript* script, std::vector<HoSavedTask>* saved) {
    for (HoTask* task : script->tasks) {
        HoSavedTask entry;
        entry.name = task->name;
        bool changed = false;
        if (!collectTaskRecord(script->runtime, task, &entry, &changed) ||
            !collectSubTasks(script->runtime, task, &entry)) {
            return false;
        }
        if (changed || !entry.subTasks.empty()) saved->push_back(std::move(entry));
    }
    return true;
}

// A signal is saved when its tick count is 1 or more, or when it has collected properties.
bool collectSignals(HoScript* script, std::vector<HoSavedSignal>* saved) {
    for (HoSignal* signal : script->signals) {
        HoSavedSignal entry{signal->name, signal->ticks, {}};
        if (!collectProperties(script->runtime, &signal->properties, &entry.properties)) {
            return false;
        }
        if (signal->ticks >= 1 || !entry.properties.empty()) saved->push_back(std::move(entry));
    }
    return true;
}

bool collectFunctions(HoScript* script, std::vector<HoSavedFunction>* saved) {
    for (HoFunction* function : script->functions) {
        HoSavedFunction entry{function->name, {}};
        if (!collectProperties(script->runtime, &function->properties, &entry.properties)) {
            return false;
        }
        if (!entry.properties.empty()) saved->push_back(std::move(entry));
    }
    return true;
}

// Every scheduled call is saved, whether or not it existed at the baseline. The save fails when a
// call has no script, a script without a name, no function, or a value that cannot be described.
bool collectCalls(HoScript* script, std::vector<HoSavedCall>* saved) {
    HoScriptRuntime* runtime = script->runtime;
    for (const auto& call : script->scheduledCalls) {
        HoSavedCall entry;
        entry.scene.scene = call->script != nullptr ? call->script->name : nullptr;
        entry.ticks = call->ticks;
        if (entry.scene.scene == nullptr || call->function == nullptr ||
            !describeValue(runtime, call->function->asValue, &entry.function)) {
            return false;
        }
        // The argument count is clamped before the copy. For example, a count of 20 saves 15
        // arguments and a count of -1 saves none, which matches what serializeCall accepts on
        // reading.
        entry.arguments.resize(size_t(std::clamp(call->argumentCount, 0, kMaxCallArguments)));
        for (size_t i = 0; i < entry.arguments.size(); ++i) {
            if (!describeValue(runtime, call->arguments[i], &entry.arguments[i])) return false;
        }
        saved->push_back(std::move(entry));
    }
    return true;
}

// The collectors run in the record's order and stop at the first failure. The partly filled record
// is then dropped by saveScriptState before anything is written.
bool collectRecord(HoScript* script, HoSavedScript* record) {
    return collectVariables(script, &record->variables) &&
           collectArrayKeys(script, &record->arrayKeys) && collectTasks(script, &record->tasks) &&
           collectSignals(script, &record->signals) &&
           collectFunctions(script, &record->functions) && collectCalls(script, &record->calls);
}

// ---- Applying a record that was read whole ----

struct Applier {
    HoScript* script;
    HoScriptRuntime* runtime;
    // This is true unless the stream's noResolve is set; it is passed through to resolveValue and
    // applyProperties.
    bool resolve;

    HoValue value(const HoSavedValue& saved) const { return resolveValue(runtime, saved, resolve); }
    void properties(HoPropertyList* list, const HoSavedProperties& saved) const {
        applyProperties(runtime, list, saved, resolve);
    }
};

// Resizes the array to the saved count and fills the saved slots, making the
// slots that are missing.
void applySlots(const Applier& apply, HoArray* array, const HoSavedVariable& saved) {
    // When the array is longer than the saved count, the slots past it are cut off. Slots that the
    // record does not list keep whatever they hold. For example, a current count of 5 and a saved
    // count of 3 with slot 2 truncates to 3 and overwrites only slot 2.
    if (array->count() > saved.count) {
        array->truncate(saved.count);
    } else if (array->count() < saved.count) {
        array->setSlot(saved.count, nullptr);
    }
    for (const HoSavedSlot& slot : saved.slots) {
        HoValue* cell = array->slot(slot.index);
        // A slot without a cell gets a new value from the runtime. If that allocation or setSlot
        // fails, that slot is skipped and the rest are still applied.
        if (cell == nullptr) {
            cell = apply.runtime->newValue();
            if (cell == nullptr || !array->setSlot(slot.index, cell)) continue;
        }
        *cell = apply.value(slot.value);
    }
    // Keyed entries are applied after the slots. They are empty unless the record read them, which
    // happens for '?' arrays.
    apply.properties(&array->keys(), saved.keys);
}

// Only names a save writes are stored; prefix_N names live in their arrays' slots.
bool isStoredName(const HoSymbol* name) {
    return isPersistentName(name) && name->arrayBase == nullptr;
}

// Names a save would not write are skipped, so a file cannot store into a prefix_N name. A name
// that finds no variable is skipped too, and an array record is applied only to a variable that
// has an array.
void applyVariables(const Applier& apply, const std::vector<HoSavedVariable>& variables) {
    for (const HoSavedVariable& saved : variables) {
        if (!isStoredName(saved.name)) continue;
        HoVariable* variable = nullptr;
        HoValue* cell = findVariable(apply.script, HO_KIND_PLAIN, saved.name, nullptr, &variable,
                                     true);
        if (cell == nullptr || variable == nullptr) continue;
        if (!isArrayName(saved.name)) {
            *cell = apply.value(saved.value);
        } else if (variable->array != nullptr) {
            applySlots(apply, variable->array, saved);
        }
    }
}

// The kind byte comes from the file, so it is checked against HO_KIND_COUNT before it selects a
// table. The name must also be persistent and end in "[]".
void applyArrayKeys(const Applier& apply, const std::vector<HoSavedArrayKeys>& arrays) {
    for (const HoSavedArrayKeys& saved : arrays) {
        if (saved.kind >= HO_KIND_COUNT || !isPersistentName(saved.name) ||
            !isArrayName(saved.name)) {
            continue;
        }
        HoVariable* variable = nullptr;
        findVariable(apply.script, saved.kind, saved.name, nullptr, &variable, true);
        if (variable != nullptr && variable->array != nullptr) {
            apply.properties(&variable->array->keys(), saved.keys);
        }
    }
}

// Valid codes are the range from Disabled to Ignored, plus Executed. applyTaskRecord leaves the
// state untouched for any other code.
bool isStateCode(int32_t state) {
    return (state >= HO_TASK_DISABLED && state <= HO_TASK_IGNORED) || state == HO_TASK_EXECUTED;
}

// Stores the saved state without hooks or propagation; the previous state
// becomes the old state unless it was Executed. Unknown state codes are ignored.
void applyTaskRecord(const Applier& apply, HoTask* task, const HoSavedTask& saved) {
    // The hovered flag is applied even when the state code is rejected.
    task->isHovered = (saved.flags & kSavedTaskHovered) != 0;
    const int32_t state = saved.flags & kSavedTaskState;
    HoSymbol* stateName = isStateCode(state) ? taskStateName(state) : nullptr;
    if (stateName != nullptr) {
        if (task->state != HO_TASK_EXECUTED) {
            task->oldState = task->state;
            task->oldStateName = task->stateName;
        }
        task->state = state;
        task->stateName = stateName->asValue;
    }
    // Without the blocker bit, the task keeps its current blocker.
    if (saved.flags & kSavedTaskBlocker) task->blocker = apply.value(saved.blocker);
    apply.properties(&task->properties, saved.properties);
}

// When the element cannot be described, a default value is returned, so the name comparison in
// applyTasks uses the default name.
HoSavedValue elementOf(HoScriptRuntime* runtime, const HoTask* task) {
    HoSavedValue element;
    if (!describeValue(runtime, task->element, &element)) element = HoSavedValue{};
    return element;
}

// A task is looked up by name in the task table and used only when the value holds a task object.
// Each saved sub-task is applied to the first live sub-task whose element has the same name; a
// saved sub-task with no match is dropped.
void applyTasks(const Applier& apply, const std::vector<HoSavedTask>& tasks) {
    for (const HoSavedTask& saved : tasks) {
        const HoValue* value =
            findVariable(apply.script, HO_KIND_TASK, saved.name, nullptr, nullptr, false);
        if (value == nullptr || value->type != HoValueType::task || value->object == nullptr) {
            continue;
        }
        auto* task = static_cast<HoTask*>(value->object);
        applyTaskRecord(apply, task, saved);
        for (const HoSavedTask& savedSub : saved.subTasks) {
            for (HoTask* sub = task->firstSubTask; sub != nullptr; sub = sub->next) {
                if (elementOf(apply.runtime, sub).name == savedSub.name) {
                    applyTaskRecord(apply, sub, savedSub);
                    break;
                }
            }
        }
    }
}

// The function, task or signal object held by variable `name` of `kind`.
template <typename Object>
Object* objectNamed(HoScript* script, int32_t kind, HoSymbol* name, HoValueType type) {
    // The type is checked before the cast, so a variable that holds some other kind of object
    // yields null rather than a wrong pointer.
    const HoValue* value = findVariable(script, kind, name, nullptr, nullptr, false);
    return value != nullptr && value->type == type ? static_cast<Object*>(value->object) : nullptr;
}

void applySignals(const Applier& apply, const std::vector<HoSavedSignal>& signals) {
    for (const HoSavedSignal& saved : signals) {
        auto* signal =
            objectNamed<HoSignal>(apply.script, HO_KIND_SIGNAL, saved.name, HoValueType::signal);
        if (signal == nullptr) continue;
        // Negative ticks become 0. The timeout is derived from the ticks as a number: for example,
        // 250 ticks give 2.5.
        signal->ticks = std::max(saved.ticks, 0);
        signal->timeout = HoValue{HoValueType::number, float(signal->ticks) * 0.01f, nullptr};
        apply.properties(&signal->properties, saved.properties);
    }
}

void applyFunctions(const Applier& apply, const std::vector<HoSavedFunction>& functions) {
    for (const HoSavedFunction& saved : functions) {
        auto* function = objectNamed<HoFunction>(apply.script, HO_KIND_FUNCTION, saved.name,
                                                 HoValueType::function);
        if (function != nullptr) apply.properties(&function->properties, saved.properties);
    }
}

void applyCalls(const Applier& apply, const std::vector<HoSavedCall>& calls) {
    for (const HoSavedCall& saved : calls) {
        // A call is dropped when its scene script cannot be resolved or its function does not
        // resolve to a function value. Kept calls are appended after the calls the script already
        // has scheduled.
        HoScript* callScript = resolveSceneScript(apply.runtime, saved.scene.scene);
        const HoValue function = apply.value(saved.function);
        if (callScript == nullptr || function.type != HoValueType::function) continue;
        auto call = std::make_unique<HoScheduledCall>();
        call->script = callScript;
        call->ticks = std::max(saved.ticks, 0);  // as a delay below zero is made
        call->function = static_cast<HoFunction*>(function.object);
        // A read record holds at most kMaxCallArguments arguments, because serializeCall refused
        // any larger count.
        call->argumentCount = int32_t(saved.arguments.size());
        for (size_t i = 0; i < saved.arguments.size(); ++i) {
            call->arguments[i] = apply.value(saved.arguments[i]);
        }
        apply.script->scheduledCalls.push_back(std::move(call));
    }
}

// The six lists are applied in read order. Each apply step skips entries it cannot place, so
// applying never fails part way.
void applyRecord(const Applier& apply, const HoSavedScript& record) {
    applyVariables(apply, record.variables);
    applyArrayKeys(apply, record.arrayKeys);
    applyTasks(apply, record.tasks);
    applySignals(apply, record.signals);
    applyFunctions(apply, record.functions);
    applyCalls(apply, record.calls);
}

// ---- What a record may ask for ----

// The slots that storing `variables` would add to the arrays of `script`: what
// each saved count asks beyond the slots its array has now (a missing array has
// none). Slots that exist since the baseline are free; every slot beyond them
// came from a write during play, and a write is saved.
int64_t slotsToMake(HoScript* script, const std::vector<HoSavedVariable>& variables) {
    // The sum uses 64 bits because many arrays can each ask for up to kMaxSlotCount slots. For
    // example, an array that has 10 slots now with a saved count of 500000 adds 499990, while one
    // with 20 slots and a saved count of 5 adds 0.
    int64_t slots = 0;
    for (const HoSavedVariable& saved : variables) {
        if (!isStoredName(saved.name) || !isArrayName(saved.name)) continue;
        HoVariable* variable = nullptr;
        findVariable(script, HO_KIND_PLAIN, saved.name, nullptr, &variable, false);
        const int32_t now =
            variable != nullptr && variable->array != nullptr ? variable->array->count() : 0;
        slots += std::max(saved.count - now, 0);
    }
    return slots;
}

// ---- The baseline ----

void markTransient(HoValue* cell) {
    // Null cells are ignored, so variables with no value or arrays with empty slots can be marked
    // without a check at each call site.
    if (cell != nullptr) cell->type.markTransient();
}

void markProperties(HoPropertyList* list) {
    for (HoPropertyNode* node = list->first(); node != nullptr; node = node->next) {
        node->value.type.markTransient();
    }
}

// This marks the plain value, every slot from 1 to count, and the array's keyed entries. Only what
// is written afterwards will look changed to the collectors.
void markVariable(HoVariable* variable) {
    markTransient(variable->value);
    if (HoArray* array = variable->array) {
        for (int32_t index = 1; index <= array->count(); ++index) markTransient(array->slot(index));
        markProperties(&array->keys());
    }
}

// Tasks are not marked. Instead, their state and blocker are copied, and collectTaskRecord
// compares the live fields against these copies.
void markTask(HoTask* task) {
    task->baselineState = task->state;
    task->baselineBlocker = task->blocker;
    markProperties(&task->properties);
}

}  // namespace

// This marks every variable of every kind, every function, task, sub-task and signal property. A
// null script is ignored. After this call, a save records only what differs from this moment.
void takeScriptBaseline(HoScript* script) {
    if (script == nullptr) return;
    for (const HoVariableTable& table : script->variables) {
        for (HoVariable* variable : table) markVariable(variable);
    }
    for (HoFunction* function : script->functions) markProperties(&function->properties);
    for (HoTask* task : script->tasks) {
        markTask(task);
        for (HoTask* sub = task->firstSubTask; sub != nullptr; sub = sub->next) markTask(sub);
    }
    for (HoSignal* signal : script->signals) markProperties(&signal->properties);
}

void takePropertyBaseline(HoPropertyList* list) { markProperties(list); }

// The record is collected in full before any byte is written, so a failed collection leaves the
// stream untouched. A stream opened for reading is refused.
bool saveScriptState(HoScript* script, HoSaveStream* stream) {
    HoSavedScript record;
    return script != nullptr && stream->isWriting() && collectRecord(script, &record) &&
           serializeScriptRecord(stream, &record);
}

bool loadScriptState(HoScript* script, HoSaveStream* stream) {
    HoSavedScript record;
    if (script == nullptr || stream->isWriting()) return false;
    // A count costs four bytes and may claim a million slots, so a short file
    // could make gigabytes of arrays: the slots a record makes are bounded by the
    // bytes that were left for it, one slot a byte, plus one whole array's worth,
    // since play may have written one slot far out (`set #a[500000] 1`) and the
    // save holds only the slots that were written.
    const int64_t slotsAllowed = int64_t(stream->remaining()) + kMaxSlotCount;
    // The budget is taken from the bytes remaining before the record is read. For example, with
    // 1000 bytes left, the record may add at most 1000 plus kMaxSlotCount slots across all its
    // arrays.
    if (!serializeScriptRecord(stream, &record) ||
        slotsToMake(script, record.variables) > slotsAllowed) {
        return false;
    }
    // With reading turned off, the record is still read and checked, so the stream moves past it,
    // but nothing is applied.
    if (stream->isReading()) {
        applyRecord(Applier{script, script->runtime, !stream->noResolve()}, record);
    }
    return true;
}

// ---- The profile variables ----

namespace {

// Every "?" variable counts, changed or not: the section holds the values.
bool collectProfileVariable(HoScriptRuntime* runtime, const HoVariable* variable,
                            HoSavedVariable* saved) {
    // Slots are taken whether or not they are transient, skipping only those without a cell. The
    // array's keyed entries are collected too, and they are written when the stream's version
    // carries profile keys.
    saved->name = variable->name;
    if (!isArrayName(variable->name)) {
        return variable->value == nullptr || describeValue(runtime, *variable->value, &saved->value);
    }
    HoArray* array = variable->array;
    saved->count = array != nullptr ? array->count() : 0;
    for (int32_t index = 1; index <= saved->count; ++index) {
        const HoValue* cell = array->slot(index);
        if (cell == nullptr) continue;
        saved->slots.push_back(HoSavedSlot{index, {}});
        if (!describeValue(runtime, *cell, &saved->slots.back().value)) return false;
    }
    return array == nullptr || collectProperties(runtime, &array->keys(), &saved->keys);
}


}  // namespace

// Each variable uses the same encoding as the variables of a script record, inside one named list.
bool serializeProfileSection(HoSaveStream* stream, std::vector<HoSavedVariable>* variables) {
    return serializeNamedList(stream, variables, [stream](HoSavedVariable& variable) {
        return serializeVariableData(stream, &variable);
    });
}

// Only plain variables of the given script whose names pass isProfileName are saved. One failed
// collection fails the save before anything is written.
bool saveProfileVariables(HoScript* global, HoSaveStream* stream) {
    if (global == nullptr || !stream->isWriting()) return false;
    std::vector<HoSavedVariable> variables;
    for (const HoVariable* variable : global->variables[HO_KIND_PLAIN]) {
        if (!isProfileName(variable->name)) continue;
        HoSavedVariable saved;
        if (!collectProfileVariable(global->runtime, variable, &saved)) return false;
        variables.push_back(std::move(saved));
    }
    return serializeProfileSection(stream, &variables);
}

bool loadProfileVariables(HoScript* global, HoSaveStream* stream) {
    std::vector<HoSavedVariable> variables;
    if (global == nullptr || stream->isWriting() || !serializeProfileSection(stream, &variables)) {
        return false;
    }
    if (!stream->isReading()) return true;
    const Applier apply{global, global->runtime, !stream->noResolve()};
    for (const HoSavedVariable& saved : variables) {
        // Names come from the file, so each one is checked again, and only profile names are
        // stored.
        if (!isProfileName(saved.name)) continue;
        HoVariable* variable = nullptr;
        HoValue* cell = findVariable(global, HO_KIND_PLAIN, saved.name, nullptr, &variable, true);
        if (cell == nullptr || variable == nullptr) continue;
        if (!isArrayName(saved.name)) {
            *cell = apply.value(saved.value);
        } else if (variable->array != nullptr) {
            applySlots(apply, variable->array, saved);
        }
    }
    return true;
}

// The value is reset to none first, so a failed read, an absent key or an array key all leave
// none. Keys are compared by symbol pointer, which relies on read names being interned. If the key
// appears twice, the later entry wins.
bool readProfileVariable(HoScript* global, HoSaveStream* stream, const HoSymbol* key,
                         HoValue* value) {
    std::vector<HoSavedVariable> variables;
    *value = kNoneValue;
    if (global == nullptr || stream->isWriting() || !serializeProfileSection(stream, &variables)) {
        return false;
    }
    for (const HoSavedVariable& saved : variables) {
        if (saved.name == key && !isArrayName(saved.name)) {
            *value = resolveValue(global->runtime, saved.value, !stream->noResolve());
        }
    }
    return true;
}

// Plain values become none and arrays are cleared, but only for names that pass isProfileName. A
// null script is ignored.
void clearProfileVariables(HoScript* global) {
    if (global == nullptr) return;
    for (HoVariable* variable : global->variables[HO_KIND_PLAIN]) {
        if (!isProfileName(variable->name)) continue;
        if (variable->value != nullptr) *variable->value = kNoneValue;
        if (variable->array != nullptr) variable->array->clear();
    }
}
