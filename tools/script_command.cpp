// The "script" subcommand: compiles and runs one script file in a world without
// a display and prints its errors and print lines.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "scene/world.h"
#include "script/compiler.h"
#include "script/parser.h"
#include "tool_command.h"

namespace {

const char kScriptHelp[] =
    "usage: lumindra-tools script [--ticks N] [--scripts DIR] FILE\n\n"
    "Builds a world with the root scene \"game\" and one play scene named after\n"
    "FILE (its base name without extension), compiles FILE as a scene script\n"
    "(common_all, FILE, common_all_post), runs the post-compile check, the init\n"
    "bodies and the game start, then N logic ticks (default 0).\n"
    "DIR (default data/_interface/_scripts) is where included scripts and the\n"
    "shared scripts are found.\n"
    "Prints every script error and print line in order. Exit status: 0 without\n"
    "script errors, 1 with, 2 for a usage error or an unreadable FILE.\n";

struct ScriptArgs {
    int64_t ticks = 0;
    std::string scriptFolder = "data/_interface/_scripts";
    std::string file;
    bool help = false;
    std::string error;
};

bool parseCount(const std::string& text, int64_t* value) {
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed < 0) return false;
    *value = parsed;
    return true;
}

ScriptArgs parseScriptArgs(const std::vector<std::string>& args) {
    ScriptArgs parsed;
    for (size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& word = args[i];
        const bool hasValue = i + 1 < args.size();
        if (word == "--help" || word == "-h") {
            parsed.help = true;
        } else if (word == "--ticks") {
            if (!hasValue || !parseCount(args[++i], &parsed.ticks)) {
                parsed.error = "--ticks needs a count of 0 or more";
            }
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
    if (parsed.error.empty() && parsed.file.empty() && !parsed.help) parsed.error = "no FILE";
    return parsed;
}

bool readWholeFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return !in.bad();
}

std::string baseNameWithoutExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

struct Output {
    int errors = 0;
};

void writeLine(const std::string& line, bool isError, void* user) {
    if (isError) ++static_cast<Output*>(user)->errors;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int runScript(const std::vector<std::string>& args) {
    const ScriptArgs parsed = parseScriptArgs(args);
    if (parsed.help) {
        std::fputs(kScriptHelp, stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        printToolError("script", parsed.error);
        std::fputs(kScriptHelp, stderr);
        return 2;
    }
    std::string text;
    if (!readWholeFile(parsed.file, &text)) {
        printToolError("script", "cannot read '" + parsed.file + "'");
        return 2;
    }

    Output output;
    HoWorld world;
    world.initializeScripts(HoBuiltinBindings{});
    world.setScriptOutput(writeLine, &output);
    HoScriptRuntime* runtime = world.runtime();
    runtime->scriptFolders = {parsed.scriptFolder};

    const std::string sceneName = baseNameWithoutExtension(parsed.file);
    HoScene* scene = world.addScene(intern(sceneName));
    HoScriptSource* source = runtime->addSource(intern(sceneName), std::move(text));
    compileSceneScript(scene->script, source);
    checkScript(scene->script);
    runInitBodies(scene->script);
    const std::vector<HoScript*> scripts = {world.rootScene()->script, scene->script};
    startGame(runtime, scripts);
    for (int64_t tick = 0; tick < parsed.ticks; ++tick) world.stepScripts(scripts);

    std::fflush(stdout);
    return output.errors > 0 ? 1 : 0;
}

}  // namespace

const ToolCommand kScriptCommands[] = {
    {"script", "compile and run one script file without a display", kScriptHelp, runScript},
};
const size_t kScriptCommandCount = sizeof(kScriptCommands) / sizeof(kScriptCommands[0]);
