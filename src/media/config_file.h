// Key/value configuration files, the text-file reader and tokenizer that every text
// format of the game shares, and the two number parsers they all use.
//
// A configuration maps interned keys to entries that are at once a raw text, a
// number, an integer and a typed script value. Its entries come from a pool of
// 100-entry blocks and are indexed by an array sorted by the address of their key
// symbol, so a lookup is a search by halving over pointers: keys compare by
// identity, never by text. A key keeps the first line that names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/resource_cache.h"
#include "script/symbol.h"
#include "script/value.h"

// ---- Number parsers ----

// An optional "-", decimal digits, optionally "." and more digits; stops at the
// first other character. No "+", no exponent; text without digits gives 0.
// Magnitudes beyond the float range saturate at the largest float.
float parseFloat(std::string_view text);
// An optional "-" and decimal digits; stops at the first other character. Values
// beyond the int32 range saturate.
int32_t parseInteger(std::string_view text);

// ---- Text-file reader ----

// The four numbers of a range: from-min, from-max, to-min, to-max.
struct HoRange {
    float fromMin = 0.0f, fromMax = 0.0f, toMin = 0.0f, toMax = 0.0f;
};

// A whole text file in memory, read line by line and token by token.
//
// The bytes are followed by four zero bytes. The current line and the current token
// are zero-terminated in place (the overwritten byte is put back before the next
// call), so `line()` and `token()` may be used as C strings; both views stay valid
// until the next `nextLine`, `nextToken` or reading call. A zero byte inside a line
// ends the line's text there.
class HoTextFile {
public:
    enum class Conversion {
        text,  // byte-order marks: UTF-16 (either order) becomes UTF-8, a UTF-8 mark is dropped
        raw,   // bytes as they are
    };

    // Reads `path` whole through the file system. False, leaving the reader
    // empty, when the file cannot be read.
    bool read(const char* path, Conversion conversion = Conversion::text);
    // Takes `bytes` as if they were a file's contents.
    void assign(std::span<const uint8_t> bytes, Conversion conversion = Conversion::text);

    // The bytes after conversion (without the four zero bytes).
    std::string_view contents() const { return {bytes_.data(), size_}; }

    // Moves to the next line (ended by CR, LF or CR LF). False at the end of the data.
    bool nextLine();
    std::string_view line() const { return line_; }
    // Lines read so far; the current line's number, counting from 1.
    int32_t lineNumber() const { return lineNumber_; }

    // Moves to the next token of the current line: bytes below 33 separate tokens;
    // a double or single quote starts a quoted run that may hold spaces and ends at
    // the matching quote or before any byte below 32; quotes stay in the token.
    // False at the end of the line.
    bool nextToken();
    std::string_view token() const { return token_; }

    // Reads a range from the next tokens of the line, in one of the forms
    // a | a b | a : c | a : c d | a b : c | a b : c d, each number times `scale`.
    // A missing "to" part copies the "from" part; a third token that is not ":"
    // is ignored. False, leaving `range` unchanged, when the line has no token left.
    bool nextRange(float scale, HoRange* range);

private:
    void restoreToken();
    void restoreLine();

    std::vector<char> bytes_ = std::vector<char>(4, '\0');
    size_t size_ = 0;
    size_t position_ = 0;  // start of the next line
    int32_t lineNumber_ = 0;
    std::string_view line_;
    size_t tokenPosition_ = 0;  // offset in line_ where the next token search starts
    std::string_view token_;
    size_t lineEnd_ = 0, tokenEnd_ = 0;  // where the terminators were written
    char lineSaved_ = 0, tokenSaved_ = 0;
    bool lineTerminated_ = false, tokenTerminated_ = false;
};

// ---- Configuration ----

struct HoConfigEntry {
    static constexpr size_t kTextSize = 64;

    HoSymbol* key = nullptr;
    char text[kTextSize] = {};  // the value as written, cut to 63 characters
    float number = 0.0f;
    int32_t integer = 0;  // `number` rounded, halves away from zero
    HoValue value;        // number, string (interned, without its quotes) or none
};

// A key/value file held by the resource cache. Entry pointers, and the texts and
// spans handed out, stay valid until the next `load`, `parse` or `unload` of this
// configuration.
class HoConfiguration : public HoResource {
public:
    // Reads the file named by the record. A missing or unreadable file leaves it
    // empty (false).
    bool load() override;
    // True when the last load read the file.
    bool wasRead() const { return wasRead_; }
    // Empties it and frees every entry.
    void unload() override;

    // Replaces the entries by those of `bytes`, interning keys and string values in
    // `symbols` (whose symbols must outlive the entries).
    void parse(std::span<const uint8_t> bytes, HoSymbolTable& symbols);

    const HoConfigEntry* find(const HoSymbol* key) const;
    // The entry of the key named `name` in the program's symbol table, or null;
    // interns nothing.
    const HoConfigEntry* find(std::string_view name) const;

    const char* text(const HoSymbol* key, const char* fallback) const;
    float number(const HoSymbol* key, float fallback) const;
    int32_t integer(const HoSymbol* key, int32_t fallback) const;
    // The typed value; none when the key is missing.
    HoValue value(const HoSymbol* key) const;

    // Every entry, ordered by key address (an order with no meaning of its own).
    std::span<HoConfigEntry* const> entries() const { return sorted_; }

private:
    void clearEntries();
    void addLine(std::string_view line, HoSymbolTable& symbols);

    std::vector<HoConfigEntry*> sorted_;
    HoBlockPool<HoConfigEntry> pool_{kRecordsPerBlock};
    bool wasRead_ = false;
};

// Sets `key` to the string `value` in the key/value file at `path` (a path of the real
// file system): the first line that defines the key is replaced by key="value", or the
// line is appended. Every other line stays as it was; a byte-order mark is kept, and
// a UTF-16 file is rewritten as UTF-8. The new file replaces the old one only once it
// is safely written. False, changing nothing, when the key could not be read back
// (it contains "=", CR, LF or a zero byte, or begins with ";"), the value contains
// CR, LF or a zero byte, or reading the old file or writing the new one failed.
bool writeConfigValue(const std::string& path, std::string_view key, std::string_view value);
