// The variable table: lookups by name, and walks in the order of the name
// symbols' addresses whatever the order of adding and walking.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "script/script.h"
#include "script/variable_table.h"

namespace {

TEST(VariableTable, WalksInNameAddressOrderWhileAdding) {
    std::deque<HoVariable> variables(300);
    HoVariableTable table;
    std::vector<HoVariable*> added;
    for (size_t i = 0; i < variables.size(); ++i) {
        // Interned out of order, so the addresses do not follow the adding.
        variables[i].name = intern("table_" + std::to_string((i * 7919) % 1000) + "_name");
        EXPECT_EQ(table.find(variables[i].name), nullptr);
        table.add(&variables[i]);
        added.push_back(&variables[i]);
        if (i % 37 == 0 || i + 1 == variables.size()) {  // walks between the adds
            std::vector<HoVariable*> expected = added;
            std::sort(expected.begin(), expected.end(), [](const HoVariable* a, const HoVariable* b) {
                return std::less<const HoSymbol*>()(a->name, b->name);
            });
            EXPECT_EQ(std::vector<HoVariable*>(table.begin(), table.end()), expected) << i;
        }
    }
    for (HoVariable& variable : variables) EXPECT_EQ(table.find(variable.name), &variable);
    EXPECT_EQ(table.find(intern("table_missing_name")), nullptr);
    EXPECT_EQ(table.size(), variables.size());
}

}  // namespace
