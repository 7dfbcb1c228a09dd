// The variable table: a name index beside a sorted run and its waiting list.
#include "script/variable_table.h"

#include <algorithm>
#include <functional>

#include "script/script.h"

namespace {

// Compares the names' symbol addresses through std::less, which gives a total order on any
// pointers, so the walk order is well defined.
bool namedBefore(const HoVariable* a, const HoVariable* b) {
    return std::less<const HoSymbol*>()(a->name, b->name);
}

}  // namespace

HoVariable* HoVariableTable::find(const HoSymbol* name) const {
    const auto found = byName_.find(name);
    return found != byName_.end() ? found->second : nullptr;
}

// The name index keeps an existing mapping, but waiting_ still takes the variable, so the
// no-duplicate rule keeps the walk as long as size().
void HoVariableTable::add(HoVariable* variable) {
    byName_.emplace(variable->name, variable);
    waiting_.push_back(variable);
}

void HoVariableTable::settle() const {
    if (waiting_.empty()) return;
    // Only the k waiting ones are sorted, then appended and merged with the sorted run in linear
    // time: [A,C] plus waiting [D,B] gives [B,D], then [A,C,B,D], then [A,B,C,D].
    std::sort(waiting_.begin(), waiting_.end(), namedBefore);
    const auto middle = sorted_.insert(sorted_.end(), waiting_.begin(), waiting_.end());
    std::inplace_merge(sorted_.begin(), middle, sorted_.end(), namedBefore);
    waiting_.clear();
}

HoVariableTable::const_iterator HoVariableTable::begin() const {
    // Settling first matters because appending may reallocate sorted_.
    settle();
    return sorted_.cbegin();
}

HoVariableTable::const_iterator HoVariableTable::end() const {
    settle();
    return sorted_.cend();
}
