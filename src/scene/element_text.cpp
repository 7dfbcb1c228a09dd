// The world's font table, the text of elements (which text, its size, its box,
// its drawing with outline), and the command render_text.
#include "scene/element_text.h"

#include <cmath>
#include <string_view>

#include "engine/kbatch.h"
#include "engine/krender.h"
#include "media/resource_cache.h"
#include "media/texture.h"
#include "scene/world.h"
#include "script/builtins.h"
#include "script/runtime.h"

namespace {

// Both font paths are built under this folder, as in fontDescriptionPath and fontFirstPagePath.
constexpr const char* kFontFolder = "data/_interface/fonts";
constexpr const char* kPageExtension = "dds";
constexpr float kScreenCentreX = 640;
// render_text splits an alignment into tens (horizontal) and units (vertical), so 22 centres the
// text on its point both ways.
constexpr int32_t kDefaultTextAlignment = 22;

// Horizontal and vertical placements of text (h_align, v_align and the digits
// of render_text's alignment).
constexpr int32_t kStartAtPoint = 1;  // left edge, or top edge
constexpr int32_t kCentreOnPoint = 2;
constexpr int32_t kEndAtPoint = 3;  // bottom edge (vertical only)

// The symbols are interned only once, when names() first builds this static; each lookup after
// that reuses them.
struct TextNames {
    HoSymbol* textKey = intern("text_key");
    HoSymbol* text = intern("text");
    HoSymbol* offsetX = intern("text_offset_x");
    HoSymbol* offsetY = intern("text_offset_y");
};

const TextNames& names() {
    static const TextNames interned;
    return interned;
}

// A custom property's string, or null when it is missing, not a string or empty.
const HoSymbol* nonEmptyString(const HoElement& element, const HoSymbol* key) {
    const HoSymbol* symbol = symbolOf(customProperty(element, key));
    return symbol != nullptr && symbol->length > 0 ? symbol : nullptr;
}

KText* elementFont(HoWorld& world, const HoElement& element) {
    return world.fonts().font(element.fontIndex);
}

// The multi-line alignment of lines placed by a horizontal placement.
int32_t lineAlignment(int32_t horizontal) {
    // Any placement other than 1 or 2, including 0 and 3, gives right-aligned lines.
    if (horizontal == kCentreOnPoint) return K_ALIGN_CENTRE;
    return horizontal == kStartAtPoint ? K_ALIGN_LEFT : K_ALIGN_RIGHT;
}

// The text box at integer positions, drawn once with the font's colour as set.
void drawBox(KText& font, const char* text, int32_t limit, const HoTextBox& box, float dx,
             float dy) {
    font.drawMultiline(text, limit, roundToInt(box.left + dx), roundToInt(box.right + dx),
                       roundToInt(box.top + dy), box.align, 0, -1);
}

}  // namespace

// ---- The font table ----

std::string fontDescriptionPath(int32_t number) {
    // Font 3, for example, is described by data/_interface/fonts/font_3.font.
    return std::string(kFontFolder) + "/font_" + std::to_string(number) + ".font";
}

std::string fontFirstPagePath(int32_t number) {
    // Font 3 has its first page at data/_interface/fonts/_font_3_0.dds.
    return std::string(kFontFolder) + "/_font_" + std::to_string(number) + "_0." + kPageExtension;
}

// Fonts are numbered from 0 upward, and the first missing number after 0 ends the scan. With files
// for 0, 1, 2 and 4, font 4 is never loaded; a missing font 0 is skipped so that the table can
// start at 1.
void HoFontTable::load(const HoResourceCache& cache) {
    fonts_.clear();
    for (int32_t number = 0;; ++number) {
        const std::string page = fontFirstPagePath(number);
        const std::string description = fontDescriptionPath(number);
        // The page may already be in the cache or exist as a non-empty file; the description file
        // must be non-empty.
        const bool exists =
            (cache.findTexture(page) != nullptr || textureFileSize(page.c_str()) > 0) &&
            textureFileSize(description.c_str()) > 0;
        if (!exists) {
            if (number == 0) continue;
            break;
        }
        auto font = std::make_unique<KText>();
        // A font that fails to load still takes a null slot, so the fonts after it keep their
        // numbers.
        if (font->loadFont(description.c_str(), page.c_str())) set(number, std::move(font));
        else set(number, nullptr);
    }
}

void HoFontTable::set(int32_t number, std::unique_ptr<KText> font) {
    // A negative number is ignored. Growing to number + 1 leaves any slots in between null.
    if (number < 0) return;
    if (size_t(number) >= fonts_.size()) fonts_.resize(size_t(number) + 1);
    fonts_[size_t(number)] = std::move(font);
}

KText* HoFontTable::entry(int32_t number) const {
    return number >= 0 && size_t(number) < fonts_.size() ? fonts_[size_t(number)].get() : nullptr;
}

KText* HoFontTable::font(int32_t number) const {
    // A table whose slot 0 is empty answers font 0 with font 1, as happens when load skipped font
    // 0.
    if (number == 0 && fonts_.size() >= 2 && fonts_[0] == nullptr) number = 1;
    return entry(number);
}

// ---- Text elements ----

bool elementText(HoWorld& world, const HoElement& element, std::string* text) {
    // The text is cleared first, so a false result leaves it empty.
    text->clear();
    const HoSymbol* key = nonEmptyString(element, names().textKey);
    const HoSymbol* own = nonEmptyString(element, names().text);
    if (key == nullptr && own == nullptr) return false;
    bool found = false;
    // The key is looked up in the host's localized texts only when a runtime with a host exists; a
    // missing or empty translation adds nothing.
    if (key != nullptr && world.runtime() != nullptr && world.runtime()->host != nullptr) {
        const std::string* localized =
            world.runtime()->host->localText(const_cast<HoSymbol*>(key));
        if (localized != nullptr && !localized->empty()) {
            *text = *localized;
            found = true;
        }
    }
    if (own != nullptr) {
        // The element's own text is appended after any localized text, so with both present the
        // two are joined.
        text->append(own->name, size_t(own->length));
        found = true;
    }
    return found;
}

HoTextBox elementTextBox(const HoElement& element) {
    // The text offset properties shift the element's absolute position before the box is placed.
    const float x = numberOr(element.absX, 0) + customNumber(element, names().offsetX);
    const float y = numberOr(element.absY, 0) + customNumber(element, names().offsetY);
    const float w = numberOr(element.absW, 0), h = numberOr(element.absH, 0);
    const float textW = numberOr(element.textW, 0), textH = numberOr(element.textH, 0);
    HoTextBox box;
    // With y 100, h 50, pivotY 0.5 and textH 20: placement 1 puts the top at 75, 2 at 90, 3 at 100
    // + 25 - 20 = 105, and any other value at 100.
    switch (roundToInt(numberOr(element.vAlign, 0))) {
    case kStartAtPoint: box.top = y - h * element.pivotY; break;
    case kCentreOnPoint: box.top = y - textH / 2; break;
    case kEndAtPoint: box.top = y + (1 - element.pivotY) * h - textH; break;
    default: box.top = y;
    }
    const int32_t horizontal = roundToInt(numberOr(element.hAlign, 0));
    // Centred text takes its measured width around x; the other placements span the element's own
    // width, measured from its pivot.
    if (horizontal == kCentreOnPoint) {
        box.left = x - textW / 2;
        box.right = box.left + textW;
    } else {
        box.left = x - w * element.pivotX;
        box.right = box.left + w;
    }
    box.align = lineAlignment(horizontal);
    return box;
}

void measureElementText(HoWorld& world, HoElement* element) {
    // With no font or no text the measured size stays 0, and elementTextBox centres a zero-size
    // text.
    float width = 0, height = 0;
    // The string is shared by every call, so its buffer is kept and not allocated again.
    static std::string text;  // reused by every element, every step
    KText* font = elementFont(world, *element);
    if (font != nullptr && elementText(world, *element, &text)) {
        // Lines wrap at the element's width, rounded, and are measured with the same line
        // alignment they are drawn with.
        const int32_t box = roundToInt(numberOr(element->absW, 0));
        const int32_t align = lineAlignment(roundToInt(numberOr(element->hAlign, 0)));
        // The horizontal scale, 1 when it is not a number, scales both measured sides.
        const float size = numberOr(element->absSx, 1);
        int32_t textWidth = 0, textHeight = 0;
        font->getMultilineSize(text.c_str(), 0, box, align, 0, -1, &textWidth, &textHeight);
        width = float(textWidth) * size;
        height = float(textHeight) * size;
    }
    element->textW = numberValue(width);
    element->textH = numberValue(height);
}

void drawElementText(HoWorld& world, HoElement* element, float opacity) {
    if (!world.rendering().drawing()) return;
    static std::string text;
    KText* font = elementFont(world, *element);
    if (font == nullptr || !elementText(world, *element, &text)) return;
    // With blendColour set, as the blend command sets it, the text colour is multiplied by the
    // blend colour.
    float colour[3] = {element->textRed, element->textGreen, element->textBlue};
    if (element->blendColour) {
        colour[0] *= element->blendRed;
        colour[1] *= element->blendGreen;
        colour[2] *= element->blendBlue;
    }
    // The click target's outline is half its text colour; every other element's outline is black.
    const bool clickTarget =
        world.pointer().state().target(HoTargetKind::kClick).element == element;
    const float outline = clickTarget ? 0.5f : 0.0f;
    // The outline is drawn only for elements with textFlag, and at the text's opacity.
    const float outlineAlpha = element->textFlag ? opacity : 0.0f;
    const float chars = numberOr(element->charsCount, 0);
    // A positive chars count, rounded, limits the characters drawn; zero or less passes -1.
    const int32_t limit = chars > 0 ? roundToInt(chars) : -1;
    const HoTextBox box = elementTextBox(*element);

    // Sprites still queued are flushed first, so they are drawn before the text.
    world.spriteBatch().flush();
    if (outlineAlpha > 0) {
        font->setColor(colour[0] * outline, colour[1] * outline, colour[2] * outline,
                       outlineAlpha);
        // Four copies shifted diagonally by one pixel form the outline, and the main text is then
        // drawn over them.
        for (const float dx : {-1.0f, 1.0f}) {
            for (const float dy : {-1.0f, 1.0f}) drawBox(*font, text.c_str(), limit, box, dx, dy);
        }
    }
    if (opacity > 0) {
        font->setColor(colour[0], colour[1], colour[2], opacity);
        drawBox(*font, text.c_str(), limit, box, 0, 0);
    }
}

// ---- render_text ----

void renderText(HoWorld& world, const char* text, float x, float y, int32_t alignment,
                const float colour[4]) {
    if (text == nullptr || *text == 0 || !world.rendering().insideScene()) return;
    if (!world.rendering().drawing()) return;
    KText* font = world.fonts().font(0);
    if (font == nullptr) return;
    // Alignment 31, for example, gives horizontal 3 (right-aligned lines ending at x) and vertical
    // 1 (top at y).
    const int32_t horizontal = alignment / 10, vertical = alignment % 10;
    int32_t textWidth = 0, textHeight = 0;
    // The text is measured without a wrap width, so only explicit line breaks make lines.
    font->getMultilineSize(text, 0, 0, K_ALIGN_LEFT, 0, -1, &textWidth, &textHeight);
    const float width = float(textWidth), height = float(textHeight);
    HoTextBox box;
    // Outside centring the box has no width at x, and the line alignment alone decides which side
    // of x the text takes.
    box.left = box.right = x;
    box.align = lineAlignment(horizontal);
    if (horizontal == kCentreOnPoint) {
        box.left = x - width / 2;
        box.right = box.left + width;
    }
    box.top = y;
    if (vertical == kCentreOnPoint) box.top = y - height / 2;
    if (vertical == kEndAtPoint) box.top = y - height;
    world.spriteBatch().flush();
    font->setColor(colour[0], colour[1], colour[2], colour[3]);
    drawBox(*font, text, -1, box, 0, 0);
}

namespace {

// The world is that of the current scene, else that of the script's own scene, or null when
// neither has one.
HoWorld* worldOf(HoScript* script) {
    const HoValue& current = script->runtime->sceneValue;
    HoScene* scene = current.type == HoValueType::scene ? static_cast<HoScene*>(current.object)
                                                        : static_cast<HoScene*>(script->owner);
    return scene != nullptr ? scene->world : nullptr;
}

// render_text text, x, y, alignment, red, green, blue, alpha
void commandRenderText(HoScript* script, HoValue* operands, int32_t) {
    HoWorld* world = worldOf(script);
    if (world == nullptr || !world->rendering().insideScene()) return;
    const HoValue* value = evaluate(script, &operands[0], false);
    std::string text;
    // A string is used as it is and a number as printed; any other operand leaves the text empty,
    // and renderText then draws nothing.
    if (const HoSymbol* symbol = symbolOf(value)) {
        text.assign(symbol->name, size_t(symbol->length));
    } else if (value != nullptr && value->type == HoValueType::number) {
        printValue(value, text);
    }
    const float x = numberParameter(script, &operands[1], kScreenCentreX);
    const float y = numberParameter(script, &operands[2], kScreenCentreX);
    const int32_t alignment = intParameter(script, &operands[3], kDefaultTextAlignment);
    const float colour[4] = {numberParameter(script, &operands[4], 1),
                             numberParameter(script, &operands[5], 1),
                             numberParameter(script, &operands[6], 1),
                             numberParameter(script, &operands[7], 1)};
    renderText(*world, text.c_str(), x, y, alignment, colour);
}

const HoCommandHandler kTextCommands[] = {
    {"render_text", commandRenderText},
};

}  // namespace

// Installs the render_text handler through the runtime's command table.
bool installTextCommands(HoScriptRuntime* runtime) {
    return installCommands(runtime, kTextCommands);
}
