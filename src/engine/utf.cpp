// UTF-8 and UTF-16 conversions with the output limits the system calls rely on.
#include "engine/utf.h"

#include <algorithm>

namespace {

// Byte-order marks of UTF-16 text. Neither can be mistaken for the three-byte UTF-8 mark, so the
// order of the tests in appendTextAsUtf8 never changes the result.
constexpr uint8_t kUtf16LittleMark[] = {0xFF, 0xFE};
constexpr uint8_t kUtf16BigMark[] = {0xFE, 0xFF};

bool startsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

// Appends UTF-16 text (an odd last byte is dropped) as UTF-8, joining surrogate
// pairs; any other unit stands for itself.
void appendUtf16(std::span<const uint8_t> bytes, bool bigEndian, std::vector<char>* out) {
    const size_t units = bytes.size() / 2;
    const auto unit = [&](size_t i) -> uint32_t {
        const uint32_t first = bytes[2 * i], second = bytes[2 * i + 1];
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };
    // Reserves at most 3 bytes per unit: a single unit encodes to 1 to 3 bytes, and a surrogate
    // pair's 2 units give 4.
    out->reserve(out->size() + units * 3);
    for (size_t i = 0; i < units; ++i) {
        uint32_t codePoint = unit(i);
        // A high surrogate joins only a low surrogate right after it; e.g. D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is written as 3 bytes of its own
        // value.
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        char encoded[4];
        const size_t length = encodeUtf8(codePoint, encoded);
        out->insert(out->end(), encoded, encoded + length);
    }
}

}  // namespace

uint32_t decodeUtf8(const char** text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(*text);
    const uint8_t lead = bytes[0];
    int extra;
    uint32_t codePoint;
    // Trace: for E2 82 AC the lead gives 2 extra bytes and low bits 0x2, the continuations make
    // 0x82 and then 0x20AC, and *text moves by 3.
    if (lead < 0x80) {
        extra = 0;
        codePoint = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        codePoint = lead & 0x07;
    } else {
        *text += 1;
        // A stray continuation byte (80 to BF) or a lead of F8 to FF counts as one byte of its own
        // value.
        return lead;
    }
    int used = 1;
    for (int i = 1; i <= extra; ++i, ++used) {
        // Stops at the terminator so a cut-off sequence is never read past the string's end.
        if (bytes[i] == 0) {
            *text += i;
            return 0;
        }
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    *text += used;
    return codePoint;
}

size_t encodeUtf8(uint32_t codePoint, char* out) {
    if (codePoint < 0x80) {
        out[0] = char(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = char(0xC0 | (codePoint >> 6));
        out[1] = char(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = char(0xE0 | (codePoint >> 12));
        out[1] = char(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = char(0x80 | (codePoint & 0x3F));
        return 3;
    }
    // Everything from U+10000 up takes 4 bytes, and only the low 21 bits are kept.
    out[0] = char(0xF0 | ((codePoint >> 18) & 0x07));
    out[1] = char(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = char(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = char(0x80 | (codePoint & 0x3F));
    return 4;
}

size_t toUtf16(const char* utf8, char16_t* out, size_t capacity) {
    if (capacity == 0) return 0;
    size_t written = 0;
    // Two units stay spare: with capacity 4, BMP units go to 0 and 1, and the terminator goes to
    // 2.
    while (*utf8 && written + 2 < capacity) {
        const uint32_t codePoint = decodeUtf8(&utf8);
        if (codePoint == 0) break;
        if (codePoint < 0x10000) {
            out[written++] = char16_t(codePoint);
            continue;
        }
        // The pair and the terminator must both fit: with capacity 4 and nothing written, the pair
        // goes to 0 and 1 and the terminator to 2.
        if (written + 2 > capacity - 1) break;
        const uint32_t offset = (codePoint - 0x10000) & 0xFFFFF;
        out[written++] = char16_t(0xD800 + (offset >> 10));
        out[written++] = char16_t(0xDC00 + (offset & 0x3FF));
    }
    out[written] = 0;
    return written;
}

size_t toUtf8(const char16_t* utf16, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    size_t written = 0;
    while (*utf16 && written + 2 < capacity) {
        uint32_t codePoint = *utf16++;
        // At the end of the text the unit after a high surrogate is the terminator, which is
        // outside the low range, so the surrogate stays alone.
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && *utf16 >= 0xDC00 && *utf16 <= 0xDFFF) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*utf16++ - 0xDC00);
        }
        char encoded[4];
        const size_t length = encodeUtf8(codePoint, encoded);
        // With capacity 5 and 2 bytes written, a 3-byte code point would need byte 5, so it is
        // dropped and the text ends at 2.
        if (written + length > capacity - 1) break;
        for (size_t i = 0; i < length; ++i) out[written++] = encoded[i];
    }
    out[written] = 0;
    return written;
}

void appendTextAsUtf8(std::span<const uint8_t> bytes, std::vector<char>* out) {
    if (startsWith(bytes, kUtf16LittleMark)) {
        appendUtf16(bytes.subspan(2), false, out);
    } else if (startsWith(bytes, kUtf16BigMark)) {
        appendUtf16(bytes.subspan(2), true, out);
    } else {
        const size_t skip = startsWith(bytes, kUtf8ByteOrderMark) ? sizeof kUtf8ByteOrderMark : 0;
        out->insert(out->end(), bytes.begin() + skip, bytes.end());
    }
}
