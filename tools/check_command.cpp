// The "check" subcommand: loads a game folder as the game does, without a display,
// and lists every script error and content fault — the content author's linter.
#include <cstdio>
#include <filesystem>
#include <string>

#include "build_settings.h"
#include "engine/ksystem.h"
#include "engine/platform/system.h"
#include "engine/resource_archive.h"
#include "game/game_builtins.h"
#include "game/hogame.h"
#include "game/startup.h"
#include "scene/scene_loader.h"
#include "scene/world.h"
#include "script/compiler.h"
#include "script/runtime.h"
#include "tool_command.h"

namespace {

const char kCheckHelp[] =
    "usage: lumindra-tools check GAME_DIR\n\n"
    "Loads the game in GAME_DIR (its data/ folder, and data.pak when present) as\n"
    "the game does: the scene list, every scene's content, preparation, the\n"
    "scripts with their checks and init bodies, and the game start. Prints every\n"
    "script error and content fault in order; then a warning for each line whose\n"
    "first word is no command and names no function of the global scripts (it\n"
    "runs as a call of nothing, as a misspelt command does); then\n"
    "\"checked N scenes, E errors\" (and \", W warnings\" when there are any).\n"
    "Exit status: 0 without errors or warnings, 1 with, 2 when GAME_DIR has no\n"
    "data/ folder.\n";


// Passed as the user pointer of the script output sink; counts the lines flagged as errors, and
// that count feeds both the summary line and the exit status.
struct CheckOutput {
    int32_t errors = 0;
};

// The output sink given to the world before loading; it prints every reported line, error or not,
// to standard output in the order it arrives, and counts only the errors.
void printCheckLine(const std::string& line, bool isError, void* user) {
    if (isError) ++static_cast<CheckOutput*>(user)->errors;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// One line per implicit call of a function that no script defines, formatted
// like the script errors; returns how many.
int32_t printUndefinedCalls(const HoScriptRuntime& runtime) {
    int32_t count = 0;
    for (const HoUndefinedCall& call : undefinedImplicitCalls(&runtime)) {
        // A script without a name is shown as "?", and a call with no source file as "<console>".
        const char* scene = call.script->name != nullptr ? call.script->name->name : "?";
        const char* file = call.source != nullptr && call.source->name != nullptr
                               ? call.source->name->name
                               : "<console>";
        std::printf("WARNING in script %s (%s, line %d): '%s' is no command and no script "
                    "defines a global function of that name; the line does nothing\n",
                    scene, file, call.line, call.name->name);
        ++count;
    }
    return count;
}

}  // namespace

// Resolves the folder to an absolute path, requires a data/ subfolder, makes the folder the data
// path and mounts data.pak when one is present, using this build's password; returns false after
// printing the reason.
bool enterGameFolder(const char* command, const std::string& folderName) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(folderName, error);
    // A path that cannot be made absolute and a folder without data/ get the same message.
    if (error || !platform::folderExists((folder / "data").string())) {
        printToolError(command, "'" + folderName + "' has no data/ folder");
        return false;
    }
    KSystem::setDataPath(folder.string(), true);
    const std::string archive = folder.string() + "/data.pak";
    // A data.pak that is there but cannot be read would leave the tools checking
    // or running only the loose files, as if that were the game.
    if (platform::pathExists(archive) &&
        mountArchive(archive.c_str(), archivePassword(lumindra::build::kCeEdition,
                                                      lumindra::build::kSurveyEdition)) !=
            K_RESOURCE_OK) {
        printToolError(command, "'" + folderName + "/data.pak' is not a readable archive");
        return false;
    }
    return true;
}

namespace {

int runCheck(const std::vector<std::string>& args) {
    const ParsedArgs parsed = parsePlainArgs(args);
    if (int status = checkToolArgs("check", kCheckHelp, parsed, 1); status >= 0) return status;
    // Status 2 marks a folder that cannot be entered, as the help text states.
    if (!enterGameFolder("check", parsed.positional[0])) return 2;

    HoGame game;
    // Read first because setEdition below takes the language code from `game`.
    game.languageCode = readTextKey("data/language.txt", "Language");
    CheckOutput output;
    HoWorld world;
    world.initializeScripts();
    // A failure here stops before any loading and exits with 2.
    if (!installGameBuiltins(world.runtime(), &game)) {
        printToolError("check", "the game's built-ins could not be installed");
        return 2;
    }
    // Set before loadWorld so that every error the load reports is printed and counted.
    world.setScriptOutput(printCheckLine, &output);
    world.setEdition(HoWorldEdition{game.languageCode, game.ceEdition});
    // Turned on before loading so the runtime records the implicit calls that printUndefinedCalls
    // reads afterwards.
    world.runtime()->noteImplicitCalls = true;
    HoLoadReport report;
    loadWorld(world, &report);
    std::fflush(stdout);
    // Warnings are counted apart from errors, so the summary gets ", W warnings" only when W > 0:
    // with 12 scenes, 3 errors and no warnings, it prints "checked 12 scenes, 3 errors" and exits
    // with 1.
    const int32_t warnings = printUndefinedCalls(*world.runtime());
    if (warnings > 0) {
        std::printf("checked %d scenes, %d errors, %d warnings\n", report.scenes, output.errors,
                    warnings);
    } else {
        std::printf("checked %d scenes, %d errors\n", report.scenes, output.errors);
    }
    std::fflush(stdout);
    // Releases data.pak if enterGameFolder mounted it.
    unmountAll();
    return output.errors == 0 && warnings == 0 ? 0 : 1;
}

}  // namespace

const ToolCommand kCheckCommands[] = {
    {"check", "load a game folder and list its script errors and content faults", kCheckHelp,
     runCheck},
};
// Derived from the array, so adding an entry needs no other change.
const size_t kCheckCommandCount = sizeof(kCheckCommands) / sizeof(kCheckCommands[0]);
