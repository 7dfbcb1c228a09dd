// Tests of the value rules: printing, comparison, truth, copying, rounding and
// reading numbers from text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "script/symbol.h"
#include "script/value.h"

namespace {

// The aggregate order is type, number, object, and a number carries a null object.
HoValue number(float x) {
    return HoValue{HoValueType::number, x, nullptr};
}

// Object-typed values carry number 0, which matters where comparison reads their number.
HoValue objectOf(HoValueType type, void* object) {
    return HoValue{type, 0.0f, object};
}

// printValue appends to the text it is given, so this helper starts from an empty string.
std::string printed(const HoValue* value) {
    std::string text;
    printValue(value, text);
    return text;
}

struct PrintCase {
    float x;
    const char* text;
};

// Values round to two decimals; if the fraction rounds to zero they print as a whole number. So
// 7.004 gives "7", 2.996 gives "3", 1.1 gives "1.10", and -0.004 gives "0" with no minus sign.
TEST(ValuePrint, NumbersShowTwoDecimalsOnlyWhenNeeded) {
    const PrintCase cases[] = {
        {2.5f, "2.50"},   {3.0f, "3"},         {0.25f, "0.25"},     {7.004f, "7"},
        {-2.5f, "-2.50"}, {-0.004f, "0"},      {2.996f, "3"},       {0.0f, "0"},
        {-7.0f, "-7"},    {1.1f, "1.10"},      {65535.0f, "65535"}, {-0.3f, "-0.30"},
        {1e10f, "10000000000"},                {-3e9f, "-3000000000"},
    };
    for (const PrintCase& c : cases) {
        const HoValue value = number(c.x);
        EXPECT_EQ(printed(&value), c.text) << c.x;
    }
}

// Float max prints all 39 integer digits rather than an exponent, and infinity prints as "inf".
TEST(ValuePrint, NumbersOutsideAnyRangeDoNotBreak) {
    const HoValue huge = number(std::numeric_limits<float>::max());
    EXPECT_EQ(printed(&huge).size(), 39u);  // every digit of 3.4e38
    const HoValue infinite = number(std::numeric_limits<float>::infinity());
    EXPECT_EQ(printed(&infinite), "inf");
}

// Null and none both print "?", and a string prints its symbol's name.
TEST(ValuePrint, NoneStringAndReference) {
    EXPECT_EQ(printed(nullptr), "?");
    EXPECT_EQ(printed(&kNoneValue), "?");
    EXPECT_EQ(printed(&intern("door")->asValue), "door");
    EXPECT_EQ(printed(emptyStringValue()), "");

    // References are followed through chains: twice leads to reference, which leads to target, so
    // "4" is printed.
    HoValue target = number(4.0f);
    const HoValue reference = objectOf(HoValueType::reference, &target);
    const HoValue twice = objectOf(HoValueType::reference, const_cast<HoValue*>(&reference));
    EXPECT_EQ(printed(&twice), "4");

    // A reference pointing at itself prints "?" instead of looping.
    HoValue loop = objectOf(HoValueType::reference, nullptr);
    loop.object = &loop;
    EXPECT_EQ(printed(&loop), "?");
}

// The printer table is process-wide, so the scene printer is put back to nullptr before the test
// ends and other tests see the prefix-only default.
TEST(ValuePrint, ObjectTypesUseTheirRegisteredPrinter) {
    int scene = 0;
    const HoValue value = objectOf(HoValueType::scene, &scene);
    EXPECT_EQ(printed(&value), "+");  // no printer yet: the prefix alone

    ASSERT_TRUE(setValuePrinter(HoValueType::scene, [](const HoValue& v, std::string& text) {
        text += valuePrefix(v.type);
        text += "hall";
    }));
    // The installed printer appends, so the "in " already in the text is kept.
    std::string text = "in ";
    printValue(&value, text);
    EXPECT_EQ(text, "in +hall");
    EXPECT_TRUE(setValuePrinter(HoValueType::scene, nullptr));
    EXPECT_EQ(printed(&value), "+");

    // The four built-in types refuse any printer and return false.
    for (const HoValueType fixed : {HoValueType::none, HoValueType::number,
                                    HoValueType::string, HoValueType::reference}) {
        EXPECT_FALSE(setValuePrinter(fixed, nullptr));
    }
}

// Arrays have an empty prefix, and variable refs use the word "variable:".
TEST(ValuePrint, PrefixesOfObjectTypes) {
    const std::pair<HoValueType, const char*> cases[] = {
        {HoValueType::element, "$"},  {HoValueType::group, "~"},
        {HoValueType::scene, "+"},    {HoValueType::item, "^"},
        {HoValueType::sound, "*"},    {HoValueType::function, "&"},
        {HoValueType::task, "@"},     {HoValueType::signal, "!"},
        {HoValueType::variableRef, "variable:"}, {HoValueType::array, ""},
    };
    for (const auto& [type, prefix] : cases) {
        EXPECT_STREQ(valuePrefix(type), prefix) << static_cast<int>(type);
    }
}

struct CompareCase {
    HoValue a;
    HoValue b;
    int result;
};

// The cases fit scaling by 2048 and truncating toward zero. For 1.0003, 2048.6 becomes 2048, equal
// to 1.0; for -1.0001, -2048.2 becomes -2048, equal to -1; for 0.0004, 0.82 becomes 0. None and
// the string door both compare as number 0, and NaN compares equal to 0.
TEST(ValueCompare, NumbersCompareInStepsOf1Over2048) {
    const HoValue door = intern("door")->asValue;
    const CompareCase cases[] = {
        {number(1.0f), number(1.0003f), 0},
        {number(0.0004f), number(0.0f), 0},
        {number(0.0f), kNoneValue, 0},
        {number(1.0f), number(2.0f), -1},
        {number(2.0f), number(1.0f), 1},
        {number(-1.0f), number(-1.0001f), 0},        // truncation toward zero
        {number(1.0f / 2048), number(0.0f), 1},
        {door, number(0.0f), 0},                     // a string brings its number, 0
        {door, number(1.0f), -1},
        {number(std::numeric_limits<float>::infinity()), number(3e38f), 1},
        {number(-std::numeric_limits<float>::infinity()), number(-3e38f), -1},
        {number(std::nanf("")), number(0.0f), 0},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(compareValues(&c.a, &c.b), c.result) << c.a.number << " vs " << c.b.number;
        EXPECT_EQ(compareValues(&c.b, &c.a), -c.result) << c.a.number << " vs " << c.b.number;
    }
}

// Non-numbers compare by the object they point at. A copy of door's value equals it, and door
// against gate is nonzero and antisymmetric, with no fixed sign. Null equals none, and door is
// greater than null.
TEST(ValueCompare, OtherValuesCompareByIdentity) {
    const HoValue* door = &intern("door")->asValue;
    const HoValue* gate = &intern("gate")->asValue;
    const HoValue sameDoor = *door;
    EXPECT_EQ(compareValues(door, &sameDoor), 0);
    EXPECT_NE(compareValues(door, gate), 0);
    EXPECT_EQ(compareValues(door, gate), -compareValues(gate, door));
    EXPECT_EQ(compareValues(nullptr, &kNoneValue), 0);
    EXPECT_EQ(compareValues(door, nullptr), 1);
}

// Strings are true, even the empty name. Numbers are true only from 1/2048 upward, so -3 and
// 0.0004 are false. Object types are true when the object pointer is not null.
TEST(ValueTruth, ConditionsWithoutOperator) {
    int element = 0;
    const std::pair<HoValue, bool> cases[] = {
        {intern("door")->asValue, true},
        {*emptyStringValue(), true},  // the empty name is still a symbol
        {kNoneValue, false},
        {number(-3.0f), false},
        {number(0.0f), false},
        {number(0.0004f), false},
        {number(1.0f / 2048), true},
        {number(1.0f), true},
        {objectOf(HoValueType::element, &element), true},
        {objectOf(HoValueType::element, nullptr), false},
    };
    for (const auto& [value, truth] : cases) {
        EXPECT_EQ(isTrue(&value), truth) << int(value.type.number()) << " " << value.number;
    }
    EXPECT_FALSE(isTrue(nullptr));
}

// A null source writes none, clearing both type and object.
TEST(ValueCopy, CopiesNoneForAMissingSource) {
    HoValue destination = number(5.0f);
    copyValue(&destination, &intern("door")->asValue);
    EXPECT_EQ(destination.type, HoValueType::string);
    EXPECT_EQ(destination.object, intern("door"));

    copyValue(&destination, nullptr);
    EXPECT_EQ(destination.type, HoValueType::none);
    EXPECT_EQ(destination.object, nullptr);

    // Copying a value onto itself leaves it unchanged.
    HoValue self = number(2.0f);
    copyValue(&self, &self);
    EXPECT_EQ(self.number, 2.0f);
    // A null destination is ignored without a write.
    copyValue(nullptr, &self);  // nothing to write to
}

// Only script-visible types map to an interned name symbol. Internal types and the out-of-range
// value 200 give null.
TEST(ValueTypeNames, OnlyScriptVisibleTypesHaveNames) {
    const std::pair<HoValueType, const char*> cases[] = {
        {HoValueType::number, "number"},   {HoValueType::string, "string"},
        {HoValueType::element, "element"}, {HoValueType::group, "group"},
        {HoValueType::scene, "scene"},     {HoValueType::item, "item"},
        {HoValueType::sound, "sound"},     {HoValueType::function, "function"},
        {HoValueType::task, "task"},       {HoValueType::signal, "signal"},
        {HoValueType::variableRef, "variable_ref"}, {HoValueType::array, "array"},
        {HoValueType::none, nullptr},      {HoValueType::reference, nullptr},
        {HoValueType::localReference, nullptr},     {HoValueType::block, nullptr},
        {HoValueType::indexExpression, nullptr},
        {HoValueType::dynamicMemberExpression, nullptr},
        {static_cast<HoValueType>(200), nullptr},
    };
    for (const auto& [type, name] : cases) {
        const HoSymbol* symbol = typeNameSymbol(type);
        if (name == nullptr) {
            EXPECT_EQ(symbol, nullptr) << static_cast<int>(type);
        } else {
            EXPECT_EQ(symbol, intern(name)) << name;
        }
    }
}

// Halves round away from zero, so -1.5 gives -2 and 2.5 gives 3. 0.49999997 is the largest float
// below 0.5 and must give 0. Values past the int32 range and infinities saturate, and NaN gives 0.
TEST(ValueRound, HalvesGoAwayFromZeroAndLimitsSaturate) {
    const std::pair<float, int32_t> cases[] = {
        {0.5f, 1},          {1.49f, 1},          {-0.5f, -1},
        {-1.5f, -2},        {2.5f, 3},           {0.0f, 0},
        {-0.4f, 0},         {0.49999997f, 0},    {16777215.0f, 16777215},
        {3e9f, INT32_MAX},  {-3e9f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {-std::numeric_limits<float>::infinity(), INT32_MIN},
        {std::nanf(""), 0},
    };
    for (const auto& [x, rounded] : cases) {
        EXPECT_EQ(roundToInt(x), rounded) << x;
    }
}

// Reading takes an optional leading '-', then digits and at most one '.', and stops at the first
// other character. So "3.25.7" gives 3.25 and "1e5" gives 1. A leading space, '+' or "inf" gives
// 0, as do the empty text, "-" and ".".
TEST(ValueNumberFromText, ReadsUpToTheFirstOtherCharacter) {
    const std::pair<const char*, float> cases[] = {
        {"42", 42.0f},         {"-3.5", -3.5f},    {"12abc", 12.0f},
        {"3.25.7", 3.25f},     {"7.", 7.0f},       {".5", 0.5f},
        {"-.25", -0.25f},      {"", 0.0f},         {"-", 0.0f},
        {".", 0.0f},           {"abc", 0.0f},      {" 5", 0.0f},
        {"+5", 0.0f},          {"1e5", 1.0f},      {"0.1", 0.1f},
        {"inf", 0.0f},         {"007", 7.0f},
    };
    for (const auto& [text, x] : cases) {
        EXPECT_EQ(numberFromText(text), x) << text;
    }
}

// Too many digits saturate to plus or minus float max instead of infinity, and a fraction too
// small for a float reads as 0.
TEST(ValueNumberFromText, MagnitudesBeyondFloatSaturate) {
    const std::string huge = "1" + std::string(50, '0');
    EXPECT_EQ(numberFromText(huge), std::numeric_limits<float>::max());
    EXPECT_EQ(numberFromText("-" + huge), -std::numeric_limits<float>::max());
    EXPECT_EQ(numberFromText("0." + std::string(60, '0') + "1"), 0.0f);
}

}  // namespace
