// Reading input scripts: each line is a frame, an action word and the action's
// operands, checked for their form first and their range second.
#include "input_script.h"

#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "tool_command.h"

namespace {

// What follows an action word.
enum class Operands { kPosition, kKeyCode, kCharacter, kNone };

// One row of the action table: the word as written, the operand form that must follow it and the
// event kind the line records.
struct InputWord {
    const char* word;
    Operands operands;
    InputEvent::Kind kind;
    // Whether the action ends by itself in the next frame, and with what.
    bool endsNextFrame;
    // Read only when endsNextFrame is set; the other rows repeat their own kind here.
    InputEvent::Kind end;
};

// A click on frame 10 records kPress on frame 10 and kRelease on frame 11, and "key" likewise
// records key down then key up, while press, release, move, char and the focus words record a
// single event.
constexpr InputWord kInputWords[] = {
    {"click", Operands::kPosition, InputEvent::kPress, true, InputEvent::kRelease},
    {"rclick", Operands::kPosition, InputEvent::kRightPress, true, InputEvent::kRightRelease},
    {"press", Operands::kPosition, InputEvent::kPress, false, InputEvent::kPress},
    {"release", Operands::kPosition, InputEvent::kRelease, false, InputEvent::kRelease},
    {"move", Operands::kPosition, InputEvent::kMove, false, InputEvent::kMove},
    {"key", Operands::kKeyCode, InputEvent::kKeyDown, true, InputEvent::kKeyUp},
    {"char", Operands::kCharacter, InputEvent::kCharacter, false, InputEvent::kCharacter},
    {"focus-out", Operands::kNone, InputEvent::kFocusOut, false, InputEvent::kFocusOut},
    {"focus-in", Operands::kNone, InputEvent::kFocusIn, false, InputEvent::kFocusIn},
};

// Returned for every form fault: an unknown or missing action word, the wrong number of operands,
// a badly written operand, or a frame word with trailing characters.
const char kMalformed[] =
    "expected 'FRAME click|rclick|press|release|move X Y', 'FRAME key CODE', "
    "'FRAME char U+XXXX' or 'FRAME focus-out|focus-in'";

// The pointer may leave the screen, but a position this far off stays far from
// the limits of the integer arithmetic it meets once sampled.
constexpr int32_t kCoordinateLimit = 1000000;
// Engine key code 0 is "no key" and always reads as up.
constexpr int32_t kFirstKeyCode = 1, kLastKeyCode = 102;
constexpr int32_t kLastCodePoint = 0x10FFFF;

// Exact, case-sensitive match. A line holding only a frame has an empty action, finds nothing and
// is refused as malformed.
const InputWord* findInputWord(const std::string& word) {
    for (const InputWord& entry : kInputWords) {
        if (word == entry.word) return &entry;
    }
    return nullptr;
}

// hasOperandForm compares against this count first, so extra or missing words fail before any word
// is parsed.
size_t operandCount(Operands operands) {
    switch (operands) {
        case Operands::kPosition:
            return 2;
        case Operands::kKeyCode:
        case Operands::kCharacter:
            return 1;
        case Operands::kNone:
            break;
    }
    return 0;
}

// A decimal number as the stream reads one: an optional sign, digits with an
// optional point (at least one digit), an optional exponent.
bool isDecimalNumber(const std::string& word) {
    // For "-1.5e3": the sign is skipped, then "1", the point and "5" make a mantissa of 2 digits,
    // and "e3" is the exponent. "." fails for lack of digits, "1e" for an empty exponent, and
    // words such as "inf" or "nan" fail although strtof would read them.
    size_t i = word.size() > 0 && (word[0] == '+' || word[0] == '-') ? 1 : 0;
    // Advances the shared index past a run of digits and returns the run's length.
    const auto digits = [&] {
        const size_t from = i;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i;
        return i - from;
    };
    size_t mantissa = digits();
    if (i < word.size() && word[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == word.size();
}

// An empty range is refused, so an empty key code fails. The cast to unsigned char keeps isdigit
// and isxdigit defined for bytes above 127.
bool isDigits(const std::string& word, size_t from, size_t to, bool hex) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (!(hex ? std::isxdigit(c) : std::isdigit(c))) return false;
    }
    return true;
}

// "U+" and 4 to 6 hexadecimal digits.
bool isCodePointWord(const std::string& word) {
    // A length of 6 to 8 means 4 to 6 digits after the prefix: "U+0041" passes and "U+41" does
    // not. The digits may be lowercase, but the prefix must be "U+".
    return word.size() >= 6 && word.size() <= 8 && word.compare(0, 2, "U+") == 0 &&
           isDigits(word, 2, word.size(), true);
}

// Checks form only, so a badly written line gets the malformed message rather than a range
// message; readOperands checks the values later.
bool hasOperandForm(Operands operands, const std::vector<std::string>& words) {
    if (words.size() != operandCount(operands)) return false;
    switch (operands) {
        case Operands::kPosition:
            return isDecimalNumber(words[0]) && isDecimalNumber(words[1]);
        case Operands::kKeyCode:
            // Digits only, with no sign: "-3" is malformed rather than out of range.
            return isDigits(words[0], 0, words[0].size(), false);
        case Operands::kCharacter:
            return isCodePointWord(words[0]);
        case Operands::kNone:
            break;
    }
    return true;
}

std::string rangeText(int64_t low, int64_t high) {
    return " is out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")";
}

// The operands of a well-formed line into `event`; the reason when one is out of
// range.
std::string readOperands(Operands operands, const std::vector<std::string>& words,
                         InputEvent* event) {
    if (operands == Operands::kPosition) {
        float* position[2] = {&event->x, &event->y};
        for (int i = 0; i < 2; ++i) {
            *position[i] = std::strtof(words[i].c_str(), nullptr);
            // The negated comparison also refuses NaN, and a value too large for a float becomes
            // infinity, which fails here too.
            if (!(std::fabs(*position[i]) <= float(kCoordinateLimit))) {
                return std::string(i == 0 ? "X " : "Y ") + words[i] +
                       rangeText(-kCoordinateLimit, kCoordinateLimit);
            }
        }
    } else if (operands == Operands::kKeyCode) {
        int64_t code = -1;
        // Any word that parseCount does not accept is reported with the same range message as a
        // code outside 1 to 102.
        if (!parseCount(words[0], &code) || code < kFirstKeyCode || code > kLastKeyCode) {
            return "key code " + words[0] + rangeText(kFirstKeyCode, kLastKeyCode);
        }
        event->code = int32_t(code);
    } else if (operands == Operands::kCharacter) {
        // The form check allows at most six hex digits, so the value stays within 0xFFFFFF and
        // strtol cannot overflow. "U+0000" falls below 1 and "U+D800" is a surrogate, so both are
        // refused.
        const long code = std::strtol(words[0].c_str() + 2, nullptr, 16);
        if (code < 1 || code > kLastCodePoint || (code >= 0xD800 && code <= 0xDFFF)) {
            return "character " + words[0] + " is out of range (U+0001 to U+10FFFF, " +
                   "surrogates U+D800 to U+DFFF excluded)";
        }
        event->code = int32_t(code);
    }
    return {};
}

// One line's frame, action and operands into `events`; the reason when the line
// is refused.
std::string readInputLine(const std::string& first, std::istringstream& words,
                          InputScript* events) {
    char* end = nullptr;
    // errno is reset so that ERANGE afterwards reports this call alone.
    errno = 0;
    const long long frame = std::strtoll(first.c_str(), &end, 10);
    const bool frameOverflows = errno == ERANGE;
    std::string action;
    std::vector<std::string> operands;
    for (std::string word; words >> word;) operands.push_back(word);
    if (!operands.empty()) {
        action = operands.front();
        operands.erase(operands.begin());
    }
    const InputWord* known = findInputWord(action);
    // The frame's form is checked before its range: "12x" is malformed, while "0" is out of range.
    if (*end != '\0' || known == nullptr || !hasOperandForm(known->operands, operands)) {
        return kMalformed;
    }
    if (frameOverflows || frame < 1 || frame > kLastInputFrame) {
        return "frame " + first + rangeText(1, kLastInputFrame);
    }
    InputEvent event{known->kind};
    if (std::string reason = readOperands(known->operands, operands, &event); !reason.empty()) {
        return reason;
    }
    events->emplace(frame, event);
    if (known->endsNextFrame) {
        // The closing event keeps the operands of the opening one: the release comes at the same X
        // Y, and the key up has the same code.
        event.kind = known->end;
        events->emplace(frame + 1, event);
    }
    return {};
}

}  // namespace

// Lines are numbered from 1, with blank and comment lines counted, so the line in an error message
// is the line of the file. Reading stops at the first refused line, but events already added stay
// in `events`.
bool readInputScript(const std::string& path, InputScript* events, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!readFileWhole(path, kMaxInputFileBytes, "an input file", &bytes, error)) return false;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    for (int32_t number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string first;
        // Only a first word starting with '#' makes a comment. A '#' later in a line becomes an
        // operand, and the line then fails the operand count.
        if (!(words >> first) || first[0] == '#') continue;
        const std::string reason = readInputLine(first, words, events);
        if (!reason.empty()) {
            *error = path + ", line " + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    return true;
}
