// Plans the parents-first update order of a scene's step in linear time.
//
// Times count the walk's visits: the entry at position q is visited at q in the
// first pass and n later in each following one, whatever has left the queue in
// between, so the order of times is the order of visits. A node is updated at
// the first visit to one of its entries after its parent's update; when no
// update is left to follow from, a full pass goes by without one and the first
// pending entry after the last update is updated on its next visit. Entries
// settle in the order of their times, and that is the new order.
#include "scene/update_order.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr int64_t kNotYet = -1;

// The first visit to position q after time t, when a pass is n visits long.
int64_t nextVisit(int64_t t, int64_t q, int64_t n) {
    if (t < 0) return q;
    const int64_t visit = t - t % n + q;
    return visit > t ? visit : visit + n;
}

// The pending entries, found from any position by links that skip settled ones
// and shorten as they are followed. Position n is a sentinel that never settles.
class PendingEntries {
public:
    explicit PendingEntries(size_t n) : next_(n + 1) { std::iota(next_.begin(), next_.end(), 0); }

    void settle(int32_t q) { next_[size_t(q)] = q + 1; }

    int32_t firstFrom(int32_t q) {
        int32_t found = q;
        while (next_[size_t(found)] != found) found = next_[size_t(found)];
        while (q != found) {
            const int32_t up = next_[size_t(q)];
            next_[size_t(q)] = found;
            q = up;
        }
        return found;
    }

private:
    std::vector<int32_t> next_;
};

// Lists of integers grouped by a key, stored back to back.
struct Groups {
    std::vector<int32_t> start;  // group k is items[start[k] .. start[k + 1])
    std::vector<int32_t> items;

    // Groups `values` by `keyOf`, keeping their order within a group; a key of
    // -1 leaves a value out.
    template <typename KeyOf>
    Groups(size_t groups, size_t values, KeyOf keyOf) : start(groups + 1, 0) {
        for (size_t i = 0; i < values; ++i) {
            if (const int32_t k = keyOf(i); k >= 0) ++start[size_t(k) + 1];
        }
        std::partial_sum(start.begin(), start.end(), start.begin());
        items.resize(size_t(start.back()));
        std::vector<int32_t> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < values; ++i) {
            if (const int32_t k = keyOf(i); k >= 0) items[size_t(fill[size_t(k)]++)] = int32_t(i);
        }
    }

    const int32_t* begin(int32_t k) const { return items.data() + start[size_t(k)]; }
    const int32_t* end(int32_t k) const { return items.data() + start[size_t(k) + 1]; }
    bool empty(int32_t k) const { return start[size_t(k)] == start[size_t(k) + 1]; }
};

class Planner {
public:
    Planner(const std::vector<int32_t>& entries, const std::vector<HoUpdateNode>& nodes)
        : entries_(entries),
          nodes_(nodes),
          n_(int64_t(entries.size())),
          entriesOf_(nodes.size(), entries.size(), [&](size_t q) { return entries[q]; }),
          childrenOf_(nodes.size(), nodes.size(), [&](size_t v) { return parentOf(int32_t(v)); }),
          time_(nodes.size(), kNotYet),
          updatedAt_(nodes.size(), -1),
          pending_(entries.size()) {}

    HoUpdatePlan plan() {
        for (int32_t q = 0; q < int32_t(n_); ++q) {
            if (!walkUpdates(entries_[size_t(q)])) pending_.settle(q);
        }
        for (int32_t v = 0; v < int32_t(nodes_.size()); ++v) {
            const int32_t parent = parentOf(v);
            if (walkUpdates(v) && !entriesOf_.empty(v) && (parent < 0 || nodes_[size_t(parent)].updatedBefore)) {
                update(v, *entriesOf_.begin(v), *entriesOf_.begin(v));
            }
        }
        for (;;) {
            followUpdates();
            // A full pass without an update: the next pending entry goes anyway.
            const int32_t from = lastTime_ < 0 ? 0 : int32_t(lastTime_ % n_) + 1;
            int32_t q = pending_.firstFrom(from);
            if (q == int32_t(n_)) q = pending_.firstFrom(0);
            if (q == int32_t(n_)) break;
            update(entries_[size_t(q)], nextVisit(lastTime_, q, n_) + n_, q);
        }
        return settledOrder();
    }

private:
    int32_t parentOf(int32_t v) const {
        const int32_t parent = nodes_[size_t(v)].parent;
        return parent != v && parent >= 0 && parent < int32_t(nodes_.size()) ? parent : -1;
    }

    // A node this walk updates: a real one not updated before it started.
    bool walkUpdates(int32_t v) const { return v >= 0 && !nodes_[size_t(v)].updatedBefore; }

    void update(int32_t v, int64_t time, int32_t at) {
        time_[size_t(v)] = time;
        updatedAt_[size_t(v)] = at;
        lastTime_ = std::max(lastTime_, time);
        for (const int32_t* q = entriesOf_.begin(v); q != entriesOf_.end(v); ++q) pending_.settle(*q);
        toFollow_.push_back(v);
    }

    // Updates every node whose parent was updated, and theirs, at the first
    // visit to one of their entries after the parent's update.
    void followUpdates() {
        while (!toFollow_.empty()) {
            const int32_t parent = toFollow_.back();
            toFollow_.pop_back();
            for (const int32_t* c = childrenOf_.begin(parent); c != childrenOf_.end(parent); ++c) {
                if (!walkUpdates(*c) || time_[size_t(*c)] != kNotYet || entriesOf_.empty(*c)) continue;
                int64_t best = -1;
                int32_t at = -1;
                for (const int32_t* q = entriesOf_.begin(*c); q != entriesOf_.end(*c); ++q) {
                    const int64_t visit = nextVisit(time_[size_t(parent)], *q, n_);
                    if (best < 0 || visit < best) best = visit, at = *q;
                }
                update(*c, best, at);
            }
        }
    }

    // An empty slot or an entry of a node updated elsewhere settles on its
    // first visit; another entry of an updated node on its first visit after.
    int64_t settleTime(int32_t q) const {
        const int32_t v = entries_[size_t(q)];
        if (!walkUpdates(v) || updatedAt_[size_t(v)] == q) return walkUpdates(v) ? time_[size_t(v)] : q;
        return nextVisit(time_[size_t(v)], q, n_);
    }

    // Sorts the entries by settle time: positions are already in order within
    // a pass, so counting by pass is enough.
    HoUpdatePlan settledOrder() const {
        std::vector<int64_t> pass(static_cast<size_t>(n_));
        for (int32_t q = 0; q < int32_t(n_); ++q) pass[size_t(q)] = settleTime(q) / n_;
        const int64_t passes = n_ > 0 ? *std::max_element(pass.begin(), pass.end()) + 1 : 0;
        const Groups byPass(size_t(passes), size_t(n_), [&](size_t q) { return int32_t(pass[q]); });
        HoUpdatePlan plan;
        plan.order = byPass.items;
        plan.updates.reserve(plan.order.size());
        for (const int32_t q : plan.order) {
            const int32_t v = entries_[size_t(q)];
            plan.updates.push_back(walkUpdates(v) && updatedAt_[size_t(v)] == q);
        }
        return plan;
    }

    const std::vector<int32_t>& entries_;
    const std::vector<HoUpdateNode>& nodes_;
    const int64_t n_;
    const Groups entriesOf_;   // each node's entry positions, in order
    const Groups childrenOf_;  // each node's followers
    std::vector<int64_t> time_;
    std::vector<int32_t> updatedAt_;
    PendingEntries pending_;
    std::vector<int32_t> toFollow_;
    int64_t lastTime_ = -1;
};

}  // namespace

HoUpdatePlan planUpdateOrder(const std::vector<int32_t>& entries, const std::vector<HoUpdateNode>& nodes) {
    return Planner(entries, nodes).plan();
}
