// Built-in property tables of script-visible objects, and the constant values
// their read-only properties answer with.
//
// Member access runs every time a script evaluates object.name, so a table
// interns its names once and a lookup compares symbol pointers only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "script/number_table.h"
#include "script/symbol.h"
#include "script/value.h"

// A table over rows of any type that has a `name` (const char*).
template <typename Row, size_t N>
class HoPropertyTable {
public:
    explicit HoPropertyTable(const Row (&rows)[N]) : rows_(rows) {
        for (size_t i = 0; i < N; ++i) symbols_[i] = intern(rows[i].name);
    }

    // The row named `name`, or null.
    const Row* find(const HoSymbol* name) const {
        for (size_t i = 0; i < N; ++i) {
            if (symbols_[i] == name) return &rows_[i];
        }
        return nullptr;
    }

private:
    const Row* rows_;
    std::array<const HoSymbol*, N> symbols_{};
};

// Read-only answers may point into constant storage: the script layer never
// writes through a member it asked for without forWriting.
namespace hoproperty {

inline HoValue* constant(const HoValue* value) { return const_cast<HoValue*>(value); }
inline HoValue* none() { return constant(&kNoneValue); }
inline HoValue* number(int64_t n) { return constant(HoNumberTable::numberValue(n)); }

}  // namespace hoproperty
