// The file commands of scripts: each takes its names relative to its folder,
// refuses names that would leave it, and does the one file operation it names.
#include "game/file_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ksystem.h"
#include "engine/platform/durable_file.h"
#include "engine/resource_archive.h"
#include "game/hogame.h"
#include "media/config_file.h"
#include "script/builtins.h"
#include "script/compiler.h"
#include "script/runtime.h"
#include "script/symbol.h"

namespace {

// The folders of the running game (file_commands.h).
HoFileFolders gFolders;

std::string_view textOf(const HoSymbol* symbol) {
    return std::string_view(symbol->name, size_t(symbol->length));
}

// The text of operand `index` when it is a string, else null.
const HoSymbol* stringOperand(HoScript* script, HoValue* operands, int32_t count, int32_t index) {
    return symbolOf(operandAt(script, operands, count, index));
}

// `name` with "/" as its only separator, or false (logged) when it is empty,
// absolute (a leading separator or a drive) or has a ".." part.
bool relativeName(const char* command, std::string_view name, std::string* relative) {
    std::string text(name);
    KSystem::toForwardSlashes(text);
    bool refused = text.empty() || text.front() == '/' || text.find('\0') != std::string::npos ||
                   (text.size() >= 2 && text[1] == ':');
    for (size_t start = 0; !refused && start <= text.size();) {
        const size_t end = std::min(text.find('/', start), text.size());
        refused = std::string_view(text).substr(start, end - start) == "..";
        start = end + 1;
    }
    if (refused) {
        KSystem::logMessage("Game: %s refuses the file name \"%.*s\", WARNING", command,
                            int(name.size()), name.data());
        return false;
    }
    *relative = std::move(text);
    return true;
}

// `folder`/`name``suffix` for a name that stays inside the folder; false (logged)
// otherwise or when there is no folder.
bool pathIn(const char* command, const std::string& folder, const HoSymbol* name,
            const char* suffix, std::string* path) {
    std::string relative;
    if (!relativeName(command, textOf(name), &relative)) return false;
    if (folder.empty()) {
        KSystem::logMessage("Game: %s has no folder to work in, WARNING", command);
        return false;
    }
    *path = folder + "/" + relative + suffix;
    return true;
}

// Creates `base` and every folder of `path` below it (the last part is the file).
void createFoldersBelow(const std::string& base, const std::string& path) {
    KSystem::createFolder(base.c_str());
    for (size_t slash = path.find('/', base.size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        KSystem::createFolder(path.substr(0, slash).c_str());
    }
}

const std::string& documentsFolder() {
    if (gFolders.documents.empty()) gFolders.documents = KSystem::documentsFolder();
    return gFolders.documents;
}

// Opens the file at `path` in `mode` and closes it again; false when it cannot
// be opened.
bool touchFile(const std::string& path, const char* mode) {
    std::FILE* file = KSystem::openLocalFile(path.c_str(), mode);
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// The printed forms of operands[first..count) separated by single spaces,
// skipping none operands when asked.
std::string printedParts(HoScript* script, HoValue* operands, int32_t first, int32_t count,
                         bool skipNone) {
    std::string text;
    bool any = false;
    for (int32_t i = first; i < count; ++i) {
        const HoValue* value = evaluate(script, &operands[i], false);
        if (skipNone && (value == nullptr || value->type == HoValueType::none)) continue;
        if (any) text += ' ';
        printValue(value, text);
        any = true;
    }
    return text;
}

// ---- Log files and touched files in the user folder ----

void commandFtouch(HoScript* script, HoValue* operands, int32_t count) {
    const HoSymbol* name = stringOperand(script, operands, count, 0);
    std::string path;
    if (name == nullptr || !pathIn("ftouch", gFolders.user, name, "", &path)) return;
    createFoldersBelow(gFolders.user, path);
    touchFile(path, "ab");
}

void commandFcreatelog(HoScript* script, HoValue* operands, int32_t count) {
    const HoSymbol* name = stringOperand(script, operands, count, 0);
    std::string path;
    if (name == nullptr || !pathIn("fcreatelog", gFolders.user, name, ".txt", &path)) return;
    touchFile(path, "w");
}

// flog name parts...: appends the parts' printed forms as one line.
void commandFlog(HoScript* script, HoValue* operands, int32_t count) {
    const HoSymbol* name = stringOperand(script, operands, count, 0);
    std::string path;
    if (name == nullptr || !pathIn("flog", gFolders.user, name, ".txt", &path)) return;
    std::FILE* file = KSystem::openLocalFile(path.c_str(), "a");
    if (file == nullptr) return;
    std::fprintf(file, "%s\n", printedParts(script, operands, 1, count, true).c_str());
    std::fflush(file);
    std::fclose(file);
}

void commandFdeletelog(HoScript* script, HoValue* operands, int32_t count) {
    const HoSymbol* name = stringOperand(script, operands, count, 0);
    std::string path;
    if (name == nullptr || !pathIn("fdeletelog", gFolders.user, name, ".txt", &path)) return;
    std::remove(path.c_str());
}

// ---- Reading content ----

// read_lines array file: the array becomes the file's lines, as strings.
void commandReadLines(HoScript* script, HoValue* operands, int32_t count) {
    const HoValue* target = operandAt(script, operands, count, 0);
    const HoSymbol* name = stringOperand(script, operands, count, 1);
    if (target == nullptr || target->type != HoValueType::array || target->object == nullptr ||
        name == nullptr) {
        return;
    }
    HoArray* array = static_cast<HoVariable*>(target->object)->array;
    std::string path;
    if (array == nullptr || !relativeName("read_lines", textOf(name), &path)) return;
    array->clear();
    HoTextFile file;
    if (!file.read(path.c_str())) return;
    while (file.nextLine()) {
        HoSymbol* line = intern(file.line());
        HoValue* cell = script->runtime->newValue();
        if (line == nullptr || cell == nullptr) return;
        *cell = line->asValue;
        if (!array->push(cell)) return;
    }
}

// The bytes of the key/value file `name`: the user folder's file when there is
// one (what write_cfg wrote), else the content's. Read afresh every time, so a
// value written a moment ago is what the next read sees.
bool readConfigBytes(const HoSymbol* name, std::vector<uint8_t>* bytes) {
    std::string relative;
    if (!relativeName("read_cfg", textOf(name), &relative)) return false;
    if (!gFolders.user.empty() &&
        platform::readWholeFile(gFolders.user + "/" + relative, bytes) ==
            platform::ReadFileResult::kRead) {
        return true;
    }
    KResourceBuffer buffer;
    if (!loadResource(relative.c_str(), &buffer)) return false;
    bytes->assign(buffer.data.get(), buffer.data.get() + buffer.size);
    return true;
}

// read_cfg target file key: the key's value as a string, or none.
void commandReadCfg(HoScript* script, HoValue* operands, int32_t count) {
    HoValue* target = count > 0 ? evaluate(script, &operands[0], true) : nullptr;
    const HoSymbol* name = stringOperand(script, operands, count, 1);
    const HoSymbol* key = stringOperand(script, operands, count, 2);
    if (target == nullptr || name == nullptr || key == nullptr) return;
    *target = kNoneValue;
    std::vector<uint8_t> bytes;
    if (!readConfigBytes(name, &bytes)) return;
    HoConfiguration configuration;
    configuration.parse(bytes, hoSymbolTable());
    const HoConfigEntry* entry = configuration.find(key);
    if (entry == nullptr) return;
    // A quoted value keeps its whole text; any other the text as written.
    HoSymbol* text = entry->value.type == HoValueType::string
                         ? static_cast<HoSymbol*>(entry->value.object)
                         : intern(entry->text);
    if (text != nullptr) *target = text->asValue;
}

// ---- Writing ----

void setSaveResult(HoScript* script, float result) {
    HoValue* cell = findVariable(script->runtime->globalScript.get(), HO_KIND_PLAIN,
                                 intern(kSaveResultVariable), nullptr, nullptr, true);
    if (cell != nullptr) *cell = numberValue(result);
}

// The user folder's copy of a key/value file starts as the content's file of
// that name, so that the keys write_cfg does not set still read as before.
bool startFromContent(const HoSymbol* name, const std::string& path) {
    std::vector<uint8_t> bytes;
    if (platform::readWholeFile(path, &bytes) != platform::ReadFileResult::kCannotOpen) return true;
    KResourceBuffer buffer;
    std::string relative;
    if (!relativeName("write_cfg", textOf(name), &relative) ||
        !loadResource(relative.c_str(), &buffer)) {
        return true;
    }
    return platform::replaceFileDurably(path, buffer.data.get(), buffer.size);
}

// write_cfg file key value: sets the key in the user folder's key/value file,
// replacing the file only once the new one is whole.
void commandWriteCfg(HoScript* script, HoValue* operands, int32_t count) {
    const HoSymbol* name = stringOperand(script, operands, count, 0);
    const HoSymbol* key = stringOperand(script, operands, count, 1);
    const HoValue* value = operandAt(script, operands, count, 2);
    if (name == nullptr || key == nullptr || value == nullptr ||
        (value->type != HoValueType::string && value->type != HoValueType::number)) {
        return;
    }
    std::string path;
    bool written = pathIn("write_cfg", gFolders.user, name, "", &path);
    if (written) {
        std::string text;
        printValue(value, text);
        createFoldersBelow(gFolders.user, path);
        written = startFromContent(name, path) && writeConfigValue(path, textOf(key), text);
        if (!written) KSystem::logMessage("Game: write_cfg cannot write %s, ERROR", path.c_str());
    }
    setSaveResult(script, written ? 0.0f : -1.0f);
}

// save_document_file source destination: a copy of a content file in the
// documents folder.
void commandSaveDocumentFile(HoScript* script, HoValue* operands, int32_t count) {
    const HoSymbol* source = stringOperand(script, operands, count, 0);
    const HoSymbol* destination = stringOperand(script, operands, count, 1);
    std::string sourcePath, path;
    if (source == nullptr || destination == nullptr ||
        !relativeName("save_document_file", textOf(source), &sourcePath) ||
        !pathIn("save_document_file", documentsFolder(), destination, "", &path)) {
        return;
    }
    KResourceBuffer buffer;
    if (!loadResource(sourcePath.c_str(), &buffer)) return;
    createFoldersBelow(documentsFolder(), path);
    if (!platform::replaceFileDurably(path, buffer.data.get(), buffer.size)) {
        KSystem::logMessage("Game: save_document_file cannot write %s, ERROR", path.c_str());
    }
}

// ---- The shell ----

void commandOpenUrl(HoScript* script, HoValue* operands, int32_t count) {
    const HoSymbol* text = stringOperand(script, operands, count, 0);
    if (text != nullptr && text->length > 0) KSystem::openUrl(text->name);
}

// exec parts...: the parts' printed forms as one command line for /bin/sh -c.
// Running command lines is what the command is for; the game waits until the
// command has finished.
void commandExec(HoScript* script, HoValue* operands, int32_t count) {
    const std::string line = printedParts(script, operands, 0, count, false);
    if (line.empty()) return;
    const int status = std::system(line.c_str());
    if (status != 0) KSystem::logMessage("Game: exec returned %d, WARNING", status);
}

constexpr HoCommandHandler kFileCommands[] = {
    {"ftouch", commandFtouch},
    {"fcreatelog", commandFcreatelog},
    {"flog", commandFlog},
    {"fdeletelog", commandFdeletelog},
    {"read_lines", commandReadLines},
    {"read_cfg", commandReadCfg},
    {"write_cfg", commandWriteCfg},
    {"save_document_file", commandSaveDocumentFile},
    {"open_url", commandOpenUrl},
    {"exec", commandExec},
};

}  // namespace

bool installFileCommands(HoScriptRuntime* runtime, const HoFileFolders& folders) {
    gFolders = folders;
    return installCommands(runtime, kFileCommands);
}

bool installFileCommands(HoScriptRuntime* runtime, const HoGame* game) {
    return installFileCommands(runtime, HoFileFolders{game != nullptr ? game->userFolder : "", ""});
}
