// The text-file reader, the number parsers, configuration files and the writer of
// single configuration values.
#include "media/config_file.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <functional>

#include "engine/platform/durable_file.h"
#include "engine/resource_archive.h"
#include "engine/utf.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

}  // namespace

// ---- Number parsers ----

float parseFloat(std::string_view text) {
    // Accumulates the digits into a double and adds each fractional digit divided by a growing
    // power of ten. For example, "-12.5" gives 12, then 12 + 5/10 = 12.5, and the sign makes it
    // -12.5f.
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    double magnitude = 0.0;
    for (; i < text.size() && isDigit(text[i]); ++i) magnitude = magnitude * 10.0 + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        double scale = 1.0;
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            scale *= 10.0;
            magnitude += (text[i] - '0') / scale;
        }
    }
    // A zero magnitude returns plain 0 before the sign is applied, so "-0" and "-" give +0 rather
    // than negative zero.
    if (magnitude == 0.0) return 0.0f;
    const float clamped = magnitude > FLT_MAX ? FLT_MAX : float(magnitude);
    return negative ? -clamped : clamped;
}

// The magnitude is capped at 2^31 inside the loop, so long digit strings cannot overflow int64.
// "-99999999999" then gives exactly INT32_MIN, while "99999999999" is lowered to INT32_MAX.
int32_t parseInteger(std::string_view text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    constexpr int64_t kLimit = int64_t(INT32_MAX) + 1;
    int64_t magnitude = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), kLimit);
    }
    if (negative) return int32_t(-magnitude);
    return int32_t(std::min<int64_t>(magnitude, INT32_MAX));
}

// ---- Text-file reader ----

bool HoTextFile::read(const char* path, Conversion conversion) {
    KResourceBuffer buffer;
    // On failure the reader is still reset to empty, so no line or token from an earlier file
    // survives.
    if (path == nullptr || !loadResource(path, &buffer)) {
        assign({}, conversion);
        return false;
    }
    assign({buffer.data.get(), buffer.size}, conversion);
    return true;
}

void HoTextFile::assign(std::span<const uint8_t> bytes, Conversion conversion) {
    std::vector<char> converted;
    if (conversion == Conversion::text) {
        appendTextAsUtf8(bytes, &converted);
    } else {
        converted.assign(bytes.begin(), bytes.end());
    }
    // size_ is taken before padding, so the four zero bytes never count as data.
    size_ = converted.size();
    // The zero padding makes end[1] in nextLine and the terminator written after the last line
    // land inside the buffer.
    converted.resize(size_ + 4, '\0');
    bytes_ = std::move(converted);
    position_ = 0;
    // Every cursor and saved byte is reset because they refer to the replaced buffer and must not
    // be written back into the new one.
    lineNumber_ = 0;
    line_ = token_ = {};
    tokenPosition_ = 0;
    lineTerminated_ = tokenTerminated_ = false;
}

void HoTextFile::restoreToken() {
    if (tokenTerminated_) bytes_[tokenEnd_] = tokenSaved_;
    tokenTerminated_ = false;
}

void HoTextFile::restoreLine() {
    if (lineTerminated_) bytes_[lineEnd_] = lineSaved_;
    lineTerminated_ = false;
}

bool HoTextFile::nextLine() {
    // The token is restored before the line. When a token reaches the end of the line, its saved
    // byte is the line's own terminator. Restoring in the other order would write that zero back
    // over the line's real byte.
    restoreToken();
    restoreLine();
    token_ = {};
    tokenPosition_ = 0;
    if (position_ >= size_) {
        line_ = {};
        return false;
    }
    const char* start = bytes_.data() + position_;
    const char* limit = bytes_.data() + size_;
    // With no CR or LF left, end is the end of the data. The padding zero there becomes the saved
    // byte, and position_ moves past size_, so the next call returns false.
    const char* end = std::find_if(start, limit, [](char c) { return c == '\r' || c == '\n'; });
    lineEnd_ = size_t(end - bytes_.data());
    // The zero bytes after the data make end[1] safe to read.
    position_ = lineEnd_ + (end < limit && end[0] == '\r' && end[1] == '\n' ? 2 : 1);
    lineSaved_ = bytes_[lineEnd_];
    bytes_[lineEnd_] = '\0';
    lineTerminated_ = true;
    // strnlen cuts the view at a zero byte inside the line.
    line_ = std::string_view(start, strnlen(start, size_t(end - start)));
    ++lineNumber_;
    return true;
}

bool HoTextFile::nextToken() {
    restoreToken();
    // Bytes are compared unsigned, so bytes of 128 and above, as in UTF-8 text, count as token
    // characters and not as separators.
    const auto byte = [this](size_t i) { return uint8_t(line_[i]); };
    const size_t length = line_.size();
    size_t i = tokenPosition_;
    while (i < length && byte(i) < 33) ++i;
    if (i >= length) {
        tokenPosition_ = length;
        token_ = {};
        return false;
    }
    const size_t start = i;
    // After a quoted run the loop keeps scanning, so x"a b"y is one token. A quote inside a token
    // also starts a run.
    while (i < length && byte(i) >= 33) {
        const char quote = line_[i++];
        if (quote != '"' && quote != '\'') continue;
        while (i < length && byte(i) >= 32 && line_[i] != quote) ++i;
        if (i < length && line_[i] == quote) ++i;
    }
    tokenPosition_ = i;
    token_ = line_.substr(start, i - start);
    // The offset into bytes_ is needed because line_ is a view into the same buffer.
    tokenEnd_ = size_t(line_.data() - bytes_.data()) + i;
    tokenSaved_ = bytes_[tokenEnd_];
    bytes_[tokenEnd_] = '\0';
    tokenTerminated_ = true;
    return true;
}

bool HoTextFile::nextRange(float scale, HoRange* range) {
    if (!nextToken()) return false;
    // Each number starts as the first value a, so any part that is not read stays a copy of it.
    const float a = parseFloat(token_) * scale;
    HoRange read{a, a, a, a};
    bool toFollows = false;
    if (nextToken()) {
        toFollows = token_ == ":";
        if (!toFollows) {
            // For "1 2", fromMax and toMax become 2 while toMin stays 1, giving {1, 2, 1, 2}.
            read.fromMax = read.toMax = parseFloat(token_) * scale;
            toFollows = nextToken() && token_ == ":";
        }
    }
    // A trailing ":" with nothing after it leaves the "to" part as the copy. For "1 2 : 3 4" with
    // scale 2, the result is {2, 4, 6, 8}.
    if (toFollows && nextToken()) {
        read.toMin = read.toMax = parseFloat(token_) * scale;
        if (nextToken()) read.toMax = parseFloat(token_) * scale;
    }
    *range = read;
    return true;
}

// ---- Configuration ----

namespace {

void fillValue(HoConfigEntry* entry, std::string_view text, HoSymbolTable& symbols) {
    // The text is cut to 63 bytes so the terminator always fits in the 64-byte field.
    const size_t kept = std::min(text.size(), HoConfigEntry::kTextSize - 1);
    std::memcpy(entry->text, text.data(), kept);
    entry->text[kept] = '\0';
    if (!text.empty() && text.front() == '"') {
        // A string only when the closing quote ends the text; else no typed value.
        entry->number = 0.0f;
        entry->integer = 0;
        // For "abc" quoted, abc without its quotes is interned. A lone quote or a missing closing
        // quote gives the none value, with the number and integer still 0.
        HoSymbol* string = text.size() >= 2 && text.back() == '"'
                               ? symbols.intern(text.substr(1, text.size() - 2))
                               : nullptr;
        entry->value = string != nullptr ? string->asValue : kNoneValue;
        return;
    }
    // Unquoted text always becomes a number. Text without leading digits, such as abc, gives 0.
    entry->number = parseFloat(text);
    entry->integer = roundToInt(entry->number);
    entry->value = HoValue{HoValueType::number, entry->number, nullptr};
}

bool keyBefore(const HoConfigEntry* entry, const HoSymbol* key) {
    // std::less gives a total order over pointers where plain < does not. This must be the same
    // order parse sorts by, or lower_bound in find misses entries.
    return std::less<const HoSymbol*>()(entry->key, key);
}

}  // namespace

void HoConfiguration::clearEntries() {
    sorted_.clear();
    pool_.clear();
}

void HoConfiguration::addLine(std::string_view line, HoSymbolTable& symbols) {
    // Empty lines and lines starting with ";" are skipped. A line without "=" is stored under the
    // empty key with the whole line as its value.
    if (line.empty() || line.front() == ';') return;
    const size_t equals = line.find('=');
    const std::string_view key = equals == std::string_view::npos ? "" : line.substr(0, equals);
    const std::string_view text =
        equals == std::string_view::npos ? line : line.substr(equals + 1);
    HoSymbol* symbol = symbols.intern(key);
    // If interning fails, the line is dropped before any entry is taken from the pool.
    if (symbol == nullptr) return;
    HoConfigEntry* entry = pool_.allocate();
    entry->key = symbol;
    fillValue(entry, text, symbols);
    sorted_.push_back(entry);
}

void HoConfiguration::parse(std::span<const uint8_t> bytes, HoSymbolTable& symbols) {
    HoTextFile file;
    // The default text conversion turns UTF-16 files into UTF-8 before the lines are split.
    file.assign(bytes);
    clearEntries();
    while (file.nextLine()) addLine(file.line(), symbols);
    // Sorting after the whole file keeps a long file linear; the stable sort keeps
    // lines of one key in file order, so the first line of each key survives.
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const auto* a, const auto* b) {
        return std::less<const HoSymbol*>()(a->key, b->key);
    });
    // unique keeps the first entry of each run of equal keys. After the stable sort, that is the
    // earliest line, so "a=1" followed by "a=2" leaves 1.
    const auto repeated = std::unique(sorted_.begin(), sorted_.end(),
                                      [](const auto* a, const auto* b) { return a->key == b->key; });
    sorted_.erase(repeated, sorted_.end());
}

bool HoConfiguration::load() {
    KResourceBuffer buffer;
    // The file is looked up under the record's name. wasRead_ keeps the outcome for wasRead.
    wasRead_ = loadResource(name, &buffer);
    if (!wasRead_) {
        clearEntries();
        return false;
    }
    // Keys are interned in the program-wide symbol table, the same one find(name) searches.
    parse({buffer.data.get(), buffer.size}, hoSymbolTable());
    return true;
}

void HoConfiguration::unload() { clearEntries(); }

const HoConfigEntry* HoConfiguration::find(const HoSymbol* key) const {
    // A search by halving, which relies on sorted_ being ordered by key address as parse leaves
    // it.
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), key, keyBefore);
    return at != sorted_.end() && (*at)->key == key ? *at : nullptr;
}

const HoConfigEntry* HoConfiguration::find(std::string_view name) const {
    // A name that was never interned has no symbol, so it cannot match any entry.
    const HoSymbol* key = findSymbol(name);
    return key != nullptr ? find(key) : nullptr;
}

const char* HoConfiguration::text(const HoSymbol* key, const char* fallback) const {
    const HoConfigEntry* entry = find(key);
    return entry != nullptr ? entry->text : fallback;
}

float HoConfiguration::number(const HoSymbol* key, float fallback) const {
    const HoConfigEntry* entry = find(key);
    return entry != nullptr ? entry->number : fallback;
}

int32_t HoConfiguration::integer(const HoSymbol* key, int32_t fallback) const {
    const HoConfigEntry* entry = find(key);
    return entry != nullptr ? entry->integer : fallback;
}

HoValue HoConfiguration::value(const HoSymbol* key) const {
    const HoConfigEntry* entry = find(key);
    return entry != nullptr ? entry->value : kNoneValue;
}

// ---- Writing one value ----

namespace {

bool hasLineBreakOrZero(std::string_view text) {
    // The explicit length 3 puts the zero byte into the set. A plain literal would end at it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The key a line defines as the reader sees it, or false for a comment.
bool keyOfLine(std::string_view line, std::string_view* key) {
    // Lines are cut at a zero byte and judged by the same rules as addLine, so the line chosen for
    // replacement is the one the reader keeps.
    line = line.substr(0, line.find('\0'));
    if (line.empty() || line.front() == ';') return false;
    const size_t equals = line.find('=');
    *key = equals == std::string_view::npos ? "" : line.substr(0, equals);
    return true;
}

// `text` with the first line that defines `key` replaced by `newLine`, or with
// `newLine` appended (after a line end of the file's own kind).
std::string replaceOrAppend(std::string_view text, std::string_view key, std::string_view newLine) {
    size_t start = 0;
    // CR LF is the ending used when the file has no line end of its own.
    std::string_view ending = "\r\n";
    bool endingKnown = false;
    while (start < text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        // CR LF is stepped over as one ending. At the end of the text the compare fails and next
        // passes the size, which ends the loop.
        const size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        // The first line end in the file decides the ending for appended text. For example, a file
        // using LF gets LF.
        if (!endingKnown && end < text.size()) {
            ending = text.substr(end, next - end);
            endingKnown = true;
        }
        std::string_view lineKey;
        if (keyOfLine(text.substr(start, end - start), &lineKey) && lineKey == key) {
            // Only the line's content is replaced, and its own ending stays. For example,
            // "a=1\nb=2\n" with key b becomes "a=1\nb=\"x\"\n".
            return std::string(text.substr(0, start)) + std::string(newLine) +
                   std::string(text.substr(std::min(end, text.size())));
        }
        start = next;
    }
    std::string result(text);
    // A last line without an ending gets one first. For example, "a=1" becomes
    // "a=1\r\nb=\"x\"\r\n".
    if (!result.empty() && result.back() != '\n' && result.back() != '\r') result += ending;
    return result + std::string(newLine) + std::string(ending);
}

}  // namespace

bool writeConfigValue(const std::string& path, std::string_view key, std::string_view value) {
    // A key the reader would split, skip or cut differently is refused, since the written line
    // could not be found again under that key.
    if (key.find('=') != std::string_view::npos || hasLineBreakOrZero(key) ||
        (!key.empty() && key.front() == ';') || hasLineBreakOrZero(value)) {
        return false;
    }
    std::vector<uint8_t> bytes;
    // Only a short read stops the write. Any other result goes on with whatever bytes were read.
    if (platform::readWholeFile(path, &bytes) == platform::ReadFileResult::kShortRead) return false;
    // The mark is checked on the raw bytes because the text conversion drops it.
    const bool utf8Mark = startsWith(bytes, kUtf8ByteOrderMark);
    std::vector<char> text;
    appendTextAsUtf8(bytes, &text);
    // The value is written in quotes so the reader stores it as a string.
    const std::string newLine = std::string(key) + "=\"" + std::string(value) + "\"";
    std::string output = utf8Mark ? std::string(reinterpret_cast<const char*>(kUtf8ByteOrderMark), 3) : "";
    output += replaceOrAppend(std::string_view(text.data(), text.size()), key, newLine);
    return platform::replaceFileDurably(path, output.data(), output.size());
}
