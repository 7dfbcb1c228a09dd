// The world's hint engine: which task the player should do next.
//
// A request runs the script update of the active scene in hint mode: each
// enabled task's per-task check offers it with a level (Show_hint × 10, set by
// default and by on_hint functions) into one of eight priority lists. Ways to
// other scenes queue those scenes, which are searched in turn; what they offer
// is redirected to the way (or the item's click task) of the active scene that
// leads there. The request picks one task at random from the best list.
//
// Every request builds its state anew; nothing lives from one request to the
// next. A search never visits a scene twice, and a blocker chain that comes
// back to itself offers nothing, so every request ends.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "script/value.h"

class HoWorld;
class HoTask;
struct HoElement;
struct HoScene;

// A scene to search, and the task of the active scene that leads there (null
// for the active scene itself).
struct HoHintNode {
    HoTask* viaTask = nullptr;
    HoScene* scene = nullptr;
};

class HoWorldHints {
public:
    static constexpr size_t kLists = 8;

    explicit HoWorldHints(HoWorld& world) : world_(world) {}
    HoWorldHints(const HoWorldHints&) = delete;
    HoWorldHints& operator=(const HoWorldHints&) = delete;

    // Binds Show_hint of the global script; after the scripts exist.
    void bindVariables();

    // engine_request_hint: the search across scenes; null when nothing is to do.
    HoTask* requestHint();
    // engine_request_hint_glitter: the active scene alone, ways offered as they are.
    HoTask* requestGlitterHint();

    // ---- The per-task check's part (hint mode) ----

    // Show_hint: the level of the task under check.
    HoValue& showHint() { return *showHint_; }
    // The default level of the task (1 for an enabled task that is not
    // optional, else 0), then its on_hint function's with `target` as #^.
    void levelOf(HoTask* task, const HoValue& target);
    // Puts the task into the hint lists at the current level, redirected to
    // the way that led here, its blocker or an inventory scroll button.
    void offer(HoTask* task);
    // A way's branch: the task's element leads to `target`.
    void offerWay(HoTask* task, HoElement* element, const HoValue& target);
    // Whether `target` is something the player has: an item with pieces (or
    // pieces on the way), a visible element, a group with one, an array with one.
    bool available(const HoValue& target) const;

    // ---- The last request's lists and the scenes it searched (tests, tools) ----

    const std::array<std::vector<HoTask*>, kLists>& lists() const { return lists_; }
    int32_t startPortalCount() const { return startPortalCount_; }
    const std::vector<HoHintNode>& visitedNodes() const { return visited_; }

private:
    void reset();
    void searchHints();
    void searchNode(const HoHintNode& node);
    void itemFallback();
    void runHintUpdate(HoScene* scene, bool glitter);
    bool known(const HoScene* scene) const;
    bool passBlockers(HoTask*& shown, HoTask* task);
    void addToList(HoTask* task, int32_t level, bool redirected);
    HoTask* pick(size_t list, size_t count);
    void thin(std::vector<HoTask*>& list) const;
    bool availableIn(const HoValue& target, std::vector<const void*>& seen) const;

    HoWorld& world_;
    HoValue ownShowHint_;
    HoValue* showHint_ = &ownShowHint_;

    bool requesting_ = false;
    std::vector<HoTask*> offered_;
    std::array<std::vector<HoTask*>, kLists> lists_;
    int32_t startPortalCount_ = 0;
    std::vector<HoHintNode> near_, far_, visited_;
    HoHintNode current_;
    bool hasCurrent_ = false;
    // The tasks whose offer is being made: a blocker that leads back to one of
    // them ends the offer.
    std::vector<const HoTask*> offerChain_;
};
