// The script lexer: lines, words and the token stream (see lexer.h).
#include "script/lexer.h"

namespace {

// Bytes of value 32 or less separate words.
bool isSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }
// Inside a quoted run only control bytes end the word.
bool isControl(char c) { return static_cast<unsigned char>(c) < 32; }

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

}  // namespace

HoLineReader::HoLineReader(std::string_view text) : text_(text) {
    if (text_.starts_with(kUtf8Mark)) {
        text_.remove_prefix(kUtf8Mark.size());
    }
}

bool HoLineReader::next(std::string_view* line) {
    // A text that ends in a terminator gives no empty last line, because after "a\n" the position
    // already equals the size.
    if (position_ >= text_.size()) {
        return false;
    }
    const size_t start = position_;
    size_t end = start;
    while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') {
        ++end;
    }
    position_ = end;
    // Stepping over an optional '\r' and then an optional '\n' makes "\r\n" one terminator:
    // "a\r\nb" gives "a" and "b", while "a\n\rb" gives "a", an empty line and "b".
    if (position_ < text_.size() && text_[position_] == '\r') {
        ++position_;
    }
    if (position_ < text_.size() && text_[position_] == '\n') {
        ++position_;
    }
    *line = text_.substr(start, end - start);
    ++lineNumber_;
    return true;
}

// word:   char { char | quoted }
// quoted: '"' { byte >= 32 except '"' } [ '"' ]  |  "'" { byte >= 32 except "'" } [ "'" ]
bool HoWordReader::next(std::string_view* word) {
    const size_t size = line_.size();
    // Leading separators are skipped, so a line of only spaces gives no word.
    while (position_ < size && isSeparator(line_[position_])) {
        ++position_;
    }
    if (position_ >= size) {
        return false;
    }
    const size_t start = position_;
    while (position_ < size && !isSeparator(line_[position_])) {
        const char c = line_[position_++];
        if (c != '"' && c != '\'') {
            continue;
        }
        // A space inside the run does not end the word, and text after the closing quote stays in
        // it: x"a b"y is one word.
        while (position_ < size && line_[position_] != c && !isControl(line_[position_])) {
            ++position_;
        }
        // An unclosed run stops at the control byte, which the outer loop then treats as a
        // separator.
        if (position_ < size && line_[position_] == c) {
            ++position_;  // the closing quote belongs to the word
        }
    }
    *word = line_.substr(start, position_ - start);
    return true;
}

bool HoTokenStream::next(HoToken* token) {
    for (;;) {
        if (inLine_) {
            if (words_.next(&token->text)) {
                token->endOfLine = false;
                return true;
            }
            // Once a line has no more words, one end-of-line token is returned, so an empty line
            // still gives exactly one token; the next call loads the following line.
            inLine_ = false;
            token->text = "\n";
            token->endOfLine = true;
            return true;
        }
        std::string_view line;
        if (!lines_.next(&line)) {
            return false;
        }
        words_.reset(line);
        inLine_ = true;
    }
}
