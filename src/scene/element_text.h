// The world's fonts and the text of elements: the font table read at start-up,
// which text an element shows (its localized key and its own text), how large
// it is (text_w, text_h), where its box lies, and drawing it with its outline.
//
// Fonts are numbered by their files in data/_interface/fonts; the table keeps
// each font at its number, with empty entries where a number has none. A font
// lives as long as the table (the world), with its page textures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ktext.h"

class HoResourceCache;
class HoWorld;
struct HoElement;

// "data/_interface/fonts/font_%d.font" and its first page "_font_%d_0.dds".
std::string fontDescriptionPath(int32_t number);
std::string fontFirstPagePath(int32_t number);

class HoFontTable {
public:
    // Loads font 0, 1, 2 ... while both the first page (a texture the cache knows
    // or a non-empty file) and a non-empty description exist; a missing font 0
    // is skipped, any other missing number ends the table. A font whose
    // description does not load keeps an empty entry. Replaces the table.
    void load(const HoResourceCache& cache);
    // Frees every font and its pages.
    void clear() { fonts_.clear(); }
    // Puts a font at `number`, growing the table (tests and tools).
    void set(int32_t number, std::unique_ptr<KText> font);

    size_t size() const { return fonts_.size(); }
    // The font at `number` exactly, or null.
    KText* entry(int32_t number) const;
    // The font content means by `number`: 0 stands for font 1 when there are two
    // or more entries and entry 0 is empty. Null for a negative number, one
    // beyond the table or an empty entry.
    KText* font(int32_t number) const;

private:
    std::vector<std::unique_ptr<KText>> fonts_;
};

// The text `element` shows: the localized text of its text_key property (an
// empty one counts as none) followed by its text property. False when it has
// neither.
bool elementText(HoWorld& world, const HoElement& element, std::string* text);

// Measures the element's text into text_w and text_h (0 without text or font):
// the width of the widest line and the height of all lines in its font, laid out
// in the element's box, at the element's size abs_sx.
void measureElementText(HoWorld& world, HoElement* element);

// The box an element's text is drawn in and the alignment of its lines.
struct HoTextBox {
    float left = 0, right = 0, top = 0;
    int32_t align = K_ALIGN_LEFT;
};
HoTextBox elementTextBox(const HoElement& element);

// Draws the element's text at opacity `opacity`: the four diagonal outline
// copies when its text flag is set, then the text, each with drawMultiline. The
// world's sprite batch is flushed first. Does nothing without text or font, or
// without the renderer.
void drawElementText(HoWorld& world, HoElement* element, float opacity);

// The command render_text's drawing: a text at (x, y) with the game's first
// font, placed by the tens (horizontal) and units (vertical) of `alignment` in
// a box of zero size, in the colour given. Nothing outside the frame's drawing.
void renderText(HoWorld& world, const char* text, float x, float y, int32_t alignment,
                const float colour[4]);

class HoScriptRuntime;
// Installs the handler of render_text.
[[nodiscard]] bool installTextCommands(HoScriptRuntime* runtime);
