// The localization table: every text the player reads, looked up by key.
//
// The table is a list of entries (key symbol, text or no text) in file order,
// followed by the keys that scripts added later. An index by symbol address
// finds an entry in constant time, so neither loading a large file nor the
// first-definition-wins check costs a scan of the table. Entries live in a
// deque and never move: a text pointer handed out stays valid until that key's
// text is set again or the table is loaded or cleared.
//
// The file ("data/_localization<suffix>.txt") is tab-separated UTF-8 (UTF-16 of
// either order is converted, see parse). Each line is a comment (";"), or a key,
// optionally followed by a tab and its text. A quoted text runs to the next lone
// double quote and may span lines; a doubled quote stands for one quote. Format
// faults never stop the load: each is handed to the report callback with its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "script/symbol.h"

class HoArray;
class HoScript;

// Receives one format fault of the file being read: its line (from 1) and a
// message without the file name.
using HoLocalizationReport = void (*)(int32_t line, const std::string& message, void* user);

class HoLocalization {
public:
    // A file reports at most this many faults, then one line saying that more
    // were left out, so that a binary file cannot flood the log.
    static constexpr int32_t kMaxReports = 100;

    // The table's file for a language code: "data/_localization.txt" for the
    // default language (empty code), else "data/_localization_<code>.txt".
    static std::string fileName(std::string_view languageCode);

    // Empties the table and reads `path` through the file system. A missing file
    // leaves the table empty and returns false; the key array, when attached, is
    // emptied and refilled either way. Keys are interned in `symbols`.
    bool load(const char* path, HoLocalizationReport report, void* user,
              HoSymbolTable& symbols = hoSymbolTable());

    // Empties the table and fills it from a file's bytes. A byte-order mark tells
    // the encoding (UTF-8, or UTF-16 of either order, which is converted); bytes
    // without a mark that look like UTF-16 (a zero in one of the first two bytes
    // and not in the other) are read as UTF-16 of that order, with a report,
    // since a UTF-8 file never holds a zero byte.
    void parse(std::span<const uint8_t> bytes, HoLocalizationReport report, void* user,
               HoSymbolTable& symbols = hoSymbolTable());

    // The text of `key`, or null when the key is missing or has no text.
    const std::string* text(const HoSymbol* key) const;
    // Whether the key is in the table, with or without a text.
    bool contains(const HoSymbol* key) const { return index_.contains(key); }
    // Sets the key's text (null: no text), adding a missing key at the end of the
    // table and of the key array.
    void setText(HoSymbol* key, const std::string* text);

    // The number of keys and the key at position `i` (0-based, table order).
    size_t size() const { return entries_.size(); }
    HoSymbol* keyAt(size_t i) const { return entries_[i].key; }

    // Empties the table (and the key array).
    void clear();

    // Keeps `array` (a script's Localization_keys[]) listing every key as a
    // string value in table order, in cells that `script` allocates and owns.
    // Both must outlive the table or be detached with (nullptr, nullptr).
    void attachKeyArray(HoScript* script, HoArray* array);

private:
    struct Entry {
        HoSymbol* key = nullptr;
        std::string text;
        bool hasText = false;
        int32_t line = 0;  // where the file defined it; 0 for keys added later
    };
    class Reader;

    void add(HoSymbol* key, std::string text, bool hasText, int32_t line);
    void appendKeyCell(HoSymbol* key);
    void fillKeyArray();

    std::deque<Entry> entries_;
    std::unordered_map<const HoSymbol*, Entry*> index_;
    HoScript* keyScript_ = nullptr;
    HoArray* keyArray_ = nullptr;
};
