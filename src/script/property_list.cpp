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

HoPropertyNode* HoPropertyList::search(const HoSymbol* key) const {
    if (index_ != nullptr) {
        const auto found = index_->find(key);
        return found != index_->end() ? found->second : nullptr;
    }
    for (HoPropertyNode* node = head_; node != nullptr; node = node->next) {
        if (node->key == key) {
            return node;
        }
    }
    return nullptr;
}

// Adds the newest node to the index, or builds the index when the list has just
// grown past the short lists' length. Without memory for it the list goes on
// without an index: slower, but with the same entries.
void HoPropertyList::indexNewNode(HoPropertyNode* node) {
    if (index_ == nullptr && count_ <= kIndexedFrom) {
        return;
    }
    try {
        if (index_ != nullptr) {
            index_->emplace(node->key, node);
            return;
        }
        auto index = std::make_unique<Index>(count_ * 2);
        for (HoPropertyNode* each = head_; each != nullptr; each = each->next) {
            index->emplace(each->key, each);
        }
        index_ = std::move(index);
    } catch (const std::bad_alloc&) {
        index_.reset();
    }
}

const HoValue* HoPropertyList::find(const HoSymbol* key) const {
    if (key == nullptr || head_ == nullptr) {
        return nullptr;
    }
    const HoPropertyNode* node = search(key);
    return node != nullptr ? &node->value : nullptr;
}

HoValue* HoPropertyList::findProperty(const HoSymbol* key, bool create) {
    if (key == nullptr) {
        return nullptr;
    }
    if (HoPropertyNode* node = search(key)) {
        return &node->value;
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
    ++count_;
    indexNewNode(node);
    return &node->value;
}

HoPropertyList::~HoPropertyList() { clear(); }

void HoPropertyList::clear() {
    if (head_ != nullptr) {
        nodePool().giveBack(head_, tail_);
    }
    head_ = nullptr;
    tail_ = nullptr;
    count_ = 0;
    index_.reset();
}
