// KText: bitmap fonts. Loads a font (a glyph description plus up to eight page
// images), measures and draws single lines, and lays out multi-line text boxes
// with word wrapping, alignment, justification and a visible-character limit.
// Also the character codec of the six text encodings.
//
// A font's glyph records stay in file order. Lookup goes through a short list
// of 2048-code blocks, each with a table of record index + 1 (0: no glyph) for
// the codes code >> 11 names; a block is made at the first run of records with
// its number, and a later run of the same block is never found (so glyph lines
// must be listed in ascending code order). Pages are KTextures owned by the
// font; a glyph whose page is not loaded draws nothing but still moves the pen.
// All glyphs go through one shared text batch of 1200 vertices; a page change
// flushes it, and every draw call ends with it flushed.
//
// Main thread only. Drawing needs the renderer (krender.h); without it every
// draw call still walks its text and draws nothing, and measuring works alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class KBatch;
class KTexture;

// ---- Character codec ----

// Encodings of the operations that take one; -1 means UTF-8 as well.
enum KTextEncoding : int32_t {
    K_ENCODING_SINGLE_BYTE = 0,
    K_ENCODING_UTF8 = 1,
    K_ENCODING_UTF16 = 2,     // little-endian
    K_ENCODING_UTF16_LE = 3,  // the same
    K_ENCODING_UTF16_BE = 4,
    K_ENCODING_UTF32 = 5,
};
inline constexpr int32_t kDefaultEncoding = -1;

// Decodes one code point at `*text` and moves past it; 0 at the terminator
// (and `*text` stays there). UTF-16 joins a high surrogate followed by a low
// one; any other unit stands for itself. Unknown encodings read as UTF-8.
uint32_t decodeChar(const char** text, int32_t encoding);
// Steps `*text` back over one code point, not before `begin`, and returns it;
// 0 at `begin`. UTF-8 steps back over continuation bytes; UTF-16 joins a low
// surrogate with the high one before it.
uint32_t decodeCharBackward(const char** text, const char* begin, int32_t encoding);
// Writes one code point (up to 4 bytes, no terminator) and returns the bytes
// written. What an encoding cannot hold becomes "?": above 255 in single
// bytes, above U+10FFFF in UTF-8 and UTF-16.
size_t encodeChar(uint32_t codePoint, char* out, int32_t encoding);
// The number of characters of a terminated text: UTF-8 counts bytes that are
// not continuation bytes, UTF-16 units that are not high surrogates.
size_t countChars(const char* text, int32_t encoding);
// Bytes of one code unit (1, 2 or 4).
size_t unitSize(int32_t encoding);

// A measurement as an int: truncated, saturating at the int32 range, NaN 0.
int32_t truncateToInt(float value);

// ---- Font description ----

// One glyph: a line of the description file.
struct KGlyph {
    uint32_t code = 0;
    int16_t left = 0, top = 0, right = 0, bottom = 0;  // on its page, inclusive
    int16_t advance = 0;
    int16_t lineHeight = 0;  // only the first glyph's counts
    int32_t page = 0;        // 0..7; anything else is never loaded
    int32_t preOffset = 0;   // added before the glyph unless it starts the text
    int32_t yOffset = 0;     // added to the pen's y
};

// What a description file holds.
struct KFontDescription {
    int32_t pages = 0;  // as the header says (may be anything)
    std::vector<KGlyph> glyphs;
};

// Parses a description: "FONT " and the version (1), page count and glyph count
// on the first line, then one line of ten integers per glyph (missing values 0,
// only the first 255 characters of a line read). The glyphs stop at a code of 0,
// at the header's count or at the end of the text, so a header's count never
// makes room for lines that are not there. False (and `out` emptied) for a text
// of 5 bytes or less, without the "FONT " start, or of another version.
[[nodiscard]] bool parseFontDescription(std::span<const uint8_t> text, KFontDescription* out);

// The name of the page after `name`: the number just before the extension
// increased by one ("_font_3_0.dds" → "_font_3_1.dds"), or "2" inserted before
// the extension when there is no such number.
std::string nextPageName(const std::string& name);

// ---- The font interface ----

// What the rest of the game draws text through. Texts are terminated in their
// encoding; the variants without one take UTF-8.
class KTextFace {
public:
    virtual ~KTextFace() = default;
    // The first glyph's line height; 0 without a font.
    virtual int32_t getHeightPix() = 0;
    virtual float getStringWidth(const char* text, float spacing, float scale,
                                 int32_t encoding) = 0;
    virtual float getCharWidth(uint32_t codePoint, float spacing) = 0;
    virtual float getCharOffset(uint32_t codePoint) = 0;
    virtual void setColor(float red, float green, float blue, float alpha) = 0;
    virtual void setColorAlt(float red, float green, float blue, float alpha) = 0;
    virtual void setAlpha(float alpha) = 0;
    virtual void setBlendMode(int32_t blendType) = 0;
    virtual void drawString(const char* text, int32_t x, int32_t y, float spacing,
                            int32_t encoding) = 0;
    virtual void drawStringFromRight(const char* text, int32_t rightX, int32_t y,
                                     float spacing) = 0;
    virtual void drawStringCentered(const char* text, int32_t x1, int32_t x2, int32_t y,
                                    float spacing) = 0;
    virtual void drawStringF(const char* text, float x, float y, float spacing, float scale,
                             int32_t encoding) = 0;
    virtual void drawStringFromRightF(const char* text, float rightX, float y, float spacing) = 0;
    virtual void drawStringCenteredF(const char* text, float x1, float x2, float y,
                                     float spacing) = 0;
    virtual bool hasChar(uint32_t codePoint) = 0;
    virtual void setSpaceExtra(float extra) = 0;
    virtual void drawMultiline(const char* text, int32_t limit, int32_t x1, int32_t x2, int32_t y,
                               int32_t align, float spacing, float lineHeight) = 0;
    virtual void drawMultilineF(const char* text, int32_t limit, float x1, float x2, float y,
                                int32_t align, float spacing, float lineHeight) = 0;
    virtual int32_t getMultilineWidth(const char* text, int32_t limit, int32_t x1, int32_t x2,
                                      int32_t y, int32_t align, float spacing,
                                      float lineHeight) = 0;
    virtual int32_t getMultilineHeight(const char* text, int32_t limit, int32_t x1, int32_t x2,
                                       int32_t y, int32_t align, float spacing,
                                       float lineHeight) = 0;
};

// Alignments of the multi-line operations.
enum KTextAlign : int32_t {
    K_ALIGN_LEFT = 0,
    K_ALIGN_RIGHT = 1,
    K_ALIGN_CENTRE = 2,
    K_ALIGN_JUSTIFY = 3,
};

class KText final : public KTextFace {
public:
    static constexpr int32_t kMaxPages = 8;
    // Code points one multi-line paragraph keeps; the rest of a longer one is
    // consumed but not shown.
    static constexpr int32_t kParagraphCapacity = 4094;
    // Vertices of the shared text batch.
    static constexpr int32_t kBatchVertices = 1200;

    KText();
    // Frees the glyphs, the lookup blocks and the pages.
    ~KText() override;
    KText(const KText&) = delete;
    KText& operator=(const KText&) = delete;

    // Reads the description through the virtual file system and loads the
    // header's number of pages (at most 8) from `firstPage` and the names after
    // it, stopping at the first page that fails to load. Pages are only made
    // while the renderer is up. False when the description is missing or
    // invalid; the font then has no glyphs (and keeps no old ones).
    [[nodiscard]] bool loadFont(const char* descriptionPath, const char* firstPage);
    // The description part of loadFont, from memory (no pages).
    [[nodiscard]] bool loadDescription(std::span<const uint8_t> text);
    // Makes `page` (0..7) from an image file; false when it does not load. The
    // old texture of the slot is destroyed.
    bool loadPage(int32_t page, const char* path);

    // getMultilineWidth and getMultilineHeight from one layout pass.
    void getMultilineSize(const char* text, int32_t x1, int32_t x2, int32_t align, float spacing,
                          float lineHeight, int32_t* width, int32_t* height);

    // The glyph of a code point, or null (also for 0).
    const KGlyph* findGlyph(uint32_t codePoint) const;
    const std::vector<KGlyph>& glyphs() const { return glyphs_; }
    size_t blockCount() const { return blocks_.size(); }
    // The texture of a page, null when not loaded.
    KTexture* page(int32_t index) const;
    int32_t pageCount() const;
    float alpha() const { return alpha_; }
    int32_t blendType() const { return blend_; }
    const float* colour() const { return colour_; }
    float spaceExtra() const { return spaceExtra_; }

    // ---- KTextFace ----
    int32_t getHeightPix() override;
    float getStringWidth(const char* text, float spacing, float scale, int32_t encoding) override;
    float getCharWidth(uint32_t codePoint, float spacing) override;
    float getCharOffset(uint32_t codePoint) override;
    void setColor(float red, float green, float blue, float alpha) override;
    void setColorAlt(float red, float green, float blue, float alpha) override;
    void setAlpha(float alpha) override;
    void setBlendMode(int32_t blendType) override;
    void drawString(const char* text, int32_t x, int32_t y, float spacing,
                    int32_t encoding) override;
    void drawStringFromRight(const char* text, int32_t rightX, int32_t y, float spacing) override;
    void drawStringCentered(const char* text, int32_t x1, int32_t x2, int32_t y,
                            float spacing) override;
    void drawStringF(const char* text, float x, float y, float spacing, float scale,
                     int32_t encoding) override;
    void drawStringFromRightF(const char* text, float rightX, float y, float spacing) override;
    void drawStringCenteredF(const char* text, float x1, float x2, float y,
                             float spacing) override;
    bool hasChar(uint32_t codePoint) override;
    void setSpaceExtra(float extra) override;
    void drawMultiline(const char* text, int32_t limit, int32_t x1, int32_t x2, int32_t y,
                       int32_t align, float spacing, float lineHeight) override;
    void drawMultilineF(const char* text, int32_t limit, float x1, float x2, float y,
                        int32_t align, float spacing, float lineHeight) override;
    int32_t getMultilineWidth(const char* text, int32_t limit, int32_t x1, int32_t x2, int32_t y,
                              int32_t align, float spacing, float lineHeight) override;
    int32_t getMultilineHeight(const char* text, int32_t limit, int32_t x1, int32_t x2,
                               int32_t y, int32_t align, float spacing,
                               float lineHeight) override;

private:
    struct Block {
        uint32_t number;                     // code >> 11
        std::unique_ptr<uint32_t[]> table;   // 2048 entries: record index + 1, 0 none
    };
    struct Layout;

    void buildLookup();
    void applyPageState(KTexture& texture) const;
    // Draws one glyph at its pen position (top-left of its quad) through the
    // shared batch; a page that is not loaded draws nothing.
    void drawGlyph(const KGlyph& glyph, float left, float top, float scale);
    // Walks a paragraph-split text and draws or measures it.
    Layout layout(const char* text, int32_t limit, float x1, float x2, float y, int32_t align,
                  float spacing, float lineHeight, bool draw);

    std::vector<KGlyph> glyphs_;
    std::vector<Block> blocks_;
    float alpha_ = 1;
    int32_t blend_ = 1;
    float colour_[4] = {1, 1, 1, 1};
    float spaceExtra_ = 0;
    std::unique_ptr<KTexture> pages_[kMaxPages];
};

// The batch all fonts draw through, made with 1200 vertices on first use (and
// again after the window freed the arrays of every batch).
KBatch& textBatch();
