// The benchmarks' GL window: one SDL window with a compatibility context and the
// renderer prepared as the game window prepares it, shared by every benchmark
// that draws.
#pragma once

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <string>

#include "engine/krender.h"
#include "engine/kwindow.h"
#include "engine/platform/sdl_window.h"

class RenderWindow {
public:
    bool open() {
        // Video starts before the display check, so that the check does not
        // close the only connection to the display.
        if (SDL_Init(SDL_INIT_VIDEO) != 0 || !sdlDisplayAvailable()) return false;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        window_ = SDL_CreateWindow("render benchmark", 0, 0, 1280, 768, SDL_WINDOW_OPENGL);
        if (!window_) return false;
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) return false;
        SDL_GL_SetSwapInterval(0);
        loadDriver(SDL_GL_GetProcAddress);
        KScreenGeometry& g = kwindow.geometry;
        g.clientWidth = g.framebufferWidth = g.gameAreaWidth = 1280;
        g.clientHeight = g.framebufferHeight = g.gameAreaHeight = 768;
        initGLState(1280, 768);
        setViewport(0, 0, 1280, 768);
        resetGLState(&kwindow);
        return true;
    }
    ~RenderWindow() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    void swap() { SDL_GL_SwapWindow(window_); }

    KWindow kwindow{nullWindowBackend()};

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// One window for all runs of the program: an X server without a client resets,
// and a new connection made during the reset is refused. Null without a display.
inline RenderWindow* sharedWindow() {
    static RenderWindow window;
    static const bool opened = window.open();
    return opened ? &window : nullptr;
}

// The shared window, or null after marking the benchmark skipped with the
// reason (no display: run it under xvfb-run).
inline RenderWindow* sharedWindowOrSkip(benchmark::State& state) {
    RenderWindow* window = sharedWindow();
    if (!window) {
        const std::string reason =
            std::string("no GL window (") + SDL_GetError() + "); run under xvfb-run";
        state.SkipWithError(reason.c_str());
    }
    return window;
}
