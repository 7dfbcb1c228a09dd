// The process entry's start-up steps: command line, player folders, splash slots,
// content archive, language, title and icon.
#include "game/startup.h"

#include <cstring>

#include "build_settings.h"
#include "engine/ksystem.h"
#include "engine/platform/sdl_window.h"
#include "engine/resource_archive.h"
#include "game/hogame.h"
#include "game/options.h"
#include "script/startup_names.h"
#include "script/symbol.h"

namespace {

// Both the values read from text files and the player folder path are cut to this many characters.
constexpr size_t kMaxShellText = 255;

std::string cut(std::string text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

// Icon resources of the languages the game ships in.
struct LanguageIcon {
    const char* code;
    int32_t iconId;
};

constexpr LanguageIcon kLanguageIcons[] = {
    {"de", 161}, {"fr", 162}, {"es", 163}, {"it", 164},
    {"nl", 165}, {"br", 166}, {"jp", 167}, {"ru", 168},
};

constexpr int32_t kDefaultIconId = 160;

}  // namespace

// A word that opens with a quote runs to the next quote, with the quotes dropped; an unclosed
// quote takes the rest of the line. For example, "x y" z gives the words x y and z. A quote inside
// a word stays in it, and two blanks give an empty word: "a  b" gives "a", "" and "b".
std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        size_t end;
        if (line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            const size_t stop = close == std::string_view::npos ? line.size() : close;
            words.emplace_back(line.substr(at + 1, stop - at - 1));
            end = stop == line.size() ? stop : stop + 1;
        } else {
            const size_t blank = line.find(' ', at);
            end = blank == std::string_view::npos ? line.size() : blank;
            words.emplace_back(line.substr(at, end - at));
        }
        // One blank separates words.
        at = end < line.size() && line[end] == ' ' ? end + 1 : end;
    }
    return words;
}

void applyCommandLine(HoGame& game, const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        // Only "-streaming" is recognised; every other word is ignored.
        if (word == "-streaming") game.streaming = true;
    }
}

std::string readTextKey(const char* fileName, const char* key) {
    if (!fileName || !*fileName || !key || !*key) return "";
    KResourceBuffer file;
    if (!loadResource(fileName, &file)) return "";
    const std::string_view text(file.text(), file.size);
    const std::string_view wanted(key);
    std::string value;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        const size_t equals = line.find('=');
        // The key must match exactly what comes before the first '='. Each later matching line
        // overwrites the value, so the last one wins.
        if (equals != std::string_view::npos && line.substr(0, equals) == wanted) {
            // Stop at a zero byte as the text would in a C string.
            std::string_view found = line.substr(equals + 1);
            found = found.substr(0, found.find('\0'));
            value = cut(std::string(found), kMaxShellText);
        }
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
    }
    return value;
}

// When both editions are set, the CE suffix wins and survey adds nothing.
std::string titleFolderName(bool streaming, bool ceEdition, bool surveyEdition) {
    std::string name = "Lumindra - Veilspire";
    if (streaming) name += " - Streaming";
    if (ceEdition) {
        name += " - CE";
    } else if (surveyEdition) {
        name += " - Survey";
    }
    return name;
}

std::string createUserFolders(const std::string& appDataFolder, bool streaming, bool ceEdition,
                              bool surveyEdition) {
    std::string developer = appDataFolder + "/Quorvex";
    KSystem::toForwardSlashes(developer);
    // The outer folder is created first, because the title folder is created inside it.
    KSystem::createFolder(developer.c_str());
    std::string title = developer + "/" + titleFolderName(streaming, ceEdition, surveyEdition);
    KSystem::toForwardSlashes(title);
    // The path is cut before the folder is created, so the folder made is the one returned.
    title = cut(title, kMaxShellText);
    KSystem::createFolder(title.c_str());
    return title;
}

const char* archivePassword(bool ceEdition, bool surveyEdition) {
    // Survey is checked first, so it wins when both edition flags are set.
    if (surveyEdition) return lumindra::build::kPasswordSurvey;
    if (ceEdition) return lumindra::build::kPasswordCe;
    return lumindra::build::kPasswordStandard;
}

int32_t iconIdForLanguage(const std::string& languageCode) {
    for (const LanguageIcon& icon : kLanguageIcons) {
        if (languageCode == icon.code) return icon.iconId;
    }
    // An empty or unlisted language code gets the default icon.
    return kDefaultIconId;
}

void readLanguageAndTitle(HoGame& game) {
    game.languageCode = readTextKey("data/language.txt", "Language");
    // With code "de", the title comes from "data/game_title_de.txt"; with no code, from
    // "data/game_title.txt".
    game.languageSuffix = game.languageCode.empty() ? "" : "_" + game.languageCode;
    const std::string titleFile = "data/game_title" + game.languageSuffix + ".txt";
    game.gameTitle = readTextKey(titleFile.c_str(), game.ceEdition ? "TitleCE" : "Title");
    // When the title file or its key is missing, a built-in title for the edition is used instead.
    if (game.gameTitle.empty()) {
        game.gameTitle = game.ceEdition ? "Lumindra: Veilspire Collector's Edition"
                                        : "Lumindra: Veilspire";
    }
    game.iconId = iconIdForLanguage(game.languageCode);
}

void fillSplashSlots(HoGame& game) {
    // Slot 0 is filled only for the portal edition; slots 1 and 2 are always filled. A streaming
    // configuration read afterwards can empty all of them.
    if (game.portalEdition) game.splashScreens[0] = intern("data/portal_logo.png");
    game.splashScreens[1] = intern("data/_interface/splash/_qoz.png");
    game.splashScreens[2] = intern("data/_interface/splash/_developer.png");
}

int runEntry(const std::vector<std::string>& words, int64_t frameLimit) {
    auto game = std::make_unique<HoGame>();
    game->frameLimit = frameLimit;
    // The command line is applied first, because the streaming flag decides the player folder's
    // name.
    applyCommandLine(*game, words);

    game->userFolder = createUserFolders(KSystem::appDataFolder(), game->streaming,
                                         game->ceEdition, game->surveyEdition);
    const std::string logFile = game->userFolder + "/log.txt";
    // The log file can only be attached once the player folder exists.
    KSystem::attachLogFile(logFile.c_str());

    registerStartupNames();
    fillSplashSlots(*game);
    // Before data.pak is mounted: the configuration lies beside the game.
    if (game->streaming) readStreamingConfig(*game);

    const std::string archive = KSystem::dataPath() + "/data.pak";
    mountArchive(archive.c_str(), archivePassword(game->ceEdition, game->surveyEdition));
    readLanguageAndTitle(*game);

    if (sdlDisplayAvailable()) {
        game->windowBackend = &sdlWindowBackend();
        // silentAudio is cleared only when a display is found; without one, the window backend and
        // silentAudio stay as the game object set them.
        game->silentAudio = false;
    } else {
        KSystem::logMessage("System: no display found, running without a window");
    }
    game->run();
    // Zero is returned whatever run does.
    return 0;
}
