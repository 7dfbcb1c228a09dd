// Constant number values 0 to 65535, so counts and lengths need no allocation.
#pragma once

#include <cstdint>

#include "script/value.h"

class HoNumberTable {
public:
    static constexpr int32_t kSize = 65536;

    // The constant number value n; counts above 65535 give the entry of 65535 and
    // negative ones the entry of 0. The values live until exit and are never
    // written. The table is filled on the first call.
    static const HoValue* numberValue(int64_t n);
};
