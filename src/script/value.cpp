// The value rules: copying, comparison, truth, printing, rounding and reading
// numbers from text, with the per-type data they need.
#include "script/value.h"

#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "script/symbol.h"

namespace {

struct TypeInfo {
    const char* prefix;    // printed before an object's names
    const char* typeName;  // what `get_type` answers, or null
};

constexpr TypeInfo kTypeInfo[kValueTypeCount] = {
    {"", nullptr},                    // none
    {"", "number"},                   // number
    {"", "string"},                   // string
    {"$", "element"},                 // element
    {"~", "group"},                   // group
    {"+", "scene"},                   // scene
    {"^", "item"},                    // item
    {"*", "sound"},                   // sound
    {"&", "function"},                // function
    {"@", "task"},                    // task
    {"!", "signal"},                  // signal
    {"", nullptr},                    // reference
    {"variable:", "variable_ref"},    // variable_ref
    {"", nullptr},                    // local reference
    {"", nullptr},                    // block
    {"", "array"},                    // array
    {"", nullptr},                    // index expression
    {"", nullptr},                    // member expression
    {"", nullptr},                    // scoped expression
    {"", nullptr},                    // dynamic member expression
};

// Printers of the object types, installed by the subsystems that own the types.
HoValuePrinter gPrinters[kValueTypeCount] = {};

// A reference to a reference is followed this many times at most, so a cycle
// prints "?" instead of recursing forever.
constexpr int kMaxReferenceChain = 16;

size_t typeIndex(HoValueType type) {
    return static_cast<size_t>(type);
}

bool isKnownType(HoValueType type) {
    return typeIndex(type) < kValueTypeCount;
}

const HoValue* resolveReference(const HoValue* value) {
    for (int step = 0; value != nullptr && value->type == HoValueType::reference; ++step) {
        if (step == kMaxReferenceChain) {
            return nullptr;
        }
        value = static_cast<const HoValue*>(value->object);
    }
    return value;
}

// Whether a whole number of hundredths leaves hundredths over a whole number.
bool hasCents(double cents) {
    // Below 2^53 the integer remainder is exact and much cheaper than fmod.
    if (std::fabs(cents) < 9007199254740992.0) return static_cast<int64_t>(cents) % 100 != 0;
    return std::fmod(cents, 100.0) != 0.0;
}

// Whole numbers print without decimals, others with two. The test works on the
// number rounded to hundredths, so 7.004 prints as 7 and 2.5 as 2.50.
void printNumber(float x, std::string& text) {
    char buffer[64];
    const double cents = std::round(static_cast<double>(x) * 100.0);
    if (hasCents(cents)) {  // also taken by NaN and infinities
        std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(x));
        text += buffer;
        return;
    }
    const double whole = std::round(static_cast<double>(x));
    if (std::fabs(whole) >= 9.0e18) {
        std::snprintf(buffer, sizeof buffer, "%.0f", whole);
        text += buffer;
        return;
    }
    // Converts exactly, and -0 prints as 0. Whole numbers are by far the most
    // printed (counters, indices in made-up names), so they skip printf.
    const char* end =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(whole)).ptr;
    text.append(buffer, size_t(end - buffer));
}

// A number scaled for comparison: x·2048 truncated toward zero. Kept as a double,
// which holds every such value exactly, so numbers beyond the int64 range still
// order correctly; NaN counts as 0.
double comparisonKey(float x) {
    const double scaled = std::trunc(static_cast<double>(x) * 2048.0);
    return std::isnan(scaled) ? 0.0 : scaled;
}

template <typename T>
int sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

size_t skipDigits(std::string_view text, size_t position) {
    while (position < text.size() && isDigit(text[position])) {
        ++position;
    }
    return position;
}

}  // namespace

const HoValue* emptyStringValue() {
    static const HoValue* const value = &intern("")->asValue;
    return value;
}

void copyValue(HoValue* destination, const HoValue* source) {
    if (destination == nullptr || destination == source) {
        return;
    }
    *destination = source != nullptr ? *source : kNoneValue;
}

int compareValues(const HoValue* a, const HoValue* b) {
    if (a == nullptr) {
        a = &kNoneValue;
    }
    if (b == nullptr) {
        b = &kNoneValue;
    }
    if (a->type != HoValueType::number && b->type != HoValueType::number) {
        // As addresses, null sorts below every object, which makes any value with
        // an object true.
        return sign(reinterpret_cast<uintptr_t>(a->object),
                    reinterpret_cast<uintptr_t>(b->object));
    }
    return sign(comparisonKey(a->number), comparisonKey(b->number));
}

bool isTrue(const HoValue* value) {
    return compareValues(value, &kNoneValue) > 0;
}

void printValue(const HoValue* value, std::string& text) {
    value = resolveReference(value);
    if (value == nullptr || value->type == HoValueType::none || !isKnownType(value->type)) {
        text += '?';
        return;
    }
    if (value->type == HoValueType::number) {
        printNumber(value->number, text);
        return;
    }
    if (value->type == HoValueType::string) {
        if (const auto* symbol = static_cast<const HoSymbol*>(value->object)) {
            text.append(symbol->name, static_cast<size_t>(symbol->length));
        }
        return;
    }
    if (const HoValuePrinter printer = gPrinters[typeIndex(value->type)]) {
        printer(*value, text);
    } else {
        text += kTypeInfo[typeIndex(value->type)].prefix;
    }
}

bool setValuePrinter(HoValueType type, HoValuePrinter printer) {
    const bool printedHere = type == HoValueType::none || type == HoValueType::number ||
                             type == HoValueType::string || type == HoValueType::reference;
    if (printedHere || !isKnownType(type)) {
        return false;
    }
    gPrinters[typeIndex(type)] = printer;
    return true;
}

const char* valuePrefix(HoValueType type) {
    return isKnownType(type) ? kTypeInfo[typeIndex(type)].prefix : "";
}

HoSymbol* typeNameSymbol(HoValueType type) {
    static const auto names = [] {
        std::array<HoSymbol*, kValueTypeCount> symbols{};
        for (size_t i = 0; i < symbols.size(); ++i) {
            symbols[i] = intern(kTypeInfo[i].typeName);  // null name: null symbol
        }
        return symbols;
    }();
    return isKnownType(type) ? names[typeIndex(type)] : nullptr;
}

int32_t roundToInt(float x) {
    if (std::isnan(x)) {
        return 0;
    }
    // In double the half is added exactly, so 0.49999997 does not round up.
    const double shifted = x > 0.0f ? x + 0.5 : x - 0.5;
    if (shifted >= 2147483648.0) {
        return INT32_MAX;
    }
    if (shifted <= -2147483649.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(shifted);
}

float numberFromText(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    const size_t start = negative ? 1 : 0;
    const size_t integerEnd = skipDigits(text, start);
    size_t end = integerEnd;
    if (end < text.size() && text[end] == '.') {
        end = skipDigits(text, end + 1);
    }
    const std::string_view digits = text.substr(start, end - start);
    if (digits.find_first_of("0123456789") == std::string_view::npos) {
        return 0.0f;
    }
    float magnitude = 0.0f;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(),
                                        magnitude, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large when a non-zero digit stands before the point, else too small.
        const std::string_view integer = text.substr(start, integerEnd - start);
        const bool tooLarge = integer.find_first_not_of('0') != std::string_view::npos;
        magnitude = tooLarge ? FLT_MAX : 0.0f;
    }
    return negative ? -magnitude : magnitude;
}
