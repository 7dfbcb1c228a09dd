// The update order plan against a plain walk that moves each waiting entry to
// the back of the order one at a time, on tricky orders and on many random ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "scene/update_order.h"

namespace {

// The walk as it reads: take the front entry; an empty slot or an updated node
// stays; a node whose parent is pending goes to the back, unless every entry
// left has gone to the back since the last update; otherwise update it.
HoUpdatePlan rotatingWalk(const std::vector<int32_t>& entries, const std::vector<HoUpdateNode>& nodes) {
    std::vector<bool> updated;
    for (const HoUpdateNode& node : nodes) updated.push_back(node.updatedBefore);
    std::vector<int32_t> order;
    for (int32_t q = 0; q < int32_t(entries.size()); ++q) order.push_back(q);
    std::vector<bool> updates(order.size(), false);
    size_t moved = 0;
    size_t i = 0;
    while (i < order.size()) {
        const int32_t v = entries[size_t(order[i])];
        if (v < 0 || updated[size_t(v)]) {
            ++i;
            continue;
        }
        const int32_t parent = nodes[size_t(v)].parent == v ? -1 : nodes[size_t(v)].parent;
        if (parent >= 0 && !updated[size_t(parent)] && moved < order.size() - i) {
            order.push_back(order[i]);
            order.erase(order.begin() + ptrdiff_t(i));
            ++moved;
            continue;
        }
        moved = 0;
        updated[size_t(v)] = true;
        updates[i] = true;
        ++i;
    }
    return {order, updates};
}

struct OrderCase {
    const char* what;
    std::vector<int32_t> entries;
    std::vector<HoUpdateNode> nodes;
};

void expectSamePlan(const OrderCase& c) {
    const HoUpdatePlan expected = rotatingWalk(c.entries, c.nodes);
    const HoUpdatePlan planned = planUpdateOrder(c.entries, c.nodes);
    EXPECT_EQ(planned.order, expected.order) << c.what;
    EXPECT_EQ(planned.updates, expected.updates) << c.what;
}

TEST(UpdateOrderPlan, MatchesTheRotatingWalkOnTrickyOrders) {
    const HoUpdateNode root{-1, false};
    const OrderCase cases[] = {
        {"empty", {}, {}},
        {"parents first", {0, 1, 2}, {root, {0, false}, {1, false}}},
        {"chain listed backwards", {3, 2, 1, 0}, {root, {0, false}, {1, false}, {2, false}}},
        {"two chains interleaved backwards", {5, 2, 4, 1, 3, 0}, {root, {0, false}, {1, false}, {0, false}, {3, false}, {4, false}}},
        {"children on both sides of the parent", {1, 0, 2, 3}, {root, {0, false}, {0, false}, {1, false}}},
        {"cycle of two", {0, 1}, {{1, false}, {0, false}}},
        {"cycle of three with a follower first", {3, 0, 1, 2}, {{2, false}, {0, false}, {1, false}, {1, false}}},
        {"two cycles and a root between", {0, 1, 4, 2, 3}, {{1, false}, {0, false}, {3, false}, {2, false}, root}},
        {"self parents", {1, 0, 2}, {{0, false}, {1, false}, {1, false}}},
        {"missing parent", {0, 1, 2}, {{3, false}, {0, false}, root, {-1, false}}},
        {"parent updated by another walk", {1, 2}, {{-1, true}, {0, false}, {1, false}}},
        {"parent elsewhere never updated, with followers", {2, 1, 0}, {{3, false}, {0, false}, {1, false}, root}},
        {"empty slots", {-1, 1, -1, 0, -1}, {root, {0, false}}},
        {"entry updated by another walk", {1, 0, 2}, {root, {-1, true}, {1, false}}},
        {"a node listed twice", {1, 0, 1, 2}, {root, {0, false}, {1, false}}},
        {"a waiting node listed twice", {2, 1, 2, 0, 1}, {{1, false}, {2, false}, {-1, false}}},
        {"a cycle listed twice", {0, 1, 0, 2}, {{1, false}, {0, false}, {1, false}}},
    };
    for (const OrderCase& c : cases) expectSamePlan(c);
}

// Small random orders cover what the table misses: several passes, forced
// updates mid-walk, duplicates, gaps and parents with no entry, all mixed.
TEST(UpdateOrderPlan, MatchesTheRotatingWalkOnRandomOrders) {
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 3000; ++round) {
        const uint32_t nodeCount = 1 + next(8);
        OrderCase c{"random", {}, {}};
        for (uint32_t v = 0; v < nodeCount; ++v) {
            const int32_t parent = next(4) == 0 ? -1 : int32_t(next(nodeCount + 2));
            c.nodes.push_back({parent < int32_t(nodeCount) ? parent : -1, next(10) == 0});
        }
        c.nodes.push_back({-1, next(2) == 0});  // a parent that may have no entry
        const uint32_t entryCount = next(12);
        for (uint32_t q = 0; q < entryCount; ++q) {
            c.entries.push_back(next(8) == 0 ? -1 : int32_t(next(nodeCount)));
        }
        for (HoUpdateNode& node : c.nodes) {
            if (node.parent < 0 && next(3) == 0) node.parent = int32_t(nodeCount);
        }
        const std::string what = "random order " + std::to_string(round);
        c.what = what.c_str();
        expectSamePlan(c);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
