// The script commands of the player's options and the game properties.
//
// The setters change the game object's settings, which scripts also see bound
// as the Option_* variables; nothing is written until save_options (or the
// shutdown). The commands that write a file report to the scripts through
// SaveResult: 0 when the file was written, -1 when it was not (the old file and
// the settings in memory are then kept). Operands of the wrong type make a
// command do nothing.
#include "game/option_commands.h"

#include <cstdint>

#include "game/hogame.h"
#include "game/options.h"
#include "script/builtins.h"
#include "script/runtime.h"
#include "script/symbol.h"

namespace {

// The game the commands act on: the one object of the process.
HoGame* commandGame = nullptr;

const HoValue* numberOperand(HoScript* script, HoValue* operand) {
    const HoValue* value = evaluate(script, operand, false);
    return value != nullptr && value->type == HoValueType::number ? value : nullptr;
}

void reportSave(HoGame* game, bool written) { game->saveResult = numberValue(written ? 0 : -1); }

// ---- The option setters ----

// A whole-number option: the rounded value, unless a forced mode overrides it
// (the hardware cursor takes the complement of the forced custom cursor).
template <HoValue HoGame::*setting, int32_t HoGame::*force, bool complement>
void commandSetModeOption(HoScript* script, HoValue* operands, int32_t) {
    const HoValue* value = numberOperand(script, &operands[0]);
    if (commandGame == nullptr || value == nullptr) return;
    const int32_t forced = commandGame->*force;
    const int32_t mode = forced < 0 ? roundToInt(value->number)
                                    : complement ? 1 - forced : forced;
    commandGame->*setting = numberValue(float(mode));
}

// A volume: the number, 0 when it is none.
template <HoValue HoGame::*setting>
void commandSetVolumeOption(HoScript* script, HoValue* operands, int32_t) {
    if (commandGame == nullptr) return;
    commandGame->*setting = numberValue(numberParameter(script, &operands[0], 0.0f));
}

void commandCheckFullscreenMode(HoScript*, HoValue*, int32_t) {
    if (commandGame != nullptr) commandGame->applyDisplayOptions();
}

void commandLoadOptions(HoScript*, HoValue*, int32_t) {
    if (commandGame != nullptr) readOptions(*commandGame);
}

void commandSaveOptions(HoScript*, HoValue*, int32_t) {
    if (commandGame != nullptr) reportSave(commandGame, writeOptions(*commandGame));
}

// ---- Game properties ----

// The target becomes none, then the property's string or number.
void commandGetGameProperty(HoScript* script, HoValue* operands, int32_t) {
    HoValue* target = evaluate(script, &operands[1], true);
    if (target == nullptr) return;
    *target = kNoneValue;
    const HoSymbol* key = symbolOf(evaluate(script, &operands[0], false));
    if (commandGame == nullptr || key == nullptr) return;
    if (const HoGame::GameProperty* property = findGameProperty(*commandGame, key)) {
        *target = property->string != nullptr ? property->string->asValue
                                              : numberValue(property->number);
    }
}

// Stores the value and writes game.sav; its header's random word comes from the
// scripts' generator.
void commandSetGameProperty(HoScript* script, HoValue* operands, int32_t) {
    HoSymbol* key = symbolOf(evaluate(script, &operands[0], false));
    if (commandGame == nullptr || key == nullptr) return;
    const HoValue* value = evaluate(script, &operands[1], false);
    setGameProperty(*commandGame, key, value != nullptr ? *value : kNoneValue);
    const uint32_t randomWord = uint32_t(script->runtime->uniform() * 4294967296.0);
    reportSave(commandGame, writeGameProperties(*commandGame, randomWord));
}

// ---- The handler table ----

const HoCommandHandler kOptionCommands[] = {
    {"set_option_fullscreen_mode",
     commandSetModeOption<&HoGame::settingFullscreen, &HoGame::forceFullscreen, false>},
    {"set_option_aspect_ratio",
     commandSetModeOption<&HoGame::settingAspectRatio, &HoGame::forceAspectRatio, false>},
    {"set_option_hardware_cursor",
     commandSetModeOption<&HoGame::settingHardwareCursor, &HoGame::forceCustomCursor, true>},
    {"set_option_music_volume", commandSetVolumeOption<&HoGame::settingMusicVolume>},
    {"set_option_ambient_volume", commandSetVolumeOption<&HoGame::settingAmbientVolume>},
    {"set_option_sound_volume", commandSetVolumeOption<&HoGame::settingSfxVolume>},
    {"set_option_voice_volume", commandSetVolumeOption<&HoGame::settingVoiceVolume>},
    {"check_fullscreen_mode", commandCheckFullscreenMode},
    {"load_options", commandLoadOptions},
    {"save_options", commandSaveOptions},
    {"get_game_property", commandGetGameProperty},
    {"set_game_property", commandSetGameProperty},
};

}  // namespace

bool installOptionCommands(HoScriptRuntime* runtime, HoGame* game) {
    commandGame = game;
    return installCommands(runtime, kOptionCommands);
}

void releaseOptionCommands(const HoGame* game) {
    if (commandGame == game) commandGame = nullptr;
}
