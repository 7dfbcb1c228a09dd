// The settings that are no part of a player's progress: the player's options in
// options.cfg, the game-wide properties in game.sav (both in the player folder),
// and the streaming edition's streaming_config.xml beside the game.
//
// The player's two files are read as plain files of the player folder, never
// through the content archives, and are replaced whole and durably when written
// (a temporary file beside the old one, flushed, renamed over it), so a failed
// write leaves the old file as it was. Reads never delete or change a file. A game
// object without a player folder (tools and tests that set none) reads and writes
// neither file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/hogame.h"

struct HoSymbol;

// ---- options.cfg ----

// The user version of game.sav.
inline constexpr int32_t kGamePropertiesVersion = 96;

// Index of each flag in HoGame::optionsMenuFlags.
enum HoOptionFlag : int32_t {
    kOptionsButton,
    kOptionFullscreen,
    kOptionAspectRatio,
    kOptionHardwareCursor,
    kOptionMusicVolume,
    kOptionAmbientVolume,
    kOptionSoundVolume,
    kOptionVoiceVolume,
    kOptionExternalLinks,
};

// "%s/options.cfg", "%s/game.sav" of the game's player folder; "" without one.
std::string optionsPath(const HoGame& game);
std::string gamePropertiesPath(const HoGame& game);

// Reads options.cfg into the settings (see applyOptionsText), then applies the
// forced values and logs the settings. A missing or unreadable file leaves the
// settings as they are; the forced values and the log line apply all the same.
void readOptions(HoGame& game);
// The lines of an options file into the settings: "key=value" lines whose option
// the options menu offers, values clamped to their ranges; other lines are
// ignored and a later line wins.
void applyOptionsText(HoGame& game, std::string_view text);
// The forced display and cursor modes over the settings, then the line
// "Game: fullscreen=..., voice=..." in the log.
void applyForcedOptions(HoGame& game);

// All seven settings as "key=value\r\n" lines, whatever the option flags say.
std::string formatOptions(const HoGame& game);
// Replaces options.cfg with formatOptions. False (the old file unchanged) when
// there is no player folder or the file could not be written.
[[nodiscard]] bool writeOptions(const HoGame& game);

// ---- game.sav ----

// Replaces the property list with the contents of game.sav. A missing file gives
// an empty list; a damaged file or one of another version gives an empty list
// and a log line, and stays where it is.
void readGameProperties(HoGame& game);
// Writes the property list to game.sav with `randomWord` in its header. False
// (the old file unchanged, the list kept) when it could not be written.
[[nodiscard]] bool writeGameProperties(const HoGame& game, uint32_t randomWord);

// The property named `key`, or null.
const HoGame::GameProperty* findGameProperty(const HoGame& game, const HoSymbol* key);
// Stores a string value as the property's string (number 0), anything else as
// its number (string null; 0 when it is no number); appends the property when
// it is missing. Does not write the file.
void setGameProperty(HoGame& game, HoSymbol* key, const HoValue& value);

// ---- streaming_config.xml ----

// Reads "streaming_config.xml" through the file system and applies it (see
// applyStreamingConfig). A missing file changes nothing.
void readStreamingConfig(HoGame& game);
// Applies a streaming configuration document: the option flags, the forced modes,
// the cursor overrides and the splash slots. A malformed document, or one whose
// root element is not StreamingServiceConfiguration, changes nothing.
void applyStreamingConfig(HoGame& game, std::string_view xml);
