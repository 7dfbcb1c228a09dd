// lumindra-tools: headless subcommands for content authors, tests and benchmarks.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ksystem.h"
#include "engine/platform/system.h"
#include "tool_command.h"

namespace {

// Each group holds its command table and the address of that table's count, so tables of any
// length sit in one list that both the search and the usage text walk.
struct CommandGroup {
    const ToolCommand* commands;
    const size_t* count;
};

// The order here is the order of the usage listing and of the search, so if two tables held the
// same name, the group listed first would win.
const CommandGroup kGroups[] = {
    {kArchiveCommands, &kArchiveCommandCount},
    {kScriptCommands, &kScriptCommandCount},
    {kCheckCommands, &kCheckCommandCount},
    {kSaveCommands, &kSaveCommandCount},
    {kSavedumpCommands, &kSavedumpCommandCount},
    {kRunCommands, &kRunCommandCount},
    {kPlayCommands, &kPlayCommandCount},
    {kDecodeCommands, &kDecodeCommandCount},
    {kFontCommands, &kFontCommandCount},
};

// Linear search by exact, case-sensitive name: "play" finds the play command, "Play" finds nothing
// and gives nullptr.
const ToolCommand* findCommand(const char* name) {
    for (const CommandGroup& group : kGroups) {
        for (size_t i = 0; i < *group.count; ++i) {
            if (std::strcmp(group.commands[i].name, name) == 0) return &group.commands[i];
        }
    }
    return nullptr;
}

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: lumindra-tools COMMAND [ARGS...]\n"
                 "       lumindra-tools COMMAND --help\n\n"
                 "Headless tools for Lumindra games.\n\ncommands:\n");
    for (const CommandGroup& group : kGroups) {
        for (size_t i = 0; i < *group.count; ++i) {
            // Names are padded to 10 columns so the summaries line up; a longer name pushes its
            // own summary to the right.
            std::fprintf(out, "  %-10s %s\n", group.commands[i].name, group.commands[i].summary);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Paths on the command line are relative to the caller's directory, which is
    // also the folder that loose content files are read from.
    KSystem::StartOptions options;
    options.dataPath = platform::currentDirectory();
    options.changeDirectory = false;
    KSystem::initialize(options);

    // No command at all is a usage error, so the usage goes to stderr with status 2; an explicit
    // --help or -h asks for it, so it goes to stdout with status 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const ToolCommand* command = findCommand(argv[1]);
    if (!command) {
        std::fprintf(stderr, "lumindra-tools: unknown command '%s'\n", argv[1]);
        printUsage(stderr);
        return 2;
    }
    // Only the words after the command name are passed on, and the command's return value becomes
    // the process's exit status.
    return command->run(std::vector<std::string>(argv + 2, argv + argc));
}
