// The constant number table.
#include "script/number_table.h"

#include <algorithm>

namespace {

HoValue gNumbers[HoNumberTable::kSize];

bool fillNumbers() {
    for (int32_t i = 0; i < HoNumberTable::kSize; ++i) {
        gNumbers[i] = HoValue{HoValueType::number, static_cast<float>(i), nullptr};
    }
    return true;
}

}  // namespace

const HoValue* HoNumberTable::numberValue(int64_t n) {
    // The static local runs fillNumbers only on the first call, and C++ makes that initialization
    // thread-safe.
    static const bool filled = fillNumbers();
    (void)filled;
    // For example, 70000 gives the entry of 65535 and -3 the entry of 0.
    return &gNumbers[std::clamp<int64_t>(n, 0, kSize - 1)];
}
