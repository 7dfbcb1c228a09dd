// The script runtime: evaluating operands, running statement lists, calls, tasks,
// signals, delayed bodies and calls, and the per-tick and start-up entry points.
//
// The running context (current script, statement, task, element, function, root
// block) lives in HoScriptRuntime. Every entry point that changes it saves it on
// the native stack first and puts it back before it returns, so after any call,
// task run, signal firing or delayed body the caller's context is intact. Running
// code never looks a name up: operands point at their values, and the few names
// the runtime needs itself are interned once. Nested runs of every kind count
// against one depth limit, so no script can exhaust the native stack.
#include "script/runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/ksystem.h"
#include "script/builtins.h"
#include "script/compiler.h"
#include "script/symbol.h"

namespace {

// Names the runtime needs itself, interned on first use.
struct RuntimeNames {
    HoSymbol* ifWord;
    HoSymbol* paused;
    HoSymbol* init;
    HoSymbol* initializing;
    HoSymbol* operators[6];  // in the order of Comparison below
};

enum Comparison { kEqual, kNotEqual, kLess, kGreater, kLessOrEqual, kGreaterOrEqual };

const RuntimeNames& names() {
    static const RuntimeNames kNames = {
        intern("if"),
        intern("paused"),
        intern("init"),
        intern("Initializing"),
        {intern("="), intern("<>"), intern("<"), intern(">"), intern("<="), intern(">=")}};
    return kNames;
}

HoArray* arrayOf(const HoValue* value) {
    if (value == nullptr || value->type != HoValueType::array || value->object == nullptr) {
        return nullptr;
    }
    return static_cast<HoVariable*>(value->object)->array;
}

// ---- The running context ----

struct SavedContext {
    HoScript* script;
    HoValue sceneValue;
    HoStatement* statement;
    HoTask* task;
    HoValue taskValue;
    HoValue elementValue;
    HoFunction* function;
    HoStatementList* rootBlock;
};

SavedContext saveContext(const HoScriptRuntime* runtime) {
    return {runtime->currentScript, runtime->sceneValue,   runtime->currentStatement,
            runtime->currentTask,   runtime->taskValue,    runtime->elementValue,
            runtime->currentFunction, runtime->rootBlock};
}

void restoreContext(HoScriptRuntime* runtime, const SavedContext& saved) {
    runtime->currentScript = saved.script;
    runtime->sceneValue = saved.sceneValue;
    runtime->currentStatement = saved.statement;
    runtime->currentTask = saved.task;
    runtime->taskValue = saved.taskValue;
    runtime->elementValue = saved.elementValue;
    runtime->currentFunction = saved.function;
    runtime->rootBlock = saved.rootBlock;
}

void enterScript(HoScriptRuntime* runtime, HoScript* script) {
    runtime->currentScript = script;
    runtime->sceneValue = script->ownerValue;
}

// Makes `task` (or no task) current, with its element.
void enterTask(HoScriptRuntime* runtime, HoTask* task) {
    runtime->currentTask = task;
    runtime->taskValue = task != nullptr ? task->asValue : kNoneValue;
    runtime->elementValue = task != nullptr ? task->element : kNoneValue;
}

// Reports "STACK OVERFLOW", with the innermost calls in the log.
[[gnu::noinline]] void reportStackOverflow(HoScriptRuntime* runtime) {
    if (runtime->reportError(runtime->currentScript, nullptr, "STACK OVERFLOW") &&
        runtime->callStack != nullptr) {
        const int32_t top = runtime->callStack->count();
        std::string text;
        for (int32_t k = top; k > 0 && k > top - 16; --k) {
            text.clear();
            printValue(runtime->callStack->slot(k), text);
            KSystem::logMessage("Script: call %d: %s", k, text.c_str());
        }
    }
}

// Counts one more nested run, or reports the overflow and refuses it.
inline bool enterNested(HoScriptRuntime* runtime) {
    if (runtime->nestingDepth < HoScriptRuntime::kMaxCallDepth) {
        ++runtime->nestingDepth;
        return true;
    }
    reportStackOverflow(runtime);
    return false;
}

// The body of a statement whose command takes one (its spare last operand).
inline HoStatementList* blockOperand(const HoStatement* statement) {
    const HoValue& extra = statement->operands[statement->operandCount()];
    return extra.type == HoValueType::block ? static_cast<HoStatementList*>(extra.object)
                                            : nullptr;
}

HoStatementList* bodyOf(const HoStatement* statement) {
    return statement != nullptr ? statement->body() : nullptr;
}

// The script of a scene value: asked of the host, with the global script for the
// root scene when the host does not know it.
HoScript* scriptOfScene(HoScriptRuntime* runtime, const HoValue& scene) {
    if (HoScript* script = runtime->host->scriptOfScene(scene)) {
        return script;
    }
    const HoValue& root = runtime->globalScript->ownerValue;
    return root.type == HoValueType::scene && root.object == scene.object
               ? runtime->globalScript.get()
               : nullptr;
}

}  // namespace

// ---- The runtime object ----

HoScriptRuntime::HoScriptRuntime(HoScriptHost* host) : host(host) {
    static HoScriptHost silentHost;
    if (this->host == nullptr) {
        this->host = &silentHost;
    }
    globalScript = std::make_unique<HoScript>(this, intern("game"));
    currentScript = globalScript.get();
    lastCondition = HoValue{HoValueType::number, 0.0f, nullptr};
}

HoScriptRuntime::~HoScriptRuntime() {
    // The global script's arrays point into the value blocks: it goes first.
    globalScript.reset();
}

int32_t HoScriptRuntime::lookupCommand(const HoSymbol* name) const {
    for (int32_t index = 1; index < commandCount; ++index) {
        if (commands[index] != nullptr && commands[index]->name == name) {
            return index;
        }
    }
    return 0;
}

HoScriptSource* HoScriptRuntime::findSource(HoSymbol* name) {
    const auto found = sourcesByName_.find(name);
    return found != sourcesByName_.end() ? found->second : nullptr;
}

HoScriptSource* HoScriptRuntime::addSource(HoSymbol* name, std::string text) {
    auto source = std::make_unique<HoScriptSource>();
    source->name = name;
    source->id = std::min<int32_t>(int32_t(sources_.size()), 511);
    source->text = std::move(text);
    sources_.push_back(std::move(source));
    sourcesByName_[name] = sources_.back().get();
    return sources_.back().get();
}

const HoScriptSource* HoScriptRuntime::sourceById(int32_t id) const {
    return id >= 0 && size_t(id) < sources_.size() ? sources_[size_t(id)].get() : nullptr;
}

double HoScriptRuntime::uniform() { return double(random()) / 4294967296.0; }

// Value blocks come zeroed from calloc (all bits zero is the none value), which
// spares clearing memory the system hands out cleared anyway.
void HoScriptRuntime::FreeBlock::operator()(HoValue* block) const { std::free(block); }

HoValue* HoScriptRuntime::newValue() {
    if (valuesUsed_ == kValuesPerBlock) {
        static_assert(std::is_aggregate_v<HoValue> && std::is_trivially_destructible_v<HoValue> &&
                      HoValueType{} == HoValueType::none);
        void* block = std::calloc(kValuesPerBlock, sizeof(HoValue));
        if (block == nullptr) {
            return nullptr;
        }
        valueBlocks_.emplace_back(static_cast<HoValue*>(block));
        valuesUsed_ = 0;
    }
    return &valueBlocks_.back()[valuesUsed_++];
}

std::vector<HoValue*>* HoScriptRuntime::listBuffer(int32_t depth) {
    while (listBuffers_.size() <= size_t(depth)) {
        listBuffers_.push_back(std::make_unique<std::vector<HoValue*>>());
    }
    return listBuffers_[size_t(depth)].get();
}

// ---- Reporting ----

bool HoScriptRuntime::reportError(const HoScript* script, const HoStatement* at,
                                  const char* format, ...) {
    if (at == nullptr) {
        at = currentStatement;
    }
    HoErrorPlace place;
    if (at != nullptr) {
        if (++reportCounts_[at] > kMaxReportsPerStatement) {
            return false;
        }
        place.source = sourceById(at->sourceId());
        place.line = at->line();
    }
    va_list arguments;
    va_start(arguments, format);
    reportErrorV(script, place, format, arguments);
    va_end(arguments);
    return true;
}

void HoScriptRuntime::reportErrorAt(const HoScript* script, const HoErrorPlace& place,
                                    const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    reportErrorV(script, place, format, arguments);
    va_end(arguments);
}

void HoScriptRuntime::reportErrorV(const HoScript* script, const HoErrorPlace& place,
                                   const char* format, va_list arguments) {
    if (script == nullptr) {
        script = currentScript != nullptr ? currentScript : globalScript.get();
    }
    const char* scene = script != nullptr && script->name != nullptr ? script->name->name : "?";
    char prefix[600];
    if (place.line > 0) {
        const char* source = place.source != nullptr && place.source->name != nullptr
                                 ? place.source->name->name
                                 : "<console>";
        std::snprintf(prefix, sizeof prefix, "ERROR in script %s (%s, line %d): ", scene, source,
                      place.line);
    } else {
        std::snprintf(prefix, sizeof prefix, "ERROR in script %s: ", scene);
    }
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(prefix);
    if (length > 0) {
        const size_t start = text.size();
        text.resize(start + size_t(length) + 1);
        std::vsnprintf(text.data() + start, size_t(length) + 1, format, arguments);
        text.resize(start + size_t(length));
    }
    KSystem::logMessage("%s", text.c_str());
    host->scriptError(text);
}

void HoScriptRuntime::print(const std::string& text) {
    KSystem::logMessage("%s", text.c_str());
    host->printLine(text);
}

// ---- Evaluation ----

namespace {

// Characters b..e (1-based, negative from the end) of a text, or null.
HoValue* substring(const HoSymbol* text, const HoValue* first, const HoValue* second) {
    const int32_t length = text->length;
    int32_t begin = first != nullptr && first->type == HoValueType::number
                        ? roundToInt(first->number)
                        : 1;
    int32_t end = second != nullptr && second->type == HoValueType::number
                      ? roundToInt(second->number)
                      : 0;
    if (begin < 0) begin += length + 1;
    if (end < 0) end += length + 1;
    begin = std::max(begin, 1);
    end = std::min(end, length);
    if (length == 0 || end < 1 || begin > length || end < begin) {
        return nullptr;
    }
    return &intern(std::string_view(text->name + begin - 1, size_t(end - begin + 1)))->asValue;
}

// Writes stop at the highest index an array may have.
constexpr int64_t kMaxWrittenIndex = HoArray::kMaxIndex;

// Element i*10+j of an array (negative from the end); a string index reaches the
// string-keyed entries.
HoValue* arrayElement(HoScript* script, HoArray* array, const HoValue* first,
                      const HoValue* second, bool forWriting) {
    if (HoSymbol* key = symbolOf(second) ? symbolOf(second) : symbolOf(first)) {
        return array->findKey(key, true);
    }
    const auto indexOf = [](const HoValue* value) {
        return value != nullptr && value->type == HoValueType::number ? roundToInt(value->number)
                                                                      : 0;
    };
    int64_t index = int64_t(indexOf(first)) * 10 + indexOf(second);
    if (index < 0) {
        index += int64_t(array->count()) + 1;
    }
    if (index < 1 || index > kMaxWrittenIndex) {
        return nullptr;
    }
    HoValue* slot = array->slot(int32_t(index));
    if (slot != nullptr || !forWriting) {
        return slot;
    }
    slot = script->runtime->newValue();
    return slot != nullptr && array->setSlot(int32_t(index), slot) ? slot : nullptr;
}

HoValue* evaluateIndex(HoScript* script, HoIndexNode* node, bool forWriting) {
    HoValue* base = evaluate(script, &node->base, forWriting);
    if (base == nullptr && forWriting) {
        base = evaluate(script, &node->base, false);  // a constant array still has slots
    }
    if (base == nullptr) {
        return nullptr;
    }
    const HoValue* first = evaluate(script, &node->first, false);
    const HoValue* second = evaluate(script, &node->second, false);
    if (const HoSymbol* text = symbolOf(base)) {
        // A substring is a shared symbol's value: never a target.
        return forWriting ? nullptr : substring(text, first, second);
    }
    HoArray* array = arrayOf(base);
    return array != nullptr ? arrayElement(script, array, first, second, forWriting) : nullptr;
}

HoValue* evaluateMember(HoScript* script, HoMemberNode* node, bool forWriting) {
    const bool writeObject = forWriting && node->object.type == HoValueType::indexExpression;
    const HoValue* object = evaluate(script, &node->object, writeObject);
    HoSymbol* name = symbolOf(evaluate(script, &node->name, false));
    if (object == nullptr || name == nullptr) {
        return nullptr;
    }
    return memberOf(script, *object, name, forWriting);
}

HoValue* evaluateScoped(HoScript* script, HoScopedNode* node, bool forWriting) {
    const HoValue* scope = evaluate(script, &node->scope, false);
    HoSymbol* name = symbolOf(evaluate(script, &node->name, false));
    if (scope == nullptr || scope->type != HoValueType::scene || name == nullptr ||
        node->kind < 0 || node->kind >= HO_KIND_COUNT) {
        return nullptr;
    }
    HoScript* target = scriptOfScene(script->runtime, *scope);
    if (target == nullptr) {
        return nullptr;
    }
    return findVariable(target, node->kind, name, nullptr, nullptr, forWriting || node->create);
}

HoValue* evaluateDynamicMember(HoScript* script, HoDynamicMemberNode* node, bool forWriting) {
    HoSymbol* name = symbolOf(evaluate(script, &node->name, false));
    return name != nullptr ? script->runtime->gameProperties.findProperty(name, forWriting)
                           : nullptr;
}

}  // namespace

HoValue* evaluateNode(HoScript* script, HoValue* operand, bool forWriting) {
    if (operand == nullptr) {
        return nullptr;
    }
    switch (operand->type) {
        case HoValueType::reference:
        case HoValueType::localReference:
            return static_cast<HoValue*>(operand->object);
        case HoValueType::indexExpression:
            return evaluateIndex(script, static_cast<HoIndexNode*>(operand->object), forWriting);
        case HoValueType::memberExpression:
            return evaluateMember(script, static_cast<HoMemberNode*>(operand->object),
                                  forWriting);
        case HoValueType::scopedExpression:
            return evaluateScoped(script, static_cast<HoScopedNode*>(operand->object),
                                  forWriting);
        case HoValueType::dynamicMemberExpression:
            return evaluateDynamicMember(
                script, static_cast<HoDynamicMemberNode*>(operand->object), forWriting);
        default:
            return forWriting ? nullptr : operand;
    }
}

void asList(HoScript* script, HoValue* operand, std::vector<HoValue*>* members) {
    members->clear();
    HoValue* value = evaluate(script, operand, false);
    if (value == nullptr) {
        return;
    }
    if (const HoArray* array = arrayOf(value)) {
        for (int32_t index = 1; index <= array->count(); ++index) {
            members->push_back(array->slot(index));
        }
    } else if (value->type == HoValueType::group) {
        script->runtime->host->groupMembers(*value, members);
    } else {
        members->push_back(value);
    }
}

bool evaluateCondition(HoScript* script, HoValue* a, HoValue* op, HoValue* b) {
    const HoValue* left = evaluate(script, a, false);
    const HoValue* oper = evaluate(script, op, false);
    if (oper == nullptr || oper->type == HoValueType::none) {
        return isTrue(left);
    }
    const HoSymbol* name = symbolOf(oper);
    const RuntimeNames& known = names();
    int comparison = 0;
    while (comparison < 6 && known.operators[comparison] != name) ++comparison;
    if (comparison == 6) {
        return false;
    }
    const int c = compareValues(left, evaluate(script, b, false));
    switch (comparison) {
        case kEqual: return c == 0;
        case kNotEqual: return c != 0;
        case kLess: return c < 0;
        case kGreater: return c > 0;
        case kLessOrEqual: return c <= 0;
        default: return c >= 0;
    }
}

// ---- Statement lists and calls ----

void executeList(HoScript* script, HoStatementList* list, bool root, bool clearLocals) {
    if (list == nullptr) {
        return;
    }
    if (!root) {
        runBody(script, list);
        return;
    }
    HoScriptRuntime* runtime = script->runtime;
    HoStatementList* const savedRoot = runtime->rootBlock;
    runtime->rootBlock = list;
    if (clearLocals && list->locals != nullptr) {
        std::fill_n(list->locals->values, list->locals->count, kNoneValue);
    }
    runBody(script, list);
    runtime->rootBlock = savedRoot;
    runtime->stop = false;  // a break outside any loop ends its root block only
}

namespace {

// The function becomes slot callDepth of Call_stack[], whatever a script wrote
// into that array.
void pushCall(HoScriptRuntime* runtime, HoFunction* function) {
    ++runtime->callDepth;
    if (HoArray* stack = runtime->callStack) {
        stack->truncate(runtime->callDepth - 1);
        if (stack->count() == runtime->callDepth - 1) {
            stack->push(&function->asValue);
        } else {
            stack->setSlot(runtime->callDepth, &function->asValue);
        }
    }
}

void popCall(HoScriptRuntime* runtime) {
    --runtime->callDepth;
    if (runtime->callStack != nullptr) {
        runtime->callStack->truncate(runtime->callDepth);
    }
}

// Room for N values that is not cleared first: calls copy in only what they use,
// which keeps a call from writing hundreds of bytes it never reads.
template <int N>
struct ValueRoom {
    alignas(HoValue) unsigned char bytes[N * sizeof(HoValue)];
    HoValue* data() { return reinterpret_cast<HoValue*>(bytes); }
    void fill(const HoValue* values, int32_t count) {
        if (count > 0) std::memcpy(bytes, values, size_t(count) * sizeof(HoValue));
    }
};

// A native given fewer operands than it reads: the missing ones read as none.
[[gnu::noinline]] void callNativePadded(HoFunction* function, HoValue* arguments,
                                        int32_t count, int32_t minimum) {
    HoValue padded[16];
    const int32_t given = arguments != nullptr ? std::clamp(count, 0, 16) : 0;
    std::copy_n(arguments, given, padded);
    function->handler(function->script, padded, std::max(given, minimum));
}

void callNative(HoFunction* function, HoValue* arguments, int32_t count) {
    if (function->handler == nullptr) {
        return;
    }
    const int32_t minimum = function->argumentCount % 100;
    if (count >= minimum && arguments != nullptr) {
        function->handler(function->script, arguments, count);
    } else {
        callNativePadded(function, arguments, count, minimum);
    }
}

// The local slot formal parameter `index` (0-based) binds: the slot its operand
// names, else slot `index` of the body's table.
HoValue* formalSlot(HoValue* formal, HoLocalTable* locals, int32_t index) {
    if (formal->type == HoValueType::localReference) {
        return static_cast<HoValue*>(formal->object);
    }
    if (formal->type == HoValueType::none || locals == nullptr || index >= locals->count) {
        return nullptr;
    }
    return &locals->values[index];
}

void callCompiled(HoFunction* function, const HoValue* arguments, int32_t count) {
    HoStatement* declaration = function->declaration;
    HoStatementList* body = declaration != nullptr ? blockOperand(declaration) : nullptr;
    if (body == nullptr) {
        return;
    }
    // The arguments may be the caller's locals, which are about to be moved aside.
    ValueRoom<15> given;
    const int32_t givenCount = arguments != nullptr ? std::clamp(count, 0, 15) : 0;
    given.fill(arguments, givenCount);
    // The caller's values of these locals (a recursive call starts afresh).
    HoLocalTable* locals = body->locals;
    const int32_t used = locals != nullptr ? std::min(locals->count, HoLocalTable::kMaxLocals) : 0;
    ValueRoom<HoLocalTable::kMaxLocals> saved;
    if (used > 0) {
        saved.fill(locals->values, used);
        std::fill_n(locals->values, used, kNoneValue);
    }
    const int32_t formals = std::min(declaration->operandCount() - 1, givenCount);
    for (int32_t i = 0; i < formals; ++i) {
        if (HoValue* slot = formalSlot(&declaration->operands[i + 1], locals, i)) {
            *slot = given.data()[i];
        }
    }
    executeList(function->script, body, true, false);
    if (used > 0) {
        std::memcpy(static_cast<void*>(locals->values), saved.data(),
                    size_t(used) * sizeof(HoValue));
    }
}

}  // namespace

namespace {

void invoke(HoScriptRuntime* runtime, HoFunction* function, HoValue* arguments, int32_t count) {
    pushCall(runtime, function);
    if (function->native) {
        callNative(function, arguments, count);
    } else {
        callCompiled(function, arguments, count);
    }
    popCall(runtime);
}

// A sub-function of a task or element runs with its owner current.
[[gnu::noinline]] void invokeOwned(HoScriptRuntime* runtime, HoFunction* function,
                                   HoValue* arguments, int32_t count) {
    const SavedContext saved = saveContext(runtime);
    if (function->owner.type == HoValueType::task) {
        enterTask(runtime, static_cast<HoTask*>(function->owner.object));
    } else {
        runtime->elementValue = function->owner;
    }
    invoke(runtime, function, arguments, count);
    restoreContext(runtime, saved);
}

}  // namespace

void callFunction(HoFunction* function, HoValue* arguments, int32_t count) {
    if (function == nullptr || function->script == nullptr) {
        return;
    }
    HoScriptRuntime* runtime = function->script->runtime;
    if (!enterNested(runtime)) {
        return;
    }
    // Only these change on every call; the owner's context is saved when it is
    // entered, the statement and root block by the lists that set them.
    HoScript* const savedScript = runtime->currentScript;
    const HoValue savedScene = runtime->sceneValue;
    HoFunction* const savedFunction = runtime->currentFunction;
    enterScript(runtime, function->script);
    // A native acts for the code that called it, so the caller's scene stays
    // current: a scene script reaching a scene native of the global script by
    // its bare name still has its own scene seen by it.
    if (function->native) runtime->sceneValue = savedScene;
    runtime->currentFunction = function;
    const HoValueType ownerType = function->owner.type;
    if ((ownerType == HoValueType::task && function->owner.object != nullptr) ||
        ownerType == HoValueType::element) {
        invokeOwned(runtime, function, arguments, count);
    } else {
        invoke(runtime, function, arguments, count);
    }
    runtime->currentScript = savedScript;
    runtime->sceneValue = savedScene;
    runtime->currentFunction = savedFunction;
    --runtime->nestingDepth;
}

// ---- Tasks ----

namespace {

HoFunction* definedHook(HoFunction* hook) {
    return hook != nullptr && hook->defined ? hook : nullptr;
}

// Stores a state; the previous one becomes the old state unless it was Executed.
void assignState(HoTask* task, int32_t state) {
    if (task->state != HO_TASK_EXECUTED) {
        task->oldState = task->state;
        task->oldStateName = task->stateName;
    }
    task->state = state;
    HoSymbol* name = taskStateName(state);
    task->stateName = name != nullptr ? name->asValue : kNoneValue;
}

// A sub-task's new state reaches its parent: Enabled always, any other state
// once every sibling is Ignored or in that state.
void propagateToParent(HoTask* parent, int32_t state) {
    if (state != HO_TASK_ENABLED) {
        for (HoTask* sub = parent->firstSubTask; sub != nullptr; sub = sub->next) {
            if (sub->state != HO_TASK_IGNORED && sub->state != state) {
                return;
            }
        }
    }
    assignState(parent, state);
}

}  // namespace

void setTaskState(HoTask* task, int32_t state) {
    if (task == nullptr || task->script == nullptr) {
        return;
    }
    HoScriptRuntime* runtime = task->script->runtime;
    const bool isAction = task->info != nullptr && !task->info->isTask;
    if (isAction && state == HO_TASK_COMPLETED) {
        runtime->reportError(runtime->currentScript, nullptr, "Actions cannot be completed");
    } else if (isAction && state == HO_TASK_IGNORED) {
        runtime->reportError(runtime->currentScript, nullptr, "Actions cannot be ignored");
    }
    assignState(task, state);
    if (state == HO_TASK_EXECUTED) {
        return;
    }
    if (task->parent != nullptr) {
        propagateToParent(task->parent, state);
    } else {
        for (HoTask* sub = task->firstSubTask; sub != nullptr; sub = sub->next) {
            assignState(sub, state);
        }
    }
    if (HoFunction* hook = definedHook(runtime->hooks.onTaskState)) {
        callFunction(hook, &task->asValue, 1);
    }
}

void runTask(HoTask* task) {
    if (task == nullptr || task->info == nullptr || task->info->doStatement == nullptr) {
        return;
    }
    HoScriptRuntime* runtime = task->script->runtime;
    if (!enterNested(runtime)) {
        return;
    }
    const SavedContext saved = saveContext(runtime);
    enterScript(runtime, task->script);
    enterTask(runtime, task);
    runtime->currentStatement = task->info->doStatement;
    assignState(task, HO_TASK_EXECUTED);
    if (HoFunction* hook = definedHook(runtime->hooks.onTaskExecuted)) {
        callFunction(hook, &task->asValue, 1);
    }
    executeList(task->script, bodyOf(task->info->doStatement), true, true);
    if (task->state == HO_TASK_EXECUTED) {
        if (!task->info->isTask) {
            setTaskState(task, HO_TASK_ENABLED);
        } else {
            runtime->reportError(task->script, nullptr, "State of task %s in script %s is invalid!",
                                 task->name != nullptr ? task->name->name : "?",
                                 task->script->name != nullptr ? task->script->name->name : "?");
            setTaskState(task, HO_TASK_COMPLETED);
        }
    }
    restoreContext(runtime, saved);
    --runtime->nestingDepth;
}

void HoTask::perform() { runTask(this); }

// ---- Signals ----

void fireSignal(HoSignal* signal) {
    if (signal == nullptr || signal->script == nullptr) {
        return;
    }
    HoScript* script = signal->script;
    HoScriptRuntime* runtime = script->runtime;
    if (!enterNested(runtime)) {
        return;
    }
    const SavedContext saved = saveContext(runtime);
    enterScript(runtime, script);
    const HoSymbol* ifWord = names().ifWord;
    for (size_t i = 0; i < signal->handlers.size(); ++i) {
        const HoSignal::Handler handler = signal->handlers[i];
        HoStatement* on = handler.statement;
        HoValue* operands = on->operands;
        runtime->currentStatement = on;
        enterTask(runtime, handler.task);
        const bool conditional = on->operandCount() >= 5 && symbolOf(&operands[1]) == ifWord;
        if (conditional && !evaluateCondition(script, &operands[2], &operands[3], &operands[4])) {
            continue;
        }
        executeList(script, on->body(), true, true);
    }
    restoreContext(runtime, saved);
    --runtime->nestingDepth;
}

void HoSignal::perform() { fireSignal(this); }

void armSignal(HoSignal* signal, float seconds) {
    if (signal == nullptr) {
        return;
    }
    signal->ticks = std::max(roundToInt(seconds * 100.0f), 1);
    signal->timeout = HoValue{HoValueType::number, float(signal->ticks) * 0.01f, nullptr};
}

void disarmSignal(HoSignal* signal) {
    if (signal == nullptr) {
        return;
    }
    signal->ticks = 0;
    signal->timeout = HoValue{HoValueType::number, 0.0f, nullptr};
}

void stepSignal(HoSignal* signal) {
    if (signal == nullptr || signal->ticks <= 0) {
        return;
    }
    const HoValue* pause = signal->properties.findProperty(names().paused, false);
    if (pause != nullptr && pause->type == HoValueType::number && pause->number > 0.5f) {
        return;
    }
    --signal->ticks;
    signal->timeout = HoValue{HoValueType::number, float(signal->ticks) * 0.01f, nullptr};
    if (signal->ticks == 0) {
        fireSignal(signal);
    }
}

void stepSignals(HoScript* script) {
    // Indexed: a handler may declare nothing new, but the list is read afresh.
    for (size_t i = 0; i < script->signals.size(); ++i) {
        stepSignal(script->signals[i]);
    }
}

// ---- Delayed bodies and calls ----

namespace {

// A delay below zero is due at the next tick, as a delay of zero is; holding it
// at zero keeps the countdown from stepping below the smallest int32.
int32_t delayTicks(float seconds) { return std::max(roundToInt(seconds * 100.0f), 0); }

}  // namespace

void scheduleCommand(HoScript* script, float seconds, HoStatementList* body) {
    if (script == nullptr || body == nullptr) {
        return;
    }
    HoScriptRuntime* runtime = script->runtime;
    auto entry = std::make_unique<HoScheduledCommand>();
    entry->script = script;
    entry->ticks = delayTicks(seconds);
    entry->body = body;
    entry->task = runtime->currentTask;
    entry->element = runtime->elementValue;
    entry->rootBlock = runtime->rootBlock;
    if (const HoLocalTable* locals = entry->rootBlock ? entry->rootBlock->locals : nullptr) {
        std::copy_n(locals->values, locals->count, entry->locals);
    }
    script->scheduledCommands.push_back(std::move(entry));
    runtime->host->trace("AFTER");
}

void scheduleCall(HoScript* script, float seconds, HoFunction* function, HoValue* arguments,
                  int32_t count) {
    if (script == nullptr || function == nullptr) {
        return;
    }
    auto entry = std::make_unique<HoScheduledCall>();
    entry->script = script;
    entry->ticks = delayTicks(seconds);
    entry->function = function;
    entry->argumentCount = arguments != nullptr ? std::clamp(count, 0, 15) : 0;
    std::copy_n(arguments, entry->argumentCount, entry->arguments);
    script->scheduledCalls.push_back(std::move(entry));
}

void abortCalls(HoScript* script, HoFunction* function) {
    auto& calls = script->scheduledCalls;
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [function](const auto& call) { return call->function == function; }),
                calls.end());
}

namespace {

void swapLocals(HoLocalTable* table, HoValue* values) {
    if (table != nullptr) {
        std::swap_ranges(table->values, table->values + table->count, values);
    }
}

// Counts every entry of a delayed list down by one tick, takes out the due ones
// (walking from the last entry, the last entry filling each hole) and runs them in
// the order they held in the list.
template <typename Entry>
void stepDelayed(HoScript* script, std::vector<std::unique_ptr<Entry>>& list,
                 const char* waitingEvent) {
    if (list.empty()) {
        return;
    }
    HoScriptRuntime* runtime = script->runtime;
    std::vector<std::unique_ptr<Entry>> due;
    for (size_t i = list.size(); i-- > 0;) {
        if (--list[i]->ticks > 0) {
            if (waitingEvent != nullptr) runtime->host->trace(waitingEvent);
            continue;
        }
        due.push_back(std::move(list[i]));
        if (i + 1 != list.size()) list[i] = std::move(list.back());
        list.pop_back();
    }
    if (due.empty()) {
        return;
    }
    const SavedContext saved = saveContext(runtime);
    enterScript(runtime, script);
    for (size_t i = due.size(); i-- > 0;) {
        due[i]->perform();
    }
    restoreContext(runtime, saved);
}

}  // namespace

void HoScheduledCommand::perform() {
    HoScriptRuntime* runtime = script->runtime;
    const SavedContext saved = saveContext(runtime);
    enterScript(runtime, script);
    enterTask(runtime, task);
    runtime->elementValue = element;
    runtime->rootBlock = rootBlock;
    HoLocalTable* table = rootBlock != nullptr ? rootBlock->locals : nullptr;
    swapLocals(table, locals);
    executeList(script, body, false, false);
    runtime->stop = false;
    swapLocals(table, locals);
    restoreContext(runtime, saved);
}

void HoScheduledCall::perform() { callFunction(function, arguments, argumentCount); }

void stepScheduledCommands(HoScript* script) {
    stepDelayed(script, script->scheduledCommands, "AFTERING");
}

void stepScheduledCalls(HoScript* script) { stepDelayed(script, script->scheduledCalls, nullptr); }

// ---- Script update, initialisation and game start ----

namespace {

bool isTopLevelTaskOf(const HoTask* task, const HoStatement* statement) {
    return task->parent == nullptr && task->info != nullptr &&
           task->info->declaration == statement;
}

// The first top-level task that `statement` declares, or null. The index finds
// it at once; a statement it does not know (a declaration that made no task, or
// one given its task after the index passed it) is looked for in the whole list.
HoTask* declaredTask(HoScript* script, const HoStatement* statement) {
    for (; script->tasksIndexed < script->tasks.size(); ++script->tasksIndexed) {
        HoTask* task = script->tasks[script->tasksIndexed];
        if (task->info != nullptr && task->info->declaration != nullptr &&
            isTopLevelTaskOf(task, task->info->declaration)) {
            script->tasksByDeclaration.emplace(task->info->declaration, task);
        }
    }
    const auto found = script->tasksByDeclaration.find(statement);
    if (found != script->tasksByDeclaration.end() && isTopLevelTaskOf(found->second, statement)) {
        return found->second;
    }
    for (HoTask* task : script->tasks) {
        if (isTopLevelTaskOf(task, statement)) {
            script->tasksByDeclaration[statement] = task;
            return task;
        }
    }
    return nullptr;
}

// Calls visit(task) for each sub-task of the task declared by `statement`, or for
// the task itself when it has none.
template <typename Visit>
void forEachDeclaredTask(HoScript* script, const HoStatement* statement, Visit visit) {
    HoTask* task = declaredTask(script, statement);
    if (task == nullptr) {
        return;
    }
    if (task->firstSubTask == nullptr) {
        visit(task);
    }
    for (HoTask* sub = task->firstSubTask; sub != nullptr; sub = sub->next) {
        visit(sub);
    }
}

bool declaresTask(const HoStatement* statement) {
    const int32_t command = statement->command();
    return command == HoScriptRuntime::kCommandTask || command == HoScriptRuntime::kCommandAction;
}

void runInitWalk(HoScript* script, HoStatementList* list) {
    HoScriptRuntime* runtime = script->runtime;
    for (HoStatement* statement = list ? list->first : nullptr; statement != nullptr;
         statement = statement->next) {
        if (statement->command() == HoScriptRuntime::kCommandInit) {
            runtime->currentStatement = statement;
            executeList(script, statement->body(), true, true);
        } else if (declaresTask(statement)) {
            forEachDeclaredTask(script, statement, [&](HoTask* task) {
                enterTask(runtime, task);
                runInitWalk(script, statement->body());
                enterTask(runtime, nullptr);
            });
        }
    }
}

}  // namespace

void updateScript(HoScript* script) {
    HoScriptRuntime* runtime = script->runtime;
    const SavedContext saved = saveContext(runtime);
    enterScript(runtime, script);
    const bool runAlways = !runtime->collectMode && !runtime->hintMode;
    for (HoStatement* statement = script->statements.first; statement != nullptr;
         statement = statement->next) {
        if (statement->command() == HoScriptRuntime::kCommandAlways) {
            if (runAlways) {
                runtime->currentStatement = statement;
                executeList(script, statement->body(), true, true);
            }
        } else if (runtime->checkTask != nullptr && declaresTask(statement)) {
            forEachDeclaredTask(script, statement, [&](HoTask* task) {
                enterTask(runtime, task);
                runtime->checkTask(script, task);
            });
        }
    }
    restoreContext(runtime, saved);
    script->updatedOnce = true;
}

void runTimedBody(HoScript* script, const HoTimedBody& body) {
    HoScriptRuntime* runtime = script->runtime;
    const SavedContext saved = saveContext(runtime);
    enterScript(runtime, script);
    enterTask(runtime, nullptr);
    runtime->elementValue = body.element;
    executeList(script, body.body, true, true);
    restoreContext(runtime, saved);
}

void runInitBodies(HoScript* script) {
    HoScriptRuntime* runtime = script->runtime;
    // Hooks the global script declared since the last look are known from here on.
    lookupHooks(runtime);
    const SavedContext saved = saveContext(runtime);
    enterScript(runtime, script);
    enterTask(runtime, nullptr);
    runInitWalk(script, &script->statements);
    restoreContext(runtime, saved);
}

void startGame(HoScriptRuntime* runtime, const std::vector<HoScript*>& scriptsInOrder) {
    lookupHooks(runtime);
    const RuntimeNames& known = names();
    for (HoScript* script : scriptsInOrder) {
        const HoValue* init = script != nullptr ? findVariable(script, HO_KIND_SIGNAL, known.init,
                                                               nullptr, nullptr, false)
                                                : nullptr;
        if (init != nullptr && init->type == HoValueType::signal) {
            fireSignal(static_cast<HoSignal*>(init->object));
        }
    }
    if (runtime->takeBaseline != nullptr) {
        for (HoScript* script : scriptsInOrder) {
            if (script != nullptr) runtime->takeBaseline(script);
        }
    }
    HoScript* global = runtime->globalScript.get();
    runtime->initFlag = false;
    if (HoValue* initializing =
            findVariable(global, HO_KIND_PLAIN, known.initializing, nullptr, nullptr, false)) {
        *initializing = kNoneValue;
    }
    runtime->started = true;
    if (runtime->gameStarted != nullptr) runtime->gameStarted(runtime);
}
