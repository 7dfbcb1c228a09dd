// Drawing tests' fixture: a real GL window, a hand-made screen geometry and pixel checks.
//
// Each test opens a shown SDL window whose drawable is the geometry's
// framebuffer, with a compatibility GL context, and prepares the renderer the
// way the window does after creating its context: driver, fixed GL state,
// viewport on the game area, the renderer's reset and a cleared identity view.
// The KWindow is never created; only its geometry and clear colour are filled.
// Tests then draw and compare the back buffer with expected colours.
#pragma once

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/kbatch.h"
#include "engine/krender.h"
#include "engine/ktexture.h"
#include "engine/kwindow.h"
#include "engine/platform/sdl_window.h"

namespace rendertest {

// The world's batch: 6144 vertices, 1536 quads.
inline constexpr int32_t kWorldBatchVertices = 6144;
// Colour channels are compared within this many steps of 255.
inline constexpr int kTolerance = 3;

struct Rgb {
    int r, g, b;
};

inline Rgb rgbOf(uint32_t pixel) {
    return {int(pixel >> 16 & 255), int(pixel >> 8 & 255), int(pixel & 255)};
}

// Channel values 0..1 as bytes, rounded.
inline Rgb rgbOf(float r, float g, float b) {
    return {int(r * 255 + 0.5f), int(g * 255 + 0.5f), int(b * 255 + 0.5f)};
}

// 0xAARRGGBB of channel values 0..255.
inline uint32_t argb(int a, int r, int g, int b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The screen as the logical coordinates see it, 1280×768 and nothing scaled.
inline KScreenGeometry plainGeometry() {
    KScreenGeometry g;
    g.clientWidth = g.framebufferWidth = g.gameAreaWidth = 1280;
    g.clientHeight = g.framebufferHeight = g.gameAreaHeight = 768;
    return g;
}

// A framebuffer with the game area scaled into it at an offset (bars or crop).
inline KScreenGeometry scaledGeometry(int32_t framebufferWidth, int32_t framebufferHeight,
                                      int32_t x, int32_t y, int32_t width, int32_t height) {
    KScreenGeometry g;
    g.clientWidth = g.framebufferWidth = framebufferWidth;
    g.clientHeight = g.framebufferHeight = framebufferHeight;
    g.gameAreaX = x;
    g.gameAreaY = y;
    g.gameAreaWidth = width;
    g.gameAreaHeight = height;
    g.letterboxing = true;
    g.desktopScaleX = float(width) / 1280;
    g.desktopScaleY = float(height) / 768;
    return g;
}

// Keeps every library loaded so far (SDL's X libraries, Mesa's GL driver) in
// memory for the rest of the program. Quitting SDL unloads them, and the leak
// checker would then report their own remaining allocations as leaks of an
// unknown module, which no suppression can name. Call once a GL context exists.
inline void keepLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0] == '/') {
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

class RenderTest : public testing::Test {
protected:
    // The screen the test draws on; fixtures for bars or cropping override it.
    virtual KScreenGeometry geometry() const { return plainGeometry(); }

    // Opens the window and leaves a cleared black game area (and black bars)
    // with an identity view. Skips the test when no display is named; a named
    // display that cannot be used is a failure.
    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
            GTEST_SKIP() << "no display (run under xvfb-run)";
        }
        // Video starts first, so that asking for a display does not close the
        // connection it just opened.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(sdlDisplayAvailable()) << SDL_GetError();
        const KScreenGeometry g = geometry();
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        // A shown window: a hidden one may have no drawable to read back.
        sdlWindow_ = SDL_CreateWindow("render test", 0, 0, g.framebufferWidth, g.framebufferHeight,
                                      SDL_WINDOW_OPENGL);
        ASSERT_NE(sdlWindow_, nullptr) << SDL_GetError();
        context_ = SDL_GL_CreateContext(sdlWindow_);
        ASSERT_NE(context_, nullptr) << SDL_GetError();
        keepLoadedLibraries();
        driver = loadDriver(SDL_GL_GetProcAddress);
        window.geometry = g;
        initGLState(g.logicalWidth, g.logicalHeight);
        setScissor(false, 0, 0, g.framebufferWidth, g.framebufferHeight);
        clearScreen(0, 0, 0, 1);
        setViewport(g.gameAreaX, g.gameAreaY, g.gameAreaWidth, g.gameAreaHeight);
        setScissor(g.letterboxing, g.gameAreaX, g.gameAreaY, g.gameAreaWidth, g.gameAreaHeight);
        resetGLState(&window);
        setView(&window, 0, 0, 0, 0, 0, 1, 1, true);
        batch.setCapacity(kWorldBatchVertices);
        resetDrawCallCount();
    }

    void TearDown() override {
        textures_.clear();
        batch.setCapacity(0);
        if (context_) SDL_GL_DeleteContext(context_);
        if (sdlWindow_) SDL_DestroyWindow(sdlWindow_);
        SDL_Quit();
    }

    // A texture of width × height pixels (0xAARRGGBB, rows top to bottom),
    // owned by the fixture.
    KTexture& texture(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
        textures_.push_back(std::make_unique<KTexture>());
        EXPECT_TRUE(textures_.back()->uploadPixels(pixels.data(), width, height, true));
        return *textures_.back();
    }
    KTexture& solidTexture(uint32_t pixel, uint32_t width = 4, uint32_t height = 4) {
        return texture(width, height, std::vector<uint32_t>(size_t(width) * height, pixel));
    }

    // The whole image of `image` onto the rectangle (x0, y0)–(x1, y1) of the
    // batch, with source corners increased by 0.5 as drawing code passes them.
    void addImage(KTexture& image, float x0, float y0, float x1, float y1) {
        const float w = image.width + 0.5f, h = image.height + 0.5f;
        const KPoint source[4] = {{0.5f, 0.5f}, {w, 0.5f}, {w, h}, {0.5f, h}};
        const KPoint destination[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        batch.addQuad(source, destination);
    }
    void drawImage(KTexture& image, int32_t mode, float x0, float y0, float x1, float y1) {
        bindTexture(batch, &image, mode);
        addImage(image, x0, y0, x1, y1);
        batch.flush();
    }

    // Reads the whole window back; pixel() then answers in window pixels.
    void readBack() {
        pixels_ = readPixels(window.geometry.framebufferWidth, window.geometry.framebufferHeight);
    }
    Rgb pixel(int32_t x, int32_t y) const {
        return rgbOf(pixels_[size_t(y) * window.geometry.framebufferWidth + x]);
    }
    testing::AssertionResult pixelIs(int32_t x, int32_t y, Rgb expected) const {
        const Rgb actual = pixel(x, y);
        if (std::abs(actual.r - expected.r) <= kTolerance &&
            std::abs(actual.g - expected.g) <= kTolerance &&
            std::abs(actual.b - expected.b) <= kTolerance) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is (" << actual.r << ", " << actual.g << ", "
               << actual.b << "), expected (" << expected.r << ", " << expected.g << ", "
               << expected.b << ")";
    }

    KWindow window{nullWindowBackend()};
    KBatch batch;
    KDriverInfo driver;

private:
    SDL_Window* sdlWindow_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::vector<std::unique_ptr<KTexture>> textures_;
    std::vector<uint32_t> pixels_;
};

}  // namespace rendertest
