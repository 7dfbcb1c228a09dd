// The player's options file, the game-property file and the streaming
// configuration.
//
// options.cfg is text, one "key=value" line per setting. game.sav is a save
// stream of user version 96 whose payload is the property list: for each
// property its key (symbol), number (float) and string (symbol or null), then a
// null key, then a checkpoint over the records (a file that ends at the null key
// is read all the same).
#include "game/options.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "engine/ksystem.h"
#include "engine/platform/durable_file.h"
#include "engine/resource_archive.h"
#include "media/config_file.h"
#include "persist/save_stream.h"
#include "script/symbol.h"
#include "script/value.h"

namespace {

float numberSetting(const HoValue& value) { return numberOr(value, 0.0f); }

// ---- options.cfg ----

// One line of the options file: its key, the option flag that lets it be read,
// the setting it holds, whether it is a whole number, and its largest value (the
// smallest is 0).
struct OptionKey {
    const char* key;
    HoOptionFlag flag;
    HoValue HoGame::*setting;
    bool integer;
    float largest;
};

// The table's order is the order of the lines formatOptions writes. Keys are matched exactly, case
// and blanks included, so "Music=1" or " music=1" sets nothing.
constexpr OptionKey kOptionKeys[] = {
    {"fullscreen", kOptionFullscreen, &HoGame::settingFullscreen, true, 2},
    {"aspectratio", kOptionAspectRatio, &HoGame::settingAspectRatio, true, 2},
    {"hardware_cursor", kOptionHardwareCursor, &HoGame::settingHardwareCursor, true, 1},
    {"music", kOptionMusicVolume, &HoGame::settingMusicVolume, false, 1},
    {"ambient", kOptionAmbientVolume, &HoGame::settingAmbientVolume, false, 1},
    {"sfx", kOptionSoundVolume, &HoGame::settingSfxVolume, false, 1},
    {"voice", kOptionVoiceVolume, &HoGame::settingVoiceVolume, false, 1},
};

const OptionKey* findOptionKey(std::string_view key) {
    for (const OptionKey& option : kOptionKeys) {
        if (key == option.key) return &option;
    }
    return nullptr;
}

void applyOptionLine(HoGame& game, std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const OptionKey* option = findOptionKey(line.substr(0, equals));
    if (option == nullptr || !game.optionsMenuFlags[option->flag]) return;
    const std::string_view text = line.substr(equals + 1);
    const float value = option->integer ? float(parseInteger(text)) : numberFromText(text);
    game.*option->setting = numberValue(std::clamp(value, 0.0f, option->largest));
}

// A path of the player folder as the file system takes it, or "" when there is
// no player folder or the path would be cut (and so name another file).
std::string resolvedPlayerPath(const std::string& path) {
    // An empty path stands for no player folder and is passed on as "", so the callers' single
    // empty check covers both that case and the too-long case.
    if (path.empty()) return "";
    std::string resolved = KSystem::resolvePath(path);
    // A path of kMaxPath characters or more is refused rather than truncated.
    return resolved.size() < KSystem::kMaxPath ? resolved : "";
}

// ---- game.sav ----

// The records up to the null key, then the closing checkpoint when the file has
// one. False when the file ends early or its checksum is wrong.
bool readPropertyRecords(HoSaveStream& stream, std::vector<HoGame::GameProperty>* properties) {
    // Each key maps to its position in the list, so a key repeated in the file replaces the
    // earlier record in place. For example, keys A, B, A give two records, and A sits at index 0
    // with the values of the second A.
    std::unordered_map<const HoSymbol*, size_t> indexOf;
    for (;;) {
        HoGame::GameProperty record;
        if (!stream.serializeSymbol(&record.key)) return false;
        if (record.key == nullptr) break;
        // A record cut short fails the whole read; readGameProperties then keeps none of the
        // records read so far.
        if (!stream.serializeFloat(&record.number) || !stream.serializeSymbol(&record.string)) {
            return false;
        }
        const auto [found, added] = indexOf.try_emplace(record.key, properties->size());
        if (added) {
            properties->push_back(record);
        } else {
            (*properties)[found->second] = record;
        }
    }
    // When nothing follows the null key, the records stand without a checkpoint. Otherwise the
    // checkpoint must pass and must consume exactly the rest, so any bytes after it make the file
    // damaged.
    return stream.remaining() == 0 || (stream.checkpoint() && stream.remaining() == 0);
}

bool writePropertyRecords(HoSaveStream& stream, const std::vector<HoGame::GameProperty>& list) {
    // The record is a copy because each serialize call takes a pointer to a field, while the list
    // is const.
    for (HoGame::GameProperty record : list) {
        if (!stream.serializeSymbol(&record.key) || !stream.serializeFloat(&record.number) ||
            !stream.serializeSymbol(&record.string)) {
            return false;
        }
    }
    // This null key is the one readPropertyRecords stops at; the checkpoint follows it.
    HoSymbol* end = nullptr;
    return stream.serializeSymbol(&end) && stream.checkpoint();
}

// ---- streaming_config.xml ----

using tinyxml2::XMLElement;

// An integer of the configuration: leading blanks, then as parseInteger. A
// missing text counts as 0.
int32_t xmlInteger(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
    return parseInteger(text);
}

struct OptionElement {
    const char* name;
    HoOptionFlag flag;
};

// The options button's own flag is not in this table; applyOptionsMenu takes it from the button's
// "enabled" attribute.
constexpr OptionElement kOptionElements[] = {
    {"FullScreenEnabled", kOptionFullscreen},
    {"AspectRatioEnabled", kOptionAspectRatio},
    {"HardwareCursorEnabled", kOptionHardwareCursor},
    {"MusicVolumeEnabled", kOptionMusicVolume},
    {"AmbientVolumeEnabled", kOptionAmbientVolume},
    {"SoundVolumeEnabled", kOptionSoundVolume},
    {"VoiceVolumeEnabled", kOptionVoiceVolume},
    {"ExternalLinksEnabled", kOptionExternalLinks},
};

// UserInterfaceConfiguration/OptionsMenuButton: the button's "enabled" attribute,
// and while the button is enabled the flags of its option elements.
void applyOptionsMenu(HoGame& game, const XMLElement* root) {
    const XMLElement* ui = root->FirstChildElement("UserInterfaceConfiguration");
    const XMLElement* button = ui != nullptr ? ui->FirstChildElement("OptionsMenuButton") : nullptr;
    if (button == nullptr) return;
    // A missing attribute keeps the button flag as it was. Only values above 0 enable, so "0" and
    // "-1" disable.
    if (const char* enabled = button->Attribute("enabled")) {
        game.optionsMenuFlags[kOptionsButton] = xmlInteger(enabled) > 0;
    }
    // While the button is disabled, the option elements are not read, and their flags keep their
    // earlier values.
    if (!game.optionsMenuFlags[kOptionsButton]) return;
    for (const OptionElement& option : kOptionElements) {
        if (const XMLElement* element = button->FirstChildElement(option.name)) {
            game.optionsMenuFlags[option.flag] = xmlInteger(element->GetText()) > 0;
        }
    }
}

// The force elements are direct children of the root. An element without text forces mode 0, and a
// missing element leaves that force as it was. The values are only stored here; applyForcedOptions
// puts the non-negative ones over the settings.
void applyForcedModes(HoGame& game, const XMLElement* root) {
    const struct {
        const char* name;
        int32_t HoGame::*force;
    } kForces[] = {
        {"ForceFullScreen", &HoGame::forceFullscreen},
        {"ForceAspectRatio", &HoGame::forceAspectRatio},
        {"ForceCustomCursor", &HoGame::forceCustomCursor},
    };
    for (const auto& force : kForces) {
        if (const XMLElement* element = root->FirstChildElement(force.name)) {
            game.*force.force = xmlInteger(element->GetText());
        }
    }
}

// Cursors/Cursor: each named cursor takes the next free override slot; its
// "visible" attribute counts as 1 when it is no number, as 0 when it is missing.
void applyCursorOverrides(HoGame& game, const XMLElement* root) {
    const XMLElement* cursors = root->FirstChildElement("Cursors");
    if (cursors == nullptr) return;
    for (const XMLElement* cursor = cursors->FirstChildElement("Cursor"); cursor != nullptr;
         cursor = cursor->NextSiblingElement("Cursor")) {
        const char* name = cursor->Attribute("name");
        // Names are not checked for duplicates, so a cursor named twice takes two slots.
        if (name == nullptr || *name == '\0') continue;
        auto* const end = std::end(game.cursorOverrides);
        auto* slot = std::find_if(std::begin(game.cursorOverrides), end,
                                  [](const HoGame::CursorOverride& o) { return o.name == nullptr; });
        // Once every slot holds a name, this cursor and all later ones are ignored.
        if (slot == end) return;
        int visible = 1;
        const bool hasVisible = cursor->Attribute("visible") != nullptr;
        // QueryIntAttribute leaves `visible` unchanged when the text is no integer. So
        // visible="yes" stays 1 and counts as visible, visible="0" hides the cursor, and a missing
        // attribute hides it through hasVisible.
        if (hasVisible) cursor->QueryIntAttribute("visible", &visible);
        *slot = HoGame::CursorOverride{intern(name), hasVisible && visible > 0};
    }
}

// SplashScreens/SplashScreen: the element empties every slot; each screen with
// an order of 1..10 and a path fills its slot.
void applySplashScreens(HoGame& game, const XMLElement* root) {
    const XMLElement* screens = root->FirstChildElement("SplashScreens");
    if (screens == nullptr) return;
    // The slots are emptied as soon as the element exists, even when it holds no valid screen.
    // This also drops the slots that fillSplashSlots filled.
    std::fill(std::begin(game.splashScreens), std::end(game.splashScreens), nullptr);
    for (const XMLElement* screen = screens->FirstChildElement("SplashScreen"); screen != nullptr;
         screen = screen->NextSiblingElement("SplashScreen")) {
        // A missing order attribute reads as 0 and is skipped. Order 3 fills index 2, and a later
        // screen with the same order replaces the earlier one.
        const int32_t order = xmlInteger(screen->Attribute("order"));
        const char* path = screen->GetText();
        if (order < 1 || order > HoGame::kSplashSlots || path == nullptr || *path == '\0') continue;
        game.splashScreens[order - 1] = intern(path);
    }
}

}  // namespace

// ---- options.cfg ----

std::string optionsPath(const HoGame& game) {
    // The path is built on the unresolved player folder; readOptions and writeOptions resolve it.
    return game.userFolder.empty() ? "" : game.userFolder + "/options.cfg";
}

std::string gamePropertiesPath(const HoGame& game) {
    return game.userFolder.empty() ? "" : game.userFolder + "/game.sav";
}

void applyOptionsText(HoGame& game, std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        // Lines end at CR, LF or CRLF. Each terminator is consumed once, so "a\r\n\nb" also yields
        // an empty line between them, which applyOptionLine ignores because it has no '='.
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        applyOptionLine(game, text.substr(at, end - at));
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
    }
}

// A force of 0 or more overrides the setting read from the file, because this runs after it. A
// negative force leaves the setting alone.
void applyForcedOptions(HoGame& game) {
    if (game.forceFullscreen >= 0) {
        game.settingFullscreen = numberValue(float(game.forceFullscreen));
    }
    if (game.forceAspectRatio >= 0) {
        game.settingAspectRatio = numberValue(float(game.forceAspectRatio));
    }
    if (game.forceCustomCursor >= 0) {
        // The forced custom cursor is the opposite of the hardware cursor: a force of 1 gives
        // hardware_cursor 0.
        game.settingHardwareCursor = numberValue(float(1 - game.forceCustomCursor));
    }
    KSystem::logMessage(
        "Game: fullscreen=%d, aspectratio=%d, hardware_cursor=%d, music=%.3f, ambient=%.3f, "
        "sfx=%.3f, voice=%.3f",
        roundToInt(numberSetting(game.settingFullscreen)),
        roundToInt(numberSetting(game.settingAspectRatio)),
        roundToInt(numberSetting(game.settingHardwareCursor)),
        double(numberSetting(game.settingMusicVolume)),
        double(numberSetting(game.settingAmbientVolume)),
        double(numberSetting(game.settingSfxVolume)),
        double(numberSetting(game.settingVoiceVolume)));
}

void readOptions(HoGame& game) {
    const std::string path = resolvedPlayerPath(optionsPath(game));
    std::vector<uint8_t> bytes;
    // Only a full read is applied; any other read result leaves the settings as they were.
    if (!path.empty() && platform::readWholeFile(path, &bytes) == platform::ReadFileResult::kRead) {
        applyOptionsText(game, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                bytes.size()));
    }
    applyForcedOptions(game);
}

std::string formatOptions(const HoGame& game) {
    std::string text;
    for (const OptionKey& option : kOptionKeys) {
        // A setting that holds no number is written as 0.
        const float value = numberSetting(game.*option.setting);
        char line[64];
        if (option.integer) {
            // Whole-number options are rounded and volumes keep three decimals, so 0.6666 is
            // written as 0.667. The CRLF endings are ones applyOptionsText reads back.
            std::snprintf(line, sizeof line, "%s=%d\r\n", option.key, roundToInt(value));
        } else {
            std::snprintf(line, sizeof line, "%s=%.3f\r\n", option.key, double(value));
        }
        text += line;
    }
    return text;
}

bool writeOptions(const HoGame& game) {
    const std::string path = resolvedPlayerPath(optionsPath(game));
    if (path.empty()) return false;
    const std::string text = formatOptions(game);
    if (!platform::replaceFileDurably(path, text.data(), text.size())) {
        KSystem::logMessage("Game: cannot write %s, ERROR", path.c_str());
        return false;
    }
    return true;
}

// ---- game.sav ----

void readGameProperties(HoGame& game) {
    // The list is cleared first, so every early return leaves it empty.
    game.gameProperties.clear();
    const std::string path = gamePropertiesPath(game);
    if (path.empty()) return;
    HoSaveStream stream;
    const HoSaveStream::OpenResult opened = stream.openForReading(path);
    // A missing file returns quietly. Open results other than kOpened and kCannotOpen fall through
    // to the damaged-file message below.
    if (opened == HoSaveStream::kCannotOpen) return;
    if (opened == HoSaveStream::kOpened &&
        (stream.userVersion() != kGamePropertiesVersion ||
         stream.formatVersion() != HoSaveStream::kFormatVersion)) {
        KSystem::logMessage("Game: %s is of version %d.%d, not %d.%d; no game properties, WARNING",
                            path.c_str(), stream.userVersion(), stream.formatVersion(),
                            kGamePropertiesVersion, HoSaveStream::kFormatVersion);
        return;
    }
    // The records go into a local list, and the game's list is replaced only after every record
    // and the checkpoint pass.
    std::vector<HoGame::GameProperty> properties;
    if (opened != HoSaveStream::kOpened || !readPropertyRecords(stream, &properties)) {
        KSystem::logMessage("Game: %s is damaged; no game properties, WARNING", path.c_str());
        return;
    }
    game.gameProperties = std::move(properties);
}

bool writeGameProperties(const HoGame& game, uint32_t randomWord) {
    const std::string path = gamePropertiesPath(game);
    if (path.empty()) return false;
    HoSaveStream stream;
    // The stream's header takes both the version and the caller's random word.
    if (!stream.openForWriting(path, kGamePropertiesVersion, randomWord)) {
        KSystem::logMessage("Game: cannot write %s, ERROR", path.c_str());
        return false;
    }
    // An unfinished stream is abandoned when it goes out of scope, leaving the
    // old file.
    return writePropertyRecords(stream, game.gameProperties) && stream.close();
}

// Keys are compared as symbol pointers, not as text. A linear search returns the first match.
const HoGame::GameProperty* findGameProperty(const HoGame& game, const HoSymbol* key) {
    for (const HoGame::GameProperty& property : game.gameProperties) {
        if (property.key == key) return &property;
    }
    return nullptr;
}

void setGameProperty(HoGame& game, HoSymbol* key, const HoValue& value) {
    HoGame::GameProperty record{key, 0.0f, nullptr};
    if (HoSymbol* text = symbolOf(&value)) {
        record.string = text;
    } else {
        record.number = numberOr(value, 0.0f);
    }
    auto& list = game.gameProperties;
    const auto found = std::find_if(list.begin(), list.end(),
                                    [key](const HoGame::GameProperty& p) { return p.key == key; });
    // An existing property is replaced where it stands, so the list, and with it the file, keeps
    // its order.
    if (found != list.end()) {
        *found = record;
    } else {
        list.push_back(record);
    }
}

// ---- streaming_config.xml ----

void readStreamingConfig(HoGame& game) {
    KResourceBuffer file;
    if (!loadResource("streaming_config.xml", &file)) return;
    applyStreamingConfig(game, std::string_view(file.text(), file.size));
}

void applyStreamingConfig(HoGame& game, std::string_view xml) {
    tinyxml2::XMLDocument document;
    // A document that is empty or fails to parse changes nothing.
    if (xml.empty() || document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) return;
    const XMLElement* root = document.FirstChildElement();
    if (root == nullptr || std::strcmp(root->Name(), "StreamingServiceConfiguration") != 0) return;
    applyOptionsMenu(game, root);
    applyForcedModes(game, root);
    applyCursorOverrides(game, root);
    applySplashScreens(game, root);
}
