// The script lexer: lines of a source text, words of a line, and the token stream
// the parser reads (every word in order, one end-of-line token after each line).
//
// Nothing here copies or changes the text: tokens are views into it, so the text
// must outlive the readers and the tokens they hand out. Lines end at "\r", "\n"
// or "\r\n"; words are separated by bytes of value 32 or less; a double or single
// quote inside a word opens a run that may hold spaces and ends at the matching
// quote (or, unclosed, just before the next control byte). Bytes of 128 and above
// are ordinary word characters, and a NUL byte is a control byte like any other.
// A UTF-8 byte-order mark opening the text is not part of it.
#pragma once

#include <cstdint>
#include <string_view>

// Splits a text into lines. The first line taken is line 1.
class HoLineReader {
public:
    // A UTF-8 byte-order mark at the start of the text is skipped: editors add it
    // silently, and left in place it would glue itself to the first word.
    explicit HoLineReader(std::string_view text);

    // The next line without its terminator; false after the last line.
    bool next(std::string_view* line);
    // The number of the line last taken (0 before the first).
    int32_t lineNumber() const { return lineNumber_; }

private:
    std::string_view text_;
    size_t position_ = 0;
    int32_t lineNumber_ = 0;
};

// Splits one line into words.
class HoWordReader {
public:
    void reset(std::string_view line) {
        line_ = line;
        position_ = 0;
    }
    // The next word; false when the line has no more.
    bool next(std::string_view* word);

private:
    std::string_view line_;
    size_t position_ = 0;
};

struct HoToken {
    std::string_view text;    // the word, or "\n" for an end-of-line token
    bool endOfLine = false;
};

// Every word of every line, each line closed by an end-of-line token.
class HoTokenStream {
public:
    explicit HoTokenStream(std::string_view text) : lines_(text) {}

    // The next token; false at the end of the text.
    bool next(HoToken* token);
    // The line of the token last taken.
    int32_t lineNumber() const { return lines_.lineNumber(); }

private:
    HoLineReader lines_;
    HoWordReader words_;
    bool inLine_ = false;
};
