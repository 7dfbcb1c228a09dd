// Property lists and the pool their nodes come from.
#include "script/property_list.h"

#include <memory>
#include <new>
#include <vector>

namespace {

// Hands out nodes from blocks; nodes of cleared lists wait on a free chain for
// reuse. Blocks are released only when the program ends.
class NodePool {
public:
    HoPropertyNode* take() {
        if (free_ != nullptr) {
            HoPropertyNode* node = free_;
            free_ = node->next;
            return node;
        }
        if (usedInLastBlock_ == HoPropertyList::kNodesPerBlock) {
            std::unique_ptr<HoPropertyNode[]> block(
                new (std::nothrow) HoPropertyNode[HoPropertyList::kNodesPerBlock]);
            if (!block) {
                return nullptr;
            }
            blocks_.push_back(std::move(block));
            usedInLastBlock_ = 0;
        }
        return &blocks_.back()[usedInLastBlock_++];
    }

    // Takes back the chain first..last (linked through `next`).
    void giveBack(HoPropertyNode* first, HoPropertyNode* last) {
        last->next = free_;
        free_ = first;
    }

private:
    std::vector<std::unique_ptr<HoPropertyNode[]>> blocks_;
    size_t usedInLastBlock_ = HoPropertyList::kNodesPerBlock;
    HoPropertyNode* free_ = nullptr;
};

// Never destroyed, so lists that outlive static destruction can still return
// their nodes.
NodePool& nodePool() {
    static NodePool* const pool = new NodePool();
    return *pool;
}

}  // namespace

HoValue* HoPropertyList::findProperty(const HoSymbol* key, bool create) {
    if (key == nullptr) {
        return nullptr;
    }
    for (HoPropertyNode* node = head_; node != nullptr; node = node->next) {
        if (node->key == key) {
            return &node->value;
        }
    }
    if (!create) {
        return nullptr;
    }
    HoPropertyNode* node = nodePool().take();
    if (node == nullptr) {
        return nullptr;
    }
    *node = HoPropertyNode{nullptr, key, kNoneValue};
    if (tail_ != nullptr) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    return &node->value;
}

HoPropertyList::~HoPropertyList() { clear(); }

void HoPropertyList::clear() {
    if (head_ != nullptr) {
        nodePool().giveBack(head_, tail_);
    }
    head_ = nullptr;
    tail_ = nullptr;
}
