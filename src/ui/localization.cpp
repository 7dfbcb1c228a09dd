// The localization table and the reader of its tab-separated file.
#include "ui/localization.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/utf.h"
#include "media/config_file.h"
#include "script/array.h"
#include "script/script.h"

namespace {

// Characters a key is expected to consist of; others are kept but reported.
bool isKeyCharacter(char c) {
    return (c >= '/' && c <= ':') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           c == '_';
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// A character as a report shows it: printable ASCII as itself, anything else
// as its byte value.
std::string shownCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) return std::string("'") + c + "'";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", unsigned(byte));
    return text;
}

// A key as a report shows it: cut after 60 bytes, so that a line of binary junk
// does not make a report of many kilobytes.
std::string shownKey(std::string_view key) {
    constexpr size_t kShown = 60;
    return key.size() <= kShown ? std::string(key) : std::string(key.substr(0, kShown)) + "...";
}

// The byte order of UTF-16 text that has no mark: little-endian when only the
// second byte is zero, big-endian when only the first is; none otherwise.
enum class UnmarkedUtf16 { none, littleEndian, bigEndian };

UnmarkedUtf16 unmarkedUtf16(std::span<const uint8_t> bytes) {
    if (bytes.size() < 2) return UnmarkedUtf16::none;
    if ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)) {
        return UnmarkedUtf16::none;
    }
    if (bytes[0] != 0 && bytes[1] == 0) return UnmarkedUtf16::littleEndian;
    if (bytes[0] == 0 && bytes[1] != 0) return UnmarkedUtf16::bigEndian;
    return UnmarkedUtf16::none;
}

}  // namespace

// Walks the file text once, line by line, handing each definition to the table.
// Line ends are CR, LF or CR LF; the line counter follows every one of them,
// including those inside quoted texts.
class HoLocalization::Reader {
public:
    Reader(std::string_view text, HoLocalizationReport report, void* user)
        : text_(text), report_(report), user_(user) {}

    // file := { line } ; line := ";" comment | key [ TAB text ] | (empty)
    void read(HoLocalization& table, HoSymbolTable& symbols) {
        while (position_ < text_.size()) {
            const char c = text_[position_];
            if (isLineEnd(c)) {
                skipLineEnd();
            } else if (c == ';') {
                skipToLineEnd();
            } else if (c == '\t') {
                report(line_, "a line begins with a tab: it has no key and is ignored");
                skipToLineEnd();
            } else {
                readDefinition(table, symbols);
            }
        }
    }

    void report(int32_t line, const std::string& message) {
        if (report_ == nullptr) return;
        ++reports_;
        if (reports_ <= kMaxReports) {
            report_(line, message, user_);
        } else if (reports_ == kMaxReports + 1) {
            report_(line, "more problems follow in this file; they are not reported", user_);
        }
    }

private:
    // definition := key [ TAB text ]
    void readDefinition(HoLocalization& table, HoSymbolTable& symbols) {
        const int32_t line = line_;
        const std::string_view key = readKey();
        std::string value;
        if (position_ < text_.size() && text_[position_] == '\t') {
            ++position_;
            readText(&value);
        }
        HoSymbol* symbol = symbols.intern(key);
        if (symbol == nullptr) return;
        if (const auto found = table.index_.find(symbol); found != table.index_.end()) {
            report(line, "the key '" + shownKey(key) + "' was defined on line " +
                             std::to_string(found->second->line) +
                             " already; this definition is ignored");
            return;
        }
        table.add(symbol, std::move(value), true, line);
    }

    // key := any characters up to a tab or the line end
    std::string_view readKey() {
        const size_t start = position_;
        while (position_ < text_.size() && text_[position_] != '\t' &&
               !isLineEnd(text_[position_])) {
            ++position_;
        }
        const std::string_view key = text_.substr(start, position_ - start);
        for (const char c : key) {
            if (isKeyCharacter(c)) continue;
            report(line_, "the key '" + shownKey(key) + "' holds the character " +
                              shownCharacter(c));
            break;
        }
        return key;
    }

    // text := '"' { character | '""' | line end } '"' [ ignored ] | unquoted
    void readText(std::string* value) {
        if (position_ >= text_.size() || isLineEnd(text_[position_])) return;
        if (text_[position_] != '"') {
            report(line_, "the text is not in double quotes; it runs to the line end");
            const size_t start = position_;
            skipToLineEnd();
            value->assign(text_.substr(start, position_ - start));
            return;
        }
        const int32_t opened = line_;
        ++position_;
        while (position_ < text_.size()) {
            const char c = text_[position_];
            if (c == '"') {
                if (position_ + 1 < text_.size() && text_[position_ + 1] == '"') {
                    value->push_back('"');
                    position_ += 2;
                    continue;
                }
                ++position_;
                skipAfterClosingQuote();
                return;
            }
            if (isLineEnd(c)) {
                skipLineEnd();
                value->push_back('\n');
            } else {
                value->push_back(c);
                ++position_;
            }
        }
        report(opened, "the quoted text has no closing quote; it runs to the end of the file");
    }

    void skipAfterClosingQuote() {
        const size_t start = position_;
        skipToLineEnd();
        if (position_ > start) {
            report(line_, "characters after the closing quote are ignored");
        }
    }

    void skipToLineEnd() {
        while (position_ < text_.size() && !isLineEnd(text_[position_])) ++position_;
    }

    // Passes one CR, LF or CR LF and counts the line.
    void skipLineEnd() {
        if (text_[position_] == '\r' && position_ + 1 < text_.size() &&
            text_[position_ + 1] == '\n') {
            ++position_;
        }
        ++position_;
        ++line_;
    }

    std::string_view text_;
    size_t position_ = 0;
    int32_t line_ = 1;
    HoLocalizationReport report_;
    void* user_;
    int32_t reports_ = 0;
};

std::string HoLocalization::fileName(std::string_view languageCode) {
    std::string name = "data/_localization";
    if (!languageCode.empty()) {
        name += '_';
        name += languageCode;
    }
    return name + ".txt";
}

bool HoLocalization::load(const char* path, HoLocalizationReport report, void* user,
                          HoSymbolTable& symbols) {
    HoTextFile file;
    if (!file.read(path, HoTextFile::Conversion::raw)) {
        clear();
        return false;
    }
    const std::string_view bytes = file.contents();
    parse({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, report, user, symbols);
    return true;
}

void HoLocalization::parse(std::span<const uint8_t> bytes, HoLocalizationReport report,
                           void* user, HoSymbolTable& symbols) {
    clear();
    std::vector<char> text;
    const UnmarkedUtf16 unmarked = unmarkedUtf16(bytes);
    if (unmarked == UnmarkedUtf16::none) {
        appendTextAsUtf8(bytes, &text);
    } else {
        // The converter reads the order from a mark, so give the text its mark.
        const bool little = unmarked == UnmarkedUtf16::littleEndian;
        std::vector<uint8_t> marked(bytes.size() + 2);
        marked[0] = little ? 0xFF : 0xFE;
        marked[1] = little ? 0xFE : 0xFF;
        std::copy(bytes.begin(), bytes.end(), marked.begin() + 2);
        appendTextAsUtf8(marked, &text);
    }
    Reader body({text.data(), text.size()}, report, user);
    if (unmarked != UnmarkedUtf16::none) {
        body.report(1, std::string("the file is UTF-16 without a byte-order mark; read as ") +
                           (unmarked == UnmarkedUtf16::littleEndian ? "little" : "big") +
                           "-endian UTF-16");
    }
    body.read(*this, symbols);
    fillKeyArray();
}

const std::string* HoLocalization::text(const HoSymbol* key) const {
    const auto found = index_.find(key);
    if (found == index_.end() || !found->second->hasText) return nullptr;
    return &found->second->text;
}

void HoLocalization::setText(HoSymbol* key, const std::string* text) {
    if (key == nullptr) return;
    if (const auto found = index_.find(key); found != index_.end()) {
        Entry& entry = *found->second;
        entry.hasText = text != nullptr;
        entry.text = text != nullptr ? *text : std::string();
        return;
    }
    add(key, text != nullptr ? *text : std::string(), text != nullptr, 0);
    appendKeyCell(key);
}

void HoLocalization::clear() {
    entries_.clear();
    index_.clear();
    if (keyArray_ != nullptr) keyArray_->clear();
}

void HoLocalization::attachKeyArray(HoScript* script, HoArray* array) {
    keyScript_ = array != nullptr ? script : nullptr;
    keyArray_ = script != nullptr ? array : nullptr;
    fillKeyArray();
}

void HoLocalization::add(HoSymbol* key, std::string text, bool hasText, int32_t line) {
    Entry& entry = entries_.emplace_back(Entry{key, std::move(text), hasText, line});
    index_.emplace(key, &entry);
}

// A new cell for the key's string value, so that a script writing the array
// changes its own copy, never the symbol.
void HoLocalization::appendKeyCell(HoSymbol* key) {
    if (keyArray_ == nullptr) return;
    HoValue* cell = keyScript_->newValues(1);
    if (cell == nullptr) return;
    *cell = key->asValue;
    keyArray_->push(cell);
}

void HoLocalization::fillKeyArray() {
    if (keyArray_ == nullptr) return;
    keyArray_->clear();
    if (entries_.empty()) return;
    HoValue* cells = keyScript_->newValues(int32_t(entries_.size()));
    if (cells == nullptr) return;
    for (size_t i = 0; i < entries_.size(); ++i) {
        cells[i] = entries_[i].key->asValue;
        if (!keyArray_->push(&cells[i])) break;
    }
}
