// A script's variables of one kind: found by name in constant time, walked in
// the order of their name symbols' addresses.
//
// Saved games and the checks walk a table in address order, so that order is
// the table's contract. Keeping one vector sorted on every insertion made
// declaring n names cost n squared moves; instead a new variable waits in a
// side list, and the waiting ones are sorted among themselves and merged into
// the sorted run the next time the table is walked. The name index answers
// lookups whatever is waiting, so compiling a script only ever appends.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

struct HoSymbol;
struct HoVariable;

class HoVariableTable {
public:
    using const_iterator = std::vector<HoVariable*>::const_iterator;

    // The variable named `name`, or null.
    HoVariable* find(const HoSymbol* name) const;
    // Adds a variable whose name the table does not hold yet.
    void add(HoVariable* variable);

    // A walk in address order of the names. Its iterators stay valid until the
    // next walk that follows an add; adding during a walk is safe, and the new
    // variable shows in the next walk.
    const_iterator begin() const;
    const_iterator end() const;
    size_t size() const { return byName_.size(); }
    bool empty() const { return byName_.empty(); }

private:
    void settle() const;

    mutable std::vector<HoVariable*> sorted_;
    mutable std::vector<HoVariable*> waiting_;
    std::unordered_map<const HoSymbol*, HoVariable*> byName_;
};
