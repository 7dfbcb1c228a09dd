// KText: the character codec, the font description reader, glyph lookup, and
// measuring and drawing single lines of text.
#include "engine/ktext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "engine/kbatch.h"
#include "engine/krender.h"
#include "engine/ktexture.h"
#include "engine/resource_archive.h"
#include "engine/utf.h"

namespace {

// Each block covers 2048 codes: code >> 11 picks the block and code & 2047 the slot in its table.
// For example, U+4E2D (20013) lands in block 9, slot 1581.
constexpr uint32_t kBlockBits = 11;
constexpr uint32_t kBlockSize = 1u << kBlockBits;
// Block numbers a font can use: enough for every Unicode code point. Codes
// above need blocks of their own that could fill memory with a hostile file.
constexpr uint32_t kMaxBlockNumber = 0x110000 >> kBlockBits;
// Only this many characters of one glyph line are read; the rest of a longer line is skipped.
constexpr size_t kLineLimit = 255;
// What encodeChar writes for a code point that the target encoding cannot hold.
constexpr uint32_t kReplacement = '?';
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

// K_ENCODING_UTF16 and K_ENCODING_UTF16_LE both read as little-endian; only K_ENCODING_UTF16_BE
// swaps the bytes.
bool utf16(int32_t encoding) {
    return encoding == K_ENCODING_UTF16 || encoding == K_ENCODING_UTF16_LE ||
           encoding == K_ENCODING_UTF16_BE;
}

// Builds the unit byte by byte, so neither alignment nor host byte order matters. The bytes 0x34
// 0x12 give 0x1234 little-endian and 0x3412 big-endian.
uint32_t readUnit16(const char* p, bool bigEndian) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return bigEndian ? uint32_t(b[0]) << 8 | b[1] : uint32_t(b[1]) << 8 | b[0];
}

// memcpy avoids an unaligned load. The unit is taken in host byte order, so UTF-32 text is always
// in the host's order.
uint32_t readUnit32(const char* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

bool highSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool lowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The high unit supplies the upper 10 bits and the low unit the lower 10. For example, D83D DE00
// gives 0x10000 + 0xF400 + 0x200 = U+1F600.
uint32_t joinSurrogates(uint32_t high, uint32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The mirror of readUnit16: the low byte goes first unless bigEndian.
void writeUnit16(uint32_t unit, char* out, bool bigEndian) {
    out[bigEndian ? 1 : 0] = char(unit & 0xFF);
    out[bigEndian ? 0 : 1] = char(unit >> 8);
}

// Reads one integer as "%ld" does: white space, a sign, digits. False (and
// `*p` unchanged) when no digit follows. Values beyond 64 bits saturate.
bool readInteger(const char** p, const char* end, int64_t* out) {
    const char* s = *p;
    while (s < end && (*s == ' ' || (*s >= '\t' && *s <= '\r'))) ++s;
    bool negative = false;
    // The sign is consumed only in the local cursor, so "-x" returns false and leaves `*p` where
    // it was.
    if (s < end && (*s == '+' || *s == '-')) negative = *s++ == '-';
    if (s >= end || *s < '0' || *s > '9') return false;
    int64_t value = 0;
    for (; s < end && *s >= '0' && *s <= '9'; ++s) {
        const int digit = *s - '0';
        // The test runs before multiplying, so value * 10 + digit never overflows; a negative
        // overflow ends at -INT64_MAX.
        value = value > (INT64_MAX - digit) / 10 ? INT64_MAX : value * 10 + digit;
    }
    *out = negative ? -value : value;
    *p = s;
    return true;
}

// Reads up to `count` integers of the line [p, end); missing ones stay 0.
void readIntegers(const char* p, const char* end, int64_t* values, int count) {
    // All slots are zeroed first so that values missing from a short line read as 0.
    for (int i = 0; i < count; ++i) {
        values[i] = 0;
    }
    // The body is empty because the condition does the reading; reading stops at the first token
    // that is not an integer, so numbers after it are ignored.
    for (int i = 0; i < count && readInteger(&p, end, &values[i]); ++i) {
    }
}

// Returns `end` when no newline is left, so a last line without one is still parsed.
const char* lineEnd(const char* p, const char* end) {
    const void* found = std::memchr(p, '\n', size_t(end - p));
    return found != nullptr ? static_cast<const char*>(found) : end;
}

}  // namespace

// The NaN test relies on NaN comparing unequal to itself. Every float at or beyond the largest
// float below 2^31 saturates, so the int32 cast only sees values in range; the cast truncates
// toward zero (3.9 gives 3, -3.9 gives -3).
int32_t truncateToInt(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483520.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return int32_t(value);
}

// ---- Character codec ----

size_t unitSize(int32_t encoding) {
    // Every encoding other than UTF-32 and the UTF-16 ones, including -1 and unknown values, has
    // 1-byte units.
    if (encoding == K_ENCODING_UTF32) return 4;
    return utf16(encoding) ? 2 : 1;
}

// The pointer advances only past a non-zero character, so repeated calls at the terminator keep
// returning 0; the drawing and measuring loops rely on this to stop.
uint32_t decodeChar(const char** text, int32_t encoding) {
    const char* p = *text;
    if (encoding == K_ENCODING_SINGLE_BYTE) {
        const uint32_t value = uint8_t(*p);
        if (value != 0) *text = p + 1;
        return value;
    }
    if (encoding == K_ENCODING_UTF32) {
        const uint32_t value = readUnit32(p);
        if (value != 0) *text = p + 4;
        return value;
    }
    if (utf16(encoding)) {
        const bool big = encoding == K_ENCODING_UTF16_BE;
        const uint32_t unit = readUnit16(p, big);
        if (unit == 0) return 0;
        // A high surrogate without a low one after it, and a lone low surrogate, are returned as
        // they stand and skip 2 bytes.
        if (highSurrogate(unit)) {
            const uint32_t low = readUnit16(p + 2, big);
            if (lowSurrogate(low)) {
                *text = p + 4;
                return joinSurrogates(unit, low);
            }
        }
        *text = p + 2;
        return unit;
    }
    // The terminator is tested here because UTF-8 and unknown encodings hand the pointer straight
    // to decodeUtf8.
    if (*p == 0) return 0;
    return decodeUtf8(text);
}

uint32_t decodeCharBackward(const char** text, const char* begin, int32_t encoding) {
    const char* p = *text;
    const size_t unit = unitSize(encoding);
    // With less than one unit before `*text`, it returns 0 and leaves the pointer unchanged; this
    // ends the backward loops.
    if (p - begin < std::ptrdiff_t(unit)) return 0;
    if (utf16(encoding)) {
        const bool big = encoding == K_ENCODING_UTF16_BE;
        p -= 2;
        const uint32_t value = readUnit16(p, big);
        // A pair is joined only when its high unit lies at or after `begin`.
        if (lowSurrogate(value) && p - begin >= 2) {
            const uint32_t high = readUnit16(p - 2, big);
            if (highSurrogate(high)) {
                *text = p - 2;
                return joinSurrogates(high, value);
            }
        }
        *text = p;
        return value;
    }
    if (encoding == K_ENCODING_UTF32 || encoding == K_ENCODING_SINGLE_BYTE) {
        p -= unit;
        *text = p;
        return unit == 4 ? readUnit32(p) : uint8_t(*p);
    }
    // Steps back over continuation bytes, never before `begin`, then decodes forward from a copy
    // so that `*text` stays on the lead byte.
    --p;
    while (p > begin && (uint8_t(*p) & 0xC0) == 0x80) --p;
    *text = p;
    const char* cursor = p;
    return decodeUtf8(&cursor);
}

// `out` needs room for 4 bytes.
size_t encodeChar(uint32_t codePoint, char* out, int32_t encoding) {
    if (encoding == K_ENCODING_SINGLE_BYTE) {
        out[0] = char(codePoint > 255 ? kReplacement : codePoint);
        return 1;
    }
    // UTF-32 is written in host order with no range check, so codes above U+10FFFF pass through
    // unchanged.
    if (encoding == K_ENCODING_UTF32) {
        std::memcpy(out, &codePoint, 4);
        return 4;
    }
    // This replacement applies only to UTF-8 and UTF-16. Surrogate code points below 0x10000 are
    // written as one unit.
    if (codePoint > kMaxCodePoint) codePoint = kReplacement;
    if (!utf16(encoding)) return encodeUtf8(codePoint, out);
    const bool big = encoding == K_ENCODING_UTF16_BE;
    if (codePoint < 0x10000) {
        writeUnit16(codePoint, out, big);
        return 2;
    }
    // For U+1F600 the offset is 0xF600, giving the units D83D (0xD800 + 0x3D) and DE00 (0xDC00 +
    // 0x200).
    const uint32_t offset = codePoint - 0x10000;
    writeUnit16(0xD800 + (offset >> 10), out, big);
    writeUnit16(0xDC00 + (offset & 0x3FF), out + 2, big);
    return 4;
}

size_t countChars(const char* text, int32_t encoding) {
    size_t count = 0;
    if (encoding == K_ENCODING_UTF32) {
        for (; readUnit32(text) != 0; text += 4) ++count;
    } else if (utf16(encoding)) {
        const bool big = encoding == K_ENCODING_UTF16_BE;
        // A surrogate pair counts once through its low unit; a lone high surrogate counts nothing.
        for (uint32_t u; (u = readUnit16(text, big)) != 0; text += 2) count += !highSurrogate(u);
    } else if (encoding == K_ENCODING_SINGLE_BYTE) {
        count = std::strlen(text);
    } else {
        // Only lead bytes are counted: "aé" (61 C3 A9) gives 2.
        for (; *text != 0; ++text) count += (uint8_t(*text) & 0xC0) != 0x80;
    }
    return count;
}

// ---- Font description ----

bool parseFontDescription(std::span<const uint8_t> bytes, KFontDescription* out) {
    // `out` is emptied first, and each false return comes before any glyph is added, so a failure
    // leaves it empty.
    out->pages = 0;
    out->glyphs.clear();
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const char* const end = p + bytes.size();
    if (bytes.size() <= 5 || std::memcmp(p, "FONT ", 5) != 0) return false;
    const char* eol = lineEnd(p + 5, end);
    int64_t header[3];
    // Version, page count and glyph count; any of them that is missing reads as 0, and a version
    // of 0 fails the test below.
    readIntegers(p + 5, eol, header, 3);
    if (header[0] != 1) return false;
    out->pages = int32_t(std::clamp<int64_t>(header[1], INT32_MIN, INT32_MAX));
    // A count of zero or below adds no glyphs. The count only bounds the loop and reserves
    // nothing, so a huge count costs no memory.
    const int64_t wanted = header[2];
    p = eol;
    while (p < end && (*p == '\n' || *p == '\r')) ++p;
    while (p < end && int64_t(out->glyphs.size()) < wanted) {
        eol = lineEnd(p, end);
        int64_t v[10];
        readIntegers(p, std::min(eol, p + kLineLimit), v, 10);
        p = eol < end ? eol + 1 : end;
        KGlyph g;
        g.code = uint32_t(v[0]);
        // A blank or non-numeric line also reads as code 0 and ends the list, so a blank line
        // between glyph lines drops every glyph after it.
        if (g.code == 0) break;
        g.left = int16_t(v[1]);
        g.top = int16_t(v[2]);
        g.right = int16_t(v[3]);
        g.bottom = int16_t(v[4]);
        g.advance = int16_t(v[5]);
        g.lineHeight = int16_t(v[6]);
        g.page = int32_t(v[7]);
        g.preOffset = int32_t(v[8]);
        g.yOffset = int32_t(v[9]);
        out->glyphs.push_back(g);
    }
    return true;
}

// "font9.png" gives "font10.png", "font007.png" gives "font8.png", and "font.png" gives
// "font2.png".
std::string nextPageName(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    size_t dot = name.rfind('.');
    // A dot before the last separator belongs to a folder name, so the number is looked for at the
    // end of the name.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
    size_t start = dot;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    // More than 9 digits counts as no number; this keeps the value within the range of std::stol.
    if (start == dot || dot - start > 9) {
        return name.substr(0, dot) + "2" + name.substr(dot);
    }
    const long number = std::stol(name.substr(start, dot - start));
    return name.substr(0, start) + std::to_string(number + 1) + name.substr(dot);
}

// ---- Loading ----

KText::KText() = default;

KText::~KText() {
    // The pages' destructors make batches drop their quads first.
}

// The glyphs and lookup are replaced even when parsing fails; the emptied description then leaves
// the font with no glyphs.
bool KText::loadDescription(std::span<const uint8_t> text) {
    KFontDescription description;
    const bool ok = parseFontDescription(text, &description);
    glyphs_ = std::move(description.glyphs);
    buildLookup();
    return ok;
}

// Records are walked in file order. A block is made when the block number changes to one not yet
// seen. make_unique value-initialises the table, so untouched slots stay 0. For the codes 65, 300,
// 2100, 70, block 0 holds 65 and 300 and block 1 holds 2100; 70 is dropped because block 0 was
// already made.
void KText::buildLookup() {
    blocks_.clear();
    std::unordered_set<uint32_t> seen;
    Block* current = nullptr;
    uint32_t currentNumber = UINT32_MAX;
    for (size_t i = 0; i < glyphs_.size(); ++i) {
        const uint32_t number = glyphs_[i].code >> kBlockBits;
        if (number != currentNumber) {
            currentNumber = number;
            current = nullptr;
            // A later run of a block already made is never searched.
            if (number < kMaxBlockNumber && seen.insert(number).second) {
                blocks_.push_back({number, std::make_unique<uint32_t[]>(kBlockSize)});
                current = &blocks_.back();
            }
        }
        if (current != nullptr) {
            // When a code repeats within one run, its last record wins.
            current->table[glyphs_[i].code & (kBlockSize - 1)] = uint32_t(i + 1);
        }
    }
}

bool KText::loadFont(const char* descriptionPath, const char* firstPage) {
    KResourceBuffer buffer;
    // A missing description clears the old glyphs as well, so no glyphs of a previous font
    // survive.
    if (!loadResource(descriptionPath, &buffer)) {
        glyphs_.clear();
        blocks_.clear();
        return false;
    }
    KFontDescription description;
    const std::span<const uint8_t> bytes(buffer.data.get(), buffer.size);
    const bool ok = parseFontDescription(bytes, &description);
    glyphs_ = std::move(description.glyphs);
    buildLookup();
    if (!ok) return false;
    std::string name = firstPage;
    // The header's page count is capped at 8; a negative count loads no pages.
    const int32_t pages = std::min(description.pages, kMaxPages);
    for (int32_t i = 0; i < pages; ++i) {
        if (!loadPage(i, name.c_str())) break;
        // Page names follow one another, for example "a_0.png", "a_1.png" and so on.
        name = nextPageName(name);
    }
    return true;
}

// The colour is clamped only on the texture; colour_ keeps the raw values. Alpha is not set here
// but passed with each quad in drawGlyph.
void KText::applyPageState(KTexture& texture) const {
    texture.tintEnabled = true;
    for (int i = 0; i < 4; ++i) texture.tint[i] = std::clamp(colour_[i], 0.0f, 1.0f);
    texture.setBlendPreset(blend_);
}

bool KText::loadPage(int32_t page, const char* path) {
    if (page < 0 || page >= kMaxPages) return false;
    // The slot is freed before anything else, so a failed load leaves it empty.
    pages_[page].reset();
    if (!rendererReady()) return false;
    // Called for its effect: it makes sure the shared batch exists with its capacity before a page
    // texture is made.
    textBatch();
    auto texture = std::make_unique<KTexture>();
    texture->filter = K_FILTER_LINEAR;
    // A texture id of -1 also counts as a failed load.
    if (!texture->loadFile(path) || texture->textureId == -1) return false;
    applyPageState(*texture);
    pages_[page] = std::move(texture);
    return true;
}

// Any index outside 0..7, such as a glyph's bad page number, gives null.
KTexture* KText::page(int32_t index) const {
    return index >= 0 && index < kMaxPages ? pages_[index].get() : nullptr;
}

// Counts loaded slots from 0 up to the first empty one; pages after a gap are not counted.
int32_t KText::pageCount() const {
    int32_t count = 0;
    while (count < kMaxPages && pages_[count]) ++count;
    return count;
}

// The static is built on the first call. Capacity is checked on every call, so the vertices are
// set up again after something sets it back to zero.
KBatch& textBatch() {
    static KBatch batch;
    if (batch.capacity == 0) batch.setCapacity(KText::kBatchVertices);
    return batch;
}

// ---- Measuring ----

const KGlyph* KText::findGlyph(uint32_t codePoint) const {
    // Blocks are searched linearly; buildLookup makes at most one block per number, so the first
    // match is the only one.
    if (codePoint == 0) return nullptr;
    const uint32_t number = codePoint >> kBlockBits;
    for (const Block& block : blocks_) {
        if (block.number != number) continue;
        const uint32_t index = block.table[codePoint & (kBlockSize - 1)];
        return index != 0 ? &glyphs_[index - 1] : nullptr;
    }
    return nullptr;
}

int32_t KText::getHeightPix() { return glyphs_.empty() ? 0 : glyphs_.front().lineHeight; }

bool KText::hasChar(uint32_t codePoint) { return findGlyph(codePoint) != nullptr; }

// Unlike getStringWidth, this always includes the glyph's preOffset. A missing glyph gives 0.
float KText::getCharWidth(uint32_t codePoint, float spacing) {
    const KGlyph* g = findGlyph(codePoint);
    return g != nullptr ? float(g->advance) + spacing + float(g->preOffset) : 0.0f;
}

float KText::getCharOffset(uint32_t codePoint) {
    const KGlyph* g = findGlyph(codePoint);
    return g != nullptr ? float(g->preOffset) : 0.0f;
}

float KText::getStringWidth(const char* text, float spacing, float scale, int32_t encoding) {
    if (text == nullptr) return 0;
    float width = 0;
    bool first = true;
    // `first` is cleared in the loop step even after a missing glyph, so a skipped first character
    // lets the next glyph's preOffset count. spaceExtra_ is not part of this measure. With A
    // (advance 10, pre 1), B (advance 8, pre 2) and spacing 1, "AB" measures 11 + 11 = 22, times
    // scale.
    for (uint32_t c; (c = decodeChar(&text, encoding)) != 0; first = false) {
        const KGlyph* g = findGlyph(c);
        if (g == nullptr) continue;
        width += float(g->advance) + spacing;
        if (!first) width += float(g->preOffset);
    }
    return width * scale;
}

// ---- State ----

void KText::setColor(float red, float green, float blue, float alpha) {
    colour_[0] = red;
    colour_[1] = green;
    colour_[2] = blue;
    colour_[3] = alpha;
    for (auto& page : pages_) {
        if (page) applyPageState(*page);
    }
}

void KText::setColorAlt(float red, float green, float blue, float alpha) {
    setColor(red, green, blue, alpha);
}

// Only stored; drawGlyph passes it with every quad.
void KText::setAlpha(float alpha) { alpha_ = alpha; }

// Unlike setColor, this touches only the pages' blend preset.
void KText::setBlendMode(int32_t blendType) {
    blend_ = blendType;
    for (auto& page : pages_) {
        if (page) page->setBlendPreset(blendType);
    }
}

void KText::setSpaceExtra(float extra) { spaceExtra_ = extra; }

// ---- Drawing one line ----

void KText::drawGlyph(const KGlyph& glyph, float left, float top, float scale) {
    KTexture* texture = page(glyph.page);
    if (texture == nullptr || !rendererReady()) return;
    KBatch& batch = textBatch();
    // Quads already queued for another page are flushed before the batch restarts, so each quad is
    // drawn with its own texture.
    if (!batch.begun || batch.texture != texture) {
        batch.flush();
        batch.begin(texture);
    }
    // Right and bottom are inclusive; sources are given half a pixel in.
    const float w = float(glyph.right) + 1 - float(glyph.left);
    const float h = float(glyph.bottom) + 1 - float(glyph.top);
    const KSourceRect source{float(glyph.left) + 0.5f, float(glyph.top) + 0.5f,
                             float(glyph.left) + 0.5f + w, float(glyph.top) + 0.5f + h};
    // Scaled about the quad's top-left corner.
    batch.addScaledQuad(source, left, top, scale, alpha_, -w / 2, -h / 2);
}

namespace {

// Flushing at the end of each draw call leaves nothing queued between calls.
void endLine() {
    if (rendererReady()) textBatch().flush();
}

}  // namespace

void KText::drawString(const char* text, int32_t x, int32_t y, float spacing, int32_t encoding) {
    if (text == nullptr) return;
    float pen = float(x);
    bool first = true;
    for (uint32_t c; (c = decodeChar(&text, encoding)) != 0; first = false) {
        const KGlyph* g = findGlyph(c);
        if (g == nullptr) continue;
        if (!first) pen += float(g->preOffset);
        // x snaps to a whole pixel minus half: pen 12.4 gives floor(12.9) - 0.5 = 11.5.
        drawGlyph(*g, std::floor(pen + 0.5f) - 0.5f, float(y) + float(g->yOffset) - 0.5f, 1);
        pen += float(g->advance) + spacing;
        if (c == ' ') pen += spaceExtra_;
    }
    endLine();
}

// Nothing is rounded here; preOffset, advance, spacing, spaceExtra_ and yOffset are all multiplied
// by scale.
void KText::drawStringF(const char* text, float x, float y, float spacing, float scale,
                        int32_t encoding) {
    if (text == nullptr) return;
    float pen = x;
    bool first = true;
    for (uint32_t c; (c = decodeChar(&text, encoding)) != 0; first = false) {
        const KGlyph* g = findGlyph(c);
        if (g == nullptr) continue;
        if (!first) pen += float(g->preOffset) * scale;
        drawGlyph(*g, pen - 0.5f, y - 0.5f + float(g->yOffset) * scale, scale);
        pen += (float(g->advance) + spacing) * scale;
        if (c == ' ') pen += spaceExtra_ * scale;
    }
    endLine();
}

// Walks the text backward as UTF-8. The pen moves left by advance + spacing before each glyph, so
// the last glyph ends at rightX: with rightX 100, advance 10 and spacing 1 it is drawn at 89.
// preOffset is subtracted even for the text's first character, and spaceExtra_ is not used.
void KText::drawStringFromRight(const char* text, int32_t rightX, int32_t y, float spacing) {
    if (text == nullptr) return;
    const char* cursor = text + std::strlen(text);
    float pen = float(rightX);
    for (uint32_t c; (c = decodeCharBackward(&cursor, text, K_ENCODING_UTF8)) != 0;) {
        const KGlyph* g = findGlyph(c);
        if (g == nullptr) continue;
        pen -= float(g->advance) + spacing;
        drawGlyph(*g, std::floor(pen), float(y) + float(g->yOffset), 1);
        pen -= float(g->preOffset);
    }
    endLine();
}

// Like drawStringFromRight, but the position is not rounded.
void KText::drawStringFromRightF(const char* text, float rightX, float y, float spacing) {
    if (text == nullptr) return;
    const char* cursor = text + std::strlen(text);
    float pen = rightX;
    for (uint32_t c; (c = decodeCharBackward(&cursor, text, K_ENCODING_UTF8)) != 0;) {
        const KGlyph* g = findGlyph(c);
        if (g == nullptr) continue;
        pen -= float(g->advance) + spacing;
        drawGlyph(*g, pen, y + float(g->yOffset), 1);
        pen -= float(g->preOffset);
    }
    endLine();
}

void KText::drawStringCentered(const char* text, int32_t x1, int32_t x2, int32_t y,
                               float spacing) {
    const int64_t width = truncateToInt(getStringWidth(text, spacing, 1, K_ENCODING_UTF8));
    // Widening to int64 keeps x2 - width - x1 from overflowing, and the division truncates toward
    // zero. For x1 0, x2 100 and width 31, x is 34.
    const int64_t x = int64_t(x1) + (int64_t(x2) - width - x1) / 2;
    drawString(text, int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)), y, spacing,
               K_ENCODING_UTF8);
}

void KText::drawStringCenteredF(const char* text, float x1, float x2, float y, float spacing) {
    const float width = getStringWidth(text, spacing, 1, K_ENCODING_UTF8);
    // No truncation here: the same numbers start the text at 34.5.
    drawStringF(text, x1 + (x2 - x1 - width) * 0.5f, y, spacing, 1, K_ENCODING_UTF8);
}
