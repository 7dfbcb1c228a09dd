// The "script" subcommand: compiles and runs one script file in a world without
// a display and prints its errors and print lines.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/game_builtins.h"
#include "persist/save_stream.h"
#include "persist/script_state.h"
#include "scene/world.h"
#include "script/array.h"
#include "script/compiler.h"
#include "script/parser.h"
#include "tool_command.h"

namespace {

const char kScriptHelp[] =
    "usage: lumindra-tools script [--ticks N] [--scripts DIR] [--load STATE]\n"
    "                             [--save STATE] FILE\n\n"
    "Builds a world with the root scene \"game\" and one play scene named after\n"
    "FILE (its base name without extension, or \"scene\" when that ends in \"_\" and\n"
    "a number above 1048576, the largest array index), compiles FILE as a scene\n"
    "script (common_all, FILE, common_all_post), runs the post-compile check, the\n"
    "init bodies and the game start, then N logic ticks (default 0).\n"
    "DIR (default data/_interface/_scripts) is where included scripts and the\n"
    "shared scripts are found.\n"
    "--load reads the script state saved in STATE into the scripts after the game\n"
    "start and before the ticks; --save writes it to STATE after the ticks (the\n"
    "record of FILE's scene, then that of the root scene, in a save stream of user\n"
    "version 96).\n"
    "Prints every script error and print line in order. Exit status: 0 without\n"
    "script errors, 1 with script errors or when STATE cannot be loaded or saved\n"
    "(with a message on standard error), 2 for a usage error or an unreadable FILE.\n";

struct ScriptArgs {
    // Filled by parseCount, which refuses negative counts.
    int64_t ticks = 0;
    std::string scriptFolder = "data/_interface/_scripts";
    std::string file;
    std::string loadPath;
    std::string savePath;
    bool help = false;
    std::string error;
};

ScriptArgs parseScriptArgs(const std::vector<std::string>& args) {
    ScriptArgs parsed;
    // Parsing stops at the first error.
    for (size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& word = args[i];
        // Computed before any ++i, so it asks whether a word follows the option.
        const bool hasValue = i + 1 < args.size();
        if (word == "--help" || word == "-h") {
            parsed.help = true;
        } else if (word == "--ticks") {
            if (!hasValue || !parseCount(args[++i], &parsed.ticks)) {
                parsed.error = "--ticks needs a count of 0 or more";
            }
        } else if (word == "--load" || word == "--save") {
            // --load and --save share handling; when an option is repeated, the last path given
            // wins.
            std::string& path = word == "--load" ? parsed.loadPath : parsed.savePath;
            if (!hasValue) parsed.error = word + " needs a file";
            else path = args[++i];
        } else if (word == "--scripts") {
            if (!hasValue) parsed.error = "--scripts needs a folder";
            else parsed.scriptFolder = args[++i];
        } else if (word.size() > 1 && word[0] == '-') {
            parsed.error = "unknown option '" + word + "'";
        } else if (parsed.file.empty()) {
            parsed.file = word;
        } else {
            parsed.error = "more than one FILE";
        }
    }
    // --help alone needs no FILE.
    if (parsed.error.empty() && parsed.file.empty() && !parsed.help) parsed.error = "no FILE";
    return parsed;
}

std::string baseNameWithoutExtension(const std::string& path) {
    // Both '/' and '\\' count as separators.
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // dot > 0 keeps a leading-dot name whole. "dir/a.b.txt" gives "a.b", while ".rc" stays ".rc".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// The play scene's name: FILE's base name, unless that is an element name
// prefix_N whose index lies beyond every array, which the scene's own variable
// would report as an error; such a scene is called "scene".
HoSymbol* sceneNameOf(const std::string& file) {
    HoSymbol* name = intern(baseNameWithoutExtension(file));
    // A base name whose array index exceeds HoArray::kMaxIndex, or that cannot be interned, is
    // replaced by "scene".
    return name != nullptr && name->arrayIndex <= HoArray::kMaxIndex ? name : intern("scene");
}

struct Output {
    // Counts only the lines reported as errors. Its value after the run decides the exit status.
    int errors = 0;
};

// The output callback, given the Output through `user`. Every line goes to standard output in
// order, errors included.
void writeLine(const std::string& line, bool isError, void* user) {
    if (isError) ++static_cast<Output*>(user)->errors;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// ---- Saved script state ----

constexpr int32_t kStateUserVersion = 96;

// The stream resolves relative paths against the data folder; the tool's paths
// are relative to where it runs.
std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    // If the path cannot be made absolute, it is passed on unchanged.
    return error ? path : full.string();
}

// Each script's record followed by a checkpoint, in the stream's direction.
bool serializeStates(const std::vector<HoScript*>& records, HoSaveStream* stream) {
    // The same walk saves or loads, depending on the stream's direction. Records must be given in
    // the same order both times, since each one ends with its own checkpoint.
    for (HoScript* script : records) {
        const bool done = stream->isWriting() ? saveScriptState(script, stream)
                                              : loadScriptState(script, stream);
        if (!done || !stream->checkpoint()) return false;
    }
    return true;
}

bool saveStates(HoScriptRuntime* runtime, const std::vector<HoScript*>& records,
                const std::string& path) {
    HoSaveStream stream;
    // The header's random word is taken from the runtime's uniform source, scaled by 2^32.
    const auto randomWord = static_cast<uint32_t>(runtime->uniform() * 4294967296.0);
    if (!stream.openForWriting(absolutePath(path), kStateUserVersion, randomWord)) {
        printToolError("script", "cannot write '" + path + "'");
        return false;
    }
    if (!serializeStates(records, &stream)) {
        printToolError("script", "the script state cannot be saved");
        return false;
    }
    // Closing can fail on its own, so a failed close is reported as a failed write.
    if (!stream.close()) {
        printToolError("script", "cannot write '" + path + "'");
        return false;
    }
    return true;
}

// Reads the records once without storing them, to check the whole file, and then
// again from the start of the payload storing them: a damaged file changes nothing.
// The file ends with the last record's checkpoint; bytes after it are damage, as
// they are to saveunpack.
bool loadStates(const std::vector<HoScript*>& records, const std::string& path) {
    HoSaveStream stream;
    const HoSaveStream::OpenResult opened = stream.openForReading(absolutePath(path));
    if (opened == HoSaveStream::kCannotOpen) {
        printToolError("script", "cannot read '" + path + "'");
        return false;
    }
    std::string damage;
    // Any open result other than kOpened or kCannotOpen means the header does not check.
    if (opened != HoSaveStream::kOpened) {
        damage = "its header does not check";
    } else {
        stream.setReading(false);
        if (!serializeStates(records, &stream)) {
            damage = "a record or its checksum is wrong";
        } else if (stream.remaining() != 0) {
            damage = std::to_string(stream.remaining()) + " bytes follow its last record";
        }
        stream.setReading(true);
        // The second pass starts at kHeaderSize, the start of the payload, and now stores the
        // records into the scripts.
        if (damage.empty() &&
            (!stream.seek(HoSaveStream::kHeaderSize) || !serializeStates(records, &stream))) {
            damage = "a record or its checksum is wrong";
        }
    }
    // The stream is closed on every path once it has been opened.
    stream.close();
    if (!damage.empty()) printToolError("script", "'" + path + "' is damaged: " + damage);
    return damage.empty();
}

int runScript(const std::vector<std::string>& args) {
    const ScriptArgs parsed = parseScriptArgs(args);
    // --help prints to standard output and exits 0; usage errors print the help to standard error
    // and exit 2.
    if (parsed.help) {
        std::fputs(kScriptHelp, stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        printToolError("script", parsed.error);
        std::fputs(kScriptHelp, stderr);
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readFileWhole(parsed.file, kMaxScriptFileBytes, "a script file", &bytes, &error)) {
        printToolError("script", error);
        return 2;
    }
    std::string text(bytes.begin(), bytes.end());

    Output output;
    HoWorld world;
    // The scripts are initialised before the built-ins are installed into their runtime.
    world.initializeScripts();
    // Scripts run alone see the game's variables as the standard edition starts.
    if (!installGameBuiltins(world.runtime(), nullptr)) {
        printToolError("script", "the game's built-ins could not be installed");
        return 2;
    }
    // The output callback is set before compiling, so compile errors and check errors are counted
    // too.
    world.setScriptOutput(writeLine, &output);
    HoScriptRuntime* runtime = world.runtime();
    runtime->scriptFolders = {parsed.scriptFolder};

    HoSymbol* sceneName = sceneNameOf(parsed.file);
    HoScene* scene = world.addScene(sceneName);
    HoScriptSource* source = runtime->addSource(sceneName, std::move(text));
    // Order: compile, the post-compile check, the init bodies, then the game start over the root
    // and play scripts.
    compileSceneScript(scene->script, source);
    checkScript(scene->script);
    runInitBodies(scene->script);
    const std::vector<HoScript*> scripts = {world.rootScene()->script, scene->script};
    startGame(runtime, scripts);
    // Saved records list the play scene first, then the root scene. This order differs from
    // `scripts` and must stay the same for --load and --save.
    const std::vector<HoScript*> records = {scene->script, world.rootScene()->script};
    // When loading fails, no ticks run and nothing is saved.
    bool stateKept = parsed.loadPath.empty() || loadStates(records, parsed.loadPath);
    for (int64_t tick = 0; stateKept && tick < parsed.ticks; ++tick) world.stepScripts(scripts);
    if (stateKept && !parsed.savePath.empty()) {
        stateKept = saveStates(runtime, records, parsed.savePath);
    }

    std::fflush(stdout);
    // Script errors and a failed load or save both give exit status 1.
    return output.errors > 0 || !stateKept ? 1 : 0;
}

}  // namespace

const ToolCommand kScriptCommands[] = {
    {"script", "compile and run one script file without a display", kScriptHelp, runScript},
};
const size_t kScriptCommandCount = sizeof(kScriptCommands) / sizeof(kScriptCommands[0]);
