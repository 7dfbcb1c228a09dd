// The game layer's built-ins: the variables scripts see of the game object, and
// the forced full-screen hook at the game start.
#include "game/game_builtins.h"

#include <string>
#include <vector>

#include "engine/ksound.h"
#include "engine/ksystem.h"
#include "game/file_commands.h"
#include "game/hogame.h"
#include "game/option_commands.h"
#include "script/builtins.h"
#include "script/compiler.h"
#include "script/runtime.h"
#include "script/symbol.h"

namespace {

// Interns the text and hands out the symbol's value; when interning yields no symbol, the variable
// starts as none instead of a text.
HoValue textValue(const std::string& text) {
    HoSymbol* symbol = intern(text);
    return symbol != nullptr ? symbol->asValue : kNoneValue;
}

// Script flags are numbers, 1 for true and 0 for false, so scripts can test them like any other
// number.
HoValue flagValue(bool flag) { return numberValue(flag ? 1 : 0); }

// What every edition shows.
void addBuildVariables(std::vector<HoBuiltinVariable>* variables) {
    // Each entry has only a name and a starting value and no bound storage, so these become plain
    // variables that depend on neither the game object nor the system.
    variables->insert(variables->end(), {
        {"WIN", numberValue(1)},
        {"BUILD_DEVELOPER_NAME", textValue("Quorvex")},
        {"BUILD_TITLE_NAME", textValue("Lumindra")},
        {"BUILD_GAME_NAME", textValue("Veilspire")},
        {"BUILD_SOUNDS_EXTENSION", textValue("ogg")},
        {"BUILD_CLICK_AFTER_LOADING", numberValue(1)},
        {"Max_profiles", numberValue(5)},
    });
}

// The edition, the language and where the game is installed.
void addEditionVariables(const HoGame* game, std::vector<HoBuiltinVariable>* variables) {
    // Without a game object every edition test reads false, so CE is 0 and SE is 1: the standard
    // edition.
    const bool ce = game != nullptr && game->ceEdition;
    const bool streaming = game != nullptr && game->streaming;
    // BUILD depends only on the streaming flag. LANGUAGE and Game_path are empty texts without a
    // game. Audio_available asks the sound device even then.
    variables->insert(variables->end(), {
        {"CE", flagValue(ce)},
        {"SE", flagValue(!ce)},
        {"SURVEY", flagValue(game != nullptr && game->surveyEdition)},
        {"PORTAL", flagValue(game != nullptr && game->portalEdition)},
        {"BUILD", textValue(streaming ? "Survey Streaming" : "Survey")},
        {"LANGUAGE", textValue(game != nullptr ? game->languageCode : "")},
        {"Game_path", textValue(game != nullptr ? KSystem::dataPath() : "")},
        {"Audio_available", flagValue(KSound::deviceWorks())},
    });
}

// The option controls the game offers (1 or 0 from the game object's option
// flags; none without a game), then the options and display values bound to the
// game object's fields, and SaveResult.
void addSettingVariables(HoGame* game, std::vector<HoBuiltinVariable>* variables) {
    // Index i of this table names optionsMenuFlags[i], so both must keep the same order. The array
    // size ties the two lengths, and more names than kOptionsMenuFlags would not compile.
    static const char* const kFlagNames[HoGame::kOptionsMenuFlags] = {
        "Options_Menu_Button_Enabled", "Option_Full_Screen_Enabled",
        "Option_Aspect_Ratio_Enabled", "Option_Hardware_Cursor_Enabled",
        "Option_Music_Volume_Enabled", "Option_Ambient_Volume_Enabled",
        "Option_Sound_Volume_Enabled", "Option_Voice_Volume_Enabled",
        "Option_External_Links_Enabled"};
    // Without a game object these flags hold none rather than 0, unlike the edition flags above.
    for (int i = 0; i < HoGame::kOptionsMenuFlags; ++i) {
        variables->push_back(
            {kFlagNames[i], game != nullptr ? flagValue(game->optionsMenuFlags[i]) : kNoneValue});
    }
    // Turns a pointer to a HoGame member into the address of that field in this game, or null
    // without a game. A null storage leaves the variable a plain one holding its starting value.
    const auto field = [game](HoValue HoGame::*member) {
        return game != nullptr ? &(game->*member) : nullptr;
    };
    // The third member is the bound storage, so a script reading or writing these variables works
    // directly on the game's field. The starting values (none, the logical 1280x768 for the screen
    // sizes, 0 for SaveResult) matter only in the plain case without a game.
    variables->insert(variables->end(), {
        {"Option_fullscreen_mode", kNoneValue, field(&HoGame::settingFullscreen)},
        {"Forced_fullscreen_mode", kNoneValue, field(&HoGame::settingForcedFullscreen)},
        {"Option_aspect_ratio", kNoneValue, field(&HoGame::settingAspectRatio)},
        {"Option_hardware_cursor", kNoneValue, field(&HoGame::settingHardwareCursor)},
        {"Option_music_volume", kNoneValue, field(&HoGame::settingMusicVolume)},
        {"Option_ambient_volume", kNoneValue, field(&HoGame::settingAmbientVolume)},
        {"Option_sound_volume", kNoneValue, field(&HoGame::settingSfxVolume)},
        {"Option_voice_volume", kNoneValue, field(&HoGame::settingVoiceVolume)},
        {"Screen_width", numberValue(HoGame::kLogicalWidth), field(&HoGame::clientWidth)},
        {"Screen_height", numberValue(HoGame::kLogicalHeight), field(&HoGame::clientHeight)},
        {"Actual_screen_width", numberValue(HoGame::kLogicalWidth), field(&HoGame::gameAreaWidth)},
        {"Actual_screen_height", numberValue(HoGame::kLogicalHeight),
         field(&HoGame::gameAreaHeight)},
        {"SaveResult", numberValue(0), field(&HoGame::saveResult)},
    });
}

// PARAM0..PARAM9, the game object's parameter values.
void addParameterVariables(HoGame* game, std::vector<HoBuiltinVariable>* variables) {
    static const char* const kNames[HoGame::kParameters] = {
        "PARAM0", "PARAM1", "PARAM2", "PARAM3", "PARAM4",
        "PARAM5", "PARAM6", "PARAM7", "PARAM8", "PARAM9",
    };
    for (int i = 0; i < HoGame::kParameters; ++i) {
        // PARAMi is bound to parameters[i], which the HoGame constructor sets to the number 0.
        HoValue* storage = game != nullptr ? &game->parameters[i] : nullptr;
        variables->push_back({kNames[i], kNoneValue, storage});
    }
}

// The profiles' values and the window title.
void addProfileVariables(std::vector<HoBuiltinVariable>* variables) {
    // Name-only entries: unlike the variables above, nothing binds these to the game object, even
    // when a game is given.
    variables->insert(variables->end(), {
        {"Profile_index"},
        {"Profile_version"},
        {"Profile_names[]"},
        {"Title"},
    });
}

// At the game start: the forced full-screen hook, when the scripts define it and
// full-screen mode is forced.
void callForcedFullscreenHook(HoScriptRuntime* runtime) {
    // This runs through the runtime's gameStarted. Without a game object Forced_fullscreen_mode is
    // a plain variable holding none, so the type test below skips the hook.
    HoScript* global = runtime->globalScript.get();
    HoFunction* hook = definedFunction(global, intern(kForcedFullscreenHook));
    const HoValue* forced = findVariable(global, HO_KIND_PLAIN, intern("Forced_fullscreen_mode"),
                                         nullptr, nullptr, false);
    // The hook runs only when the global script defines it and the variable is a number above 0.5;
    // a text or none value never triggers it.
    if (hook != nullptr && forced != nullptr && forced->type == HoValueType::number &&
        forced->number > 0.5f) {
        callFunction(hook, nullptr, 0);
    }
}

}  // namespace

bool installGameBuiltins(HoScriptRuntime* runtime, HoGame* game) {
    std::vector<HoBuiltinVariable> variables;
    addBuildVariables(&variables);
    addEditionVariables(game, &variables);
    addSettingVariables(game, &variables);
    addParameterVariables(game, &variables);
    addProfileVariables(&variables);
    // gameStarted is set whatever the installs below return.
    runtime->gameStarted = callForcedFullscreenHook;
    // The file commands go in with or without a game. The option commands go in only with one, and
    // a missing game counts as success for them.
    bool commands = installFileCommands(runtime, game);
    // Each install runs even after an earlier one failed. The option install sits left of `&&
    // commands`, and installVariables sits left on the next line, so a false result so far never
    // short-circuits a later call.
    commands = (game == nullptr || installOptionCommands(runtime, game)) && commands;
    return installVariables(runtime, variables) && commands;
}
