// KWindow: frame finishing, message pumping and the null backend.
#include "engine/kwindow.h"

#include "engine/ksystem.h"
#include "engine/platform/system.h"

namespace {

// The null backend presents a frame every 1000/60 ms, as a display with vertical
// sync would, so the logic clock advances at its real pace.
struct NullPacing {
    int64_t nextPresentNs = 0;
};

constexpr int64_t kNullFramePeriodNs = 1000000000 / 60;

bool nullOpen(KWindow* window) {
    window->backendData = new NullPacing();
    return true;
}

void nullClose(KWindow* window) {
    delete static_cast<NullPacing*>(window->backendData);
    window->backendData = nullptr;
}

void nullPump(KWindow* window) {
    if (platform::quitSignalled()) window->requestQuit();
}

bool nullIsForeground(KWindow*) { return true; }

void nullPresent(KWindow* window) {
    auto* pacing = static_cast<NullPacing*>(window->backendData);
    const int64_t now = platform::monotonicNanoseconds();
    if (pacing->nextPresentNs == 0 || now - pacing->nextPresentNs > kNullFramePeriodNs) {
        pacing->nextPresentNs = now;
    }
    pacing->nextPresentNs += kNullFramePeriodNs;
    const int64_t wait = pacing->nextPresentNs - now;
    if (wait > 0) platform::sleepNanoseconds(wait);
}

void nullWaitForMessage(KWindow* window) { platform::sleepMilliseconds(10); }

int32_t clockNow() { return KSystem::getTimeMs(); }
void sleepOneMs() { KSystem::sleepMs(1); }

}  // namespace

const KWindowBackend& nullWindowBackend() {
    static const KWindowBackend backend = {
        "null", nullOpen, nullClose, nullPump, nullIsForeground, nullPresent, nullWaitForMessage,
    };
    return backend;
}

KWindow::KWindow(const KWindowBackend& backend) : backend_(backend) {}

KWindow::~KWindow() {
    if (open_) backend_.close(this);
}

bool KWindow::create(int32_t width, int32_t height, const char* title) {
    width_ = width;
    height_ = height;
    open_ = backend_.open(this);
    return open_;
}

void KWindow::pumpMessages() {
    if (!open_) return;
    backend_.pump(this);
    const bool foreground = backend_.isForeground(this);
    if (foreground == wasForeground_) return;
    wasForeground_ = foreground;
    if (!foreground) skipInactiveWait_ = true;
    if (eventCallback_) {
        eventCallback_({foreground ? K_EVENT_ACTIVATE : K_EVENT_DEACTIVATE});
    }
}

void KWindow::waitWhileInactive() {
    while (open_ && !quit_ && !backend_.isForeground(this)) {
        backend_.waitForMessage(this);
        timing_.reset();
    }
}

void KWindow::frame(bool pauseWhenInactive, float red, float green, float blue,
                    KFrameCallback overlay, KFrameCallback late) {
    if (overlay) overlay();
    if (late) late();
    if (open_) backend_.present(this);
    pumpMessages();

    if (pauseWhenInactive) {
        if (skipInactiveWait_) {
            skipInactiveWait_ = false;
        } else {
            waitWhileInactive();
        }
    }
    timing_.limit(clockNow, sleepOneMs);
    timing_.recordFrameEnd(KSystem::getTimeMs());
}
