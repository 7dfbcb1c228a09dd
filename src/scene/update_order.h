// Plans the order in which a scene's step updates its elements, parents first.
//
// The plan works on small integers so it can be checked against plain models:
// the caller numbers each distinct element (a node) and lists the order as a
// sequence of entries, each a node or -1 for an empty slot. The resulting order
// is the one the step has always produced: the walk takes entries from the
// front of a queue; an empty slot or an entry whose node is already updated
// stays where it is; an entry whose parent is still pending goes to the back;
// any other entry is updated and stays. When every entry left has gone to the
// back once since the last update, the entry at the front is updated anyway
// (a cycle of parents, or a parent that is never updated here).
//
// Simulated as written that walk is quadratic or worse on an order that lists
// children before their parents. The plan reaches the same result in time
// linear in the entries: it numbers the queue's visits (each pass over the
// entries left counts as the full length of the order, so an entry at position
// q is only ever visited at times q, q + n, q + 2n, ...), works out the visit
// at which each node is updated from its parent's, and sorts the entries by the
// time they settle.
#pragma once

#include <cstdint>
#include <vector>

// One node's facts as the walk sees them when it starts.
struct HoUpdateNode {
    int32_t parent = -1;          // the node it follows, or -1 for none
    bool updatedBefore = false;   // already updated this step by another walk
};

struct HoUpdatePlan {
    std::vector<int32_t> order;   // positions of the input entries, in their new order
    std::vector<bool> updates;    // per slot of `order`: the entry there is updated
};

// Plans the walk over `entries` (nodes, or -1 for an empty slot). Parents may
// be nodes that have no entry: those are never updated by this walk. Allocates
// only the plan and its scratch; never fails.
HoUpdatePlan planUpdateOrder(const std::vector<int32_t>& entries, const std::vector<HoUpdateNode>& nodes);
