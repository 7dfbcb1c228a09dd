// The profile commands hand their work to the world's saves part.
#include "scene/profile_commands.h"

#include "scene/scene_update.h"
#include "scene/world.h"
#include "script/builtins.h"
#include "script/runtime.h"

namespace {

// Every handler below goes through this, so a script whose owner scene or world is missing makes
// the command do nothing.
HoWorldSaves* savesOf(HoScript* script) {
    HoWorld* world = worldOfScript(script);
    return world != nullptr ? &world->saves() : nullptr;
}

// The operands are ignored; this and the other one-line handlers forward to the saves part only
// when it exists.
void commandResetProfile(HoScript* script, HoValue*, int32_t) {
    if (HoWorldSaves* saves = savesOf(script)) saves->resetProfile();
}

// delete_profile [slot]: the current profile without a slot; other slots than
// 1..5 do nothing.
void commandDeleteProfile(HoScript* script, HoValue* operands, int32_t count) {
    // Without a world nothing is deleted, not even the current profile.
    HoWorldSaves* saves = savesOf(script);
    if (saves == nullptr) return;
    // A missing first operand, or one that is not a number, falls back to the current slot rather
    // than to 0.
    const HoValue* slot = operandAt(script, operands, count, 0);
    saves->deleteProfile(slot != nullptr && slot->type == HoValueType::number
                             ? roundToInt(slot->number)
                             : saves->currentSlot());
}

void commandRequestLoad(HoScript* script, HoValue*, int32_t) {
    if (HoWorldSaves* saves = savesOf(script)) saves->requestLoad();
}

void commandRequestSave(HoScript* script, HoValue*, int32_t) {
    if (HoWorldSaves* saves = savesOf(script)) saves->requestSave();
}

// get_profile_info target slot key
void commandGetProfileInfo(HoScript* script, HoValue* operands, int32_t count) {
    // With `true`, evaluate yields the cell the first operand names, so the answer is written into
    // the script's variable rather than into a copy.
    HoValue* target = count > 0 ? evaluate(script, &operands[0], true) : nullptr;
    if (target == nullptr) return;
    *target = kNoneValue;
    // The target is set to none before the saves part or the key are checked, so every early
    // return leaves none rather than a stale value from an earlier call.
    HoWorldSaves* saves = savesOf(script);
    // A missing slot operand reads as 0, and so does one holding no number, through numberOr's
    // fallback.
    const HoValue* slot = operandAt(script, operands, count, 1);
    const HoSymbol* key = symbolOf(operandAt(script, operands, count, 2));
    if (saves == nullptr || key == nullptr) return;
    saves->getProfileInfo(target, slot != nullptr ? roundToInt(numberOr(*slot, 0)) : 0, key);
}

void commandLoadProfileInfo(HoScript* script, HoValue*, int32_t) {
    if (HoWorldSaves* saves = savesOf(script)) saves->loadProfileInfo();
}

void commandSaveProfileInfo(HoScript* script, HoValue*, int32_t) {
    if (HoWorldSaves* saves = savesOf(script)) saves->saveProfileInfo();
}

void commandResetProfiles(HoScript* script, HoValue*, int32_t) {
    if (HoWorldSaves* saves = savesOf(script)) saves->resetProfiles();
}

void commandSaveProfiles(HoScript* script, HoValue*, int32_t) {
    if (HoWorldSaves* saves = savesOf(script)) saves->writeProfileList();
}

// Script command names mapped to their handlers; installProfileCommands hands the whole table to
// the runtime in one call.
constexpr HoCommandHandler kProfileCommands[] = {
    {"reset_profile", commandResetProfile},
    {"delete_profile", commandDeleteProfile},
    {"request_load_profile", commandRequestLoad},
    {"request_save_profile", commandRequestSave},
    {"get_profile_info", commandGetProfileInfo},
    {"load_profile_info", commandLoadProfileInfo},
    {"save_profile_info", commandSaveProfileInfo},
    {"reset_profiles", commandResetProfiles},
    {"save_profiles", commandSaveProfiles},
};

}  // namespace

bool installProfileCommands(HoScriptRuntime* runtime) {
    return installCommands(runtime, kProfileCommands);
}
