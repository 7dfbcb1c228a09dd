// Tagged values of the script language: the type codes, the value cell, and the
// rules for copying, comparing, testing and printing values.
//
// A HoValue is a small cell copied by value: a type word (the type code and the
// transient mark, which is not part of the value and is never copied), a number
// and an object pointer. Only numbers use `number`; every other type as created holds 0.0 there
// and keeps whatever a command that changes only the type left behind. `object` is
// null for none and numbers, a HoSymbol for strings, and for every other type the
// game object, variable or compiled node the value refers to. The type decides
// what `object` points at; nothing else is recorded, so code must check the type
// before casting `object`. Values never own what they point at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct HoSymbol;

// The type codes. Their numbers are stored in compiled code and saved games: never
// renumber them.
enum class HoValueType : uint8_t {
    none = 0,
    number = 1,
    string = 2,                    // object: HoSymbol
    element = 3,
    group = 4,
    scene = 5,
    item = 6,
    sound = 7,
    function = 8,
    task = 9,
    signal = 10,
    reference = 11,                // object: the HoValue it stands for (compiled code)
    variableRef = 12,              // object: a script variable
    localReference = 13,           // compiled code only
    block = 14,                    // compiled code only
    array = 15,                    // object: the variable that owns the array
    indexExpression = 16,          // compiled code only
    memberExpression = 17,         // compiled code only
    scopedExpression = 18,         // compiled code only
    dynamicMemberExpression = 19,  // compiled code only
};

inline constexpr int kValueTypeCount = 20;

// The type word of a value cell: the type code and, beside it, the transient mark
// that saving uses (set on every cell that exists when the game starts; a saved
// game holds only cells without it). The mark is not part of the value: copying a
// type word copies only the code, and every assignment, whether of a whole value
// or of a type, clears the mark of the cell written. So any write to a cell
// clears its mark, and only markTransient sets it.
class HoValueTypeWord {
public:
    constexpr HoValueTypeWord() = default;
    constexpr HoValueTypeWord(HoValueType code) : code_(code) {}
    constexpr HoValueTypeWord(const HoValueTypeWord& other) : code_(other.code_) {}
    constexpr HoValueTypeWord& operator=(const HoValueTypeWord& other) {
        code_ = other.code_;
        transient_ = false;
        return *this;
    }
    constexpr HoValueTypeWord& operator=(HoValueType code) {
        code_ = code;
        transient_ = false;
        return *this;
    }
    constexpr operator HoValueType() const { return code_; }
    constexpr HoValueType code() const { return code_; }
    // The code as a number (the byte stored in compiled code and saved games).
    constexpr uint8_t number() const { return static_cast<uint8_t>(code_); }

    constexpr bool isTransient() const { return transient_; }
    constexpr void markTransient(bool transient = true) { transient_ = transient; }

private:
    HoValueType code_ = HoValueType::none;
    bool transient_ = false;
};

// The type word occupies the first 32-bit word: its low byte is the type, the
// next byte the transient mark.
struct HoValue {
    HoValueTypeWord type = HoValueType::none;
    float number = 0.0f;
    void* object = nullptr;
};

// The none value: read wherever a value is missing. Never written.
inline constexpr HoValue kNoneValue{};

// A number value.
inline HoValue numberValue(float number) { return HoValue{HoValueType::number, number, nullptr}; }
// The value's number, or `fallback` when it holds no number.
inline float numberOr(const HoValue& value, float fallback) {
    return value.type == HoValueType::number ? value.number : fallback;
}
// The symbol of a string value; null for anything else (and for null).
inline HoSymbol* symbolOf(const HoValue* value) {
    return value != nullptr && value->type == HoValueType::string
               ? static_cast<HoSymbol*>(value->object)
               : nullptr;
}

// The string value of the empty name; returned by failed text operations. Valid
// for the life of the program.
const HoValue* emptyStringValue();

// Copies `source` into `destination`; a null source copies none. Copying a value
// onto itself and a null destination do nothing.
void copyValue(HoValue* destination, const HoValue* source);

// Orders two values for conditions: -1, 0 or +1. A null operand counts as none.
// When neither is a number, values are equal exactly when their objects are the
// same (the order of unequal ones means nothing). Otherwise both numbers, scaled by
// 2048 and truncated, are compared, so numbers closer than 1/2048 may be equal.
int compareValues(const HoValue* a, const HoValue* b);

// A condition without an operator: true when the value compares above none.
bool isTrue(const HoValue* value);

// Appends the printed form of `value` to `text` (null and none print "?").
void printValue(const HoValue* value, std::string& text);

// Prints the object of a value of one object type (element, scene, task, ...).
// The subsystem that defines the type registers it; until then such values print
// as their type's prefix alone.
using HoValuePrinter = void (*)(const HoValue& value, std::string& text);

// Installs the printer of an object type (3 to 10, 12, 15 and the compiled-code
// types). Returns false, changing nothing, for none, number, string and reference,
// whose printing is fixed here.
bool setValuePrinter(HoValueType type, HoValuePrinter printer);

// The prefix a value of `type` prints before its names ("$" for elements, "+" for
// scenes, ...); empty for types without one.
const char* valuePrefix(HoValueType type);

// The name `get_type` gives a type ("number", "string", ...), or null for none and
// the types scripts never see.
HoSymbol* typeNameSymbol(HoValueType type);

// Rounds half away from zero, saturating at the int32 range; NaN gives 0.
int32_t roundToInt(float x);

// Reads a number from text the way `set_number` does: an optional "-", decimal
// digits, an optional "." and fraction digits, stopping at the first other
// character. Text with no digits gives 0; magnitudes beyond the float range
// saturate at the largest float.
float numberFromText(std::string_view text);
