// Tests of the start-up name table and the global symbol table that holds it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "script/builtins.h"
#include "script/compiler.h"
#include "script/startup_names.h"
#include "script/symbol.h"

namespace {

// Expected size plus the first and last name of one group, compared with strcmp.
struct GroupCase {
    size_t count;
    const char* first;
    const char* last;
};

// In registration order.
const GroupCase kGroupCases[] = {
    {134, "include", "set_game_property"},
    {13, "=", ""},
    {9, "array", "variable_ref"},
    {5, "Disabled", "Executed"},
    {72, "?custom_plus_indication", "strategy_guide_ce"},
    {41, "on_auto_action", "on_waiting_click"},
    {66, "Resource_element", "z"},
    {84, "ps_alpha_from", "ps_wind_y"},
    {57, "hud_picking_anim_time", "inventory_y_range_out"},
    {18, "hud_ho_complex_color", "hud_overclick_timeout"},
    {22, "common_all", "template_zz_owl"},
    {131, "?reset_state", "zoom_element"},
    {134, "ART_UNUSED_FILE", "y2"},
};

// Groups are matched to kGroupCases by position, so reordering the registration breaks this test.
// The summed sizes must equal startupNameCount(), so that count covers every group and nothing
// else.
TEST(StartupNames, GroupsHaveTheirCountsAndOrder) {
    const auto groups = startupNameGroups();
    ASSERT_EQ(groups.size(), std::size(kGroupCases));
    size_t total = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        const auto& names = groups[i].names;
        EXPECT_EQ(names.size(), kGroupCases[i].count) << groups[i].title;
        EXPECT_STREQ(names.front(), kGroupCases[i].first) << groups[i].title;
        EXPECT_STREQ(names.back(), kGroupCases[i].last) << groups[i].title;
        total += names.size();
    }
    EXPECT_EQ(startupNameCount(), total);
}

// Table indices start at 1, so the name at position i carries table index i + 1. Positions 0 to
// 113 are the table commands, and 114 onward are natives outside the table.
TEST(StartupNames, CommandsFollowTheCommandTable) {
    const auto commands = startupNameGroups()[0].names;
    EXPECT_STREQ(commands[13], "if");             // table index 14
    EXPECT_STREQ(commands[113], "restart");       // last table command
    EXPECT_STREQ(commands[114], "get_hint_offset");  // first native outside the table
}

// Every command name of the start-up table names the built-in registered in the
// same place: the table commands by index, then the game natives.
TEST(StartupNames, CommandsAreTheRegisteredBuiltinsInTheirOrder) {
    // Both registrations are needed: the game natives of the command group come only from the
    // second call.
    HoScriptHost host;
    HoScriptRuntime runtime(&host);
    registerBuiltins(&runtime);
    registerGameBuiltins(&runtime);
    const auto commands = startupNameGroups()[0].names;
    // Starts at 1 because table slot 0 is never compared. The walk relies on the table commands
    // coming first in the group; once index reaches commandCount, every later name must be a
    // native with inTable false.
    int32_t index = 1;
    for (const char* name : commands) {
        SCOPED_TRACE(name);
        const HoFunction* function = findFunction(runtime.globalScript.get(), intern(name));
        ASSERT_TRUE(function != nullptr && function->native);
        if (index < runtime.commandCount) {
            EXPECT_EQ(runtime.commands[index++], function);
        } else {
            EXPECT_FALSE(function->inTable);
        }
    }
    // Proves every table slot was matched. With the 114 table names, index ends at 115.
    EXPECT_EQ(index, runtime.commandCount);
}

// Only the ends of each expanded range are checked. Factors run 0 to 5 and times 1 to 6, which is
// why time_0 must be absent.
TEST(StartupNames, RangesAreExpanded) {
    const auto particles = startupNameGroups()[7].names;
    const std::set<std::string> names(particles.begin(), particles.end());
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        EXPECT_TRUE(names.count(std::string("ps_option_") + letter)) << letter;
    }
    const auto hud = startupNameGroups()[8].names;
    const std::set<std::string> keys(hud.begin(), hud.end());
    for (const char* key : {"hud_pre_picking_factor_0", "hud_pre_picking_factor_5",
                            "hud_pre_picking_time_1", "hud_pre_picking_time_6",
                            "inventory_wobble_scale_factor_0", "inventory_wobble_scale_factor_5",
                            "inventory_wobble_scale_time_1", "inventory_wobble_scale_time_6"}) {
        EXPECT_TRUE(keys.count(key)) << key;
    }
    EXPECT_FALSE(keys.count("hud_pre_picking_time_0"));
}

// One set spans all groups, so a text repeated in two different groups is caught as well as one
// repeated inside a group.
TEST(StartupNames, NoTextAppearsTwice) {
    std::set<std::string> seen;
    for (const HoStartupNameGroup& group : startupNameGroups()) {
        for (const char* name : group.names) {
            EXPECT_TRUE(seen.insert(name).second) << "duplicate: " << name;
        }
    }
}

// The name pointer is compared, not the text, so the record must point at the table's own string.
// The count check is a lower bound because other tests in the same process intern further names
// into the shared table.
TEST(StartupNames, EveryNameInternsToItsStaticRecord) {
    registerStartupNames();
    registerStartupNames();  // a second call adds nothing
    for (const HoStartupNameGroup& group : startupNameGroups()) {
        for (const char* name : group.names) {
            const HoSymbol* symbol = intern(name);
            ASSERT_TRUE(isStartupSymbol(symbol)) << name;
            EXPECT_EQ(symbol->name, name) << "registered without copying";
            EXPECT_EQ(findSymbol(name), symbol);
        }
    }
    EXPECT_GE(hoSymbolTable().count(), static_cast<int32_t>(startupNameCount()));
    EXPECT_FALSE(isStartupSymbol(intern("a_name_no_script_registers")));
}

// time_3 links to its array with index 3. hud_pre_picking_factor_0 has no base because index 0 is
// not linked, and dialog_ has no base because no digits follow the underscore.
TEST(StartupNames, StaticElementNamesLinkToTheirArray) {
    const HoSymbol* time3 = intern("inventory_wobble_scale_time_3");
    ASSERT_NE(time3->arrayBase, nullptr);
    EXPECT_STREQ(time3->arrayBase->name, "inventory_wobble_scale_time[]");
    EXPECT_EQ(time3->arrayIndex, 3);
    EXPECT_EQ(intern("hud_pre_picking_factor_0")->arrayBase, nullptr);
    EXPECT_EQ(intern("dialog_")->arrayBase, nullptr);
}

}  // namespace
