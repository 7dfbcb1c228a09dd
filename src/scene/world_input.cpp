// HoWorld's input part: the keyboard and mouse states with their edges, and the
// foreground state that pauses the world.
#include "scene/world_input.h"

#include <algorithm>
#include <iterator>

#include "scene/world.h"

void HoWorldInput::reset() {
    enabled_ = true;
    active_ = true;
    wasActive_ = true;
    state_ = HoInputState{};
}

void HoWorldInput::pollInput(const KInputSample& sample) {
    // Records the raw state on every sample, but flips the stable state and raises an edge only on
    // a change. Edges are never cleared here, so a press in one sample and a release in the next
    // both stay set until clearInputEdges.
    const auto take = [](bool raw, bool& stable, bool& pressed, bool& released, bool& rawState) {
        rawState = raw;
        if (raw && !stable) {
            stable = true;
            pressed = true;
        } else if (!raw && stable) {
            stable = false;
            released = true;
        }
    };
    // Key index 0 is never sampled, so its states keep their reset values.
    for (int32_t k = 1; k < KInputSample::kKeys; ++k) {
        take(sample.keys[k], state_.keyDown[k], state_.keyPressed[k], state_.keyReleased[k],
             state_.keyRaw[k]);
    }
    for (int32_t b = 0; b < 2; ++b) {
        take(sample.buttons[b], state_.buttonDown[b], state_.buttonPressed[b],
             state_.buttonReleased[b], state_.buttonRaw[b]);
    }
    // The pointer position is truncated to whole units through int32_t: 12.7 becomes 12 and -0.5
    // becomes 0.
    state_.x = float(int32_t(sample.x));
    state_.y = float(int32_t(sample.y));
    world_.pointer().moveTo(state_.x, state_.y);
    // Back in front after a pause: loading resumes at once, play with the first
    // left click, which only resumes.
    if (paused_ && active_ && wasActive_) {
        // Because of the short-circuit, a click is not consumed while loading. Otherwise the press
        // edge is cleared, so later reads of the left press see none.
        if (world_.startup().loading() || consumeLeftPress()) paused_ = false;
    }
}

void HoWorldInput::clearInputEdges() {
    // Copying the raw states before clearing makes the next sample compare with the last raw
    // state, so a key still held raises no second press.
    std::copy(std::begin(state_.keyRaw), std::end(state_.keyRaw), std::begin(state_.keyDown));
    std::copy(std::begin(state_.buttonRaw), std::end(state_.buttonRaw),
              std::begin(state_.buttonDown));
    std::fill(std::begin(state_.keyPressed), std::end(state_.keyPressed), false);
    std::fill(std::begin(state_.keyReleased), std::end(state_.keyReleased), false);
    std::fill(std::begin(state_.buttonPressed), std::end(state_.buttonPressed), false);
    std::fill(std::begin(state_.buttonReleased), std::end(state_.buttonReleased), false);
}

bool HoWorldInput::consumeLeftPress() {
    // Only button 0 is consumed, and its release edge is kept.
    if (!state_.buttonPressed[0]) return false;
    state_.buttonPressed[0] = false;
    return true;
}

void HoWorldInput::takeButtonEdges(bool (&pressed)[2], bool (&released)[2]) {
    for (int32_t b = 0; b < 2; ++b) {
        // Each edge goes to one taker: a second call in the same step gets all false.
        pressed[b] = state_.buttonPressed[b];
        released[b] = state_.buttonReleased[b];
        state_.buttonPressed[b] = false;
        state_.buttonReleased[b] = false;
    }
}
