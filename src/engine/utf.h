// Conversions between UTF-8, the text of the whole program, and UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Decodes one code point at `*text` and moves `*text` past it. A lead byte tells
// the length (1 to 4 bytes); continuation bytes give their low 6 bits unchecked; a
// zero byte where a continuation byte should be yields 0 (the end of the text) and
// leaves `*text` on it; any other lead byte stands for its own value.
uint32_t decodeUtf8(const char** text);

// Converts UTF-8 to UTF-16 (surrogate pairs above U+FFFF). Stops at the terminator
// or once capacity - 2 units are written; a code point that would not fit before
// the terminator is dropped. The output is always terminated when capacity > 0 and
// never exceeds `capacity` units. Returns the number of units written.
size_t toUtf16(const char* utf8, char16_t* out, size_t capacity);

// Converts UTF-16 to UTF-8, combining a high surrogate followed by a low surrogate;
// any other unit stands for itself. Stops at the terminator or once capacity - 2
// bytes are written; a code point that would not fit before the terminator is
// dropped. Always terminated when capacity > 0. Returns the bytes written.
size_t toUtf8(const char16_t* utf16, char* out, size_t capacity);

// Writes one code point as UTF-8 (up to 4 bytes) and returns its length.
size_t encodeUtf8(uint32_t codePoint, char* out);

// The bytes that open a UTF-8 text file that is marked as such.
inline constexpr uint8_t kUtf8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// Appends the text of a file's bytes to `out` as UTF-8. A byte-order mark tells
// the encoding and is dropped: UTF-16 of either byte order is converted (joining
// surrogate pairs; any other unit stands for itself, an odd last byte is
// dropped), UTF-8 is copied. Bytes without a mark are copied as they are.
void appendTextAsUtf8(std::span<const uint8_t> bytes, std::vector<char>* out);
