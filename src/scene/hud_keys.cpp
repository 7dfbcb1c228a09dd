// The HUD's tuning keys: looked up by name, checked, junk reported once.
#include "scene/hud_keys.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <string>

#include "engine/ksystem.h"
#include "media/config_file.h"
#include "script/symbol.h"
#include "script/value.h"

namespace {

// Logs a key's problem only on the first call for that key. Later calls for the same key stay
// silent, even with a different problem, and the mutex keeps concurrent callers from logging it
// twice.
void reportOnce(std::string_view key, const char* problem) {
    static std::mutex lock;
    static std::set<std::string, std::less<>> reported;
    const std::lock_guard<std::mutex> guard(lock);
    if (!reported.emplace(key).second) return;
    const std::string name(key);
    KSystem::logMessage("Game: game.cfg key %s %s, WARNING", name.c_str(), problem);
}

}  // namespace

float hudKey(const HoConfiguration* configuration, std::string_view key, float fallback) {
    if (configuration == nullptr) return fallback;
    const HoConfigEntry* entry = configuration->find(key);
    if (entry == nullptr) return fallback;
    // A missing key is silent, but a NaN or infinite entry is reported before the fallback is
    // used.
    if (!std::isfinite(entry->number)) {
        reportOnce(key, "is not a finite number; its default is used");
        return fallback;
    }
    return entry->number;
}

int32_t hudCount(const HoConfiguration* configuration, std::string_view key, int32_t fallback,
                 int32_t low, int32_t high) {
    const float value = hudKey(configuration, key, float(fallback));
    // With low 1 and high 10, a value of 3.7 returns 3 by truncation. A value of 12 is reported
    // and returns 10.
    if (value >= float(low) && value <= float(high)) return int32_t(value);
    reportOnce(key, "is out of range; it is clamped");
    return value < float(low) ? low : high;
}

int32_t hudTicks(const HoConfiguration* configuration, std::string_view key,
                 float fallbackSeconds) {
    // A key of 1.5 seconds gives 150 ticks.
    return roundToInt(100.0f * hudKey(configuration, key, fallbackSeconds));
}
