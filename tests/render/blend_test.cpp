// Blending: the three drawing modes and the text presets, as fields and as drawn pixels.
#include "render/render_test_support.h"

namespace {

using namespace rendertest;

// One channel of a blend: source s with alpha a over destination d.
using BlendEquation = float (*)(float s, float a, float d);

// Each equation gives one channel in 0..1. Multiply ignores alpha. Premultiplied adds the source
// unscaled, as if it already carried its alpha. Erase ignores the source colour and only darkens
// the destination by alpha.
float normal(float s, float a, float d) { return s * a + d * (1 - a); }
float additive(float s, float a, float d) { return std::min(1.0f, s * a + d); }
float multiply(float s, float, float d) { return d * s; }
float premultiplied(float s, float a, float d) { return std::min(1.0f, s + d * (1 - a)); }
float erase(float, float a, float d) { return d * (1 - a); }

// The source (1, 0.5, 0, alpha 0.6) over the destination (0.2, 0.4, 0.6).
constexpr float kSource[3] = {1, 0.5f, 0}, kAlpha = 0.6f, kDestination[3] = {0.2f, 0.4f, 0.6f};

// For normal, for example, the red channel is 1 × 0.6 + 0.2 × 0.4 = 0.68.
Rgb expected(BlendEquation equation) {
    return rgbOf(equation(kSource[0], kAlpha, kDestination[0]),
                 equation(kSource[1], kAlpha, kDestination[1]),
                 equation(kSource[2], kAlpha, kDestination[2]));
}

class Blending : public RenderTest {
protected:
    // The alpha byte is int(0.6 × 255 + 0.5) = 153, which is exactly 0.6 of 255; green 128 stands
    // for about 0.5.
    KTexture& source() { return solidTexture(argb(int(kAlpha * 255 + 0.5f), 255, 128, 0)); }
    void fillDestination() {
        fillRect(0, 0, 1280, 768, kDestination[0], kDestination[1], kDestination[2]);
    }
};

// Modes 3 and -1 are out of range and get the normal factors.
TEST_F(Blending, ModesSetTheTexturesBlendFunctions) {
    struct Case {
        int32_t mode, source, destination;
    } const cases[] = {
        {K_BLEND_MODE_NORMAL, K_BLEND_SRC_ALPHA, K_BLEND_ONE_MINUS_SRC_ALPHA},
        {K_BLEND_MODE_ADDITIVE, K_BLEND_SRC_ALPHA, K_BLEND_ONE},
        {K_BLEND_MODE_MULTIPLY, K_BLEND_ZERO, K_BLEND_SRC_COLOR},
        {3, K_BLEND_SRC_ALPHA, K_BLEND_ONE_MINUS_SRC_ALPHA},
        {-1, K_BLEND_SRC_ALPHA, K_BLEND_ONE_MINUS_SRC_ALPHA},
    };
    KTexture& t = source();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Binding a different mode first makes the next bind a change, so its factors must be
        // written then and not left over from an earlier case.
        bindTexture(batch, &t,
                    c.mode == K_BLEND_MODE_ADDITIVE ? K_BLEND_MODE_NORMAL : K_BLEND_MODE_ADDITIVE);
        bindTexture(batch, &t, c.mode);
        EXPECT_EQ(t.blendSource, c.source);
        EXPECT_EQ(t.blendDestination, c.destination);
    }
}

// Mode 5 is unknown and blends as normal. Each 50×50 quad is probed at its centre.
TEST_F(Blending, ModesBlendWithTheScreen) {
    struct Case {
        int32_t mode;
        BlendEquation equation;
    } const cases[] = {{K_BLEND_MODE_NORMAL, normal},
                       {K_BLEND_MODE_ADDITIVE, additive},
                       {K_BLEND_MODE_MULTIPLY, multiply},
                       {5, normal}};
    KTexture& t = source();
    fillDestination();
    for (int i = 0; i < int(std::size(cases)); i++) {
        drawImage(t, cases[i].mode, float(i * 100), 0, float(i * 100 + 50), 50);
    }
    readBack();
    for (int i = 0; i < int(std::size(cases)); i++) {
        SCOPED_TRACE(cases[i].mode);
        EXPECT_TRUE(pixelIs(i * 100 + 25, 25, expected(cases[i].equation)));
    }
}

// Presets 0 and 4 give the same factors.
TEST_F(Blending, PresetsSetTheTexturesBlendFunctions) {
    const int32_t cases[][2] = {
        {K_BLEND_SRC_ALPHA, K_BLEND_ONE},
        {K_BLEND_SRC_ALPHA, K_BLEND_ONE_MINUS_SRC_ALPHA},
        {K_BLEND_ONE, K_BLEND_ONE_MINUS_SRC_ALPHA},
        {K_BLEND_ZERO, K_BLEND_ONE_MINUS_SRC_ALPHA},
        {K_BLEND_SRC_ALPHA, K_BLEND_ONE},
        {K_BLEND_ZERO, K_BLEND_SRC_COLOR},
    };
    KTexture t;
    for (int32_t preset = 0; preset < 6; preset++) {
        SCOPED_TRACE(preset);
        t.setBlendPreset(preset);
        EXPECT_EQ(t.blendSource, cases[preset][0]);
        EXPECT_EQ(t.blendDestination, cases[preset][1]);
    }
    // Out-of-range presets leave the factors of preset 5, set last in the loop, in place.
    t.setBlendPreset(6);
    t.setBlendPreset(-1);
    EXPECT_EQ(t.blendSource, K_BLEND_ZERO);
    EXPECT_EQ(t.blendDestination, K_BLEND_SRC_COLOR);
}

// The text renderer binds a page and then picks a preset; the flush applies it.
TEST_F(Blending, PresetsBlendWithTheScreen) {
    // Each preset's factor pair from the table above matches one equation. For example, ONE with
    // ONE_MINUS_SRC_ALPHA is premultiplied and ZERO with ONE_MINUS_SRC_ALPHA is erase.
    const BlendEquation equations[] = {additive, normal, premultiplied, erase, additive, multiply};
    KTexture& t = source();
    fillDestination();
    for (int32_t preset = 0; preset < 6; preset++) {
        // The preset, set after the bind, must win over the mode's factors whichever mode was
        // bound.
        bindTexture(batch, &t, preset % 2 ? K_BLEND_MODE_NORMAL : K_BLEND_MODE_ADDITIVE);
        t.setBlendPreset(preset);
        addImage(t, float(preset * 100), 0, float(preset * 100 + 50), 50);
        // All six quads share one texture, so each is drawn here with its own preset before the
        // next setBlendPreset changes the texture's factors.
        batch.flush();
    }
    readBack();
    for (int32_t preset = 0; preset < 6; preset++) {
        SCOPED_TRACE(preset);
        EXPECT_TRUE(pixelIs(preset * 100 + 25, 25, expected(equations[preset])));
    }
}

}  // namespace
