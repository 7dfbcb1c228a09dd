// The HUD's tuning keys of data/game.cfg, read each time they are used: a
// missing key gives its default, and a value that is no finite number, or a
// count out of its range, is reported once per key and replaced.
#pragma once

#include <cstdint>
#include <string_view>

class HoConfiguration;

// The most slots a bar shows or scrolls at once.
inline constexpr int32_t kMaxHudSlots = 1000;

// The key's number, or `fallback` when it is missing or not finite.
float hudKey(const HoConfiguration* configuration, std::string_view key, float fallback);
// The key as a whole count (truncated), clamped to low..high.
int32_t hudCount(const HoConfiguration* configuration, std::string_view key, int32_t fallback,
                 int32_t low, int32_t high);
// round(100 × the key's seconds), halves away from zero: a duration in ticks.
int32_t hudTicks(const HoConfiguration* configuration, std::string_view key, float fallbackSeconds);
