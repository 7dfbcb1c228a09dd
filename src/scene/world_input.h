// The world's input part: the keyboard and mouse as the logic steps see them,
// and the game window's foreground state (active, paused) with the activation
// events that change it.
//
// pollInput turns the window's raw sample of a frame into stable states with
// their press and release edges; the edges stay set until the end of the next
// logic step (or the splash or loading stage) clears them. Activation events
// queue while one is being handled, because handling one may pump window
// messages that deliver the next.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/kwindow.h"
#include "ui/accepted_characters.h"

class HoWorld;

// The stable states, their edges and the raw states of one sample.
struct HoInputState {
    bool keyDown[KInputSample::kKeys] = {};
    bool keyRaw[KInputSample::kKeys] = {};
    bool keyPressed[KInputSample::kKeys] = {};
    bool keyReleased[KInputSample::kKeys] = {};
    bool buttonDown[2] = {};
    bool buttonRaw[2] = {};
    bool buttonPressed[2] = {};
    bool buttonReleased[2] = {};
    float x = 0, y = 0;
};

class HoWorldInput {
public:
    explicit HoWorldInput(HoWorld& world) : world_(world) {}
    HoWorldInput(const HoWorldInput&) = delete;
    HoWorldInput& operator=(const HoWorldInput&) = delete;

    // A new world: active in the foreground, not paused, input cleared and
    // accepted from now on.
    void reset();

    // Takes a raw sample: stable states with their edges, and the pointer. Back
    // in front after a pause, loading resumes at once and play with the first
    // left click, which is consumed.
    void pollInput(const KInputSample& sample);
    // The raw states become the stable states; every edge is cleared.
    void clearInputEdges();
    // Consumes a left-button press; true when there was one.
    bool consumeLeftPress();
    // Hands the press and release edges of both buttons to the pointer, which
    // owns them for the rest of the step, and clears them here.
    void takeButtonEdges(bool (&pressed)[2], bool (&released)[2]);
    const HoInputState& state() const { return state_; }

    // The game window's foreground state. `active` follows the window;
    // `wasActive` is what the game last acted on (resources unloaded or
    // reloaded); a paused world counts no game time.
    bool active() const { return active_; }
    bool wasActive() const { return wasActive_; }
    bool paused() const { return paused_; }
    void setActive(bool active) { active_ = active; }
    void setWasActive(bool wasActive) { wasActive_ = wasActive; }
    void setPaused(bool paused) { paused_ = paused; }
    // Whether window events reach the world's scripts (off until the world is set up).
    bool enabled() const { return enabled_; }

    // Activate (K_EVENT_ACTIVATE) and deactivate (K_EVENT_DEACTIVATE) events
    // waiting to be handled, and whether they are being handled now (an event
    // arriving meanwhile only queues).
    std::deque<int32_t>& activationQueue() { return activationQueue_; }
    bool handlingActivation() const { return handlingActivation_; }
    void setHandlingActivation(bool handling) { handlingActivation_ = handling; }

    // Which characters of text input reach on_char_event.
    HoAcceptedCharacters& acceptedCharacters() { return acceptedCharacters_; }

private:
    HoWorld& world_;
    HoInputState state_;
    bool active_ = true;
    bool wasActive_ = true;
    bool paused_ = false;
    bool enabled_ = false;
    bool handlingActivation_ = false;
    std::deque<int32_t> activationQueue_;
    HoAcceptedCharacters acceptedCharacters_;
};
