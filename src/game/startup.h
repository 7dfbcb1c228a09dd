// The steps of the process entry that decide the edition, the player's folders, the
// content archive, the language and the title, as functions the entry runs in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class HoGame;

// Splits a command line into words. Words are separated by single blanks; a word
// that begins with a double quote runs to the next double quote, which is cut off
// (an unterminated quote runs to the end of the line).
std::vector<std::string> splitCommandLine(std::string_view line);

// Applies the command-line words: "-streaming" selects the streaming build; every
// other word is ignored.
void applyCommandLine(HoGame& game, const std::vector<std::string>& words);

// The value of `key` in a plain key=value text file read through the file system, or
// "". Lines end at "\r", "\n" or "\r\n"; the first "=" of a line separates key and
// value; keys compare exactly; the last matching line wins; values are cut to 255
// characters.
std::string readTextKey(const char* fileName, const char* key);

// "Lumindra - Veilspire" with the edition's suffixes.
std::string titleFolderName(bool streaming, bool ceEdition, bool surveyEdition);

// Creates the developer folder and the title folder below `appDataFolder` and
// returns the title folder (cut to 255 characters).
std::string createUserFolders(const std::string& appDataFolder, bool streaming, bool ceEdition,
                              bool surveyEdition);

// The password of data.pak for the edition.
const char* archivePassword(bool ceEdition, bool surveyEdition);

// The icon resource for a language code: 160 for the default language.
int32_t iconIdForLanguage(const std::string& languageCode);

// Reads "data/language.txt" and "data/game_title%s.txt" into the game's language
// code, suffix, title and icon.
void readLanguageAndTitle(HoGame& game);

// Fills the splash slots of a new game object (slot 1 only in the portal build).
void fillSplashSlots(HoGame& game);

// The whole entry: creates the game object, runs the start-up steps and the game,
// and returns the process's exit status.
// `frameLimit` of 0 or more ends the loop after that many frames.
int runEntry(const std::vector<std::string>& words, int64_t frameLimit = -1);
