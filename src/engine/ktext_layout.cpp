// KText's multi-line text boxes: paragraphs, word wrapping, alignment,
// justification and the visible-character limit.
//
// A text is split into paragraphs at line feeds. Each paragraph is decoded into
// one static buffer (control characters and U+FEFF dropped) and cut into lines
// that fit the box: a line ends at its last break candidate (a space, or before
// a character of U+3000..U+FFFF) before the character that overflows. A line
// with a single word, or without any candidate, takes the whole rest of its
// paragraph, so an overlong word stays whole. Every decoded character and each
// line feed counts toward the limit of visible characters, whether it is shown
// or not. Layout allocates nothing.
#include <algorithm>
#include <cmath>

#include "engine/ktext.h"

namespace {

constexpr uint32_t kLineFeed = '\n';
constexpr uint32_t kSpace = ' ';
constexpr uint32_t kByteOrderMark = 0xFEFF;

// Characters that break anywhere and count one word each (CJK and the like).
bool wide(uint32_t c) { return c >= 0x3000 && c <= 0xFFFF && c != kByteOrderMark; }

// The paragraph being laid out, terminated for drawing as UTF-32.
struct Paragraph {
    uint32_t text[KText::kParagraphCapacity + 1];
    int32_t length = 0;
    bool hasWide = false;  // a wide character occurred so far in the paragraph
};

Paragraph& paragraph() {
    static Paragraph buffer;
    return buffer;
}

// Decodes the paragraph at `*text` up to its line feed (consumed too) or the
// end; returns the number of characters consumed, line feed included, and
// whether a line feed ended it (so another paragraph follows).
int32_t readParagraph(const char** text, Paragraph& out, bool* lineFeed) {
    out.length = 0;
    int32_t consumed = 0;
    *lineFeed = false;
    for (;;) {
        const uint32_t c = decodeChar(text, K_ENCODING_UTF8);
        if (c == 0) break;
        ++consumed;
        if (c == kLineFeed) {
            *lineFeed = true;
            break;
        }
        if (c < kSpace || c == kByteOrderMark) continue;
        if (out.length < KText::kParagraphCapacity) out.text[out.length++] = c;
    }
    return consumed;
}

}  // namespace

struct KText::Layout {
    float widest = 0;
    int32_t lines = 0;
};

KText::Layout KText::layout(const char* text, int32_t limit, float x1, float x2, float y,
                            int32_t align, float spacing, float lineHeight, bool draw) {
    Layout result;
    if (text == nullptr || glyphs_.empty()) return result;
    if (lineHeight < 0) lineHeight = float(getHeightPix());
    const float boxWidth = x2 - x1;
    Paragraph& para = paragraph();
    int32_t consumedBefore = 0;
    bool more = true;
    while (more) {
        const int32_t consumed = readParagraph(&text, para, &more);
        para.hasWide = false;
        int32_t s = 0;
        do {
            // Find where the line starting at s ends, and where the next starts.
            float width = s < para.length ? -getCharOffset(para.text[s]) : 0.0f;
            int32_t lastCandidate = -1, words = 0, i = s;
            bool inWord = false, overflow = false, overflowOnSpace = false;
            for (; i < para.length; ++i) {
                const uint32_t c = para.text[i];
                if (c == kSpace) {
                    if (i > s) lastCandidate = i;
                    inWord = false;
                } else if (wide(c)) {
                    if (i > s) lastCandidate = i;
                    ++words;
                    inWord = false;
                } else if (!inWord) {
                    ++words;
                    inWord = true;
                }
                width += getCharWidth(c, spacing);
                if (width > boxWidth) {
                    overflow = true;
                    overflowOnSpace = c == kSpace;
                    break;
                }
            }
            int32_t end = para.length;
            // A first word that fits up to the space after it breaks there,
            // though no second word was seen yet.
            if (overflow && lastCandidate > s && (words > 1 || overflowOnSpace)) {
                end = lastCandidate;
            }
            for (int32_t k = s; k < end; ++k) para.hasWide = para.hasWide || wide(para.text[k]);
            int32_t next = end;
            while (end > s && para.text[end - 1] == kSpace) --end;
            while (next < para.length && para.text[next] == kSpace) ++next;
            const bool lastLine = next >= para.length;

            const uint32_t saved = para.text[end];
            para.text[end] = 0;
            const char* line = reinterpret_cast<const char*>(para.text + s);
            const float natural = getStringWidth(line, spacing, 1, K_ENCODING_UTF32);
            float lineSpacing = spacing;
            spaceExtra_ = 0;
            if (align == K_ALIGN_JUSTIFY && !lastLine && boxWidth > natural) {
                const float room = boxWidth - natural;
                const int32_t count = end - s;
                if (para.hasWide) {
                    if (count >= 2) lineSpacing += room / float(count - 1);
                } else {
                    const auto spaces = std::count(para.text + s, para.text + end, kSpace);
                    if (spaces > 0) spaceExtra_ = room / float(spaces);
                }
            }
            result.widest = std::max(result.widest, natural);
            ++result.lines;
            float x = x1;
            if (align == K_ALIGN_RIGHT) x = x2 - natural;
            if (align == K_ALIGN_CENTRE) x = x1 + (boxWidth - natural) / 2;
            const int32_t shownBefore = consumedBefore + s;
            if (draw && (limit < 0 || shownBefore <= limit)) {
                const int32_t cut =
                    limit < 0 ? end
                              : int32_t(std::min<int64_t>(end, int64_t(s) + limit - shownBefore));
                const uint32_t atCut = para.text[cut];
                para.text[cut] = 0;
                drawStringF(line, x, y, lineSpacing, 1, K_ENCODING_UTF32);
                para.text[cut] = atCut;
            }
            para.text[end] = saved;
            y += lineHeight;
            s = next;
        } while (s < para.length);
        consumedBefore += consumed;
    }
    spaceExtra_ = 0;
    return result;
}

void KText::drawMultiline(const char* text, int32_t limit, int32_t x1, int32_t x2, int32_t y,
                          int32_t align, float spacing, float lineHeight) {
    layout(text, limit, float(x1), float(x2), float(y), align, spacing, lineHeight, true);
}

void KText::drawMultilineF(const char* text, int32_t limit, float x1, float x2, float y,
                           int32_t align, float spacing, float lineHeight) {
    layout(text, limit, x1, x2, y, align, spacing, lineHeight, true);
}

void KText::getMultilineSize(const char* text, int32_t x1, int32_t x2, int32_t align,
                             float spacing, float lineHeight, int32_t* width, int32_t* height) {
    const Layout result =
        layout(text, -1, float(x1), float(x2), 0, align, spacing, lineHeight, false);
    if (lineHeight < 0) lineHeight = float(getHeightPix());
    *width = truncateToInt(result.widest);
    *height = truncateToInt(float(result.lines) * lineHeight);
}

int32_t KText::getMultilineWidth(const char* text, int32_t limit, int32_t x1, int32_t x2,
                                 int32_t y, int32_t align, float spacing, float lineHeight) {
    return truncateToInt(
        layout(text, limit, float(x1), float(x2), float(y), align, spacing, lineHeight, false)
            .widest);
}

int32_t KText::getMultilineHeight(const char* text, int32_t limit, int32_t x1, int32_t x2,
                                  int32_t y, int32_t align, float spacing, float lineHeight) {
    const Layout result =
        layout(text, limit, float(x1), float(x2), float(y), align, spacing, lineHeight, false);
    if (lineHeight < 0) lineHeight = float(getHeightPix());
    return truncateToInt(float(result.lines) * lineHeight);
}
