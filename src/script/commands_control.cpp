// The control commands: conditions, loops, calls, delayed bodies and calls,
// signal timers and task states.
//
// A body is the extra block operand of the statement being run, reached through
// runtime->currentStatement. It runs with runBody (executeList without root and
// without clearing locals), so it shares the locals of the code around it. Loops
// clear the stop flag that `break` sets.
#include <algorithm>
#include <cstring>

#include "script/commands.h"
#include "script/runtime.h"

namespace {

HoStatementList* currentBody(const HoScriptRuntime* runtime) {
    return runtime->currentStatement != nullptr ? runtime->currentStatement->body() : nullptr;
}

HoArray* arrayOf(const HoValue* value) {
    if (value == nullptr || value->type != HoValueType::array || value->object == nullptr) {
        return nullptr;
    }
    return static_cast<HoVariable*>(value->object)->array;
}

// The object of a value of `type`, or null.
template <typename T>
T* objectOf(const HoValue* value, HoValueType type) {
    return value != nullptr && value->type == type ? static_cast<T*>(value->object) : nullptr;
}

// One pass of for_each over `entry`; false once the loop must end.
bool runEachPass(HoScript* script, HoValue* variable, const HoValue* entry,
                 HoStatementList* body) {
    if (entry == nullptr || entry->type == HoValueType::none) {
        return true;
    }
    copyValue(variable, entry);
    runBody(script, body);
    if (script->runtime->stop) {
        script->runtime->stop = false;
        return false;
    }
    return true;
}

// Up to 15 argument values, evaluated by value. The room is not cleared first:
// only the values in use are written, which keeps calls cheap.
struct Arguments {
    alignas(HoValue) unsigned char bytes[15 * sizeof(HoValue)];
    int32_t count = 0;

    Arguments(HoScript* script, HoValue* operands, int32_t operandCount)
        : count(std::clamp(operandCount, 0, 15)) {
        for (int32_t i = 0; i < count; ++i) {
            const HoValue* value = evaluate(script, &operands[i], false);
            std::memcpy(bytes + size_t(i) * sizeof(HoValue), value ? value : &kNoneValue,
                        sizeof(HoValue));
        }
    }
    HoValue* data() { return reinterpret_cast<HoValue*>(bytes); }
};

void setStateOf(HoScript* script, HoValue* operand, int32_t state) {
    if (operand->type == HoValueType::none) {
        setTaskState(script->runtime->currentTask, state);
        return;
    }
    const HoValue* value = evaluate(script, operand, false);
    if (HoTask* task = objectOf<HoTask>(value, HoValueType::task)) {
        setTaskState(task, state);
    } else if (HoArray* array = arrayOf(value)) {
        for (int32_t index = 1; index <= array->count(); ++index) {
            if (HoTask* member = objectOf<HoTask>(array->slot(index), HoValueType::task)) {
                setTaskState(member, state);
            }
        }
    }
}

}  // namespace

void commandIf(HoScript* script, HoValue* operands, int32_t count) {
    HoScriptRuntime* runtime = script->runtime;
    const bool holds = evaluateCondition(script, &operands[0], count > 1 ? &operands[1] : nullptr,
                                         count > 2 ? &operands[2] : nullptr);
    if (holds) {
        runBody(script, currentBody(runtime));
    }
    // Set after the body, so that ifs inside it do not decide a following else.
    runtime->lastCondition = HoValue{HoValueType::number, holds ? 1.0f : 0.0f, nullptr};
}

void commandElse(HoScript* script, HoValue* operands, int32_t count) {
    HoScriptRuntime* runtime = script->runtime;
    if (runtime->lastCondition.number < 0.5f) {
        runBody(script, currentBody(runtime));
    }
}

void commandFor(HoScript* script, HoValue* operands, int32_t count) {
    HoScriptRuntime* runtime = script->runtime;
    HoValue* variable = evaluate(script, &operands[0], true);
    if (variable == nullptr) {
        return;
    }
    // 64-bit, so that counting up to the largest integer cannot overflow.
    int64_t from = intParameter(script, &operands[1], 1);
    const int64_t to = intParameter(script, &operands[2], 0);
    const int64_t step = intParameter(script, &operands[3], 1);
    HoStatementList* body = currentBody(runtime);
    if (step == 0) {
        return;
    }
    for (; step > 0 ? from <= to : from >= to; from += step) {
        *variable = HoValue{HoValueType::number, float(from), nullptr};
        runBody(script, body);
        if (runtime->stop) {
            runtime->stop = false;
            return;
        }
    }
}

void commandForEach(HoScript* script, HoValue* operands, int32_t count) {
    HoScriptRuntime* runtime = script->runtime;
    HoValue* variable = evaluate(script, &operands[0], true);
    const HoValue* list = evaluate(script, &operands[1], false);
    if (variable == nullptr || list == nullptr) {
        return;
    }
    HoStatementList* body = currentBody(runtime);
    if (const HoArray* array = arrayOf(list)) {
        // The count is read each pass: the body may grow or clear the array.
        for (int32_t index = 1; index <= array->count(); ++index) {
            if (!runEachPass(script, variable, array->slot(index), body)) return;
        }
    } else if (list->type == HoValueType::group) {
        std::vector<HoValue*>* members = runtime->listBuffer(runtime->listDepth++);
        members->clear();
        runtime->host->groupMembers(*list, members);
        for (size_t i = 0; i < members->size(); ++i) {
            if (!runEachPass(script, variable, (*members)[i], body)) break;
        }
        --runtime->listDepth;
    } else {
        runEachPass(script, variable, list, body);
    }
}

void commandBreak(HoScript* script, HoValue* operands, int32_t count) {
    script->runtime->stop = true;
}

void commandCall(HoScript* script, HoValue* operands, int32_t count) {
    const HoValue* target = evaluate(script, &operands[0], false);
    if (HoFunction* function = objectOf<HoFunction>(target, HoValueType::function)) {
        if (function->native) {
            callFunction(function, operands + 1, count - 1);  // natives take raw operands
            return;
        }
        Arguments arguments(script, operands + 1, count - 1);
        callFunction(function, arguments.data(), arguments.count);
    } else if (HoTask* task = objectOf<HoTask>(target, HoValueType::task)) {
        runTask(task);
    } else if (HoSignal* signal = objectOf<HoSignal>(target, HoValueType::signal)) {
        fireSignal(signal);
    }
}

void commandAfter(HoScript* script, HoValue* operands, int32_t count) {
    scheduleCommand(script, numberParameter(script, &operands[0], 0.0f),
                    currentBody(script->runtime));
}

void commandCallFx(HoScript* script, HoValue* operands, int32_t count) {
    const float delay = numberParameter(script, &operands[0], 0.0f);
    HoFunction* function =
        objectOf<HoFunction>(evaluate(script, &operands[1], false), HoValueType::function);
    if (function == nullptr) {
        return;
    }
    Arguments arguments(script, operands + 2, count - 2);
    scheduleCall(script, delay, function, arguments.data(), arguments.count);
}

void commandSignal(HoScript* script, HoValue* operands, int32_t count) {
    if (HoSignal* signal =
            objectOf<HoSignal>(evaluate(script, &operands[0], false), HoValueType::signal)) {
        armSignal(signal, numberParameter(script, &operands[1], 0.0f));
    }
}

void commandAbort(HoScript* script, HoValue* operands, int32_t count) {
    const HoValue* target = evaluate(script, &operands[0], false);
    if (HoSignal* signal = objectOf<HoSignal>(target, HoValueType::signal)) {
        disarmSignal(signal);
    } else if (HoFunction* function = objectOf<HoFunction>(target, HoValueType::function)) {
        abortCalls(script, function);
    }
}

void commandDisable(HoScript* script, HoValue* operands, int32_t count) {
    setStateOf(script, &operands[0], HO_TASK_DISABLED);
}

void commandEnable(HoScript* script, HoValue* operands, int32_t count) {
    setStateOf(script, &operands[0], HO_TASK_ENABLED);
}

void commandComplete(HoScript* script, HoValue* operands, int32_t count) {
    setStateOf(script, &operands[0], HO_TASK_COMPLETED);
}

void commandIgnore(HoScript* script, HoValue* operands, int32_t count) {
    setStateOf(script, &operands[0], HO_TASK_IGNORED);
}
