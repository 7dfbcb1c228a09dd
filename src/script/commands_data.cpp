// The data commands: arithmetic on number variables, texts, arrays, diagnostic
// output and localized texts.
//
// The first operand is the target and is evaluated for writing; a command whose
// target is absent does nothing. Arithmetic always leaves a number in the target
// and takes the target's number field as its left operand whatever its type was.
// Texts are interned symbols: a new text is built in the runtime's reusable
// buffer and interned once.
#include <cmath>
#include <cstring>

#include "script/commands.h"
#include "script/runtime.h"
#include "script/symbol.h"

namespace {

// Sin and cos multiply by this to take degrees; get_angle divides by it to give degrees back.
// Example: sin of 90 gives 90 * pi / 180 = pi / 2, and the sine of that is 1.
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
// Divisors closer to zero than this give 0.
constexpr float kSmallestDivisor = 0.0001f;

// Overwrites the type, number and object together, so whatever the target held before is replaced
// by a plain number.
void storeNumber(HoValue* target, float number) {
    *target = HoValue{HoValueType::number, number, nullptr};
}

// Narrows a double result, such as the floor in set_random, to the float that a value holds.
void storeNumber(HoValue* target, double number) { storeNumber(target, float(number)); }

// Uses the symbol's stored length rather than scanning for a NUL.
std::string_view textOf(const HoSymbol* symbol) {
    return std::string_view(symbol->name, size_t(symbol->length));
}

// When interning gives no symbol, the target still becomes a text: the empty one.
void storeText(HoValue* target, std::string_view text) {
    HoSymbol* symbol = intern(text);
    copyValue(target, symbol != nullptr ? &symbol->asValue : emptyStringValue());
}

// target = f(target, n) for the binary arithmetic commands.
template <typename Operation>
void updateNumber(HoScript* script, HoValue* operands, float fallback, Operation operation) {
    // The target is evaluated for writing before the operand is read. Add, sub and mul pass 0 as
    // the fallback; the division commands pass 1.
    HoValue* target = evaluate(script, &operands[0], true);
    if (target == nullptr) {
        return;
    }
    const float n = numberParameter(script, &operands[1], fallback);
    // The old number field is the left side. Example: with x = 2, "add x 5" stores 7.
    storeNumber(target, operation(target->number, n));
}

// target = f(x) for the one-operand functions.
template <typename Function>
void storeFunction(HoScript* script, HoValue* operands, float fallback, Function function) {
    HoValue* target = evaluate(script, &operands[0], true);
    if (target != nullptr) {
        storeNumber(target, function(numberParameter(script, &operands[1], fallback)));
    }
}

// The printed forms of operands[first..count), separated by `separator` (or not),
// skipping none operands when asked; built in the runtime's text buffer.
const std::string& printedParts(HoScript* script, HoValue* operands, int32_t first,
                                int32_t count, bool spaced, bool skipNone) {
    // The shared runtime buffer is cleared here. The returned reference holds only until the
    // buffer is next used, and set_char uses it too.
    std::string& text = script->runtime->textBuffer;
    text.clear();
    for (int32_t i = first; i < count; ++i) {
        const HoValue* value = evaluate(script, &operands[i], false);
        if (skipNone && (value == nullptr || value->type == HoValueType::none)) {
            continue;
        }
        // The separator goes before every part after the first operand index. A skipped none
        // operand leaves no part, but a later part still gets its separator.
        if (spaced && i > first) {
            text += ' ';
        }
        printValue(value, text);
    }
    return text;
}

}  // namespace

// ---- Numbers ----

void commandSet(HoScript* script, HoValue* operands, int32_t count) {
    HoValue* target = evaluate(script, &operands[0], true);
    if (target != nullptr) {
        // Set copies the value whatever its type, unlike the arithmetic commands, which store only
        // numbers.
        copyValue(target, evaluate(script, &operands[1], false));
    }
}

void commandAdd(HoScript* script, HoValue* operands, int32_t count) {
    updateNumber(script, operands, 0.0f, [](float a, float n) { return a + n; });
}

void commandSub(HoScript* script, HoValue* operands, int32_t count) {
    updateNumber(script, operands, 0.0f, [](float a, float n) { return a - n; });
}

void commandMul(HoScript* script, HoValue* operands, int32_t count) {
    updateNumber(script, operands, 0.0f, [](float a, float n) { return a * n; });
}

void commandDiv(HoScript* script, HoValue* operands, int32_t count) {
    updateNumber(script, operands, 1.0f, [](float a, float n) {
        // A divisor of 0.00005 is below the limit, so the target becomes 0 rather than an
        // infinity.
        return std::fabs(n) < kSmallestDivisor ? 0.0f : a / n;
    });
}

void commandIdiv(HoScript* script, HoValue* operands, int32_t count) {
    updateNumber(script, operands, 1.0f, [](float a, float n) {
        // Truncates toward zero: -7 idiv 2 is -3.5, which becomes -3.
        return std::fabs(n) < kSmallestDivisor ? 0.0f : std::trunc(a / n);
    });
}

void commandImod(HoScript* script, HoValue* operands, int32_t count) {
    updateNumber(script, operands, 1.0f, [](float a, float n) {
        // The remainder takes the dividend's sign: -7 imod 2 is -7 - 2 * (-3) = -1.
        return std::fabs(n) < kSmallestDivisor ? 0.0f : a - n * std::trunc(a / n);
    });
}

void commandSqrt(HoScript* script, HoValue* operands, int32_t count) {
    storeFunction(script, operands, 0.0f, [](float x) { return std::sqrt(x); });
}

void commandPow(HoScript* script, HoValue* operands, int32_t count) {
    // Unlike add, pow ignores the target's old value: the target becomes operand 1 raised to
    // operand 2.
    HoValue* target = evaluate(script, &operands[0], true);
    if (target != nullptr) {
        storeNumber(target, std::pow(numberParameter(script, &operands[1], 0.0f),
                                     numberParameter(script, &operands[2], 0.0f)));
    }
}

void commandSin(HoScript* script, HoValue* operands, int32_t count) {
    storeFunction(script, operands, 0.0f, [](float x) { return std::sin(x * kDegreesToRadians); });
}

void commandCos(HoScript* script, HoValue* operands, int32_t count) {
    storeFunction(script, operands, 1.0f, [](float x) { return std::cos(x * kDegreesToRadians); });
}

void commandGetAngle(HoScript* script, HoValue* operands, int32_t count) {
    HoValue* target = evaluate(script, &operands[0], true);
    if (target != nullptr) {
        const float x = numberParameter(script, &operands[1], 1.0f);
        const float y = numberParameter(script, &operands[2], 0.0f);
        // The angle is negated. Example: x = 0 and y = 1 give atan2 = pi / 2, which is stored as
        // -90; x = 1 and y = 0 give 0.
        storeNumber(target, std::atan2(y, x) * (-1.0f / kDegreesToRadians));
    }
}

void commandGetDistance(HoScript* script, HoValue* operands, int32_t count) {
    HoValue* target = evaluate(script, &operands[0], true);
    const HoValue* a = evaluate(script, &operands[1], false);
    const HoValue* b = evaluate(script, &operands[2], false);
    // A distance is measured only between two elements. If either operand is anything else, the
    // target keeps its value.
    if (target == nullptr || a == nullptr || b == nullptr || a->type != HoValueType::element ||
        b->type != HoValueType::element) {
        return;
    }
    float ax = 0, ay = 0, bx = 0, by = 0;
    HoScriptHost* host = script->runtime->host;
    // The host supplies both positions. If either position cannot be given, the target is left
    // unchanged.
    if (host->elementPosition(*a, &ax, &ay) && host->elementPosition(*b, &bx, &by)) {
        storeNumber(target, std::hypot(bx - ax, by - ay));
    }
}

void commandSetRandom(HoScript* script, HoValue* operands, int32_t count) {
    HoScriptRuntime* runtime = script->runtime;
    // The error is only reported; the random number is still drawn and stored.
    if (runtime->initFlag) {
        runtime->reportError(script, nullptr, "SET_RANDOM INSIDE INIT");
    }
    HoValue* target = evaluate(script, &operands[0], true);
    if (target == nullptr) {
        return;
    }
    // Worked bounds, for uniform() in [0, 1): low 1 and high 3 give floor(2.99 * u + 1), which
    // lies in 1..3. The 0.99 lets the high bound itself be drawn.
    const double low = intParameter(script, &operands[1], 0);
    const double high = intParameter(script, &operands[2], 0);
    // Rounded down, not toward zero: below zero, truncating would never give the
    // low bound and would give 0 twice as often as any other value.
    storeNumber(target, std::floor((high - low + 0.99) * runtime->uniform() + low));
}

void commandSetNumber(HoScript* script, HoValue* operands, int32_t count) {
    HoValue* target = evaluate(script, &operands[0], true);
    if (target == nullptr) {
        return;
    }
    const HoValue* value = evaluate(script, &operands[1], false);
    // A number is kept and a text is parsed by numberFromText. Anything else, including an absent
    // value, gives 0.
    if (value != nullptr && value->type == HoValueType::number) {
        storeNumber(target, value->number);
    } else if (const HoSymbol* text = symbolOf(value)) {
        storeNumber(target, numberFromText(textOf(text)));
    } else {
        storeNumber(target, 0.0f);
    }
}

void commandRound(HoScript* script, HoValue* operands, int32_t count) {
    storeFunction(script, operands, 0.0f, [](float x) { return float(roundToInt(x)); });
}

void commandGetType(HoScript* script, HoValue* operands, int32_t count) {
    HoValue* target = evaluate(script, &operands[0], true);
    if (target == nullptr) {
        return;
    }
    const HoValue* value = evaluate(script, &operands[1], false);
    const HoSymbol* name = typeNameSymbol(value != nullptr ? value->type.code() : HoValueType::none);
    copyValue(target, name != nullptr ? &name->asValue : nullptr);
}

// ---- Texts and arrays ----

void commandSetStr(HoScript* script, HoValue* operands, int32_t count) {
    HoValue* target = evaluate(script, &operands[0], true);
    if (target != nullptr) {
        // Operands from the second on are joined with no separator, and none operands are left
        // out.
        storeText(target, printedParts(script, operands, 1, count, false, true));
    }
}

void commandStrCmp(HoScript* script, HoValue* operands, int32_t count) {
    HoValue* target = evaluate(script, &operands[0], true);
    const HoSymbol* a = symbolOf(evaluate(script, &operands[1], false));
    const HoSymbol* b = symbolOf(evaluate(script, &operands[2], false));
    // When either operand is not a text, the target keeps its old value.
    if (target == nullptr || a == nullptr || b == nullptr) {
        return;
    }
    // Byte-wise as unsigned characters, which is how string_view compares.
    const int order = textOf(a).compare(textOf(b));
    // Only the sign of the comparison is kept, so the target is always -1, 0 or 1.
    storeNumber(target, order < 0 ? -1.0f : order > 0 ? 1.0f : 0.0f);
}

void commandGetChar(HoScript* script, HoValue* operands, int32_t count) {
    HoValue* target = evaluate(script, &operands[0], true);
    if (target == nullptr) {
        return;
    }
    const HoSymbol* text = symbolOf(evaluate(script, &operands[1], false));
    const int32_t position = intParameter(script, &operands[2], 0);
    // Positions count from 1. Example: in "abc", position 3 gives the code of 'c', while positions
    // 0 and 4 give 0. The cast to uint8_t keeps codes within 0..255.
    const bool inside = text != nullptr && position >= 1 && position <= text->length;
    storeNumber(target, inside ? float(uint8_t(text->name[position - 1])) : 0.0f);
}

void commandSetChar(HoScript* script, HoValue* operands, int32_t count) {
    HoValue* target = evaluate(script, &operands[0], true);
    // The target itself must already hold a text. A new text is built from it and stored back.
    const HoSymbol* text = symbolOf(target);
    if (text == nullptr) {
        return;
    }
    const int32_t position = intParameter(script, &operands[1], 0);
    const int32_t code = intParameter(script, &operands[2], 0);
    // Position length + 1 is allowed, so a character can be appended to the end.
    if (code < 0 || code > 255 || position < 1 || position > text->length + 1) {
        return;
    }
    std::string& buffer = script->runtime->textBuffer;
    buffer.assign(textOf(text));
    if (code == 0) {
        // Example: "abc" with position 2 and code 0 becomes "a".
        buffer.resize(size_t(position - 1));  // a text ends at its first NUL
    } else if (position == text->length + 1) {
        buffer += char(code);
    } else {
        buffer[size_t(position - 1)] = char(code);
    }
    // The edited copy is interned as a new text and replaces the target's value. The old symbol is
    // left as it was.
    storeText(target, buffer);
}

void commandClear(HoScript* script, HoValue* operands, int32_t count) {
    const HoValue* value = evaluate(script, &operands[0], false);
    // Clear acts only on an array variable. Any other operand makes it do nothing.
    if (value != nullptr && value->type == HoValueType::array && value->object != nullptr) {
        if (HoArray* array = static_cast<HoVariable*>(value->object)->array) {
            array->clear();
        }
    }
}

// ---- Output ----

void commandPrint(HoScript* script, HoValue* operands, int32_t count) {
    // Parts are separated by spaces, and none operands are printed too, unlike in set_str.
    script->runtime->print(printedParts(script, operands, 0, count, true, false));
}

void commandError(HoScript* script, HoValue* operands, int32_t count) {
    const std::string& text = printedParts(script, operands, 0, count, true, false);
    // The text is passed as an argument to "%s", so any percent signs in it are printed as they
    // are, not read as format directives.
    script->runtime->reportError(script, nullptr, "%s", text.c_str());
}

// ---- Localized texts ----

void commandHasLocalText(HoScript* script, HoValue* operands, int32_t count) {
    HoValue* target = evaluate(script, &operands[0], true);
    HoSymbol* key = symbolOf(evaluate(script, &operands[1], false));
    if (target != nullptr) {
        // The target gets 1 when the host knows the key and 0 otherwise. A key that is not a text
        // counts as not found.
        const bool found = key != nullptr && script->runtime->host->localText(key) != nullptr;
        storeNumber(target, found ? 1.0f : 0.0f);
    }
}

void commandGetLocalText(HoScript* script, HoValue* operands, int32_t count) {
    HoValue* target = evaluate(script, &operands[0], true);
    HoSymbol* key = symbolOf(evaluate(script, &operands[1], false));
    if (target == nullptr) {
        return;
    }
    const std::string* text = key != nullptr ? script->runtime->host->localText(key) : nullptr;
    if (text != nullptr) {
        storeText(target, *text);
    } else {
        // With no text for the key, the target is given whatever copyValue makes of a null value.
        copyValue(target, nullptr);
    }
}

void commandSetLocalText(HoScript* script, HoValue* operands, int32_t count) {
    HoSymbol* key = symbolOf(evaluate(script, &operands[0], false));
    if (key == nullptr) {
        return;
    }
    const HoSymbol* text = symbolOf(evaluate(script, &operands[1], false));
    if (text == nullptr) {
        // A second operand that is not a text is passed to the host as null.
        script->runtime->host->setLocalText(key, nullptr);
        return;
    }
    // The copy is a local that ends when this function returns, so the pointer is good only during
    // the host call.
    const std::string copy(textOf(text));
    script->runtime->host->setLocalText(key, &copy);
}
