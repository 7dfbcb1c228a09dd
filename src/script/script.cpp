// The code model's storage: statement lists, packed statement info, the script's
// pools, the nine ALL arrays every script starts with, and how script objects print.
//
// A HoScript hands out everything it compiles from pools that grow in blocks and
// are released only when the script is destroyed, so a pointer to a statement,
// value, node, variable, function, task or signal stays valid for the script's
// life. A pool's first block is small and each further block is twice as large, up
// to a cap, so that the many small scene scripts stay small while large ones still
// allocate in big blocks.
#include "script/script.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/block_pool.h"
#include "script/symbol.h"

namespace {

std::string_view nameOf(const HoSymbol* symbol) {
    return symbol != nullptr ? std::string_view(symbol->name, size_t(symbol->length))
                             : std::string_view("?");
}

// "<prefix><scene>:<name>" for the objects a script owns.
void printScriptObject(const char* prefix, const HoScript* script, const HoSymbol* name,
                       std::string& text) {
    text += prefix;
    text += nameOf(script != nullptr ? script->name : nullptr);
    text += ':';
    text += nameOf(name);
}

void printFunction(const HoValue& value, std::string& text) {
    const auto* function = static_cast<const HoFunction*>(value.object);
    printScriptObject("&", function ? function->script : nullptr,
                      function ? function->name : nullptr, text);
}

void printTask(const HoValue& value, std::string& text) {
    const auto* task = static_cast<const HoTask*>(value.object);
    printScriptObject("@", task ? task->script : nullptr, task ? task->name : nullptr, text);
}

void printSignal(const HoValue& value, std::string& text) {
    const auto* signal = static_cast<const HoSignal*>(value.object);
    printScriptObject("!", signal ? signal->script : nullptr, signal ? signal->name : nullptr,
                      text);
}

void printVariableRef(const HoValue& value, std::string& text) {
    const auto* variable = static_cast<const HoVariable*>(value.object);
    printScriptObject("variable:", variable ? variable->script : nullptr,
                      variable ? variable->name : nullptr, text);
}

void printArray(const HoValue& value, std::string& text) {
    const auto* variable = static_cast<const HoVariable*>(value.object);
    printScriptObject("", variable ? variable->script : nullptr,
                      variable ? variable->name : nullptr, text);
}

bool installPrinters() {
    setValuePrinter(HoValueType::function, printFunction);
    setValuePrinter(HoValueType::task, printTask);
    setValuePrinter(HoValueType::signal, printSignal);
    setValuePrinter(HoValueType::variableRef, printVariableRef);
    setValuePrinter(HoValueType::array, printArray);
    return true;
}

}  // namespace

int32_t kindOfPrefix(char c) {
    if (c == '\0') {
        return HO_KIND_NONE;
    }
    const char* found = std::strchr(kKindPrefixes, c);
    return found != nullptr ? int32_t(found - kKindPrefixes) : HO_KIND_NONE;
}

// ---- Statements ----

void HoStatementList::append(HoStatement* statement) {
    statement->next = nullptr;
    if (last != nullptr) {
        last->next = statement;
    } else {
        first = statement;
    }
    last = statement;
}

uint32_t HoStatementInfo::pack(int32_t line, int32_t sourceId, int32_t operandCount,
                               int32_t command) {
    const auto field = [](int32_t value, int32_t cap) {
        return uint32_t(std::clamp(value, 0, cap));
    };
    return field(line, 0xFFF) | field(sourceId, 0x1FF) << 12 | field(operandCount, 0xF) << 21 |
           field(command, 0x7F) << 25;
}

HoStatementList* HoStatement::body() const {
    // Every statement carries a spare value after its operands, so this read is
    // in bounds whether or not the command takes a body.
    const HoValue& extra = operands[operandCount()];
    return extra.type == HoValueType::block ? static_cast<HoStatementList*>(extra.object)
                                            : nullptr;
}

// ---- The script and its pools ----

struct HoScript::Pools {
    HoBlockPool<HoStatement> statements{10000, 64};
    HoBlockPool<HoValue> values{100000, 256};
    HoBlockPool<HoStatementList> lists{1000, 32};
    HoBlockPool<HoLocalTable> localTables{100, 8};
    HoBlockPool<HoIndexNode> indexNodes{1000, 16};
    HoBlockPool<HoMemberNode> memberNodes{1000, 16};
    HoBlockPool<HoScopedNode> scopedNodes{1000, 8};
    HoBlockPool<HoDynamicMemberNode> dynamicMemberNodes{1000, 8};
    HoBlockPool<HoVariable> variables{10000, 64};
    HoBlockPool<HoFunction> functions{1000, 16};
    HoBlockPool<HoTask> tasks{1000, 16};
    HoBlockPool<HoTaskInfo> taskInfos{1000, 16};
    HoBlockPool<HoSignal> signals{1000, 16};
    std::vector<std::unique_ptr<HoArray>> arrays;
};

HoScript::HoScript(HoScriptRuntime* runtime, HoSymbol* sceneName)
    : runtime(runtime), name(sceneName), pools_(std::make_unique<Pools>()) {
    static const bool printersInstalled = installPrinters();
    (void)printersInstalled;
    // The ALL arrays come first: every later variable is appended to one of them.
    for (int32_t kind = 0; kind < HO_KIND_COUNT; ++kind) {
        const char allName[] = {'A', 'L', 'L', kKindPrefixes[kind], '\0'};
        HoVariable* variable = newVariable();
        variable->script = this;
        variable->kind = HO_KIND_PLAIN;
        variable->name = intern(allName);
        variable->array = newArray(allName);
        variable->ownValue = HoValue{HoValueType::array, 0.0f, variable};
        all[kind] = variable->array;
        variables[HO_KIND_PLAIN].add(variable);
    }
}

HoScript::~HoScript() {
    // Property-list nodes belong to a program-wide pool: hand them back.
    for (HoFunction* function : functions) {
        function->properties.clear();
    }
    for (HoTask* task : tasks) {
        for (HoTask* sub = task->firstSubTask; sub != nullptr; sub = sub->next) {
            sub->properties.clear();
        }
        task->properties.clear();
    }
    for (HoSignal* signal : signals) {
        signal->properties.clear();
    }
    for (const auto& array : pools_->arrays) {
        array->clear();
    }
}

HoStatement* HoScript::newStatement(int32_t valueCount) {
    HoStatement* statement = pools_->statements.allocate();
    statement->operands = newValues(std::max(valueCount, 0) + 1);
    return statement;
}

HoValue* HoScript::newValues(int32_t count) {
    return pools_->values.allocate(size_t(std::max(count, 1)));
}

HoStatementList* HoScript::newList() { return pools_->lists.allocate(); }
HoLocalTable* HoScript::newLocalTable() { return pools_->localTables.allocate(); }
HoIndexNode* HoScript::newIndexNode() { return pools_->indexNodes.allocate(); }
HoMemberNode* HoScript::newMemberNode() { return pools_->memberNodes.allocate(); }
HoScopedNode* HoScript::newScopedNode() { return pools_->scopedNodes.allocate(); }
HoDynamicMemberNode* HoScript::newDynamicMemberNode() {
    return pools_->dynamicMemberNodes.allocate();
}

HoVariable* HoScript::newVariable() {
    HoVariable* variable = pools_->variables.allocate();
    variable->value = &variable->ownValue;
    return variable;
}

HoArray* HoScript::newArray(std::string_view arrayName) {
    pools_->arrays.push_back(std::make_unique<HoArray>(arrayName));
    return pools_->arrays.back().get();
}

HoFunction* HoScript::newFunction() { return pools_->functions.allocate(); }
HoTask* HoScript::newTask() { return pools_->tasks.allocate(); }
HoTaskInfo* HoScript::newTaskInfo() { return pools_->taskInfos.allocate(); }
HoSignal* HoScript::newSignal() { return pools_->signals.allocate(); }
