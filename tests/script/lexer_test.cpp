// Tests of the script lexer: line splitting, word splitting with quoted runs, and
// the token stream with its end-of-line tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/lexer.h"

namespace {

// The stream as one text: words separated by '|', end-of-line tokens as '$'.
std::string tokensOf(std::string_view text) {
    HoTokenStream stream(text);
    HoToken token;
    std::string out;
    while (stream.next(&token)) {
        out += token.endOfLine ? std::string("$") : std::string(token.text) + "|";
    }
    return out;
}

TEST(Lexer, TokenStreamSplitsWordsAndLines) {
    const struct {
        std::string_view text;
        const char* tokens;
    } cases[] = {
        {"", ""},
        {"set #a 5", "set|#a|5|$"},
        {"set #a 5\n", "set|#a|5|$"},
        {"a\nb", "a|$b|$"},
        {"a\r\nb\rc\n\nd", "a|$b|$c|$$d|$"},
        {"  \t a  \t b \x01 c", "a|b|c|$"},
        {"\n\n", "$$"},
        {"if #a = 1 { set #b 2 }", "if|#a|=|1|{|set|#b|2|}|$"},
        {"set #s \"a b  c\" x", "set|#s|\"a b  c\"|x|$"},
        {"x'a b'y z", "x'a b'y|z|$"},
        {"say \"open end", "say|\"open end|$"},          // unclosed at the end of the line
        {"say \"cut\there x", "say|\"cut|here|x|$"},    // unclosed before a control byte
        {"\"a\"\"b c\"", "\"a\"\"b c\"|$"},
        {"'\"' x", "'\"'|x|$"},                          // one quote kind inside the other
        {std::string_view("a\0b", 3), "a|b|$"},          // NUL is a control byte
        {"\xC3\xA9t\xC3\xA9 \xFF", "\xC3\xA9t\xC3\xA9|\xFF|$"},  // high bytes are word bytes
        {"\xEF\xBB\xBFset #a 5", "set|#a|5|$"},                 // a leading UTF-8 mark is dropped
        {"a \xEF\xBB\xBF", "a|\xEF\xBB\xBF|$"},                  // elsewhere it is a word
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokensOf(c.text), c.tokens) << c.text;
    }
}

TEST(Lexer, LineNumbersCountEveryTerminator) {
    HoTokenStream stream("a\r\n\nb c\rd");
    HoToken token;
    std::vector<std::pair<std::string, int>> seen;
    while (stream.next(&token)) {
        if (!token.endOfLine) seen.emplace_back(std::string(token.text), stream.lineNumber());
    }
    const std::vector<std::pair<std::string, int>> expected = {
        {"a", 1}, {"b", 3}, {"c", 3}, {"d", 4}};
    EXPECT_EQ(seen, expected);
}

TEST(Lexer, LongLinesAreOneWordEach) {
    const std::string word(1 << 20, 'x');
    const std::string text = word + " " + word + "\n\"" + word;
    HoTokenStream stream(text);
    HoToken token;
    std::vector<size_t> sizes;
    while (stream.next(&token)) {
        sizes.push_back(token.endOfLine ? 0 : token.text.size());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{word.size(), word.size(), 0, word.size() + 1, 0}));
}

}  // namespace
